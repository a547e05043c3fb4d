/*
 * Maps case code point by code point and converts between numbers and UTF-16 text. Output goes
 * through std::to_chars into a stack buffer and is then widened. Input goes the other way:
 * NumberPrefix narrows the leading number-like characters to ASCII, and std::from_chars decides
 * how much of them is a number. The functions share no state, so calls need no order.
 */
#include "Pilvart/StringUtils.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "Pilvart/Contract.h"

namespace Pilvart::utility {
namespace {

// Decodes each code point, maps it and encodes the result again. U+10400 arrives as D801 DC00,
// giving 0x10000 + (1 << 10) + 0; folded to U+10428 it leaves 0x428 above 0x10000, which is
// written as D801 DC28.
template <typename Map>
UTF16String MapCodePoints(std::u16string_view inText, Map inMap) {
  UTF16String out;
  out.reserve(inText.size());
  for (size_t i = 0; i < inText.size(); ++i) {
    char16_t unit = inText[i];
    if (unit < 0x80) {
      out.push_back(char16_t(inMap(unit)));
      continue;
    }
    char32_t cp = unit;
    // The bounds test comes before the read of the next unit, so a high surrogate at the end of
    // the text counts as unpaired.
    bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < inText.size() &&
                inText[i + 1] >= 0xDC00 && inText[i + 1] <= 0xDFFF;
    if (pair) {
      cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(inText[i + 1]) - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out.push_back(unit);  // unpaired: no code point to map
      continue;
    }
    char32_t mapped = char32_t(inMap(UChar32(cp)));
    if (mapped < 0x10000) {
      out.push_back(char16_t(mapped));
    } else {
      mapped -= 0x10000;
      out.push_back(char16_t(0xD800 + (mapped >> 10)));
      out.push_back(char16_t(0xDC00 + (mapped & 0x3FF)));
    }
  }
  return out;
}

// Widens byte by byte, which is right only for ASCII; the callers pass std::to_chars output.
UTF16String FromAscii(const char* inBegin, const char* inEnd) {
  return UTF16String(inBegin, inEnd);
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The number-shaped ASCII prefix after leading blanks; a '+' sign is dropped, since the
// conversions below do not take one.
std::string NumberPrefix(std::u16string_view inText, bool& outNegative) {
  size_t i = 0;
  while (i < inText.size() && IsSpace(inText[i])) ++i;
  outNegative = false;
  std::string out;
  if (i < inText.size() && (inText[i] == u'+' || inText[i] == u'-')) {
    outNegative = inText[i] == u'-';
    if (outNegative) out.push_back('-');
    ++i;
  }
  // Nothing but a digit or a point may follow the sign.
  if (i < inText.size() && !(inText[i] == u'.' || (inText[i] >= u'0' && inText[i] <= u'9')))
    return out;
  // Collects generously and leaves the grammar to the conversion: "1-2" is taken whole, yet reads
  // as 1. Stopping at the first other character also keeps non-ASCII units from being narrowed.
  for (; i < inText.size(); ++i) {
    char16_t c = inText[i];
    bool numberChar =
        (c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-';
    if (!numberChar) break;
    out.push_back(char(c));
  }
  return out;
}

template <typename T>
bool ParseInteger(std::u16string_view inText, T& outValue) {
  bool negative = false;
  std::string text = NumberPrefix(inText, negative);
  // Refused by the sign alone, so "-0" fails for unsigned types too.
  if (negative && std::is_unsigned_v<T>) return false;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // An empty prefix, a lone "-" and a value out of range all end here, before outValue is written.
  // "12.5" passes as 12, because the conversion stops at the point.
  if (ec != std::errc() || end == text.data()) return false;
  outValue = value;
  return true;
}

}  // namespace

UTF16String FoldCase(std::u16string_view inText) {
  return MapCodePoints(inText, [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); });
}

UTF16String ToUpperCase(std::u16string_view inText) {
  return MapCodePoints(inText, [](UChar32 c) { return u_toupper(c); });
}

UTF16String NumberToString(double inValue, int32_t inMinFractionDigits, int32_t inMaxFractionDigits,
                           uint32_t) {
  PLV_INPUT_CONTRACT(inMinFractionDigits >= 0 && inMinFractionDigits <= inMaxFractionDigits);
  PLV_INPUT_CONTRACT(inMaxFractionDigits <= 17);
  if (std::isnan(inValue)) return u"nan";
  if (std::isinf(inValue)) return inValue < 0 ? u"-inf" : u"inf";
  // Room for the longest fixed text: a sign, 309 integer digits, the point and 17 decimals make
  // 328 characters.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, inValue, std::chars_format::fixed,
                                 inMaxFractionDigits);
  if (ec != std::errc()) return UTF16String();
  std::string text(buffer, end);
  auto point = text.find('.');
  // Without a point the zeros belong to the integer, so 100 with (0, 0) must stay "100".
  if (point != std::string::npos) {
    // The length below which no zero is dropped. For 25 with (1, 2), "25.00" has its point at
    // index 2, so keep is 4 and "25.0" remains; with (0, 2) keep is 3, leaving "25.", which then
    // loses its point.
    size_t keep = point + 1 + size_t(inMinFractionDigits);
    while (text.size() > keep && text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // Tested after rounding, so small negative values count as well: -0.001 with (0, 2) becomes
  // "-0.00", then "-0", then "0".
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return FromAscii(text.data(), text.data() + text.size());
}

UTF16String IntegerToString(int64_t inValue) {
  // The longest 64-bit values take 20 characters, sign included, so the conversion cannot run out
  // of room.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, inValue);
  return FromAscii(buffer, end);
}

UTF16String UnsignedToString(uint64_t inValue) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, inValue);
  return FromAscii(buffer, end);
}

// Unlike NumberToString, this drops no zeros from fixed text and keeps the sign of a negative
// zero: 0.5 with a fixed precision of 2 gives "0.50".
UTF16String FormatDouble(double inValue, int32_t inPrecision, bool inFixed) {
  PLV_INPUT_CONTRACT(inPrecision >= 0 && inPrecision <= 17);
  if (std::isnan(inValue)) return u"nan";
  if (std::isinf(inValue)) return inValue < 0 ? u"-inf" : u"inf";
  char buffer[400];
  auto format = inFixed ? std::chars_format::fixed : std::chars_format::general;
  // "%g" treats a precision of 0 as 1.
  int precision = !inFixed && inPrecision == 0 ? 1 : inPrecision;
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, inValue, format, precision);
  if (ec != std::errc()) return UTF16String();
  return FromAscii(buffer, end);
}

bool ParseNumber(std::u16string_view inText, int64_t& outValue) {
  return ParseInteger(inText, outValue);
}

bool ParseNumber(std::u16string_view inText, uint64_t& outValue) {
  return ParseInteger(inText, outValue);
}

bool ParseNumber(std::u16string_view inText, double& outValue) {
  bool negative = false;
  std::string text = NumberPrefix(inText, negative);
  // Steps over the minus for the check only; the conversion starts at text.data() and reads the
  // sign itself.
  const char* begin = text.data() + (negative ? 1 : 0);
  const char* last = text.data() + text.size();
  // A number starts with a digit, or a point followed by one; never "inf" or "nan".
  bool starts =
      begin < last && ((*begin >= '0' && *begin <= '9') ||
                       (*begin == '.' && begin + 1 < last && begin[1] >= '0' && begin[1] <= '9'));
  if (!starts) return false;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), last, value, std::chars_format::general);
  if (ec != std::errc() || end == text.data()) return false;
  outValue = value;
  return true;
}

}  // namespace Pilvart::utility
