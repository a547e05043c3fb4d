/*
 * Runs one media file through its importer plug-in, with one plug-in instance per stream group.
 * Create builds an unopened importer with its first instance; Initialize then opens the file and
 * sets up group after group until the plug-in reports no more. CreateSource hands out video
 * streams as they are and wraps audio streams in silent, imported or conformed sources, the last
 * two shared through a pool. Refresh compares stored identities with the file on disk and repeats
 * the set-up when the content changed. The path, identities and metadata live in mFileData behind
 * its shared lock; longer operations first take the critical section of instance 0.
 */
#include "Importer/FileImporter.h"

#include "AR/AudioResampler.h"
#include "BE/MediaInfoMessages.h"
#include "Importer/FileImporterBlobs.h"
#include "Importer/FilterExtensions.h"
#include "Importer/ImportedMedia.h"
#include "Importer/ImporterCreation.h"
#include "Importer/ImporterInstance.h"
#include "Importer/ImporterPool.h"
#include "Importer/NumberedStills.h"
#include "Importer/Ostravin.h"
#include "Importer/UnquietPeriodGuard.h"
#include "Metadata/FileIdentities.h"
#include "Pilvart/Contract.h"
#include "Pilvart/StringUtils.h"
#include "SDK/ImporterDeleteFile.h"
#include "SDK/ImporterEntry.h"
#include "SDK/ImporterInfo.h"
#include "Source/AudioSourcePool.h"
#include "Source/ConformedAudioSourceFile.h"
#include "Source/ImportedAudioSource.h"
#include "Source/NullAudioSource.h"
#include "ZNK/Directory.h"
#include "ZNK/Exception.h"
#include "ZNK/File.h"
#include "ZNK/PathUtils.h"
#include "ZNK/StationUtils.h"

namespace ML {
namespace {

using UTF16String = Pilvart::UTF16String;

// Quieting before a rebuild or a delete waits this long per attempt for other users.
constexpr int32_t kQuietTimeoutMs = 1000;

// What CreateMediaInfo holds while it sets the importer up.
class FileImporterUnderConstruction final : public ImporterUnderConstruction {
 public:
  explicit FileImporterUnderConstruction(FileImporterRef inImporter)
      : mImporter(std::move(inImporter)) {}

  bool IsFileImporter() const override { return true; }
  // Changes the path of instance 0 and leaves mFileData.mPath alone; Initialize later writes both.
  // Without an instance 0 the call does nothing.
  void SetFirstInstanceFilePath(const UTF16String& inPath) override {
    if (ImporterInstanceRef first = mImporter->GetInstance(0)) first->SetFilePath(inPath);
  }
  // The timeline ID arrives pointer-sized and goes on as 32 bits, so an ID must fit in an int32_t
  // to keep its value.
  ZNK::Result EditSettings(MF::BinaryData& ioPrivateData, ImporterPreferences& ioDependencies,
                           int32_t inStreamGroup, intptr_t inTimelineID, ZNK::Time inTime,
                           UTF16String& ioPath) override {
    return mImporter->EditSettings(ioPrivateData, ioDependencies, inStreamGroup,
                                   static_cast<int32_t>(inTimelineID), inTime, ioPath);
  }
  ZNK::Result Initialize(const UTF16String& inPath, bool& outFlag, MF::BinaryData& ioPrivateData,
                         ImporterPreferences& ioPreferences, bool inNoSetup) override {
    return mImporter->Initialize(inPath, outFlag, ioPrivateData, ioPreferences, inNoSetup);
  }
  // The cast names the IMediaInfo base because the importer has several interface bases; the
  // answer refers to the same object as mImporter.
  BE::MediaInfoRef GetMediaInfo() override {
    return BE::MediaInfoRef(static_cast<BE::IMediaInfo*>(mImporter.Get()));
  }

