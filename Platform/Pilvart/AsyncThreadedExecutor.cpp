/*
 * Runs queued functions on worker threads that share one State: a queue ordered by due time, a
 * condition variable and two stop flags. CallFunctionAfterDelay inserts an entry and wakes the
 * workers, Run takes the earliest one and calls it unlocked, and Shutdown sets the flags and then
 * joins or detaches. The State can outlive the executor object, because each worker holds a
 * reference to it. It is registered with the clock before any thread starts, so a clock moved by
 * hand can wake the workers.
 */
#include "Pilvart/AsyncThreadedExecutor.h"

#include <boost/make_shared.hpp>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "Pilvart/Debug.h"
#include "Pilvart/Threads.h"

namespace Pilvart::threads {

struct AsyncThreadedExecutor::State : ClockListener,
                                      std::enable_shared_from_this<AsyncThreadedExecutor::State> {
  using TimePoint = ExecutorClock::TimePoint;

  State(std::string inName, std::shared_ptr<ExecutorClock> inClock)
      : mName(std::move(inName)), mClock(std::move(inClock)) {}

  // Taking the mutex closes the gap in which a worker has read the clock but is not yet waiting.
  // Without it the notification could be lost and the worker would sleep past a due time.
  void ClockAdvanced() override {
    std::lock_guard<std::mutex> lock(mMutex);
    mCondition.notify_all();
  }

  void Run();
  bool IsOwnThread() const;

  const std::string mName;
  const std::shared_ptr<ExecutorClock> mClock;

  // Guards mWaiting and both flags. Run releases it before calling a function, so that function
  // may queue more work or shut the executor down.
  mutable std::mutex mMutex;
  std::condition_variable mCondition;
  // Due time -> function; functions due at the same time keep their queue order.
  std::multimap<TimePoint, boost::function<void()>> mWaiting;
  bool mStopping = false;
  // Has a meaning only once mStopping is set: true makes the workers empty the queue before they
  // end.
  bool mRunWaiting = false;

  // Guards mThreads while they are started, joined or detached.
  std::mutex mThreadsMutex;
  std::vector<std::unique_ptr<Thread>> mThreads;
};

namespace {
// Set while Run is active on a thread. A worker of another executor holds a different pointer, so
// IsOwnThread is false for it.
thread_local const AsyncThreadedExecutor::State* tCurrentExecutor = nullptr;
}  // namespace

bool AsyncThreadedExecutor::State::IsOwnThread() const { return tCurrentExecutor == this; }

void AsyncThreadedExecutor::State::Run() {
  tCurrentExecutor = this;
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    if (mStopping && (!mRunWaiting || mWaiting.empty())) break;
    if (mWaiting.empty()) {
      mCondition.wait(lock);
      continue;
    }
    auto first = mWaiting.begin();
    // A draining stop ignores due times. Otherwise the loop starts afresh after each wait, because
    // the front may have changed: if a worker waits for an entry due in 500 ms and one due in 100
    // ms is queued, the wake-up makes it wait for the new one.
    if (!(mStopping && mRunWaiting) && mClock->Now() < first->first) {
      // The due time is passed by value, so it stays usable if another worker erases the entry
      // during the wait.
      mClock->WaitUntil(mCondition, lock, first->first);
      continue;
    }
    // Moved out and erased while still locked, so no other worker can run the same function.
    boost::function<void()> function = std::move(first->second);
    mWaiting.erase(first);
    lock.unlock();
    try {
      function();
    } catch (const std::exception& e) {
      debug::Trace("PLVThreads", mName + ": exception - " + e.what());
    } catch (...) {
      debug::Trace("PLVThreads", mName + ": exception - unknown");
    }
    function.clear();  // what it holds is released outside the lock
    lock.lock();
  }
  tCurrentExecutor = nullptr;
}

AsyncThreadedExecutor::AsyncThreadedExecutor(std::shared_ptr<State> inState)
    : mState(std::move(inState)) {}

