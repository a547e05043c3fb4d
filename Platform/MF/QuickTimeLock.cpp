/*
 * Pairs one process-wide recursive mutex with a per-thread count of live lock objects, so a thread
 * can ask whether it holds the lock without touching the mutex.
 */
#include "MF/QuickTimeLock.h"

#include <mutex>

namespace MF {
namespace {

std::recursive_mutex& TheLock() {
  static std::recursive_mutex sLock;
  return sLock;
}

thread_local int tDepth = 0;

}  // namespace

QuickTimeLock::QuickTimeLock() {
  TheLock().lock();
  ++tDepth;
}

QuickTimeLock::~QuickTimeLock() {
  --tDepth;
  TheLock().unlock();
}

bool QuickTimeLock::IsHeldByCurrentThread() { return tDepth > 0; }

}  // namespace MF
