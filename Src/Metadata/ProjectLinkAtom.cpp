/*
 * Keeps the link from a media file to the project it came from in two forms, as XMP properties and
 * as a fixed-size binary record. ProjectLinkAtom reads and writes the properties, and ToRecord
 * turns them into a record. The C functions below fill in, check, byte-swap and load such records
 * without touching XMP. Text is UTF-8 in both forms, and the two project path functions convert it
 * to and from UTF-16 for the host.
 */
#include "Metadata/ProjectLinkAtom.h"

#include <cstring>

#include "Importer/EmbeddedAtoms.h"
#include "Metadata/TXMPUtils.h"
#include "Metadata/XMPStartup.h"

namespace ML {
namespace {

// The position is the number stored as projectType, so "still" is 1. Reordering would change the
// meaning of existing records, and the loop in ReadType has to cover the same four entries.
const char* const kTypeNames[] = {"movie", "still", "audio", "custom"};

std::string PathField() {
  std::string path;
  SXMPUtils::ComposeStructFieldPath(kXMP_NS_CreatorAtom, "windowsAtom", kXMP_NS_CreatorAtom,
                                    "uncProjectPath", &path);
  return path;
}

std::string TypeField() {
  std::string path;
  SXMPUtils::ComposeStructFieldPath(XMPSchema::DynamicMedia(), "projectRef",
                                    XMPSchema::DynamicMedia(), "type", &path);
  return path;
}

// The longest prefix of at most inBytes that does not split a UTF-8 sequence.
size_t Utf8Prefix(const std::string& inText, size_t inBytes) {
  if (inText.size() <= inBytes) return inText.size();
  // The text is longer than inBytes here, so inText[end] exists. Stepping back over continuation
  // bytes ends on a lead byte, which is left out: for 61 C3 A9 and a limit of 2, end goes from 2
  // to 1 and only 61 is kept.
  size_t end = inBytes;
  while (end > 0 && (static_cast<unsigned char>(inText[end]) & 0xC0) == 0x80) --end;
  return end;
}

int32_t Swap32(int32_t inValue) {
  return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(inValue)));
}
int16_t Swap16(int16_t inValue) {
  return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(inValue)));
}

}  // namespace

// An absent property gives no value, while a present but empty one gives an empty string; ToRecord
// fails only for the first.
std::optional<std::string> ProjectLinkAtom::ReadPath(const SXMPMeta& inMeta) {
  std::string path;
  if (!inMeta.GetProperty(kXMP_NS_CreatorAtom, PathField().c_str(), &path, nullptr)) return {};
  return path;
}

void ProjectLinkAtom::Write(SXMPMeta& ioMeta, const std::string& inPath, const char* inType) {
  ioMeta.SetProperty(XMPSchema::DynamicMedia(), TypeField().c_str(), std::string(inType));
  ioMeta.SetProperty(kXMP_NS_CreatorAtom, PathField().c_str(), inPath);
}

std::optional<int32_t> ProjectLinkAtom::ReadType(const SXMPMeta& inMeta) {
  std::string type;
  if (!inMeta.GetProperty(XMPSchema::DynamicMedia(), TypeField().c_str(), &type, nullptr))
    return {};
  for (int32_t i = 0; i < 4; ++i)
    if (type == kTypeNames[i]) return i;
  return {};
}

// Without a path it returns false before ioRecord is touched.
bool ProjectLinkAtom::ToRecord(const SXMPMeta& inMeta, ProjectLinkAtomRecord& ioRecord) {
  const std::optional<std::string> path = ReadPath(inMeta);
  if (!path) return false;
  EMBED_InitializeProjectLinkAtom(&ioRecord);
  // Zeroed first: a shorter path ends at a terminator, whatever the caller's record held.
  std::memset(ioRecord.projectPath, 0, sizeof ioRecord.projectPath);
  std::memcpy(ioRecord.projectPath, path->data(), Utf8Prefix(*path, sizeof ioRecord.projectPath));
  // Initialisation leaves projectType alone, so with a missing or unknown type the caller's value
  // stays.
  if (const std::optional<int32_t> type = ReadType(inMeta)) ioRecord.projectType = *type;
  return true;
}

