/*
 * Checks a work queue in two forms: a manual one that runs requests only when stepped, and one
 * that runs them on its own threads. Each request logs its number and thread, and a count of live
 * requests shows when the queue lets go of them. Promises hold a request in mid-run, so that a
 * pause, a shutdown or the last release comes at a known moment. The last test covers the shared
 * queues, one of each kind per priority.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Pilvart/Config.h"
#include "Pilvart/Debug.h"
#include "ZNK/SharedThreadedWorkQueue.h"
#include "ZNK/ThreadedWorkQueue.h"

namespace {

using ZNK::InterfaceRef;
using ZNK::ThreadedWorkQueue;

// Log of the requests that ran: their number and thread.
struct RunLog {
  std::mutex mLock;
  std::vector<int> mOrder;
  std::vector<std::thread::id> mThreads;
  // Returns a copy made under the lock, so the caller can compare it while a worker goes on
  // logging.
  std::vector<int> Order() {
    std::lock_guard guard(mLock);
    return mOrder;
  }
};

// Counts requests built and not yet destroyed. No test resets it, so exact counts rely on earlier
// tests having released all of theirs.
std::atomic<int> sRequestsAlive{0};

// Logs itself and then runs an optional body. It keeps the log by reference, so the log must
// outlive the request.
class Request : public ZNK::Object<ZNK::IThreadedQueueRequest> {
 public:
  Request(RunLog& ioLog, int inNumber, std::function<void()> inBody = {})
      : mLog(ioLog), mNumber(inNumber), mBody(std::move(inBody)) {
    ++sRequestsAlive;
  }
  ~Request() override { --sRequestsAlive; }
  void Process() override {
    {
      std::lock_guard guard(mLog.mLock);
      mLog.mOrder.push_back(mNumber);
      mLog.mThreads.push_back(std::this_thread::get_id());
    }
    // Runs outside the lock, so a body that blocks does not keep the test from reading the log.
    // The number is already logged, so a request that throws still shows up.
    if (mBody) mBody();
  }

 private:
  RunLog& mLog;
  int mNumber;
  std::function<void()> mBody;
};

InterfaceRef<ZNK::IThreadedQueueRequest> MakeRequest(RunLog& ioLog, int inNumber,
                                                     std::function<void()> inBody = {}) {
  return ZNK::MakeObject<Request>(ioLog, inNumber, std::move(inBody));
}

TEST(ThreadedWorkQueue, ManualQueueRunsStepByStepAndHoldsWhilePaused) {
  RunLog log;
  auto queue = ThreadedWorkQueue::CreateManual();
  EXPECT_EQ(queue->GetThreadCount(), 0u);
  EXPECT_FALSE(queue->RunNext());
  queue->Pause();
  queue->Pause();  // a switch: one Resume ends both
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(queue->QueueRequest(MakeRequest(log, i)), ZNK::kSuccess);
  // A paused manual queue refuses to step and keeps all three requests.
  EXPECT_FALSE(queue->RunNext());
  EXPECT_EQ(queue->GetPendingCount(), 3u);
  EXPECT_TRUE(log.Order().empty());

  queue->Resume();
  EXPECT_TRUE(queue->RunNext());
  EXPECT_EQ(log.Order(), std::vector<int>{1});
  EXPECT_EQ(sRequestsAlive, 2);  // a request is released once it has run
  // The return value is the number of requests run, here the two left after the single step.
  EXPECT_EQ(queue->RunPending(), 2u);
  EXPECT_EQ(log.Order(), (std::vector<int>{1, 2, 3}));
  // A manual queue has no threads, so requests run on the caller's.
  EXPECT_EQ(log.mThreads[0], std::this_thread::get_id());
  EXPECT_TRUE(ZNK::Failed(queue->QueueRequest(nullptr)));
}

TEST(ThreadedWorkQueue, ClearDropsWhatWaitsAndTheQueueGoesOn) {
  RunLog log;
  auto queue = ThreadedWorkQueue::CreateManual();
  queue->QueueRequest(MakeRequest(log, 1));
  queue->QueueRequest(MakeRequest(log, 2));
  queue->Clear();
  EXPECT_EQ(queue->GetPendingCount(), 0u);
  EXPECT_EQ(sRequestsAlive, 0);  // dropped requests are released
  EXPECT_FALSE(queue->RunNext());

  // A request may clear its own queue: it runs on, the ones behind it go.
  queue->QueueRequest(MakeRequest(log, 3, [&] { queue->Clear(); }));
  // Waits behind request 3, whose body clears the queue, so 4 never reaches the log.
  queue->QueueRequest(MakeRequest(log, 4));
  EXPECT_TRUE(queue->RunNext());
  EXPECT_FALSE(queue->RunNext());
  queue->QueueRequest(MakeRequest(log, 5));
  EXPECT_EQ(queue->RunPending(), 1u);
  EXPECT_EQ(log.Order(), (std::vector<int>{3, 5}));
}

TEST(ThreadedWorkQueue, PausedQueueRunsNothingUntilResumedThenEverythingInOrder) {
  RunLog log;
  auto queue = ThreadedWorkQueue::Create();
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  queue->QueueRequest(MakeRequest(log, 1, [&] {
    started.set_value();
    released.wait();
  }));
  // Makes sure that request 1 has started. Otherwise Pause could come first and hold it back with
  // the others.
  started.get_future().wait();

  // Pause returns while request 1 still runs: it holds only what has not started.
  queue->Pause();
  EXPECT_TRUE(queue->IsPaused());
  for (int i = 2; i <= 5; ++i) queue->QueueRequest(MakeRequest(log, i));
  release.set_value();
  // Returns although four requests wait: on a paused queue, idle means that nothing is running.
  queue->WaitUntilIdle();
  EXPECT_EQ(log.Order(), std::vector<int>{1});
  EXPECT_EQ(queue->GetPendingCount(), 4u);

  queue->Resume();
  queue->WaitUntilIdle();
  EXPECT_EQ(log.Order(), (std::vector<int>{1, 2, 3, 4, 5}));
  // The queue's own thread ran all five requests, and the same one each time.
  for (std::thread::id id : log.mThreads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, log.mThreads[0]);
  }
}

TEST(ThreadedWorkQueue, ShutdownDropsWaitingRequestsWaitsForTheRunningOneAndRefusesMore) {
  RunLog log;
  auto queue = ThreadedWorkQueue::Create();
  std::promise<void> started;
  std::atomic<bool> finished{false};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  queue->QueueRequest(MakeRequest(log, 1, [&] {
    started.set_value();
    released.wait();
    finished = true;
  }));
  started.get_future().wait();
  // Request 1 is still running and the queue is paused, so 2 and 3 are sure to be waiting when
  // Shutdown comes.
  queue->Pause();
  queue->QueueRequest(MakeRequest(log, 2));
  queue->QueueRequest(MakeRequest(log, 3));

  // Shutdown waits for request 1, which this thread could not release while blocked in the call,
  // so another thread does it.
  std::thread releaser([&] { release.set_value(); });
  queue->Shutdown();  // paused, with requests waiting: still returns
  releaser.join();
  // The body sets this last, so it is true here only because Shutdown waited for the body to end.
  EXPECT_TRUE(finished);
  EXPECT_TRUE(queue->IsShutdown());
  EXPECT_EQ(log.Order(), std::vector<int>{1});
  EXPECT_EQ(sRequestsAlive, 0);  // the dropped ones were released

  EXPECT_TRUE(ZNK::Failed(queue->QueueRequest(MakeRequest(log, 4))));
  // The refused request died with its temporary reference, which shows that the queue kept none.
  EXPECT_EQ(sRequestsAlive, 0);
  queue->Resume();
  // With the queue shut down and its requests dropped, this must return and not wait for work.
  queue->WaitUntilIdle();
  EXPECT_EQ(log.Order(), std::vector<int>{1});
}

TEST(ThreadedWorkQueue, AThrowingRequestDoesNotStopTheQueue) {
  RunLog log;
  auto queue = ThreadedWorkQueue::Create();
  // One request throws a standard exception and the next a plain int, so the queue has to survive
  // both kinds.
  queue->QueueRequest(MakeRequest(log, 1, [] { throw std::runtime_error("request failed"); }));
  queue->QueueRequest(MakeRequest(log, 2, [] { throw 7; }));
  queue->QueueRequest(MakeRequest(log, 3));
  queue->WaitUntilIdle();
  EXPECT_EQ(log.Order(), (std::vector<int>{1, 2, 3}));
}

TEST(ThreadedWorkQueue, LastReleaseInsideItsOwnRequestEndsCleanly) {
  RunLog log;
  // Declared outside the block, like the log, because the request may still be running when the
  // block ends.
  std::promise<void> done;
  {
    auto queue = ThreadedWorkQueue::Create();
    // The request holds the only other reference and drops it while it runs.
    auto held = std::make_shared<InterfaceRef<ThreadedWorkQueue>>(queue);
    std::promise<void> go;
    // Captured by copy, since go may be gone before the request is. A shared_future can be copied,
    // as std::function requires of what it stores.
    std::shared_future<void> goFuture = go.get_future().share();
    queue->QueueRequest(MakeRequest(log, 1, [held, goFuture, &done] {
      goFuture.wait();
      // The captured pointer leads to the one reference that the test also sees through held, so
      // this reset empties it for both.
      held->Reset();
      done.set_value();
    }));
    // Gives up the test's own reference before go is signalled, so the reset inside the request is
    // certain to be the last release and happens on the queue's own thread.
    queue = nullptr;
    go.set_value();
  }
  done.get_future().wait();
  EXPECT_EQ(log.Order(), std::vector<int>{1});
}

TEST(ThreadedWorkQueue, StepSeamIsForManualQueuesOnly) {
  // Handles the contract failure quietly, and the failure then arrives as the exception expected
  // below.
  Pilvart::debug::SetContractDialogHandler([](const char*, const char*, int) { return false; });
  auto queue = ThreadedWorkQueue::Create();
  EXPECT_THROW(queue->RunNext(), Pilvart::config::Error);
}

TEST(SharedThreadedWorkQueue, OneQueueOfEachKindPerPriority) {
  auto& shared = ZNK::SharedThreadedWorkQueue::Instance();
  std::vector<ThreadedWorkQueue*> seen;
  for (int32_t priority = 0; priority < 3; ++priority) {
    auto multi = shared.Retrieve(priority);
    auto single = shared.RetrieveSingleThreaded(priority);
    ASSERT_TRUE(multi);
    ASSERT_TRUE(single);
    // Asking again for the same priority gives the same queue, not a new one.
    EXPECT_EQ(multi.Get(), shared.Retrieve(priority).Get());
    EXPECT_EQ(single.Get(), shared.RetrieveSingleThreaded(priority).Get());
    EXPECT_EQ(multi->GetPriority(), priority);
    EXPECT_EQ(single->GetThreadCount(), 1u);
    EXPECT_GE(multi->GetThreadCount(), 2u);
    seen.push_back(multi.Get());
    seen.push_back(single.Get());
  }
  std::sort(seen.begin(), seen.end());
  // Sorting puts equal pointers side by side, and unique returns an earlier end if it finds any,
  // so this shows that all six queues differ.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  // The values just outside 0 to 2 give an empty reference.
  for (int32_t bad : {-1, 3}) {
    EXPECT_FALSE(shared.Retrieve(bad));
    EXPECT_FALSE(shared.RetrieveSingleThreaded(bad));
  }

  RunLog log;
  auto queue = shared.Retrieve(1);
  for (int i = 1; i <= 8; ++i) queue->QueueRequest(MakeRequest(log, i));
  queue->WaitUntilIdle();
  std::vector<int> order = log.Order();
  // This queue has at least two threads, so the order of the log is not fixed. Sorting leaves the
  // question whether each request ran exactly once.
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  // Found again through the framework's query by the queue's interface ID.
  InterfaceRef<ZNKUnknown> unknown(queue);
  InterfaceRef<ThreadedWorkQueue> queried(unknown);
  EXPECT_EQ(queried.Get(), queue.Get());
}

}  // namespace
