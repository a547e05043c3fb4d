#pragma once
// 16-byte identity hash: three mixed words and the count of bytes mixed in. Stored
// identities (document, content-state and cache keys) derive from it, so its layout and
// its conversion to a Guid never change.

#include <cstddef>
#include <cstdint>

#include "ZNK/Guid.h"

namespace ZNK {

struct HashValue {
  uint32_t h0 = 0;
  uint32_t h1 = 0;
  uint32_t h2 = 0;
  // Kept by the caller: raised by each chunk's length before the chunk is mixed in.
  uint32_t byteCount = 0;

  constexpr HashValue() = default;
  // Seeded with a text (its bytes, no terminator); a null text gives a fresh value.
  explicit HashValue(const char* inSeedText);

  // Raises the byte count by inLength, then mixes the bytes in.
  void Add(const void* inData, size_t inLength);

  // Data1 = h0, Data2/Data3 = high/low half of h1, Data4 = h2 then the byte count, each
  // most significant byte first.
  Guid ToGuid() const;

  friend constexpr bool operator==(const HashValue&, const HashValue&) = default;
};

static_assert(sizeof(HashValue) == 16);

}  // namespace ZNK
