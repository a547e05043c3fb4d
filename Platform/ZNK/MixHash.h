#pragma once
// The framework's byte hash: deterministic and seedless, the same on every run and build,
// since identities derived from it are stored in files.

#include <cstddef>

#include "ZNK/HashValue.h"

namespace ZNK::MixHash {

// Mixes inLength bytes into h0..h2 of ioHash (the byte count is the caller's). Zero
// bytes leave the value unchanged.
void MixInData(HashValue& ioHash, const void* inData, size_t inLength);

}  // namespace ZNK::MixHash
