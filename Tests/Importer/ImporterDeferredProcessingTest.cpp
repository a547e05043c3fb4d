#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "Importer/ImporterDeferredProcessing.h"

namespace DP = ML::ImporterDeferredProcessing;

namespace {

// True when the future is still pending after the other thread had every chance to run.
template <class T>
bool StillBlocked(std::future<T>& inFuture) {
  return inFuture.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout;
}

TEST(ImporterDeferredProcessing, PauseHoldsWorkUntilResumeAndIsNotCounted) {
  DP::Startup();
  DP::Pause(true);
  DP::Pause(true);
  auto blocked = std::async(std::launch::async, [] { DP::BlockWhilePaused(); });
  EXPECT_TRUE(StillBlocked(blocked));
  DP::Pause(false);  // one resume undoes both pauses
  blocked.get();
  DP::BlockWhilePaused();  // not paused: returns at once
}

TEST(ImporterDeferredProcessing, ShutdownWakesPausedWorkAndWaitsForRunningRequests) {
  DP::Startup();
  DP::Pause(true);
  std::promise<void> entered;
  std::atomic<bool> sawShutdown{false};
  std::thread request([&] {
    DP::ExecutionScope running;
    entered.set_value();
    DP::BlockWhilePaused();
    sawShutdown = DP::IsShutdown();
  });
  entered.get_future().wait();
  DP::Shutdown();  // returns only after the request left its scope
  EXPECT_TRUE(sawShutdown);
  EXPECT_TRUE(DP::IsShutdown());
  request.join();
}

TEST(ImporterDeferredProcessing, ShutdownWithNothingRunningReturnsAndStartupRunsAgain) {
  DP::Startup();
  DP::Shutdown();
  EXPECT_TRUE(DP::IsShutdown());
  // A host that starts again after its last shut-down must index again.
  DP::Startup();
  EXPECT_FALSE(DP::IsShutdown());
}

TEST(ImporterDeferredProcessing, QueueIsTheFoundationQueue) {
  auto a = ML::GetDeferredMediaProcessingQueue();
  auto b = ML::GetDeferredMediaProcessingQueue();
  ASSERT_TRUE(a);
  EXPECT_EQ(a.Get(), b.Get());
}

}  // namespace

#include "Importer/ImporterDeferredProcessingRequest.h"
#include "Support/StubImporter.h"

namespace {

TEST(ImporterDeferredProcessingRequest, RunsTheImportersIndexingForItsStream) {
  DP::Startup();
  auto importer = OstravinTest::StubImporter::Create(u"/media/clip.mov");
  std::vector<int32_t> runs;
  importer->SetOnDeferredIndexing([&](int32_t inIndex) { runs.push_back(inIndex); });
  auto request = ML::ImporterDeferredProcessingRequest::Create();
  request->SetTarget(importer->GetWeakReference(), 3);
  request->Process();
  EXPECT_EQ(runs, std::vector<int32_t>{3});
}

TEST(ImporterDeferredProcessingRequest, NeverKeepsItsImporterAliveAndSkipsAGoneOne) {
  DP::Startup();
  auto request = ML::ImporterDeferredProcessingRequest::Create();
  {
    auto importer = OstravinTest::StubImporter::Create(u"/media/clip.mov");
    request->SetTarget(importer->GetWeakReference(), 0);
  }
  EXPECT_EQ(OstravinTest::StubImporter::LiveCount(), 0);
  request->Process();  // nothing to run, and idleness is still told
  DP::Shutdown();
}

TEST(ImporterDeferredProcessingRequest, AfterShutdownDoesNotTouchTheImporter) {
  DP::Startup();
  auto importer = OstravinTest::StubImporter::Create(u"/media/clip.mov");
  bool ran = false;
  importer->SetOnDeferredIndexing([&](int32_t) { ran = true; });
  auto request = ML::ImporterDeferredProcessingRequest::Create();
  request->SetTarget(importer->GetWeakReference(), 1);
  DP::Shutdown();
  request->Process();
  EXPECT_FALSE(ran);
}

}  // namespace
