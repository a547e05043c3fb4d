#pragma once
// UTF-16 text streams. The standard library has no character-class or number facets for
// char16_t, so these streams carry text only: std::endl throws std::bad_cast and inserting
// or extracting a number fails. End lines with EndLine and make number text with
// Pilvart::utility::NumberToString / ParseNumber.

#include <ostream>
#include <sstream>

namespace Pilvart {

using UTF16OStream = std::basic_ostream<char16_t>;
using UTF16OStringStream = std::basic_ostringstream<char16_t>;
using UTF16IStringStream = std::basic_istringstream<char16_t>;

// Writes a line end and flushes, as std::endl would.
inline UTF16OStream& EndLine(UTF16OStream& inStream) {
  inStream.put(u'\n');
  inStream.flush();
  return inStream;
}

}  // namespace Pilvart
