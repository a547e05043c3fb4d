/*
 * Makes each queue on demand under its own mutex and keeps it as a raw pointer that owns one
 * reference.
 */
#include "MLFoundation/GlobalWorkQueue.h"

#include <utility>

namespace ML {

namespace {
// Background work: the lowest of the framework's thread priorities.
constexpr int32_t kBackgroundPriority = 0;
}  // namespace

constinit GlobalWorkQueue sDeferredMediaProcessingQueue{kBackgroundPriority};
constinit GlobalWorkQueue sLowPriorityRenderQueue{kBackgroundPriority};

ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> GlobalWorkQueue::Get() const {
  std::lock_guard lock(mLock);
  if (!mMade) {
    mQueue = ZNK::ThreadedWorkQueue::Create(1, mPriority).Detach();
    // This flag decides, not a null check: after Replace(nullptr) the queue stays absent instead
    // of being made again.
    mMade = true;
  }
  return ZNK::InterfaceRef<ZNK::ThreadedWorkQueue>(mQueue);
}

void GlobalWorkQueue::Replace(ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> inQueue) {
  // Declared outside the locked scope, so the old queue's reference is released after the mutex is
  // free.
  ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> previous;
  {
    std::lock_guard lock(mLock);
    previous =
        ZNK::InterfaceRef<ZNK::ThreadedWorkQueue>::Adopt(std::exchange(mQueue, inQueue.Detach()));
    mMade = true;
  }
}

}  // namespace ML
