/*
 * Builds the shared buffer behind an immutable text. UTF-8 input is converted first and then takes
 * the UTF-16 constructor.
 */
#include "ZNK/ImmutableString.h"

namespace ZNK {

ImmutableString::ImmutableString(std::u16string_view inText) {
  // Empty input allocates nothing: mText stays null and Get() answers the shared Empty() text.
  if (!inText.empty()) mText = std::make_shared<const Pilvart::UTF16String>(inText);
}

ImmutableString::ImmutableString(std::string_view inText)
    : ImmutableString(std::u16string_view(Pilvart::UTF8to16(inText))) {}

ImmutableString ImmutableString::CreateStatic(const char16_t* inText) {
  return ImmutableString(inText ? std::u16string_view(inText) : std::u16string_view());
}

ImmutableString ImmutableString::CreateStatic(const char* inText) {
  return ImmutableString(inText ? std::string_view(inText) : std::string_view());
}

const Pilvart::UTF16String& ImmutableString::Empty() {
  static const Pilvart::UTF16String sEmpty;
  return sEmpty;
}

}  // namespace ZNK
