#pragma once
// Functions that the host hands to the ML foundation library for its own use.

#include "Pilvart/Strings.h"
#include "ZNK/Guid.h"
#include "ZNK/Result.h"

namespace ML::MLFoundation {

// Answers the document and content-state IDs of a media file (path, add-missing-IDs flag,
// document ID out, content-state ID out).
using GetDocumentIDAndContentStateFromPathFunction =
    ZNK::Result (*)(const Pilvart::UTF16String& inPath, bool inAddMissingIDs,
                    ZNK::Guid& outDocumentID, ZNK::Guid& outContentStateID);

// Replaces any earlier function; null removes it.
void RegisterGetDocumentIDAndContentStateFromPathFunction(
    GetDocumentIDAndContentStateFromPathFunction inFunction);
// Null until one is registered.
GetDocumentIDAndContentStateFromPathFunction GetRegisteredDocumentIDAndContentStateFunction();

}  // namespace ML::MLFoundation
