#pragma once
// A queue of requests run in queue order on threads of its own.
//
// Pause holds the requests that have not started; a request already running goes on,
// because the requests that honour a pause themselves (deferred processing, the audio
// source queue) wait inside Process for the host to resume, and a pause that waited for
// them would never return. Shutdown drops what is waiting (releasing it), waits for what
// runs and ends the threads; later requests are refused.
//
// For tests, a manual queue has no thread: RunNext runs one request on the caller's
// thread, so a test decides when each request runs.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZNK/IThreadedQueueRequest.h"
#include "ZNK/Object.h"

namespace ZNK {

class ThreadedWorkQueue : public Object<ZNKUnknown> {
 public:
  static constexpr Guid kIID = Guid::Literal("18542DB4-1457-4296-AAEC-9B41DD6CA94E");

  // inThreadCount threads (at least one), started with the first request, each running
  // one request at a time. The priority is kept for the threads' users to read.
  static InterfaceRef<ThreadedWorkQueue> Create(uint32_t inThreadCount = 1, int32_t inPriority = 0);
  static InterfaceRef<ThreadedWorkQueue> CreateManual(int32_t inPriority = 0);

  // The request's Process runs later; the queue holds a reference until then. Fails for a
  // null request and after Shutdown.
  Result QueueRequest(const InterfaceRef<IThreadedQueueRequest>& inRequest);
  Result QueueRequest(IThreadedQueueRequest* inRequest);

  // A switch, not a count: one Resume ends any number of pauses.
  void Pause();
  void Resume();
  bool IsPaused() const;

  // Drops the requests that have not started, releasing them; running ones go on.
  void Clear();

  void Shutdown();
  bool IsShutdown() const;

  // Returns once no request runs and none can start (the queue is empty, paused or shut
  // down). On a manual queue: once no RunNext is under way. A request of this queue
  // that calls it does not wait for itself.
  void WaitUntilIdle();

  // Manual queues only: runs the front request unless the queue is paused, shut down or
  // empty; answers whether one ran. RunPending runs until none can; answers the count.
  bool RunNext();
  size_t RunPending();

  size_t GetPendingCount() const;
  int32_t GetPriority() const;
  // 0 for a manual queue.
  uint32_t GetThreadCount() const;

  Result QueryInterface(const Guid& inIID, void** outInterface) override;

  // Shared with the threads, which may outlive the queue object by a moment when the
  // last reference is released on one of them.
  struct State;

 private:
  explicit ThreadedWorkQueue(std::shared_ptr<State> inState);
  ~ThreadedWorkQueue() override;

  const std::shared_ptr<State> mState;
};

}  // namespace ZNK
