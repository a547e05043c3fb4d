/*
 * Keeps a registry from file type to its extensions and importer modules, and answers lookups in
 * both directions. Extensions are stored in upper case and the searched text is raised the same
 * way, so matching ignores the case of a to z. Module lookups by type find the entry, then choose
 * by priority or read the first registered module. Lookups by path gather candidates across types
 * and keep the ordered result in a cache, which each registration empties.
 */
#include "Importer/FileTypeServer.h"

#include <cstdint>

#include "Importer/FileDesc.h"
#include "Importer/FilterExtensions.h"
#include "Pilvart/Contract.h"
#include "Pilvart/StringUtils.h"
#include "ZNK/PathUtils.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

// Only a to z change, whatever the process locale.
UTF16String UpperCaseExtension(const UTF16String& inExtension) {
  UTF16String upper = inExtension;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return upper;
}

// Lets a type be found when its four bytes come in the opposite order: 0x01020304 becomes
// 0x04030201.
int32_t ByteReversed(int32_t inFileType) {
  return int32_t(__builtin_bswap32(uint32_t(inFileType)));
}

// Whether one of the module's filter texts names the extension, read the same way as when
// its extensions were registered, so that every registered extension is also claimed.
bool ModuleClaimsExtension(IMediaModule& inModule, const UTF16String& inFoldedKey) {
  std::vector<FileDesc> formats;
  inModule.GetSupportedFileTypes(formats);
  for (const FileDesc& format : formats)
    for (const UTF16String& extension : ExtensionsFromFilterText(format.mFilter))
      if (Pilvart::utility::FoldCase(extension) == inFoldedKey) return true;
  return false;
}

}  // namespace

FileTypeServer::FileTypeServer() = default;

FileTypeServer::~FileTypeServer() {
  mPathCache.clear();
  mFileTypes.clear();
}

void FileTypeServer::AddExtension(int32_t inFileType, const UTF16String& inExtension) {
  mFileTypes[inFileType].mExtensions.push_back(UpperCaseExtension(inExtension));
  // A new extension can change the answer for a path already looked up, so the whole cache goes.
  mPathCache.clear();
}

void FileTypeServer::AddCrossReference(int32_t inFileType, int32_t inImporterID, int32_t inFlags,
                                       const ModuleRef& inModule) {
  if (!inModule)
    Pilvart::contract::InputContractFailed(
        "inModule != NULL", Pilvart::contract::SourceNameFromPath(__FILE__), __LINE__);
  mFileTypes[inFileType].mModules.push_back({inImporterID, inFlags, inModule});
  mPathCache.clear();
}

int32_t FileTypeServer::FindFileTypeFromExtension(const UTF16String& inExtension) {
  const UTF16String key = UpperCaseExtension(inExtension);
  // When several types list the extension, the first in the map's order wins; 0 means that none
  // does.
  for (const auto& [type, entry] : mFileTypes)
    for (const UTF16String& extension : entry.mExtensions)
      if (extension == key) return type;
  return 0;
}

UTF16String FileTypeServer::FindExtensionFromFileType(int32_t inFileType) {
  FileTypeEntry* entry = FindEntry(inFileType, false);
  return entry && !entry->mExtensions.empty() ? entry->mExtensions.front() : UTF16String();
}

FileTypeServer::FileTypeEntry* FileTypeServer::FindEntry(int32_t inFileType, bool inReversedToo) {
  auto found = mFileTypes.find(inFileType);
  // The type as given wins; the reversed form is tried only when that one is not registered. The
  // returned pointer aims into mFileTypes, so it must not outlive the entry.
  if (found == mFileTypes.end() && inReversedToo) found = mFileTypes.find(ByteReversed(inFileType));
  return found == mFileTypes.end() ? nullptr : &found->second;
}

FileTypeServer::ModuleRef FileTypeServer::FindModuleByPriority(int32_t inFileType,
                                                               int32_t inPriority) {
  FileTypeEntry* entry = FindEntry(inFileType, true);
  if (!entry) return {};
  // -1 asks for the highest priority of all. The bound has 64 bits so that it lies above every
  // int32_t priority, INT32_MAX included. For other values the first registered module whose
  // CheckPriority accepts the value is taken.
  if (inPriority == -1) return HighestPriorityBelow(*entry, INT64_MAX);
  for (const ModuleEntry& module : entry->mModules)
    if (module.mModule->CheckPriority(inPriority)) return module.mModule;
  return {};
}

