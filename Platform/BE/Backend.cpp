#include "BE/Backend.h"

#include <mutex>
#include <utility>

namespace BE {
namespace {

struct BackendSlot {
  std::mutex mLock;
  BackendRef mBackend;
};

BackendSlot& Slot() {
  static BackendSlot sSlot;
  return sSlot;
}

}  // namespace

BackendRef GetBackend() {
  std::lock_guard<std::mutex> lock(Slot().mLock);
  return Slot().mBackend;
}

void SetBackend(BackendRef inBackend) {
  BackendRef previous;
  {
    std::lock_guard<std::mutex> lock(Slot().mLock);
    previous = std::exchange(Slot().mBackend, std::move(inBackend));
  }
  // Released outside the lock: its destructor may call anything.
}

}  // namespace BE
