#pragma once
// Weak references: objects whose strong count lives in a reference broker, so that
// registries can hold them without keeping them alive and resolve them later.

#include <type_traits>
#include <utility>

#include "ZNK/Object.h"
#include "ZNK/ReferenceBroker.h"

namespace ZNK {

struct IWeakReferenceCapable : ZNKUnknown {
  static constexpr Guid kIID = Guid::Literal("F30494F3-AFD0-4490-94B8-0ED6670526FF");
  // A new handle on the object's broker: a weak reference.
  virtual ReferenceBrokerHandle GetWeakReference() = 0;
};

// Resolves a weak reference for its lifetime: while it exists the object, when it was
// still alive, cannot die.
class LockedWeakReference {
 public:
  explicit LockedWeakReference(const ReferenceBrokerHandle& inHandle);
  ~LockedWeakReference();
  LockedWeakReference(const LockedWeakReference&) = delete;
  LockedWeakReference& operator=(const LockedWeakReference&) = delete;

  // The object, or an empty reference when it was already gone.
  void GetRef(InterfaceRef<ZNKUnknown>& outRef) const;
  // The object queried for I.
  template <class I>
  void GetRef(InterfaceRef<I>& outRef) const {
    InterfaceRef<ZNKUnknown> object;
    GetRef(object);
    outRef = InterfaceRef<I>(object);
  }

 private:
  ReferenceBrokerHandle mHandle;
  ZNKUnknown* mObject;
};

// Counting through the broker, for weak-reference-capable classes: the class's AddRef and
// Release forward here, and MakeWeakObject attaches the broker. Being a base, it lets go
// of its handle after the class's own members are gone.
class BrokeredReferenceCount {
 public:
  void AttachWeakReference(const ReferenceBrokerHandle& inHandle) { mHandle = inHandle; }
  const ReferenceBrokerHandle& GetBrokerHandle() const { return mHandle; }

  // Before a broker is attached (inside the constructor) these count nothing and answer 0.
  int32_t BrokeredAddRef();
  int32_t BrokeredRelease();

 protected:
  BrokeredReferenceCount() = default;
  ~BrokeredReferenceCount() = default;
  BrokeredReferenceCount(const BrokeredReferenceCount&) = delete;
  BrokeredReferenceCount& operator=(const BrokeredReferenceCount&) = delete;

 private:
  ReferenceBrokerHandle mHandle;
};

// Like ZNK::Object, for classes that list IWeakReferenceCapable among their interfaces.
template <class... Interfaces>
class WeakObject : public Interfaces..., public BrokeredReferenceCount {
  static_assert((std::is_same_v<Interfaces, IWeakReferenceCapable> || ...),
                "a weak object lists ZNK::IWeakReferenceCapable");

 public:
  int32_t AddRef() override { return BrokeredAddRef(); }
  int32_t Release() override { return BrokeredRelease(); }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override {
    if (!outInterface) return kInterfaceNotSupported;
    *outInterface = detail::FindListedInterface<Interfaces...>(this, inIID);
    if (!*outInterface) return kInterfaceNotSupported;
    AddRef();
    return kSuccess;
  }
  ReferenceBrokerHandle GetWeakReference() override { return GetBrokerHandle(); }

  ZNKUnknown* GetUnknown() { return static_cast<ZNKUnknown*>(static_cast<First*>(this)); }

 protected:
  WeakObject() = default;
  ~WeakObject() override = default;

 private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
};

namespace detail {
template <class T>
ZNKUnknown* WeakRoot(T* inObject) {
  if constexpr (requires { inObject->GetUnknown(); })
    return inObject->GetUnknown();
  else
    return static_cast<IWeakReferenceCapable*>(inObject);
}
}  // namespace detail

// Creates a weak-reference-capable object (a class with BrokeredReferenceCount, its
// AddRef and Release forwarded there) and hands out its first strong reference.
template <class T, class... Args>
InterfaceRef<T> MakeWeakObject(Args&&... inArgs) {
  ReferenceBrokerHandle creator = ReferenceBrokerHandle::Create();
  T* object = new T(std::forward<Args>(inArgs)...);
  creator.GetBroker()->SetObject(detail::WeakRoot(object));
  object->AttachWeakReference(creator);
  return InterfaceRef<T>(object);
}

}  // namespace ZNK
