#pragma once
// The ML foundation library's process-wide work queues. Each is a single-threaded
// ZNK::ThreadedWorkQueue made at first use; its thread starts with its first request.
// A test may put a manual queue in place (before the code under test first takes it)
// or remove the queue altogether.

#include <cstdint>
#include <mutex>

#include "ZNK/ThreadedWorkQueue.h"

namespace ML {

class GlobalWorkQueue {
 public:
  explicit constexpr GlobalWorkQueue(int32_t inPriority) noexcept : mPriority(inPriority) {}
  GlobalWorkQueue(const GlobalWorkQueue&) = delete;
  GlobalWorkQueue& operator=(const GlobalWorkQueue&) = delete;

  // A counted copy; null only after Replace(nullptr).
  ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> Get() const;
  operator ZNK::InterfaceRef<ZNK::ThreadedWorkQueue>() const { return Get(); }
  // The copy lives until the end of the caller's expression; an absent queue throws
  // ZNK::NullInterfaceException.
  ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> operator->() const { return Get(); }

  // Holders of the previous queue keep it.
  void Replace(ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> inQueue);

 private:
  const int32_t mPriority;
  mutable std::mutex mLock;
  // Holds one reference that is never given back: joining the thread during static
  // destruction could wait on work that waits for a resume nobody will send.
  mutable ZNK::ThreadedWorkQueue* mQueue = nullptr;
  mutable bool mMade = false;
};

// Deferred indexing and audio conformation run here, one request at a time.
extern GlobalWorkQueue sDeferredMediaProcessingQueue;
extern GlobalWorkQueue sLowPriorityRenderQueue;

}  // namespace ML
