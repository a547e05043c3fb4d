// The file importer's BE::IMediaMetaData operations: raw blobs exchanged with the plug-in,
// the XMP packet and its write-back, the atoms and the technical and descriptive fields.

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>

#include "BE/Backend.h"
#include "BE/IVideoSource.h"
#include "BE/MediaInfoMessages.h"
#include "Importer/AudioImporterStream.h"
#include "Importer/EmbeddedAtoms.h"
#include "Importer/FileImporter.h"
#include "Importer/IMediaInfoFactory.h"
#include "Importer/ImporterInstance.h"
#include "Importer/Ostravin.h"
#include "Importer/UnquietPeriodGuard.h"
#include "Importer/VideoImporterStream.h"
#include "Metadata/CreatorAtom.h"
#include "Metadata/MetadataManager.h"
#include "Metadata/ProjectLinkAtom.h"
#include "Pelluna/SDKErrors.h"
#include "Pilvart/Config.h"
#include "PluginSupport/SDKConversions.h"
#include "SDK/ImporterEntry.h"
#include "SDK/ImporterMetaData.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/Exception.h"
#include "ZNK/PathUtils.h"
#include "ZNK/Timecode.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

const char16_t kFileBusyText[] =
    u"$$$/Lumbrix/MediaLayer/Importer/FileBusy=The file is busy, and couldn't be updated.";

// Starts the record for one metadata call. Zeroing leaves byteCount at 0 and buffer at null, which
// turns the first get call into a question about size; the set path fills both in afterwards.
ImporterMetaDataRecord BlobRecord(IImporterInstance& inInstance,
                                  const MF::BinaryData& inPrivateData, uint32_t inKey) {
  ImporterMetaDataRecord record;
  std::memset(&record, 0, sizeof record);
  record.privateData = inInstance.GetPrivateData();
  // The record holds a borrowed pointer, so inPrivateData must outlive the call. Empty private
  // data goes over as null rather than as a pointer to nothing.
  record.privateInstanceBytes =
      inPrivateData.IsEmpty() ? nullptr : const_cast<uint8_t*>(inPrivateData.Data());
  record.key = inKey;
  return record;
}

// The text of the metadata, or the empty text when there is none.
std::string Serialize(const SXMPMeta* inMeta) {
  // The toolkit can throw while serializing, and nothing is caught here, so callers wrap this in a
  // try block.
  std::string packet;
  if (inMeta) inMeta->SerializeToBuffer(&packet, 0, 0);
  return packet;
}

}  // namespace

// --- plug-in blobs ---

ZNK::Result FileImporter::GetPlugInMetaData(const MF::BinaryData& inPrivateData, uint32_t inKey,
                                            MF::BinaryData& outBytes) {
  // Cleared first, so the early returns below can't leave a previous blob in the caller's hands.
  outBytes.Clear();
  // An installed mGet replaces the whole exchange: no period, no importer lock and no size limit
  // apply to it.
  if (mPlugInMetaDataCalls.mGet) return mPlugInMetaDataCalls.mGet(inKey, outBytes);
  if (!GetMetaDataCapable()) return kMLResult_ImporterUnsupported;
  std::vector<ImporterInstanceRef> instances = GetInstances();
  if (instances.empty()) return kMLResult_ImporterUnsupported;
  // Periods begin before the importer lock is taken and end after it is released.
  std::vector<std::unique_ptr<UnquietPeriodGuard>> periods;
  for (const ImporterInstanceRef& instance : instances) {
    periods.push_back(std::make_unique<UnquietPeriodGuard>(instance, 0));
    // Returning here destroys the vector, which ends the periods already begun for earlier
    // instances.
    if (!periods.back()->Succeeded()) return periods.back()->GetResult();
  }
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "FileImporter::GetPlugInMetaData");
  IImporterInstance& first = *instances[0];
  ImporterMetaDataRecord record = BlobRecord(first, inPrivateData, inKey);
  // The exchange takes two calls. This one has no buffer and learns the size from byteCount; the
  // second, on the same record, fills a buffer of that size. Both go to the first instance,
  // although all instances are held in their periods meanwhile.
  ZNK::Result result = first.CallModuleSelector(inPrivateData, kImporterSelectorGetMetaData,
                                                &record, ZNK::Guid(), 0);
  // Remembered for the importer, so a later request stops at the capability test above without
  // starting periods or calling the plug-in.
  if (result == kMLResult_ImporterUnsupported) SetMetaDataCapable(false);
  if (ZNK::Failed(result)) return result;
  // No bytes is a success with an empty blob. Callers that need data must test for emptiness as
  // well as for failure.
  if (record.byteCount == 0) return kMLResult_Success;
  // Checked before the allocation below, because the size comes from the plug-in and would
  // otherwise decide how much memory is claimed.
  if (record.byteCount > kMaxPlugInMetaDataBytes) return kMLResult_ImporterGeneralError;
  // Kept apart from the record, since the second call may change byteCount and the check after it
  // needs the size that was really allocated.
  const uint32_t size = record.byteCount;
  std::vector<uint8_t> bytes(size);
  record.buffer = bytes.data();
  result = first.CallModuleSelector(inPrivateData, kImporterSelectorGetMetaData, &record,
                                    ZNK::Guid(), 0);
  if (ZNK::Failed(result)) return result;
  // The plug-in may have written fewer bytes than it asked for, never more.
  if (record.byteCount > size || record.buffer != bytes.data())
    return kMLResult_ImporterGeneralError;
  outBytes = MF::BinaryData(bytes.data(), record.byteCount);
  return result;
}