FileTypeServer::ModuleRef FileTypeServer::FindNextModuleByPriority(int32_t inFileType,
                                                                   int32_t inPriority) {
  FileTypeEntry* entry = FindEntry(inFileType, true);
  return entry ? HighestPriorityBelow(*entry, inPriority) : ModuleRef();
}

FileTypeServer::ModuleRef FileTypeServer::HighestPriorityBelow(const FileTypeEntry& inEntry,
                                                               int64_t inBound) {
  // A later module replaces the best only when strictly higher: the earliest of equals wins.
  ModuleRef best;
  int32_t bestPriority = 0;
  for (const ModuleEntry& module : inEntry.mModules) {
    int32_t priority = module.mModule->GetPriority();
    // Testing best admits the first module under the bound even with a negative priority, which
    // the starting 0 would otherwise shut out. The bound is exclusive: with priorities 2, 7 and 7,
    // INT64_MAX gives the first 7 and a bound of 7 gives 2.
    if (priority < inBound && (!best || priority > bestPriority)) {
      best = module.mModule;
      bestPriority = priority;
    }
  }
  return best;
}

bool FileTypeServer::FirstModuleHasFlag(int32_t inFileType, bool inReversedToo, int32_t inFlag) {
  FileTypeEntry* entry = FindEntry(inFileType, inReversedToo);
  // Only the module registered first speaks for the type, and one bit in common with inFlag is
  // enough.
  return entry && !entry->mModules.empty() && (entry->mModules.front().mFlags & inFlag) != 0;
}

bool FileTypeServer::ImporterIsStill(int32_t inFileType) {
  return FirstModuleHasFlag(inFileType, true, kFileDescFlag_Still);
}

bool FileTypeServer::ImporterIsAudioOnly(int32_t inFileType) {
  return FirstModuleHasFlag(inFileType, true, kFileDescFlag_AudioOnly);
}

bool FileTypeServer::ImporterIsAudioVideo(int32_t inFileType) {
  return FirstModuleHasFlag(inFileType, true, kFileDescFlag_AudioVideo);
}

bool FileTypeServer::ImporterCanWriteMetaData(int32_t inFileType) {
  return FirstModuleHasFlag(inFileType, false, kFileDescFlag_ImporterWritesMetaData);
}

bool FileTypeServer::ImporterIsSynthetic(int32_t inFileType) {
  FileTypeEntry* entry = FindEntry(inFileType, false);
  return entry && !entry->mModules.empty() && entry->mModules.front().mModule->IsNoFile();
}

void FileTypeServer::GetPriorityOrderedModulesByFilePath(const UTF16String& inPath,
                                                         std::vector<TypedModule>& outModules) {
  outModules.clear();
  const UTF16String key = UpperCaseExtension(ZNK::PathUtils::GetExtensionPart(inPath));
  auto cached = mPathCache.find(key);
  if (cached == mPathCache.end()) {
    const UTF16String foldedKey = Pilvart::utility::FoldCase(key);
    PriorityMap candidates;
    for (const auto& [type, entry] : mFileTypes) {
      // Collapsing the matches into one flag keeps a type that holds the same extension twice from
      // adding its modules twice.
      bool listed = false;
      for (const UTF16String& extension : entry.mExtensions) listed = listed || extension == key;
      if (!listed) continue;
      for (const ModuleEntry& module : entry.mModules) {
        int32_t priority = module.mModule->GetPriority();
        // A type can list extensions that not all its modules handle, so each module is asked
        // again: for .mp4, one whose filters name only *.mov is left out.
        if (ModuleClaimsExtension(*module.mModule, foldedKey))
          candidates.emplace(priority, TypedModule(type, module.mModule));
      }
    }
    // An empty answer is not kept: the extension is searched again next time.
    if (candidates.empty()) return;
    cached = mPathCache.emplace(key, std::move(candidates)).first;
  }
  // Equal keys sit in insertion order, so walking backwards gives the last inserted first.
  for (auto it = cached->second.rbegin(); it != cached->second.rend(); ++it)
    outModules.push_back(it->second);
}

}  // namespace ML
