/*
 * Builds re-entrant locking on a plain std::mutex: an atomic owner id tells whether the calling
 * thread already holds it, and a depth counts its locks. The waits lend the inner mutex to a
 * condition variable, with owner and depth cleared beforehand and restored once it is held again.
 */
#include "Pilvart/RecursiveMutex.h"

#include <system_error>

#include "Pilvart/Config.h"
#include "Pilvart/Contract.h"

namespace Pilvart::threads {
namespace {

const char16_t kLockFailedKey[] =
    u"$$$/plv/threads/Error/FailedToAcquireThreadLock=Failure to acquire thread lock.";

[[noreturn]] void LockFailed() { config::ThrowError(kLockFailedKey, 0, 106, 2); }

}  // namespace

void RecursiveMutex::lock() {
  auto self = std::this_thread::get_id();
  // A thread stores only its own id here, so a match proves that it holds the mutex, and a value
  // changed by other threads meanwhile cannot match. The depth then needs no atomic.
  if (mOwner.load(std::memory_order_acquire) == self) {
    ++mDepth;
    return;
  }
  try {
    mMutex.lock();
  } catch (const std::system_error&) {
    LockFailed();
  }
  mOwner.store(self, std::memory_order_release);
  mDepth = 1;
}

bool RecursiveMutex::try_lock() {
  auto self = std::this_thread::get_id();
  if (mOwner.load(std::memory_order_acquire) == self) {
    ++mDepth;
    return true;
  }
  if (!mMutex.try_lock()) return false;
  mOwner.store(self, std::memory_order_release);
  mDepth = 1;
  return true;
}

void RecursiveMutex::unlock() {
  PLV_INPUT_CONTRACT(IsLockedByCurrentThread());
  if (--mDepth > 0) return;
  // The owner is cleared while the inner mutex is still held; after the unlock, this store could
  // wipe out the id of the next owner.
  mOwner.store(std::thread::id(), std::memory_order_release);
  mMutex.unlock();
}

bool RecursiveMutex::IsLockedByCurrentThread() const {
  return mOwner.load(std::memory_order_acquire) == std::this_thread::get_id();
}

namespace {

// Gives up a held recursive mutex for a wait on its inner mutex, and takes it back after.
class WaitRelease {
 public:
  // The caller holds the mutex.
  WaitRelease(std::mutex& inInner, std::atomic<std::thread::id>& inOwner, uint32_t& inDepth)
      : mInner(inInner, std::adopt_lock), mOwner(inOwner), mDepthSlot(inDepth), mDepth(inDepth) {
    mOwner.store(std::thread::id(), std::memory_order_release);
    // With a depth of 3, mDepth keeps the 3 and the slot drops to 0, so one inner unlock by the
    // wait frees the mutex.
    mDepthSlot = 0;
  }
  ~WaitRelease() {
    // The wait has locked the inner mutex again by now, so no other thread can be writing these
    // fields.
    mOwner.store(std::this_thread::get_id(), std::memory_order_release);
    mDepthSlot = mDepth;
    mInner.release();  // the mutex stays locked: the scoped lock above owns it again
  }
  std::unique_lock<std::mutex>& Lock() { return mInner; }

 private:
  std::unique_lock<std::mutex> mInner;
  std::atomic<std::thread::id>& mOwner;
  uint32_t& mDepthSlot;
  uint32_t mDepth;
};

}  // namespace

void Condition::Wait(RecursiveMutex::ScopedLock& inLock) {
  RecursiveMutex& mutex = inLock.Mutex();
  PLV_INPUT_CONTRACT(mutex.IsLockedByCurrentThread());
  WaitRelease release(mutex.mMutex, mutex.mOwner, mutex.mDepth);
  mCondition.wait(release.Lock());
}

bool Condition::TimedWait(RecursiveMutex::ScopedLock& inLock, std::chrono::milliseconds inTimeout) {
  RecursiveMutex& mutex = inLock.Mutex();
  PLV_INPUT_CONTRACT(mutex.IsLockedByCurrentThread());
  auto deadline = std::chrono::steady_clock::now() + inTimeout;
  WaitRelease release(mutex.mMutex, mutex.mOwner, mutex.mDepth);
  return mCondition.wait_until(release.Lock(), deadline) == std::cv_status::no_timeout;
}

void Condition::NotifyAll() { mCondition.notify_all(); }

void Condition::NotifyOne() { mCondition.notify_one(); }

}  // namespace Pilvart::threads
