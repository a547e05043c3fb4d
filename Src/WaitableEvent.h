#pragma once
// An event that threads wait on until another thread sets it. Setting wakes every thread
// that is waiting, even when the event is reset again at once; the destructor wakes the
// waiters and lets them leave before it goes.

#include <atomic>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <chrono>
#include <cstdint>
#include <optional>

namespace ML {

class WaitableEvent {
 public:
  explicit WaitableEvent(bool inSignalled);
  ~WaitableEvent();
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  void Set();
  void Reset();

  // True when the event is set or was set while waiting. 0 only polls; -1 waits without
  // limit; any other value waits until that many milliseconds have passed since the call,
  // however often the thread is woken meanwhile.
  bool Wait(int32_t inMilliseconds);

  // Test seam: how waits read the clock and block. The defaults use the steady clock and
  // the condition itself.
  struct WaitHooks {
    virtual ~WaitHooks() = default;
    virtual std::chrono::steady_clock::time_point Now();
    // Blocks until notified, woken spuriously, or inRemaining has passed (none: no limit).
    virtual void Block(boost::unique_lock<boost::mutex>& ioLock,
                       boost::condition_variable& inCondition,
                       std::optional<std::chrono::nanoseconds> inRemaining);
  };
  // Null restores the defaults; answers the hooks set before.
  static WaitHooks* SetWaitHooksForTesting(WaitHooks* inHooks);

 private:
  std::atomic<int32_t> mSignalled;
  boost::mutex mMutex;
  boost::condition_variable mCondition;
  boost::condition_variable mWaitersGone;  // the destructor waits on it
  uint32_t mGeneration = 0;                // guarded by mMutex
  uint32_t mWaiters = 0;                   // guarded by mMutex
  bool mDestroying = false;                // guarded by mMutex
};

}  // namespace ML
