/*
 * Converts between UTF-8 and UTF-16 through Boost.Locale and checks both encodings by hand. The
 * conversions do not report bad input, so a caller that must notice it runs the matching check
 * first. Empty text converts to empty text and counts as valid.
 */
#include "Pilvart/Strings.h"

#include <boost/locale/encoding_utf.hpp>

namespace Pilvart {

UTF16String UTF8to16(std::string_view inText) {
  return boost::locale::conv::utf_to_utf<char16_t>(inText.data(), inText.data() + inText.size());
}

UTF8String UTF16to8(std::u16string_view inText) {
  return boost::locale::conv::utf_to_utf<char>(inText.data(), inText.data() + inText.size());
}

bool IsValidUTF8(std::string_view inText) {
  const auto* p = reinterpret_cast<const unsigned char*>(inText.data());
  const auto* end = p + inText.size();
  while (p < end) {
    unsigned char c = *p;
    int extra;
    uint32_t cp;
    if (c < 0x80) {
      ++p;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
      // 0x20AC.
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The smallest code point that needs each length, indexed by extra. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

bool IsValidUTF16(std::u16string_view inText) {
  for (size_t i = 0; i < inText.size(); ++i) {
    char16_t c = inText[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= inText.size() || inText[i + 1] < 0xDC00 || inText[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

UTF16String AsciiToUTF16(std::string_view inText) {
  UTF16String out;
  out.reserve(inText.size());
  for (char c : inText) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // this cast.
    auto u = static_cast<unsigned char>(c);
    out.push_back(u < 0x80 ? char16_t(u) : u'?');
  }
  return out;
}

}  // namespace Pilvart
