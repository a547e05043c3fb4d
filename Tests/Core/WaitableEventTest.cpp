/*
 * Checks how ML::WaitableEvent polls, waits with and without a limit, and releases its waiters on
 * Set and on destruction, without relying on sleeps. The cases replace the event's blocking step
 * through hooks: ArrivalHooks really blocks but reports which threads have got that far, while
 * FakeClockHooks moves a made-up clock instead of waiting. ScopedHooks installs a set of hooks and
 * puts the previous one back, so the hooks object must be declared before it and outlive it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "WaitableEvent.h"

namespace {

using ML::WaitableEvent;
using namespace std::chrono_literals;

// Installs hooks for the life of the object.
class ScopedHooks {
 public:
  // Keeps the pointer that was installed before, so that scopes can nest as long as they end in
  // reverse order. The hooks are not owned.
  explicit ScopedHooks(WaitableEvent::WaitHooks* inHooks)
      : mPrevious(WaitableEvent::SetWaitHooksForTesting(inHooks)) {}
  ~ScopedHooks() { WaitableEvent::SetWaitHooksForTesting(mPrevious); }

 private:
  WaitableEvent::WaitHooks* mPrevious;
};

// Real waits that tell the test when each waiting thread has started to block.
struct ArrivalHooks : WaitableEvent::WaitHooks {
  std::atomic<int> mArrived{0};
  std::atomic<int> mBlocks{0};
  void Block(boost::unique_lock<boost::mutex>& ioLock, boost::condition_variable& inCondition,
             std::optional<std::chrono::nanoseconds> inRemaining) override {
    // One wait may block several times after spurious wake-ups, but its thread counts as one
    // arrival. The flag belongs to the thread and not to this object, so a thread is counted once
    // in its life and each round needs new threads.
    thread_local bool counted = false;
    if (!counted) {
      counted = true;
      ++mArrived;
    }
    ++mBlocks;
    // The thread was counted while it still held ioLock. Anyone else who needs that mutex gets it
    // only once the real wait has let go of it.
    WaitHooks::Block(ioLock, inCondition, inRemaining);
  }
  // Spins until enough threads have arrived, and does not return if fewer than inCount ever block.
  void AwaitArrivals(int inCount) {
    while (mArrived.load() < inCount) std::this_thread::yield();
  }
};

// A clock that moves only when a wait blocks: every block is a spurious wake-up after
// mStep, unless mOnBlock does something else.
struct FakeClockHooks : WaitableEvent::WaitHooks {
  std::chrono::steady_clock::time_point mNow{};
  std::chrono::milliseconds mStep{30};
  int mBlocks = 0;
  std::function<void(boost::unique_lock<boost::mutex>&)> mOnBlock;
  std::chrono::steady_clock::time_point Now() override { return mNow; }
  // Ignores the remaining time, so the clock can step past the deadline. The count goes up before
  // mOnBlock runs, which therefore sees 1 during the first block.
  void Block(boost::unique_lock<boost::mutex>& ioLock, boost::condition_variable&,
             std::optional<std::chrono::nanoseconds>) override {
    ++mBlocks;
    mNow += mStep;
    if (mOnBlock) mOnBlock(ioLock);
  }
};

TEST(WaitableEvent, PollAndSignalledEventsNeverBlock) {
  FakeClockHooks hooks;
  ScopedHooks scope(&hooks);
  WaitableEvent event(false);
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  // A successful wait does not use up the signal: the four waits between Set and Reset all
  // succeed.
  EXPECT_TRUE(event.Wait(-1));
  EXPECT_TRUE(event.Wait(100));
  event.Set();  // setting twice changes nothing
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  EXPECT_TRUE(WaitableEvent(true).Wait(0));
  EXPECT_EQ(hooks.mBlocks, 0);
}

TEST(WaitableEvent, WaitWithoutLimitReturnsAfterSet) {
  ArrivalHooks hooks;
  ScopedHooks scope(&hooks);
  WaitableEvent event(false);
  // The value -1 means that the wait has not returned; 0 and 1 are its two results.
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = event.Wait(-1) ? 1 : 0; });
  hooks.AwaitArrivals(1);
  EXPECT_EQ(result, -1);
  event.Set();
  waiter.join();
  EXPECT_EQ(result, 1);
}

TEST(WaitableEvent, SetThenResetStillReleasesWaiters) {
  ArrivalHooks hooks;
  ScopedHooks scope(&hooks);
  WaitableEvent event(false);
  constexpr int kWaiters = 4;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i)
    waiters.emplace_back([&, i] {
      // Even waiters have a limit of ten minutes and odd ones have none, so both ways of waiting
      // are covered.
      if (event.Wait(i % 2 ? -1 : 600000)) ++released;
    });
  hooks.AwaitArrivals(kWaiters);
  event.Set();
  // Waiters may wake only after the flag has been cleared again, and must still return true, so
  // the flag alone cannot decide the result of a wait.
  event.Reset();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, kWaiters);
  EXPECT_FALSE(event.Wait(0));
}

TEST(WaitableEvent, TimedWaitKeepsItsDeadlineThroughSpuriousWakeUps) {
  FakeClockHooks hooks;
  ScopedHooks scope(&hooks);
  WaitableEvent event(false);
  // If each wake-up started the 100 ms afresh, steps of 30 ms would never reach the limit and this
  // call would not return.
  EXPECT_FALSE(event.Wait(100));
  // Woken at 30, 60, 90 and 120 ms: the fourth wake-up is past the 100 ms deadline.
  EXPECT_EQ(hooks.mBlocks, 4);
  EXPECT_EQ(hooks.mNow, std::chrono::steady_clock::time_point{} + 120ms);
}

TEST(WaitableEvent, TimedWaitEndsWithTrueWhenSet) {
  FakeClockHooks hooks;
  WaitableEvent event(false);
  hooks.mOnBlock = [&](boost::unique_lock<boost::mutex>& ioLock) {
    // The first block is a plain wake-up at 30 ms. The event is set during the second, at 60 ms,
    // still within the 100 ms limit.
    if (hooks.mBlocks < 2) return;
    // Another thread sets and resets the event while this one waits.
    ioLock.unlock();
    std::thread([&] {
      event.Set();
      event.Reset();
    }).join();
    // The wait expects to hold its lock again when Block returns.
    ioLock.lock();
  };
  ScopedHooks scope(&hooks);
  EXPECT_TRUE(event.Wait(100));
  EXPECT_EQ(hooks.mBlocks, 2);
}

TEST(WaitableEvent, DestructionWhileWaitersAreWaking) {
  ArrivalHooks hooks;
  ScopedHooks scope(&hooks);
  constexpr int kWaiters = 6;
  for (int round = 0; round < 50; ++round) {
    // The hooks serve all 50 rounds. Without this, the 6 arrivals of the last round would end
    // AwaitArrivals before the new threads had blocked.
    hooks.mArrived = 0;
    auto event = std::make_unique<WaitableEvent>(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
      waiters.emplace_back([&, i] {
        if (event->Wait(i % 3 ? -1 : 600000)) ++released;
      });
    // Once all are counted, each thread is inside Wait and has finished reading the event pointer
    // that is cleared next.
    hooks.AwaitArrivals(kWaiters);
    event.reset();  // wakes every waiter and lets each leave before the mutex goes
    for (auto& t : waiters) t.join();
    // Destruction releases a waiter with true, as Set does, whether or not its wait had a limit.
    EXPECT_EQ(released, kWaiters) << round;
  }
}

}  // namespace
