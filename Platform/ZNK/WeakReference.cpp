/*
 * Both classes reach an object's count through the broker behind a handle. LockedWeakReference
 * acquires the object when built and gives it back when destroyed, and BrokeredReferenceCount maps
 * adding and releasing a reference onto the same pair of broker calls.
 */
#include "ZNK/WeakReference.h"

namespace ZNK {

LockedWeakReference::LockedWeakReference(const ReferenceBrokerHandle& inHandle)
    : mHandle(inHandle), mObject(nullptr) {
  if (ReferenceBroker* broker = mHandle.GetBroker()) mObject = broker->AcquireObject();
  if (mObject) mObject->AddRef();
}

LockedWeakReference::~LockedWeakReference() {
  if (ReferenceBroker* broker = mHandle.GetBroker()) broker->ReleaseObject();
  if (mObject) mObject->Release();
  // mHandle goes last, as a member.
}

void LockedWeakReference::GetRef(InterfaceRef<ZNKUnknown>& outRef) const {
  outRef = InterfaceRef<ZNKUnknown>(mObject);
}

int32_t BrokeredReferenceCount::BrokeredAddRef() {
  ReferenceBroker* broker = mHandle.GetBroker();
  if (!broker) return 0;
  int32_t count = 0;
  // Called for its effect and the count; the returned pointer is not needed.
  broker->AcquireObject(&count);
  return count;
}

int32_t BrokeredReferenceCount::BrokeredRelease() {
  ReferenceBroker* broker = mHandle.GetBroker();
  if (!broker) return 0;
  int32_t count = 0;
  broker->ReleaseObject(&count);
  return count;
}

}  // namespace ZNK
