/*
 * Pairs a library path with the manifest that Create reads beside it, and opens the library at the
 * first Load. Paths, manifest and manifest error are const after construction and are read without
 * a lock. The opened library, the load error and the draw type can change, and mMutex guards them.
 * GetEntryPoint goes through Load, while GetDefect judges only what has been read or loaded so
 * far.
 */
#include "PluginSupport/PluginImpl.h"

#include <dlfcn.h>

#include "ZNK/PathUtils.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

// The opened library: its handle (never closed) and the resources of the manifest.
class PluginLibrary final : public ZNK::Object<IPluginLibrary> {
 public:
  PluginLibrary(void* inHandle, const std::optional<PluginManifest>& inManifest)
      : mHandle(inHandle) {
    // Takes its own copy of the resources, so the library object does not depend on the PluginImpl
    // that made it. Without a manifest the map stays empty and GetResource finds nothing.
    if (inManifest) mResources = inManifest->mResources;
  }

  bool GetResource(const UTF16String& inType, int32_t inID,
                   std::vector<uint8_t>& outData) override {
    // Type and number must both match. On a miss outData is left as it was.
    auto found = mResources.find({Pilvart::UTF16to8(inType), inID});
    if (found == mResources.end()) return false;
    outData = found->second;
    return true;
  }

  void* GetSymbol(const Pilvart::UTF8String& inName) override {
    if (inName.empty()) return nullptr;
    return ::dlsym(mHandle, inName.c_str());
  }

 private:
  void* const mHandle;
  std::map<std::pair<std::string, int32_t>, std::vector<uint8_t>> mResources;
};

// For "/p/Name.so" this gives "/p/Name.plugin".
UTF16String ManifestPathFor(const UTF16String& inLibraryPath) {
  return ZNK::PathUtils::GetFullDirectoryPart(inLibraryPath) +
         ZNK::PathUtils::GetFilePart(inLibraryPath) + u".plugin";
}

}  // namespace

ZNK::InterfaceRef<PluginImpl> PluginImpl::Create(const UTF16String& inLibraryPath) {
  if (inLibraryPath.empty() || inLibraryPath.front() != u'/') return {};
  UTF16String manifestPath = ManifestPathFor(inLibraryPath);
  std::string osPath;
  std::optional<PluginManifest> manifest;
  // Stands if the path cannot be converted; otherwise ReadFile replaces it on failure, and success
  // clears it below. So the error is empty exactly when there is a manifest.
  std::string error = "its path cannot be named";
  if (ZNK::PathUtils::ToOSPath(manifestPath, osPath))
    manifest = PluginManifest::ReadFile(osPath, &error);
  if (manifest) error.clear();
  return ZNK::InterfaceRef<PluginImpl>(new PluginImpl(inLibraryPath, std::move(manifestPath),
                                                      std::move(manifest), std::move(error)));
}

PluginImpl::PluginImpl(UTF16String inLibraryPath, UTF16String inManifestPath,
                       std::optional<PluginManifest> inManifest, std::string inManifestError)
    : mLibraryPath(std::move(inLibraryPath)),
      mManifestPath(std::move(inManifestPath)),
      mManifest(std::move(inManifest)),
      mManifestError(std::move(inManifestError)) {}

ZNK::Result PluginImpl::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  // Lets a holder of the plain interface get back to the concrete class. The added reference
  // belongs to the caller, who must release it.
  if (outInterface && inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return Object::QueryInterface(inIID, outInterface);
}

ZNK::InterfaceRef<IPluginLibrary> PluginImpl::Load() {
  // Held across the opening, so threads that call at the same time share one library object.
  // Success is remembered, but a failure is not final: the next call tries again.
  std::lock_guard lock(mMutex);
  if (mLibrary) return mLibrary;
  std::string osPath;
  // dlopen would search the system's library folders for a name without a slash and resolve a
  // relative path against the working folder, so only absolute paths go on.
  if (mLibraryPath.empty() || mLibraryPath.front() != u'/' ||
      !ZNK::PathUtils::ToOSPath(mLibraryPath, osPath)) {
    mLoadError = "not an absolute path";
    return {};
  }
  void* handle = ::dlopen(osPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror may answer null, which must not be assigned to a string.
    const char* error = ::dlerror();
    mLoadError = error ? error : "the library cannot be opened";
    return {};
  }
  // Drops the message of an earlier failed attempt, which GetDefect would otherwise go on
  // reporting.
  mLoadError.clear();
  mLibrary = ZNK::MakeObject<PluginLibrary>(handle, mManifest);
  return mLibrary;
}

