#pragma once
// Case mapping and number text of the core library. None of it depends on the process
// locale: the same input gives the same text on every machine.

#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Pilvart/Strings.h"

namespace Pilvart::utility {

// For comparisons that ignore case. Every code point is mapped by the Unicode simple case
// folding (ASCII A-Z become a-z; beyond ASCII, for example U+00C9 becomes U+00E9 and U+0391
// becomes U+03B1), so the length in code points never changes; an unpaired surrogate is kept
// as it stands.
UTF16String FoldCase(std::u16string_view inText);

// Every code point mapped by the Unicode simple upper-case mapping (a-z become A-Z; beyond
// ASCII, for example U+00E9 becomes U+00C9; U+00DF has no single upper-case code point and
// stays). Unpaired surrogates are kept.
UTF16String ToUpperCase(std::u16string_view inText);

// Decimal text of a floating value with '.' as the separator: rounded to
// inMaxFractionDigits digits after the point, then trailing zeros dropped down to
// inMinFractionDigits digits (no point at all when that leaves none). 23.976023976 with
// (1, 3) gives "23.976", 25 with (1, 2) gives "25.0". No flags are defined yet; pass 0.
// A negative zero is written without its sign; infinities and NaN as "inf", "-inf", "nan".
UTF16String NumberToString(double inValue, int32_t inMinFractionDigits, int32_t inMaxFractionDigits,
                           uint32_t inFlags);

// Plain decimal text of an integer ("%li" / "%lu").
UTF16String IntegerToString(int64_t inValue);
UTF16String UnsignedToString(uint64_t inValue);

template <std::integral T>
UTF16String NumberToString(T inValue) {
  if constexpr (std::is_signed_v<T>)
    return IntegerToString(int64_t(inValue));
  else
    return UnsignedToString(uint64_t(inValue));
}

// What a stream would write for a floating value: with inFixed, inPrecision digits after
// the point; otherwise the shortest of fixed and scientific notation with inPrecision
// significant digits ("%g"). Always '.' as the separator.
UTF16String FormatDouble(double inValue, int32_t inPrecision, bool inFixed);

// Reads a number from the start of a text as a stream extraction would: leading white
// space is skipped, then the longest number that follows is read and the rest of the text
// ignored. False, with the output untouched, when no number starts there or the value does
// not fit the type. Unsigned types accept no sign.
bool ParseNumber(std::u16string_view inText, int64_t& outValue);
bool ParseNumber(std::u16string_view inText, uint64_t& outValue);
bool ParseNumber(std::u16string_view inText, double& outValue);

// Narrower integer types, with the same rules and a range check.
template <std::integral T>
bool ParseNumber(std::u16string_view inText, T& outValue) requires(!std::same_as<T, int64_t> &&
                                                                   !std::same_as<T, uint64_t> &&
                                                                   !std::same_as<T, bool>) {
  using Wide = std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>;
  Wide wide = 0;
  if (!ParseNumber(inText, wide)) return false;
  if (!std::in_range<T>(wide)) return false;
  outValue = T(wide);
  return true;
}

}  // namespace Pilvart::utility
