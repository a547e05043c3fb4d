#include "ZNK/ImmutableString.h"

namespace ZNK {

ImmutableString::ImmutableString(std::string_view inText) {
  if (!inText.empty()) mText = std::make_shared<const std::string>(inText);
}

ImmutableString ImmutableString::CreateStatic(const char* inText) {
  return ImmutableString(inText ? std::string_view(inText) : std::string_view());
}

}  // namespace ZNK
