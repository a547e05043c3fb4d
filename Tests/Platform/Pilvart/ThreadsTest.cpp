/*
 * Exercises the recursive mutex with its condition, threads with their ids, priorities and traces,
 * and executors that run delayed functions, all on real threads. Steps on different threads are
 * ordered by promises, joins and locks instead of sleeps. The executor fixture hands its manual
 * clock to the executors, so a delay elapses there only through Advance, and a fence function
 * tells when the work already due has run. Trace and contract handlers are global, so a test that
 * sets one resets it before its captured locals go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Pilvart/AsyncThreadedExecutor.h"
#include "Pilvart/Config.h"
#include "Pilvart/Debug.h"
#include "Pilvart/RecursiveMutex.h"
#include "Pilvart/Threads.h"
#include "Win/Threads.h"

using namespace Pilvart;
using namespace Pilvart::threads;
using namespace std::chrono_literals;

namespace {

// A guard for waits on other threads: generous, and never the behaviour under test.
constexpr auto kGuard = 20s;

// The waiter holds the mutex at depth two, so a wait that gave up a single level would leave it
// owned and no other thread could get in to set ready. On waking, both levels must be back,
// because the two scoped locks will unlock twice.
TEST(RecursiveMutex, ConditionWaitGivesUpEveryLevelOfTheLock) {
  RecursiveMutex mutex;
  Condition condition;
  // Plain bools are enough: ready is touched only under the mutex, and seenUnderLock is read after
  // the join.
  bool ready = false;
  bool seenUnderLock = false;

  std::thread waiter([&] {
    RecursiveMutex::ScopedLock outer(mutex);
    RecursiveMutex::ScopedLock inner(mutex);  // held twice while waiting
    while (!ready) condition.Wait(inner);
    seenUnderLock = mutex.IsLockedByCurrentThread();
  });
  // Possible only once the waiter's wait has released both levels.
  auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (!mutex.try_lock()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the wait kept the lock";
    std::this_thread::yield();
  }
  ready = true;
  condition.NotifyAll();
  mutex.unlock();
  waiter.join();
  EXPECT_TRUE(seenUnderLock);
  EXPECT_FALSE(mutex.IsLockedByCurrentThread());
  // Succeeds only if the waiter's scoped locks undid both levels; one level left over would keep
  // this thread out.
  EXPECT_TRUE(mutex.try_lock());
  mutex.unlock();
}

TEST(RecursiveMutex, TimedWaitReportsNotificationAndTimeout) {
  RecursiveMutex mutex;
  Condition condition;
  RecursiveMutex::ScopedLock lock(mutex);
  EXPECT_FALSE(condition.TimedWait(lock, 0ms));  // due at once: nobody can notify
  EXPECT_TRUE(mutex.IsLockedByCurrentThread());

  // This thread owns the mutex when the notifier starts, so done can change only after TimedWait
  // has let the mutex go. The notification therefore cannot come before the wait.
  bool done = false;
  std::thread notifier([&] {
    RecursiveMutex::ScopedLock other(mutex);
    done = true;
    condition.NotifyAll();
  });
  // Starts as true so that the loop is entered. A wake-up without done waits again, and a timeout
  // ends the loop.
  bool notified = true;
  while (!done && notified) notified = condition.TimedWait(lock, kGuard);
  EXPECT_TRUE(done);
  notifier.join();
}

TEST(RecursiveMutex, OtherThreadsWaitUntilTheLastUnlock) {
  RecursiveMutex mutex;
  mutex.lock();
  mutex.lock();
  // The attempt needs a thread of its own, since a recursive mutex lets its owner in again.
  // std::launch::async matters for the same reason: a deferred task would run inside get() on the
  // calling thread and succeed while the lock is held.
  auto tryFromOther = [&] {
    return std::async(std::launch::async,
                      [&] {
                        bool got = mutex.try_lock();
                        // Released by the thread that took it, before that thread ends.
                        if (got) mutex.unlock();
                        return got;
                      })
        .get();
  };
  EXPECT_FALSE(tryFromOther());
  mutex.unlock();
  EXPECT_FALSE(tryFromOther());
  mutex.unlock();
  EXPECT_TRUE(tryFromOther());
}

TEST(RecursiveMutex, UnlockWithoutTheLockBreaksTheContract) {
  // With a handler that returns false, the broken contract reaches the caller as config::Error.
  // The previous handler is kept so that it can be put back for later tests.
  auto previous =
      debug::SetContractDialogHandler([](const char*, const char*, int) { return false; });
  RecursiveMutex mutex;
  EXPECT_THROW(mutex.unlock(), config::Error);
  debug::SetContractDialogHandler(previous);
}

TEST(Threads, ThreadIdsDifferPerThreadAndPrioritiesStayPerThread) {
  ThreadID mine = GetCurrentThreadID();
  EXPECT_EQ(mine, GetCurrentThreadID());
  // This priority differs from the one given to the new thread, so a change leaking either way
  // would show in the two checks at the end.
  ASSERT_TRUE(Win::SetThreadPriority(Win::GetCurrentThread(), Win::kThreadPriorityTimeCritical));

  std::promise<std::pair<ThreadID, int32_t>> seen;
  Thread thread("probe", kThreadPriority_BelowNormal, [&] {
    seen.set_value({GetCurrentThreadID(), Win::GetThreadPriority(Win::GetCurrentThread())});
  });
  thread.Join();
  // Join has returned, so the value is already set and get() does not block.
  auto [other, otherPriority] = seen.get_future().get();
  EXPECT_NE(other, mine);
  EXPECT_EQ(otherPriority, Win::kThreadPriorityBelowNormal);
  EXPECT_EQ(Win::GetThreadPriority(Win::GetCurrentThread()), Win::kThreadPriorityTimeCritical);
}

TEST(Threads, ThreadTracesBeginAndEndWithItsIdAndSurvivesExceptions) {
  std::mutex linesMutex;
  std::vector<std::pair<std::string, UTF16String>> lines;
  // The handler can be called from the new thread, hence the mutex. It captures locals by
  // reference and so has to be removed before they go out of scope.
  debug::SetTraceHandler([&](const std::string& category, const UTF16String& text) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.emplace_back(category, text);
  });
  ThreadID id = 0;
  Thread thread("thrower", kThreadPriority_Normal, [&] {
    id = GetCurrentThreadID();
    throw std::runtime_error("boom");
  });
  // The join comes before the handler is removed and before id and lines are read: by then the
  // thread has traced its last line and writes nothing more.
  thread.Join();
  debug::SetTraceHandler({});

  UTF16String idText = UTF8to16(std::to_string(id));
  // An ASSERT, because the lines are indexed below and fewer than three would be read out of
  // range.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::make_pair(std::string("PLVThreads"), u"Begin - " + idText));
  EXPECT_EQ(lines[1].second, u"Exception - boom");
  EXPECT_EQ(lines[2], std::make_pair(std::string("PLVThreads"), u"End - " + idText));
}

// Executors wait by a manual clock here: time moves only when the test says so.
class Executor : public testing::Test {
 protected:
  std::shared_ptr<ManualExecutorClock> mClock = std::make_shared<ManualExecutorClock>();

  AsyncThreadedExecutorPtr Make(uint32_t inThreads = 1) {
    return CreateAsyncThreadedExecutor("Test.Executor", inThreads, kThreadPriority_Normal, mClock);
  }

  // Runs an undelayed function through a one-thread executor and waits for it: everything
  // queued earlier and due by now has run once it returns.
  static void Fence(AsyncThreadedExecutor& inExecutor) {
    std::promise<void> done;
    // A failed ASSERT returns from Fence only; the calling test goes on to its own checks.
    ASSERT_TRUE(inExecutor.CallFunctionAfterDelay([&] { done.set_value(); }, 0));
    ASSERT_EQ(done.get_future().wait_for(kGuard), std::future_status::ready);
  }

  // Guards mOrder, which executor threads append to. Tests read it through Order(), which returns
  // a copy made under the lock.
  std::mutex mOrderMutex;
  std::vector<int> mOrder;
  // The value is captured by copy because the function runs on an executor thread after Record has
  // returned.
  boost::function<void()> Record(int inValue) {
    return [this, inValue] {
      std::lock_guard<std::mutex> lock(mOrderMutex);
      mOrder.push_back(inValue);
    };
  }
  std::vector<int> Order() {
    std::lock_guard<std::mutex> lock(mOrderMutex);
    return mOrder;
  }
};

TEST_F(Executor, DelayedFunctionsRunInDueOrderAsTheClockAdvances) {
  auto executor = Make();
  ASSERT_TRUE(executor);
  EXPECT_EQ(executor->GetName(), "Test.Executor");
  // Queued out of due order, so that running them as they were queued would give a different
  // result.
  executor->CallFunctionAfterDelay(Record(30), 30);
  executor->CallFunctionAfterDelay(Record(10), 10);
  executor->CallFunctionAfterDelay(Record(11), 10);  // same due time: queue order
  executor->CallFunctionAfterDelay(Record(20), 20);
  executor->CallFunctionAfterDelay(Record(0), 0);
  Fence(*executor);
  EXPECT_EQ(Order(), std::vector<int>({0}));
  // 10, 11, 20 and 30 still wait; 0 and the fence no longer count.
  EXPECT_EQ(executor->GetWaitingFunctionCount(), 4u);

  // At t = 9 the shortest delay, 10, is still one millisecond short, so nothing new may run.
  mClock->Advance(9ms);
  Fence(*executor);
  EXPECT_EQ(Order(), std::vector<int>({0}));

  mClock->Advance(11ms);  // t = 20
  Fence(*executor);
  EXPECT_EQ(Order(), std::vector<int>({0, 10, 11, 20}));

  mClock->Advance(10s);
  Fence(*executor);
  EXPECT_EQ(Order(), std::vector<int>({0, 10, 11, 20, 30}));
  EXPECT_EQ(executor->GetWaitingFunctionCount(), 0u);
}

TEST_F(Executor, ThreadsRunAtTheirPriorityAndSurviveExceptions) {
  auto executor = CreateAsyncThreadedExecutor("Test.Priority", 1, kThreadPriority_Highest, mClock);
  ASSERT_TRUE(executor);
  std::promise<int32_t> priority;
  // The executor has a single thread, so the next function can report its priority only if that
  // thread outlived this exception.
  executor->CallFunctionAfterDelay([] { throw std::runtime_error("job failed"); }, 0);
  executor->CallFunctionAfterDelay(
      [&] { priority.set_value(Win::GetThreadPriority(Win::GetCurrentThread())); }, 0);
  auto seen = priority.get_future();
  ASSERT_EQ(seen.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(seen.get(), Win::kThreadPriorityHighest);
}

TEST_F(Executor, ShutdownDropsOrRunsWaitingFunctionsAndWaitsForTheRunningOne) {
  for (auto mode : {AsyncThreadedExecutor::kDropWaitingFunctions,
                    AsyncThreadedExecutor::kRunWaitingFunctions}) {
    mOrder.clear();
    auto executor = Make();
    std::promise<void> started;
    std::promise<void> release;
    // Holds the only thread inside the first function until release is set, which keeps the other
    // two in the queue.
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> finished{false};
    executor->CallFunctionAfterDelay(
        [&, releaseFuture] {
          started.set_value();
          releaseFuture.wait();
          finished = true;
        },
        0);
    // The clock is never advanced here, so these delays cannot elapse: if the functions run,
    // Shutdown ran them. They are queued in reverse of their due order, so {1, 2} also proves the
    // sorting.
    executor->CallFunctionAfterDelay(Record(2), 5000);
    executor->CallFunctionAfterDelay(Record(1), 1000);
    // Without this wait Shutdown could come before the first function began, and dropping would
    // discard it along with the others.
    ASSERT_EQ(started.get_future().wait_for(kGuard), std::future_status::ready);

    // Shutdown blocks this thread until the running function ends, so the release has to come from
    // another one.
    std::thread releaser([&] { release.set_value(); });
    executor->Shutdown(mode);  // returns only after the running function
    releaser.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(executor->CallFunctionAfterDelay(Record(3), 0));
    if (mode == AsyncThreadedExecutor::kRunWaitingFunctions)
      EXPECT_EQ(Order(), std::vector<int>({1, 2}));  // at once, in due order
    else
      EXPECT_TRUE(Order().empty());
    EXPECT_EQ(executor->GetWaitingFunctionCount(), 0u);
  }
}

TEST_F(Executor, ReleasingTheLastReferenceFromItsOwnFunctionDoesNotDeadlock) {
  std::mutex endsMutex;
  std::condition_variable endsChanged;
  int ends = 0;
  debug::SetTraceHandler([&](const std::string&, const UTF16String& text) {
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix. One such line per ending thread is how the test counts them, as it has no executor
    // left to ask.
    if (text.rfind(u"End - ", 0) != 0) return;
    std::lock_guard<std::mutex> lock(endsMutex);
    ++ends;
    endsChanged.notify_all();
  });

  auto executor = Make(2);
  std::promise<void> letGo;
  auto letGoFuture = letGo.get_future().share();
  // The function holds a reference of its own and waits for letGo, which is set only after the
  // test has dropped its reference. The executor therefore cannot be destroyed on the test's
  // thread.
  executor->CallFunctionAfterDelay(
      [keep = executor, letGoFuture]() mutable {
        letGoFuture.wait();
        keep.reset();  // the last reference: the executor is destroyed on its own thread
      },
      0);
  executor.reset();
  letGo.set_value();

  std::unique_lock<std::mutex> lock(endsMutex);
  EXPECT_TRUE(endsChanged.wait_for(lock, kGuard, [&] { return ends == 2; }));
  lock.unlock();
  debug::SetTraceHandler({});
}

TEST(ExecutorFactory, RejectsImpossibleThreadCounts) {
  // An impossible count gives an empty pointer, not an exception.
  EXPECT_FALSE(CreateAsyncThreadedExecutor("none", 0, kThreadPriority_Normal));
  EXPECT_FALSE(CreateAsyncThreadedExecutor("many", 100000, kThreadPriority_Normal));
  // No clock is passed, so the function below has to run without anyone advancing time.
  auto executor = CreateAsyncThreadedExecutor("ML::MetadataManager", 1, 3);
  ASSERT_TRUE(executor);
  std::promise<void> done;
  executor->CallFunctionAfterDelay([&] { done.set_value(); }, 0);  // the steady clock
  EXPECT_EQ(done.get_future().wait_for(kGuard), std::future_status::ready);
}

}  // namespace
