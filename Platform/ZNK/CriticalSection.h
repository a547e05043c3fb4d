#pragma once
// The framework's lock: recursive, so a thread that holds it may take it again. Each
// acquisition names its site (the operation that takes it); the outermost holder's site is
// kept for diagnosis.

#include <atomic>
#include <mutex>

namespace ZNK {

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Lock(const char* inSite = nullptr);
  // Never waits: true when the lock was taken (or taken again by its holder).
  bool TryLock(const char* inSite = nullptr);
  void Unlock();

  // The site of the outermost acquisition while the lock is held, else null.
  const char* GetSite() const { return mSite.load(std::memory_order_acquire); }

 private:
  void Entered(const char* inSite);

  std::recursive_mutex mMutex;
  int mDepth = 0;  // touched only by the holder
  std::atomic<const char*> mSite{nullptr};
};

// Holds the lock for a scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& inSection, const char* inSite = nullptr)
      : mSection(inSection) {
    mSection.Lock(inSite);
  }
  ~CriticalSectionLock() { mSection.Unlock(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& mSection;
};

// Tries the lock once, without waiting; holds it for the scope when it got it.
class CriticalSectionTryLock {
 public:
  explicit CriticalSectionTryLock(CriticalSection& inSection, const char* inSite = nullptr)
      : mSection(inSection), mLocked(inSection.TryLock(inSite)) {}
  ~CriticalSectionTryLock() {
    if (mLocked) mSection.Unlock();
  }
  CriticalSectionTryLock(const CriticalSectionTryLock&) = delete;
  CriticalSectionTryLock& operator=(const CriticalSectionTryLock&) = delete;

  bool IsLocked() const { return mLocked; }
  explicit operator bool() const { return mLocked; }

 private:
  CriticalSection& mSection;
  bool mLocked;
};

}  // namespace ZNK
