/*
 * Folds a type name into its message id, byte by byte.
 */
#include "ZNK/Message.h"

namespace ZNK {

MessageID HashMessageTypeNameToMessageID(std::string_view inTypeName) {
  constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
  constexpr uint64_t kPrime = 0x100000001b3ull;
  uint64_t hash = kOffsetBasis;
  for (char c : inTypeName) {
    // The cast keeps a negative char from sign-extending into the upper hash bits.
    hash ^= static_cast<uint8_t>(c);
    hash *= kPrime;
  }
  return hash;
}

}  // namespace ZNK
