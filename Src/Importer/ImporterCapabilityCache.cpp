/*
 * Stores an importer's capability record, format list and handler name as values of one registry
 * key, and reads them back. One table of names and offsets drives both the capability writes and
 * reads, so the two stay in step. Format text is built one format at a time by AppendFormatText,
 * stored as bytes by WriteFormatText, and split up again by ParseFormatText inside Read. Read
 * starts with ImpDrawType, which none of the writers here stores, so the caller has to put it in
 * the key.
 */
#include "Importer/ImporterCapabilityCache.h"

#include <cstddef>
#include <cstring>

#include "Importer/ResultCodes.h"
#include "Pilvart/StringUtils.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

// Ties a value name to a byte offset in ImporterInfoRecord. FieldValue and ReadField copy four
// bytes at that offset, so a field listed here must be a 32-bit integer.
struct CachedField {
  const char16_t* mName;
  size_t mOffset;
  bool mBoolean;  // read back as 0 or 1
};

#define IMP_FIELD(name, field, boolean) \
  { u##name, offsetof(ImporterInfoRecord, field), boolean }

// In the order they are written.
constexpr CachedField kWrittenFields[] = {
    IMP_FIELD("ImpCanAsync", canAsync, true),
    IMP_FIELD("ImpKeepLoaded", keepLoaded, true),
    IMP_FIELD("ImpHasSetup", hasSetup, true),
    IMP_FIELD("ImpCanCreate", canCreate, true),
    IMP_FIELD("ImpCanSave", canSave, true),
    IMP_FIELD("ImpCanDelete", canDelete, true),
    IMP_FIELD("ImpCanCalcSizes", canCalcSizes, true),
    IMP_FIELD("ImpCanResize", canResize, true),
    IMP_FIELD("ImpAddToMenu", addToMenu, true),
    IMP_FIELD("ImpNoFile", noFile, true),
    IMP_FIELD("ImpCanDoSubsize", canDoSubsize, true),
    IMP_FIELD("ImpCanDoContinuousTime", canDoContinuousTime, true),
    IMP_FIELD("ImpCanSetupOnDblClick", setupOnDblClick, true),
    IMP_FIELD("ImpPriority", priority, false),
    IMP_FIELD("ImpCanTrim", canTrim, true),
    IMP_FIELD("ImpAvoidAudioConform", avoidAudioConform, true),
};
// Not in the table, since these two are written after the handler name and read last.
constexpr CachedField kCanCopy = IMP_FIELD("ImpCanCopy", canCopy, true);
constexpr CachedField kCanValidatePrefs = IMP_FIELD("ImpCanValidatePrefs", canValidatePrefs, true);
#undef IMP_FIELD

int32_t FieldValue(const ImporterInfoRecord& inInfo, const CachedField& inField) {
  int32_t value;
  std::memcpy(&value, reinterpret_cast<const char*>(&inInfo) + inField.mOffset, sizeof value);
  return value;
}

ZNK::Result WriteField(ZNK::RegistryKey& ioKey, const ImporterInfoRecord& inInfo,
                       const CachedField& inField) {
  return ioKey.WriteInt32(inField.mName, FieldValue(inInfo, inField));
}

// A failed read leaves the record's field as it was. For a boolean field a stored 5 comes back as
// 1, while ImpPriority keeps its 5.
ZNK::Result ReadField(const ZNK::RegistryKey& inKey, ImporterInfoRecord& ioInfo,
                      const CachedField& inField) {
  int32_t value = 0;
  ZNK::Result result = inKey.ReadInt32(inField.mName, value);
  if (result < 0) return result;
  if (inField.mBoolean) value = value != 0;
  std::memcpy(reinterpret_cast<char*>(&ioInfo) + inField.mOffset, &value, sizeof value);
  return result;
}

constexpr size_t kMaxHandlerNameUnits = 4096;

// A line that does not parse gives 0 and does not fail the whole text.
int32_t NumberOrZero(std::u16string_view inLine) {
  int32_t value = 0;
  return Pilvart::utility::ParseNumber(inLine, value) ? value : 0;
}

}  // namespace

const char16_t ImporterCapabilityCache::kImpDrawType[] = u"ImpDrawType";
const char16_t ImporterCapabilityCache::kImpHasDescription[] = u"ImpHasDescription";
const char16_t ImporterCapabilityCache::kImpDesc[] = u"ImpDesc";
const char16_t ImporterCapabilityCache::kImpAcceleratorHandler[] = u"ImpAcceleratorHandler";

ZNK::Result ImporterCapabilityCache::WriteCapabilities(ZNK::RegistryKey& ioKey,
                                                       const ImporterInfoRecord& inInfo) {
  ZNK::Result result = kMLResult_Success;
  for (const CachedField& field : kWrittenFields) {
    result = WriteField(ioKey, inInfo, field);
    if (result < 0) return result;
  }
  return result;
}

