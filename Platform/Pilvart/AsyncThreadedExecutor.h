#pragma once
// Executors: functions queued with a delay and run on a small set of threads of their own.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "Pilvart/ExecutorClock.h"

namespace Pilvart::threads {

class AsyncThreadedExecutor {
 public:
  enum ShutdownMode {
    // Waiting functions are destroyed without running.
    kDropWaitingFunctions,
    // Waiting functions run at once, whatever is left of their delays, in due order.
    kRunWaitingFunctions,
  };

  struct State;
  explicit AsyncThreadedExecutor(std::shared_ptr<State> inState);
  // Shuts down, dropping what still waits.
  ~AsyncThreadedExecutor();
  AsyncThreadedExecutor(const AsyncThreadedExecutor&) = delete;
  AsyncThreadedExecutor& operator=(const AsyncThreadedExecutor&) = delete;

  // Runs the function on one of the executor's threads once inDelayMilliseconds have passed
  // by the executor's clock. Functions run in order of their due times, those due at the
  // same time in the order they were queued; with one thread, one after the other. An
  // exception that leaves a function is traced and dropped. False, and nothing queued, for
  // an empty function or once shut-down has begun.
  bool CallFunctionAfterDelay(boost::function<void()> inFunction, uint32_t inDelayMilliseconds);

  // Stops taking functions, then waits until the running ones have returned and every
  // thread has ended. From one of the executor's own functions it cannot wait for itself:
  // it stops the executor and returns, and the threads end on their own.
  void Shutdown(ShutdownMode inMode);

  const std::string& GetName() const;
  // Functions queued and not yet started.
  size_t GetWaitingFunctionCount() const;

 private:
  std::shared_ptr<State> mState;
};

using AsyncThreadedExecutorPtr = boost::shared_ptr<AsyncThreadedExecutor>;

// An executor with inThreadCount threads (1 to 64) at the core library's priority
// inPriority (ThreadPriority), waiting by the default executor clock or by the one given.
// Null when the count is out of range or the threads cannot be started.
AsyncThreadedExecutorPtr CreateAsyncThreadedExecutor(const std::string& inName,
                                                     uint32_t inThreadCount, int32_t inPriority);
AsyncThreadedExecutorPtr CreateAsyncThreadedExecutor(const std::string& inName,
                                                     uint32_t inThreadCount, int32_t inPriority,
                                                     std::shared_ptr<ExecutorClock> inClock);

}  // namespace Pilvart::threads
