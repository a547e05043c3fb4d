/*
 * Keeps one process-wide count of starts over stops behind a mutex. Nothing else is started or
 * stopped here, and a stop at 0 is refused before the count changes.
 */
#include "AudioSupport/AudioSupport.h"

#include <mutex>

#include "ZNK/Result.h"

namespace ML::AudioSupport {

namespace {
std::mutex sLock;
int32_t sInitializeCount = 0;
}  // namespace

int32_t Initialize() {
  std::lock_guard lock(sLock);
  ++sInitializeCount;
  return ZNK::kSuccess;
}

int32_t Shutdown() {
  std::lock_guard lock(sLock);
  if (sInitializeCount == 0) return ZNK::kGenericFailure;
  --sInitializeCount;
  return ZNK::kSuccess;
}

int32_t GetInitializeCount() {
  std::lock_guard lock(sLock);
  return sInitializeCount;
}

}  // namespace ML::AudioSupport