 private:
  FileImporterRef mImporter;
};

// Folds both sides before comparing, so "MOV" equals "mov" and neither argument has to be in a
// given case.
bool EqualsIgnoringCase(const UTF16String& inA, const UTF16String& inB) {
  return Pilvart::utility::FoldCase(inA) == Pilvart::utility::FoldCase(inB);
}

}  // namespace

FileImporter::FileImporter() = default;

// The path is copied in its own scope so that the file data lock is released before the importer
// pool is called.
FileImporter::~FileImporter() {
  UTF16String path;
  {
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    path = mFileData.GetConst().mPath;
  }
  RemoveFromImporterPool(path);
}

// The result has one instance and the creation settings but no path and no streams: nothing is
// opened until Initialize. Instance 0 must exist from here on, because most operations below take
// their critical section and module from it and throw without it.
FileImporterRef FileImporter::Create(const ZNK::InterfaceRef<IMediaModule>& inModule,
                                     int32_t inFileType, const ZNK::FrameRate& inVideoRate,
                                     const ZNK::FrameRate& inAudioRate,
                                     const FrameBounds& inFrameBounds,
                                     const MF::PixelAspectRatio& inPixelAspectRatio,
                                     bool inNumberedStills) {
  PLV_INPUT_CONTRACT(inModule != NULL);
  auto importer = ZNK::MakeWeakObject<FileImporter>();
  importer->InitializeSettings(inVideoRate, inAudioRate, inFrameBounds, inPixelAspectRatio);
  auto instance = ImporterInstance::Create();
  // The callback ID is the importer's own. OpenFurtherGroupInstance passes the same one, so all
  // instances of an importer share it.
  instance->Initialize(ZNK::InterfaceRef<IImporterModulePrivate>(inModule), inFileType, false,
                       importer->GetCallbackInstanceID());
  importer->AppendInstance(ImporterInstanceRef(instance));
  // Taken for writing (the second argument), as Get() hands out the record for change; readers
  // elsewhere take the lock without it and use GetConst().
  ZNK::SharedObjectLock<FileData> lock(importer->mFileData, true);
  FileData& data = importer->mFileData.Get();
  // Kept for the importer's lifetime: OpenStreams counts the stills by it, and GetDeferredTwin
  // passes it on to the twin.
  data.mNumberedStills = inNumberedStills;
  data.mMetadataWritable = false;
  data.mIDsUnreliable = false;
  return importer;
}

// Answers the interfaces this class adds and leaves every other ID to Importer. A null
// outInterface is refused before anything is touched.
ZNK::Result FileImporter::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  void* found = nullptr;
  // Each cast fixes which base pointer goes into the void*, since the bases lie at different
  // addresses. ZNKUnknown gets the IMediaFile pointer each time, so two queries for it on one
  // object compare equal. The kImplementationID case stores the FileImporter pointer itself, and
  // the caller must cast it back to exactly that type.
  if (inIID == BE::IMediaMetaData::kIID)
    found = static_cast<BE::IMediaMetaData*>(this);
  else if (inIID == BE::IMediaFile::kIID || inIID == ZNKUnknown::kIID)
    found = static_cast<BE::IMediaFile*>(this);
  else if (inIID == IMediaTrim::kIID)
    found = static_cast<IMediaTrim*>(this);
  else if (inIID == ZNK::IWeakReferenceCapable::kIID)
    found = static_cast<ZNK::IWeakReferenceCapable*>(this);
  else if (inIID == kImplementationID)
    found = this;
  // The reference is added before the pointer is handed out; the caller owns it and must release
  // it.
  if (found) {
    AddRef();
    *outInterface = found;
    return ZNK::kSuccess;
  }
  return Importer::QueryInterface(inIID, outInterface);
}

// --- creation and set-up ---

bool FileImporter::ClaimsPath(const UTF16String& inPath) {
  // Two tests in order: the path's extension against the extensions in each format's filter, then
  // the file's OS type against each format's type. One match is enough, and the plug-in does not
  // open the file for it.
  ZNK::InterfaceRef<IMediaModule> module(GetModule0());
  if (!module) throw ZNK::NullInterfaceException();
  std::vector<FileDesc> formats;
  module->GetSupportedFileTypes(formats);
  // The same reading of a filter as the file-type registry's, so that what routes a file
  // here is also what this test accepts.
  const UTF16String extension = ZNK::PathUtils::GetExtensionPart(inPath);
  // A path without an extension skips straight to the OS type, so an empty string is never
  // compared with the filters.
  if (!extension.empty()) {
    for (const FileDesc& format : formats)
      for (const UTF16String& candidate : ExtensionsFromFilterText(format.mFilter))
        if (EqualsIgnoringCase(candidate, extension)) return true;
  }
  // Also reached when there is an extension that no format lists: a file with an unknown extension
  // can still be claimed by its OS type.
  const int32_t osType = ZNK::File::GetOSFileType(inPath);
  // Zero means that there is no type to go by. Without this return, a format whose own type is 0
  // would claim every such file.
  if (osType == 0) return false;
  for (const FileDesc& format : formats)
    if (format.mFileType == osType) return true;
  return false;
}

// Opens one instance and carries the process-side ID through the call: Open gets the importer's
// present ID by pointer and may replace it. The instances of further groups are therefore opened
// with the ID that the first one left behind.
ZNK::Result FileImporter::OpenInstance(IImporterInstance& inInstance, const MF::BinaryData&, bool) {
  // The local module takes none of the opening values (private data, rates, stills).
  intptr_t processSide = GetProcessSideID();
  const ZNK::Result result = inInstance.Open(ImporterOpenValues{}, &processSide);
  // Stored before the result is looked at, so an ID assigned by an open that then failed is kept
  // too.
  SetProcessSideID(static_cast<int32_t>(processSide));
  return result;
}

// Gives the next stream group an instance of its own, with the module, file type and path of the
// first. Initialize calls it between two OpenStreams passes, when the plug-in has announced
// another group.
ZNK::Result FileImporter::OpenFurtherGroupInstance(const MF::BinaryData& inPrivateData) {
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  ZNK::InterfaceRef<IImporterModulePrivate> module = GetModule0();
  auto instance = ImporterInstance::Create();
  instance->Initialize(module, first->GetFileType(), false, GetCallbackInstanceID());
  const UTF16String path = GetFilePath();
  instance->SetFilePath(path);
  instance->SetInstanceString(ZNK::PathUtils::GetFullFilePart(path));
  // Appended before it is opened, so that when the open fails, CloseEveryInstance in Initialize
  // reaches this instance too.
  AppendInstance(ImporterInstanceRef(instance));
  return OpenInstance(*instance, inPrivateData, false);
}

