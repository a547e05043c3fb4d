// The file importer's BE::IMediaMetaData operations: raw blobs exchanged with the plug-in,
// the XMP packet and its write-back, the atoms and the technical and descriptive fields.

#include <cstring>

#include "BE/Backend.h"
#include "BE/MediaInfoMessages.h"
#include "Importer/AudioImporterStream.h"
#include "Importer/EmbeddedAtoms.h"
#include "Importer/FileImporter.h"
#include "Importer/ImporterInstance.h"
#include "Importer/Ostravin.h"
#include "Importer/UnquietPeriodGuard.h"
#include "Importer/VideoImporterStream.h"
#include "Metadata/CreatorAtom.h"
#include "Metadata/MetadataManager.h"
#include "Metadata/ProjectLinkAtom.h"
#include "Pelluna/SDKErrors.h"
#include "Pilvart/Config.h"
#include "SDK/ImporterEntry.h"
#include "SDK/ImporterMetaData.h"
#include "ZNK/Exception.h"
#include "ZNK/PathUtils.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

const char16_t kFileBusyText[] =
    u"$$$/Lumbrix/MediaLayer/Importer/FileBusy=The file is busy, and couldn't be updated.";

ImporterMetaDataRecord BlobRecord(IImporterInstance& inInstance,
                                  const MF::BinaryData& inPrivateData, uint32_t inKey) {
  ImporterMetaDataRecord record;
  std::memset(&record, 0, sizeof record);
  record.privateData = inInstance.GetPrivateData();
  record.privateInstanceBytes =
      inPrivateData.IsEmpty() ? nullptr : const_cast<uint8_t*>(inPrivateData.Data());
  record.key = inKey;
  return record;
}

// The text of the metadata, or the empty text when there is none.
std::string Serialize(const SXMPMeta* inMeta) {
  std::string packet;
  if (inMeta) inMeta->SerializeToBuffer(&packet, 0, 0);
  return packet;
}

}  // namespace

// --- plug-in blobs ---

ZNK::Result FileImporter::GetPlugInMetaData(const MF::BinaryData& inPrivateData, uint32_t inKey,
                                            MF::BinaryData& outBytes) {
  outBytes.Clear();
  if (mPlugInMetaDataCalls.mGet) return mPlugInMetaDataCalls.mGet(inKey, outBytes);
  if (!GetMetaDataCapable()) return kMLResult_ImporterUnsupported;
  std::vector<ImporterInstanceRef> instances = GetInstances();
  if (instances.empty()) return kMLResult_ImporterUnsupported;
  // Periods begin before the importer lock is taken and end after it is released.
  std::vector<std::unique_ptr<UnquietPeriodGuard>> periods;
  for (const ImporterInstanceRef& instance : instances) {
    periods.push_back(std::make_unique<UnquietPeriodGuard>(instance, 0));
    if (!periods.back()->Succeeded()) return periods.back()->GetResult();
  }
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "FileImporter::GetPlugInMetaData");
  IImporterInstance& first = *instances[0];
  ImporterMetaDataRecord record = BlobRecord(first, inPrivateData, inKey);
  ZNK::Result result = first.CallModuleSelector(inPrivateData, kImporterSelectorGetMetaData,
                                                &record, ZNK::Guid(), 0);
  if (result == kMLResult_ImporterUnsupported) SetMetaDataCapable(false);
  if (ZNK::Failed(result)) return result;
  if (record.byteCount == 0) return kMLResult_Success;
  if (record.byteCount > kMaxPlugInMetaDataBytes) return kMLResult_ImporterGeneralError;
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
  if (mPlugInMetaDataCalls.mSet) return mPlugInMetaDataCalls.mSet(inKey, inBytes);
  ImporterInstanceRef first = GetInstance(0);
  if (!first) return kMLResult_ImporterUnsupported;
  ReleaseFileForWrite();
  ZNK::Result pluginResult = kMLResult_Success;
  {
    UnquietPeriodGuard period(first, 1);
    if (!period.Succeeded()) return period.GetResult();
    ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "FileImporter::SetPlugInMetaData");
    std::vector<uint8_t> bytes(inBytes.Data(), inBytes.Data() + inBytes.Size());
    ImporterMetaDataRecord record = BlobRecord(*first, inPrivateData, inKey);
    record.byteCount = static_cast<uint32_t>(bytes.size());
    record.buffer = bytes.empty() ? nullptr : bytes.data();
    pluginResult = first->CallModuleSelector(inPrivateData, kImporterSelectorSetMetaData, &record,
                                             ZNK::Guid(), 0);
  }
  ZNK::Result result = kMLResult_Success;
  for (const ImporterInstanceRef& instance : GetInstances()) result = instance->QuietIfPossible(1);
  // A plug-in that did not take the blob must not be reported as having taken it.
  if (ZNK::Failed(pluginResult)) return pluginResult;
  return ZNK::Failed(result) ? kMLResult_UnsupportedFileType : result;
}

