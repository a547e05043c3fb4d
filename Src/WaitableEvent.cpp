/*
 * A manual-reset event: it stays signalled until Reset, and a Set wakes all blocked waiters. The
 * atomic flag answers Wait without a lock when it is already set; the generation count, guarded by
 * the mutex, tells blocked waiters that a Set has come. Clock and blocking go through hooks that a
 * test can replace.
 */
#include "WaitableEvent.h"

#include <boost/chrono/duration.hpp>

namespace ML {
namespace {

WaitableEvent::WaitHooks& DefaultHooks() {
  static WaitableEvent::WaitHooks sHooks;
  return sHooks;
}

std::atomic<WaitableEvent::WaitHooks*> sTestHooks{nullptr};

WaitableEvent::WaitHooks& Hooks() {
  WaitableEvent::WaitHooks* hooks = sTestHooks.load(std::memory_order_acquire);
  return hooks ? *hooks : DefaultHooks();
}

}  // namespace

std::chrono::steady_clock::time_point WaitableEvent::WaitHooks::Now() {
  return std::chrono::steady_clock::now();
}

void WaitableEvent::WaitHooks::Block(boost::unique_lock<boost::mutex>& ioLock,
                                     boost::condition_variable& inCondition,
                                     std::optional<std::chrono::nanoseconds> inRemaining) {
  if (inRemaining)
    inCondition.wait_for(ioLock, boost::chrono::nanoseconds(inRemaining->count()));
  else
    inCondition.wait(ioLock);
}

// Returns the former hooks so that they can be put back; null selects the defaults. A running Wait
// keeps using the hooks it began with, so they must outlive it.
WaitableEvent::WaitHooks* WaitableEvent::SetWaitHooksForTesting(WaitHooks* inHooks) {
  return sTestHooks.exchange(inHooks, std::memory_order_acq_rel);
}

WaitableEvent::WaitableEvent(bool inSignalled) : mSignalled(inSignalled ? 1 : 0) {}

WaitableEvent::~WaitableEvent() {
  Set();
  // Waiters that were woken still need the mutex to leave Wait: let them go first.
  boost::unique_lock<boost::mutex> lock(mMutex);
  mDestroying = true;
  // Set returns early if the flag was already 1, so anyone still blocked is woken here.
  if (mWaiters > 0) {
    ++mGeneration;
    mCondition.notify_all();
  }
  while (mWaiters > 0) mWaitersGone.wait(lock);
}

void WaitableEvent::Set() {
  int32_t expected = 0;
  // The flag changes before the lock is taken: a waiter either sees it in its check under the
  // mutex or is already counted in mWaiters.
  if (!mSignalled.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return;
  boost::lock_guard<boost::mutex> lock(mMutex);
  if (mWaiters > 0) {
    ++mGeneration;
    mCondition.notify_all();
  }
}

// The generation is left alone, so a waiter already released by a Set still returns true.
void WaitableEvent::Reset() { mSignalled.exchange(0, std::memory_order_acq_rel); }

// -1 waits without limit and 0 only polls.
bool WaitableEvent::Wait(int32_t inMilliseconds) {
  if (mSignalled.load(std::memory_order_acquire) == 1) return true;
  if (inMilliseconds == 0) return false;

  WaitHooks& hooks = Hooks();
  // The deadline is fixed before waiting, so wake-ups without a Set do not extend it.
  const auto deadline = hooks.Now() + std::chrono::milliseconds(inMilliseconds);

  boost::unique_lock<boost::mutex> lock(mMutex);
  if (mSignalled.load(std::memory_order_acquire) == 1) return true;
  ++mWaiters;
  const uint32_t generation = mGeneration;
  while (mGeneration == generation) {
    if (inMilliseconds == -1) {
      hooks.Block(lock, mCondition, std::nullopt);
      continue;
    }
    const auto now = hooks.Now();
    if (now >= deadline) break;
    hooks.Block(lock, mCondition, deadline - now);
  }
  // Judged by the generation, not the clock, so a Set that arrives as the time runs out still
  // counts.
  const bool woken = mGeneration != generation;
  if (--mWaiters == 0 && mDestroying) mWaitersGone.notify_all();
  return woken;
}

}  // namespace ML