// Opens the file and builds all its stream groups. It serves the first set-up, the rebuild in
// Refresh and the deferred twin, so it must work on an importer that already had groups. The
// private data and preferences are passed by reference through every group's set-up.
ZNK::Result FileImporter::Initialize(const UTF16String& inFilePath, bool& outFlag,
                                     MF::BinaryData& ioPrivateData,
                                     BE::DependencyMap& ioPreferences, bool inExtraFlag) {
  PLV_INPUT_CONTRACT(!inFilePath.empty());
  // A folder named like a media file is not one.
  if (!ClaimsPath(inFilePath) || ZNK::PathUtils::IsDirectory(inFilePath))
    return kMLResult_UnsupportedFileType;

  // Refresh calls in with this critical section already held, so the section must let its owning
  // thread enter again.
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  ZNK::CriticalSectionLock lock(first->GetCriticalSection(), "FileImporter::Initialize");
  bool numberedStills = false;
  {
    // The path is stored before anything is opened, because OpenStreams, LoadMetaData and
    // OpenFurtherGroupInstance all read it from the file data. The scope ends the lock before the
    // plug-in is called.
    ZNK::SharedObjectLock<FileData> data(mFileData, true);
    mFileData.Get().mPath = inFilePath;
    numberedStills = mFileData.Get().mNumberedStills;
  }
  first->SetInstanceString(ZNK::PathUtils::GetFullFilePart(inFilePath));
  first->SetFilePath(inFilePath);
  ZNK::Result result = OpenInstance(*first, ioPrivateData, numberedStills);
  if (ZNK::Failed(result)) return result;

  // The loop below uses the number of groups as the index of the next one, so groups of an earlier
  // set-up have to go first.
  ClearStreamGroups();
  bool more = true;
  while (more) {
    // Each pass sets up the group whose index is the present count. For a file with two groups,
    // pass one works on group 0, gets more = true and opens a second instance; pass two works on
    // group 1, gets more = false and ends the loop.
    const int32_t group = GetInstanceStreamCount();
    if (group >= kMaxStreamGroups) {
      // A plug-in that never stops reporting further groups.
      CloseEveryInstance();
      return kMLResult_ImporterGeneralError;
    }
    bool setUp = false;
    more = false;
    UTF16String text;
    result =
        OpenStreams(ioPrivateData, ioPreferences, GetVideoRate(), GetAudioRate(), GetFrameBounds(),
                    GetCreationPixelAspectRatio(), group, more, setUp, inExtraFlag, text);
    // The count is 1 just after the first group, so the caller's flag comes from that group and
    // later groups do not overwrite it.
    if (GetInstanceStreamCount() == 1) outFlag = setUp;
    // The instance for the next group has to exist before the next pass, which sets up that
    // group's streams. Its open result goes through the same failure check as the streams.
    if (ZNK::Succeeded(result) && more) result = OpenFurtherGroupInstance(ioPrivateData);
    // A failure in any group fails the whole file, and the instances of the groups already set up
    // are closed with it.
    if (ZNK::Failed(result)) {
      CloseEveryInstance();
      return result;
    }
  }

  // Reached only when every group succeeded. After a failed rebuild the earlier ID therefore
  // stays, and the next Refresh finds a difference and tries again.
  const ZNK::Guid mediaState = ComputeMediaStateID(inFilePath);
  ZNK::SharedObjectLock<FileData> data(mFileData, true);
  mFileData.Get().mMediaStateID = mediaState;
  return result;
}

// Collects what the set-up of one group needs from the file itself, which is the number of stills,
// the stored pixel aspect ratio and the field order, and passes it to SetUpStreams together with
// the creation settings.
ZNK::Result FileImporter::OpenStreams(MF::BinaryData& ioPrivateData,
                                      BE::DependencyMap& ioDependencies,
                                      const ZNK::FrameRate& inVideoRate,
                                      const ZNK::FrameRate& inAudioRate,
                                      const FrameBounds& inFrameBounds,
                                      const MF::PixelAspectRatio& inPixelAspectRatio,
                                      int32_t inStreamGroup, bool& outMoreGroups,
                                      bool& outMultipleGroups, bool inFlag, UTF16String& outText) {
  // Stays 0 unless the importer was created for numbered stills and the path also has the form of
  // a numbered file.
  int32_t stillCount = 0;
  {
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    const FileData& data = mFileData.GetConst();
    if (data.mNumberedStills && NumberedStills::IsIncrementalFilePath(data.mPath))
      stillCount = NumberedStills::CountNumberedStillsFrames(data.mPath);
  }
  // Must come before the ratio and field order are read below, since stored video fields are taken
  // from the metadata here. It takes the file data lock for writing, which is why the scope above
  // has ended.
  LoadMetaData();
  MF::PixelAspectRatio knownRatio;
  int32_t fieldOrder;
  {
    // Copies are taken so that the plug-in work in SetUpStreams runs without this lock. The field
    // order goes there by pointer to the local copy; a change made through it does not reach
    // mFileData.
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    knownRatio = mFileData.GetConst().mPixelAspectRatio;
    fieldOrder = mFileData.GetConst().mFieldOrder;
  }
  const ZNK::Result result =
      SetUpStreams(ioPrivateData, ioDependencies, inStreamGroup, inVideoRate, inAudioRate,
                   inFrameBounds, inPixelAspectRatio, knownRatio, &fieldOrder, outMoreGroups,
                   outMultipleGroups, inFlag, false, stillCount, outText);
  if (ZNK::Succeeded(result)) LoadGroupMetaData(ioPrivateData, inAudioRate, inStreamGroup);
  return result;
}

// --- file data ---

FileImporter::FileData FileImporter::GetFileData() const {
  // Returns a copy made under one lock, so its fields belong together even if another thread
  // changes the record afterwards. The copy shares the parsed metadata object through its pointer.
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  return mFileData.GetConst();
}

UTF16String FileImporter::GetFilePath() {
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  return mFileData.GetConst().mPath;
}

