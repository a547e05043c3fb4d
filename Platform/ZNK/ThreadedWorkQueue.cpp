/*
 * Requests wait in one deque behind a mutex, and are taken from the front and run with the lock
 * released, either by worker threads or by the caller of RunNext on a queue made without threads.
 * Taking a request and raising mRunning happen in one locked step, and RunRequest lowers the count
 * only after the request is released, so a request is at each moment seen as waiting or running.
 * Each worker shares ownership of the state with the queue object. A thread-local pointer tells a
 * request's own thread apart, so that a request can shut down its queue.
 */
#include "ZNK/ThreadedWorkQueue.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "Pilvart/Contract.h"

namespace ZNK {

// mLock guards the deque, the thread list, the running count and both flags. The two const members
// never change, so they are read without it.
struct ThreadedWorkQueue::State {
  State(uint32_t inThreadCount, int32_t inPriority)
      : mThreadCount(inThreadCount), mPriority(inPriority) {}

  const uint32_t mThreadCount;
  const int32_t mPriority;

  mutable std::mutex mLock;
  // Wakes workers, when there is something to take or a shutdown to obey. The other condition
  // wakes callers that wait for running requests to finish.
  std::condition_variable mWorkChanged;
  std::condition_variable mRunningChanged;
  std::deque<InterfaceRef<IThreadedQueueRequest>> mPending;
  std::vector<std::thread> mThreads;
  uint32_t mRunning = 0;
  bool mPaused = false;
  bool mShutdown = false;
};

namespace {

// The queue whose request the calling thread is running, if any.
thread_local const ThreadedWorkQueue::State* tRunningFor = nullptr;

void RunRequest(ThreadedWorkQueue::State& ioState, InterfaceRef<IThreadedQueueRequest> inRequest) {
  // The old value is put back afterwards instead of null, because a request may itself call
  // RunNext on a manual queue and so nest one run inside another.
  const ThreadedWorkQueue::State* outer = std::exchange(tRunningFor, &ioState);
  // A request that throws must not end the thread or the requests after it.
  try {
    inRequest->Process();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ThreadedWorkQueue: a request failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "ThreadedWorkQueue: a request failed\n");
  }
  // Released before the request counts as finished, so that idle means released too.
  inRequest.Reset();
  // The mark stays set through the Reset above: a destructor that runs there is still counted in
  // mRunning, so a Shutdown it calls must be able to leave itself out.
  tRunningFor = outer;
  std::lock_guard lock(ioState.mLock);
  --ioState.mRunning;
  ioState.mRunningChanged.notify_all();
}

// Takes the shared_ptr by value: when a request releases the last reference to the queue, the
// queue object dies on this thread, and the loop still needs the state afterwards.
void WorkerLoop(std::shared_ptr<ThreadedWorkQueue::State> inState) {
  ThreadedWorkQueue::State& state = *inState;
  for (;;) {
    InterfaceRef<IThreadedQueueRequest> request;
    {
      std::unique_lock lock(state.mLock);
      state.mWorkChanged.wait(
          lock, [&] { return state.mShutdown || (!state.mPaused && !state.mPending.empty()); });
      // Tested before the deque is touched, since a shutdown also ends the wait when the queue is
      // paused or empty, and front() on an empty deque is undefined.
      if (state.mShutdown) return;
      request = std::move(state.mPending.front());
      state.mPending.pop_front();
      // Raised before the lock is let go. Otherwise a waiter could find the deque empty and the
      // count 0 while this request is about to run.
      ++state.mRunning;
    }
    RunRequest(state, std::move(request));
  }
}

// 1 when the caller is running a request of this queue: it must not wait for itself.
uint32_t OwnRunning(const ThreadedWorkQueue::State& inState) {
  return tRunningFor == &inState ? 1 : 0;
}

}  // namespace

InterfaceRef<ThreadedWorkQueue> ThreadedWorkQueue::Create(uint32_t inThreadCount,
                                                          int32_t inPriority) {
  // A count of 0 is what marks a manual queue, so a caller asking for 0 threads here gets 1.
  return InterfaceRef<ThreadedWorkQueue>(
      new ThreadedWorkQueue(std::make_shared<State>(std::max(inThreadCount, 1u), inPriority)));
}

InterfaceRef<ThreadedWorkQueue> ThreadedWorkQueue::CreateManual(int32_t inPriority) {
  return InterfaceRef<ThreadedWorkQueue>(
      new ThreadedWorkQueue(std::make_shared<State>(0, inPriority)));
}

ThreadedWorkQueue::ThreadedWorkQueue(std::shared_ptr<State> inState) : mState(std::move(inState)) {}

ThreadedWorkQueue::~ThreadedWorkQueue() { Shutdown(); }

