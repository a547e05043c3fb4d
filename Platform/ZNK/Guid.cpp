/*
 * Converts Guids between text, their four fields and 16 bytes, creates random ones and hashes
 * them. TryParse is the one runtime parser: both text constructors use it and turn its failure
 * into the null Guid. GetGUID and FromBytes are inverses and fix the byte order that CreateUnique
 * and the hash build on.
 */
#include "ZNK/Guid.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace ZNK {
namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller must make sure that inPos + inDigits lies within the text; TryParse does so by
// checking the length first. Each digit shifts the value by four bits, so "1F" gives 1, then 31.
bool ReadHex(std::string_view inText, size_t inPos, int inDigits, uint64_t& outValue) {
  outValue = 0;
  for (int i = 0; i < inDigits; ++i) {
    int d = Hex(inText[inPos + i]);
    if (d < 0) return false;
    outValue = (outValue << 4) | uint64_t(d);
  }
  return true;
}

}  // namespace

std::optional<Guid> Guid::TryParse(std::string_view inText) {
  // Braces are removed only as a pair; text with a single brace has 37 characters and fails the
  // next test.
  if (inText.size() == 38 && inText.front() == '{' && inText.back() == '}')
    inText = inText.substr(1, 36);
  if (inText.size() != 36) return std::nullopt;
  if (inText[8] != '-' || inText[13] != '-' || inText[18] != '-' || inText[23] != '-')
    return std::nullopt;
  Guid g;
  uint64_t v;
  if (!ReadHex(inText, 0, 8, v)) return std::nullopt;
  g.mData1 = uint32_t(v);
  if (!ReadHex(inText, 9, 4, v)) return std::nullopt;
  g.mData2 = uint16_t(v);
  if (!ReadHex(inText, 14, 4, v)) return std::nullopt;
  g.mData3 = uint16_t(v);
  for (int i = 0; i < 2; ++i) {
    if (!ReadHex(inText, 19 + 2 * i, 2, v)) return std::nullopt;
    g.mData4[i] = uint8_t(v);
  }
  for (int i = 0; i < 6; ++i) {
    if (!ReadHex(inText, 24 + 2 * i, 2, v)) return std::nullopt;
    g.mData4[2 + i] = uint8_t(v);
  }
  return g;
}

Guid::Guid(std::string_view inText) : Guid(TryParse(inText).value_or(Guid())) {}

Guid::Guid(std::u16string_view inText) {
  std::string narrow;
  narrow.reserve(inText.size());
  // Each unit becomes one character, so the length is kept, and '?' is no hexadecimal digit, so
  // non-ASCII text cannot parse.
  for (char16_t c : inText) narrow.push_back(c < 0x80 ? char(c) : '?');
  *this = TryParse(narrow).value_or(Guid());
}

Guid Guid::CreateUnique() {
  // One engine per thread, seeded on first use, needs no lock.
  static thread_local std::mt19937_64 sEngine{std::random_device{}()};
  uint64_t a = sEngine(), b = sEngine();
  uint8_t bytes[16];
  std::memcpy(bytes, &a, 8);
  std::memcpy(bytes + 8, &b, 8);
  // FromBytes makes byte 7 the high half of Data3, so 0xAB here becomes 0x4B and the third text
  // group starts with 4.
  bytes[7] = uint8_t((bytes[7] & 0x0F) | 0x40);  // version 4 (Data3 high nibble)
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // variant
  return FromBytes(bytes);
}

std::string Guid::AsUTF8String() const {
  // 36 characters and the terminator.
  char buf[37];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", mData1, mData2,
                mData3, mData4[0], mData4[1], mData4[2], mData4[3], mData4[4], mData4[5], mData4[6],
                mData4[7]);
  return std::string(buf, 36);
}

Pilvart::UTF16String Guid::AsString() const { return Pilvart::AsciiToUTF16(AsUTF8String()); }

std::array<uint8_t, 16> Guid::GetGUID() const {
  std::array<uint8_t, 16> out{};
  // Shifting makes the order independent of the machine: 0x11223344 is stored as 44, 33, 22, 11.
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(mData1 >> (8 * i));
  out[4] = uint8_t(mData2);
  out[5] = uint8_t(mData2 >> 8);
  out[6] = uint8_t(mData3);
  out[7] = uint8_t(mData3 >> 8);
  for (int i = 0; i < 8; ++i) out[8 + i] = mData4[i];
  return out;
}

Guid Guid::FromBytes(const uint8_t* inBytes16) {
  Guid g;
  g.mData1 = uint32_t(inBytes16[0]) | uint32_t(inBytes16[1]) << 8 | uint32_t(inBytes16[2]) << 16 |
             uint32_t(inBytes16[3]) << 24;
  g.mData2 = uint16_t(inBytes16[4] | inBytes16[5] << 8);
  g.mData3 = uint16_t(inBytes16[6] | inBytes16[7] << 8);
  for (int i = 0; i < 8; ++i) g.mData4[i] = inBytes16[8 + i];
  return g;
}

}  // namespace ZNK

size_t std::hash<ZNK::Guid>::operator()(const ZNK::Guid& inGuid) const noexcept {
  // Equal Guids give equal bytes, and therefore equal hashes.
  auto b = inGuid.GetGUID();
  uint64_t x, y;
  std::memcpy(&x, b.data(), 8);
  std::memcpy(&y, b.data() + 8, 8);
  return size_t(x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2)));
}