void FileImporter::ReleaseFileForWrite() {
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
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    const std::string packet = Serialize(mFileData.GetConst().mMetadata.get());
    if (packet.empty()) return kMLResult_Failed;
    outPacket = MF::BinaryData(packet.data(), packet.size());
    return kMLResult_Success;
  } catch (...) {
    return kMLResult_Failed;
  }
}

ZNK::Result FileImporter::ReplaceXMPPacket(const MF::BinaryData& inPacket) {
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
    ZNK::SharedObjectLock<FileData> lock(mFileData, true);
    mFileData.Get().mMetadata = std::move(metadata);
    mFileData.Get().mIDsUnreliable = false;
  }
  return SaveMetaData();
}

bool FileImporter::IsMetaDataWritable() {
  bool writable = false;
  {
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    writable = mFileData.GetConst().mMetadataWritable;
  }
  return writable && !ZNK::PathUtils::IsReadOnly(GetFilePath());
}

void FileImporter::OnMetaDataWriteDone(int32_t inResult) {
  if (ZNK::Failed(inResult))
    SDKErrors::SetSDKErrorString(Pilvart::config::Localizer::Get(kFileBusyText));
}

ZNK::Result FileImporter::SaveMetaData() {
  if (!IsMetaDataWritable()) return kMLResult_Success;
  ReleaseFileForWrite();
  std::string packet;
  ZNK::Guid documentID, contentStateID;
  {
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
  if (inType == 0) {
    MF::BinaryData blob;
    const ZNK::Result result = GetPlugInMetaData(inPrivateData, inKey, blob);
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
  if (ZNK::Succeeded(result)) PostToStation(BE::MediaMetaDataChangedMessage());
  return result;
}

// --- atoms ---

ZNK::Result FileImporter::GetCreatorAtom(const MF::BinaryData&, CreatorAtomRecord* outRecord) {
  if (!outRecord) return kMLResult_Failed;
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  const SXMPMeta* meta = mFileData.GetConst().mMetadata.get();
  std::string extension, flags;
  try {
    if (!meta || !CreatorAtom::ReadTexts(*meta, extension, flags))
      return kMLResult_ImporterGeneralError;
  } catch (const XMP_Error&) {
    return kMLResult_ImporterGeneralError;
  }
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
  if (!inRecord) return ImporterErrorToZNKResult(kCR8R_NullRecord);
  CreatorAtomRecord copy;
  std::memcpy(&copy, inRecord, sizeof copy);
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
  MetaDataFields::TechnicalFacts facts;
  if (GetStreamCount(BE::kMediaType_Video) > 0) {
    if (auto video = StreamOfSource<VideoImporterStream>(GetStream(BE::kMediaType_Video, 0))) {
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
  if (!ioData.mMetadata) ioData.mMetadata = std::make_shared<SXMPMeta>();
  return *ioData.mMetadata;
}

}  // namespace

ZNK::Result FileImporter::WriteMediaMetaData(
    const MetaDataFields::DescriptiveSource& inSource,
    const MetaDataFields::CompressorSource* inCompressors) {
  try {
    const MetaDataFields::TechnicalFacts facts = GetTechnicalFacts();
    ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "FileImporter::WriteMediaMetaData");
    {
      ZNK::SharedObjectLock<FileData> dataLock(mFileData, true);
      MetaDataFields::RegisterPrefixes();
      SXMPMeta& meta = EditableMeta(mFileData.Get());
      MetaDataFields::UpdateDescriptiveProperties(meta, inSource, inCompressors);
      MetaDataFields::UpdateTechnicalProperties(meta, facts, true);
    }
    return SaveMetaData();
  } catch (...) {
    return kMLResult_Failed;
  }
}

ZNK::Result FileImporter::UpdateMediaMetaData(const MetaDataFields::DescriptiveSource& inSource,
                                              const MetaDataFields::CompressorSource* inCompressors,
                                              bool inSkip) {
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
      changed =
          MetaDataFields::UpdateDescriptiveProperties(meta, inSource, inCompressors) || changed;
    }
    if (changed) result = SaveMetaData();
  } catch (...) {
    result = kMLResult_Failed;
  }
  PostToStation(BE::MediaMetaDataChangedMessage());
  return result;
}

ZNK::Result FileImporter::UpdateTechnicalMetaData() {
  if (!IsMetaDataWritable()) return kMLResult_Success;
  try {
    const MetaDataFields::TechnicalFacts facts = GetTechnicalFacts();
    std::optional<double> frameRate;
    if (GetStreamCount(BE::kMediaType_Video) > 0)
      if (auto video = StreamOfSource<VideoImporterStream>(GetStream(BE::kMediaType_Video, 0)))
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
    ioFields.mGood = false;
    if (const SXMPMeta* meta = mFileData.GetConst().mMetadata.get())
      MetaDataFields::ReadDescriptiveProperties(*meta, ioFields);
  } catch (...) {
    // What was read stays read.
  }
  return kMLResult_Success;
}

}  // namespace ML
