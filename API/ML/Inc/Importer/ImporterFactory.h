#pragma once
// The one object through which importer modules come into the host and through which
// every importer is created. To the plug-in support library it is the module factory for
// importer plug-ins; to the rest of the host the registry of importer modules (it owns the
// file-type registry) and the creator of importers for paths and instance strings.
//
// A process-wide singleton: Create() gives it. One static lock guards the module list, the
// file-type registry and every operation; module, pool and plug-in calls run outside it.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Importer/FileTypeServer.h"
#include "Importer/IImporterFactory.h"
#include "Importer/IMediaInfoFactory.h"
#include "PluginSupport/IPluginModuleFactory.h"
#include "ZNK/CriticalSection.h"

namespace ML {

template <class T>
class OstravinSingleton;

class ImporterFactory final : public IPluginModuleFactory,
                              public IImporterFactory,
                              public IMediaInfoFactory {
 public:
  using ZNKCountThrough = IPluginModuleFactory;
  using TypedModule = FileTypeServer::TypedModule;

  // The factory, with a reference for the caller.
  static ZNK::InterfaceRef<ImporterFactory> Create();

  // ZNKUnknown, shared by the three interfaces.
  int32_t AddRef() override;
  int32_t Release() override;
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // IPluginModuleFactory. No modules are made while importers load in a separate process.
  ZNK::InterfaceRef<IPluginModule> CreatePluginModule(
      const ZNK::InterfaceRef<ZNKUnknown>& inPlugin) override;
  ZNK::InterfaceRef<IPluginModule> CreatePluginModuleIfImporter(
      const ZNK::InterfaceRef<ZNKUnknown>& inPlugin, intptr_t inUnused, int32_t& outKind) override;
  // Lists a described local module unless its plug-in failed to initialise. Its formats
  // were registered while it was described.
  void AddPluginModule(const ZNK::InterfaceRef<IPluginModule>& inModule) override;
  ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;
  bool ImporterCanWriteMetaData(int32_t inFileType) override;

  // IImporterFactory
  void RegisterModule(const MediaModuleRef& inModule) override;
  void GetModules(MediaModuleList& ioModules) override;
  void GetSyntheticModules(MediaModuleList& ioModules) override;
  void GetStillModules(MediaModuleList& ioModules) override;
  void GetAudioOnlyModules(MediaModuleList& ioModules) override;
  void GetAudioVideoModules(MediaModuleList& ioModules) override;
  ZNK::Result CreateImporter(const MediaModuleRef& inMediaModule,
                             const Pilvart::UTF16String& inInstanceString,
                             const Pilvart::UTF16String& inPath, ZNK::FrameRate inVideoRate,
                             ZNK::FrameRate inAudioRate,
                             const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
                             const MF::PixelAspectRatio& inPixelAspectRatio,
                             MF::BinaryData& ioPrivateData, ImporterPreferences& ioPreferences,
                             BE::MediaInfoRef& outMediaInfo) override;
  ZNK::Result CreateImporterForInstanceString(
      const Pilvart::UTF16String& inMatchName, const Pilvart::UTF16String& inInstanceString,
      ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
      const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
      const MF::PixelAspectRatio& inPixelAspectRatio, MF::BinaryData& ioPrivateData,
      ImporterPreferences& ioPreferences, BE::MediaInfoRef& outMediaInfo,
      const Pilvart::UTF16String& inPath) override;
  MediaModuleRef FindModuleForInstanceString(const Pilvart::UTF16String& inInstanceString) override;
  bool IsStillFileType(int32_t inFileType) override;
  bool IsStillFilePath(const Pilvart::UTF16String& inPath) override;
  bool IsSyntheticInstanceString(const Pilvart::UTF16String& inInstanceString) override;
  void SetDoNotPool() override;

  // IMediaInfoFactory
  ZNK::Result CreateMediaInfo(const Pilvart::UTF16String& inPath, ZNK::FrameRate inVideoRate,
                              ZNK::FrameRate inAudioRate,
                              const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
                              const MF::PixelAspectRatio& inPixelAspectRatio, bool inNumberedStills,
                              bool& outFlag, BE::MediaInfoRef& outMediaInfo,
                              MF::BinaryData& ioPrivateData, ImporterPreferences& ioPreferences,
                              bool inNoSetup) override;

  // The first extension registered for exactly this file type, or empty.
  Pilvart::UTF16String FindExtensionFromFileType(int32_t inFileType);
  // The module of highest priority for the file type (tried byte-reversed too).
  MediaModuleRef FindImporterModule(int32_t inFileType);
  // The (file type, module) pairs that CreateMediaInfo tries for the path, in its order.
  void GetPriorityOrderedModulesByFilePath(const Pilvart::UTF16String& inPath,
                                           std::vector<TypedModule>& outModules);

  // What module descriptions register: the extensions of a format's filter text
  // ("*.avi;*.mov"), and a module that reads a file type.
  void RegisterFormatExtensions(int32_t inFileType, const Pilvart::UTF16String& inFilterText);
  void AddFormatCrossReference(int32_t inFileType, int32_t inImporterID, int32_t inFlags,
                               const MediaModuleRef& inModule);

  // The factory lock (recursive); whoever asks the file-type registry holds it.
  static ZNK::CriticalSection& GetLock();

 private:
  friend class OstravinSingleton<ImporterFactory>;

  ImporterFactory();
  ~ImporterFactory() override;
  ImporterFactory(const ImporterFactory&) = delete;
  ImporterFactory& operator=(const ImporterFactory&) = delete;

  // Gives the importer (when it is one of the host's) the next unique id.
  void GiveUniqueID(const BE::MediaInfoRef& inMediaInfo);
  // The listed modules, each once, that read a file type for which inIsType holds.
  void AppendModulesWithFileType(MediaModuleList& ioModules,
                                 bool (FileTypeServer::*inIsType)(int32_t));

  MediaModuleList mModules;  // in order of registration; a module listed twice stays twice
  FileTypeServer mFileTypeServer;
  std::atomic<int32_t> mUniqueIDCounter{0};
  bool mDoNotPool = false;
};

}  // namespace ML
