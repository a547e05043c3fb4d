#include "Support/OneCasePerProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace OstravinTest {
namespace {

const char*& Reason() {
  static const char* sReason = nullptr;
  return sReason;
}

// Checked once the filter has chosen the cases, before the first one runs; listing the
// cases (as test discovery does) never gets here.
class OneCasePerProcessCheck : public testing::EmptyTestEventListener {
  void OnTestIterationStart(const testing::UnitTest& inUnitTest, int) override {
    const int count = inUnitTest.test_to_run_count();
    if (!Reason() || count <= 1) return;
    std::fprintf(stderr,
                 "Refusing to run %d test cases in one process: this suite runs one case per "
                 "process (%s).\nRun it through ctest, or choose one case with "
                 "--gtest_filter=Suite.Case.\n",
                 count, Reason());
    std::exit(2);
  }
};

}  // namespace

bool DeclareOneCasePerProcess(const char* inReason) {
  Reason() = inReason;
  return true;
}

const char* OneCasePerProcessReason() { return Reason(); }

void InstallOneCasePerProcessCheck() {
  testing::UnitTest::GetInstance()->listeners().Append(new OneCasePerProcessCheck);
}

}  // namespace OstravinTest