void EmbedProjectPath(__XMPMeta__* inXMP, const Pilvart::UTF16String& inProjectPath) {
  if (!inXMP) return;
  // The wrapper refers to the caller's XMP object, so the change lands there.
  SXMPMeta meta(inXMP);
  ProjectLinkAtom::Write(meta, Pilvart::UTF16to8(inProjectPath));
}

Pilvart::UTF16String GetEmbeddedProjectPath(__XMPMeta__* inXMP) {
  if (!inXMP) return {};
  const std::optional<std::string> path = ProjectLinkAtom::ReadPath(SXMPMeta(inXMP));
  return path ? Pilvart::UTF8to16(*path) : Pilvart::UTF16String();
}

}  // namespace ML

extern "C" {

int32_t EMBED_InitializeProjectLinkAtom(ProjectLinkAtomRecord* ioRecord) {
  if (!ioRecord) return kEMBED_NullRecord;
  ioRecord->magic = kProjectLinkAtomMagic;
  ioRecord->size = sizeof(ProjectLinkAtomRecord);
  ioRecord->majorVersion = 1;
  ioRecord->minorVersion = 0;
  ioRecord->reserved16 = 0;
  ioRecord->reserved32 = 0;
  ioRecord->projectPath[0] = 0;
  return kEMBED_Success;
}

// Compares in host byte order: a record of the other order must be swapped first, as its major
// version 1 would read as 256. The minor version is not compared.
int32_t EMBED_ValidateProjectLinkAtom(const ProjectLinkAtomRecord* inRecord) {
  if (!inRecord) return kEMBED_NullRecord;
  if (inRecord->magic != kProjectLinkAtomMagic) return kEMBED_BadMagic;
  if (inRecord->majorVersion != 1) return kEMBED_BadVersion;
  return kEMBED_Success;
}

int32_t EMBED_SwapProjectLinkAtom(ProjectLinkAtomRecord* ioRecord) {
  if (!ioRecord) return kEMBED_NullRecord;
  ioRecord->magic = ML::Swap32(ioRecord->magic);
  ioRecord->size = ML::Swap32(ioRecord->size);
  ioRecord->majorVersion = ML::Swap16(ioRecord->majorVersion);
  ioRecord->minorVersion = ML::Swap16(ioRecord->minorVersion);
  ioRecord->reserved16 = ML::Swap16(ioRecord->reserved16);
  ioRecord->reserved32 = ML::Swap32(ioRecord->reserved32);
  return kEMBED_Success;
}

void EMBED_SwapPixelAspectRatioAtom(PixelAspectRatioAtomRecord* ioRecord) {
  if (!ioRecord) return;
  ioRecord->type = ML::Swap32(ioRecord->type);
  ioRecord->size = ML::Swap32(ioRecord->size);
  ioRecord->majorVersion = ML::Swap16(ioRecord->majorVersion);
  ioRecord->minorVersion = ML::Swap16(ioRecord->minorVersion);
  ioRecord->numerator = ML::Swap32(ioRecord->numerator);
  ioRecord->denominator = ML::Swap32(ioRecord->denominator);
}

// A short buffer gives the same result as a null pointer and leaves outRecord alone. Copying lets
// inBytes have any alignment, but a record that then fails validation has already overwritten
// outRecord.
int32_t EMBED_ReadProjectLinkAtom(const void* inBytes, size_t inSize,
                                  ProjectLinkAtomRecord* outRecord) {
  if (!inBytes || !outRecord || inSize < sizeof(ProjectLinkAtomRecord)) return kEMBED_NullRecord;
  std::memcpy(outRecord, inBytes, sizeof(ProjectLinkAtomRecord));
  return EMBED_ValidateProjectLinkAtom(outRecord);
}

}  // extern "C"
