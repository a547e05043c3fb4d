#pragma once
#include <cstdint>

namespace ZNK {

// Every operation answers a signed 32-bit result; the top bit set means failure.
using Result = int32_t;

constexpr Result kSuccess = 0;
constexpr Result kGenericFailure = static_cast<Result>(0x80000000u);
constexpr Result kInterfaceNotSupported = static_cast<Result>(0xa00a0001u);

constexpr bool Failed(Result inResult) { return inResult < 0; }
constexpr bool Succeeded(Result inResult) { return inResult >= 0; }

}  // namespace ZNK
