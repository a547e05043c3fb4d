/*
 * Supplies the test side of metadata writing: sample packets and WAV files, readers that fetch
 * properties back from them, and tools to steer timing. The fixture installs a manual clock and
 * restarts the metadata manager after a test. Polling runs through WaitUntil, which pumps the UI
 * thread so that queued callbacks can arrive while a test waits. WriteResults and ToolkitGate keep
 * their state behind shared pointers, because the closures they hand out run on other call paths
 * and may outlast them.
 */
#include "Metadata/MetadataTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "Metadata/MediaFiles.h"
#include "Metadata/TXMPFiles.h"
#include "Support/TestEnvironment.h"
#include "Win/FileTime.h"
#include "ZNK/UIThread.h"

namespace OstravinTest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Lowest byte first, whatever the host's byte order: 300 (0x12C) is appended as 2C 01 00 00.
void PutLe32(std::string& ioBytes, uint32_t inValue) {
  for (int i = 0; i < 4; ++i) ioBytes += char(inValue >> (8 * i));
}

}  // namespace

Pilvart::UTF16String U16(const fs::path& inPath) { return Pilvart::UTF8to16(inPath.string()); }

std::vector<uint8_t> PacketWithTool(const std::string& inTool) {
  SXMPMeta meta;
  meta.SetProperty(XMPSchema::XMPBasic(), "CreatorTool", inTool);
  std::string packet;
  meta.SerializeToBuffer(&packet);
  return std::vector<uint8_t>(packet.begin(), packet.end());
}

// An XMP_Error and a property without a value both come back as an empty string, so a caller can't
// tell them apart.
std::string PacketProperty(const MF::BinaryData& inPacket, const char* inSchema,
                           const char* inName) {
  try {
    SXMPMeta meta(reinterpret_cast<const char*>(inPacket.Data()), inPacket.Size());
    std::string value;
    meta.GetProperty(inSchema, inName, &value, nullptr);
    return value;
  } catch (const XMP_Error&) {
    return "";
  }
}

std::string FileProperty(const fs::path& inPath, const char* inSchema, const char* inName) {
  try {
    SXMPFiles file(inPath.c_str(), XMPToolkit::kUnknownFileFormat, 0x21);
    SXMPMeta meta;
    file.GetXMP(&meta);
    file.CloseFile();
    std::string value;
    meta.GetProperty(inSchema, inName, &value, nullptr);
    return value;
  } catch (const XMP_Error&) {
    return "";
  }
}

std::string FileTool(const fs::path& inPath) {
  return FileProperty(inPath, XMPSchema::XMPBasic(), "CreatorTool");
}

// The ID must be four characters. With 3 data bytes the chunk's size field says 3, a zero pad byte
// follows, and the file grows by 12; the pad counts in the outer size but not in the chunk's own.
std::string WavWithChunk(std::string_view inID, std::string_view inData) {
  std::string file = MinimalWav();
  file += inID;
  PutLe32(file, uint32_t(inData.size()));
  file += inData;
  if (inData.size() & 1) file += '\0';
  std::string size;
  // The outer size leaves out the 8 bytes of the leading tag and of this field itself.
  PutLe32(size, uint32_t(file.size() - 8));
  file.replace(4, 4, size);
  return file;
}

int64_t FileTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Win::FileTimeFromTimespec(now);
}

int64_t ModificationTime(const fs::path& inPath) {
  struct stat info {};
  // A file that can't be examined reads as time 0.
  if (stat(inPath.c_str(), &info) != 0) return 0;
  return Win::FileTimeFromTimespec(info.st_mtim);
}

void SetModificationTime(const fs::path& inPath, int64_t inFileTime) {
  // UTIME_OMIT leaves the access time untouched.
  timespec times[2] = {{0, UTIME_OMIT}, Win::TimespecFromFileTime(inFileTime)};
  ASSERT_EQ(utimensat(AT_FDCWD, inPath.c_str(), times, 0), 0) << inPath;
}