// The content state ID as text, in UTF-16 bytes with the low byte first and no terminator. The
// letter "A" (0x0041) becomes the bytes 41 00, whatever the byte order of the machine.
MF::BinaryData FileImporter::GetMediaStateData() {
  UTF16String text;
  {
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    text = mFileData.GetConst().mContentStateID.AsString();
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return MF::BinaryData(bytes.data(), bytes.size());
}

ZNK::Guid FileImporter::GetDocumentID() {
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  return mFileData.GetConst().mDocumentID;
}

ZNK::Guid FileImporter::GetContentStateID() {
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  return mFileData.GetConst().mContentStateID;
}

// The ratio kept in the file data, without asking the plug-in; the overload with private data
// below does ask it.
MF::PixelAspectRatio FileImporter::GetPixelAspectRatio() {
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  return mFileData.GetConst().mPixelAspectRatio;
}

int32_t FileImporter::GetFieldOrder() {
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  return mFileData.GetConst().mFieldOrder;
}

// Reads and parses the file's metadata without the lock, then stores the result in two steps:
// first the metadata and its flags, then the IDs computed from them. Called for each group during
// set-up and at the end of a Refresh.
void FileImporter::LoadMetaData() {
  const UTF16String path = GetFilePath();
  MF::BinaryData packet;
  // The starting values are the cautious ones: until the read says otherwise, the metadata is not
  // writable and its IDs are not relied on.
  bool writable = false;
  bool unreliable = true;
  const ZNK::Result read =
      Ostravin::ReadMetadataFromPath(path, false, packet, &writable, &unreliable);
  std::shared_ptr<SXMPMeta> metadata;
  // An empty packet after a successful read is no failure: there is no metadata object, and the
  // flags stay as the read reported them.
  if (ZNK::Succeeded(read) && !packet.IsEmpty()) {
    try {
      metadata = std::make_shared<SXMPMeta>(reinterpret_cast<const char*>(packet.Data()),
                                            static_cast<XMP_StringLen>(packet.Size()));
    } catch (...) {
      // A packet that does not parse carries no IDs.
      metadata.reset();
      unreliable = true;
    }
  }
  {
    ZNK::SharedObjectLock<FileData> lock(mFileData, true);
    FileData& data = mFileData.Get();
    // Uses the object before the next line moves it away. Without metadata this step is skipped
    // and the stored video fields keep their earlier values.
    if (metadata) TakeStoredVideoFields(*metadata, data);
    // Assigned even when null, so that metadata from an earlier state of the file does not linger.
    data.mMetadata = std::move(metadata);
    data.mMetadataWritable = ZNK::Succeeded(read) && writable;
    data.mIDsUnreliable = ZNK::Failed(read) || unreliable;
  }
  // The IDs go to locals first, because the function called here takes the file data lock itself.
  // The write lock for storing them is taken only after it returns.
  ZNK::Guid documentID, contentStateID;
  ComputeDocumentAndContentStateIDs(documentID, contentStateID);
  ZNK::SharedObjectLock<FileData> lock(mFileData, true);
  mFileData.Get().mDocumentID = documentID;
  mFileData.Get().mContentStateID = contentStateID;
}

// Prefers the IDs in the XMP metadata, provided they are reliable and the lookup answers zero or
// more. Otherwise both IDs are made from the path and the file's modification time. It reads the
// stored metadata, so that must be stored first.
void FileImporter::ComputeDocumentAndContentStateIDs(ZNK::Guid& outDocumentID,
                                                     ZNK::Guid& outContentStateID) {
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  const FileData& data = mFileData.GetConst();
  if (!data.mIDsUnreliable && GetDocumentAndContentStateIDsFromXMP(
                                  data.mMetadata.get(), outDocumentID, outContentStateID) >= 0)
    return;
  int64_t modified = 0;
  ZNK::File::GetLastModificationTime(data.mPath, modified);
  MakeFallbackDocumentAndContentStateIDs(data.mPath, modified, outDocumentID, outContentStateID);
}

// --- sources ---

AudioImporterStreamRef FileImporter::GetAudioStreamAt(uint32_t inIndex) {
  // Gets from the source interface back to the concrete stream. The result can be null, and both
  // callers in this file throw in that case.
  return StreamOfSource<AudioImporterStream>(GetStream(BE::kMediaType_Audio, inIndex));
}

// Picks the kind of source for one audio stream at the requested rate. If the module avoids
// conforming, a random-access 48000 Hz stream requested at 48000 Hz is imported directly; the same
// stream is conformed if it is sequential only, or if the requested rate differs and has no
// specialized resampler.
FileImporter::AudioSourceKind FileImporter::ChooseAudioSourceKind(uint32_t inIndex,
                                                                  const ZNK::FrameRate& inRate) {
  if (GetIsPending()) return AudioSourceKind::kNull;
  AudioImporterStreamRef stream = GetAudioStreamAt(inIndex);
  if (!stream) throw ZNK::NullInterfaceException();
  const ZNK::FrameRate rate = stream->GetFrameRate();
  const bool direct = (rate == inRate ||
                       AR::AudioResamplerFactory::IsSpecializedResamplerAvailable(rate, inRate)) &&
                      !stream->IsSequential();
  // The && binds before the ?:, so both the module's wish and the direct condition are needed for
  // kImported; if either is missing, the stream is conformed.
  return GetModule0()->AvoidAudioConform() && direct ? AudioSourceKind::kImported
                                                     : AudioSourceKind::kConformed;
}

ZNK::Result FileImporter::CreateSource(const ZNK::Guid& inMediaType, uint32_t inIndex,
                                       const MF::BinaryData& inPrivateData,
                                       const ZNK::FrameRate& inFrameRate,
                                       const UTF16String& inExistingFilePath,
                                       MF::SourceRef& outSource) {
  // Cleared first, so every early return leaves a null source instead of whatever the caller had
  // in it.
  outSource = nullptr;
  // Video needs no wrapper and no pool: the stream itself is the source, and the private data, the
  // rate and the existing path play no part.
  if (inMediaType == BE::kMediaType_Video) {
    const auto videoCount = static_cast<uint32_t>(GetStreamCount(BE::kMediaType_Video));
    PLV_INPUT_CONTRACT(inIndex < videoCount);
    outSource = GetStream(BE::kMediaType_Video, inIndex);
    return kMLResult_Success;
  }
  // Other media types are not an error: the answer is success with a null source, so a caller has
  // to test the source as well as the result.
  if (inMediaType != BE::kMediaType_Audio) return kMLResult_Success;
  const auto audioCount = static_cast<uint32_t>(GetStreamCount(BE::kMediaType_Audio));
  PLV_INPUT_CONTRACT(inIndex < audioCount);
  PLV_INPUT_CONTRACT(inFrameRate > ZNK::kFrameRate_Zero);

  // The stream's group: an audio stream that no group holds has no instance to read from.
  int32_t group = -1;
  // Looks for the group that holds this audio stream. The indices start at -1 for each group, so a
  // group without audio does not match. If group 0 holds audio 0 and group 1 holds audio 1, index
  // 1 gives group 1.
  for (int32_t i = 0, count = GetInstanceStreamCount(); i < count && group < 0; ++i) {
    int32_t audio = -1, video = -1;
    GetInstanceStreams(i, audio, video);
    if (audio == static_cast<int32_t>(inIndex)) group = i;
  }
  if (group < 0) return kMLResult_Failed;

  const UTF16String instance = GetInstanceStringOf(group);
  AudioImporterStreamRef stream = GetAudioStreamAt(inIndex);
  if (!stream) throw ZNK::NullInterfaceException();
  const ZNK::InterfaceRef<AR::IAudioSource> audio(stream);
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  // Both held until a new source is in the pool, so two callers never conform one stream
  // twice; the importer lock comes first.
  ZNK::CriticalSectionLock importerLock(first->GetCriticalSection(), "FileImporter::CreateSource");
  ZNK::SharedObjectLock<FileData> lock(mFileData);
  // A reference into the shared record and not a copy: it is valid only while the lock above is
  // held, which here is until the function returns.
  const FileData& data = mFileData.GetConst();
  if (GetIsPending()) {
    ZNK::InterfaceRef<AR::IAudioSource> silent;
    const ZNK::Result result = NullAudioSource::Create(audio, inPrivateData, inFrameRate, silent,
                                                       instance, data.mPath, inIndex, GetStation());
    if (!ZNK::Failed(result)) outSource = MF::SourceRef(silent);
    return result;
  }
  ZNK::InterfaceRef<AudioSourcePool> pool = GetAudioSourcePool();
  const ZNK::Time duration = stream->GetDuration();
  // The content state ID and the private data are part of the key, so a source made from earlier
  // content or other settings is not handed out for the present one.
  if (AudioSourceImplRef live = pool->Find(data.mDocumentID, inIndex, inFrameRate, duration,
                                           data.mContentStateID, inPrivateData)) {
    outSource = MF::SourceRef(live);
    return kMLResult_Success;
  }
  if (ChooseAudioSourceKind(inIndex, inFrameRate) == AudioSourceKind::kImported) {
    ZNK::InterfaceRef<AR::IAudioSource> imported;
    // An existing file path selects the overload that takes it; apart from that path both calls
    // pass the same values.
    const ZNK::Result result =
        inExistingFilePath.empty()
            ? ImportedAudioSource::Create(audio, inPrivateData, inFrameRate, imported, instance,
                                          data.mContentStateID, data.mDocumentID, data.mPath,
                                          inIndex, GetStation())
            : ImportedAudioSource::Create(audio, inPrivateData, inExistingFilePath, inFrameRate,
                                          imported, instance, data.mContentStateID,
                                          data.mDocumentID, data.mPath, inIndex, GetStation());
    // Two conditions: the call succeeded, and its result can be had as the type that the pool
    // keeps. If either fails, nothing is pooled and outSource stays null.
    if (AudioSourceImplRef source{imported}; source && !ZNK::Failed(result)) {
      outSource = MF::SourceRef(source);
      pool->Add(source, data.mDocumentID, inIndex, inFrameRate, source->GetDuration(),
                data.mContentStateID, inPrivateData);
    }
    return result;
  }
  ZNK::InterfaceRef<AR::IAudioSource> conformed =
      inExistingFilePath.empty()
          ? ConformedAudioSourceFile::Create(audio, inPrivateData, inFrameRate, instance,
                                             data.mContentStateID, data.mDocumentID, data.mPath,
                                             inIndex, GetStation())
          : ConformedAudioSourceFile::Create(inExistingFilePath, audio, inPrivateData, inFrameRate,
                                             instance, data.mContentStateID, data.mDocumentID,
                                             data.mPath, inIndex, GetStation());
  if (AudioSourceImplRef source{conformed}; source) {
    outSource = MF::SourceRef(source);
    // Added while both locks are still held, so a second caller waiting on the importer lock finds
    // this source in the pool.
    pool->Add(source, data.mDocumentID, inIndex, inFrameRate, source->GetDuration(),
              data.mContentStateID, inPrivateData);
  }
  return kMLResult_Success;
}

// --- host answers from the plug-in's blobs ---

void FileImporter::SetPlugInMetaDataCallsForTesting(PlugInMetaDataCalls inCalls) {
  mPlugInMetaDataCalls = std::move(inCalls);
}

// Starts with the host's ratio for the frame size and replaces it if the plug-in has one. The
// result is 0 in either case, so outFromHost is what tells the caller whose answer it got.
ZNK::Result FileImporter::GetPixelAspectRatio(const MF::BinaryData& inPrivateData,
                                              const FrameBounds& inFrameBounds,
                                              MF::PixelAspectRatio& outRatio, bool& outFromHost) {
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  ZNK::CriticalSectionLock lock(first->GetCriticalSection(), "FileImporter::GetPixelAspectRatio");
  outRatio = RatioForFrameSize(inFrameBounds);
  outFromHost = true;
  MF::BinaryData blob;
  // Decoded into a local, so a blob that turns out to be unusable cannot disturb the host's ratio
  // already in outRatio.
  MF::PixelAspectRatio fromBlob;
  if (ZNK::Succeeded(GetPlugInMetaData(inPrivateData, FileImporterBlobs::kKeyPixelAspect, blob)) &&
      FileImporterBlobs::DecodePixelAspectRatio(blob, fromBlob)) {
    outRatio = fromBlob;
    outFromHost = false;
  }
  return 0;
}

// Tries three metadata keys in order and stops at the first that decodes. The result is that of
// the last key asked: if all three requests fail, the caller gets a failure code together with the
// host's answer 3 and outFromHost = true.
ZNK::Result FileImporter::GetFieldType(const MF::BinaryData& inPrivateData, int32_t& outFieldType,
                                       bool& outFromHost) {
  outFieldType = 3;
  outFromHost = true;
  ZNK::Result result = kMLResult_Success;
  for (uint32_t key :
       {FileImporterBlobs::kKeyFiel, FileImporterBlobs::kKeyFIEL, FileImporterBlobs::kKeySVLC}) {
    MF::BinaryData blob;
    result = GetPlugInMetaData(inPrivateData, key, blob);
    if (ZNK::Failed(result)) continue;
    // Only the marker blob counts when empty; the others must hold what is read.
    if (blob.IsEmpty() && key != FileImporterBlobs::kKeySVLC) continue;
    if (FileImporterBlobs::DecodeFieldType(key, blob, outFieldType)) {
      outFromHost = false;
      break;
    }
  }
  return result;
}

// Writes only what the plug-in's blob states. The caller must fill in its defaults beforehand,
// since the type, the matte colour and both flags otherwise keep the values they came with.
ZNK::Result FileImporter::GetAlphaInfo(const MF::BinaryData& inPrivateData, int32_t& outAlphaType,
                                       uint32_t& outMatteColor, bool& outAlphaFlag,
                                       bool& outStraight, bool& outFromHost) {
  outFromHost = true;
  MF::BinaryData blob;
  const ZNK::Result result = GetPlugInMetaData(inPrivateData, FileImporterBlobs::kKeyAlpha, blob);
  FileImporterBlobs::AlphaInfo alpha;
  if (ZNK::Succeeded(result) && FileImporterBlobs::DecodeAlpha(blob, alpha)) {
    outFromHost = false;
    if (alpha.mHasType) outAlphaType = alpha.mAlphaType;
    if (alpha.mHasMatte) outMatteColor = alpha.mMatteColor;
    // The two flags are only ever raised: a blob without them does not clear a true that the
    // caller passed in.
    if (alpha.mStraight) outStraight = true;
    if (alpha.mAlphaFlag) outAlphaFlag = true;
  }
  return result;
}

// Writes under the key that GetPixelAspectRatio with private data reads back. The ratio stored in
// the file data is not changed here.
ZNK::Result FileImporter::SetPixelAspectRatio(const MF::BinaryData& inPrivateData,
                                              const MF::PixelAspectRatio& inRatio) {
  return SetPlugInMetaData(inPrivateData, FileImporterBlobs::kKeyPixelAspect,
                           FileImporterBlobs::EncodePixelAspectRatio(inRatio));
}

// Needs a format of this file type that has the write flag, a writeable directory and a file that
// is not read-only. Several formats may share the type; those without the flag are passed over,
// and the first with it decides.
bool FileImporter::CanWriteMetaData() {
  ZNK::InterfaceRef<IMediaModule> module(GetModule0());
  std::vector<FileDesc> formats;
  module->GetSupportedFileTypes(formats);
  const int32_t fileType = GetFileType();
  for (const FileDesc& format : formats) {
    if (format.mFileType != fileType || !(format.mFlags & kImporterFormatFlagCanWriteMetaData))
      continue;
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    const UTF16String& path = mFileData.GetConst().mPath;
    return ZNK::Directory::IsDirectoryWriteable(ZNK::PathUtils::GetFullDirectoryPart(path)) &&
           !ZNK::PathUtils::IsReadOnly(path);
  }
  return false;
}

// --- the file ---

std::vector<ImporterInstanceRef> FileImporter::GetInstances() {
  // Collects references up to the first index without an instance, so instances must be numbered
  // without gaps. The references keep them alive while a caller works through the list.
  std::vector<ImporterInstanceRef> instances;
  for (int32_t i = 0;; ++i) {
    ImporterInstanceRef instance = GetInstance(i);
    if (!instance) break;
    instances.push_back(std::move(instance));
  }
  return instances;
}

// Closes the instances but does not take them out of the importer; Initialize can open instance 0
// again afterwards.
void FileImporter::CloseEveryInstance() {
  for (const ImporterInstanceRef& instance : GetInstances()) instance->Close();
}

// Stops at the first instance that does not become quiet. Those before it have been quieted
// already, and nothing here reverses that.
ZNK::Result FileImporter::QuietEveryInstance(int32_t inValue) {
  for (const ImporterInstanceRef& instance : GetInstances()) {
    const ZNK::Result result = instance->QuietSynchronous(inValue, kQuietTimeoutMs);
    if (ZNK::Failed(result)) return result;
  }
  return kMLResult_Success;
}

// Throws instead of answering null, so callers can use the module without a test of their own.
ZNK::InterfaceRef<IImporterModulePrivate> FileImporter::GetModule0() {
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  first->GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  return module;
}

void FileImporter::PostToStation(const ZNK::Message& inMessage) {
  ZNK::StationUtils::PostMessageToUIThread(GetStation(), inMessage, false);
}

// The cache is cleared in every case. With a deferred twin the instances are left as they are;
// otherwise each is asked to go quiet, and a refusal is not reported.
void FileImporter::NotifyInstances(const UTF16String&, const MF::BinaryData&) {
  ClearRawFrameCache();
  if (HasDeferredTwin()) return;
  for (const ImporterInstanceRef& instance : GetInstances()) instance->QuietIfPossible(1);
}

// Checks in two stages. If the media state ID is unchanged, nothing happens. If it differs, the
// content state ID read from disk decides between a full rebuild and a reload of the metadata
// alone. A path that is not this importer's is ignored with result 0.
ZNK::Result FileImporter::Refresh(const UTF16String& inPath, const MF::BinaryData& inPrivateData,
                                  const BE::DependencyMap& inPreferences) {
  UTF16String path;
  ZNK::Guid storedMediaState;
  {
    ZNK::SharedObjectLock<FileData> lock(mFileData);
    path = mFileData.GetConst().mPath;
    storedMediaState = mFileData.GetConst().mMediaStateID;
  }
  if (inPath != path) return 0;
  if (Ostravin::GetLoadImportersInSeparateProcess() && GetIsPending()) return 0;

  // A vanished file leaves the pool and is announced as deleted. The instances are not closed
  // here.
  if (!ZNK::PathUtils::ExistsOnDisk(path)) {
    RemoveFromImporterPool(path);
    PostToStation(BE::MediaInfoDeletedMessage());
    return 0;
  }

  // Optional for two reasons: not every importer needs the period, and it has to end early on the
  // rebuild path below.
  std::optional<UnquietPeriodGuard> period;
  if (GetStreamFlagA()) period.emplace(GetInstance(0));
  const ZNK::Guid mediaState = ComputeMediaStateID(path);
  if (mediaState == storedMediaState) return 0;

  ZNK::Guid documentID, contentStateID;
  const ZNK::Result read =
      GetDocumentIDAndContentStateFromPath(path, false, documentID, contentStateID);
  const FileData before = GetFileData();
  // A failed read counts as a change: without an ID from disk there is no showing that the content
  // is still the same.
  const bool changed = ZNK::Failed(read) || contentStateID != before.mContentStateID;

  ZNK::Result result = 0;
  if (changed) {
    ImporterInstanceRef first = GetInstance(0);
    if (!first) throw ZNK::NullInterfaceException();
    ZNK::CriticalSectionLock lock(first->GetCriticalSection(), "FileImporter::Refresh");
    // Our own period has to end before the quieting below, which waits for users of the file and
    // would otherwise wait for this one.
    period.reset();
    // Instances still in use elsewhere keep the old state; the next refresh tries again.
    result = QuietEveryInstance(0);
    if (ZNK::Failed(result)) return result;
    CloseEveryInstance();
    // Needs the old process-side ID, so it comes before the reset to -1. The next OpenInstance
    // passes that -1 on and stores the ID it gets back.
    GetModule0()->Reserved(GetProcessSideID());
    SetProcessSideID(-1);
    ClearStreamGroups();
    // Initialize takes both by non-const reference, so it works on copies; what it changes in them
    // is dropped afterwards.
    MF::BinaryData privateData = inPrivateData;
    BE::DependencyMap preferences = inPreferences;
    bool flag = false;
    result = Initialize(path, flag, privateData, preferences, true);
    if (ZNK::Failed(result)) {
      // The old identities stay, so that the next refresh sees the change again.
      ZNK::SharedObjectLock<FileData> data(mFileData, true);
      // Needed because LoadMetaData, which runs during the set-up, may already have stored the new
      // IDs by the time a later step fails.
      mFileData.Get().mDocumentID = before.mDocumentID;
      mFileData.Get().mContentStateID = before.mContentStateID;
      return result;
    }
    PostToStation(BE::MediaInfoChangedMessage());
  } else {
    // The file was touched but its content is the same. Storing the new media state lets the next
    // Refresh stop at the first comparison.
    ZNK::SharedObjectLock<FileData> lock(mFileData, true);
    mFileData.Get().mMediaStateID = mediaState;
  }
  // Ends the period on the path without a rebuild; after a rebuild it is already empty and this
  // does nothing.
  period.reset();
  LoadMetaData();
  PostToStation(BE::MediaMetaDataChangedMessage());
  return result;
}

// Deletes the file, or every frame of a still sequence, once all instances are quiet. The importer
// lock is held throughout. A path that is not this importer's counts as success, with nothing
// deleted.
ZNK::Result FileImporter::DeleteFile(const UTF16String& inPath) {
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  ZNK::CriticalSectionLock lock(first->GetCriticalSection(), "FileImporter::DeleteFile");
  // The file data lock is every shared object's: it is not held across waits and plug-in
  // calls.
  const UTF16String path = GetFilePath();
  if (inPath != path) return kMLResult_Success;

  // A file still open in another thread's period is not deleted under it.
  if (ZNK::Failed(QuietEveryInstance(1))) return kMLResult_FileBusy;
  // The twin is a second importer on the same path with instances of its own, which the quieting
  // above does not reach.
  ReleaseDeferredTwin();

  ZNK::InterfaceRef<IImporterModulePrivate> module = GetModule0();
  const int32_t fileType = GetFileType();
  // Deletes one path, through the plug-in if it handles deletion and through the file system if
  // not. A plug-in answer of 0 is success; other values are translated.
  auto deleteOne = [&](const UTF16String& inFramePath) -> ZNK::Result {
    if (!module->CanDelete()) return ZNK::File::Delete(inFramePath);
    // Kept in a named local because the record holds only a pointer to its characters, which must
    // stay valid until the selector returns.
    const UTF16String normalized = ZNK::PathUtils::ToNormalizedPath(inFramePath);
    ImporterDeleteFileRecord record = {};
    record.fileType = fileType;
    record.filePath = normalized.c_str();
    const int32_t answer =
        module->CallStaticSelector(kImporterSelectorDeleteFile, &record, nullptr);
    return answer != 0 ? ImporterErrorToZNKResult(answer) : kMLResult_Success;
  };

  if (IsStillSequence()) {
    VideoImporterStreamRef video =
        StreamOfSource<VideoImporterStream>(GetStream(BE::kMediaType_Video, 0));
    const int32_t frames = video ? video->GetStillCount() : 0;
    ZNK::Result result = kMLResult_Success;
    // Frame 0 is the path itself, and frame i is the path counted up by i: with three stills the
    // offsets are 0, 1 and 2.
    for (int32_t i = 0; i < frames; ++i) {
      UTF16String framePath;
      // Starts as a failure, so a frame whose path cannot be formed is reported as failed although
      // no deletion was tried.
      ZNK::Result frameResult = kMLResult_Failed;
      if (i == 0)
        framePath = path;
      else if (!NumberedStills::IncrementFilePath(path, framePath, i))
        framePath.clear();
      if (!framePath.empty()) frameResult = deleteOne(framePath);
      // Every frame is tried; the first failure is the one reported.
      if (ZNK::Failed(frameResult) && ZNK::Succeeded(result)) result = frameResult;
    }
    return result;
  }

  // Takes the path from the instance, which can differ from the importer's own after
  // SetFirstInstanceFilePath.
  UTF16String firstPath;
  first->GetFilePath(firstPath);
  const ZNK::Result result = deleteOne(firstPath);
  if (module->CanDelete() && ZNK::Succeeded(result)) CloseEveryInstance();
  return result;
}

// Builds a second, separately opened importer for the same file from the same creation settings.
// It starts with empty private data and preferences. If its set-up fails, outTwin stays null and
// the new importer is dropped.
void FileImporter::GetDeferredTwin(BE::MediaInfoRef& outTwin) {
  outTwin = nullptr;
  // A snapshot, so that no file data lock is held while the twin is created and opened.
  const FileData data = GetFileData();
  FileImporterRef twin =
      Create(ZNK::InterfaceRef<IMediaModule>(GetModule0()), GetFileType(), GetVideoRate(),
             GetAudioRate(), GetFrameBounds(), GetCreationPixelAspectRatio(), data.mNumberedStills);
  // Marked before Initialize, so the set-up already runs with the mark in place.
  twin->SetIsDeferredTwin(true);
  MF::BinaryData privateData;
  BE::DependencyMap preferences;
  bool flag = false;
  if (ZNK::Failed(twin->Initialize(data.mPath, flag, privateData, preferences, true))) return;
  outTwin = BE::MediaInfoRef(static_cast<BE::IMediaInfo*>(twin.Get()));
}

// Compares with exact rates. The drop-frame flag matters for the two NTSC rates only:
// kFrameRate_VideoNTSC gives 102 with it and 103 without. A rate that is not listed, such as 15
// frames per second, gives 102 whatever the flag says.
int32_t FileImporter::FrameRateToTimeFormat(const ZNK::FrameRate& inRate, bool inDropFrame) {
  if (inRate == ZNK::kFrameRate_23976) return 110;
  if (inRate == ZNK::kFrameRate_Film24) return 100;
  if (inRate == ZNK::kFrameRate_VideoPAL) return 101;
  if (inRate == ZNK::kFrameRate_VideoNTSC) return inDropFrame ? 102 : 103;
  if (inRate == ZNK::kFrameRate_Video30) return 104;
  if (inRate == ZNK::kFrameRate_VideoPAL_HD) return 105;
  if (inRate == ZNK::kFrameRate_VideoNTSC_HD) return inDropFrame ? 106 : 107;
  if (inRate == ZNK::kFrameRate_Video60) return 108;
  return 102;
}

// Makes file importers available to the general creation code. The present hooks are read, one is
// replaced and the set is written back, so hooks installed by others survive. It has to run before
// a file importer is requested through the hooks.
void InstallFileImporterCreation() {
  ImporterCreationHooks hooks = GetImporterCreationHooks();
  hooks.mCreateFileImporter =
      [](const ZNK::InterfaceRef<IMediaModule>& inModule, int32_t inFileType,
         ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
         const Importer::FrameBounds& inFrameBounds, const MF::PixelAspectRatio& inPixelAspectRatio,
         bool inNumberedStills) -> std::unique_ptr<ImporterUnderConstruction> {
    // The wrapper holds the reference to a created but unopened importer; the creation code still
    // has to call Initialize through it.
    return std::make_unique<FileImporterUnderConstruction>(
        FileImporter::Create(inModule, inFileType, inVideoRate, inAudioRate, inFrameBounds,
                             inPixelAspectRatio, inNumberedStills));
  };
  SetImporterCreationHooks(std::move(hooks));
}

// Passing this ID to QueryInterface yields the FileImporter object itself, and other classes can
// be told apart from it that way.
ZNK::Guid GetFileImporterImplementationID() { return FileImporter::kImplementationID; }

}  // namespace ML