Result ThreadedWorkQueue::QueueRequest(const InterfaceRef<IThreadedQueueRequest>& inRequest) {
  if (!inRequest) return kGenericFailure;
  std::lock_guard lock(mState->mLock);
  if (mState->mShutdown) return kGenericFailure;
  // Threads start with the first request. They block on mLock until this call has pushed it. On a
  // manual queue the list stays empty and the loop runs zero times.
  if (mState->mThreads.empty()) {
    for (uint32_t i = 0; i < mState->mThreadCount; ++i)
      mState->mThreads.emplace_back(WorkerLoop, mState);
  }
  mState->mPending.push_back(inRequest);
  mState->mWorkChanged.notify_one();
  return kSuccess;
}

Result ThreadedWorkQueue::QueueRequest(IThreadedQueueRequest* inRequest) {
  return QueueRequest(InterfaceRef<IThreadedQueueRequest>(inRequest));
}

void ThreadedWorkQueue::Pause() {
  std::lock_guard lock(mState->mLock);
  mState->mPaused = true;
}

void ThreadedWorkQueue::Resume() {
  std::lock_guard lock(mState->mLock);
  mState->mPaused = false;
  // Wakes all workers, because several requests may have gathered during the pause and the single
  // wake-ups sent by QueueRequest led only to more waiting.
  mState->mWorkChanged.notify_all();
}

bool ThreadedWorkQueue::IsPaused() const {
  std::lock_guard lock(mState->mLock);
  return mState->mPaused;
}

void ThreadedWorkQueue::Clear() {
  std::deque<InterfaceRef<IThreadedQueueRequest>> dropped;
  {
    std::lock_guard lock(mState->mLock);
    dropped.swap(mState->mPending);
  }
  // Released outside the lock: a request's last release may queue again.
}

void ThreadedWorkQueue::Shutdown() {
  State& state = *mState;
  std::deque<InterfaceRef<IThreadedQueueRequest>> dropped;
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(state.mLock);
    state.mShutdown = true;
    dropped.swap(state.mPending);
    // Taken out under the lock, so a second Shutdown, such as the one from the destructor, finds
    // no threads and none is joined twice.
    threads.swap(state.mThreads);
    state.mWorkChanged.notify_all();
    const uint32_t own = OwnRunning(state);
    // When one of three running requests makes this call, own is 1 and the wait ends as mRunning
    // falls from 3 to 1.
    state.mRunningChanged.wait(lock, [&] { return state.mRunning <= own; });
  }
  // Outside the lock: a request's last release may queue or query.
  dropped.clear();
  for (std::thread& thread : threads) {
    // A thread cannot join itself, and destroying a std::thread that is still joinable terminates
    // the program, so each one must be either detached or joined.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // the current request's thread; it ends when the request returns
    } else {
      thread.join();
    }
  }
}

bool ThreadedWorkQueue::IsShutdown() const {
  std::lock_guard lock(mState->mLock);
  return mState->mShutdown;
}

void ThreadedWorkQueue::WaitUntilIdle() {
  State& state = *mState;
  std::unique_lock lock(state.mLock);
  const uint32_t own = OwnRunning(state);
  state.mRunningChanged.wait(lock, [&] {
    if (state.mRunning > own) return false;
    // Without threads nothing starts by itself, so requests left in a manual queue do not hold the
    // caller here.
    return state.mThreadCount == 0 || state.mShutdown || state.mPaused || state.mPending.empty();
  });
}

bool ThreadedWorkQueue::RunNext() {
  State& state = *mState;
  PLV_INPUT_CONTRACT(state.mThreadCount == 0);
  InterfaceRef<IThreadedQueueRequest> request;
  {
    std::lock_guard lock(state.mLock);
    if (state.mPaused || state.mShutdown || state.mPending.empty()) return false;
    request = std::move(state.mPending.front());
    state.mPending.pop_front();
    ++state.mRunning;
  }
  RunRequest(state, std::move(request));
  return true;
}

// The deque is looked at afresh on each pass, so requests queued by the ones being run are run and
// counted too. A request that always queues another keeps this from returning.
size_t ThreadedWorkQueue::RunPending() {
  size_t count = 0;
  while (RunNext()) ++count;
  return count;
}

size_t ThreadedWorkQueue::GetPendingCount() const {
  std::lock_guard lock(mState->mLock);
  // A running request has already left the deque and is not counted.
  return mState->mPending.size();
}

int32_t ThreadedWorkQueue::GetPriority() const { return mState->mPriority; }

uint32_t ThreadedWorkQueue::GetThreadCount() const { return mState->mThreadCount; }

Result ThreadedWorkQueue::QueryInterface(const Guid& inIID, void** outInterface) {
  if (outInterface && inIID == kIID) {
    *outInterface = this;
    AddRef();
    return kSuccess;
  }
  return Object::QueryInterface(inIID, outInterface);
}

}  // namespace ZNK
