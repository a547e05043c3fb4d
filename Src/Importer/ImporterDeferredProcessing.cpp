#include "Importer/ImporterDeferredProcessing.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "MLFoundation/GlobalWorkQueue.h"
#include "WaitableEvent.h"

namespace ML::ImporterDeferredProcessing {
namespace {

// Signalled while not paused; nothing blocks before start-up.
WaitableEvent& RunEvent() {
  static WaitableEvent* sEvent = new WaitableEvent(true);  // outlives static destruction
  return *sEvent;
}

std::atomic<bool> sShutdown{false};

// The queue is shared with audio conformation and may run several requests at once in
// tests or later set-ups, so idleness is a count rather than one flag.
struct Running {
  std::mutex mMutex;
  std::condition_variable mIdle;
  int mCount = 0;
};
Running& Executing() {
  static Running* sRunning = new Running;
  return *sRunning;
}

}  // namespace

void Startup() {
  sShutdown.store(false);
  RunEvent().Set();
}

void Pause(bool inPause) {
  if (!inPause) {
    RunEvent().Set();
    return;
  }
  if (IsShutdown()) return;
  RunEvent().Reset();
  // Shut-down wins over a pause that crossed it: a Shutdown that set the event before this
  // reset is seen here, one that comes after sets the event again itself.
  if (IsShutdown()) RunEvent().Set();
}

void BlockWhilePaused() {
  while (!IsShutdown() && !RunEvent().Wait(-1)) {
  }
}

void Shutdown() {
  sShutdown.store(true);
  RunEvent().Set();
  Running& running = Executing();
  std::unique_lock<std::mutex> lock(running.mMutex);
  running.mIdle.wait(lock, [&] { return running.mCount == 0; });
}

bool IsShutdown() { return sShutdown.load(); }

ExecutionScope::ExecutionScope() {
  Running& running = Executing();
  std::lock_guard<std::mutex> lock(running.mMutex);
  ++running.mCount;
}

ExecutionScope::~ExecutionScope() {
  Running& running = Executing();
  std::lock_guard<std::mutex> lock(running.mMutex);
  if (--running.mCount == 0) running.mIdle.notify_all();
}

}  // namespace ML::ImporterDeferredProcessing

namespace ML {

ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> GetDeferredMediaProcessingQueue() {
  return sDeferredMediaProcessingQueue.Get();
}

}  // namespace ML
