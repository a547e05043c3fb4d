/*
 * Picks cases out of the registered test suites, runs them and reports how they ended. Each suite
 * is asked for its case names, which are filtered against the arguments; a suite with chosen cases
 * is prepared once and then runs them with a context that writes to std::cout. The outcomes gather
 * in one list and are printed after the last suite, so the lines per case stand together below the
 * trace. The exit status follows from the failures counted in that list.
 */
#include "SelfTest.h"

#include <cstdio>
#include <iostream>
#include <set>

#include "MLFoundation/MLTests.h"
#include "ZNK/TestSuite.h"

namespace OstravinTool {
namespace {

// "SUITE" selects every case of the suite, "SUITE/CASE" one case.
bool Selected(const std::vector<std::string>& inSelection, const std::string& inSuite,
              const std::string& inCase) {
  // Without names on the command line the whole set is selected.
  if (inSelection.empty()) return true;
  for (const std::string& entry : inSelection)
    if (entry == inSuite || entry == inSuite + "/" + inCase) return true;
  return false;
}

}  // namespace

int SelfTest(const std::vector<std::string>& inArguments) {
  std::set<std::string> options;
  std::vector<std::string> selection;
  if (!ParseArguments("selftest", inArguments, {"--list"}, options, selection)) return kExitUsage;
  const std::vector<ZNK::TestSuite*> suites = ML::MLTests::GetTests();
  if (options.count("--list")) {
    for (ZNK::TestSuite* suite : suites)
      for (const std::string& name : suite->GetCaseNames())
        std::printf("%s/%s\n", suite->GetName().c_str(), name.c_str());
    return kExitSuccess;
  }

  DescribePlugins(false);
  ZNK::TestContext context(std::cout);
  size_t ran = 0, failed = 0;
  std::vector<ZNK::TestOutcome> outcomes;
  for (ZNK::TestSuite* suite : suites) {
    std::vector<std::string> names;
    for (const std::string& name : suite->GetCaseNames())
      if (Selected(selection, suite->GetName(), name)) names.push_back(name);
    // Skipping here, ahead of Prepare, means that naming one suite does not set up the others.
    if (names.empty()) continue;
    // A suite that cannot get ready fails each of its cases without running them.
    std::string problem;
    if (!suite->Prepare(problem)) {
      for (const std::string& name : names)
        outcomes.push_back({suite->GetName(), name, false, problem});
      continue;
    }
    // One case may yield several outcomes; each gets its own line and counts separately in the
    // totals.
    for (const std::string& name : names)
      for (ZNK::TestOutcome& outcome : suite->Run(context, name))
        outcomes.push_back(std::move(outcome));
  }
  // The trace goes through std::cout and the report through printf, so flushing between them keeps
  // the trace first.
  std::cout.flush();
  for (const ZNK::TestOutcome& outcome : outcomes) {
    ++ran;
    if (!outcome.mPassed) ++failed;
    std::printf("%s/%s: %s%s%s\n", outcome.mSuite.c_str(), outcome.mCase.c_str(),
                outcome.mPassed ? "passed" : "FAILED", outcome.mPassed ? "" : ": ",
                outcome.mMessage.c_str());
  }
  // Zero outcomes also means zero failures, so without this check a misspelt name would exit with
  // success.
  if (ran == 0) {
    std::fprintf(stderr, "ostravin selftest: no test case matches\n");
    return kExitFailure;
  }
  // Five outcomes with two failures print "3 passed, 2 failed" and return kExitFailure.
  std::printf("%zu passed, %zu failed\n", ran - failed, failed);
  return failed ? kExitFailure : kExitSuccess;
}

const Command kSelfTestCommand = {
    "selftest", "[--list] [SUITE[/CASE]...]", "run the host's built-in self-tests",
    "Runs the self-tests that the host registers at start-up (all of them, or the suites\n"
    "and cases named) and prints what they trace, then one line per case. The audio test\n"
    "reads Test.wav from TestFiles/ two folders above the program's folder, or from the\n"
    "folder OSTRAVIN_TEST_FILES names; a two-second tone is written there first when the\n"
    "file is missing.\n"
    "\n"
    "Options:\n"
    "  --list      print the suites and cases instead of running them\n"
    "\n"
    "Exit status: 0 when every case passed; 1 when one failed or none matched; 2 for bad\n"
    "usage.\n",
    SelfTest};

}  // namespace OstravinTool
