/*
 * Makes importers for modules that work without a file and registers their creator with the
 * importer creation hooks. The hook calls Create, which stores the creation settings and appends
 * one instance that is not yet open, then wraps the importer in an adapter. Initialize opens that
 * instance and builds the streams, so it must succeed before CreateSource has streams to hand out.
 * Instance 0 is the shared state: the file type, the module and the critical section are all read
 * from it.
 */
#include "Importer/SyntheticImporter.h"

#include <memory>
#include <string>

#include "Importer/AudioImporterStream.h"
#include "Importer/FileImporter.h"
#include "Importer/ImporterCreation.h"
#include "Importer/ImporterInstance.h"
#include "Pilvart/Contract.h"
#include "Source/ImporterStreamAudioSource.h"
#include "Source/SyntheticAudioSource.h"
#include "ZNK/Exception.h"

namespace ML {

namespace {

// Fits the importer to the interface that creation code drives. What concerns a file is dropped:
// the path setter does nothing, and Initialize ignores its path and leaves its bool reference as
// the caller set it. The adapter holds a reference, so the importer lives at least as long as it
// does.
class SyntheticImporterUnderConstruction final : public ImporterUnderConstruction {
 public:
  explicit SyntheticImporterUnderConstruction(SyntheticImporterRef inImporter)
      : mImporter(std::move(inImporter)) {}

  bool IsFileImporter() const override { return false; }
  void SetFirstInstanceFilePath(const Pilvart::UTF16String&) override {}
  ZNK::Result EditSettings(MF::BinaryData& ioPrivateData, ImporterPreferences& ioDependencies,
                           int32_t inStreamGroup, intptr_t inTimelineID, ZNK::Time inTime,
                           Pilvart::UTF16String& ioPath) override {
    return mImporter->EditSettings(ioPrivateData, ioDependencies, inStreamGroup,
                                   static_cast<int32_t>(inTimelineID), inTime, ioPath);
  }
  ZNK::Result Initialize(const Pilvart::UTF16String&, bool&, MF::BinaryData& ioPrivateData,
                         ImporterPreferences& ioPreferences, bool) override {
    // This interface has no place for the text that opening the streams may produce, so it ends in
    // a local and only the result reaches the caller.
    Pilvart::UTF16String text;
    return mImporter->Initialize(ioPrivateData, ioPreferences, text);
  }
  BE::MediaInfoRef GetMediaInfo() override {
    return BE::MediaInfoRef(static_cast<BE::IMediaInfo*>(mImporter.Get()));
  }

 private:
  SyntheticImporterRef mImporter;
};

// File type 1000 gives "1000". The pool key, the instance's path and GetFilePath all use this one
// conversion, which keeps them equal for the same file type.
Pilvart::UTF16String FileTypeText(int32_t inFileType) {
  return Pilvart::UTF8to16(std::to_string(inFileType));
}

}  // namespace

SyntheticImporter::SyntheticImporter() = default;

// The instance is added by Create and not by the constructor, so an importer may have none. There
// is then no file type to form a pool key from, and nothing is removed.
SyntheticImporter::~SyntheticImporter() {
  ImporterInstanceRef first = GetInstance(0);
  if (first) RemoveFromImporterPool(FileTypeText(first->GetFileType()));
}

// The importer is made before its instance because the instance is given the importer's callback
// instance ID. The instance is appended last, once it has its module, file type and path. Nothing
// is opened yet: Initialize has to follow.
SyntheticImporterRef SyntheticImporter::Create(const ZNK::InterfaceRef<IMediaModule>& inModule,
                                               int32_t inFileType,
                                               const ZNK::FrameRate& inVideoRate,
                                               const ZNK::FrameRate& inAudioRate,
                                               const FrameBounds& inFrameBounds,
                                               const MF::PixelAspectRatio& inPixelAspectRatio) {
  PLV_INPUT_CONTRACT(inModule != NULL);
  auto importer = ZNK::MakeWeakObject<SyntheticImporter>();
  importer->InitializeSettings(inVideoRate, inAudioRate, inFrameBounds, inPixelAspectRatio);
  auto instance = ImporterInstance::Create();
  instance->Initialize(ZNK::InterfaceRef<IImporterModulePrivate>(inModule), inFileType, true,
                       importer->GetCallbackInstanceID());
  instance->SetFilePath(FileTypeText(inFileType));
  importer->AppendInstance(ImporterInstanceRef(instance));
  return importer;
}

// Answers the class's own ID with the object itself, which lets a holder of an interface get back
// to the concrete class. The reference added here belongs to the caller, who must release it.
// Other IDs go to the base class.
ZNK::Result SyntheticImporter::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  if (inIID == kImplementationID) {
    AddRef();
    *outInterface = this;
    return ZNK::kSuccess;
  }
  return Importer::QueryInterface(inIID, outInterface);
}

