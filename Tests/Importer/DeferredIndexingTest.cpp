// Deferred indexing over the test importer: the twin importer made for it, the selector-48
// loop and its messages, pause and shut-down, the refresh of the importer that asked, and
// the request through the deferred-processing suite.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "BE/MediaInfoMessages.h"
#include "HostSuites.h"
#include "Importer/FileImporter.h"
#include "Importer/ImporterDeferredProcessing.h"
#include "Importer/ImporterMessages.h"
#include "Importer/Ostravin.h"
#include "ImporterTestSupport.h"
#include "MLFoundation/GlobalWorkQueue.h"
#include "Metadata/XMPStartup.h"
#include "ZNK/StationRegistry.h"
#include "ZNK/StationUtils.h"
#include "ZNK/UIThread.h"

namespace {

namespace DP = ML::ImporterDeferredProcessing;
using OstravinTest::InstanceTest;
using OstravinTest::MessageCounter;
using Pilvart::UTF16String;

// The letters are packed with the first in the lowest byte: 0x41 is A and 0x44 is D. It must agree
// with the format line of kFormats.
constexpr int32_t kTypeABCD = 0x44434241;
// Open puts this before each test's own lines. The extension matches the default name clip.abc,
// and group 0 is the only group, which is why requests for group 1 or -1 are refused further down.
constexpr const char* kFormats =
    "format = ABCD\nformat.extensions = abc\n"
    "group.0.hasAudio = 1\ngroup.0.sampleRate = 48000\ngroup.0.channels = 2\n"
    "group.0.audioDuration = 48000\n";

// The indexing messages, as text in the order they arrived.
class IndexingLog final : public ZNK::Listener {
 public:
  // Listens for exactly as long as the object lives. It has to exist before the messages are
  // pumped, since one delivered earlier is not repeated.
  IndexingLog() { ZNK::StationUtils::AddListener(ML::kStationConformedAudio, this); }
  ~IndexingLog() override { ZNK::StationUtils::RemoveListener(ML::kStationConformedAudio, this); }
  void HandleMessage(const UTF16String&, const ZNK::Message& inMessage) override {
    if (auto* started = ZNK::MessageCast<ML::IndexingStarted>(inMessage))
      mLines.push_back("started " + Pilvart::UTF16to8(started->mName));
    else if (auto* progress = ZNK::MessageCast<ML::IndexingProgress>(inMessage))
      mLines.push_back("progress " + std::to_string(int(progress->mProgress * 100)));
    else if (auto* failed = ZNK::MessageCast<ML::IndexingFailed>(inMessage))
      mLines.push_back("failed " + std::to_string(failed->mResult));
    else if (auto* finished = ZNK::MessageCast<ML::IndexingFinished>(inMessage))
      mLines.push_back("finished " + Pilvart::UTF16to8(finished->mName));
  }
  std::vector<std::string> mLines;
};

// Indexing is driven by hand in two steps. The manual queue runs a job only when a test calls
// RunPending, and the messages posted by that job arrive only with PumpAll, so a test can look at
// the state between the steps.
class DeferredIndexing : public InstanceTest {
 protected:
  void SetUp() override {
    InstanceTest::SetUp();
    for (const char16_t* station : kStations) ZNK::StationRegistry::RegisterStation(station);
    ML::Ostravin::InitializeXMPToolkit(u"DeferredIndexingTest", u"1");
    mQueue = ZNK::ThreadedWorkQueue::CreateManual();
    ML::sDeferredMediaProcessingQueue.Replace(mQueue);
    // Run for each test because one of them ends in the shut-down state, in which an indexing run
    // is cancelled at once.
    DP::Startup();
    ASSERT_EQ(0, ML::HostSuites::RegisterSuites());
  }
  void TearDown() override {
    // Lifts a pause that a test may have left behind, which would otherwise hold up the indexing
    // of the next one.
    DP::Pause(false);
    ML::Ostravin::TerminateXMPToolkit();
    InstanceTest::TearDown();
  }

