#pragma once
// Copy-on-write holder: copies share one T until a holder locks it for writing while
// another still shares it, which gives that holder a copy of its own. Every holder of every
// type locks one process-wide critical section.

#include <atomic>
#include <cstdint>
#include <utility>

#include "Pilvart/Contract.h"
#include "ZNK/CriticalSection.h"

namespace ZNK {

class SharedObjectBase {
 public:
  // The lock of every shared object in the process.
  static CriticalSection& GetCriticalSection();

  struct TagBase {
    CriticalSection* mCriticalSection;
  };
};

template <class T>
class SharedObject : public SharedObjectBase {
 public:
  // Creates a default T, held once.
  SharedObject() {
    PLV_INPUT_CONTRACT_NAMED(mTag == NULL, kSourceName);
    mTag = new Tag{{&GetCriticalSection()}, new T(), 0};
    mTag->mUseCount.fetch_add(1, std::memory_order_relaxed);
  }

  // Shares inOther's T. Taken under the lock, since a writer may be replacing that tag.
  SharedObject(const SharedObject& inOther) {
    CriticalSectionLock lock(GetCriticalSection(), "SharedObject::SharedObject");
    mTag = inOther.mTag;
    if (mTag) mTag->mUseCount.fetch_add(1, std::memory_order_relaxed);
  }
  // Takes inOther's share and leaves it empty.
  SharedObject(SharedObject&& inOther) noexcept : mTag(std::exchange(inOther.mTag, nullptr)) {}

  SharedObject& operator=(const SharedObject& inOther) {
    Tag* old;
    {
      CriticalSectionLock lock(GetCriticalSection(), "SharedObject::operator=");
      Tag* incoming = inOther.mTag;
      if (incoming) incoming->mUseCount.fetch_add(1, std::memory_order_relaxed);
      old = std::exchange(mTag, incoming);
    }
    ReleaseTag(old);
    return *this;
  }
  SharedObject& operator=(SharedObject&& inOther) noexcept {
    if (this != &inOther) ReleaseTag(std::exchange(mTag, std::exchange(inOther.mTag, nullptr)));
    return *this;
  }

  ~SharedObject() { ReleaseTag(std::exchange(mTag, nullptr)); }

  const T& GetConst() const {
    PLV_INPUT_CONTRACT_NAMED(mTag != NULL, kSourceName);
    return *mTag->mObject;
  }
  // The shared T itself: nothing is copied. Writers that must not disturb other holders
  // call LockForWrite first.
  T& Get() {
    PLV_INPUT_CONTRACT_NAMED(mTag != NULL, kSourceName);
    return *mTag->mObject;
  }

  void Lock() const {
    PLV_INPUT_CONTRACT_NAMED(mTag != NULL, kSourceName);
    mTag->mCriticalSection->Lock("SharedObject::Lock");
  }
  void Unlock() const {
    PLV_INPUT_CONTRACT_NAMED(mTag != NULL, kSourceName);
    mTag->mCriticalSection->Unlock();
  }

  // Locks, and first gives this holder its own copy of T when another holder shares it.
  // The caller ends holding its own T, locked; Unlock releases it.
  void LockForWrite() {
    PLV_INPUT_CONTRACT_NAMED(mTag != NULL, kSourceName);
    Tag* old = mTag;
    old->mCriticalSection->Lock("SharedObject::LockForWrite");
    if (old->mUseCount.load(std::memory_order_acquire) < 2) return;
    Tag* copy;
    try {
      copy = new Tag{{old->mCriticalSection}, new T(*old->mObject), 0};
    } catch (...) {
      old->mCriticalSection->Unlock();
      throw;
    }
    mTag = copy;
    copy->mUseCount.fetch_add(1, std::memory_order_relaxed);
    copy->mCriticalSection->Lock("SharedObject::LockForWrite");
    old->mCriticalSection->Unlock();
    ReleaseTag(old);
  }

  // The number of holders sharing this T (0 when empty).
  int32_t GetUseCount() const { return mTag ? mTag->mUseCount.load(std::memory_order_acquire) : 0; }
  bool IsEmpty() const { return mTag == nullptr; }

 private:
  static constexpr const char* kSourceName = "ZNKSharedObject";

  struct Tag : TagBase {
    T* mObject;
    std::atomic<int32_t> mUseCount;
  };

  static void ReleaseTag(Tag* inTag) {
    if (inTag && inTag->mUseCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete inTag->mObject;
      delete inTag;
    }
  }

  Tag* mTag = nullptr;
};

// Holds a shared object's lock for a scope (taken for writing when asked).
template <class T>
class SharedObjectLock {
 public:
  explicit SharedObjectLock(SharedObject<T>& inObject, bool inForWrite = false)
      : mObject(inObject) {
    if (inForWrite)
      mObject.LockForWrite();
    else
      mObject.Lock();
  }
  ~SharedObjectLock() { mObject.Unlock(); }
  SharedObjectLock(const SharedObjectLock&) = delete;
  SharedObjectLock& operator=(const SharedObjectLock&) = delete;

 private:
  SharedObject<T>& mObject;
};

}  // namespace ZNK
