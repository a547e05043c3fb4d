#pragma once
// The importer of a media file on disk: one object per opened file, made by an importer
// module for every module that reads files. It keeps the file's identities in a record of
// its own (FileData), opens one importer instance per stream group of the file, decides
// which audio source serves a stream, and refreshes or deletes the file.
//
// Locks: instance 0's critical section (the importer lock) before the file data lock.
// Initialize, Refresh's rebuild and DeleteFile hold the importer lock; every access to
// the file data holds the file data's own lock (recursive, taken again freely). No plug-in
// call is made under the file data lock alone.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "BE/IMediaFile.h"
#include "BE/IMediaMetaData.h"
#include "Importer/FileImporterMetaDataKeys.h"
#include "Importer/IMediaModule.h"
#include "Importer/IMediaTrim.h"
#include "Importer/Importer.h"
#include "Importer/MediaDate.h"
#include "Metadata/MetaDataFields.h"
#include "Metadata/TXMPMeta.h"
#include "ZNK/SharedObject.h"
#include "ZNK/Time.h"

namespace BE {
struct IProjectSettings;
}  // namespace BE

namespace ML {

class FileImporter final : public Importer,
                           public BE::IMediaMetaData,
                           public BE::IMediaFile,
                           public IMediaTrim,
                           public ZNK::BrokeredReferenceCount,
                           public FileImporterMetaDataKeys {
 public:
  static constexpr ZNK::Guid kImplementationID =
      ZNK::Guid::Literal("1FA18BFA-255C-44B1-AD73-56BCD99FCEAF");

  // The file's record of identities and logging data; copied field by field when the
  // shared object is cloned for writing (the metadata object is shared, not copied).
  struct FileData {
    Pilvart::UTF16String mPath;
    bool mNumberedStills = false;
    ZNK::Guid mDocumentID;
    ZNK::Guid mContentStateID;
    ZNK::Guid mMediaStateID;
    bool mHasTimecodes = false;
    ZNK::Time mStartTimecode = ZNK::kTime_Invalid;
    ZNK::Time mAlternateTimecode = ZNK::kTime_Invalid;
    Pilvart::UTF16String mTapeName;
    Pilvart::UTF16String mAlternateTapeName;
    Pilvart::UTF16String mLogComment;
    bool mDropFrame = false;
    int32_t mFieldOrder = 3;
    MF::PixelAspectRatio mPixelAspectRatio = MF::kPixelAspectRatio_Unknown;
    std::vector<std::pair<ZNK::Time, ZNK::Time>> mTimeRanges;
    std::shared_ptr<SXMPMeta> mMetadata;  // null: the file has no metadata
    bool mIDsUnreliable = false;
    bool mPreviewRenderHadNoAlpha = false;
    bool mMetadataWritable = false;
  };

  // Which audio source a stream is served by.
  enum class AudioSourceKind { kNull, kImported, kConformed };

  // The module must not be null (input contract).
  static ZNK::InterfaceRef<FileImporter> Create(const ZNK::InterfaceRef<IMediaModule>& inModule,
                                                int32_t inFileType,
                                                const ZNK::FrameRate& inVideoRate,
                                                const ZNK::FrameRate& inAudioRate,
                                                const FrameBounds& inFrameBounds,
                                                const MF::PixelAspectRatio& inPixelAspectRatio,
                                                bool inNumberedStills);

  // Opens the file and one instance per stream group. kMLResult_UnsupportedFileType when
  // no format of the module names the file's extension or OS file type, or the path is a
  // folder; a failure to
  // open or set up a group closes every instance and is answered.
  ZNK::Result Initialize(const Pilvart::UTF16String& inPath, bool& outFlag,
                         MF::BinaryData& ioPrivateData, BE::DependencyMap& ioPreferences,
                         bool inExtraFlag);

  int32_t AddRef() override { return BrokeredAddRef(); }
  int32_t Release() override { return BrokeredRelease(); }
  // The BE::IMediaFile sub-object is the object's identity.
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;
  ZNK::ReferenceBrokerHandle GetWeakReference() override { return GetBrokerHandle(); }

  // BE::IMediaInfo
  ZNK::Guid GetImplementationID() const { return kImplementationID; }
  Pilvart::UTF16String GetFilePath() override;
  // The content-state ID's text, as UTF-16 code units (2 bytes each, no terminator).
  MF::BinaryData GetMediaStateData() override;
  MF::BinaryData GetIdentityData() { return GetMediaStateData(); }
  ZNK::Result CreateSource(const ZNK::Guid& inMediaType, uint32_t inIndex,
                           const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inRate,
                           const Pilvart::UTF16String& inExistingFilePath,
                           MF::SourceRef& outSource) override;
  ZNK::Result GetPixelAspectRatio(const MF::BinaryData& inPrivateData,
                                  const FrameBounds& inFrameBounds, MF::PixelAspectRatio& outRatio,
                                  bool& outFromHost) override;
  ZNK::Result GetFieldType(const MF::BinaryData& inPrivateData, int32_t& outFieldType,
                           bool& outFromHost) override;
  ZNK::Result GetAlphaInfo(const MF::BinaryData& inPrivateData, int32_t& outAlphaType,
                           uint32_t& outMatteColor, bool& outAlphaFlag, bool& outStraight,
                           bool& outFromHost) override;
  ZNK::Result OpenStreams(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                          const ZNK::FrameRate& inVideoRate, const ZNK::FrameRate& inAudioRate,
                          const FrameBounds& inFrameBounds,
                          const MF::PixelAspectRatio& inPixelAspectRatio, int32_t inStreamGroup,
                          bool& outMoreGroups, bool& outMultipleGroups, bool inFlag,
                          Pilvart::UTF16String& outText) override;
  // A new importer of the same file for background work; empty when it cannot be opened.
  void GetDeferredTwin(BE::MediaInfoRef& outTwin) override;
  // The base's lines, then, when the file's XMP names the application that made it, an
  // empty line, that name and the project the file was rendered from (when it has one).
  void GetAnalysisText(int32_t inStreamGroup, double inProjectAudioRate,
                       std::vector<Pilvart::UTF16String>& ioLines, bool inShowProjectRatio,
                       const MF::PixelAspectRatio& inProjectRatio, int32_t inVideoDisplayFormat,
                       int32_t inAudioDisplayFormat, bool in24p) override;

  // BE::IMediaMetaData
  MF::PixelAspectRatio GetPixelAspectRatio() override;
  int32_t GetFieldOrder() override;
  // True when a format of the file's type can write metadata and both the file and its
  // folder are writeable.
  bool CanWriteMetaData() override;
  // The operations below are defined in FileImporterMetaData.cpp. Those that talk to the
  // plug-in or write back take the importer lock, then the file data lock.
  ZNK::Result GetMetaData(const MF::BinaryData& inPrivateData, int32_t inType, uint32_t inKey,
                          MF::BinaryData& outBytes) override;
  // A change (0 or more) posts BE::MediaMetaDataChangedMessage.
  ZNK::Result SetMetaData(const MF::BinaryData& inPrivateData, int32_t inType, uint32_t inKey,
                          const MF::BinaryData& inBytes) override;
  // kMLResult_ImporterGeneralError when the XMP holds no usable atom (the record untouched).
  ZNK::Result GetCreatorAtom(const MF::BinaryData& inPrivateData,
                             CreatorAtomRecord* outRecord) override;
  // Validated, swapped and handed to the plug-in ('Cr8r').
  ZNK::Result SetCreatorAtom(const MF::BinaryData& inPrivateData,
                             const CreatorAtomRecord* inRecord) override;
  ZNK::Result GetProjectLinkAtom(const MF::BinaryData& inPrivateData,
                                 ProjectLinkAtomRecord* outRecord) override;
  ZNK::Result SetProjectLinkAtom(const MF::BinaryData& inPrivateData,
                                 const ProjectLinkAtomRecord* inRecord) override;
  ZNK::Time GetStartTimecode() override;
  ZNK::Time GetAltTimecode() override;
  Pilvart::UTF16String GetLogComment() override;
  Pilvart::UTF16String GetTapeName() override;
  Pilvart::UTF16String GetAltTapeName() override;
  bool GetIsDropFrame() override;
  bool GetHasTimecodes() override;
  std::vector<std::pair<ZNK::Time, ZNK::Time>> GetTimeRanges() override;
  bool GetPreviewRenderOriginalHadNoAlpha() override;
  // The writable flag of the last read, and a path that is not read-only.
  bool IsMetaDataWritable() override;

  // The metadata serialised; kMLResult_Failed when it is empty or cannot be serialised.
  ZNK::Result GetXMPPacket(MF::BinaryData& outPacket);
  // Makes the packet (empty: no properties) the file's metadata and writes it back;
  // kMLResult_Failed, the metadata unchanged, for a packet that does not parse.
  ZNK::Result ReplaceXMPPacket(const MF::BinaryData& inPacket);
  // Schedules the metadata for writing into the file (kMLResult_Success without writing
  // when it is not writable).
  ZNK::Result SaveMetaData();
  // Descriptive fields from the host, then technical ones (overwriting); written back
  // whether or not anything changed.
  ZNK::Result WriteMediaMetaData(const MetaDataFields::DescriptiveSource& inSource,
                                 const MetaDataFields::CompressorSource* inCompressors);
  // The same, written back only when something changed; kMLResult_Success at once with
  // inSkip.
  ZNK::Result UpdateMediaMetaData(const MetaDataFields::DescriptiveSource& inSource,
                                  const MetaDataFields::CompressorSource* inCompressors,
                                  bool inSkip);
  // Technical fields the file lacks; written back when any was added.
  ZNK::Result UpdateTechnicalMetaData();
  // Always kMLResult_Success; outputs of absent fields are left as they are.
  ZNK::Result GetDescriptiveMetaData(MetaDataFields::DescriptiveFields& ioFields);
  // What the first video and audio streams say, for the technical fields.
  MetaDataFields::TechnicalFacts GetTechnicalFacts();

  // The logging information of a stream group: from the XMP when it holds a timecode
  // (kMLResult_Success), else from the plug-in (selector 52) with its answer. inAudioRate
  // is the reference rate of a group with audio and no video.
  ZNK::Result LoadLoggingInfo(const MF::BinaryData& inPrivateData,
                              const ZNK::FrameRate& inAudioRate, int32_t inStreamGroup);
  ZNK::Result LoadLoggingInfoFromPlugIn(const MF::BinaryData& inPrivateData,
                                        const ZNK::FrameRate& inAudioRate, int32_t inStreamGroup);
  // The time ranges of the plug-in's 'QDsc' blob, when it has a usable one.
  void LoadTimeRangesFromPlugIn(const MF::BinaryData& inPrivateData);
  // Sets the XMP's "CreateDate" from a local date and time of day (with the local zone's
  // offset); the metadata is not written back.
  void WriteCreateDate(const MediaDate& inDate, const ZNK::Time& inTimeOfDay);
  // Writes the properties that differ and then keeps the values; kMLResult_Success without
  // writing when none differs. Posts BE::MediaMetaDataLoggingInfoChangedMessage in every
  // case, as UpdateMediaMetaData does.
  ZNK::Result SetLoggingInfo(const ZNK::Time& inStartTimecode, const ZNK::Time& inAltTimecode,
                             const Pilvart::UTF16String& inTapeName,
                             const Pilvart::UTF16String& inAltTapeName,
                             const Pilvart::UTF16String& inLogComment, const ZNK::FrameRate& inRate,
                             bool inDropFrame);

  // Parsers of what a plug-in hands over, over its bytes. A 'QDsc' blob: u32 time scale,
  // u32 sample size, then pairs of u32 start and end, little-endian; false (ranges
  // untouched) for fewer than 16 bytes or a zero scale or sample size.
  static bool DecodeTimeRanges(const uint8_t* inBytes, size_t inSize,
                               std::vector<std::pair<ZNK::Time, ZNK::Time>>& outRanges);
  // The texts and time bases of a logging record (selector 52); false unless each text ends
  // inside its field with no control character before its end.
  struct LoggingRecordValues {
    std::string mStartTimecode, mAltTimecode, mTapeName, mAltTapeName, mLogComment;
    int32_t mStartScale = 0, mAltScale = 0;
    uint32_t mStartSampleSize = 0, mAltSampleSize = 0;
  };
  static bool DecodeLoggingRecord(const uint8_t* inBytes, size_t inSize,
                                  LoggingRecordValues& outValues);

  // BE::IMediaFile
  void GetFilePath(Pilvart::UTF16String& outPath) override { outPath = GetFilePath(); }
  ZNK::Guid GetDocumentID() override;
  ZNK::Guid GetContentStateID() override;
  void NotifyInstances(const Pilvart::UTF16String& inPath,
                       const MF::BinaryData& inPrivateData) override;
  // 0 for another path, a file that is gone (BE::MediaInfoDeletedMessage) or unchanged.
  // A new modification time reloads the metadata (BE::MediaMetaDataChangedMessage); new
  // content also rebuilds the streams (BE::MediaInfoChangedMessage). A rebuild that fails,
  // or instances that cannot be quieted, keep the old modification time, so the next
  // refresh tries again.
  ZNK::Result Refresh(const Pilvart::UTF16String& inPath, const MF::BinaryData& inPrivateData,
                      const BE::DependencyMap& inPreferences) override;
  // kMLResult_Success for another path (nothing deleted); kMLResult_FileBusy when an
  // instance cannot be quieted; else the first failure of the plug-in's delete (when the
  // module can delete) or of the file system's.
  ZNK::Result DeleteFile(const Pilvart::UTF16String& inPath) override;
  bool HasFile() override { return true; }

  // Sends a pixel-aspect record with key 'DymA' to the plug-in.
  ZNK::Result SetPixelAspectRatio(const MF::BinaryData& inPrivateData,
                                  const MF::PixelAspectRatio& inRatio);

  // The file's IDs from its metadata, or the fallback of its path and current
  // modification time; under the file data lock.
  void ComputeDocumentAndContentStateIDs(ZNK::Guid& outDocumentID, ZNK::Guid& outContentStateID);
  // Reads the file's XMP into the file data and sets its IDs from it.
  void LoadMetaData();

  // The decision CreateSource makes for an audio stream at a rate.
  AudioSourceKind ChooseAudioSourceKind(uint32_t inIndex, const ZNK::FrameRate& inRate);

  // A plug-in metadata blob by key (selector 23, in unquiet periods of every instance);
  // kMLResult_ImporterUnsupported for good once the plug-in said it has none. A plug-in
  // that reports more than kMaxPlugInMetaDataBytes, or more on the second call than on
  // the first, answers kMLResult_ImporterGeneralError with the output empty.
  static constexpr uint32_t kMaxPlugInMetaDataBytes = 16u << 20;
  ZNK::Result GetPlugInMetaData(const MF::BinaryData& inPrivateData, uint32_t inKey,
                                MF::BinaryData& outBytes);
  // Selector 24 on instance 0; a plug-in failure is answered translated, else the quiet
  // answer of the last instance (kMLResult_UnsupportedFileType when it failed).
  ZNK::Result SetPlugInMetaData(const MF::BinaryData& inPrivateData, uint32_t inKey,
                                const MF::BinaryData& inBytes);
  // Stands in for the plug-in's metadata blob calls of this importer (tests).
  struct PlugInMetaDataCalls {
    std::function<ZNK::Result(uint32_t inKey, MF::BinaryData& outBytes)> mGet;
    std::function<ZNK::Result(uint32_t inKey, const MF::BinaryData& inBytes)> mSet;
  };
  void SetPlugInMetaDataCallsForTesting(PlugInMetaDataCalls inCalls);

  // A copy of the file data, read under its lock.
  FileData GetFileData() const;

  // The timecode display format for a frame rate.
  static int32_t FrameRateToTimeFormat(const ZNK::FrameRate& inRate, bool inDropFrame);

  // IMediaTrim (FileImporterTrim.cpp). Numbered still sequences are handled frame file by
  // frame file.
  bool CanCalcSizes() override;
  bool CanTrim() override;
  bool CanSave() override;
  bool CanCopy() override;
  ZNK::Result SaveAs(const MF::BinaryData& inPrivateData, const Pilvart::UTF16String& inFirstPath,
                     const Pilvart::UTF16String& inSecondPath, bool inFlag,
                     IMediaTrim::ProgressCallback inCallback, void* inUser) override;
  ZNK::Result GetSizeOnDisk(const MF::BinaryData& inPrivateData, uint64_t& outBytes) override;
  ZNK::Result EstimateTrimmedSize(const MF::BinaryData& inPrivateData, ZNK::Time inIn,
                                  ZNK::Time inDuration, uint64_t& outBytes) override;
  ZNK::Result CopyFile(const MF::BinaryData& inPrivateData, Pilvart::UTF16String& ioDestination,
                       IMediaTrim::ProgressCallback inCallback, void* inUser,
                       MF::BinaryData& outMediaState) override;
  ZNK::Result TrimFile(const MF::BinaryData& inPrivateData,
                       const Pilvart::UTF16String& inDestination, ZNK::Time inIn,
                       ZNK::Time inDuration, bool inFirstFlag, bool inSecondFlag,
                       IMediaTrim::ProgressCallback inCallback, void* inUser) override;
  bool CheckTrimRange(const MF::BinaryData& inPrivateData, bool inFirstFlag, bool inSecondFlag,
                      ZNK::Time& ioIn, ZNK::Time& ioDuration) override;
  ZNK::Result TrimIntoProject(const ZNK::InterfaceRef<BE::IProject>& inProject,
                              const ZNK::InterfaceRef<BE::IMedia>& inMedia,
                              const Pilvart::UTF16String& inDestination, ZNK::Time inIn,
                              ZNK::Time inDuration, const MF::BinaryData& inPrivateData,
                              bool inFirstFlag, bool inSecondFlag,
                              IMediaTrim::ProgressCallback inCallback, void* inUser) override;
  bool CanTrimMedia(const ZNK::InterfaceRef<BE::IMedia>& inMedia,
                    const MF::BinaryData& inPrivateData, bool inVideo, bool inSecondFlag) override;
  // A numbered still sequence is, a single still is not; else the module's CanTrim.
  bool IsTrimmable();
  void ReportProgress(float inFraction) override;
  Pilvart::UTF16String GetTrimmedStillFileName(const Pilvart::UTF16String& inName,
                                               ZNK::Time inDuration) override;
  // The progress function plug-ins get; inUser is the importer as IMediaTrim. Non-zero: go on.
  static int32_t PluginProgressCallback(int32_t inCurrent, int32_t inTotal, void* inUser);
  // The caller's callback with a fraction; true without one.
  bool ForwardProgress(float inFraction);

  FileImporter();
  ~FileImporter() override;

 private:
  bool ClaimsPath(const Pilvart::UTF16String& inPath);
  ZNK::Result OpenInstance(IImporterInstance& inInstance, const MF::BinaryData& inPrivateData,
                           bool inNumberedStills);
  ZNK::Result OpenFurtherGroupInstance(const MF::BinaryData& inPrivateData);
  std::vector<ImporterInstanceRef> GetInstances();
  void CloseEveryInstance();
  // Quiets every instance, stopping at the first that cannot be quieted.
  ZNK::Result QuietEveryInstance(int32_t inValue);
  ZNK::InterfaceRef<IImporterModulePrivate> GetModule0();
  AudioImporterStreamRef GetAudioStreamAt(uint32_t inIndex);
  void PostToStation(const ZNK::Message& inMessage);
  // Hands the path to the project model's file manager and quiets every instance.
  void ReleaseFileForWrite();
  static void OnMetaDataWriteDone(int32_t inResult);
  // After a stream group is set up: its logging information and time ranges, and the
  // plug-in's recording date as "CreateDate" when the metadata has none.
  void LoadGroupMetaData(const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inAudioRate,
                         int32_t inStreamGroup);
  // The pixel aspect ratio, field order and no-alpha flag the metadata stores.
  static void TakeStoredVideoFields(const SXMPMeta& inMeta, FileData& ioData);

  // Times in a plug-in record: {scale, sample size} and the time's units.
  struct TimeBase {
    ZNK::FrameRate mRate;
    int32_t mMultiplier = 1;
    int32_t mScale = 0;
    int32_t mSampleSize = 0;
    bool mVideo = false;
    int32_t Units(ZNK::Time inTime) const;
    ZNK::Time TimeOf(int32_t inUnits) const;
  };
  TimeBase GetTimeBase();
  // Frames inFirst .. inFirst + inCount - 1 of a numbered still sequence to the destination's
  // frames 0 .. inCount - 1; a failed or stopped copy deletes the frames it wrote.
  ZNK::Result CopyFrames(const Pilvart::UTF16String& inSource,
                         const Pilvart::UTF16String& inDestination, int64_t inFirst,
                         int64_t inCount);
  ZNK::Result CopyThroughPlugin(const MF::BinaryData& inPrivateData,
                                const Pilvart::UTF16String& inSource,
                                Pilvart::UTF16String& ioDestination);
  class ProgressScope;
  // Gives the trimmed file this file's logging data, through an importer opened for it at
  // the project's settings; ends quietly where that importer cannot be had.
  void CarryLoggingDataOver(const ZNK::InterfaceRef<BE::IProjectSettings>& inSettings,
                            const Pilvart::UTF16String& inDestination, ZNK::Time inIn);
  // The importer's process-side id as the second parameter of selectors 40 and 51.
  void* ProcessSideParam();

  mutable ZNK::SharedObject<FileData> mFileData;
  PlugInMetaDataCalls mPlugInMetaDataCalls;
  std::mutex mProgressLock;
  IMediaTrim::ProgressCallback mProgressCallback = nullptr;
  void* mProgressUser = nullptr;
  std::atomic<bool> mProgressStopped{false};
};

using FileImporterRef = ZNK::InterfaceRef<FileImporter>;

// The host's own stream class (AudioImporterStream, VideoImporterStream) behind a source.
template <class Stream>
ZNK::InterfaceRef<Stream> StreamOfSource(const MF::SourceRef& inSource) {
  void* found = nullptr;
  if (!inSource || inSource->QueryInterface(Stream::kClassID, &found) < 0 || !found) return {};
  return ZNK::InterfaceRef<Stream>::Adopt(static_cast<Stream*>(found));
}

// Makes FileImporter the creator of importers for modules that read files.
void InstallFileImporterCreation();

}  // namespace ML
