#pragma once
// One process-wide object of a class, built in static storage on first use and destroyed
// in it by its last release.
//
// The reference count is also the existence marker: it rests at kAbsentCount while no
// object exists, and a getter that finds it negative builds the object under the
// singleton's lock. The count then equals the references held plus the getters in flight,
// so a last release that races a getter either sees the getter's increment and leaves the
// object alone, or wins and destroys it while the getter waits on the lock to build a new
// one. Construction and destruction never overlap.
//
// The class forwards its AddRef and Release here and lets only this template construct
// and destroy it:
//   int32_t AddRef() override { return OstravinSingleton<Pool>::AddRef(); }
//   int32_t Release() override { return OstravinSingleton<Pool>::Release(); }
//   friend class OstravinSingleton<Pool>;
// A singleton used from more than one library is instantiated once, in the library that
// owns it (an explicit instantiation in its source, `extern template` in its header).

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "ZNK/CriticalSection.h"
#include "ZNK/InterfaceRef.h"

namespace ML {

template <class T>
class OstravinSingleton {
 public:
  // Must exceed the number of getters that can run at once.
  static constexpr int32_t kAbsentCount = -10'000'000;

  // The object, built when it does not exist, with one reference for the caller.
  static ZNK::InterfaceRef<T> Get();

  // The object's own counting; both answer the count after the change.
  static int32_t AddRef();
  static int32_t Release();

  // Guards construction and destruction; created on first use, freed at unload.
  static ZNK::CriticalSection& GetLock();

  // The raw count, for diagnosis: negative while no object exists.
  static int32_t GetCount();

 private:
  struct alignas(T) Storage {
    unsigned char mBytes[sizeof(T)];
  };
  struct LockHolder {
    ~LockHolder();
  };

  static T* Object();

  static Storage sStorage;
  static std::atomic<int32_t> sCount;
  static std::atomic<ZNK::CriticalSection*> sLock;
  static LockHolder sLockHolder;
};

template <class T>
constinit typename OstravinSingleton<T>::Storage OstravinSingleton<T>::sStorage{};
template <class T>
constinit std::atomic<int32_t> OstravinSingleton<T>::sCount{kAbsentCount};
template <class T>
constinit std::atomic<ZNK::CriticalSection*> OstravinSingleton<T>::sLock{nullptr};
template <class T>
typename OstravinSingleton<T>::LockHolder OstravinSingleton<T>::sLockHolder;

template <class T>
T* OstravinSingleton<T>::Object() {
  return std::launder(reinterpret_cast<T*>(sStorage.mBytes));
}

template <class T>
ZNK::InterfaceRef<T> OstravinSingleton<T>::Get() {
  // This increment holds the object (or keeps a racing last release from destroying it)
  // until the caller's own reference is added below.
  if (sCount.fetch_add(1, std::memory_order_acq_rel) + 1 < 0) {
    ZNK::CriticalSectionLock lock(GetLock(), "OstravinSingleton::Get");
    if (sCount.load(std::memory_order_acquire) < 0) {
      try {
        ::new (static_cast<void*>(sStorage.mBytes)) T();
      } catch (...) {
        sCount.fetch_sub(1, std::memory_order_acq_rel);
        throw;
      }
      sCount.fetch_add(-kAbsentCount, std::memory_order_acq_rel);
    }
  }
  ZNK::InterfaceRef<T> result(Object());
  sCount.fetch_sub(1, std::memory_order_acq_rel);
  return result;
}

template <class T>
int32_t OstravinSingleton<T>::AddRef() {
  return sCount.fetch_add(1, std::memory_order_acq_rel) + 1;
}

template <class T>
int32_t OstravinSingleton<T>::Release() {
  const int32_t left = sCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left != 0) return left;
  ZNK::CriticalSectionLock lock(GetLock(), "OstravinSingleton::Release");
  // A getter that came in since the decrement has raised the count: it keeps the object.
  int32_t expected = 0;
  if (sCount.compare_exchange_strong(expected, kAbsentCount, std::memory_order_acq_rel)) {
    Object()->~T();
    std::memset(sStorage.mBytes, 0, sizeof(sStorage.mBytes));
  }
  return 0;
}

template <class T>
ZNK::CriticalSection& OstravinSingleton<T>::GetLock() {
  (void)&sLockHolder;
  ZNK::CriticalSection* lock = sLock.load(std::memory_order_acquire);
  if (!lock) {
    auto* fresh = new ZNK::CriticalSection;
    if (sLock.compare_exchange_strong(lock, fresh, std::memory_order_acq_rel))
      lock = fresh;
    else
      delete fresh;  // another thread published first; lock holds its section
  }
  return *lock;
}

template <class T>
int32_t OstravinSingleton<T>::GetCount() {
  return sCount.load(std::memory_order_acquire);
}

template <class T>
OstravinSingleton<T>::LockHolder::~LockHolder() {
  // A release after this (a reference left in a static) makes a fresh lock.
  delete sLock.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace ML