ZNK::Result FileImporter::SetPlugInMetaData(const MF::BinaryData& inPrivateData, uint32_t inKey,
                                            const MF::BinaryData& inBytes) {
  // As with the getter, an installed mSet takes over completely; the file isn't released and no
  // instance is quieted on that path.
  if (mPlugInMetaDataCalls.mSet) return mPlugInMetaDataCalls.mSet(inKey, inBytes);
  ImporterInstanceRef first = GetInstance(0);
  if (!first) return kMLResult_ImporterUnsupported;
  // The file is let go before the plug-in is asked to write to it. This comes before the period
  // begins, so the quieting inside isn't done under this method's own period or lock.
  ReleaseFileForWrite();
  ZNK::Result pluginResult = kMLResult_Success;
  {
    UnquietPeriodGuard period(first, 1);
    if (!period.Succeeded()) return period.GetResult();
    ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "FileImporter::SetPlugInMetaData");
    // The record's buffer pointer isn't const, so the plug-in is given a private copy and can't
    // alter the caller's blob through it. The copy lives until the call has returned.
    std::vector<uint8_t> bytes(inBytes.Data(), inBytes.Data() + inBytes.Size());
    ImporterMetaDataRecord record = BlobRecord(*first, inPrivateData, inKey);
    record.byteCount = static_cast<uint32_t>(bytes.size());
    record.buffer = bytes.empty() ? nullptr : bytes.data();
    pluginResult = first->CallModuleSelector(inPrivateData, kImporterSelectorSetMetaData, &record,
                                             ZNK::Guid(), 0);
  }
  // The block above has ended, so the importer lock is released and then the period is over before
  // the instances are asked to go quiet again.
  ZNK::Result result = kMLResult_Success;
  for (const ImporterInstanceRef& instance : GetInstances()) result = instance->QuietIfPossible(1);
  // A plug-in that did not take the blob must not be reported as having taken it.
  if (ZNK::Failed(pluginResult)) return pluginResult;
  return ZNK::Failed(result) ? kMLResult_UnsupportedFileType : result;
}

void FileImporter::ReleaseFileForWrite() {
  // Two holders are dealt with in turn: first the backend's file manager, if there is one, is
  // asked to release the path, then this importer's own instances are quieted. A missing backend
  // or manager simply skips the first step. Nothing is reported back, so callers go on either way.
  if (BE::BackendRef backend = BE::GetBackend()) {
    if (ZNK::InterfaceRef<BE::IMediaFileManager> manager = backend->GetMediaFileManager()) {
      bool released = false;
      manager->ReleaseMediaFile(GetFilePath(), released);
    }
  }
  for (const ImporterInstanceRef& instance : GetInstances()) instance->QuietSynchronous(1, 1000);
}

// --- the packet ---

ZNK::Result FileImporter::GetXMPPacket(MF::BinaryData& outPacket) {
  try {
    // Serializing happens under the lock, so the packet is one consistent state of the metadata
    // and not a mix of two updates.
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    const std::string packet = Serialize(mFileData.GetConst().mMetadata.get());
    // Empty text means the file has no metadata object; callers see a failure rather than an empty
    // packet.
    if (packet.empty()) return kMLResult_Failed;
    outPacket = MF::BinaryData(packet.data(), packet.size());
    return kMLResult_Success;
  } catch (...) {
    return kMLResult_Failed;
  }
}

ZNK::Result FileImporter::ReplaceXMPPacket(const MF::BinaryData& inPacket) {
  // Parsing comes first and without the lock. A packet the toolkit rejects throws here and returns
  // a failure while the importer still has its old metadata. An empty packet isn't an error: it
  // replaces the metadata with a new, empty object.
  std::shared_ptr<SXMPMeta> metadata;
  try {
    metadata = inPacket.IsEmpty()
                   ? std::make_shared<SXMPMeta>()
                   : std::make_shared<SXMPMeta>(reinterpret_cast<const char*>(inPacket.Data()),
                                                static_cast<XMP_StringLen>(inPacket.Size()));
  } catch (...) {
    return kMLResult_Failed;
  }
  {
    // The lock is taken with true here, as at the other places in these methods that go through
    // Get() to change the data; plain readers use GetConst().
    ZNK::SharedObjectLock<FileData> lock(mFileData, true);
    mFileData.Get().mMetadata = std::move(metadata);
    mFileData.Get().mIDsUnreliable = false;
  }
  // SaveMetaData takes the data lock itself, so the one above has to end with its block. The new
  // metadata stays in memory even when the save fails.
  return SaveMetaData();
}

bool FileImporter::IsMetaDataWritable() {
  bool writable = false;
  {
    // The lock covers only the flag. The test of the file itself runs after it is released, so a
    // slow file system doesn't hold up other users of the data.
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    writable = mFileData.GetConst().mMetadataWritable;
  }
  return writable && !ZNK::PathUtils::IsReadOnly(GetFilePath());
}

void FileImporter::OnMetaDataWriteDone(int32_t inResult) {
  // Passed to ScheduleWrite as its completion callback. SaveMetaData may have returned long
  // before, so a late failure can't be returned and is left as the SDK error string instead.
  if (ZNK::Failed(inResult))
    SDKErrors::SetSDKErrorString(Pilvart::config::Localizer::Get(kFileBusyText));
}

ZNK::Result FileImporter::SaveMetaData() {
  // A file that can't be written counts as a success: the metadata in memory stays changed and no
  // write is scheduled. Callers can't tell from the result whether anything will reach the file.
  if (!IsMetaDataWritable()) return kMLResult_Success;
  ReleaseFileForWrite();
  std::string packet;
  ZNK::Guid documentID, contentStateID;
  {
    // The packet and both identifiers are copied under one lock so that they belong to the same
    // state. The lock ends before the write is scheduled.
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    const FileData& data = mFileData.GetConst();
    try {
      packet = Serialize(data.mMetadata.get());
    } catch (...) {
      return kMLResult_Failed;
    }
    documentID = data.mDocumentID;
    contentStateID = data.mContentStateID;
  }
  if (packet.empty()) return kMLResult_Failed;
  // Success means that the write was accepted, not that it is finished; its outcome arrives in
  // OnMetaDataWriteDone. The packet is handed over as its own vector, so later changes to the
  // metadata don't touch it.
  const ZNK::Result result = MetadataManager::ScheduleWrite(
      GetFilePath(), std::vector<uint8_t>(packet.begin(), packet.end()), documentID, contentStateID,
      true, &FileImporter::OnMetaDataWriteDone, -1, 0);
  if (ZNK::Failed(result)) {
    SDKErrors::SetSDKErrorString(Pilvart::config::Localizer::Get(kFileBusyText));
  } else {
    ZNK::SharedObjectLock<FileData> lock(mFileData, true);
    mFileData.Get().mIDsUnreliable = false;
  }
  return result;
}

// --- raw metadata ---

