#pragma once
// The host's picture of one importer plug-in: its capabilities, its formats, the SDK
// versions it supports, and the creation of importers for it. Abstract: the plug-in calls,
// names and reference counting come from the module kind (the local module).

#include <cstdint>
#include <mutex>
#include <vector>

#include "Importer/IImporterModulePrivate.h"
#include "Importer/IMediaModule.h"
#include "MLFoundation/IMediaAcceleratorCopy.h"
#include "SDK/ImporterInfo.h"

namespace ML {

class ImporterModule : public IMediaModule,
                       public IMediaAcceleratorCopy,
                       public IImporterModulePrivate {
 public:
  using ZNKCountThrough = IMediaModule;

  // IMediaModule
  void GetSupportedFileTypes(std::vector<FileDesc>& ioFileTypes) override;
  void GetSupportedInstanceStrings(std::vector<Pilvart::UTF16String>& ioStrings) override;
  int32_t GetPriority() override { return Info().priority; }
  bool CheckPriority(int32_t inPriority) override { return inPriority == Info().priority; }
  int32_t GetImporterID() override { return mImporterType; }
  bool HasSetup() override { return Info().hasSetup != 0; }
  bool CanValidatePrefs() override { return Info().canValidatePrefs != 0; }
  bool IsNoFile() override { return Info().noFile != 0; }
  ZNK::Result CreateMediaInfo(ZNK::InterfaceRef<BE::IMediaInfo>& outMediaInfo,
                              const Pilvart::UTF16String& inPath, int32_t inFileType,
                              MF::BinaryData& ioPrivateData, ImporterPreferences& ioPreferences,
                              ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
                              const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
                              const MF::PixelAspectRatio& inPixelAspectRatio, bool inNumberedStills,
                              bool& outFlag, bool inNoSetup, bool inByPath) const override;

  // IMediaAcceleratorCopy: selector 50, the plug-in's answer translated.
  ZNK::Result ReattachAccelerator(const Pilvart::UTF16String& inSourcePath,
                                  const Pilvart::UTF16String& inDestinationPath) override;

  // IImporterModulePrivate: the capabilities of the info record.
  bool SetupOnDoubleClick() override { return Info().setupOnDblClick != 0; }
  bool CanCreate() override { return Info().canCreate != 0; }
  // The SDK versions are known once the plug-in has been loaded; a module described from
  // the cache loads it here, on first need.
  bool GetSupportsVersion7() override;
  bool GetSupportsVersion8() override;
  bool CanCopy() override { return Info().canCopy != 0; }
  bool CanCalcSizes() override { return Info().canCalcSizes != 0; }
  bool CanSave() override { return Info().canSave != 0; }
  bool CanDelete() override { return Info().canDelete != 0; }
  bool CanTrim() override { return Info().canTrim != 0; }
  bool AvoidAudioConform() override { return Info().avoidAudioConform != 0; }
  bool CanDoContinuousTime() override { return Info().canDoContinuousTime != 0; }
  bool HasInstanceString() override { return Info().hasInstanceString != 0; }
  bool SelectorIsStatic(int32_t inSelector) override { return IsStaticSelector(inSelector); }

  // Selectors that take no file: 0, 1, 14, 28, 36, 38, 41, 50 and 54.
  static bool IsStaticSelector(int32_t inSelector);

 protected:
  ImporterModule();
  ~ImporterModule() override;
  ImporterModule(const ImporterModule&) = delete;
  ImporterModule& operator=(const ImporterModule&) = delete;

  // Registers the plug-in's accelerator handler, when it names one, with the media
  // accelerator database.
  void RegisterAcceleratorHandler();
  // What GetSupportsVersion7 and 8 run first: the module kind loads the plug-in when its
  // versions are not known yet.
  virtual void EnsureVersionsKnown() {}

  void AppendFormat(const FileDesc& inFormat);

  // The capabilities the routing and the instances read, from any thread: a copy taken
  // under the info lock. The plug-in never writes into the published record.
  ImporterInfoRecord Info() const;
  void PublishInfo(const ImporterInfoRecord& inInfo);

  int32_t mImporterType = 0;
  bool mSupportsVersion7 = false;
  bool mSupportsVersion8 = false;

 private:
  mutable std::mutex mInfoMutex;
  ImporterInfoRecord mInfo{};
  // The format list grows while the module is described, and the file-type registry may
  // read it from other threads as soon as the first format is registered.
  std::mutex mFormatsMutex;
  std::vector<FileDesc> mFormats;
};

}  // namespace ML
