#pragma once
// For tests of the XMP toolkit and its access layer: a fixture that runs the toolkit for one
// test, a recorder of toolkit calls, and the number of an expected XMP_Error.

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Metadata/TXMPFiles.h"
#include "Metadata/TXMPMeta.h"

namespace OstravinTest {

// Runs the toolkit for the life of the fixture, so that members of a derived fixture may be
// toolkit objects.
class XMPToolkitTest : public testing::Test {
 protected:
  XMPToolkitTest() {
    EXPECT_TRUE(SXMPMeta::Initialize());
    EXPECT_TRUE(SXMPFiles::Initialize());
  }
  ~XMPToolkitTest() override {
    XMPToolkit::SetFaultHook({});
    SXMPFiles::Terminate();
    SXMPMeta::Terminate();
  }
};

// Records the entry points the toolkit runs while it lives.
class ToolkitCallRecorder {
 public:
  ToolkitCallRecorder() {
    XMPToolkit::SetFaultHook(
        [this](const XMPToolkit::FaultContext& inCall) -> std::optional<XMPToolkit::Fault> {
          std::lock_guard<std::mutex> lock(mLock);
          mCalls.emplace_back(inCall.mEntryPoint);
          return std::nullopt;
        });
  }
  ~ToolkitCallRecorder() { XMPToolkit::SetFaultHook({}); }
  ToolkitCallRecorder(const ToolkitCallRecorder&) = delete;
  ToolkitCallRecorder& operator=(const ToolkitCallRecorder&) = delete;

  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCalls;
  }
  size_t Count(std::string_view inEntryPoint) const {
    size_t count = 0;
    for (const std::string& call : Calls()) count += call == inEntryPoint;
    return count;
  }

 private:
  mutable std::mutex mLock;
  std::vector<std::string> mCalls;
};

// The number of the XMP_Error that the call throws (INT_MIN, and a failure, when none).
template <class Call>
int32_t XMPErrorNumber(Call&& inCall, std::string* outMessage = nullptr) {
  try {
    inCall();
  } catch (const XMP_Error& e) {
    EXPECT_NE(e.GetErrMsg(), nullptr);
    if (outMessage && e.GetErrMsg()) *outMessage = e.GetErrMsg();
    return e.GetID();
  }
  ADD_FAILURE() << "no XMP_Error was thrown";
  return INT_MIN;
}

}  // namespace OstravinTest
