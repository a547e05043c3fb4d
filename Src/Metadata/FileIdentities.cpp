/*
 * Works out two Guids for a media file, one for the document and one for the state of its content.
 * The path entry point reads the file's XMP packet, takes the IDs from it when the read calls them
 * reliable, and otherwise hashes the path and modification time. Both routes end in a
 * ZNK::HashValue. Its input bytes and their order are part of each identity, so a change to either
 * gives the same file new IDs.
 */
#include "Metadata/FileIdentities.h"

#include <cstring>
#include <string>
#include <vector>

#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "MF/BinaryData.h"
#include "Metadata/MetadataManager.h"
#include "Metadata/TXMPDocOps.h"
#include "ZNK/File.h"
#include "ZNK/HashValue.h"
#include "ZNK/PathUtils.h"

namespace ML {
namespace {

// Separate seeds keep the two fallback hashes apart even though both take in the same path.
constexpr char kDocumentIDSeed[] = "This is a hash for XMP document ID.";
constexpr char kContentStateIDSeed[] = "This is a hash for XMP content state ID.";
// The lengths leave out the terminating zero that sizeof counts, because only the text itself is
// hashed.
static_assert(sizeof kDocumentIDSeed - 1 == 35 && sizeof kContentStateIDSeed - 1 == 40);

// UTF-16 code units, least significant byte first, so that stored identities do not depend
// on the machine.
void AddPath(ZNK::HashValue& ioHash, const Pilvart::UTF16String& inPath) {
  std::vector<uint8_t> bytes;
  bytes.reserve(inPath.size() * 2);
  for (char16_t unit : inPath) {
    // The unit U+20AC is added as the bytes AC 20.
    bytes.push_back(uint8_t(unit & 0xff));
    bytes.push_back(uint8_t(unit >> 8));
  }
  ioHash.Add(bytes.data(), bytes.size());
}

void AddFileTime(ZNK::HashValue& ioHash, int64_t inTime) {
  uint8_t bytes[8];
  // The shifts work on the unsigned bit pattern, so a negative time also yields eight definite
  // bytes. A time of 258 gives 02 01 and six zeros.
  uint64_t bits = uint64_t(inTime);
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(bits >> (8 * i));
  ioHash.Add(bytes, sizeof bytes);
}

// The metadata read behind the path identities. Start-up's read-metadata hook takes its
// place once the host installs one.
}  // namespace

ZNK::Guid HashTextToGuid(std::string_view inText) {
  if (inText.empty()) return ZNK::Guid();
  ZNK::HashValue hash;
  hash.Add(inText.data(), inText.size());
  return hash.ToGuid();
}

int32_t GetDocumentAndContentStateIDsFromXMP(const SXMPMeta* inMeta, ZNK::Guid& outDocumentID,
                                             ZNK::Guid& outContentStateID) {
  // Cleared before the first check, so each early return of -1 leaves both outputs null.
  outDocumentID = ZNK::Guid();
  outContentStateID = ZNK::Guid();
  if (!inMeta) return -1;
  try {
    std::string documentID;
    if (!inMeta->GetProperty(XMPSchema::MediaManagement(), "DocumentID", &documentID, nullptr) ||
        documentID.empty())
      return -1;
    ZNK::Guid document = HashTextToGuid(documentID);

    // Shares the caller's tree; the document operations only read it here.
    SXMPMeta meta(*inMeta);
    SXMPDocOps doc;
    doc.OpenXMP(&meta, "", 0);
    std::string changeID;
    ZNK::Guid contentState;
    // A stored change ID wins. Without one, unsaved changes mean the content state is unknown, and
    // only an unchanged document may lend its own ID.
    if (doc.GetPartChangeID("/content", &changeID) && !changeID.empty())
      contentState = HashTextToGuid(changeID);
    else if (doc.IsDirty())
      return -1;
    else
      contentState = document;
    // Assigned only once both values are known, so a caller never sees one ID without the other.
    outDocumentID = document;
    outContentStateID = contentState;
    return 0;
  } catch (...) {
    outDocumentID = ZNK::Guid();
    outContentStateID = ZNK::Guid();
    return -1;
  }
}

int32_t MakeFallbackDocumentAndContentStateIDs(const Pilvart::UTF16String& inPath,
                                               int64_t inModificationTime, ZNK::Guid& outDocumentID,
                                               ZNK::Guid& outContentStateID) {
  ZNK::HashValue document;
  document.Add(kDocumentIDSeed, sizeof kDocumentIDSeed - 1);
  AddPath(document, inPath);
  outDocumentID = document.ToGuid();

  ZNK::HashValue contentState;
  contentState.Add(kContentStateIDSeed, sizeof kContentStateIDSeed - 1);
  // Time goes in only here: touching a file changes its content-state ID but keeps its document
  // ID, while renaming it changes both.
  AddFileTime(contentState, inModificationTime);
  AddPath(contentState, inPath);
  outContentStateID = contentState.ToGuid();
  return 0;
}

ZNK::Result GetDocumentIDAndContentStateFromPath(const Pilvart::UTF16String& inPath,
                                                 bool inAddMissingIDs, ZNK::Guid& outDocumentID,
                                                 ZNK::Guid& outContentStateID) {
  if (!ZNK::PathUtils::ExistsOnDisk(inPath)) return kMLResult_FileNotFound;

  MF::BinaryData packet;
  bool writable = false;
  // Starts as true, so a read that does not set the flag counts as unreliable.
  bool idsUnreliable = true;
  ZNK::Result read =
      Ostravin::ReadMetadataFromPath(inPath, inAddMissingIDs, packet, &writable, &idsUnreliable);
  if (read >= 0 && !idsUnreliable) {
    try {
      SXMPMeta meta;
      if (!packet.IsEmpty())
        meta = SXMPMeta(reinterpret_cast<const char*>(packet.Data()), packet.Size());
      // A failure here leaves null outputs, which the fallback below then overwrites.
      if (GetDocumentAndContentStateIDsFromXMP(&meta, outDocumentID, outContentStateID) >= 0)
        return 0;
    } catch (...) {
      // A packet that does not parse has no IDs to give.
    }
  }

  int64_t modificationTime = 0;
  ZNK::File::GetLastModificationTime(inPath, modificationTime);
  return MakeFallbackDocumentAndContentStateIDs(inPath, modificationTime, outDocumentID,
                                                outContentStateID);
}

}  // namespace ML
