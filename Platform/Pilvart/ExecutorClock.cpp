/*
 * Implements the manually advanced clock and holds the process-wide default clock. A manual wait
 * has no timeout: Advance moves the time and then calls the listeners, which wake their own
 * waiters.
 */
#include "Pilvart/ExecutorClock.h"

#include <algorithm>

namespace Pilvart::threads {
namespace {

std::mutex sDefaultMutex;
std::shared_ptr<ExecutorClock>& DefaultClock() {
  static std::shared_ptr<ExecutorClock> sClock = std::make_shared<SteadyExecutorClock>();
  return sClock;
}

}  // namespace

ExecutorClock::TimePoint ManualExecutorClock::Now() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mNow;
}

void ManualExecutorClock::WaitUntil(std::condition_variable& inCondition,
                                    std::unique_lock<std::mutex>& inLock, TimePoint inDeadline) {
  // Advance wakes the listener, which notifies inCondition under inLock's mutex: a wait
  // entered before that cannot miss it.
  if (Now() < inDeadline) inCondition.wait(inLock);
}

void ManualExecutorClock::AddListener(std::weak_ptr<ClockListener> inListener) {
  std::lock_guard<std::mutex> lock(mMutex);
  mListeners.push_back(std::move(inListener));
}

void ManualExecutorClock::Advance(std::chrono::milliseconds inStep) {
  // Strong references keep the listeners alive for the calls made after the lock is released.
  std::vector<std::shared_ptr<ClockListener>> live;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mNow += inStep;
    std::erase_if(mListeners, [](const auto& listener) { return listener.expired(); });
    for (const auto& listener : mListeners)
      if (auto strong = listener.lock()) live.push_back(std::move(strong));
  }
  // Must run without mMutex. A listener may lock its own mutex here, while WaitUntil locks mMutex
  // with the waiter's mutex already held; holding both in opposite orders could deadlock.
  for (const auto& listener : live) listener->ClockAdvanced();
}

std::shared_ptr<ExecutorClock> SetDefaultExecutorClock(std::shared_ptr<ExecutorClock> inClock) {
  if (!inClock) inClock = std::make_shared<SteadyExecutorClock>();
  std::lock_guard<std::mutex> lock(sDefaultMutex);
  // After the swap inClock holds the previous clock, which is returned. Executors that already
  // exist keep the clock they were created with.
  std::swap(DefaultClock(), inClock);
  return inClock;
}

std::shared_ptr<ExecutorClock> GetDefaultExecutorClock() {
  std::lock_guard<std::mutex> lock(sDefaultMutex);
  return DefaultClock();
}

}  // namespace Pilvart::threads
