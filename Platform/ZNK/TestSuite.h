#pragma once
// Built-in self-tests: named cases grouped in suites, run with a context that collects
// their trace output. A case fails by throwing (TestFailure for a failed check, or any
// other exception); a case that returns has passed.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ZNK/Exception.h"

namespace ZNK {

class TestContext {
 public:
  explicit TestContext(std::ostream& inTrace) : mTrace(inTrace) {}
  std::ostream& TraceOut() { return mTrace; }

 private:
  std::ostream& mTrace;
};

class TestFailure : public Exception {
 public:
  TestFailure(std::string inCondition, std::string inSource, std::string inFunction);
  const std::string& GetCondition() const { return mCondition; }
  const std::string& GetSource() const { return mSource; }
  const std::string& GetFunction() const { return mFunction; }

 private:
  std::string mCondition;
  std::string mSource;
  std::string mFunction;
};

[[noreturn]] void ThrowTestFailure(const char* inCondition, const char* inSource,
                                   const char* inFunction);

class TestCaseBase {
 public:
  explicit TestCaseBase(std::string inName) : mName(std::move(inName)) {}
  virtual ~TestCaseBase() = default;
  const std::string& GetName() const { return mName; }
  virtual void Run(TestContext& ioContext) = 0;

 private:
  const std::string mName;
};

// A case that is a static function of Owner.
template <class Owner>
class TestCase final : public TestCaseBase {
 public:
  using Function = void (*)(TestContext&);
  TestCase(std::string inName, Function inFunction)
      : TestCaseBase(std::move(inName)), mFunction(inFunction) {}
  void Run(TestContext& ioContext) override { mFunction(ioContext); }

 private:
  const Function mFunction;
};

struct TestOutcome {
  std::string mSuite;
  std::string mCase;
  bool mPassed = false;
  // Why it failed; empty for a pass.
  std::string mMessage;
};

class TestSuite {
 public:
  explicit TestSuite(std::string inName) : mName(std::move(inName)) {}
  const std::string& GetName() const { return mName; }
  void AddTestCase(std::unique_ptr<TestCaseBase> inCase);
  std::vector<std::string> GetCaseNames() const;
  // What makes ready the files and the like that the cases need: true when they are
  // ready, else false with a reason. A runner calls Prepare before the cases; running a
  // case does not.
  using Preparation = std::function<bool(std::string& outMessage)>;
  void SetPreparation(Preparation inPreparation) { mPreparation = std::move(inPreparation); }
  // True without a preparation; an exception counts as a failure with its text.
  bool Prepare(std::string& outMessage);
  // Runs every case in order (or only the one named, when inOnly is not empty), each
  // after the others whatever they did.
  std::vector<TestOutcome> Run(TestContext& ioContext, const std::string& inOnly = {});

 private:
  const std::string mName;
  std::vector<std::unique_ptr<TestCaseBase>> mCases;
  Preparation mPreparation;
};

}  // namespace ZNK
