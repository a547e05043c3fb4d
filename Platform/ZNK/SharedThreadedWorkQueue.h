#pragma once
// The process's shared work queues, one per thread priority (0, 1, 2): a queue with
// several threads and a single-threaded one. Queues are made at the first Retrieve of
// their priority; their threads start with their first request.

#include <array>
#include <cstdint>
#include <mutex>

#include "ZNK/ThreadedWorkQueue.h"

namespace ZNK {

class SharedThreadedWorkQueue {
 public:
  static constexpr int32_t kPriorityCount = 3;

  static SharedThreadedWorkQueue& Instance();

  // None for a priority outside 0 to 2.
  InterfaceRef<ThreadedWorkQueue> Retrieve(int32_t inPriority);
  InterfaceRef<ThreadedWorkQueue> RetrieveSingleThreaded(int32_t inPriority);

 private:
  SharedThreadedWorkQueue() = default;

  InterfaceRef<ThreadedWorkQueue> Get(
      std::array<InterfaceRef<ThreadedWorkQueue>, kPriorityCount>& ioQueues, int32_t inPriority,
      uint32_t inThreadCount);

  std::mutex mLock;
  std::array<InterfaceRef<ThreadedWorkQueue>, kPriorityCount> mShared;
  std::array<InterfaceRef<ThreadedWorkQueue>, kPriorityCount> mSingleThreaded;
};

}  // namespace ZNK
