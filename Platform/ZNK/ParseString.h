#pragma once
// Filling numbered placeholders of a message text.

#include <vector>

#include "Pilvart/Strings.h"

namespace ZNK {

// Every "%n" of the text (n from 1 to 9) becomes value n; "%%" becomes one '%'; a '%'
// followed by anything else stays as it is. Values are inserted as they stand: a '%' in a
// value starts no placeholder. False, with outText empty, when the text names a value that
// was not given.
bool ParseString(const Pilvart::UTF16String& inText,
                 const std::vector<Pilvart::UTF16String>& inValues, Pilvart::UTF16String& outText);

}  // namespace ZNK
