#pragma once
// A unit of work for a ThreadedWorkQueue.

#include "ZNK/Unknown.h"

namespace ZNK {

struct IThreadedQueueRequest : ZNKUnknown {
  static constexpr Guid kIID = Guid::Literal("793307D6-FE55-4055-B134-3AAFB14D0A74");

  // Called once per queuing, on the queue's thread.
  virtual void Process() = 0;
};

}  // namespace ZNK
