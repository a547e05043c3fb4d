#pragma once
// How ImporterModule::CreateMediaInfo makes importers: the file importer and the synthetic
// importer install their creators here. The active sequence that a plug-in's setup is given
// is asked through here too, until the project model has the sequences that the suite
// support library's ML::GetActiveSequenceAndTime hands out.

#include <cstdint>
#include <functional>
#include <memory>

#include "Importer/IMediaModule.h"
#include "ZNK/Time.h"

namespace ML {

// A new importer while the module sets it up: what CreateMediaInfo needs of it between
// creation and hand-out. Destroying it releases the module's own reference to the importer.
class ImporterUnderConstruction {
 public:
  virtual ~ImporterUnderConstruction() = default;

  // Only file importers have a first instance whose path the setup needs.
  virtual bool IsFileImporter() const = 0;
  virtual void SetFirstInstanceFilePath(const Pilvart::UTF16String& inPath) = 0;
  // The plug-in's setup: may change the private data, the dependencies and the path.
  virtual ZNK::Result EditSettings(MF::BinaryData& ioPrivateData,
                                   ImporterPreferences& ioDependencies, int32_t inStreamGroup,
                                   intptr_t inTimelineID, ZNK::Time inTime,
                                   Pilvart::UTF16String& ioPath) = 0;
  // A synthetic importer ignores outFlag and inNoSetup.
  virtual ZNK::Result Initialize(const Pilvart::UTF16String& inPath, bool& outFlag,
                                 MF::BinaryData& ioPrivateData, ImporterPreferences& ioPreferences,
                                 bool inNoSetup) = 0;
  virtual ZNK::InterfaceRef<BE::IMediaInfo> GetMediaInfo() = 0;
};

struct ImporterCreationHooks {
  using CreateFileImporter = std::function<std::unique_ptr<ImporterUnderConstruction>(
      const ZNK::InterfaceRef<IMediaModule>& inModule, int32_t inFileType,
      ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
      const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
      const MF::PixelAspectRatio& inPixelAspectRatio, bool inNumberedStills)>;
  using CreateSyntheticImporter = std::function<std::unique_ptr<ImporterUnderConstruction>(
      const ZNK::InterfaceRef<IMediaModule>& inModule, int32_t inFileType,
      ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
      const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
      const MF::PixelAspectRatio& inPixelAspectRatio)>;
  // The active sequence (0 when none) and its time, which starts at zero.
  using GetActiveSequenceAndTime = std::function<void(intptr_t& outSequence, ZNK::Time& ioTime)>;

  CreateFileImporter mCreateFileImporter;
  CreateSyntheticImporter mCreateSyntheticImporter;
  GetActiveSequenceAndTime mGetActiveSequenceAndTime;
};

// Installs the hooks; returns the ones they replace. Without a creator, CreateMediaInfo
// answers kMLResult_ImporterUnsupported; without the sequence hook there is no active
// sequence.
ImporterCreationHooks SetImporterCreationHooks(ImporterCreationHooks inHooks);
ImporterCreationHooks GetImporterCreationHooks();

}  // namespace ML
