#include "ZNK/CriticalSection.h"

namespace ZNK {

void CriticalSection::Entered(const char* inSite) {
  if (mDepth++ == 0) mSite.store(inSite ? inSite : "", std::memory_order_release);
}

void CriticalSection::Lock(const char* inSite) {
  mMutex.lock();
  Entered(inSite);
}

bool CriticalSection::TryLock(const char* inSite) {
  if (!mMutex.try_lock()) return false;
  Entered(inSite);
  return true;
}

void CriticalSection::Unlock() {
  if (--mDepth == 0) mSite.store(nullptr, std::memory_order_release);
  mMutex.unlock();
}

}  // namespace ZNK