  // Takes the steps in the order the importer needs: script, module with its formats cached under
  // a new registry key, media file on disk, then Initialize. Tests that open several files give
  // each its own name.
  ML::FileImporterRef Open(const std::string& inScript, const std::string& inName = "clip.abc") {
    Script(std::string(kFormats) + inScript);
    auto module = OstravinTest::MakeModule("TestImporter");
    ZNK::RegistryKey key = FreshKey();
    bool answer = false;
    EXPECT_EQ(0, module->WriteCache(key, &answer));
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Initialize opens it.
    std::ofstream(mMediaDir / inName) << "media";
    auto importer = ML::FileImporter::Create(ZNK::InterfaceRef<ML::IMediaModule>(module), kTypeABCD,
                                             ZNK::kFrameRate_VideoPAL, ZNK::kFrameRate_Audio48000,
                                             {0, 0, 720, 576}, MF::kPixelAspectRatio_Square, false);
    bool flag = false;
    MF::BinaryData privateData;
    BE::DependencyMap preferences;
    EXPECT_EQ(ML::kMLResult_Success,
              importer->Initialize(MediaPath(inName), flag, privateData, preferences, false));
    return importer;
  }

  // Fetches the twin without going through the queue, so that a test can call RunDeferredIndexing
  // itself and see its result.
  static ML::ImporterRef Twin(const ML::FileImporterRef& inImporter) {
    BE::MediaInfoRef made;
    inImporter->GetDeferredTwin(made);
    return ML::ImporterRef(made);
  }

  // Delivers what was posted and what the handlers posted in turn.
  static void PumpAll() {
    // Handlers may post again, hence several rounds. The limit of four keeps a handler that posts
    // each time from hanging the test.
    for (int round = 0; round < 4 && ZNK::UIThread::GetPendingCount() > 0; ++round)
      ZNK::UIThread::Pump();
  }

  std::vector<std::string> IndexingCalls() { return Calls("name=DeferredProcessing"); }

