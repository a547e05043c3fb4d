#include "ZNK/TestSuite.h"

namespace ZNK {

TestFailure::TestFailure(std::string inCondition, std::string inSource, std::string inFunction)
    : Exception("Test failure: " + inCondition + " (" + inFunction + ", " + inSource + ")"),
      mCondition(std::move(inCondition)),
      mSource(std::move(inSource)),
      mFunction(std::move(inFunction)) {}

void ThrowTestFailure(const char* inCondition, const char* inSource, const char* inFunction) {
  throw TestFailure(inCondition ? inCondition : "", inSource ? inSource : "",
                    inFunction ? inFunction : "");
}

void TestSuite::AddTestCase(std::unique_ptr<TestCaseBase> inCase) {
  if (inCase) mCases.push_back(std::move(inCase));
}

std::vector<std::string> TestSuite::GetCaseNames() const {
  std::vector<std::string> names;
  for (const auto& testCase : mCases) names.push_back(testCase->GetName());
  return names;
}

bool TestSuite::Prepare(std::string& outMessage) {
  outMessage.clear();
  if (!mPreparation) return true;
  try {
    return mPreparation(outMessage);
  } catch (const std::exception& error) {
    outMessage = error.what();
  } catch (...) {
    outMessage = "an unknown exception";
  }
  return false;
}

std::vector<TestOutcome> TestSuite::Run(TestContext& ioContext, const std::string& inOnly) {
  std::vector<TestOutcome> outcomes;
  for (const auto& testCase : mCases) {
    if (!inOnly.empty() && testCase->GetName() != inOnly) continue;
    TestOutcome outcome{mName, testCase->GetName(), false, {}};
    try {
      testCase->Run(ioContext);
      outcome.mPassed = true;
    } catch (const std::exception& error) {
      outcome.mMessage = error.what();
    } catch (...) {
      outcome.mMessage = "an unknown exception";
    }
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

}  // namespace ZNK