ZNK::Result FileImporter::GetMetaData(const MF::BinaryData& inPrivateData, int32_t inType,
                                      uint32_t inKey, MF::BinaryData& outBytes) {
  // Type 0 asks the plug-in for the blob under inKey, and type 1 returns the XMP packet and
  // ignores the key. Other types fail.
  if (inType == 0) {
    MF::BinaryData blob;
    const ZNK::Result result = GetPlugInMetaData(inPrivateData, inKey, blob);
    // An absent blob leaves outBytes as the caller had it while still returning success, unlike
    // GetPlugInMetaData, which clears its output.
    if (ZNK::Succeeded(result) && !blob.IsEmpty()) outBytes = blob;
    return result;
  }
  if (inType == 1) return GetXMPPacket(outBytes);
  return kMLResult_Failed;
}

ZNK::Result FileImporter::SetMetaData(const MF::BinaryData& inPrivateData, int32_t inType,
                                      uint32_t inKey, const MF::BinaryData& inBytes) {
  ZNK::Result result = kMLResult_Failed;
  if (inType == 0)
    result = SetPlugInMetaData(inPrivateData, inKey, inBytes);
  else if (inType == 1)
    result = ReplaceXMPPacket(inBytes);
  // Listeners hear of a change only if it was taken. A new packet for a read-only file counts too,
  // because the metadata in memory has changed even though nothing is written.
  if (ZNK::Succeeded(result)) PostToStation(BE::MediaMetaDataChangedMessage());
  return result;
}

// --- atoms ---

ZNK::Result FileImporter::GetCreatorAtom(const MF::BinaryData&, CreatorAtomRecord* outRecord) {
  if (!outRecord) return kMLResult_Failed;
  // Held to the end of the method, because meta is a bare pointer into the shared data and is used
  // again for the creator tool below.
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  const SXMPMeta* meta = mFileData.GetConst().mMetadata.get();
  std::string extension, flags;
  try {
    if (!meta || !CreatorAtom::ReadTexts(*meta, extension, flags))
      return kMLResult_ImporterGeneralError;
  } catch (const XMP_Error&) {
    return kMLResult_ImporterGeneralError;
  }
  // Both texts need room for a terminating zero, so a text as long as its field is already too
  // long: a field of 8 bytes takes 7 characters. The test precedes the first write, so a text that
  // doesn't fit leaves the caller's record untouched.
  if (extension.size() >= sizeof outRecord->extension ||
      flags.size() >= sizeof outRecord->invocationFlags)
    return kMLResult_ImporterGeneralError;
  std::memset(outRecord->extension, 0, sizeof outRecord->extension);
  std::memset(outRecord->invocationFlags, 0, sizeof outRecord->invocationFlags);
  std::memcpy(outRecord->extension, extension.data(), extension.size());
  std::memcpy(outRecord->invocationFlags, flags.data(), flags.size());
  CR8R_InitializeCreatorAtom(outRecord);
  std::string tool;
  if (meta->GetProperty(XMPSchema::XMPBasic(), "CreatorTool", &tool, nullptr)) {
    std::memset(outRecord->creatorTool, 0, sizeof outRecord->creatorTool);
    std::memcpy(outRecord->creatorTool, tool.data(),
                std::min(tool.size(), sizeof outRecord->creatorTool));
  }
  return 0;
}

ZNK::Result FileImporter::SetCreatorAtom(const MF::BinaryData& inPrivateData,
                                         const CreatorAtomRecord* inRecord) {
  // Null is reported through the atom's own error code, converted like the validation errors
  // below.
  if (!inRecord) return ImporterErrorToZNKResult(kCR8R_NullRecord);
  CreatorAtomRecord copy;
  std::memcpy(&copy, inRecord, sizeof copy);
  // Validation sees the record as the caller filled it in, so it has to run before the swap
  // changes the byte order. Both work on the copy, and the caller's record keeps its values.
  if (const int32_t valid = CR8R_ValidateCreatorAtom(&copy); valid != kCR8R_Success)
    return ImporterErrorToZNKResult(valid);
  CR8R_SwapCreatorAtom(&copy);
  return SetPlugInMetaData(inPrivateData, kImporterMetaDataKeyCreatorAtom,
                           MF::BinaryData(&copy, sizeof copy));
}

ZNK::Result FileImporter::GetProjectLinkAtom(const MF::BinaryData&,
                                             ProjectLinkAtomRecord* outRecord) {
  if (!outRecord) return kMLResult_Failed;
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  const SXMPMeta* meta = mFileData.GetConst().mMetadata.get();
  try {
    // Missing metadata, metadata without a usable link and a toolkit error all give the same
    // result, so the caller can't tell them apart.
    return meta && ProjectLinkAtom::ToRecord(*meta, *outRecord) ? 0
                                                                : kMLResult_ImporterGeneralError;
  } catch (const XMP_Error&) {
    return kMLResult_ImporterGeneralError;
  }
}

ZNK::Result FileImporter::SetProjectLinkAtom(const MF::BinaryData& inPrivateData,
                                             const ProjectLinkAtomRecord* inRecord) {
  if (!inRecord) return ImporterErrorToZNKResult(kEMBED_NullRecord);
  ProjectLinkAtomRecord copy;
  std::memcpy(&copy, inRecord, sizeof copy);
  // The same sequence as for the creator atom: copy, validate, swap, then hand the bytes to the
  // plug-in. Swapping earlier would put reordered values before the validator.
  if (const int32_t valid = EMBED_ValidateProjectLinkAtom(&copy); valid != kEMBED_Success)
    return ImporterErrorToZNKResult(valid);
  EMBED_SwapProjectLinkAtom(&copy);
  return SetPlugInMetaData(inPrivateData, kImporterMetaDataKeyProjectLink,
                           MF::BinaryData(&copy, sizeof copy));
}

// --- logging fields ---

#define OSTRAVIN_FILE_DATA_GETTER(Type, Name, Field) \
  Type FileImporter::Name() {                        \
    ZNK::SharedObjectLock<FileData> lock(mFileData); \
    return mFileData.GetConst().Field;               \
  }
// These getters return by value, so the copy is complete before the lock is released. Two calls
// take two separate locks: a caller that combines, say, the start timecode with the drop-frame
// flag may get them from either side of an update.
OSTRAVIN_FILE_DATA_GETTER(ZNK::Time, GetStartTimecode, mStartTimecode)
OSTRAVIN_FILE_DATA_GETTER(ZNK::Time, GetAltTimecode, mAlternateTimecode)
OSTRAVIN_FILE_DATA_GETTER(UTF16String, GetLogComment, mLogComment)
OSTRAVIN_FILE_DATA_GETTER(UTF16String, GetTapeName, mTapeName)
OSTRAVIN_FILE_DATA_GETTER(UTF16String, GetAltTapeName, mAlternateTapeName)
OSTRAVIN_FILE_DATA_GETTER(bool, GetIsDropFrame, mDropFrame)
OSTRAVIN_FILE_DATA_GETTER(bool, GetHasTimecodes, mHasTimecodes)
OSTRAVIN_FILE_DATA_GETTER(bool, GetPreviewRenderOriginalHadNoAlpha, mPreviewRenderHadNoAlpha)
#undef OSTRAVIN_FILE_DATA_GETTER