  static constexpr const char16_t* kStations[] = {ML::kStationConformedAudio,
                                                  ML::kStationImporterProcessNotification};
  ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> mQueue;
};

TEST_F(DeferredIndexing, TheFirstRequestMakesTheTwinAndLaterOnesRunOnIt) {
  auto importer = Open("indexing.calls = 3\nindexing.progress = 0,0.5\n");
  const int instances = std::stoi(mPlugin.Query("instances"));
  // The first request only creates the twin, seen as one more plug-in instance, and leaves the
  // queue empty. It takes a second request to put a job there.
  importer->QueueDeferredProcessing(0, 0);
  EXPECT_EQ(0u, mQueue->GetPendingCount());
  EXPECT_EQ(instances + 1, std::stoi(mPlugin.Query("instances")));
  importer->QueueDeferredProcessing(0, 7);
  EXPECT_EQ(1u, mQueue->GetPendingCount());

  IndexingLog log;
  // One job makes all three plug-in calls. Progress is scripted for the first two only, and the
  // third call adds no progress line.
  EXPECT_EQ(1u, mQueue->RunPending());
  PumpAll();
  EXPECT_EQ((std::vector<std::string>{"started clip.abc", "progress 0", "progress 50",
                                      "finished clip.abc"}),
            log.mLines);
  const auto calls = IndexingCalls();
  ASSERT_EQ(3u, calls.size());
  for (const std::string& call : calls) {
    // The host sets both fields anew before each call: progress to -100, outside the 0 to 1 of the
    // scripts, and more to 0, even though the previous call asked to go on.
    EXPECT_EQ("-100", Field(call, "progress.in")) << call;
    EXPECT_EQ("0", Field(call, "more.in")) << call;
  }
  EXPECT_EQ("0", Field(calls[0], "refresh.in"));
  // Only the first call finds the refresh byte cleared by the host.
  EXPECT_EQ("3", Field(calls[2], "call"));
}

TEST_F(DeferredIndexing, OnlyARefreshByteOfOneRefreshesTheImporterThatAskedAndReleasesTheTwin) {
  for (int refresh : {0, 1, 2}) {
    SCOPED_TRACE(refresh);
    auto importer = Open("indexing.refresh = " + std::to_string(refresh) + "\n",
                         "refresh" + std::to_string(refresh) + ".abc");
    // Counted after Open, so the importer's own instance is included and the twin is the only one
    // that can be added.
    const int instances = std::stoi(mPlugin.Query("instances"));
    MessageCounter complete(ML::kStationImporterProcessNotification);
    MessageCounter own(importer->GetStation());
    importer->QueueDeferredProcessing(0, 0);
    importer->QueueDeferredProcessing(0, 0);
    mQueue->RunPending();
    PumpAll();
    // The bool is compared with a count, so true demands exactly one message and false demands
    // none.
    EXPECT_EQ(refresh == 1, complete.Count<ML::ImporterIndexingComplete>());
    EXPECT_EQ(refresh == 1, own.Count<BE::MediaInfoChangedMessage>());
    // The refresh releases the twin and with it the plug-in's second instance.
    EXPECT_EQ(refresh == 1 ? instances : instances + 1, std::stoi(mPlugin.Query("instances")));
  }
}

TEST_F(DeferredIndexing, AFailingCallPostsFailedThenFinishedAndAsksForNoRefresh) {
  // The second of three calls fails, so the third must not be made and the log below holds two.
  // Refresh is scripted as 1 to give the failing run something to ignore.
  auto importer = Open("indexing.calls = 3\nindexing.failAt = 2\nindexing.refresh = 1\n");
  ML::ImporterRef twin = Twin(importer);
  IndexingLog log;
  EXPECT_EQ(ML::kMLResult_ImporterUnsupported, twin->RunDeferredIndexing(0));
  PumpAll();
  EXPECT_EQ((std::vector<std::string>{"started clip.abc",
                                      "failed " + std::to_string(ML::kMLResult_ImporterUnsupported),
                                      "finished clip.abc"}),
            log.mLines);
  EXPECT_EQ(2u, IndexingCalls().size());
  EXPECT_EQ(0u, ZNK::UIThread::GetPendingCount());
}

TEST_F(DeferredIndexing, OnlyATwinIndexesAndOnlyGroupsItHas) {
  auto importer = Open("indexing.calls = 2\n");
  IndexingLog log;
  // An importer that is not a twin answers with success but does nothing, so this result alone
  // does not tell that indexing took place.
  EXPECT_EQ(ML::kMLResult_Success, importer->RunDeferredIndexing(0));
  ML::ImporterRef twin = Twin(importer);
  // The group is checked before anything is announced: neither a started message nor a plug-in
  // call may follow from a bad index.
  EXPECT_EQ(ML::kMLResult_Failed, twin->RunDeferredIndexing(1));
  EXPECT_EQ(ML::kMLResult_Failed, twin->RunDeferredIndexing(-1));
  PumpAll();
  EXPECT_TRUE(log.mLines.empty());
  EXPECT_TRUE(IndexingCalls().empty());
}

TEST_F(DeferredIndexing, APauseHoldsTheLoopAndAShutDownEndsItAfterTheCurrentCall) {
  // The plug-in would go on for good.
  auto importer = Open("indexing.calls = 1000000\n");
  ML::ImporterRef twin = Twin(importer);
  IndexingLog log;
  // The pause comes before the thread starts, so that no plug-in call can slip through. The run
  // needs its own thread because it blocks while paused.
  DP::Pause(true);
  auto run = std::async(std::launch::async, [&] { return twin->RunDeferredIndexing(0); });
  EXPECT_EQ(std::future_status::timeout, run.wait_for(std::chrono::milliseconds(50)));
  EXPECT_TRUE(IndexingCalls().empty());
  // The shut-down has to wake the paused loop, or get would wait for ever. The loop still makes
  // one call, then returns cancelled, and listeners receive finished without failed.
  DP::Shutdown();
  EXPECT_EQ(ML::kMLResult_Cancelled, run.get());
  EXPECT_EQ(1u, IndexingCalls().size());
  PumpAll();
  EXPECT_EQ((std::vector<std::string>{"started clip.abc", "finished clip.abc"}), log.mLines);

  // Shut down before the run: nothing at all.
  EXPECT_EQ(ML::kMLResult_Cancelled, twin->RunDeferredIndexing(0));
  PumpAll();
  EXPECT_EQ(2u, log.mLines.size());
  EXPECT_EQ(1u, IndexingCalls().size());
}

TEST_F(DeferredIndexing, AResumedLoopGoesOn) {
  auto importer = Open("indexing.calls = 2\n");
  ML::ImporterRef twin = Twin(importer);
  DP::Pause(true);
  // A future from std::async waits for its task when destroyed. Leaving the test before the pause
  // is lifted would therefore hang it, so use EXPECT and not ASSERT up to that point.
  auto run = std::async(std::launch::async, [&] { return twin->RunDeferredIndexing(0); });
  EXPECT_EQ(std::future_status::timeout, run.wait_for(std::chrono::milliseconds(50)));
  DP::Pause(false);
  EXPECT_EQ(0, run.get());  // the last call's answer
  EXPECT_EQ(2u, IndexingCalls().size());
}

TEST_F(DeferredIndexing, APostedIndexingRefreshEndsThePendingStateAndRefreshes) {
  auto importer = Open("");
  importer->SetIsPending(true);
  // Clears out whatever SetIsPending posted before the counters start to listen, so that the
  // counts of one belong to the refresh alone.
  PumpAll();
  MessageCounter complete(ML::kStationImporterProcessNotification);
  MessageCounter own(importer->GetStation());
  importer->PostIndexingRefresh();
  PumpAll();
  EXPECT_FALSE(importer->GetIsPending());
  EXPECT_EQ(1, own.Count<BE::MediaInfoChangedMessage>());
  EXPECT_EQ(1, complete.Count<ML::ImporterIndexingComplete>());
}

TEST_F(DeferredIndexing, APluginAsksThroughTheSuiteWhileItDescribesTheFile) {
  // Set before Open because the plug-in makes its request while the file is being initialized.
  // Open's own script lines add to these and do not replace them.
  Script("indexing.ask = 2\nindexing.calls = 2\nindexing.progress = 0.25,1\n");
  auto importer = Open("");
  // The importer's own request made the twin; the twin's request is queued on it.
  EXPECT_EQ(1u, mQueue->GetPendingCount());
  IndexingLog log;
  mQueue->RunPending();
  PumpAll();
  EXPECT_EQ((std::vector<std::string>{"started clip.abc", "progress 25", "progress 100",
                                      "finished clip.abc"}),
            log.mLines);

  const ImpDeferredProcessingSuite& suite = ML::HostSuites::DeferredProcessingSuite();
  // An id of 0 is a bad argument, while an unknown id such as 987654 is accepted and has no
  // effect. A plug-in may thus call late without getting an error.
  EXPECT_EQ(kImpSuiteErrorBadArgument, suite.QueueDeferredProcessing(0, 0, 0));
  EXPECT_EQ(kImpSuiteErrorNone, suite.QueueDeferredProcessing(987654, 0, 0));
  EXPECT_EQ(kImpSuiteErrorBadArgument, suite.SetIsPending(0, 1));
  EXPECT_EQ(kImpSuiteErrorNone, suite.SetIsPending(importer->GetCallbackInstanceID(), 1));
  // The pending state is visible at once, with no pumping in between.
  EXPECT_TRUE(importer->GetIsPending());
  // An importer that has gone is no error either.
  const int32_t id = importer->GetCallbackInstanceID();
  importer.Reset();
  EXPECT_EQ(kImpSuiteErrorNone, suite.QueueDeferredProcessing(id, 0, 0));
}

TEST_F(DeferredIndexing, TheFileManagerSuiteSetsTheFileCountOfAGroup) {
  auto importer = Open("");
  const int32_t id = importer->GetCallbackInstanceID();
  const ImpImporterFileManagerSuite& suite = ML::HostSuites::ImporterFileManagerSuite();
  EXPECT_EQ(kImpSuiteErrorNone, suite.SetStreamFileCount(id, 0, 3));
  EXPECT_EQ(3, importer->GetInstance(0)->GetFileCount());
  // Counts of 1001 and -1 are refused, as is group 1, which the file lacks. The last check shows
  // that a refused call leaves the earlier count of 3 in place.
  EXPECT_EQ(kImpSuiteErrorFailed, suite.SetStreamFileCount(id, 0, 1001));
  EXPECT_EQ(kImpSuiteErrorFailed, suite.SetStreamFileCount(id, 0, -1));
  EXPECT_EQ(kImpSuiteErrorFailed, suite.SetStreamFileCount(id, 1, 2));
  EXPECT_EQ(3, importer->GetInstance(0)->GetFileCount());
}

}  // namespace
