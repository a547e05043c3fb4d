#pragma once
// The weak-reference control block of a weak-reference-capable object, and the counted
// handle through which the object and its weak references share it.

#include <atomic>
#include <cstdint>

#include "ZNK/Unknown.h"

namespace ZNK {

// Holds the object's strong count. The count and the object pointer change only under a
// spin word; the object is destroyed after the spin word is released.
class ReferenceBroker {
 public:
  ReferenceBroker() = default;
  ReferenceBroker(const ReferenceBroker&) = delete;
  ReferenceBroker& operator=(const ReferenceBroker&) = delete;

  // Set once, with the object's root interface.
  void SetObject(ZNKUnknown* inObject);

  // Adds a strong reference and returns the object; null (and no count) once it is gone.
  // outCount, when given, receives the strong count after the call.
  ZNKUnknown* AcquireObject(int32_t* outCount = nullptr);

  // Drops a strong reference; the last one destroys the object. True when this call
  // destroyed it. outCount, when given, receives the strong count after the call.
  bool ReleaseObject(int32_t* outCount = nullptr);

 private:
  void SpinLock();
  void SpinUnlock();

  std::atomic<ZNKUnknown*> mObject{nullptr};
  int32_t mStrongCount = 0;  // guarded by mSpinWord
  std::atomic<int32_t> mSpinWord{0};
};

// A counted share of a broker. The last handle frees the broker; a handle whose object is
// gone still resolves, to null.
class ReferenceBrokerHandle {
 public:
  // Empty: no broker.
  ReferenceBrokerHandle() = default;
  // A new broker with this as its first handle.
  static ReferenceBrokerHandle Create();

  ReferenceBrokerHandle(const ReferenceBrokerHandle& inOther);
  ReferenceBrokerHandle(ReferenceBrokerHandle&& inOther) noexcept;
  // Shares the new broker before letting go of the old one.
  ReferenceBrokerHandle& operator=(const ReferenceBrokerHandle& inOther);
  ReferenceBrokerHandle& operator=(ReferenceBrokerHandle&& inOther) noexcept;
  ~ReferenceBrokerHandle() { Release(); }

  // Lets go of the broker; the handle is empty afterwards.
  void Release();

  ReferenceBroker* GetBroker() const { return mBroker; }
  bool IsNull() const { return mBroker == nullptr; }
  // The number of handles sharing the broker (0 for an empty handle).
  int32_t GetUseCount() const { return mUseCount ? mUseCount->load() : 0; }

  friend bool operator==(const ReferenceBrokerHandle& inA, const ReferenceBrokerHandle& inB) {
    return inA.mBroker == inB.mBroker;
  }

 private:
  std::atomic<int32_t>* mUseCount = nullptr;
  ReferenceBroker* mBroker = nullptr;
};

}  // namespace ZNK