// Holds instance 0's critical section from opening the instance to the end of stream set-up.
// Existing stream groups are cleared before group 0 is opened, so a repeated call starts again
// instead of adding to the earlier groups.
ZNK::Result SyntheticImporter::Initialize(MF::BinaryData& ioPrivateData,
                                          BE::DependencyMap& ioDependencies,
                                          Pilvart::UTF16String& outText) {
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  ZNK::CriticalSectionLock lock(first->GetCriticalSection(), "SyntheticImporter::Initialize");
  // Open takes the ID through a pointer to the wider intptr_t, hence the local copy. It is stored
  // back before the result is tested, so a value written by a failed Open is kept too.
  intptr_t processSide = GetProcessSideID();
  ZNK::Result result = first->Open(ImporterOpenValues{}, &processSide);
  SetProcessSideID(static_cast<int32_t>(processSide));
  if (ZNK::Failed(result)) return result;
  Pilvart::UTF16String path;
  first->GetFilePath(path);
  first->SetInstanceString(path);
  ClearStreamGroups();
  // Both answers about further stream groups are discarded, since this method opens group 0 alone.
  bool more = false, multiple = false;
  return OpenStreams(ioPrivateData, ioDependencies, GetVideoRate(), GetAudioRate(),
                     GetFrameBounds(), GetCreationPixelAspectRatio(), 0, more, multiple, false,
                     outText);
}

Pilvart::UTF16String SyntheticImporter::GetFilePath() {
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  ZNK::CriticalSectionLock lock(first->GetCriticalSection(), "SyntheticImporter::GetFilePath");
  return FileTypeText(first->GetFileType());
}

// Video is answered with the importer's stream itself and ignores the rate. Audio is wrapped
// twice, first as an importer stream source and then as a synthetic source that gets the private
// data and the rate. The index counts within one media type: with two audio streams, 0 and 1 are
// valid, and with none no index passes the contract.
ZNK::Result SyntheticImporter::CreateSource(const ZNK::Guid& inMediaType, uint32_t inIndex,
                                            const MF::BinaryData& inPrivateData,
                                            const ZNK::FrameRate& inRate,
                                            const Pilvart::UTF16String&, MF::SourceRef& outSource) {
  if (inMediaType == BE::kMediaType_Video) {
    PLV_INPUT_CONTRACT(inIndex < uint32_t(GetStreamCount(BE::kMediaType_Video)));
    outSource = GetStream(BE::kMediaType_Video, inIndex);
  } else if (inMediaType == BE::kMediaType_Audio) {
    PLV_INPUT_CONTRACT(inIndex < uint32_t(GetStreamCount(BE::kMediaType_Audio)));
    PLV_INPUT_CONTRACT(inRate > ZNK::kFrameRate_Zero);
    AudioImporterStreamRef stream =
        StreamOfSource<AudioImporterStream>(GetStream(BE::kMediaType_Audio, inIndex));
    if (!stream) throw ZNK::NullInterfaceException();
    ZNK::InterfaceRef<AR::IAudioSource> source;
    SyntheticAudioSource::Create(source, ImporterStreamAudioSource::Create(stream), inPrivateData,
                                 inRate);
    outSource = MF::SourceRef::Query(source.Get());
  }
  return kMLResult_Success;
}

