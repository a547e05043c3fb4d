/*
 * Tests the manager that writes XMP packets into media files on a worker thread and answers reads
 * from a packet that is still pending. A test schedules a packet, waits for a worker run or a
 * callback, and compares Read, the manager's answer, with FileTool, which shows what the file
 * itself holds. To stop things at a known point, a ToolkitGate holds one toolkit call for one
 * path, and BeginFileUse makes a write wait for a retry that AdvanceToRetry brings on. The counts
 * from GetStateForTesting tell the test when that point is reached.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "BE/Backend.h"
#include "DYM/ApplicationInfo.h"
#include "Importer/ResultCodes.h"
#include "MF/FileManager.h"
#include "MF/IOpenFileOwner.h"
#include "MF/QuickTimeLock.h"
#include "Metadata/MediaFiles.h"
#include "Metadata/MetadataManager.h"
#include "Metadata/MetadataTestSupport.h"
#include "Metadata/TXMPDocOps.h"
#include "Metadata/TXMPFiles.h"
#include "Metadata/TXMPUtils.h"
#include "Pelluna/SDKErrors.h"
#include "Support/LocaleSupport.h"
#include "Win/FileTime.h"
#include "ZNK/Object.h"
#include "ZNK/UIThread.h"

namespace {

using namespace OstravinTest;
namespace fs = std::filesystem;
namespace MM = ML::MetadataManager;
using Pilvart::UTF16String;
using Results = std::vector<int32_t>;

constexpr int32_t kFailed = ML::kMLResult_Failed;
// Turns seconds into file time units wherever a test shifts a modification time.
constexpr int64_t kSecond = Win::kFileTimeUnitsPerSecond;

// Fills in what the tests seldom vary. A retry limit of -1 lets a failed write be tried again and
// 0 does not; an expected time of 0 sets no condition on the file's modification time. The false
// is the flag that the backend test sets to have the path handed over.
ZNK::Result Schedule(const fs::path& inPath, const std::vector<uint8_t>& inPacket,
                     const WriteResults& inResults, int32_t inRetryLimit = -1,
                     uint64_t inExpectedTime = 0) {
  return MM::ScheduleWrite(U16(inPath), inPacket, ZNK::Guid(), ZNK::Guid(), false,
                           inResults.Callback(), inRetryLimit, inExpectedTime);
}

struct ReadResult {
  ZNK::Result mResult = 0;
  MF::BinaryData mPacket;
  bool mWritable = false;
  bool mIDsUnreliable = false;
  // Looks in the packet that the read returned, not in the file, so it also shows a packet that is
  // still pending.
  std::string Property(const char* inSchema, const char* inName) const {
    return PacketProperty(mPacket, inSchema, inName);
  }
  std::string Tool() const { return Property(XMPSchema::XMPBasic(), "CreatorTool"); }
  std::string DocumentID() const { return Property(XMPSchema::MediaManagement(), "DocumentID"); }
};

ReadResult Read(const fs::path& inPath, bool inAddMissingIDs = false) {
  ReadResult read;
  read.mResult = MM::ReadMetadataFromPath(U16(inPath), inAddMissingIDs, read.mPacket,
                                          &read.mWritable, &read.mIDsUnreliable);
  return read;
}

MM::StateForTesting State() { return MM::GetStateForTesting(); }

// Takes both counts from one State() call, so that they are compared as one snapshot.
bool WaitUntilNothingPending() {
  return WaitUntil([] {
    MM::StateForTesting state = State();
    return state.mPendingPackets == 0 && state.mWaitingJobs == 0;
  });
}

// The gate holds the worker at opening a.wav, so both packets for b.wav are scheduled while
// nothing can be written. The second takes the first one's place, and the first callback gets its
// failure before the gate opens.
TEST_F(MetadataManagerTest, ReadSeesThePendingPacketAndASecondScheduleSupersedesTheFirst) {
  fs::path holder = MakeWav("a.wav");
  fs::path clip = MakeWav("b.wav");
  WriteResults held, first, second;
  ToolkitGate gate("Files_OpenFile", holder);
  ASSERT_EQ(Schedule(holder, PacketWithTool("holder"), held), 0);
  ASSERT_TRUE(gate.WaitUntilReached());  // the worker is busy with the other file

  std::vector<uint8_t> secondPacket = PacketWithTool("second");
  ASSERT_EQ(Schedule(clip, PacketWithTool("first"), first), 0);
  ASSERT_EQ(Schedule(clip, secondPacket, second), 0);
  EXPECT_EQ(first.Values(), Results{kFailed});

  ReadResult pending = Read(clip);
  EXPECT_EQ(pending.mResult, 0);
  // Compares bytes, so a read has to hand back the pending packet just as it was scheduled.
  EXPECT_EQ(pending.mPacket.Bytes(), secondPacket);
  EXPECT_TRUE(pending.mWritable);
  EXPECT_FALSE(pending.mIDsUnreliable);
  EXPECT_EQ(FileTool(clip), "");

  gate.Open();
  ASSERT_TRUE(held.WaitForCount(1));
  ASSERT_TRUE(second.WaitForCount(1));
  ASSERT_TRUE(WaitUntilNothingPending());
  EXPECT_EQ(held.Values(), Results{0});
  EXPECT_EQ(second.Values(), Results{0});
  // Checked again after all writes are done: a superseded job must not report a second time.
  EXPECT_EQ(first.Values(), Results{kFailed});
  EXPECT_EQ(FileTool(holder), "holder");
  EXPECT_EQ(FileTool(clip), "second");
  EXPECT_EQ(Read(clip).Tool(), "second");
  EXPECT_TRUE(held.AllOnUIThreadWithoutLock());
  EXPECT_TRUE(first.AllOnUIThreadWithoutLock());
  EXPECT_TRUE(second.AllOnUIThreadWithoutLock());
}

// The gate holds the first write at closing the file, too late for the second packet to replace
// it. The second one has to wait as a job of its own, and both report.
TEST_F(MetadataManagerTest, PacketScheduledDuringAWriteOfItsFileIsKeptAndWrittenNext) {
  struct Case {
    const char* mName;
    std::optional<XMPToolkit::Fault> mFault;  // of the write under way
    int32_t mFirstResult;
  };
  const Case kCases[] = {
      {"written.wav", std::nullopt, 0},
      // Left for a retry, it finds the newer job waiting and gives way.
      {"retried.wav", XMPToolkit::Fault{XMPToolkit::kErrExternalFailure, "busy"}, kFailed},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mName);
    fs::path clip = MakeWav(c.mName);
    WriteResults first, second;
    std::vector<uint8_t> newer = PacketWithTool("newer");
    {
      // Once let go, the held call fails with mFault if the case has one. On its own that external
      // failure would be retried, but the newer packet is already waiting, so the older job ends
      // as failed.
      ToolkitGate gate("Files_CloseFile", clip, c.mFault);
      ASSERT_EQ(Schedule(clip, PacketWithTool("older"), first), 0);
      ASSERT_TRUE(gate.WaitUntilReached());
      ASSERT_EQ(Schedule(clip, newer, second), 0);
      gate.Open();
      ASSERT_TRUE(first.WaitForCount(1));
      EXPECT_EQ(first.Values(), Results{c.mFirstResult});
    }
    ASSERT_TRUE(second.WaitForCount(1));
    EXPECT_EQ(second.Values(), Results{0});
    EXPECT_EQ(FileTool(clip), "newer");
    ASSERT_TRUE(WaitUntilNothingPending());
    // Looks once more after everything has settled, to show that the older job reported only once.
    EXPECT_EQ(first.Values().size(), 1u);
  }
}

// Uses are counted for each file: two begins need two ends before the write may go ahead.
TEST_F(MetadataManagerTest, WriteDuringFileUseIsRetriedOnceTheLastUseEnds) {
  fs::path clip = MakeWav("clip.wav");
  // Begin and end are matched on the normalised path, however the caller spells it.
  UTF16String spelledOneWay = U16(mDir) + u"/./clip.wav";
  UTF16String spelledAnother = U16(mDir) + u"//sub/../clip.wav";
  // An end without a begin must not take the count below zero, or it would cancel one of the two
  // begins that follow.
  MM::EndFileUse(U16(clip));  // no use yet: nothing to end
  MM::BeginFileUse(spelledOneWay);
  MM::BeginFileUse(spelledAnother);

  WriteResults results;
  ASSERT_EQ(Schedule(clip, PacketWithTool("later"), results), 0);
  // The first run finds the file in use and puts the job back. No result has come, the read
  // answers from the pending packet and the file itself is unchanged.
  ASSERT_TRUE(WaitForWorkerRuns(1));
  MM::StateForTesting state = State();
  EXPECT_EQ(state.mWaitingJobs, 1u);
  EXPECT_EQ(state.mQueuedWorkerRuns, 1u);  // the retry
  EXPECT_TRUE(results.Values().empty());
  EXPECT_EQ(Read(clip).Tool(), "later");
  EXPECT_EQ(FileTool(clip), "");

  MM::EndFileUse(spelledOneWay);
  AdvanceToRetry();
  ASSERT_TRUE(WaitForWorkerRuns(2));
  EXPECT_TRUE(results.Values().empty()) << "one use still holds the file";
  EXPECT_EQ(FileTool(clip), "");

  MM::EndFileUse(spelledAnother);
  // A retry is queued already; ending the use queues no run of its own.
  EXPECT_EQ(State().mQueuedWorkerRuns, 1u);
  AdvanceToRetry();
  ASSERT_TRUE(results.WaitForCount(1));
  EXPECT_EQ(results.Values(), Results{0});
  EXPECT_EQ(FileTool(clip), "later");
  EXPECT_TRUE(results.AllOnUIThreadWithoutLock());
}

TEST_F(MetadataManagerTest, AWritesCallbackReadsTheWrittenFileNotItsPendingPacket) {
  // Two jobs of one worker run: the first is done while the second is held in its write.
  fs::path first = MakeWav("a.wav");
  fs::path second = MakeWav("b.wav");
  MM::BeginFileUse(U16(first));
  MM::BeginFileUse(U16(second));
  std::vector<std::string> seenInCallback;
  WriteResults secondResults;
  WriteResults firstResults;
  ML::MetadataManager::WriteDoneCallback record = firstResults.Callback();
  ASSERT_EQ(
      MM::ScheduleWrite(
          U16(first), PacketWithTool("first"), ZNK::Guid(), ZNK::Guid(), false,
          [&, record](int32_t inResult) {
            record(inResult);
            seenInCallback.push_back(Read(first).Property(XMPSchema::XMPBasic(), "MetadataDate"));
          },
          -1, 0),
      0);
  ASSERT_EQ(Schedule(second, PacketWithTool("second"), secondResults), 0);
  // Waits until both jobs have been tried and put back behind a single queued run. Only then are
  // the uses ended, so that one run takes both jobs.
  ASSERT_TRUE(WaitUntil([] {
    MM::StateForTesting state = State();
    return state.mWaitingJobs == 2 && state.mQueuedWorkerRuns == 1 && state.mWorkerPosted;
  }));
  MM::EndFileUse(U16(first));
  MM::EndFileUse(U16(second));

  {
    ToolkitGate gate("Files_OpenFile", second);
    AdvanceToRetry();
    ASSERT_TRUE(gate.WaitUntilReached());
    // Delivers the first callback while the worker is still held inside the second write. The Read
    // in that callback must already go to the file.
    ZNK::UIThread::Pump();
    gate.Open();
    ASSERT_TRUE(secondResults.WaitForCount(1));
  }
  ASSERT_TRUE(firstResults.WaitForCount(1));
  EXPECT_EQ(firstResults.Values(), Results{0});
  // The written file has a metadata date; the packet handed over had none.
  ASSERT_EQ(seenInCallback.size(), 1u);
  EXPECT_NE(seenInCallback[0], "");
}

// While the worker is held at closing the file, BeginFileUse and a read from other threads must
// block, and afterwards both must see the finished write.
TEST_F(MetadataManagerTest, BeginAndReadWaitWhileTheFileIsBeingWritten) {
  fs::path clip = MakeWav("clip.wav");
  ToolkitGate gate("Files_CloseFile", clip);
  WriteResults results;
  ASSERT_EQ(Schedule(clip, PacketWithTool("written"), results), 0);
  ASSERT_TRUE(gate.WaitUntilReached());

  std::atomic<bool> begun{false};
  std::string toolAtBegin, toolRead;
  std::thread user([&] {
    MM::BeginFileUse(U16(clip));
    begun = true;
    toolAtBegin = FileTool(clip);
    MM::EndFileUse(U16(clip));
  });
  std::thread reader([&] { toolRead = Read(clip).Tool(); });
  // A count of 2 proves that both threads have arrived and are blocked. Without this wait, begun
  // could be false just because its thread had not started.
  ASSERT_TRUE(WaitUntil([] { return State().mThreadsWaitingForWrite == 2; }));
  EXPECT_FALSE(begun);

  gate.Open();
  // The two strings are plain variables written by the threads, so they may be read only after the
  // joins.
  user.join();
  reader.join();
  EXPECT_EQ(toolAtBegin, "written");
  EXPECT_EQ(toolRead, "written");
  ASSERT_TRUE(results.WaitForCount(1));
  EXPECT_EQ(results.Values(), Results{0});
}

TEST_F(MetadataManagerTest, FileChangedAfterThePacketWasMadeIsReadAgainAndNotWritten) {
  fs::path clip = MakeWav("clip.wav");
  // An hour back, so that the second added below still leaves the time in the past.
  int64_t made = FileTimeNow() - 3600 * kSecond;
  SetModificationTime(clip, made);
  std::vector<uint8_t> packet = PacketWithTool("stale");
  // The use keeps the job waiting, which gives the test time to change the file between scheduling
  // and writing.
  MM::BeginFileUse(U16(clip));
  WriteResults results;
  ASSERT_EQ(Schedule(clip, packet, results, -1, uint64_t(made)), 0);
  ASSERT_TRUE(WaitForWorkerRuns(1));
  EXPECT_EQ(Read(clip).mPacket.Bytes(), packet) << "the file is as it was";

  // One second is enough to make the packet stale. The read then answers from the file, yet the
  // packet still counts as pending until its job runs and ends with the busy result.
  SetModificationTime(clip, made + kSecond);
  ReadResult again = Read(clip);
  EXPECT_EQ(again.mResult, 0);
  EXPECT_EQ(again.Tool(), "");
  EXPECT_EQ(State().mPendingPackets, 1u);

  MM::EndFileUse(U16(clip));
  AdvanceToRetry();
  ASSERT_TRUE(results.WaitForCount(1));
  EXPECT_EQ(results.Values(), Results{ML::kMLResult_FileBusy});
  ASSERT_TRUE(WaitUntilNothingPending());
  EXPECT_EQ(State().mQueuedWorkerRuns, 0u) << "not retried";
  EXPECT_EQ(FileTool(clip), "");
}

// A refusal shows in the return value alone: no packet is kept, the callback is not called and no
// worker is started.
TEST_F(MetadataManagerTest, ScheduleIsRefusedForAPathNoHandlerKnows) {
  fs::create_directory(mDir / "folder.wav");
  WriteBytes(mDir / "notes.txt", "plain text");
  for (const char* name : {"missing.wav", "folder.wav", "notes.txt", ""}) {
    SCOPED_TRACE(name);
    WriteResults results;
    // For the empty name an empty path is passed, because mDir / "" would name the folder itself.
    fs::path path = *name ? mDir / name : fs::path();
    EXPECT_EQ(Schedule(path, PacketWithTool("x"), results), kFailed);
    EXPECT_EQ(State().mPendingPackets, 0u);
    EXPECT_TRUE(results.Values().empty());
  }
  EXPECT_FALSE(State().mWorkerExists);
}

// Each file is in order when its packet is scheduled and is spoiled only after the first run has
// put the job back. The retry then has to end the job with the not-found result and queue no
// further run.
TEST_F(MetadataManagerTest, UnavailableFileFinishesTheJobWithoutRetry) {
  struct Case {
    const char* mName;
    void (*mSpoil)(const fs::path&);
  };
  const Case kCases[] = {
      {"removed.wav", [](const fs::path& p) { fs::remove(p); }},
      {"folder.wav",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       }},
      {"readonly.wav", [](const fs::path& p) { fs::permissions(p, fs::perms(0444)); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mName);
    fs::path clip = MakeWav(c.mName);
    std::string before = ReadBytes(clip);
    // The run count goes on from case to case, so the wait below is for one more than the count
    // now.
    uint64_t runs = WorkerRuns();
    MM::BeginFileUse(U16(clip));  // the file goes before the write can start
    WriteResults results;
    ASSERT_EQ(Schedule(clip, PacketWithTool("x"), results), 0);
    ASSERT_TRUE(WaitForWorkerRuns(runs + 1));
    c.mSpoil(clip);
    MM::EndFileUse(U16(clip));
    AdvanceToRetry();
    ASSERT_TRUE(results.WaitForCount(1));
    EXPECT_EQ(results.Values(), Results{ML::kMLResult_FileNotFound});
    ASSERT_TRUE(WaitUntilNothingPending());
    EXPECT_EQ(State().mQueuedWorkerRuns, 0u);
    // Only the read-only case still has a regular file here; the others left nothing or a folder.
    if (fs::is_regular_file(clip)) {
      EXPECT_EQ(ReadBytes(clip), before);
    }
  }
}

// An external failure is tried again if the retry limit allows it, while a file error ends the job
// at the first attempt.
TEST_F(MetadataManagerTest, ToolkitErrorsWhileWritingAreRetriedOnlyForExternalFailures) {
  struct Case {
    const char* mName;
    int32_t mError;
    int32_t mRetryLimit;
    bool mRetried;
    int32_t mResult;
  };
  const Case kCases[] = {
      {"external.wav", XMPToolkit::kErrExternalFailure, -1, true, 0},
      {"external-once.wav", XMPToolkit::kErrExternalFailure, 0, false, kFailed},
      {"io.wav", XMPToolkit::kErrFileIO, -1, false, kFailed},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mName);
    fs::path clip = MakeWav(c.mName);
    std::string path = clip.string();
    // Shared ownership lets the stored hook and its copies use one counter, and the atomic lets
    // the worker count while the test runs.
    auto failures = std::make_shared<std::atomic<int>>(0);
    XMPToolkit::SetFaultHook(
        [path, failures,
         c](const XMPToolkit::FaultContext& inCall) -> std::optional<XMPToolkit::Fault> {
          // Counting comes last in the condition, so only closes of this file are counted. The
          // first one fails and later ones go through, which lets the retry succeed.
          if (std::string_view(inCall.mEntryPoint) != "Files_CloseFile" || !inCall.mPath ||
              path != inCall.mPath || failures->fetch_add(1) > 0)
            return std::nullopt;
          return XMPToolkit::Fault{c.mError, "injected"};
        });
    uint64_t runs = WorkerRuns();
    WriteResults results;
    ASSERT_EQ(Schedule(clip, PacketWithTool("x"), results, c.mRetryLimit), 0);
    ASSERT_TRUE(WaitForWorkerRuns(runs + 1));
    if (c.mRetried) {
      EXPECT_TRUE(results.Values().empty());
      EXPECT_EQ(State().mWaitingJobs, 1u);
      AdvanceToRetry();
    }
    ASSERT_TRUE(results.WaitForCount(1));
    EXPECT_EQ(results.Values(), Results{c.mResult});
    EXPECT_EQ(FileTool(clip), c.mResult == 0 ? "x" : "");
    ASSERT_TRUE(WaitUntilNothingPending());
    XMPToolkit::SetFaultHook({});
  }
}

// Keeps its file open until it is let go.
class BusyOwner : public ZNK::Object<MF::IOpenFileOwner> {
 public:
  // While busy it refuses with a code other than 0 and stays registered. Once idle it takes itself
  // off the register before answering 0.
  int32_t CloseIfIdle(uint32_t inIndex) override {
    if (mBusy) return -7;
    MF::FileManager::UnregisterOpenFile(this, inIndex);
    return 0;
  }
  // Atomic, as the test clears it while another thread may be asking.
  std::atomic<bool> mBusy{true};
};

// The retry limit is 0, so any counted attempt would have ended the job. That it is still waiting
// after the first run shows that an owner's refusal is a delay and not a failed attempt.
TEST_F(MetadataManagerTest, OwnerThatCannotCloseTheFileDelaysTheWriteWithoutCountingAnAttempt) {
  fs::path clip = MakeWav("clip.wav");
  auto owner = ZNK::MakeObject<BusyOwner>();
  // Registered under the normalised path, the form in which the manager compares paths.
  ASSERT_EQ(MF::FileManager::RegisterOpenFile(owner.Get(), MM::NormalizePath(U16(clip)), 0, 1), 0);
  WriteResults results;
  ASSERT_EQ(Schedule(clip, PacketWithTool("x"), results, 0), 0);
  ASSERT_TRUE(WaitForWorkerRuns(1));
  EXPECT_TRUE(results.Values().empty());
  EXPECT_EQ(State().mWaitingJobs, 1u);

  owner->mBusy = false;
  AdvanceToRetry();
  ASSERT_TRUE(results.WaitForCount(1));
  EXPECT_EQ(results.Values(), Results{0});
  EXPECT_EQ(FileTool(clip), "x");
  // The registration is gone because CloseIfIdle was called again and found the owner idle.
  EXPECT_FALSE(MF::FileManager::IsRegistered(owner.Get(), 0));
}

TEST_F(MetadataManagerTest, ShutdownFinishesTheWriteUnderWayAndFailsTheWaitingJobs) {
  fs::path running = MakeWav("a.wav");
  fs::path waiting = MakeWav("b.wav");
  std::string waitingBefore = ReadBytes(waiting);
  WriteResults runningResults, waitingResults;
  ToolkitGate gate("Files_CloseFile", running);
  ASSERT_EQ(Schedule(running, PacketWithTool("running"), runningResults), 0);
  ASSERT_TRUE(gate.WaitUntilReached());
  ASSERT_EQ(Schedule(waiting, PacketWithTool("waiting"), waitingResults), 0);

  // Shutdown waits for the write that the gate is holding, so it needs a thread of its own; called
  // here, it would never return and the gate would never open.
  std::thread shutdown([] { MM::Shutdown(); });
  // The gate may open only once shutdown has taken the worker away, or the worker could go on to
  // b.wav and write it.
  ASSERT_TRUE(WaitUntil([] { return !State().mWorkerExists; }));
  gate.Open();
  shutdown.join();

  EXPECT_EQ(FileTool(running), "running");
  EXPECT_EQ(ReadBytes(waiting), waitingBefore);
  ASSERT_TRUE(runningResults.WaitForCount(1));
  ASSERT_TRUE(waitingResults.WaitForCount(1));
  EXPECT_EQ(runningResults.Values(), Results{0});
  EXPECT_EQ(waitingResults.Values(), Results{kFailed});
  EXPECT_EQ(State().mPendingPackets, 0u);
  EXPECT_EQ(State().mWaitingJobs, 0u);
  EXPECT_EQ(Read(waiting).Tool(), "");

  WriteResults refused, later;
  // After a shutdown new packets are refused at the call, until Startup is called below.
  EXPECT_EQ(Schedule(waiting, PacketWithTool("refused"), refused), kFailed);
  // A read still adds IDs and answers them, though their write-back is refused.
  fs::path fresh = MakeWav("c.wav");
  ReadResult read = Read(fresh, true);
  EXPECT_EQ(read.mResult, 0);
  EXPECT_NE(read.DocumentID(), "");
  EXPECT_FALSE(read.mIDsUnreliable);
  EXPECT_EQ(State().mPendingPackets, 0u);
  MM::Startup();
  ASSERT_EQ(Schedule(waiting, PacketWithTool("later"), later), 0);
  ASSERT_TRUE(later.WaitForCount(1));
  EXPECT_EQ(later.Values(), Results{0});
  EXPECT_EQ(FileTool(waiting), "later");
}

// Notes each path it is handed and whether all the calls came on the UI thread.
class RecordingFileManager : public ZNK::Object<BE::IMediaFileManager> {
 public:
  ZNK::Result ReleaseMediaFile(const UTF16String& inPath, bool& outReleased) override {
    mPaths.push_back(inPath);
    // Once a call has come from another thread this stays false, whatever follows.
    mOnUIThread = mOnUIThread && ZNK::UIThread::IsUIThread();
    outReleased = true;
    return -1;  // ignored
  }
  std::vector<UTF16String> mPaths;
  bool mOnUIThread = true;
};

class RecordingBackend : public ZNK::Object<BE::IBackend> {
 public:
  ZNK::InterfaceRef<BE::IMediaFileManager> GetMediaFileManager() override { return mManager; }
  // One manager for the life of the backend, so that all recorded paths end up in the same list.
  ZNK::InterfaceRef<RecordingFileManager> mManager = ZNK::MakeObject<RecordingFileManager>();
};

// The path arrives normalised, not as it was spelled, and only when the UI thread's queue is
// pumped.
TEST_F(MetadataManagerTest, BackendIsHandedTheScheduledPathOnTheMainThread) {
  fs::path clip = MakeWav("clip.wav");
  auto backend = ZNK::MakeObject<RecordingBackend>();
  BE::SetBackend(backend);
  UTF16String spelled = U16(mDir) + u"/./clip.wav";
  ASSERT_EQ(
      MM::ScheduleWrite(spelled, PacketWithTool("x"), ZNK::Guid(), ZNK::Guid(), true, {}, -1, 0),
      0);
  EXPECT_TRUE(backend->mManager->mPaths.empty()) << "not on the scheduling call";
  ZNK::UIThread::Pump();
  EXPECT_EQ(backend->mManager->mPaths, std::vector<UTF16String>{U16(clip)});
  EXPECT_TRUE(backend->mManager->mOnUIThread);

  BE::SetBackend({});
  ASSERT_EQ(
      MM::ScheduleWrite(U16(clip), PacketWithTool("y"), ZNK::Guid(), ZNK::Guid(), true, {}, -1, 0),
      0);
  // The handover is posted even with no backend set, and fails only when it runs, so the exception
  // comes out of Pump and not out of ScheduleWrite.
  EXPECT_THROW(ZNK::UIThread::Pump(), ZNK::NullInterfaceException);
  EXPECT_EQ(backend->mManager->mPaths.size(), 1u);
}

// All three files hold PNG bytes. Whether the lock is taken therefore depends on the extension
// alone, as the toolkit handles them all alike.
TEST_F(MetadataManagerTest, QuickTimeFamilyFilesAreWrittenUnderTheQuickTimeLock) {
  struct Case {
    const char* mName;
    bool mLocked;
  };
  for (Case c : {Case{"clip.MoV", true}, Case{"clip.mp4", true}, Case{"clip.png", false}}) {
    SCOPED_TRACE(c.mName);
    fs::path clip = mDir / c.mName;
    WriteBytes(clip, MinimalPng());  // the handler goes by the content
    std::string path = clip.string();
    auto seen = std::make_shared<std::vector<bool>>();
    auto seenLock = std::make_shared<std::mutex>();
    XMPToolkit::SetFaultHook(
        [path, seen,
         seenLock](const XMPToolkit::FaultContext& inCall) -> std::optional<XMPToolkit::Fault> {
          std::string_view entry(inCall.mEntryPoint);
          if ((entry == "Files_PutXMP" || entry == "Files_CloseFile") && inCall.mPath &&
              path == inCall.mPath) {
            std::lock_guard<std::mutex> lock(*seenLock);
            // The hook runs on the thread that made the toolkit call, so this asks whether the
            // writing thread holds the lock.
            seen->push_back(MF::QuickTimeLock::IsHeldByCurrentThread());
          }
          return std::nullopt;
        });
    WriteResults results;
    ASSERT_EQ(Schedule(clip, PacketWithTool("x"), results), 0);
    ASSERT_TRUE(results.WaitForCount(1));
    XMPToolkit::SetFaultHook({});
    EXPECT_EQ(results.Values(), Results{0});
    // Two entries, one for the put and one for the close, and both must agree with the case.
    EXPECT_EQ(*seen, std::vector<bool>(2, c.mLocked));
    EXPECT_EQ(CheckPng(ReadBytes(clip)), "");
  }
}

// The extension has to be the last one of the last path part: "a.mov.wav" ends in another, in
// "a.mov/b" it belongs to a folder, and "amov" has no dot.
TEST(MetadataManagerPaths, QuickTimeFamilyIsTheExtensionAtTheEndInAnyCase) {
  struct Case {
    const char16_t* mPath;
    bool mFamily;
  };
  const Case kCases[] = {
      {u"/m/a.mov", true},  {u"/m/a.MoV", true},      {u"/m/a.3gp", true},    {u"/m/a.3G2", true},
      {u"/m/a.mp4", true},  {u"/m/a.M4V", true},      {u"/m/a.m4a", true},    {u"/m/a.dv", true},
      {u"/m/a.Dv", true},   {u"/m/a.mov.wav", false}, {u"/m/a.mov/b", false}, {u"/m/amov", false},
      {u"/m/a.mp3", false}, {u"/m/a.m4", false},      {u"", false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(MM::IsQuickTimeFamilyPath(c.mPath), c.mFamily) << Pilvart::UTF16to8(c.mPath);
}

// A relative path is taken from the current folder, but an empty path stays empty and does not
// become that folder.
TEST(MetadataManagerPaths, NormalisedPathsAreAbsoluteAndClean) {
  UTF16String here = U16(fs::current_path());
  EXPECT_EQ(MM::NormalizePath(u"/m/./n/../a.MOV"), u"/m/a.MOV");
  EXPECT_EQ(MM::NormalizePath(u"/m//a.dv"), u"/m/a.dv");
  EXPECT_EQ(MM::NormalizePath(u"a.wav"), here + u"/a.wav");
  EXPECT_EQ(MM::NormalizePath(u""), u"");
}

// A plain read only reports that IDs are missing. With inAddMissingIDs the returned packet already
// has them, and the manager schedules the write-back on its own.
TEST_F(MetadataManagerTest, ReadAddsMissingIDsToAWritableFileAndWritesThemBack) {
  fs::path clip = MakeWav("clip.wav");
  ReadResult plain = Read(clip);
  EXPECT_EQ(plain.mResult, 0);
  EXPECT_TRUE(plain.mWritable);
  EXPECT_TRUE(plain.mIDsUnreliable) << "no content change ID";
  EXPECT_EQ(plain.DocumentID(), "");
  EXPECT_EQ(State().mPendingPackets, 0u);

  ReadResult added = Read(clip, true);
  EXPECT_EQ(added.mResult, 0);
  EXPECT_FALSE(added.mIDsUnreliable);
  std::string documentID = added.DocumentID();
  EXPECT_NE(documentID, "");
  // The file must end up with the very ID that the read answered. A second ID made up for the
  // write would leave the caller with one that no file has.
  ASSERT_TRUE(WaitUntil([&] {
    return FileProperty(clip, XMPSchema::MediaManagement(), "DocumentID") == documentID;
  }));
  ASSERT_TRUE(WaitUntilNothingPending());

  // The file now carries the IDs, and its own write does not count as a content change.
  for (bool addMissing : {false, true}) {
    ReadResult later = Read(clip, addMissing);
    EXPECT_EQ(later.mResult, 0);
    EXPECT_FALSE(later.mIDsUnreliable);
    EXPECT_EQ(later.DocumentID(), documentID);
    EXPECT_EQ(State().mPendingPackets, 0u) << "nothing more to add";
  }
  EXPECT_EQ(CheckWav(ReadBytes(clip)), "");
}

// Two reasons to refuse, a read-only file and a headless application, must both give an unwritable
// answer without IDs. Nothing is added to such a packet, since it could not be saved.
TEST_F(MetadataManagerTest, FilesTheManagerMayNotWriteGetNoIDs) {
  fs::path readOnly = MakeWav("readonly.wav");
  fs::permissions(readOnly, fs::perms(0444));
  fs::path clip = MakeWav("clip.wav");
  std::string before = ReadBytes(readOnly);

  ReadResult read = Read(readOnly, true);
  EXPECT_EQ(read.mResult, 0);
  EXPECT_FALSE(read.mWritable);
  EXPECT_TRUE(read.mIDsUnreliable);
  EXPECT_EQ(read.DocumentID(), "");

  DYM::ApplicationInfo headless;
  headless.mType = 1;
  headless.mHeadless = true;
  DYM::SetApplicationInfo(headless);
  read = Read(clip, true);
  EXPECT_FALSE(read.mWritable);
  EXPECT_EQ(read.DocumentID(), "");

  // A pending packet is answered with the same rule.
  MM::BeginFileUse(U16(clip));
  WriteResults results;
  ASSERT_EQ(Schedule(clip, PacketWithTool("x"), results), 0);
  EXPECT_FALSE(Read(clip).mWritable);
  // Puts the default application back. The same pending packet is then answered as writable, so
  // the rule is applied at each read and not stored with the packet.
  DYM::SetApplicationInfo(DYM::ApplicationInfo());
  EXPECT_TRUE(Read(clip).mWritable);
  MM::EndFileUse(U16(clip));

  EXPECT_EQ(ReadBytes(readOnly), before);
}

// A WAV whose XMP chunk is cut in the middle of its XML.
std::string WavWithCorruptXMP() {
  return WavWithChunk("_PMX",
                      std::string("<x:xmpmeta xmlns:x='") + XMPToolkit::StandardNamespaceURI("x") +
                          "'><rdf:RDF "
                          "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Descr");
}

// Each damaged file still reads with result 0, but as unwritable and without IDs. A packet
// scheduled for it is accepted and then fails without a retry, and the bytes of the file must be
// the same at every step.
TEST_F(MetadataManagerTest, DamagedFilesAndPacketsGiveAClearResultAndLeaveTheFileAlone) {
  struct Case {
    const char* mName;
    std::string mBytes;
    bool mWritable;  // by its handler; the write fails all the same
  };
  std::string wav = MinimalWav();
  const Case kCases[] = {
      {"corrupt-xmp.wav", WavWithCorruptXMP(), false},
      {"deep-xmp.wav", WavWithChunk("_PMX", NestedPacket(50000, Nesting::kArrays)), false},
      // Its sizes disagree with the file: the handler would write it by them.
      {"truncated.wav", wav.substr(0, wav.size() - 40), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mName);
    fs::path clip = mDir / c.mName;
    WriteBytes(clip, c.mBytes);
    ReadResult read = Read(clip, true);
    EXPECT_EQ(read.mResult, 0);
    EXPECT_EQ(read.mWritable, c.mWritable);
    EXPECT_EQ(read.mIDsUnreliable, !c.mWritable);
    EXPECT_EQ(read.DocumentID() != "", c.mWritable);
    // Waits first, so that a write-back queued by mistake would have reached the file before the
    // bytes are compared.
    ASSERT_TRUE(WaitUntilNothingPending());
    EXPECT_EQ(ReadBytes(clip), c.mBytes);

    WriteResults results;
    ASSERT_EQ(Schedule(clip, PacketWithTool("x"), results), 0);
    ASSERT_TRUE(results.WaitForCount(1));
    EXPECT_EQ(results.Values(), Results{kFailed});
    ASSERT_TRUE(WaitUntilNothingPending());
    EXPECT_EQ(State().mQueuedWorkerRuns, 0u) << "not retried";
    EXPECT_EQ(ReadBytes(clip), c.mBytes);
  }

  // A packet that does not parse is not written.
  fs::path clip = MakeWav("clip.wav");
  std::string before = ReadBytes(clip);
  WriteResults results;
  std::string garbage = "<x:xmpmeta><rdf:RDF";
  // Scheduling accepts the broken packet; that it does not parse comes out in the callback's
  // result.
  ASSERT_EQ(Schedule(clip, std::vector<uint8_t>(garbage.begin(), garbage.end()), results), 0);
  ASSERT_TRUE(results.WaitForCount(1));
  EXPECT_EQ(results.Values(), Results{kFailed});
  ASSERT_TRUE(WaitUntilNothingPending());
  EXPECT_EQ(ReadBytes(clip), before);
}

// The three cases fail with the same error code, and only the message tells them apart. All of
// them make the file unwritable, but only a message about the RIFF structure leaves a warning for
// the user.
TEST_F(MetadataManagerTest, InconsistentRIFFStructureLeavesAWarningAndNoWritableMetadata) {
  struct Case {
    const char* mMessage;
    bool mWarned;
  };
  for (Case c : {Case{"Bad RIFF offset", true}, Case{"RIFF tag exceeds maximum length", true},
                 Case{"Bad value", false}}) {
    SCOPED_TRACE(c.mMessage);
    // Clears the warning of the case before, which would otherwise be read again below.
    ML::SDKErrors::ClearSDKStrings();
    fs::path clip = MakeWav("clip.wav");
    std::string path = clip.string();
    std::string message = c.mMessage;
    XMPToolkit::SetFaultHook(
        [path,
         message](const XMPToolkit::FaultContext& inCall) -> std::optional<XMPToolkit::Fault> {
          if (std::string_view(inCall.mEntryPoint) == "Files_GetXMP" && inCall.mPath &&
              path == inCall.mPath)
            return XMPToolkit::Fault{XMPToolkit::kErrBadValue, message};
          return std::nullopt;
        });
    ReadResult read = Read(clip, true);
    XMPToolkit::SetFaultHook({});
    EXPECT_EQ(read.mResult, 0);
    EXPECT_FALSE(read.mWritable);
    EXPECT_TRUE(read.mIDsUnreliable);
    EXPECT_EQ(read.DocumentID(), "");
    EXPECT_EQ(State().mPendingPackets, 0u);
    UTF16String warning = ML::SDKErrors::GetSDKWarningString();
    if (c.mWarned)
      EXPECT_EQ(warning,
                u"File importer detected an inconsistency in the file structure of clip.wav.  "
                u"Reading and writing this file's metadata (XMP) has been disabled.");
    else
      EXPECT_EQ(warning, u"");
  }
}

// A file time for local calendar fields in the process's zone.
int64_t LocalFileTime(uint16_t inYear, uint16_t inMonth, uint16_t inDay, uint16_t inHour,
                      uint16_t inMinute, uint16_t inSecond) {
  // The 0 after the month is the day of the week and the last 0 the milliseconds. The zone has to
  // be set before this is called, because the second conversion depends on it.
  Win::SystemTime fields{inYear, inMonth, 0, inDay, inHour, inMinute, inSecond, 0};
  int64_t local = 0, utc = 0;
  EXPECT_TRUE(Win::SystemTimeToFileTime(fields, &local));
  EXPECT_TRUE(Win::LocalFileTimeToFileTime(local, &utc));
  return utc;
}

void UseTimeZone(const char* inZone) {
  setenv("TZ", inZone, 1);
  // Makes the C library take over the changed variable before the next conversion.
  tzset();
}

// The conversion takes thirty seconds off and has to borrow across every field: 13:00:10 becomes
// 12:59:40, and ten seconds into March 1, 2021 becomes February 28, 23:59:40. The content change
// test below depends on the same thirty seconds.
TEST(MetadataManagerDates, FileTimesBecomeLocalDatesThirtySecondsEarlier) {
  UseTimeZone("IST-5:30");
  struct Case {
    uint16_t mIn[6];
    int32_t mOut[6];
  };
  const Case kCases[] = {
      {{2021, 6, 15, 12, 0, 45}, {2021, 6, 15, 12, 0, 15}},
      {{2021, 6, 15, 12, 0, 30}, {2021, 6, 15, 12, 0, 0}},
      {{2021, 6, 15, 12, 5, 10}, {2021, 6, 15, 12, 4, 40}},
      {{2021, 6, 15, 13, 0, 10}, {2021, 6, 15, 12, 59, 40}},
      // Across a day, a month, a leap day and a year the date stays a real date.
      {{2021, 6, 15, 0, 0, 10}, {2021, 6, 14, 23, 59, 40}},
      {{2021, 3, 1, 0, 0, 10}, {2021, 2, 28, 23, 59, 40}},
      {{2024, 3, 1, 0, 0, 5}, {2024, 2, 29, 23, 59, 35}},
      {{2021, 1, 1, 0, 0, 10}, {2020, 12, 31, 23, 59, 40}},
  };
  for (const Case& c : kCases) {
    const uint16_t* in = c.mIn;
    XMP_DateTime date;
    MM::FileTimeToXMPDateTime(uint64_t(LocalFileTime(in[0], in[1], in[2], in[3], in[4], in[5])),
                              date);
    int32_t got[6] = {date.year, date.month, date.day, date.hour, date.minute, date.second};
    EXPECT_TRUE(std::equal(got, got + 6, c.mOut))
        << in[0] << "-" << in[1] << "-" << in[2] << " " << in[3] << ":" << in[4] << ":" << in[5]
        << " gave " << got[0] << "-" << got[1] << "-" << got[2] << " " << got[3] << ":" << got[4]
        << ":" << got[5];
    // "IST-5:30" is POSIX spelling for a zone ahead of UTC, hence the positive sign with 5 hours
    // and 30 minutes.
    EXPECT_EQ(date.tzSign, 1);
    EXPECT_EQ(date.tzHour, 5);
    EXPECT_EQ(date.tzMinute, 30);
    EXPECT_EQ(date.nanoSecond, 0);
  }
}

TEST(MetadataManagerDates, TheZoneIsTheProcessZoneNow) {
  // 2021-06-15 15:00:45 UTC.
  const uint64_t kInstant = uint64_t(13268242845) * uint64_t(kSecond);
  struct Case {
    const char* mZone;
    int32_t mHour;
    int32_t mSign;
    int32_t mZoneHour;
  };
  // From 15:00:45 UTC, less thirty seconds, "XST+3" gives 12:00:15 with sign -1. "YST-11" passes
  // midnight, as 15 + 11 is 26, and gives 02:00:15. UTC itself has sign 0.
  for (Case c : {Case{"UTC0", 15, 0, 0}, Case{"XST+3", 12, -1, 3}, Case{"YST-11", 2, 1, 11}}) {
    SCOPED_TRACE(c.mZone);
    UseTimeZone(c.mZone);
    XMP_DateTime date;
    MM::FileTimeToXMPDateTime(kInstant, date);
    EXPECT_EQ(date.hour, c.mHour);
    EXPECT_EQ(date.minute, 0);
    EXPECT_EQ(date.second, 15);
    EXPECT_EQ(date.tzSign, c.mSign);
    EXPECT_EQ(date.tzHour, c.mZoneHour);
    EXPECT_EQ(date.tzMinute, 0);
  }

  // A zone with daylight time: the offset in force today, whatever the date converted.
  UseTimeZone("EST5EDT,M3.2.0,M11.1.0");
  // The expected offset is taken from today, so the test holds in summer and in winter: at -240
  // minutes the hour is 11, at -300 it is 10.
  time_t now = time(nullptr);
  struct tm fields {};
  localtime_r(&now, &fields);
  int32_t offsetMinutes = int32_t(fields.tm_gmtoff / 60);
  XMP_DateTime date;
  MM::FileTimeToXMPDateTime(kInstant, date);
  EXPECT_EQ(date.tzSign, -1);
  EXPECT_EQ(date.tzHour * 60 + date.tzMinute, -offsetMinutes);
  EXPECT_EQ(date.hour, (15 * 60 + offsetMinutes) / 60);
}

// Content counts as changed when the newer of the media file's and the sidecar's time, less thirty
// seconds, is later than the metadata date. A media time 20 seconds after the date is not a change
// and one 40 seconds after is.
TEST_F(MetadataManagerTest, ContentCountsAsChangedByFileTimesInTheLocalZone) {
  UseTimeZone("IST-5:30");
  fs::path clip = MakeWav("clip.wav");
  {
    SXMPFiles file(clip.c_str(), XMPToolkit::kUnknownFileFormat, 0x22);
    SXMPMeta meta;
    SXMPDocOps doc;
    doc.OpenXMP(&meta, "", 0);
    // Notes a content change so that the file gets its change ID. Without one the IDs would be
    // unreliable in every case, whatever the times.
    doc.NoteChange("/content");
    doc.PrepareForSave("", 0);
    // Set after PrepareForSave, so that this fixed date is the one stored and the times below can
    // be counted from it.
    meta.SetProperty(XMPSchema::XMPBasic(), "MetadataDate", "2020-06-01T12:00:00+05:30");
    file.PutXMP(meta);
    file.CloseFile();
  }
  fs::path sidecar = mDir / "clip.xmp";
  // 2020-06-01 06:30:00 UTC is the metadata date.
  const int64_t kMetadataDate = int64_t(13235466600) * kSecond;
  struct Case {
    int64_t mMedia;
    int64_t mSidecar;  // 0: none
    bool mChanged;
  };
  const Case kCases[] = {
      {kMetadataDate + 20 * kSecond, 0, false},
      {kMetadataDate + 40 * kSecond, 0, true},
      {kMetadataDate + 20 * kSecond, kMetadataDate + 60 * kSecond, true},
      {kMetadataDate + 20 * kSecond, kMetadataDate + 25 * kSecond, false},
      {kMetadataDate + 40 * kSecond, kMetadataDate + 20 * kSecond, true},
      // A time in the future is no time.
      {FileTimeNow() + 3600 * kSecond, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.mMedia - kMetadataDate) / kSecond << " s, sidecar "
                                    << (c.mSidecar ? (c.mSidecar - kMetadataDate) / kSecond : -1));
    // Takes away the sidecar of the case before; removing one that is not there is no error.
    fs::remove(sidecar);
    if (c.mSidecar) {
      // The sidecar is empty, as only its modification time matters here.
      WriteBytes(sidecar, "");
      SetModificationTime(sidecar, c.mSidecar);
    }
    // The read below adds no IDs, so nothing is written to the file and the time set here stands
    // for the whole case.
    SetModificationTime(clip, c.mMedia);
    ReadResult read = Read(clip);
    EXPECT_EQ(read.mResult, 0);
    EXPECT_EQ(read.mIDsUnreliable, c.mChanged);
  }
}

TEST_F(MetadataManagerTest, ImagesWrittenOverAndOverKeepReadableXMP) {
  // Each write stamps a new metadata date, whose fraction may come out shorter than before.
  fs::path still = mDir / "still.png";
  WriteBytes(still, MinimalPng());
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    // The first title is the longest, so the second packet is shorter than the one it replaces,
    // and nothing of the old one may be left behind it.
    std::string tool = i == 0 ? "A first and much longer title" : "Title";
    WriteResults results;
    ASSERT_EQ(Schedule(still, PacketWithTool(tool), results), 0);
    ASSERT_TRUE(results.WaitForCount(1));
    EXPECT_EQ(results.Values(), Results{0});
    ASSERT_TRUE(WaitUntilNothingPending());
    EXPECT_EQ(FileTool(still), tool);
    // Checks the chunk lengths and CRCs after every write, not just the last, so a failure names
    // the round that broke the file.
    EXPECT_EQ(CheckPng(ReadBytes(still)), "");
  }
  ReadResult read = Read(still, true);
  EXPECT_TRUE(read.mWritable);
  EXPECT_FALSE(read.mIDsUnreliable);
  EXPECT_NE(read.DocumentID(), "");
}

// Makes the packet with the toolkit's own number functions while the German locale is active, then
// looks for grouping dots and decimal commas in what comes back from the manager.
TEST_F(MetadataManagerTest, NumbersAndDatesInPacketsDoNotFollowTheProcessLocale) {
  if (!ActivateLocale("de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  fs::path clip = MakeWav("clip.wav");
  SXMPMeta meta;
  meta.SetProperty_Float(XMPSchema::DynamicMedia(), "videoFrameRate", 29.97);
  meta.SetProperty_Int(XMPSchema::DynamicMedia(), "audioSampleRate", 48000);
  std::string packet;
  meta.SerializeToBuffer(&packet);
  WriteResults results;
  ASSERT_EQ(Schedule(clip, std::vector<uint8_t>(packet.begin(), packet.end()), results), 0);
  ASSERT_TRUE(results.WaitForCount(1));
  ASSERT_EQ(results.Values(), Results{0});

  ReadResult read = Read(clip);
  std::string text(read.mPacket.begin(), read.mPacket.end());
  EXPECT_NE(text.find("48000"), std::string::npos);
  EXPECT_EQ(text.find("48.000"), std::string::npos);
  // Compares only the first five characters, since the toolkit may write further decimals after
  // 29.97.
  EXPECT_EQ(read.Property(XMPSchema::DynamicMedia(), "videoFrameRate").substr(0, 5), "29.97");
  std::string metadataDate = read.Property(XMPSchema::XMPBasic(), "MetadataDate");
  XMP_DateTime parsed;
  // Parsing the date again shows that it was written as a proper XMP date under this locale.
  SXMPUtils::ConvertToDate(metadataDate, &parsed);
  EXPECT_GT(parsed.year, 2000) << metadataDate;

  XMP_DateTime converted;
  MM::FileTimeToXMPDateTime(uint64_t(FileTimeNow()), converted);
  std::string dateText;
  SXMPUtils::ConvertFromDate(converted, &dateText);
  // A comma here could only come from the fraction of a second, the one part of the date with a
  // decimal point.
  EXPECT_EQ(dateText.find(','), std::string::npos) << dateText;
}

}  // namespace
