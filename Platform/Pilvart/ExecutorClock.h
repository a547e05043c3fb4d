#pragma once
// The clock that executors wait by. The steady clock is the real one; tests put a manual
// clock in its place and move time on themselves, so no delayed job needs a real wait.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace Pilvart::threads {

// What a clock wakes when its time moves on other than by itself.
class ClockListener {
 public:
  virtual ~ClockListener() = default;
  virtual void ClockAdvanced() = 0;
};

class ExecutorClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~ExecutorClock() = default;

  virtual TimePoint Now() const = 0;
  // Waits on inCondition, whose mutex inLock holds, until inDeadline has passed by this
  // clock; may also return early (a notification, a spurious wake-up). The caller tests
  // Now() again.
  virtual void WaitUntil(std::condition_variable& inCondition, std::unique_lock<std::mutex>& inLock,
                         TimePoint inDeadline) = 0;
  // The listener is woken (without any lock of the clock held) whenever the time moves on;
  // it is kept weakly and dropped once it expires.
  virtual void AddListener(std::weak_ptr<ClockListener> inListener) = 0;
};

class SteadyExecutorClock : public ExecutorClock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  void WaitUntil(std::condition_variable& inCondition, std::unique_lock<std::mutex>& inLock,
                 TimePoint inDeadline) override {
    inCondition.wait_until(inLock, inDeadline);
  }
  void AddListener(std::weak_ptr<ClockListener>) override {}
};

// Time stands still until Advance moves it.
class ManualExecutorClock : public ExecutorClock {
 public:
  TimePoint Now() const override;
  void WaitUntil(std::condition_variable& inCondition, std::unique_lock<std::mutex>& inLock,
                 TimePoint inDeadline) override;
  void AddListener(std::weak_ptr<ClockListener> inListener) override;

  void Advance(std::chrono::milliseconds inStep);

 private:
  mutable std::mutex mMutex;
  TimePoint mNow{std::chrono::hours(1)};
  std::vector<std::weak_ptr<ClockListener>> mListeners;
};

// The clock of executors created from now on without one of their own; null restores the
// steady clock. Returns the previous clock.
std::shared_ptr<ExecutorClock> SetDefaultExecutorClock(std::shared_ptr<ExecutorClock> inClock);
std::shared_ptr<ExecutorClock> GetDefaultExecutorClock();

}  // namespace Pilvart::threads
