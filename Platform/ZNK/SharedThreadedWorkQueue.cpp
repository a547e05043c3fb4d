#include "ZNK/SharedThreadedWorkQueue.h"

#include <algorithm>
#include <thread>

namespace ZNK {

SharedThreadedWorkQueue& SharedThreadedWorkQueue::Instance() {
  // Never destroyed: joining threads during static destruction could wait on work that
  // waits for a resume nobody will send.
  static SharedThreadedWorkQueue* sInstance = new SharedThreadedWorkQueue;
  return *sInstance;
}

InterfaceRef<ThreadedWorkQueue> SharedThreadedWorkQueue::Retrieve(int32_t inPriority) {
  const uint32_t threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  return Get(mShared, inPriority, threads);
}

InterfaceRef<ThreadedWorkQueue> SharedThreadedWorkQueue::RetrieveSingleThreaded(
    int32_t inPriority) {
  return Get(mSingleThreaded, inPriority, 1);
}

InterfaceRef<ThreadedWorkQueue> SharedThreadedWorkQueue::Get(
    std::array<InterfaceRef<ThreadedWorkQueue>, kPriorityCount>& ioQueues, int32_t inPriority,
    uint32_t inThreadCount) {
  if (inPriority < 0 || inPriority >= kPriorityCount) return nullptr;
  std::lock_guard lock(mLock);
  InterfaceRef<ThreadedWorkQueue>& queue = ioQueues[static_cast<size_t>(inPriority)];
  if (!queue) queue = ThreadedWorkQueue::Create(inThreadCount, inPriority);
  return queue;
}

}  // namespace ZNK
