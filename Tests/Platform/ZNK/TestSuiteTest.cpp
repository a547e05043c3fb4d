// Self-test suites: every case runs whatever the others did, and what failed says why.

#include <gtest/gtest.h>

#include <sstream>

#include "ZNK/TestSuite.h"

namespace {

// One case body for each outcome: a normal return, a reported check failure and a foreign
// exception.
struct Cases {
  static void Passes(ZNK::TestContext& ioContext) { ioContext.TraceOut() << "traced\n"; }
  static void FailsACheck(ZNK::TestContext&) {
    ZNK::ThrowTestFailure("x == 1", "Cases", "Cases::FailsACheck");
  }
  // An int carries no what() text, so the suite can only report a fixed message for it.
  static void Throws(ZNK::TestContext&) { throw 7; }
};

TEST(TestSuite, RunsEveryCaseAndTellsWhyOneFailed) {
  ZNK::TestSuite suite("demo");
  suite.AddTestCase(std::make_unique<ZNK::TestCase<Cases>>("fails", &Cases::FailsACheck));
  suite.AddTestCase(std::make_unique<ZNK::TestCase<Cases>>("throws", &Cases::Throws));
  suite.AddTestCase(std::make_unique<ZNK::TestCase<Cases>>("passes", &Cases::Passes));
  // A null case is ignored: the names and the outcomes below still count three.
  suite.AddTestCase(nullptr);
  EXPECT_EQ(suite.GetCaseNames(), (std::vector<std::string>{"fails", "throws", "passes"}));

  std::ostringstream trace;
  ZNK::TestContext context(trace);
  // The passing case comes last, so its trace line shows that the two failures before it did not
  // end the run.
  const auto outcomes = suite.Run(context);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_FALSE(outcomes[0].mPassed);
  EXPECT_NE(outcomes[0].mMessage.find("x == 1"), std::string::npos);
  EXPECT_FALSE(outcomes[1].mPassed);
  EXPECT_EQ(outcomes[1].mMessage, "an unknown exception");
  EXPECT_TRUE(outcomes[2].mPassed);
  EXPECT_EQ(trace.str(), "traced\n");

  // Naming a case limits the run to it, so only one outcome comes back.
  const auto one = suite.Run(context, "passes");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].mCase, "passes");
}

TEST(TestSuite, PreparationAnswersAndItsExceptionsAreFailures) {
  ZNK::TestSuite suite("demo");
  // Starts with text so that the test can tell that Prepare clears it even with nothing to
  // prepare.
  std::string message = "stale";
  EXPECT_TRUE(suite.Prepare(message));  // nothing to prepare
  EXPECT_EQ(message, "");
  suite.SetPreparation([](std::string& outMessage) {
    outMessage = "no disk";
    return false;
  });
  EXPECT_FALSE(suite.Prepare(message));
  EXPECT_EQ(message, "no disk");
  // An exception counts as a failed preparation, and its what() text replaces the earlier message.
  suite.SetPreparation([](std::string&) -> bool { throw std::runtime_error("broken"); });
  EXPECT_FALSE(suite.Prepare(message));
  EXPECT_EQ(message, "broken");
}

}  // namespace
