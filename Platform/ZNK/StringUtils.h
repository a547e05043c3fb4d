#pragma once
// Text in the system's multibyte code page. Here that code page is UTF-8; bytes that are
// not UTF-8 become the unpaired surrogates U+DC80-U+DCFF and go back to the same bytes, so
// text from a plug-in or a file survives a round trip unchanged (as paths do, see
// PathUtils::ToOSPath).

#include <string>
#include <string_view>

#include "Pilvart/Strings.h"

namespace ZNK {

namespace StringUtils {

Pilvart::UTF16String CodePageMultiByteToUnicode16(std::string_view inText);
// Unpaired surrogates other than U+DC80-U+DCFF have no multibyte form and become '?'.
std::string Unicode16ToCodePageMultiByte(std::u16string_view inText);
inline std::string ToMultiByte(std::u16string_view inText) {
  return Unicode16ToCodePageMultiByte(inText);
}

}  // namespace StringUtils

// 8-bit text in the code page as a string; a null pointer gives the empty string.
Pilvart::UTF16String MakeString(const char* inText);
inline Pilvart::UTF16String MakeString(std::string_view inText) {
  return StringUtils::CodePageMultiByteToUnicode16(inText);
}

}  // namespace ZNK
