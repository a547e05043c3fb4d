#pragma once
// The plug-in support library's object for one plug-in library and the manifest beside it.
// Describing a plug-in reads only the manifest; Load opens the library (an absolute path,
// RTLD_NOW | RTLD_LOCAL) and serves its resources from the manifest. A plug-in whose
// manifest is missing or malformed is still a plug-in, but one whose resources cannot be
// read. Libraries are never closed.

#include <mutex>
#include <optional>
#include <string>

#include "PluginSupport/IPlugin.h"
#include "PluginSupport/PluginManifest.h"
#include "ZNK/Object.h"

namespace ML {

class PluginImpl final : public ZNK::Object<IPlugin> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("5E2C8F17-94B3-4A6D-8C01-3B9E7D2A6F58");

  // The plug-in for the library at inLibraryPath, with the manifest of the same name and
  // the extension ".plugin". Empty unless the path is absolute.
  static ZNK::InterfaceRef<PluginImpl> Create(const Pilvart::UTF16String& inLibraryPath);

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  ZNK::InterfaceRef<IPluginLibrary> Load() override;
  void Free() override {}
  Pilvart::UTF16String GetFullPath() override { return mLibraryPath; }
  Pilvart::UTF16String GetTitle() override;
  uint32_t GetType() override;
  int32_t GetDrawType() override;
  int32_t GetVersion() override { return mManifest ? mManifest->mVersion : 0; }
  Pilvart::UTF8String GetMatchName() override;
  Pilvart::UTF16String GetCategory() override;
  void* GetEntryPoint(const Pilvart::UTF16String& inName) override;

  void SetDrawType(int32_t inDrawType);

  // The manifest's path, and its content when it could be read, or else why not.
  const Pilvart::UTF16String& GetManifestPath() const { return mManifestPath; }
  const std::optional<PluginManifest>& GetManifest() const { return mManifest; }
  const std::string& GetManifestError() const { return mManifestError; }
  bool IsLoaded() const;
  // Why the last Load failed (the loader's message).
  std::string GetLoadError() const;
  // What keeps the plug-in from being used, as far as its files show: a missing or
  // malformed manifest, a library that did not load, no entry point "xImportEntry", no
  // type resource ("IMPT" 1000) or one too short to hold a type. Empty when they show
  // nothing wrong. Never loads the library: the entry point is checked once it is loaded.
  std::string GetDefect() const;

 private:
  PluginImpl(Pilvart::UTF16String inLibraryPath, Pilvart::UTF16String inManifestPath,
             std::optional<PluginManifest> inManifest, std::string inManifestError);

  // The file name without its extension: the title and match name when the manifest
  // gives none.
  std::string FileStem() const;

  const Pilvart::UTF16String mLibraryPath;
  const Pilvart::UTF16String mManifestPath;
  const std::optional<PluginManifest> mManifest;
  const std::string mManifestError;

  mutable std::mutex mMutex;
  int32_t mDrawType = 0;
  ZNK::InterfaceRef<IPluginLibrary> mLibrary;
  std::string mLoadError;
};

}  // namespace ML
