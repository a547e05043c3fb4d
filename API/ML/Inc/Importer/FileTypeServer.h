#pragma once
// The file-type registry: which importer modules read which file types, which extensions
// belong to each file type, and which modules may open a path, highest priority first.
// It does no locking: every caller holds the importer factory's lock.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Importer/IMediaModule.h"
#include "Pilvart/Strings.h"

namespace ML {

class FileTypeServer {
 public:
  using ModuleRef = ZNK::InterfaceRef<IMediaModule>;
  using TypedModule = std::pair<int32_t, ModuleRef>;

  FileTypeServer();
  ~FileTypeServer();
  FileTypeServer(const FileTypeServer&) = delete;
  FileTypeServer& operator=(const FileTypeServer&) = delete;

  // Extensions are stored upper-cased (letters a to z), with their dot.
  void AddExtension(int32_t inFileType, const Pilvart::UTF16String& inExtension);
  // An empty module breaks the input contract.
  void AddCrossReference(int32_t inFileType, int32_t inImporterID, int32_t inFlags,
                         const ModuleRef& inModule);

  // The lowest file type that lists the extension; 0 when none does.
  int32_t FindFileTypeFromExtension(const Pilvart::UTF16String& inExtension);
  // The first extension of exactly this file type, or empty.
  Pilvart::UTF16String FindExtensionFromFileType(int32_t inFileType);
  // With -1 the module of highest priority (the earliest of equals); otherwise the first
  // whose priority is inPriority. The file type is tried as given, then byte-reversed.
  ModuleRef FindModuleByPriority(int32_t inFileType, int32_t inPriority);
  // The module of highest priority below inPriority (the earliest of equals).
  ModuleRef FindNextModuleByPriority(int32_t inFileType, int32_t inPriority);

  // From the first module entry of the file type. Still, audio-only and audio-and-video
  // retry the byte-reversed type; the other two do not.
  bool ImporterIsStill(int32_t inFileType);
  bool ImporterIsAudioOnly(int32_t inFileType);
  bool ImporterIsAudioVideo(int32_t inFileType);
  bool ImporterCanWriteMetaData(int32_t inFileType);
  bool ImporterIsSynthetic(int32_t inFileType);

  // The (file type, module) pairs that may open the path, from the highest priority down;
  // equal priorities come in reverse order of registration.
  void GetPriorityOrderedModulesByFilePath(const Pilvart::UTF16String& inPath,
                                           std::vector<TypedModule>& outModules);

 private:
  struct ModuleEntry {
    int32_t mImporterID;
    int32_t mFlags;
    ModuleRef mModule;
  };
  struct FileTypeEntry {
    std::vector<ModuleEntry> mModules;
    std::vector<Pilvart::UTF16String> mExtensions;
  };
  using PriorityMap = std::multimap<int32_t, TypedModule>;

  // The entry of the file type, else of its byte-reversed form when inReversedToo.
  FileTypeEntry* FindEntry(int32_t inFileType, bool inReversedToo);
  bool FirstModuleHasFlag(int32_t inFileType, bool inReversedToo, int32_t inFlag);
  static ModuleRef HighestPriorityBelow(const FileTypeEntry& inEntry, int64_t inBound);

  std::map<int32_t, FileTypeEntry> mFileTypes;
  // Upper-cased extension -> candidates by priority. Emptied whenever a registration
  // changes what a lookup would find.
  std::map<Pilvart::UTF16String, PriorityMap> mPathCache;
};

}  // namespace ML
