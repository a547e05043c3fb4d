#pragma once
// The core library's recursive mutex and its condition.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Pilvart::threads {

// A mutex that its owner may lock again; it is free once every lock is undone. Meets the
// standard Lockable requirements, so std::lock_guard and std::unique_lock take it. When the
// system cannot lock, "$$$/plv/threads/Error/FailedToAcquireThreadLock=..." is raised.
class RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void lock();
  bool try_lock();
  // Unlocking a mutex that the calling thread does not hold breaks the input contract.
  void unlock();

  bool IsLockedByCurrentThread() const;

  class ScopedLock {
   public:
    explicit ScopedLock(RecursiveMutex& inMutex) : mMutex(inMutex) { mMutex.lock(); }
    ~ScopedLock() { mMutex.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    RecursiveMutex& Mutex() const { return mMutex; }

   private:
    RecursiveMutex& mMutex;
  };

 private:
  friend class Condition;
  std::mutex mMutex;
  std::atomic<std::thread::id> mOwner{};
  uint32_t mDepth = 0;  // changed only by the owner
};

// Waits for a change that another thread signals, with a RecursiveMutex held. A wait gives
// up the mutex entirely, however often its thread has locked it, and takes it back as it
// was before returning. Waits may also end without a notification: wait in a loop that
// tests the awaited state.
class Condition {
 public:
  void Wait(RecursiveMutex::ScopedLock& inLock);
  // False when the time ran out without a notification. The time is a deadline from the
  // call: wake-ups in between do not restart it.
  bool TimedWait(RecursiveMutex::ScopedLock& inLock, std::chrono::milliseconds inTimeout);
  void NotifyAll();
  void NotifyOne();

 private:
  std::condition_variable mCondition;
};

}  // namespace Pilvart::threads
