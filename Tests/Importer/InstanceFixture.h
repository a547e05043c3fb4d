#pragma once
// Importer instances over the build's test importer, with the plug-in's log read back by
// selector name, a recorder of declared file use, and wait hooks on a clock that moves only
// when a wait blocks (so timeouts pass at once).

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Importer/ImporterInstance.h"
#include "Importer/ImporterInstanceMRU.h"
#include "MF/FileManager.h"
#include "ModuleFixture.h"
#include "SDK/ImporterSDK.h"
#include "WaitableEvent.h"

namespace OstravinTest {

constexpr int32_t kTestFileType = 0x54534554;  // 'TEST'

// Every declared use of a file: which instance, the path, and whether the instance's lock
// was free at that moment (use is declared before the lock is taken).
class FileUseRecorder : public ML::ImporterInstance::FileUseHooks {
 public:
  struct Event {
    bool mBegan;
    Pilvart::UTF16String mPath;
    bool mLockFree;
  };

  FileUseRecorder() : mPrevious(ML::ImporterInstance::SetFileUseHooksForTesting(this)) {}
  ~FileUseRecorder() override { ML::ImporterInstance::SetFileUseHooksForTesting(mPrevious); }

  void Began(ML::ImporterInstance& inInstance, const Pilvart::UTF16String& inPath) override {
    Add(true, inInstance, inPath);
  }
  void Ended(ML::ImporterInstance& inInstance, const Pilvart::UTF16String& inPath) override {
    Add(false, inInstance, inPath);
  }
  std::vector<Event> Events() {
    std::lock_guard lock(mMutex);
    return mEvents;
  }
  // Begins minus ends per path: what the metadata manager's count would be.
  int Balance(const Pilvart::UTF16String& inPath) {
    int balance = 0;
    for (const Event& event : Events())
      if (event.mPath == inPath) balance += event.mBegan ? 1 : -1;
    return balance;
  }

 private:
  void Add(bool inBegan, ML::ImporterInstance& inInstance, const Pilvart::UTF16String& inPath) {
    const bool lockFree = inInstance.GetCriticalSection().GetSite() == nullptr;
    std::lock_guard lock(mMutex);
    mEvents.push_back({inBegan, inPath, lockFree});
  }

  std::mutex mMutex;
  std::vector<Event> mEvents;
  ML::ImporterInstance::FileUseHooks* mPrevious;
};

// Waits that block on a clock of their own: every block moves it past the deadline, so a
// timed wait that is not set while it blocks times out at once.
struct InstantTimeoutHooks : ML::WaitableEvent::WaitHooks {
  std::atomic<int64_t> mNowMs{0};
  std::atomic<int> mBlocks{0};
  std::chrono::steady_clock::time_point Now() override {
    return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(mNowMs.load());
  }
  void Block(boost::unique_lock<boost::mutex>&, boost::condition_variable&,
             std::optional<std::chrono::nanoseconds> inRemaining) override {
    ++mBlocks;
    mNowMs += inRemaining ? std::chrono::ceil<std::chrono::milliseconds>(*inRemaining).count() : 1;
  }
};

class ScopedWaitHooks {
 public:
  explicit ScopedWaitHooks(ML::WaitableEvent::WaitHooks* inHooks)
      : mPrevious(ML::WaitableEvent::SetWaitHooksForTesting(inHooks)) {}
  ~ScopedWaitHooks() { ML::WaitableEvent::SetWaitHooksForTesting(mPrevious); }

 private:
  ML::WaitableEvent::WaitHooks* mPrevious;
};

class InstanceTest : public ModuleTest {
 protected:
  using InstanceRef = ZNK::InterfaceRef<ML::ImporterInstance>;

  void SetUp() override {
    ModuleTest::SetUp();
    mModule = MakeModule("TestImporter");
    mMediaDir = MakeTempDir("media");
    mRegistrationsAtStart = MF::FileManager::GetRegistrationCount();
    mOpenFilesAtStart = MF::FileManager::GetOpenFileCount();
    mSetEntriesAtStart = ML::ImporterInstanceMRU::GetEntryCountForTesting();
  }

  // Process-wide counts, as changed by this test.
  int64_t NewRegistrations() const {
    return int64_t(MF::FileManager::GetRegistrationCount()) - int64_t(mRegistrationsAtStart);
  }
  int64_t NewOpenFiles() const {
    return int64_t(MF::FileManager::GetOpenFileCount()) - int64_t(mOpenFilesAtStart);
  }
  int64_t NewSetEntries() const {
    return int64_t(ML::ImporterInstanceMRU::GetEntryCountForTesting()) -
           int64_t(mSetEntriesAtStart);
  }

  Pilvart::UTF16String MediaPath(const std::string& inName) {
    return Pilvart::UTF8to16((mMediaDir / inName).string());
  }

  InstanceRef MakeInstance(const std::string& inName = "clip.mov", bool inFileless = false,
                           int32_t inCreationValue = 0) {
    InstanceRef instance = ML::ImporterInstance::Create();
    instance->Initialize(ZNK::InterfaceRef<ML::IImporterModulePrivate>(mModule), kTestFileType,
                         inFileless, inCreationValue);
    instance->SetFilePath(MediaPath(inName));
    return instance;
  }

  static ZNK::Result Open(const InstanceRef& inInstance) {
    intptr_t handle = 0;
    return inInstance->Open(ML::ImporterOpenValues{}, &handle);
  }

  // Opens the file and reads its file information, as an importer does when it opens a
  // stream group.
  static void OpenAndDescribe(const InstanceRef& inInstance) {
    ASSERT_EQ(0, Open(inInstance));
    SDKFileInfoRecord info = {};
    ASSERT_EQ(0, inInstance->GetFileInfo(0, 0, info, 0, 0));
  }

  static MF::IOpenFileOwner* Owner(const InstanceRef& inInstance) {
    return static_cast<MF::IOpenFileOwner*>(inInstance.Get());
  }

  // The plug-in's log lines of one selector or asynchronous code ("name=QuietFile",
  // "async=4"), in order.
  std::vector<std::string> Calls(const std::string& inNeedle) {
    std::vector<std::string> lines;
    std::istringstream log(mPlugin.Query("log"));
    for (std::string line; std::getline(log, line);)
      if ((" " + line + " ").find(" " + inNeedle + " ") != std::string::npos) lines.push_back(line);
    return lines;
  }
  // The last of those lines; a failure and "" when there is none.
  std::string LastCall(const std::string& inNeedle) {
    const std::vector<std::string> lines = Calls(inNeedle);
    if (lines.empty()) {
      ADD_FAILURE() << "no call " << inNeedle;
      return "";
    }
    return lines.back();
  }
  // The value of a key in a log line ("" when missing).
  static std::string Field(const std::string& inLine, const std::string& inKey) {
    const std::string key = " " + inKey + "=";
    const std::string line = " " + inLine;
    const size_t at = line.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    return line.substr(start, line.find(' ', start) - start);
  }

  ZNK::InterfaceRef<ML::LocalImporterModule> mModule;
  std::filesystem::path mMediaDir;
  size_t mRegistrationsAtStart = 0;
  uint64_t mOpenFilesAtStart = 0;
  size_t mSetEntriesAtStart = 0;
};

}  // namespace OstravinTest