// The ratio follows from the frame size alone. The private data is not read and the module is not
// asked, which outFromHost reports.
ZNK::Result SyntheticImporter::GetPixelAspectRatio(const MF::BinaryData&,
                                                   const FrameBounds& inFrameBounds,
                                                   MF::PixelAspectRatio& outRatio,
                                                   bool& outFromHost) {
  outRatio = RatioForFrameSize(inFrameBounds);
  outFromHost = true;
  return 0;
}

ZNK::Result SyntheticImporter::GetFieldType(const MF::BinaryData&, int32_t& outFieldType,
                                            bool& outFromHost) {
  // OpenStreams passes the same value to stream set-up, so the two must be changed together.
  outFieldType = 3;
  outFromHost = true;
  return 0;
}

ZNK::Result SyntheticImporter::GetAlphaInfo(const MF::BinaryData&, int32_t& outAlphaType,
                                            uint32_t& outMatteColor, bool& outAlphaFlag,
                                            bool& outStraight, bool& outFromHost) {
  outAlphaType = 0;
  outMatteColor = 0;
  outAlphaFlag = false;
  outStraight = true;
  outFromHost = true;
  return 0;
}

ZNK::Result SyntheticImporter::OpenStreams(
    MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
    const ZNK::FrameRate& inVideoRate, const ZNK::FrameRate& inAudioRate,
    const FrameBounds& inFrameBounds, const MF::PixelAspectRatio& inPixelAspectRatio,
    int32_t inStreamGroup, bool& outMoreGroups, bool& outMultipleGroups, bool inFlag,
    Pilvart::UTF16String& outText) {
  // Set-up takes the field type by address, and this local is valid only until the call returns.
  const int32_t fieldType = 3;
  return SetUpStreams(ioPrivateData, ioDependencies, inStreamGroup, inVideoRate, inAudioRate,
                      inFrameBounds, inPixelAspectRatio, MF::kPixelAspectRatio_Unknown, &fieldType,
                      outMoreGroups, outMultipleGroups, inFlag, true, 0, outText);
}

MF::BinaryData SyntheticImporter::GetIdentityData() {
  ImporterInstanceRef first = GetInstance(0);
  if (!first) throw ZNK::NullInterfaceException();
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  first->GetModule(module);
  Pilvart::UTF16String name;
  // A module without the IMediaModule interface leaves the name empty, and the result is then
  // empty data and not a failure.
  if (auto media = ZNK::InterfaceRef<IMediaModule>(module)) media->GetMatchName(name);
  const std::string bytes = Pilvart::UTF16to8(name);
  return MF::BinaryData(bytes.data(), bytes.size());
}

void InstallSyntheticImporterCreation() {
  // Starts from the hooks already in place and replaces one of them, so creators installed earlier
  // for other kinds of importer stay.
  ImporterCreationHooks hooks = GetImporterCreationHooks();
  hooks.mCreateSyntheticImporter =
      [](const ZNK::InterfaceRef<IMediaModule>& inModule, int32_t inFileType,
         ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
         const Importer::FrameBounds& inFrameBounds, const MF::PixelAspectRatio& inPixelAspectRatio)
      -> std::unique_ptr<ImporterUnderConstruction> {
    // The adapter returned here is not initialized; its caller still has to call Initialize before
    // asking for sources.
    return std::make_unique<SyntheticImporterUnderConstruction>(SyntheticImporter::Create(
        inModule, inFileType, inVideoRate, inAudioRate, inFrameBounds, inPixelAspectRatio));
  };
  SetImporterCreationHooks(std::move(hooks));
}

}  // namespace ML
