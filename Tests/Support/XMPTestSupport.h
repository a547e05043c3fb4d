#pragma once
// For tests of the XMP toolkit and its access layer: a fixture that runs the toolkit for one
// test, a recorder of toolkit calls, the number of an expected XMP_Error, and the creator atom
// of an installed application.

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Metadata/TXMPFiles.h"
#include "Metadata/TXMPMeta.h"
#include "Metadata/TXMPUtils.h"
#include "Metadata/XMPStartup.h"
#include "ZNK/RegistryKey.h"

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

// Makes the application of WriteKnownCreator installed here, in the test's registry.
inline void InstallKnownCreator() {
  ZNK::RegistryKey extension, command;
  ASSERT_GE(extension.Create(u"HKEY_CLASSES_ROOT/.snr"), 0);
  ASSERT_GE(extension.WriteString(u"", u"Sonarel.Session"), 0);
  ASSERT_GE(command.Create(u"HKEY_CLASSES_ROOT/Sonarel.Session/shell/open/command"), 0);
  ASSERT_GE(command.WriteString(u"", u"/opt/sonarel/sonarel \"%1\""), 0);
}

// The creator atom a file made by a known application carries, with inName as its tool.
inline void WriteKnownCreator(SXMPMeta& ioMeta, const std::string& inName) {
  auto field = [](const char* inStruct, const char* inField) {
    std::string path;
    SXMPUtils::ComposeStructFieldPath(ML::kXMP_NS_CreatorAtom, inStruct, ML::kXMP_NS_CreatorAtom,
                                      inField, &path);
    return path;
  };
  const char* ns = ML::kXMP_NS_CreatorAtom;
  ioMeta.SetProperty(XMPSchema::XMPBasic(), "CreatorTool", inName);
  ioMeta.SetProperty(ns, field("windowsAtom", "extension").c_str(), std::string(".snr"));
  ioMeta.SetProperty(ns, field("windowsAtom", "invocationFlags").c_str(), std::string("-EIS "));
  ioMeta.SetProperty_Int(ns, field("macAtom", "applicationCode").c_str(), 0);
  ioMeta.SetProperty_Int(ns, field("macAtom", "invocationAppleEvent").c_str(), 0x43723872);
}

}  // namespace OstravinTest
