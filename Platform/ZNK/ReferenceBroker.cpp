/*
 * Counts strong references to one object in a broker that can outlive it, so a weak reference may
 * ask for the object and get null once it is destroyed. Two counts are at work: the broker's
 * strong count decides when the object dies, and the handles' shared use count decides when the
 * broker does. SetObject has to come before the first AcquireObject and leaves the strong count at
 * 0.
 */
#include "ZNK/ReferenceBroker.h"

#include <chrono>
#include <thread>
#include <utility>

#include "Pilvart/Contract.h"

namespace ZNK {
namespace {
constexpr const char* kSourceName = "ZNKReferenceBroker";
}

void ReferenceBroker::SpinLock() {
  // Yield the processor rather than burn it: holders keep the word for a few instructions.
  while (mSpinWord.exchange(1, std::memory_order_acquire) == 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ReferenceBroker::SpinUnlock() { mSpinWord.exchange(0, std::memory_order_release); }

void ReferenceBroker::SetObject(ZNKUnknown* inObject) {
  PLV_INPUT_CONTRACT_NAMED(inObject != NULL, kSourceName);
  PLV_INPUT_CONTRACT_NAMED(mObject == NULL, kSourceName);
  mObject.store(inObject, std::memory_order_release);
}

ZNKUnknown* ReferenceBroker::AcquireObject(int32_t* outCount) {
  SpinLock();
  ZNKUnknown* object = mObject.load(std::memory_order_relaxed);
  if (object) ++mStrongCount;
  const int32_t count = mStrongCount;
  SpinUnlock();
  if (outCount) *outCount = count;
  return object;
}

bool ReferenceBroker::ReleaseObject(int32_t* outCount) {
  if (!mObject.load(std::memory_order_acquire)) {
    if (outCount) *outCount = 0;
    return false;
  }
  SpinLock();
  ZNKUnknown* doomed = nullptr;
  // Looked up again under the lock, because another thread may have dropped the last reference
  // since the test above. From a count of 2 the object stays and 1 is reported; from a count of 1
  // the pointer is cleared before unlocking, so a later AcquireObject gets null.
  if (ZNKUnknown* object = mObject.load(std::memory_order_relaxed)) {
    if (mStrongCount-- == 1) {
      doomed = object;
      mObject.store(nullptr, std::memory_order_relaxed);
    }
  }
  const int32_t count = mStrongCount;
  SpinUnlock();
  if (outCount) *outCount = count;
  // The object's destructor may free this broker (it releases the object's handle), so
  // nothing of this is touched afterwards.
  if (doomed) delete doomed;
  return doomed != nullptr;
}

ReferenceBrokerHandle ReferenceBrokerHandle::Create() {
  ReferenceBrokerHandle h;
  h.mBroker = new ReferenceBroker;
  h.mUseCount = new std::atomic<int32_t>(1);
  return h;
}

ReferenceBrokerHandle::ReferenceBrokerHandle(const ReferenceBrokerHandle& inOther)
    : mUseCount(inOther.mUseCount), mBroker(inOther.mBroker) {
  if (mUseCount) mUseCount->fetch_add(1, std::memory_order_relaxed);
}

ReferenceBrokerHandle::ReferenceBrokerHandle(ReferenceBrokerHandle&& inOther) noexcept
    : mUseCount(std::exchange(inOther.mUseCount, nullptr)),
      mBroker(std::exchange(inOther.mBroker, nullptr)) {}

ReferenceBrokerHandle& ReferenceBrokerHandle::operator=(const ReferenceBrokerHandle& inOther) {
  // Counting up first makes self-assignment work: a use count of 1 goes to 2 and Release takes it
  // back to 1. The pointers are copied out because Release also clears inOther when it is this
  // handle.
  if (inOther.mUseCount) inOther.mUseCount->fetch_add(1, std::memory_order_relaxed);
  std::atomic<int32_t>* count = inOther.mUseCount;
  ReferenceBroker* broker = inOther.mBroker;
  Release();
  mUseCount = count;
  mBroker = broker;
  return *this;
}

ReferenceBrokerHandle& ReferenceBrokerHandle::operator=(ReferenceBrokerHandle&& inOther) noexcept {
  if (this != &inOther) {
    Release();
    mUseCount = std::exchange(inOther.mUseCount, nullptr);
    mBroker = std::exchange(inOther.mBroker, nullptr);
  }
  return *this;
}

void ReferenceBrokerHandle::Release() {
  std::atomic<int32_t>* count = std::exchange(mUseCount, nullptr);
  ReferenceBroker* broker = std::exchange(mBroker, nullptr);
  if (!count) return;
  if (count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete broker;
    delete count;
  }
}

}  // namespace ZNK
