#include "ZNK/MixHash.h"

#include <cstdint>

#include "Pilvart/Contract.h"

namespace ZNK::MixHash {
namespace {

// A 96-bit subtract-shift-xor mix: every input bit reaches all three words.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  // clang-format off
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
  // clang-format on
}

// Bytes are read little-endian whatever the machine, so the hash does not depend on it.
inline uint32_t Word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t kGolden = 0x9e3779b9u;

}  // namespace

void MixInData(HashValue& ioHash, const void* inData, size_t inLength) {
  if (inLength == 0) return;
  PLV_INPUT_CONTRACT(inData != NULL);
  const uint8_t* p = static_cast<const uint8_t*>(inData);
  uint32_t a = ioHash.h0 + kGolden;
  uint32_t b = ioHash.h1 + kGolden;
  uint32_t c = ioHash.h2;
  size_t left = inLength;
  while (left >= 12) {
    a += Word(p);
    b += Word(p + 4);
    c += Word(p + 8);
    Mix(a, b, c);
    p += 12;
    left -= 12;
  }
  // The chunk's length goes into the low byte of c; the last bytes fill the rest.
  c += uint32_t(inLength);
  switch (left) {
    case 11:
      c += uint32_t(p[10]) << 24;
      [[fallthrough]];
    case 10:
      c += uint32_t(p[9]) << 16;
      [[fallthrough]];
    case 9:
      c += uint32_t(p[8]) << 8;
      [[fallthrough]];
    case 8:
      b += uint32_t(p[7]) << 24;
      [[fallthrough]];
    case 7:
      b += uint32_t(p[6]) << 16;
      [[fallthrough]];
    case 6:
      b += uint32_t(p[5]) << 8;
      [[fallthrough]];
    case 5:
      b += p[4];
      [[fallthrough]];
    case 4:
      a += uint32_t(p[3]) << 24;
      [[fallthrough]];
    case 3:
      a += uint32_t(p[2]) << 16;
      [[fallthrough]];
    case 2:
      a += uint32_t(p[1]) << 8;
      [[fallthrough]];
    case 1:
      a += p[0];
      [[fallthrough]];
    default:
      break;
  }
  Mix(a, b, c);
  ioHash.h0 = a;
  ioHash.h1 = b;
  ioHash.h2 = c;
}

}  // namespace ZNK::MixHash
