#pragma once
// 128-bit identifiers: class and interface IDs, unique ids, hashed identities.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Pilvart/Strings.h"

namespace ZNK {

struct Guid {
  uint32_t mData1 = 0;
  uint16_t mData2 = 0;
  uint16_t mData3 = 0;
  std::array<uint8_t, 8> mData4{};

  constexpr Guid() = default;
  constexpr Guid(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4)
      : mData1(d1), mData2(d2), mData3(d3), mData4(d4) {}

  // From "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces, any case.
  // Text that is not a Guid gives the null Guid; use TryParse to tell the two apart.
  explicit Guid(std::u16string_view inText);
  explicit Guid(std::string_view inText);
  static std::optional<Guid> TryParse(std::string_view inText);

  // For compile-time IDs: a literal that is not a Guid fails to compile.
  static consteval Guid Literal(const char* inText);

  static Guid CreateUnique();

  // 36 characters, upper-case hexadecimal, no braces.
  Pilvart::UTF16String AsString() const;
  std::string AsUTF8String() const;

  // The 16 bytes in memory order (Data1..3 little-endian, then Data4).
  std::array<uint8_t, 16> GetGUID() const;
  static Guid FromBytes(const uint8_t* inBytes16);

  constexpr bool IsNull() const { return *this == Guid(); }

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
  friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

namespace detail {
consteval int HexDigit(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : throw "not a hexadecimal digit";
}
consteval uint64_t HexField(const char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 4) | uint64_t(HexDigit(p[i]));
  return v;
}
}  // namespace detail

consteval Guid Guid::Literal(const char* inText) {
  const char* p = inText[0] == '{' ? inText + 1 : inText;
  if (p[8] != '-' || p[13] != '-' || p[18] != '-' || p[23] != '-') throw "malformed Guid";
  Guid g;
  g.mData1 = uint32_t(detail::HexField(p, 8));
  g.mData2 = uint16_t(detail::HexField(p + 9, 4));
  g.mData3 = uint16_t(detail::HexField(p + 14, 4));
  g.mData4[0] = uint8_t(detail::HexField(p + 19, 2));
  g.mData4[1] = uint8_t(detail::HexField(p + 21, 2));
  for (int i = 0; i < 6; ++i) g.mData4[2 + i] = uint8_t(detail::HexField(p + 24 + 2 * i, 2));
  return g;
}

}  // namespace ZNK

template <>
struct std::hash<ZNK::Guid> {
  size_t operator()(const ZNK::Guid& inGuid) const noexcept;
};