std::vector<std::pair<ZNK::Time, ZNK::Time>> FileImporter::GetTimeRanges() {
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  return mFileData.GetConst().mTimeRanges;
}

// --- technical and descriptive fields ---

MetaDataFields::TechnicalFacts FileImporter::GetTechnicalFacts() {
  // Reads the first video and the first audio stream. A kind of stream that is missing, or can't
  // be had as the type needed, leaves its part of the facts unset.
  MetaDataFields::TechnicalFacts facts;
  if (GetStreamCount(BE::kMediaType_Video) > 0) {
    if (BE::VideoSourceRef video{GetStream(BE::kMediaType_Video, 0)}) {
      const auto rect = video->GetFrameRect();
      const MF::PixelAspectRatio ratio = video->GetPixelAspectRatio();
      facts.mVideo = MetaDataFields::VideoFacts{rect.right - rect.left,
                                                rect.bottom - rect.top,
                                                static_cast<int32_t>(ratio.GetNumerator()),
                                                static_cast<int32_t>(ratio.GetDenominator()),
                                                video->GetFieldType(),
                                                video->GetAlphaType()};
    }
  }
  if (GetStreamCount(BE::kMediaType_Audio) > 0) {
    if (auto audio = StreamOfSource<AudioImporterStream>(GetStream(BE::kMediaType_Audio, 0)))
      facts.mAudio = MetaDataFields::AudioFacts{audio->GetFrameRate().GetValue(),
                                                audio->GetSampleType(), audio->GetChannelType()};
  }
  return facts;
}

namespace {

// The metadata to change, made when the file has none.
SXMPMeta& EditableMeta(FileImporter::FileData& ioData) {
  // The caller must hold the data lock taken with true, for both the creation and the use of the
  // returned reference. A file without metadata gains an empty object here even if the caller then
  // changes nothing.
  if (!ioData.mMetadata) ioData.mMetadata = std::make_shared<SXMPMeta>();
  return *ioData.mMetadata;
}

}  // namespace

ZNK::Result FileImporter::WriteMediaMetaData(
    const MetaDataFields::DescriptiveSource& inSource,
    const MetaDataFields::CompressorSource* inCompressors) {
  try {
    // Collected before the importer lock and the data lock are taken, so the calls into the
    // streams run with neither held by this method. The other two updaters keep the same order.
    const MetaDataFields::TechnicalFacts facts = GetTechnicalFacts();
    ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "FileImporter::WriteMediaMetaData");
    {
      // The importer lock comes first and the data lock second. The other methods here that hold
      // both follow this order; reversing it in one place could let two threads wait for each
      // other.
      ZNK::SharedObjectLock<FileData> dataLock(mFileData, true);
      MetaDataFields::RegisterPrefixes();
      SXMPMeta& meta = EditableMeta(mFileData.Get());
      MetaDataFields::UpdateDescriptiveProperties(meta, inSource, inCompressors);
      MetaDataFields::UpdateTechnicalProperties(meta, facts, true);
    }
    // Saves without asking whether a property really changed, which is the difference from
    // UpdateMediaMetaData. The data lock has ended by now, as SaveMetaData takes it again.
    return SaveMetaData();
  } catch (...) {
    return kMLResult_Failed;
  }
}

ZNK::Result FileImporter::UpdateMediaMetaData(const MetaDataFields::DescriptiveSource& inSource,
                                              const MetaDataFields::CompressorSource* inCompressors,
                                              bool inSkip) {
  // A skipped update returns before the message at the end, so listeners hear nothing of it.
  if (inSkip) return kMLResult_Success;
  ZNK::Result result = kMLResult_Success;
  try {
    const MetaDataFields::TechnicalFacts facts = GetTechnicalFacts();
    ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(),
                                  "FileImporter::UpdateMediaMetaData");
    bool changed = false;
    {
      ZNK::SharedObjectLock<FileData> dataLock(mFileData, true);
      MetaDataFields::RegisterPrefixes();
      SXMPMeta& meta = EditableMeta(mFileData.Get());
      changed = MetaDataFields::UpdateTechnicalProperties(meta, facts, true);
      // The update call stands to the left of the ||. With changed written first, a technical
      // change would short-circuit the expression and the descriptive properties would not be
      // updated.
      changed =
          MetaDataFields::UpdateDescriptiveProperties(meta, inSource, inCompressors) || changed;
    }
    if (changed) result = SaveMetaData();
  } catch (...) {
    result = kMLResult_Failed;
  }
  // Posted after failures and after updates that changed nothing as well, so listeners must not
  // take it as proof of a new value.
  PostToStation(BE::MediaMetaDataLoggingInfoChangedMessage());
  return result;
}

ZNK::Result FileImporter::UpdateTechnicalMetaData() {
  // Tested before anything else, so a file that can't be written keeps its metadata in memory as
  // loaded and doesn't get an empty object made for it.
  if (!IsMetaDataWritable()) return kMLResult_Success;
  try {
    const MetaDataFields::TechnicalFacts facts = GetTechnicalFacts();
    // Stays empty without a video source, and the stored frame rate is then left alone instead of
    // being overwritten with zero.
    std::optional<double> frameRate;
    if (GetStreamCount(BE::kMediaType_Video) > 0)
      if (BE::VideoSourceRef video{GetStream(BE::kMediaType_Video, 0)})
        frameRate = video->GetFrameRate().GetValue();
    ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(),
                                  "FileImporter::UpdateTechnicalMetaData");
    bool changed = false;
    {
      ZNK::SharedObjectLock<FileData> dataLock(mFileData, true);
      MetaDataFields::RegisterPrefixes();
      SXMPMeta& meta = EditableMeta(mFileData.Get());
      changed = MetaDataFields::UpdateTechnicalProperties(meta, facts, false);
      if (frameRate)
        changed = MetaDataFields::UpdateProperty(meta, XMPSchema::DynamicMedia(), kVideoFrameRate,
                                                 MetaDataFields::DoubleToText(*frameRate), true) ||
                  changed;
    }
    // A failed save is returned, but an exception on the way is swallowed by the handler below and
    // reported as success.
    return changed ? SaveMetaData() : kMLResult_Success;
  } catch (...) {
    return kMLResult_Success;
  }
}

