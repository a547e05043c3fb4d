#include "ZNK/StringUtils.h"

#include "ZNK/PathUtils.h"

namespace ZNK {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

Pilvart::UTF16String StringUtils::CodePageMultiByteToUnicode16(std::string_view inText) {
  return PathUtils::FromOSPath(inText);
}

std::string StringUtils::Unicode16ToCodePageMultiByte(std::u16string_view inText) {
  std::string out;
  out.reserve(inText.size());
  size_t start = 0;  // of the run of proper UTF-16 not yet converted
  auto flush = [&](size_t inEnd) { out += Pilvart::UTF16to8(inText.substr(start, inEnd - start)); };
  for (size_t i = 0; i < inText.size(); ++i) {
    const char16_t c = inText[i];
    if (IsHighSurrogate(c) && i + 1 < inText.size() && IsLowSurrogate(inText[i + 1])) {
      ++i;
      continue;
    }
    if (!IsHighSurrogate(c) && !IsLowSurrogate(c)) continue;
    flush(i);
    out += c >= 0xDC80 && c <= 0xDCFF ? char(c - 0xDC00) : '?';
    start = i + 1;
  }
  flush(inText.size());
  return out;
}

Pilvart::UTF16String MakeString(const char* inText) {
  return inText ? MakeString(std::string_view(inText)) : Pilvart::UTF16String();
}

}  // namespace ZNK
