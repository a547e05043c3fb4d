/*
 * Answers the host's questions about one plug-in module and builds media info for its files
 * through the creation hooks. The info record and the format list each have their own mutex, and
 * callers get copies, so nothing handed out depends on a lock still being held. The version
 * answers depend on EnsureVersionsKnown having run first. CreateMediaInfo takes an importer from a
 * hook, lets it edit settings when none were supplied, then initializes it and passes on its media
 * info.
 */
#include "Importer/ImporterModule.h"

#include "Importer/Importer.h"
#include "Importer/ImporterCreation.h"
#include "Importer/ResultCodes.h"
#include "MLFoundation/MediaAcceleratorDatabase.h"
#include "Pilvart/StringUtils.h"
#include "SDK/ImporterEntry.h"

namespace ML {

ImporterModule::ImporterModule() = default;
ImporterModule::~ImporterModule() = default;

// A selector not listed here answers false, so a new static selector has to be added to the cases.
bool ImporterModule::IsStaticSelector(int32_t inSelector) {
  switch (inSelector) {
    case kImporterSelectorInit:
    case kImporterSelectorShutdown:
    case kImporterSelectorGetIndexedFileType:
    case kImporterSelectorQueryVersion7:
    case kImporterSelectorQueryVersion8:
    case kImporterSelectorResolvePath:
    case kImporterSelectorDeleteFile:
    case kImporterSelectorReattachAccelerator:
    case kImporterSelectorGetSubTypeNames:
      return true;
    default:
      return false;
  }
}

ImporterInfoRecord ImporterModule::Info() const {
  std::lock_guard lock(mInfoMutex);
  return mInfo;
}

void ImporterModule::PublishInfo(const ImporterInfoRecord& inInfo) {
  std::lock_guard lock(mInfoMutex);
  mInfo = inInfo;
}

void ImporterModule::AppendFormat(const FileDesc& inFormat) {
  std::lock_guard lock(mFormatsMutex);
  mFormats.push_back(inFormat);
}

// Appends after whatever the caller's vector already holds, so one vector can gather the types of
// several modules.
void ImporterModule::GetSupportedFileTypes(std::vector<FileDesc>& ioFileTypes) {
  std::lock_guard lock(mFormatsMutex);
  ioFileTypes.insert(ioFileTypes.end(), mFormats.begin(), mFormats.end());
}

void ImporterModule::GetSupportedInstanceStrings(std::vector<Pilvart::UTF16String>& ioStrings) {
  std::lock_guard lock(mFormatsMutex);
  for (const FileDesc& format : mFormats)
    ioStrings.push_back(Pilvart::utility::NumberToString(format.mFileType));
}

bool ImporterModule::GetSupportsVersion7() {
  EnsureVersionsKnown();
  return mSupportsVersion7;
}

bool ImporterModule::GetSupportsVersion8() {
  EnsureVersionsKnown();
  return mSupportsVersion8;
}

ZNK::Result ImporterModule::ReattachAccelerator(const Pilvart::UTF16String& inSourcePath,
                                                const Pilvart::UTF16String& inDestinationPath) {
  // The array borrows both strings' buffers and lives only for this call; the source is entry 0,
  // the destination entry 1.
  const char16_t* paths[2] = {inSourcePath.c_str(), inDestinationPath.c_str()};
  return Importer::ImporterErrorToZNKResult(
      CallStaticSelector(kImporterSelectorReattachAccelerator, paths, nullptr));
}

void ImporterModule::RegisterAcceleratorHandler() {
  Pilvart::UTF16String name;
  GetAcceleratorHandlerName(name);
  if (!name.empty())
    MediaAcceleratorDatabase::RegisterAcceleratorHandler(
        name, ZNK::InterfaceRef<IMediaAcceleratorCopy>(static_cast<IMediaAcceleratorCopy*>(this)));
}

ZNK::Result ImporterModule::CreateMediaInfo(
    ZNK::InterfaceRef<BE::IMediaInfo>& outMediaInfo, const Pilvart::UTF16String& inPath,
    int32_t inFileType, MF::BinaryData& ioPrivateData, ImporterPreferences& ioPreferences,
    ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
    const ZNK::ParamRect<ZNK::CRect>& inFrameBounds, const MF::PixelAspectRatio& inPixelAspectRatio,
    bool inNumberedStills, bool& outFlag, bool inNoSetup, bool inByPath) const {
  // The interfaces' queries are not const; this operation changes nothing of the module.
  auto& self = const_cast<ImporterModule&>(*this);
  const ImporterCreationHooks hooks = GetImporterCreationHooks();
  ZNK::InterfaceRef<IMediaModule> module(static_cast<IMediaModule*>(&self));

  std::unique_ptr<ImporterUnderConstruction> importer;
  // A no-file module with inByPath false takes the synthetic hook; with inByPath true it takes the
  // file hook, as other modules do. A hook that is not set leaves importer null, which ends in
  // ImporterUnsupported.
  if (self.IsNoFile() && !inByPath) {
    if (hooks.mCreateSyntheticImporter)
      importer = hooks.mCreateSyntheticImporter(module, inFileType, inVideoRate, inAudioRate,
                                                inFrameBounds, inPixelAspectRatio);
  } else if (hooks.mCreateFileImporter) {
    importer = hooks.mCreateFileImporter(module, inFileType, inVideoRate, inAudioRate,
                                         inFrameBounds, inPixelAspectRatio, inNumberedStills);
  }
  if (!importer) return kMLResult_ImporterUnsupported;

  Pilvart::UTF16String path = inPath;
  // Private data that is already filled skips the settings step, as does inNoSetup.
  if (self.HasSetup() && ioPrivateData.IsEmpty() && !inNoSetup) {
    // These defaults stand when no hook supplies the active sequence and time.
    intptr_t sequence = 0;
    ZNK::Time time = ZNK::kTime_Zero;
    if (hooks.mGetActiveSequenceAndTime) hooks.mGetActiveSequenceAndTime(sequence, time);
    // EditSettings runs before Initialize, so a file importer is given its path here first.
    if (importer->IsFileImporter()) importer->SetFirstInstanceFilePath(path);
    ZNK::Result setup =
        importer->EditSettings(ioPrivateData, ioPreferences, 0, sequence, time, path);
    // A decline is tested by name, so it stops creation whatever its sign; outMediaInfo is then
    // left as it was.
    if (setup < 0 || setup == kMLResult_ImporterDeclined) return setup;
  }

  ZNK::Result result = importer->Initialize(path, outFlag, ioPrivateData, ioPreferences, inNoSetup);
  // Any non-negative result counts as success and is returned unchanged.
  if (result >= 0) outMediaInfo = importer->GetMediaInfo();
  return result;
}

}  // namespace ML
