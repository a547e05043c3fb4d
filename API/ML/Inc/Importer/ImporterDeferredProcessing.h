#pragma once
// Process-wide controls of deferred processing: the background indexing that plug-ins ask
// for after a file was imported. Requests run on the deferred-media-processing queue.

#include "ZNK/ThreadedWorkQueue.h"

namespace ML::ImporterDeferredProcessing {

// Makes deferred processing running and idle. Called by start-up; also ends an earlier
// Shutdown, so a host that starts again after its last shut-down indexes again.
void Startup();
// true holds running work at its next BlockWhilePaused; false lets it go on. Not counted.
// After Shutdown a pause holds nothing, so Shutdown's wait always ends.
void Pause(bool inPause);
// Returns at once unless paused, or once shut down; else waits for a resume or Shutdown.
void BlockWhilePaused();
// Makes running work stop at its next check and waits until no request is executing.
void Shutdown();
bool IsShutdown();

// Brackets one request's execution, so Shutdown knows when none runs.
class ExecutionScope {
 public:
  ExecutionScope();
  ~ExecutionScope();
  ExecutionScope(const ExecutionScope&) = delete;
  ExecutionScope& operator=(const ExecutionScope&) = delete;
};

}  // namespace ML::ImporterDeferredProcessing

namespace ML {

// A counted copy of the ML foundation library's deferred-media-processing queue; null when
// the library has none.
ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> GetDeferredMediaProcessingQueue();

}  // namespace ML
