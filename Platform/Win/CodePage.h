#pragma once
// Multibyte text here is UTF-8, which has no double-byte lead bytes: a scan that steps over
// lead and trail bytes treats every byte as one character.

#include <cstdint>

namespace Win {

constexpr bool IsDBCSLeadByte(uint8_t) { return false; }

}  // namespace Win
