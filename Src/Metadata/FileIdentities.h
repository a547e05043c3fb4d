#pragma once
// A media file's identities: its document ID (which file) and its content-state ID (which
// state of its content). Both come from the file's XMP when it carries usable IDs, otherwise
// from a hash of the path and the modification time, so every file has stable IDs.

#include <cstdint>
#include <string_view>

#include "Metadata/TXMPMeta.h"
#include "Pilvart/Strings.h"
#include "ZNK/Guid.h"
#include "ZNK/Result.h"

namespace ML {

// The null Guid for empty text; else the Guid of a hash value seeded with the text's bytes.
ZNK::Guid HashTextToGuid(std::string_view inText);

// From the media-management "DocumentID" and the change ID of the "/content" part (the
// document ID again when that part has none and nothing is unsaved). 0, or -1 with both
// outputs null when the metadata holds no usable IDs (a null object included).
int32_t GetDocumentAndContentStateIDsFromXMP(const SXMPMeta* inMeta, ZNK::Guid& outDocumentID,
                                             ZNK::Guid& outContentStateID);

// The identities of a file without usable XMP IDs: the document ID from the path, the
// content-state ID from the path and the modification time (a file time). Answers 0.
int32_t MakeFallbackDocumentAndContentStateIDs(const Pilvart::UTF16String& inPath,
                                               int64_t inModificationTime, ZNK::Guid& outDocumentID,
                                               ZNK::Guid& outContentStateID);

// The identities of the file at the path: from its XMP when the metadata read gives
// reliable IDs, else the fallback. kMLResult_FileNotFound, with the outputs untouched, when
// nothing exists at the path; 0 otherwise.
ZNK::Result GetDocumentIDAndContentStateFromPath(const Pilvart::UTF16String& inPath,
                                                 bool inAddMissingIDs, ZNK::Guid& outDocumentID,
                                                 ZNK::Guid& outContentStateID);

}  // namespace ML