ZNK::Result ImporterCapabilityCache::WriteFormatText(ZNK::RegistryKey& ioKey,
                                                     const UTF16String& inText) {
  // With an empty text an older ImpDesc is not touched, but Read skips it while this flag is 0.
  ZNK::Result result = ioKey.WriteInt32(kImpHasDescription, inText.empty() ? 0 : 1);
  if (result < 0 || inText.empty()) return result;
  std::vector<uint8_t> bytes;
  bytes.reserve(inText.size() * 2);
  // Low byte first, whatever the machine's byte order: 0x0416 is stored as 16 04, and Read joins
  // the pair the same way.
  for (char16_t c : inText) {
    bytes.push_back(uint8_t(c & 0xff));
    bytes.push_back(uint8_t(c >> 8));
  }
  return ioKey.WriteBinary(kImpDesc, bytes.data(), bytes.size());
}

ZNK::Result ImporterCapabilityCache::WriteClosingValues(ZNK::RegistryKey& ioKey,
                                                        const UTF16String& inHandlerName,
                                                        const ImporterInfoRecord& inInfo) {
  ZNK::Result result = ioKey.WriteString(kImpAcceleratorHandler, inHandlerName);
  if (result >= 0) result = WriteField(ioKey, inInfo, kCanCopy);
  if (result >= 0) result = WriteField(ioKey, inInfo, kCanValidatePrefs);
  return result;
}

ZNK::Result ImporterCapabilityCache::Read(const ZNK::RegistryKey& inKey,
                                          const ImporterInfoRecord& inInfo, Contents& outContents) {
  // Drops formats and a handler name left from an earlier use. inInfo must not refer to
  // outContents.mInfo, which is blanked before the copy.
  outContents = Contents();
  outContents.mInfo = inInfo;
  ZNK::Result result = inKey.ReadInt32(kImpDrawType, outContents.mImporterType);
  if (result < 0) return result;
  for (const CachedField& field : kWrittenFields) {
    // The field keeps the value from inInfo. The view makes this a comparison of characters, not
    // of pointers.
    if (std::u16string_view(field.mName) == u"ImpAddToMenu") continue;  // written only
    result = ReadField(inKey, outContents.mInfo, field);
    if (result < 0) return result;
  }

  int32_t hasDescription = 0;
  result = inKey.ReadInt32(kImpHasDescription, hasDescription);
  if (result < 0) return result;
  if (hasDescription != 0) {
    std::vector<uint8_t> bytes;
    result = inKey.ReadBinary(kImpDesc, bytes, kMaxFormatTextBytes);
    if (result < 0) return result;
    // UTF-16 units are two bytes: an odd count is a damaged value.
    if (bytes.size() % 2) return ZNK::kRegistryResult_BadData;
    UTF16String text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (!ParseFormatText(text, outContents.mFormats)) return ZNK::kRegistryResult_BadData;
  }

  // A name fills at most the buffer less its terminator; a longer one is cut there.
  UTF16String handler;
  // The one optional value: a failure here is not stored in result, so mAcceleratorHandler stays
  // unset and the read goes on.
  if (inKey.ReadString(kImpAcceleratorHandler, handler, kMaxHandlerNameUnits) >= 0)
    outContents.mAcceleratorHandler = handler.substr(0, kImporterHandlerNameLength - 1);

  result = ReadField(inKey, outContents.mInfo, kCanCopy);
  if (result >= 0) result = ReadField(inKey, outContents.mInfo, kCanValidatePrefs);
  return result;
}

UTF16String ImporterCapabilityCache::WithoutLineBreaks(const UTF16String& inText) {
  UTF16String text;
  for (char16_t c : inText)
    if (c != u'\n' && c != u'\r') text += c;
  return text;
}

void ImporterCapabilityCache::AppendFormatText(UTF16String& ioText, const FileDesc& inFormat) {
  const UTF16String type = Pilvart::utility::NumberToString(inFormat.mFileType);
  ioText += type + u'\n';
  ioText += WithoutLineBreaks(inFormat.mDescription) + u'\n';
  ioText += WithoutLineBreaks(inFormat.mFilter) + u'\n';
  ioText += type + u'\n';
  ioText += Pilvart::utility::NumberToString(inFormat.mFlags) + u'\n';
}

bool ImporterCapabilityCache::ParseFormatText(std::u16string_view inText,
                                              std::vector<CachedFormat>& outFormats) {
  size_t pos = 0;
  // Gives an empty view once the text is used up. A last line without a line feed leaves pos one
  // past the size, so the end tests cannot rely on equality.
  auto nextLine = [&]() {
    if (pos >= inText.size()) return std::u16string_view();
    size_t end = inText.find(u'\n', pos);
    if (end == std::u16string_view::npos) end = inText.size();
    std::u16string_view line = inText.substr(pos, end - pos);
    pos = end + 1;
    return line;
  };
  while (pos < inText.size()) {
    // Tested before a group is read, so exactly kMaxFormats groups pass and any text after them
    // fails. Entries already in outFormats count too, as it is not cleared here.
    if (outFormats.size() == kMaxFormats) return false;
    CachedFormat cached;
    // Each call moves on one line, so these statements must keep the order in which
    // AppendFormatText writes.
    cached.mFormat.mFileType = NumberOrZero(nextLine());
    cached.mFormat.mDescription = UTF16String(nextLine());
    cached.mFormat.mFilter = UTF16String(nextLine());
    cached.mCrossReferenceType = NumberOrZero(nextLine());
    cached.mFormat.mFlags = NumberOrZero(nextLine());
    outFormats.push_back(std::move(cached));
  }
  return true;
}

}  // namespace ML