AsyncThreadedExecutor::~AsyncThreadedExecutor() { Shutdown(kDropWaitingFunctions); }

bool AsyncThreadedExecutor::CallFunctionAfterDelay(boost::function<void()> inFunction,
                                                   uint32_t inDelayMilliseconds) {
  if (!inFunction) return false;
  auto due = mState->mClock->Now() + std::chrono::milliseconds(inDelayMilliseconds);
  std::lock_guard<std::mutex> lock(mState->mMutex);
  // Tested under the same lock that Shutdown sets the flag under, so nothing can slip into the
  // queue after a dropping shut-down has emptied it.
  if (mState->mStopping) return false;
  mState->mWaiting.emplace(due, std::move(inFunction));
  // Wakes all workers, since those asleep may be waiting for a later due time than the new one.
  mState->mCondition.notify_all();
  return true;
}

void AsyncThreadedExecutor::Shutdown(ShutdownMode inMode) {
  std::multimap<State::TimePoint, boost::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mState->mMutex);
    // Only the first call's mode counts. After a shut-down with kRunWaitingFunctions, the
    // destructor's kDropWaitingFunctions drops nothing and goes straight on to the threads.
    if (!mState->mStopping) {
      mState->mStopping = true;
      mState->mRunWaiting = inMode == kRunWaitingFunctions;
      if (!mState->mRunWaiting) dropped.swap(mState->mWaiting);
    }
    mState->mCondition.notify_all();
  }
  dropped.clear();  // destroyed outside the lock: they may hold anything

  if (mState->IsOwnThread()) {
    // Waiting for the calling thread would never end; let the threads finish on their own.
    // A shut-down on another thread that is joining them meanwhile keeps the list.
    std::unique_lock<std::mutex> threads(mState->mThreadsMutex, std::try_to_lock);
    if (threads.owns_lock()) {
      for (auto& thread : mState->mThreads) thread->Detach();
      mState->mThreads.clear();
    }
    return;
  }
  // Held through the joins, so a second thread that shuts down at the same time also returns only
  // after they are done. The emptied list leaves later calls nothing to join.
  std::lock_guard<std::mutex> threads(mState->mThreadsMutex);
  for (auto& thread : mState->mThreads) thread->Join();
  mState->mThreads.clear();
}

const std::string& AsyncThreadedExecutor::GetName() const { return mState->mName; }

size_t AsyncThreadedExecutor::GetWaitingFunctionCount() const {
  std::lock_guard<std::mutex> lock(mState->mMutex);
  return mState->mWaiting.size();
}

AsyncThreadedExecutorPtr CreateAsyncThreadedExecutor(const std::string& inName,
                                                     uint32_t inThreadCount, int32_t inPriority) {
  return CreateAsyncThreadedExecutor(inName, inThreadCount, inPriority, GetDefaultExecutorClock());
}

AsyncThreadedExecutorPtr CreateAsyncThreadedExecutor(const std::string& inName,
                                                     uint32_t inThreadCount, int32_t inPriority,
                                                     std::shared_ptr<ExecutorClock> inClock) {
  if (inThreadCount < 1 || inThreadCount > 64) return {};
  if (!inClock) inClock = GetDefaultExecutorClock();
  auto state = std::make_shared<AsyncThreadedExecutor::State>(inName, inClock);
  inClock->AddListener(state);
  auto executor = boost::make_shared<AsyncThreadedExecutor>(state);
  try {
    // Lives inside the try block, so it is released before a failed start returns and the
    // executor's destructor locks the same mutex in Shutdown.
    std::lock_guard<std::mutex> threads(state->mThreadsMutex);
    for (uint32_t i = 0; i < inThreadCount; ++i) {
      // Each thread keeps the state alive for as long as it runs.
      state->mThreads.push_back(
          std::make_unique<Thread>(inName, inPriority, [state] { state->Run(); }));
    }
  } catch (const std::system_error&) {
    return {};  // the executor's destructor ends the threads already started
  }
  return executor;
}

}  // namespace Pilvart::threads
