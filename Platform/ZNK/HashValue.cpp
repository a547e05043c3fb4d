/*
 * Feeds bytes into a HashValue through MixHash and lays out its four words as a Guid.
 */
#include "ZNK/HashValue.h"

#include <cstring>

#include "ZNK/MixHash.h"

namespace ZNK {

HashValue::HashValue(const char* inSeedText) {
  if (inSeedText) Add(inSeedText, std::strlen(inSeedText));
}

void HashValue::Add(const void* inData, size_t inLength) {
  byteCount += uint32_t(inLength);
  MixHash::MixInData(*this, inData, inLength);
}

Guid HashValue::ToGuid() const {
  Guid g;
  g.mData1 = h0;
  g.mData2 = uint16_t(h1 >> 16);
  g.mData3 = uint16_t(h1);
  for (int i = 0; i < 4; ++i) {
    // The shifts run 24, 16, 8, 0, so 0x11223344 is stored as 11, 22, 33, 44.
    g.mData4[i] = uint8_t(h2 >> (24 - 8 * i));
    g.mData4[4 + i] = uint8_t(byteCount >> (24 - 8 * i));
  }
  return g;
}

}  // namespace ZNK
