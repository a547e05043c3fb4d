/*
 * Reads a media file's XMP into a plain record and writes edited descriptive fields back to it.
 * Both directions load the packet through ReadPacket and share one list of settable fields, which
 * serves as reading order and as the set of names a write accepts. A write checks all its input
 * before it touches the file, changes the metadata object in memory, and hands the serialised
 * packet to MetadataManager, which writes it later on its worker. Success from the write function
 * therefore means scheduled or nothing to do, not stored.
 */
#include "Importer/MediaFileMetaData.h"

#include <algorithm>
#include <memory>

#include "Importer/FileImporterMetaDataKeys.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "Metadata/CreatorAtom.h"
#include "Metadata/FileIdentities.h"
#include "Metadata/MetaDataFields.h"
#include "Metadata/MetadataManager.h"
#include "Metadata/ProjectLinkAtom.h"
#include "Metadata/TXMPMeta.h"

namespace ML {
namespace {

using Keys = FileImporterMetaDataKeys;

// A caller waits for the write: a file that stays busy fails after a few tries.
constexpr int32_t kWriteRetryLimit = 2;

// Dublin Core alt texts; every other field is a dynamic-media property.
bool IsAltText(const std::string& inName) {
  // Text and WriteMediaFileMetaData both branch on this, so a field is read from the same schema
  // it is written to.
  return inName == Keys::kDescription || inName == Keys::kTitle;
}

// The parsed metadata and whether its file may be written. mMeta is set whenever ReadPacket
// returns true, and callers dereference it without another check.
struct Read {
  std::unique_ptr<SXMPMeta> mMeta;
  bool mWritable = false;
};

bool ReadPacket(const Pilvart::UTF16String& inPath, Read& outRead) {
  MF::BinaryData packet;
  bool unreliable = true;
  if (ZNK::Failed(
          Ostravin::ReadMetadataFromPath(inPath, false, packet, &outRead.mWritable, &unreliable)))
    return false;
  try {
    // An empty packet is not an error: it becomes an empty metadata object, so a file without XMP
    // can still be given its first fields.
    outRead.mMeta = packet.IsEmpty()
                        ? std::make_unique<SXMPMeta>()
                        : std::make_unique<SXMPMeta>(reinterpret_cast<const char*>(packet.Data()),
                                                     static_cast<XMP_StringLen>(packet.Size()));
  } catch (const XMP_Error&) {
    return false;
  }
  return true;
}

std::string Text(const SXMPMeta& inMeta, const std::string& inName) {
  // Stays empty when the property is absent, so callers cannot tell a missing field from an empty
  // one.
  std::string value;
  if (IsAltText(inName))
    inMeta.GetLocalizedText(XMPSchema::DublinCore(), inName.c_str(), "", "x-default", nullptr,
                            &value, nullptr);
  else
    inMeta.GetProperty(XMPSchema::DynamicMedia(), inName.c_str(), &value, nullptr);
  return value;
}

}  // namespace

const std::vector<std::string>& GetSettableMetaDataFields() {
  // Built once, on the first call, and shared afterwards, so the returned reference stays valid
  // for callers to keep.
  static const std::vector<std::string> fields = {
      Keys::kDescription,    Keys::kTitle,    Keys::kTapeName, Keys::kAltTapeName,
      Keys::kScene,          Keys::kShotName, Keys::kShotDate, Keys::kLogComment,
      Keys::kComment,        Keys::kClient,   Keys::kGood,     Keys::kVideoCompressor,
      Keys::kAudioCompressor};
  return fields;
}

ZNK::Result ReadMediaFileMetaData(const Pilvart::UTF16String& inPath, MediaFileMetaData& outMeta) {
  Read read;
  if (!ReadPacket(inPath, read)) return kMLResult_Failed;
  const SXMPMeta& meta = *read.mMeta;
  // Filled apart from outMeta and moved over at the end, so a toolkit error halfway leaves the
  // caller's record as it was.
  MediaFileMetaData result;
  result.mWritable = read.mWritable;
  try {
    const char* dm = XMPSchema::DynamicMedia();
    // The frame size is a structure, so each member becomes its own entry, named by the property,
    // a slash and the member, such as "/w" for the width.
    for (const char* field : {"w", "h", "unit"}) {
      std::string value;
      if (meta.GetStructField(dm, Keys::kVideoFrameSize, XMPSchema::Dimensions(), field, &value,
                              nullptr))
        result.mTechnical.emplace_back(std::string(Keys::kVideoFrameSize) + "/" + field, value);
    }
    for (const char* name : {Keys::kVideoFrameRate, Keys::kPixelAspectRatio, Keys::kVideoFieldOrder,
                             Keys::kVideoAlphaMode, Keys::kAudioSampleRate, Keys::kAudioSampleType,
                             Keys::kAudioChannelType}) {
      std::string value;
      if (meta.GetProperty(dm, name, &value, nullptr)) result.mTechnical.emplace_back(name, value);
    }
    for (const std::string& name : GetSettableMetaDataFields()) {
      const std::string value = Text(meta, name);
      if (!value.empty()) result.mDescriptive.emplace_back(name, value);
    }
    // The identities an import of the file would have: from its XMP when they are
    // reliable, else those of its path and modification time.
    ZNK::Guid documentID, contentStateID;
    // Looks the file up again by path. The false means this read does not ask for missing IDs to
    // be added.
    if (GetDocumentIDAndContentStateFromPath(inPath, false, documentID, contentStateID) >= 0) {
      result.mDocumentID = documentID.AsUTF8String();
      result.mContentStateID = contentStateID.AsUTF8String();
    }
    meta.GetProperty(XMPSchema::XMPBasic(), "CreatorTool", &result.mCreatorTool, nullptr);
    std::string flags;
    CreatorAtom::ReadTexts(meta, result.mCreatorExtension, flags);
    // A file without a project link gives an empty path.
    result.mProjectPath = ProjectLinkAtom::ReadPath(meta).value_or("");
  } catch (const XMP_Error&) {
    return kMLResult_Failed;
  }
  outMeta = std::move(result);
  return 0;
}

ZNK::Result WriteMediaFileMetaData(const Pilvart::UTF16String& inPath,
                                   const MetaDataFieldList& inFields,
                                   std::function<void(int32_t)> inOnDone,
                                   std::vector<std::string>* outChanged, std::string* outError) {
  // Gives each refusal the same form: the reason goes to outError when the caller supplied one,
  // and the result is kMLResult_Failed.
  auto fail = [&](const std::string& inWhy) {
    if (outError) *outError = inWhy;
    return kMLResult_Failed;
  };
  const std::vector<std::string>& settable = GetSettableMetaDataFields();
  // The whole list is checked before the file is read, so one bad name or value rejects the
  // request and no field is changed.
  for (const auto& [name, value] : inFields) {
    if (std::find(settable.begin(), settable.end(), name) == settable.end())
      return fail("'" + name + "' is not a field that can be set");
    int64_t time = 0;
    // Empty values skip the format checks because the update functions below ignore them; they do
    // not erase a stored field.
    if (name == Keys::kShotDate && !value.empty() &&
        !MetaDataFields::XMPDateToCalendarTime(value, time))
      return fail("'" + value + "' is not a date");
    if (name == Keys::kGood && !value.empty() && value != "True" && value != "False")
      return fail("good is True or False");
  }
  Read read;
  if (!ReadPacket(inPath, read)) return fail("the file's metadata cannot be read");
  if (!read.mWritable) return fail("the file's metadata cannot be written");
  SXMPMeta& meta = *read.mMeta;
  std::vector<std::string> changed;
  std::string packet;
  ZNK::Guid documentID, contentStateID;
  try {
    MetaDataFields::RegisterPrefixes();
    for (const auto& [name, value] : inFields) {
      std::string stored = value;
      int64_t time = 0;
      // Dates are brought to UTC before they are compared and stored: 10:00 at +02:00 is stored as
      // 08:00 UTC. The same instant given in another zone then counts as no change.
      if (name == Keys::kShotDate && MetaDataFields::XMPDateToCalendarTime(value, time))
        stored = MetaDataFields::CalendarTimeToXMPDate(time);
      const bool wrote = IsAltText(name)
                             ? MetaDataFields::UpdateLocalizedText(meta, XMPSchema::DublinCore(),
                                                                   name.c_str(), stored)
                             : MetaDataFields::UpdateProperty(meta, XMPSchema::DynamicMedia(),
                                                              name.c_str(), stored);
      // A field may appear twice in the list. The later value wins, but the name is reported once.
      if (wrote && std::find(changed.begin(), changed.end(), name) == changed.end())
        changed.push_back(name);
    }
    if (outChanged) *outChanged = changed;
    // Nothing is scheduled in this case, so inOnDone is not called.
    if (changed.empty()) return kMLResult_Success;
    meta.SerializeToBuffer(&packet, 0, 0);
    // The answer is not needed: metadata without usable IDs leaves both Guids null, and the write
    // goes ahead with them.
    GetDocumentAndContentStateIDsFromXMP(&meta, documentID, contentStateID);
  } catch (const XMP_Error& e) {
    return fail(std::string("the metadata cannot be changed: ") +
                (e.GetErrMsg() ? e.GetErrMsg() : "toolkit error"));
  }
  // The limit of 2 allows three attempts at opening the file for update. The final 0 sets no
  // expected modification time, so the write is not refused because the file changed after this
  // read.
  return MetadataManager::ScheduleWrite(
      inPath, std::vector<uint8_t>(packet.begin(), packet.end()), documentID, contentStateID, false,
      [onDone = std::move(inOnDone)](int32_t inResult) {
        // The wrapper is never empty itself, so a caller that passed no callback is caught here.
        if (onDone) onDone(inResult);
      },
      kWriteRetryLimit, 0);
}

}  // namespace ML
