#pragma once
// Text types and conversions of the core library.

#include <cstdint>
#include <string>
#include <string_view>

namespace Pilvart {

// Paths, names and messages: UTF-16 code units.
using UTF16String = std::u16string;
// XMP values and multibyte calls: UTF-8 bytes.
using UTF8String = std::string;

// Invalid sequences are dropped; use IsValidUTF8 first where bad text must be seen as bad.
UTF16String UTF8to16(std::string_view inText);
UTF8String UTF16to8(std::u16string_view inText);
bool IsValidUTF8(std::string_view inText);
bool IsValidUTF16(std::u16string_view inText);

// Bytes 0-127 map to themselves; anything else becomes '?'.
UTF16String AsciiToUTF16(std::string_view inText);

}  // namespace Pilvart