bool WaitUntil(const std::function<bool()>& inCondition) {
  auto giveUp = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    // Pumping comes before the check, so a condition that depends on UI thread tasks sees their
    // effects in the same round.
    ZNK::UIThread::Pump();
    if (inCondition()) return true;
    if (std::chrono::steady_clock::now() > giveUp) {
      ADD_FAILURE() << "the awaited state did not come";
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
}

ML::MetadataManager::WriteDoneCallback WriteResults::Callback() const {
  std::shared_ptr<State> state = mState;
  return [state](int32_t inResult) {
    // Worked out before state->mLock is taken; one misplaced call marks the whole set for good.
    bool misplaced =
        !ZNK::UIThread::IsUIThread() || ML::MetadataManager::GetStateForTesting().mLockHeldByCaller;
    std::lock_guard<std::mutex> lock(state->mLock);
    state->mValues.push_back(inResult);
    state->mMisplaced = state->mMisplaced || misplaced;
  };
}

std::vector<int32_t> WriteResults::Values() const {
  // Must precede the lock: pumped callbacks take the same non-recursive mutex and would deadlock.
  ZNK::UIThread::Pump();
  std::lock_guard<std::mutex> lock(mState->mLock);
  return mState->mValues;
}

bool WriteResults::AllOnUIThreadWithoutLock() const {
  std::lock_guard<std::mutex> lock(mState->mLock);
  return !mState->mMisplaced;
}

bool WriteResults::WaitForCount(size_t inCount) const {
  return WaitUntil([&] { return Values().size() >= inCount; });
}

// Holds only the first call that matches both entry point and path, until Open(), then answers it
// with inFault. Later matches pass straight through.
ToolkitGate::ToolkitGate(std::string inEntryPoint, const fs::path& inPath,
                         std::optional<XMPToolkit::Fault> inFault) {
  std::shared_ptr<State> state = mState;
  std::string path = inPath.string();
  XMPToolkit::SetFaultHook(
      [state, inEntryPoint, path,
       inFault](const XMPToolkit::FaultContext& inCall) -> std::optional<XMPToolkit::Fault> {
        if (inEntryPoint != inCall.mEntryPoint || !inCall.mPath || path != inCall.mPath)
          return std::nullopt;
        std::unique_lock<std::mutex> lock(state->mLock);
        if (state->mReached) return std::nullopt;
        state->mReached = true;
        state->mChanged.notify_all();
        state->mChanged.wait(lock, [&] { return state->mOpen; });
        return inFault;
      });
}

ToolkitGate::~ToolkitGate() {
  // The held call waits without a timeout, so it has to be released here even if the test ended
  // early.
  Open();
  XMPToolkit::SetFaultHook({});
}

// Blocks without pumping, so the awaited call must come from another thread and not depend on UI
// tasks run here.
bool ToolkitGate::WaitUntilReached() {
  std::unique_lock<std::mutex> lock(mState->mLock);
  bool reached = mState->mChanged.wait_for(lock, 60s, [&] { return mState->mReached; });
  EXPECT_TRUE(reached) << "the toolkit call was not made";
  return reached;
}

void ToolkitGate::Open() {
  std::lock_guard<std::mutex> lock(mState->mLock);
  mState->mOpen = true;
  mState->mChanged.notify_all();
}

MetadataManagerTest::MetadataManagerTest()
    : mClock(std::make_shared<Pilvart::threads::ManualExecutorClock>()),
      mDir(MakeTempDir("metadata")),
      mRunsAtStart(ML::MetadataManager::GetStateForTesting().mFinishedWorkerRuns) {
  Pilvart::threads::SetDefaultExecutorClock(mClock);
  ZNK::UIThread::Pump();  // this thread is the UI thread
}

MetadataManagerTest::~MetadataManagerTest() {
  // The hook goes first so that no injected fault hits the shutdown.
  XMPToolkit::SetFaultHook({});
  ML::MetadataManager::Shutdown();
  ML::MetadataManager::Startup();
  Pilvart::threads::SetDefaultExecutorClock(nullptr);
}

fs::path MetadataManagerTest::MakeWav(const std::string& inName) {
  fs::path path = mDir / inName;
  WriteBytes(path, MinimalWav());
  return path;
}

void MetadataManagerTest::AdvanceToRetry() { mClock->Advance(10000ms); }

// Counts from the fixture's start: 7 runs then and 9 now give 2.
uint64_t MetadataManagerTest::WorkerRuns() const {
  return ML::MetadataManager::GetStateForTesting().mFinishedWorkerRuns - mRunsAtStart;
}

bool MetadataManagerTest::WaitForWorkerRuns(uint64_t inCount) const {
  return WaitUntil([&] { return WorkerRuns() >= inCount; });
}

}  // namespace OstravinTest