bool PluginImpl::IsLoaded() const {
  std::lock_guard lock(mMutex);
  return bool(mLibrary);
}

std::string PluginImpl::GetLoadError() const {
  std::lock_guard lock(mMutex);
  return mLoadError;
}

// Reports the first defect found, in the order manifest, loading, entry point, type resource. The
// later checks need what the earlier ones establish, such as a manifest to look in.
std::string PluginImpl::GetDefect() const {
  const std::string manifest = Pilvart::UTF16to8(mManifestPath);
  if (!mManifest) {
    if (mManifestError == PluginManifest::kMissing)
      return "no manifest: " + manifest + " is missing";
    return "the manifest " + manifest + " is malformed: " + mManifestError;
  }
  // The reference is copied under the lock and the symbol looked up after it is released.
  ZNK::InterfaceRef<IPluginLibrary> library;
  {
    std::lock_guard lock(mMutex);
    if (!mLoadError.empty()) return "the library cannot be loaded: " + mLoadError;
    library = mLibrary;
  }
  if (library && !library->GetSymbol("xImportEntry"))
    return "the library exports no entry point \"xImportEntry\"";
  // Sizes of 4 and of 6 or more pass; 5 fails, as it leaves only 3 bytes after a prefix.
  auto type = mManifest->mResources.find({"IMPT", 1000});
  if (type == mManifest->mResources.end())
    return "the manifest gives no type resource (resource.IMPT.1000)";
  // A type is the whole 4-byte resource, or 4 bytes after a 2-byte prefix.
  if (type->second.size() != 4 && type->second.size() < 6)
    return "the type resource IMPT 1000 is too short: " + std::to_string(type->second.size()) +
           " bytes, where a type takes 4, or 4 after a 2-byte prefix";
  return {};
}

std::string PluginImpl::FileStem() const {
  return Pilvart::UTF16to8(ZNK::PathUtils::GetFilePart(mLibraryPath));
}

UTF16String PluginImpl::GetTitle() {
  if (mManifest && !mManifest->mTitle.empty()) return Pilvart::UTF8to16(mManifest->mTitle);
  return Pilvart::UTF8to16(FileStem());
}

uint32_t PluginImpl::GetType() {
  if (!mManifest) return 0;
  uint32_t type = 0;
  // Shifts the characters in from the right, so "IMPT" becomes 0x494D5054. The cast to uint8_t
  // keeps a byte above 127 from being sign-extended over the characters before it.
  for (char c : mManifest->mKind) type = type << 8 | uint8_t(c);
  return type;
}

int32_t PluginImpl::GetDrawType() {
  std::lock_guard lock(mMutex);
  return mDrawType;
}

void PluginImpl::SetDrawType(int32_t inDrawType) {
  std::lock_guard lock(mMutex);
  mDrawType = inDrawType;
}

Pilvart::UTF8String PluginImpl::GetMatchName() {
  if (mManifest && !mManifest->mMatchName.empty()) return mManifest->mMatchName;
  return FileStem();
}

UTF16String PluginImpl::GetCategory() {
  return mManifest ? Pilvart::UTF8to16(mManifest->mCategory) : UTF16String();
}

// Opens the library if needed. Null means either that loading failed or that the symbol is absent;
// GetLoadError tells the two apart.
void* PluginImpl::GetEntryPoint(const UTF16String& inName) {
  ZNK::InterfaceRef<IPluginLibrary> library = Load();
  return library ? library->GetSymbol(Pilvart::UTF16to8(inName)) : nullptr;
}

}  // namespace ML
