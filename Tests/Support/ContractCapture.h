#pragma once
// Records contract reports (condition text and source name) instead of printing them, for
// the life of the object, and checks that an action raises the input contract error.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Pilvart/Config.h"
#include "Pilvart/Debug.h"

namespace OstravinTest {

class ContractCapture {
 public:
  struct Report {
    std::string mCondition;
    std::string mSource;
  };

  ContractCapture() {
    mPrevious = Pilvart::debug::SetContractDialogHandler(
        [this](const char* inCondition, const char* inSource, int) {
          std::lock_guard<std::mutex> lock(mMutex);
          mReports.push_back({inCondition ? inCondition : "", inSource ? inSource : ""});
          return false;
        });
  }
  ~ContractCapture() { Pilvart::debug::SetContractDialogHandler(std::move(mPrevious)); }
  ContractCapture(const ContractCapture&) = delete;
  ContractCapture& operator=(const ContractCapture&) = delete;

  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mReports;
  }

  // Runs inAction, which must raise the input contract error after reporting exactly
  // inCondition from inSource.
  template <class Action>
  void ExpectInputContract(Action&& inAction, const std::string& inCondition,
                           const std::string& inSource) {
    const size_t before = Reports().size();
    bool raised = false;
    try {
      inAction();
    } catch (const Pilvart::config::Error& e) {
      raised = true;
      EXPECT_EQ(e.Major(), 105);
      EXPECT_EQ(e.Minor(), 25);
    }
    EXPECT_TRUE(raised) << "no input contract error for " << inCondition;
    auto reports = Reports();
    ASSERT_EQ(reports.size(), before + 1) << inCondition;
    EXPECT_EQ(reports.back().mCondition, inCondition);
    EXPECT_EQ(reports.back().mSource, inSource);
  }

 private:
  std::mutex mMutex;
  std::vector<Report> mReports;
  Pilvart::debug::ContractDialogHandler mPrevious;
};

}  // namespace OstravinTest
