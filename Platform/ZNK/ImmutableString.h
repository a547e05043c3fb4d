#pragma once
// A UTF-16 text that never changes once made (station names and the like): cheap to copy,
// since copies share one buffer, and compared by content.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "Pilvart/Strings.h"

namespace ZNK {

class ImmutableString {
 public:
  // The empty text.
  ImmutableString() = default;
  explicit ImmutableString(std::u16string_view inText);
  // From UTF-8.
  explicit ImmutableString(std::string_view inText);

  // For texts known at build time (names of stations, messages); null gives the empty text.
  static ImmutableString CreateStatic(const char16_t* inText);
  static ImmutableString CreateStatic(const char* inText);

  const Pilvart::UTF16String& Get() const { return mText ? *mText : Empty(); }
  // The framework's string type, for calls that take one.
  operator const Pilvart::UTF16String&() const { return Get(); }
  Pilvart::UTF8String ToUTF8() const { return Pilvart::UTF16to8(Get()); }
  size_t size() const { return Get().size(); }
  bool empty() const { return Get().empty(); }

  friend bool operator==(const ImmutableString& inA, const ImmutableString& inB) {
    return inA.mText == inB.mText || inA.Get() == inB.Get();
  }
  friend auto operator<=>(const ImmutableString& inA, const ImmutableString& inB) {
    return inA.Get() <=> inB.Get();
  }

 private:
  static const Pilvart::UTF16String& Empty();

  std::shared_ptr<const Pilvart::UTF16String> mText;
};

}  // namespace ZNK

template <>
struct std::hash<ZNK::ImmutableString> {
  size_t operator()(const ZNK::ImmutableString& inText) const noexcept {
    return std::hash<std::u16string_view>()(inText.Get());
  }
};
