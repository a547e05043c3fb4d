#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "Importer/ImporterDeferredProcessing.h"
#include "InstanceFixture.h"
#include "WaitableEvent.h"

namespace DP = ML::ImporterDeferredProcessing;

namespace {

// Tells the test when a thread blocks in an event wait and when a thread it watches is
// done, so "still blocked" is known without waiting for a time to pass.
class WaitWatch : public ML::WaitableEvent::WaitHooks {
 public:
  void Block(boost::unique_lock<boost::mutex>& ioLock, boost::condition_variable& inCondition,
             std::optional<std::chrono::nanoseconds> inRemaining) override {
    {
      std::lock_guard lock(mMutex);
      ++mBlocks;
    }
    mChanged.notify_all();
    WaitHooks::Block(ioLock, inCondition, inRemaining);
  }
  void Done() {
    {
      std::lock_guard lock(mMutex);
      mDone = true;
    }
    mChanged.notify_all();
  }
  // Waits until the watched thread blocked or finished; true when it blocked first.
  bool BlockedBeforeDone() {
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [&] { return mBlocks > 0 || mDone; });
    return !mDone;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  int mBlocks = 0;
  bool mDone = false;
};

TEST(ImporterDeferredProcessing, PauseHoldsWorkUntilResumeAndIsNotCounted) {
  DP::Startup();
  DP::Pause(true);
  DP::Pause(true);
  WaitWatch watch;
  OstravinTest::ScopedWaitHooks hooks(&watch);
  auto blocked = std::async(std::launch::async, [&] {
    DP::BlockWhilePaused();
    watch.Done();
  });
  EXPECT_TRUE(watch.BlockedBeforeDone());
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

TEST(ImporterDeferredProcessing, APauseAfterShutdownDoesNotHoldTheRunningRequest) {
  DP::Startup();
  std::promise<void> entered, paused;
  WaitWatch watch;
  OstravinTest::ScopedWaitHooks hooks(&watch);
  std::thread request([&] {
    {
      DP::ExecutionScope running;
      entered.set_value();
      paused.get_future().wait();
      DP::BlockWhilePaused();  // its next step
    }
    watch.Done();
  });
  entered.get_future().wait();
  std::thread shutdown([] { DP::Shutdown(); });
  while (!DP::IsShutdown()) std::this_thread::yield();
  DP::Pause(true);  // lands after Shutdown set the run event
  paused.set_value();
  const bool blocked = watch.BlockedBeforeDone();
  EXPECT_FALSE(blocked);
  if (blocked) DP::Pause(false);  // let the threads end so the failure is reported
  request.join();
  shutdown.join();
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
