#pragma once
// Extensions named by a filter text such as "*.avi;*.mov", the way a user reads it.

#include <vector>

#include "Pilvart/Strings.h"

namespace ML {

// One extension per ';'-separated item, with its leading dot and its case as written:
// blanks around an item are dropped, one leading '*' is dropped, a missing dot is added.
// Empty items, and items that are only a dot or still hold a wildcard, name no extension.
// So "*.avi; *.mov;;mpg;*" gives .avi, .mov and .mpg.
std::vector<Pilvart::UTF16String> ExtensionsFromFilterText(const Pilvart::UTF16String& inFilter);

}  // namespace ML