ZNK::Result FileImporter::GetDescriptiveMetaData(MetaDataFields::DescriptiveFields& ioFields) {
  try {
    ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(),
                                  "FileImporter::GetDescriptiveMetaData");
    ZNK::SharedObjectLock<FileData> dataLock(mFileData);
    // Reset before the read, so a file without metadata, or a read that throws before setting it,
    // leaves the fields marked as not good. The method itself returns success in all these cases,
    // which makes mGood the thing to test.
    ioFields.mGood = false;
    if (const SXMPMeta* meta = mFileData.GetConst().mMetadata.get())
      MetaDataFields::ReadDescriptiveProperties(*meta, ioFields);
  } catch (...) {
    // What was read stays read.
  }
  return kMLResult_Success;
}

}  // namespace ML

// --- logging information, time ranges and the creation date ---

namespace ML {
namespace {

uint32_t Le32(const uint8_t* inBytes) {
  return uint32_t(inBytes[0]) | uint32_t(inBytes[1]) << 8 | uint32_t(inBytes[2]) << 16 |
         uint32_t(inBytes[3]) << 24;
}

// A field's text when it ends inside the field with nothing below 0x20 before the end.
bool FieldText(const char* inField, size_t inSize, std::string& outText) {
  // strnlen stops at the field's size, so a field without a terminator is noticed and refused
  // rather than read beyond its end.
  const size_t length = strnlen(inField, inSize);
  if (length == inSize) return false;
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(inField[i]) < 0x20) return false;
  outText.assign(inField, length);
  return true;
}

// A timecode text at a rate; drop-frame when it has ';' (or is empty).
ZNK::Time ParseTimecode(const std::string& inText, const ZNK::FrameRate& inRate, bool inDropFrame) {
  return ZNK::Timecode::StringToTime(Pilvart::UTF8to16(inText), inRate,
                                     FileImporter::FrameRateToTimeFormat(inRate, inDropFrame), 0);
}

// The rate of a scale and sample size; none when either is zero or past 31 bits.
std::optional<ZNK::FrameRate> TimeBaseRate(uint64_t inScale, uint64_t inSampleSize) {
  if (inScale == 0 || inSampleSize == 0 || inScale > INT32_MAX || inSampleSize > INT32_MAX)
    return {};
  // The limit above makes both casts exact. A scale of 30000 with a sample size of 1001, for
  // example, stands for 30000/1001, about 29.97 frames a second.
  return ConvertTDBToFrameRate(
      TDBTimeRecord{0, static_cast<int32_t>(inScale), static_cast<int32_t>(inSampleSize)});
}

std::string TwoDigits(int64_t inValue) {
  return (inValue < 10 ? "0" : "") + std::to_string(inValue);
}

}  // namespace

bool FileImporter::DecodeTimeRanges(const uint8_t* inBytes, size_t inSize,
                                    std::vector<std::pair<ZNK::Time, ZNK::Time>>& outRanges) {
  // Layout: scale and sample size in the first 8 bytes, then pairs of 32-bit little-endian start
  // and end values. The minimum of 16 bytes therefore means a header and one range.
  if (!inBytes || inSize < 16) return false;
  const uint32_t scale = Le32(inBytes);
  const uint32_t sampleSize = Le32(inBytes + 4);
  // A zero sample size would divide by zero; a scale beyond 31 bits is no time base.
  const std::optional<ZNK::FrameRate> timeBase = TimeBaseRate(scale, sampleSize);
  if (!timeBase) return false;
  const ZNK::FrameRate rate = *timeBase;
  std::vector<std::pair<ZNK::Time, ZNK::Time>> ranges;
  // The bound takes whole pairs only: 28 bytes hold two ranges and the last 4 bytes are ignored.
  // Dividing by the sample size turns stored units into a count at the rate, so 3003 at a sample
  // size of 1001 becomes 3.
  for (size_t at = 8; at + 8 <= inSize; at += 8)
    ranges.emplace_back(ZNK::Time(Le32(inBytes + at) / sampleSize, rate),
                        ZNK::Time(Le32(inBytes + at + 4) / sampleSize, rate));
  outRanges = std::move(ranges);
  return true;
}

bool FileImporter::DecodeLoggingRecord(const uint8_t* inBytes, size_t inSize,
                                       LoggingRecordValues& outValues) {
  // Longer input is accepted and its tail ignored. Copying into a local record avoids reading the
  // fields through a pointer that may not be aligned for them.
  if (!inBytes || inSize < sizeof(ImporterLoggingRecord)) return false;
  ImporterLoggingRecord record;
  std::memcpy(&record, inBytes, sizeof record);
  // Filled separately and moved out at the end, so one bad text field refuses the whole record and
  // leaves outValues as it was.
  LoggingRecordValues values;
  if (!FieldText(record.startTimecode, sizeof record.startTimecode, values.mStartTimecode) ||
      !FieldText(record.altTimecode, sizeof record.altTimecode, values.mAltTimecode) ||
      !FieldText(record.tapeName, sizeof record.tapeName, values.mTapeName) ||
      !FieldText(record.altTapeName, sizeof record.altTapeName, values.mAltTapeName) ||
      !FieldText(record.logComment, sizeof record.logComment, values.mLogComment))
    return false;
  values.mStartScale = record.startTimeScale;
  values.mStartSampleSize = record.startSampleSize;
  values.mAltScale = record.altTimeScale;
  values.mAltSampleSize = record.altSampleSize;
  outValues = std::move(values);
  return true;
}

namespace {

// The rate timecodes of a stream group count in.
ZNK::FrameRate ReferenceRate(FileImporter& inImporter, const ZNK::FrameRate& inAudioRate,
                             int32_t inStreamGroup) {
  // The indexes stay at -1 for a kind of stream the group lacks. Video decides when there is any;
  // a group with audio alone counts at the audio rate, and a group with neither gets the zero
  // rate.
  int32_t audio = -1, video = -1;
  inImporter.GetInstanceStreams(inStreamGroup, audio, video);
  if (video < 0) return audio >= 0 ? inAudioRate : ZNK::kFrameRate_Zero;
  auto stream = StreamOfSource<VideoImporterStream>(
      inImporter.GetStream(BE::kMediaType_Video, static_cast<uint32_t>(video)));
  if (!stream) return inAudioRate;
  const ZNK::FrameRate rate = stream->GetFrameRate();
  // A 'dvsd' stream at 23.976 has its timecode counted at the NTSC video rate. Other subtypes at
  // 23.976 keep their own rate.
  if (rate == ZNK::kFrameRate_23976 && stream->GetSubtype() == 0x64767364 /* 'dvsd' */)
    return ZNK::kFrameRate_VideoNTSC;
  return rate;
}

}  // namespace

