#pragma once
// Base for framework objects: counts references and answers QueryInterface for the
// interfaces it lists (and for ZNKUnknown). A class that answers more IDs (its class ID,
// a sub-object) overrides QueryInterface and falls back to the base.

#include <atomic>
#include <tuple>
#include <utility>

#include "ZNK/InterfaceRef.h"

namespace ZNK {

namespace detail {

// The sub-object of inSelf that answers inIID among the listed interfaces (the first
// listed one for ZNKUnknown), or null.
template <class... Interfaces, class Self>
void* FindListedInterface(Self* inSelf, const Guid& inIID) {
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  if (inIID == ZNKUnknown::kIID) return static_cast<ZNKUnknown*>(static_cast<First*>(inSelf));
  void* found = nullptr;
  ((!found && inIID == Interfaces::kIID ? (void)(found = static_cast<Interfaces*>(inSelf))
                                        : (void)0),
   ...);
  return found;
}

}  // namespace detail

template <class... Interfaces>
class Object : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "an object implements at least one interface");

 public:
  int32_t AddRef() override { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t Release() override {
    int32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override {
    if (!outInterface) return kInterfaceNotSupported;
    *outInterface = detail::FindListedInterface<Interfaces...>(this, inIID);
    if (!*outInterface) return kInterfaceNotSupported;
    AddRef();
    return kSuccess;
  }

  // The root interface of this object (the first listed interface's).
  ZNKUnknown* GetUnknown() { return static_cast<ZNKUnknown*>(static_cast<First*>(this)); }

 protected:
  Object() = default;
  ~Object() override = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

 private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  std::atomic<int32_t> mRefCount{0};
};

// Creates an object and hands out the first reference.
template <class T, class... Args>
InterfaceRef<T> MakeObject(Args&&... inArgs) {
  return InterfaceRef<T>(new T(std::forward<Args>(inArgs)...));
}

}  // namespace ZNK
