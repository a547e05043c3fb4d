#pragma once
// Counted reference to a framework interface (or to a class that implements one).
//
// A class that derives from several interfaces and leaves its counting to a subclass
// names the interface its references count through:
//   using ZNKCountThrough = BE::IMediaFile;
// AddRef, Release and QueryInterface of a reference to it then go to that sub-object.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "ZNK/Exception.h"
#include "ZNK/Unknown.h"

namespace ZNK {

namespace detail {
template <class I>
auto* CountingObject(I* inPointer) {
  if constexpr (requires { typename I::ZNKCountThrough; })
    return static_cast<typename I::ZNKCountThrough*>(inPointer);
  else
    return inPointer;
}
}  // namespace detail

template <class I>
class InterfaceRef {
 public:
  InterfaceRef() = default;
  InterfaceRef(std::nullptr_t) {}

  // Shares the pointer: adds a reference.
  explicit InterfaceRef(I* inPointer) : mPointer(inPointer) {
    if (mPointer) detail::CountingObject(mPointer)->AddRef();
  }

  InterfaceRef(const InterfaceRef& inOther) : mPointer(inOther.mPointer) {
    if (mPointer) detail::CountingObject(mPointer)->AddRef();
  }
  InterfaceRef(InterfaceRef&& inOther) noexcept
      : mPointer(std::exchange(inOther.mPointer, nullptr)) {}

  // Up-cast from a reference to a derived class or interface: no query needed.
  template <class J,
            std::enable_if_t<std::is_convertible_v<J*, I*> && !std::is_same_v<J, I>, int> = 0>
  InterfaceRef(const InterfaceRef<J>& inOther) : InterfaceRef(static_cast<I*>(inOther.Get())) {}

  // Query construction: asks the object for I by its interface ID; empty when it answers
  // a failure or the source is null.
  template <class J, std::enable_if_t<!std::is_convertible_v<J*, I*>, int> = 0>
  explicit InterfaceRef(const InterfaceRef<J>& inOther) {
    QueryFrom(inOther.Get());
  }
  template <class J, std::enable_if_t<!std::is_convertible_v<J*, I*>, int> = 0>
  static InterfaceRef Query(J* inObject) {
    InterfaceRef r;
    r.QueryFrom(inObject);
    return r;
  }

  ~InterfaceRef() {
    if (mPointer) detail::CountingObject(mPointer)->Release();
  }

  // Adds the new reference before releasing the old one, so self-assignment is safe.
  InterfaceRef& operator=(const InterfaceRef& inOther) {
    I* incoming = inOther.mPointer;
    if (incoming) detail::CountingObject(incoming)->AddRef();
    I* old = std::exchange(mPointer, incoming);
    if (old) detail::CountingObject(old)->Release();
    return *this;
  }
  InterfaceRef& operator=(InterfaceRef&& inOther) noexcept {
    if (this != &inOther) {
      I* old = std::exchange(mPointer, std::exchange(inOther.mPointer, nullptr));
      if (old) detail::CountingObject(old)->Release();
    }
    return *this;
  }
  InterfaceRef& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Takes over a pointer that already carries a reference (a QueryInterface answer).
  static InterfaceRef Adopt(I* inPointer) {
    InterfaceRef r;
    r.mPointer = inPointer;
    return r;
  }
  // Gives up the pointer without releasing it.
  I* Detach() { return std::exchange(mPointer, nullptr); }

  void Reset() {
    if (I* old = std::exchange(mPointer, nullptr)) detail::CountingObject(old)->Release();
  }

  I* operator->() const {
    if (!mPointer) throw NullInterfaceException();
    return mPointer;
  }
  I& operator*() const {
    if (!mPointer) throw NullInterfaceException();
    return *mPointer;
  }

  I* Get() const { return mPointer; }
  explicit operator bool() const { return mPointer != nullptr; }
  bool IsNull() const { return mPointer == nullptr; }

  template <class J>
  bool operator==(const InterfaceRef<J>& inOther) const {
    return static_cast<const void*>(mPointer) == static_cast<const void*>(inOther.Get());
  }
  bool operator==(std::nullptr_t) const { return mPointer == nullptr; }

 private:
  template <class J>
  void QueryFrom(J* inObject) {
    if (!inObject) return;
    void* out = nullptr;
    if (detail::CountingObject(inObject)->QueryInterface(I::kIID, &out) >= 0 && out)
      mPointer = static_cast<I*>(out);
  }

  I* mPointer = nullptr;
};

}  // namespace ZNK