ZNK::Result FileImporter::LoadLoggingInfo(const MF::BinaryData& inPrivateData,
                                          const ZNK::FrameRate& inAudioRate,
                                          int32_t inStreamGroup) {
  // Set once a start or an alternate timecode has been read from the XMP. Tape names and comments
  // alone don't set it, so the plug-in is then still asked.
  bool taken = false;
  {
    ZNK::SharedObjectLock<FileData> lock(mFileData, true);
    FileData& data = mFileData.Get();
    if (const SXMPMeta* meta = data.mMetadata.get()) {
      try {
        const char* dm = XMPSchema::DynamicMedia();
        std::string text;
        // A missing property gives 0, which TimeBaseRate refuses. Without a usable time base, none
        // of the logging fields below are read from the XMP.
        auto number = [&](const char* inName) {
          std::string value;
          return meta->GetProperty(dm, inName, &value, nullptr)
                     ? MetaDataFields::TextToUnsigned(value)
                     : 0;
        };
        const uint64_t scale = number(kStartTimeScale), sampleSize = number(kStartTimeSampleSize);
        if (const std::optional<ZNK::FrameRate> timeBase = TimeBaseRate(scale, sampleSize)) {
          const ZNK::FrameRate rate = *timeBase;
          if (meta->GetStructField(dm, kStartTimecode, dm, kTimeValue, &text, nullptr)) {
            // The start text decides for both timecodes: "01:00:00;00" makes the alternate one
            // parse as drop-frame too. With no start field, the flag keeps its earlier value.
            data.mDropFrame = text.empty() || text.find(';') != std::string::npos;
            const ZNK::Time start = ParseTimecode(text, rate, data.mDropFrame);
            if (start != ZNK::kTime_Invalid) {
              data.mStartTimecode = start;
              taken = true;
            }
          }
          if (meta->GetStructField(dm, kAltTimecode, dm, kTimeValue, &text, nullptr)) {
            const ZNK::Time alt = ParseTimecode(text, rate, data.mDropFrame);
            if (alt != ZNK::kTime_Invalid) {
              data.mAlternateTimecode = alt;
              taken = true;
              // Needs a valid start as well, whether read just now or held from before. An
              // alternate timecode by itself is stored but doesn't set the flag.
              if (data.mStartTimecode != ZNK::kTime_Invalid) data.mHasTimecodes = true;
            }
          }
          if (meta->GetProperty(dm, kTapeName, &text, nullptr))
            data.mTapeName = Pilvart::UTF8to16(text);
          if (meta->GetProperty(dm, kAltTapeName, &text, nullptr))
            data.mAlternateTapeName = Pilvart::UTF8to16(text);
          if (meta->GetProperty(dm, kLogComment, &text, nullptr))
            data.mLogComment = Pilvart::UTF8to16(text);
        }
      } catch (const XMP_Error&) {
        taken = false;  // damaged logging fields: the plug-in is asked instead
      }
    }
  }
  if (taken) return kMLResult_Success;
  // Reached with the data lock released, since the plug-in call can take a while and the method
  // takes that lock again to store its results.
  return LoadLoggingInfoFromPlugIn(inPrivateData, inAudioRate, inStreamGroup);
}

ZNK::Result FileImporter::LoadLoggingInfoFromPlugIn(const MF::BinaryData& inPrivateData,
                                                    const ZNK::FrameRate& inAudioRate,
                                                    int32_t inStreamGroup) {
  // The fallback rate for timecodes whose own scale and sample size aren't usable.
  const ZNK::FrameRate reference = ReferenceRate(*this, inAudioRate, inStreamGroup);
  ImporterInstanceRef instance = GetInstance(inStreamGroup);
  // LoadGroupMetaData catches this exception and treats the group as having nothing to load.
  if (!instance) throw ZNK::NullInterfaceException();
  ImporterLoggingRecord record;
  std::memset(&record, 0, sizeof record);
  record.privateData = instance->GetPrivateData();
  record.privateInstanceBytes =
      inPrivateData.IsEmpty() ? nullptr : const_cast<uint8_t*>(inPrivateData.Data());
  record.hostSetsOne = 1;
  const ZNK::Result result = instance->CallModuleSelector(
      inPrivateData, kImporterSelectorMetaDataQuery52, &record, ZNK::Guid(), 0);
  // kMLResult_ImporterNoInfo is tested by name so that the method stops there whether or not
  // Failed() covers it. A general error from the plug-in is turned into 0, so a caller doesn't
  // take it as a failure to load; other results pass through. The stored fields stay unchanged in
  // each of these cases.
  if (ZNK::Failed(result) || result == kMLResult_ImporterNoInfo)
    return result == kMLResult_ImporterGeneralError ? 0 : result;
  LoggingRecordValues values;
  // A record with an unterminated field or control characters is dropped whole, yet the plug-in's
  // own result is returned.
  if (!DecodeLoggingRecord(reinterpret_cast<const uint8_t*>(&record), sizeof record, values))
    return result;
  auto rateOf = [&](int32_t inScale, uint32_t inSampleSize) {
    // A zero sample size is no time base: the reference rate stays.
    if (inScale <= 0) return reference;
    return TimeBaseRate(uint64_t(inScale), inSampleSize).value_or(reference);
  };
  const ZNK::FrameRate startRate = rateOf(values.mStartScale, values.mStartSampleSize);
  const ZNK::FrameRate altRate = rateOf(values.mAltScale, values.mAltSampleSize);
  ZNK::SharedObjectLock<FileData> lock(mFileData, true);
  FileData& data = mFileData.Get();
  // An empty start text counts as drop-frame, the same rule as for the XMP fields.
  data.mDropFrame =
      values.mStartTimecode.empty() || values.mStartTimecode.find(';') != std::string::npos;
  const ZNK::Time start = ParseTimecode(values.mStartTimecode, startRate, data.mDropFrame);
  // The alternate timecode is looked at only after a valid start, which differs from the XMP path,
  // where it can stand alone.
  if (start != ZNK::kTime_Invalid) {
    data.mStartTimecode = start;
    const ZNK::Time alt = ParseTimecode(values.mAltTimecode, altRate, data.mDropFrame);
    if (alt != ZNK::kTime_Invalid) {
      data.mAlternateTimecode = alt;
      data.mHasTimecodes = true;
    }
  }
  // These are taken even when no timecode could be parsed, and they replace texts the XMP may have
  // supplied before the plug-in was asked.
  data.mTapeName = Pilvart::UTF8to16(values.mTapeName);
  data.mAlternateTapeName = Pilvart::UTF8to16(values.mAltTapeName);
  data.mLogComment = Pilvart::UTF8to16(values.mLogComment);
  return result;
}

