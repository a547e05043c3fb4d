#pragma once
// For tests of the metadata manager and the file identities: the manager on a manual
// executor clock, packets and files to hand it, a gate that holds a toolkit call, and a
// recorder of write results.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MF/BinaryData.h"
#include "Metadata/MetadataManager.h"
#include "Metadata/TXMPMeta.h"
#include "Pilvart/ExecutorClock.h"
#include "Pilvart/Strings.h"
#include "Support/XMPTestSupport.h"

namespace OstravinTest {

Pilvart::UTF16String U16(const std::filesystem::path& inPath);

// A serialised packet whose xmp:CreatorTool is inTool.
std::vector<uint8_t> PacketWithTool(const std::string& inTool);
// A property of a packet or of a file's XMP; empty when absent or unreadable.
std::string PacketProperty(const MF::BinaryData& inPacket, const char* inSchema,
                           const char* inName);
std::string FileProperty(const std::filesystem::path& inPath, const char* inSchema,
                         const char* inName);
std::string FileTool(const std::filesystem::path& inPath);

// MinimalWav with one more chunk (the file's XMP lives in "_PMX").
std::string WavWithChunk(std::string_view inID, std::string_view inData);

// File times (100 ns since 1601, UTC).
int64_t FileTimeNow();
int64_t ModificationTime(const std::filesystem::path& inPath);
void SetModificationTime(const std::filesystem::path& inPath, int64_t inFileTime);

// Pumps the UI thread until the condition holds; false (a failure) after a minute.
bool WaitUntil(const std::function<bool()>& inCondition);

// Collects the results of scheduled writes, and whether each came on the UI thread with
// the manager's lock free.
class WriteResults {
 public:
  ML::MetadataManager::WriteDoneCallback Callback() const;
  std::vector<int32_t> Values() const;
  bool AllOnUIThreadWithoutLock() const;
  bool WaitForCount(size_t inCount) const;

 private:
  struct State {
    mutable std::mutex mLock;
    std::vector<int32_t> mValues;
    bool mMisplaced = false;
  };
  std::shared_ptr<State> mState = std::make_shared<State>();
};

// Holds the first call of one toolkit entry point for one file until opened; the call then
// runs, or fails with inFault when one is given.
class ToolkitGate {
 public:
  ToolkitGate(std::string inEntryPoint, const std::filesystem::path& inPath,
              std::optional<XMPToolkit::Fault> inFault = std::nullopt);
  ~ToolkitGate();
  ToolkitGate(const ToolkitGate&) = delete;
  ToolkitGate& operator=(const ToolkitGate&) = delete;

  bool WaitUntilReached();
  void Open();

 private:
  struct State {
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mReached = false;
    bool mOpen = false;
  };
  std::shared_ptr<State> mState = std::make_shared<State>();
};

// The toolkit running, the manager's worker on a manual clock (made at the first schedule),
// a scratch folder, and the manager shut down (and started again) at the end.
class MetadataManagerTest : public XMPToolkitTest {
 protected:
  MetadataManagerTest();
  ~MetadataManagerTest() override;

  std::filesystem::path MakeWav(const std::string& inName);
  void AdvanceToRetry();
  // Worker runs finished since the test began.
  uint64_t WorkerRuns() const;
  bool WaitForWorkerRuns(uint64_t inCount) const;

  std::shared_ptr<Pilvart::threads::ManualExecutorClock> mClock;
  std::filesystem::path mDir;
  uint64_t mRunsAtStart;
};

}  // namespace OstravinTest