void FileImporter::LoadTimeRangesFromPlugIn(const MF::BinaryData& inPrivateData) {
  MF::BinaryData blob;
  // A failed call or an undecodable blob leaves the ranges held so far in place. A success without
  // data ends the same way, because DecodeTimeRanges refuses an empty blob.
  if (ZNK::Failed(GetPlugInMetaData(inPrivateData, kImporterMetaDataKeyTimeRanges, blob))) return;
  std::vector<std::pair<ZNK::Time, ZNK::Time>> ranges;
  if (!DecodeTimeRanges(blob.Data(), blob.Size(), ranges)) return;
  ZNK::SharedObjectLock<FileData> lock(mFileData, true);
  mFileData.Get().mTimeRanges = std::move(ranges);
}

void FileImporter::WriteCreateDate(const MediaDate& inDate, const ZNK::Time& inTimeOfDay) {
  // The unit of ZNK::Time ticks. Adding half of it before the division rounds to nearest: 1.5
  // seconds becomes 2 and 1.4 becomes 1.
  constexpr int64_t kTicksPerSecond = 254016000000;
  // Rounded to the nearest second, never past the last second of the day.
  int64_t seconds = (inTimeOfDay.GetTicks() + kTicksPerSecond / 2) / kTicksPerSecond;
  // A time of 86399.7 seconds would round to 86400, which is hour 24 of the same day. The clamp
  // keeps it at 23:59:59, and a time that rounds below zero becomes midnight.
  seconds = std::clamp<int64_t>(seconds, 0, 86399);
  std::tm local{};
  // struct tm counts years from 1900 and months from 0.
  local.tm_year = inDate.mYear - 1900;
  local.tm_mon = inDate.mMonth - 1;
  local.tm_mday = inDate.mDay;
  local.tm_hour = static_cast<int>(seconds / 3600);
  local.tm_min = static_cast<int>(seconds / 60 % 60);
  local.tm_sec = static_cast<int>(seconds % 60);
  // Lets mktime find out whether daylight saving time applies on that date, so the offset written
  // matches the season and not just the zone.
  local.tm_isdst = -1;
  // mktime rewrites its argument and may move the hour, for example for a time skipped by a clock
  // change. The text below is built from the unchanged fields, and this copy supplies nothing but
  // the offset.
  std::tm normalised = local;
  const time_t instant = mktime(&normalised);
  std::string zone = "Z";
  // When mktime can't represent the date, or the offset is zero, the suffix stays "Z".
  if (instant != static_cast<time_t>(-1) && normalised.tm_gmtoff != 0) {
    const long offset = normalised.tm_gmtoff;
    // The sign is taken off before dividing, so the hours and minutes are both positive: an offset
    // of -12600 seconds gives 210 minutes and the suffix "-03:30".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    zone = std::string(offset < 0 ? "-" : "+") + TwoDigits(minutes / 60) + ":" +
           TwoDigits(minutes % 60);
  }
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%s-%sT", inDate.mYear, TwoDigits(inDate.mMonth).c_str(),
                TwoDigits(inDate.mDay).c_str());
  // A clip dated 5 March 2020 with 3661 seconds of the day at an offset of one hour reads
  // "2020-03-05T01:01:01+01:00".
  const std::string text = date + TwoDigits(local.tm_hour) + ":" + TwoDigits(local.tm_min) + ":" +
                           TwoDigits(local.tm_sec) + zone;
  ZNK::SharedObjectLock<FileData> lock(mFileData, true);
  // Changes the metadata in memory; no write to the file is scheduled here.
  EditableMeta(mFileData.Get()).SetProperty(XMPSchema::XMPBasic(), kCreateDate, text);
}

ZNK::Result FileImporter::SetLoggingInfo(const ZNK::Time& inStartTimecode,
                                         const ZNK::Time& inAltTimecode,
                                         const UTF16String& inTapeName,
                                         const UTF16String& inAltTapeName,
                                         const UTF16String& inLogComment,
                                         const ZNK::FrameRate& inRate, bool inDropFrame) {
  ZNK::Result result = kMLResult_Success;
  try {
    ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "FileImporter::SetLoggingInfo");
    bool changed = false;
    {
      ZNK::SharedObjectLock<FileData> dataLock(mFileData, true);
      SXMPMeta& meta = EditableMeta(mFileData.Get());
      const char* dm = XMPSchema::DynamicMedia();
      const int32_t format = FrameRateToTimeFormat(inRate, inDropFrame);
      const TDBTimeRecord base = ConvertFrameRateToTDB(inRate);
      // Writes only values that differ from the stored text. Changed stays false when all of them
      // match, and the file isn't rewritten for nothing.
      auto set = [&](const char* inName, const std::string& inValue) {
        std::string stored;
        if (meta.GetProperty(dm, inName, &stored, nullptr) && stored == inValue) return;
        meta.SetProperty(dm, inName, inValue);
        changed = true;
      };
      auto setTime = [&](const char* inName, const ZNK::Time& inTime) {
        const std::string text =
            Pilvart::UTF16to8(ZNK::Timecode(inTime, inRate, format).GetString());
        std::string stored;
        if (meta.GetStructField(dm, inName, dm, kTimeValue, &stored, nullptr) && stored == text)
          return;
        meta.SetStructField(dm, inName, dm, kTimeValue, text);
        changed = true;
      };
      set(kStartTimeScale, MetaDataFields::UnsignedToText(static_cast<uint32_t>(base.scale)));
      set(kStartTimeSampleSize,
          MetaDataFields::UnsignedToText(static_cast<uint32_t>(base.sampleSize)));
      setTime(kStartTimecode, inStartTimecode);
      setTime(kAltTimecode, inAltTimecode);
      set(kTapeName, Pilvart::UTF16to8(inTapeName));
      set(kAltTapeName, Pilvart::UTF16to8(inAltTapeName));
      set(kLogComment, Pilvart::UTF16to8(inLogComment));
    }
    if (changed) {
      // Outside the data lock, which SaveMetaData takes itself. The cached fields below are set
      // whatever it returns, because the XMP in memory already has the new values and the two must
      // agree.
      result = SaveMetaData();
      ZNK::SharedObjectLock<FileData> dataLock(mFileData, true);
      FileData& data = mFileData.Get();
      data.mStartTimecode = inStartTimecode;
      data.mAlternateTimecode = inAltTimecode;
      data.mTapeName = inTapeName;
      data.mAlternateTapeName = inAltTapeName;
      data.mLogComment = inLogComment;
      data.mDropFrame = inDropFrame;
    }
  } catch (...) {
    result = kMLResult_Failed;
  }
  // Sent for failures and for unchanged values too; the result tells the caller how it went, the
  // message doesn't.
  PostToStation(BE::MediaMetaDataLoggingInfoChangedMessage());
  return result;
}

}  // namespace ML

namespace ML {

void FileImporter::TakeStoredVideoFields(const SXMPMeta& inMeta, FileData& ioData) {
  const char* dm = XMPSchema::DynamicMedia();
  try {
    std::string text;
    if (inMeta.GetProperty(dm, kPixelAspectRatio, &text, nullptr)) {
      const size_t slash = text.find('/');
      // Exactly one slash is accepted. "10/11" is split into 10 and 11, while "1.0" and "1/2/3"
      // leave the ratio as it was.
      if (slash != std::string::npos && text.find('/', slash + 1) == std::string::npos) {
        const uint64_t numerator = MetaDataFields::TextToUnsigned(text.substr(0, slash));
        const uint64_t denominator = MetaDataFields::TextToUnsigned(text.substr(slash + 1));
        // A part that is not a number counts as 0; one beyond 32 bits does too.
        ioData.mPixelAspectRatio = MF::PixelAspectRatio(
            static_cast<uint32_t>(numerator <= UINT32_MAX ? numerator : 0),
            static_cast<uint32_t>(denominator <= UINT32_MAX ? denominator : 0));
      }
    }
    // A missing field order is stored as 3, so the value is set even when the file says nothing.
    ioData.mFieldOrder = inMeta.GetProperty(dm, kVideoFieldOrder, &text, nullptr)
                             ? MetaDataFields::FieldOrderFromText(text)
                             : 3;
    bool noAlpha = false;
    // False both when the property is absent and when it is stored as false. A value that isn't a
    // boolean throws instead, and the earlier setting remains.
    ioData.mPreviewRenderHadNoAlpha =
        inMeta.GetProperty_Bool(dm, kPreviewRenderOriginalHadNoAlpha, &noAlpha, nullptr) && noAlpha;
  } catch (const XMP_Error&) {
    // A stored value that is not of its type says nothing.
  }
}

}  // namespace ML

namespace ML {

Pilvart::UTF16String GetEmbeddedProjectPath(const Pilvart::UTF16String& inMediaPath) {
  ZNK::InterfaceRef<IMediaInfoFactory> factory(
      ZNK::CreateClassInstanceRef(kImporterFactoryClassID));
  // Every failure in this function ends in an empty path, so a caller can't tell an unreadable
  // file from one without an embedded project.
  if (!factory) return {};
  bool flag = false;
  BE::MediaInfoRef mediaInfo;
  MF::BinaryData privateData;
  ImporterPreferences preferences;
  if (ZNK::Failed(factory->CreateMediaInfo(
          inMediaPath, ZNK::kFrameRate_VideoNTSC, ZNK::kFrameRate_Audio32000, {0, 0, 640, 480},
          MF::kPixelAspectRatio_Square, false, flag, mediaInfo, privateData, preferences, true)) ||
      !mediaInfo)
    return {};
  ZNK::InterfaceRef<BE::IMediaMetaData> metadata(mediaInfo);
  MF::BinaryData packet;
  // Type 1 asks for the XMP packet, for which the private data and the key aren't used, so both
  // are left blank.
  if (!metadata || ZNK::Failed(metadata->GetMetaData({}, 1, 0, packet)) || packet.IsEmpty())
    return {};
  try {
    SXMPMeta meta(reinterpret_cast<const char*>(packet.Data()),
                  static_cast<XMP_StringLen>(packet.Size()));
    // Calls the overload that takes a metadata reference, not this function again. The reference
    // belongs to meta, which lives until the call has returned.
    return GetEmbeddedProjectPath(meta.GetInternalRef());
  } catch (const XMP_Error&) {
    return {};
  }
}

}  // namespace ML

namespace ML {

void FileImporter::LoadGroupMetaData(const MF::BinaryData& inPrivateData,
                                     const ZNK::FrameRate& inAudioRate, int32_t inStreamGroup) {
  try {
    // Time ranges are requested only after the logging information has loaded. Failures inside
    // that request are silent and don't stop the creation date below.
    if (ZNK::Succeeded(LoadLoggingInfo(inPrivateData, inAudioRate, inStreamGroup)))
      LoadTimeRangesFromPlugIn(inPrivateData);
  } catch (const ZNK::NullInterfaceException&) {
    // This return skips the creation date as well, not just the logging fields.
    return;  // a group without an instance has no logging information
  }
  bool hasCreateDate = false;
  {
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    const SXMPMeta* meta = mFileData.GetConst().mMetadata.get();
    // Null output pointers make this a test for existence. An existing date is kept even if its
    // text is unusable.
    hasCreateDate = meta && meta->GetProperty(XMPSchema::XMPBasic(), kCreateDate, nullptr, nullptr);
  }
  MediaDate date;
  ZNK::Time timeOfDay;
  // Runs after the lock has ended: GetTimeInfo is given the private data and may be slow, and
  // WriteCreateDate takes the data lock with true. The && keeps GetTimeInfo from being called when
  // a date is already stored.
  if (!hasCreateDate && ZNK::Succeeded(GetTimeInfo(inStreamGroup, date, timeOfDay, inPrivateData)))
    WriteCreateDate(date, timeOfDay);
}

}  // namespace ML
