/*
 * Builds the filter text for open dialogs, and the matching extension sets, from the formats that
 * importer modules report. The text is a run of description and pattern pairs, with a zero after
 * each part and one more at the end. The filter and extension getters go through CachedBuild,
 * which reuses a stored filter while the number of modules stays the same and otherwise calls
 * Build. For the plain project type they ask a registered handler instead. One mutex guards the
 * handler and another the cache.
 */
#include "Importer/ImportableFileTypeUtils.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "DYM/ApplicationInfo.h"
#include "Importer/FilterExtensions.h"
#include "Importer/IImporterFactory.h"
#include "Importer/Ostravin.h"
#include "MLFoundation/ProjectFileExtensions.h"
#include "Pilvart/Config.h"
#include "Pilvart/StringUtils.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/Exception.h"
#include "ZNK/PathUtils.h"

namespace ML::ImportableFileTypeUtils {
namespace {

using Pilvart::UTF16String;
using Localizer = Pilvart::config::Localizer;

// The application kind whose open dialogs also offer the older projects and EDLs.
constexpr int32_t kProjectApplicationType = 5;
constexpr uint32_t kFileTypeEggP = 0x45676750;
constexpr uint32_t kFileTypeEgxP = 0x45677850;

const char16_t kStillDescription[] =
    u"$$$/Lumbrix/MediaLayer/Utils/StillFileFilterDescription=Still Image Files";
const char16_t kAudioDescription[] =
    u"$$$/Lumbrix/MediaLayer/Utils/AudioFileFilterDescription=Audio Files";
const char16_t kMovieDescription[] =
    u"$$$/Lumbrix/MediaLayer/Utils/MovieFileFilterDescription=Movie Files";
const char16_t kAllFilesDescription[] =
    u"$$$/Lumbrix/MediaLayer/Utils/AllSupportedFiles=All Supported Files";
const char16_t kAllMediaDescription[] =
    u"$$$/Lumbrix/MediaLayer/Utils/AllSupportedMedia=All Supported Media";
const char16_t kAnyFileDescription[] =
    u"$$$/Lumbrix/MediaLayer/Utils/AllFilesFilterDescription=All Files (*.*)";

// The description is a lookup string that must pass through Localizer::Get before use. The
// extension carries its leading dot, so "*" in front of it makes a pattern.
struct ProjectFormat {
  const char16_t* mDescription;
  const char16_t* mExtension;
};
const ProjectFormat kDLB = {
    u"$$$/Lumbrix/MediaLayer/Utils/Draymor6BinsDLB=Velquist Draymor 6 Bins (*.dlb)", kExtensionDLB};
const ProjectFormat kDSQ = {
    u"$$$/Lumbrix/MediaLayer/Utils/Draymor6StoryboardsDSQ=Velquist Draymor 6 Storyboards (*.dsq)",
    kExtensionDSQ};
const ProjectFormat kDYJ = {
    u"$$$/Lumbrix/MediaLayer/Utils/Draymor6ProjectsDYJ=Velquist Draymor 6 Projects (*.dyj)",
    kExtensionDYJ};
const ProjectFormat kDYPROJ = {
    u"$$$/Lumbrix/MediaLayer/Utils/Draymor7ProjectsExtension=Velquist Draymor Pro Projects "
    u"(*.dyproj)",
    kExtensionDYPROJ};
const ProjectFormat kSVP = {
    u"$$$/Lumbrix/MediaLayer/Utils/svProjectsExtension=Velquist Selvane Projects (*.svp)",
    kExtensionSVP};
const ProjectFormat kSVPX = {
    u"$$$/Lumbrix/MediaLayer/Utils/svxProjectsExtension=Velquist Selvane Projects (*.svpx)",
    kExtensionSVPX};
const ProjectFormat kEDL = {u"$$$/Lumbrix/MediaLayer/Utils/EDLExtension=CMX3600 EDLs (*.edl)",
                            kExtensionEDL};
// Only GetFileExtensionSets uses this one; the dialog filters don't list it.
const ProjectFormat kAAF = {u"$$$/Lumbrix/MediaLayer/Utils/AAFProjectExtension=AAF (*.aaf)",
                            u".aaf"};

const char16_t kAnyFilePattern[] = u"*.*";

UTF16String Prefix() { return Localizer::Get(u"$$$/Lumbrix/MediaLayer/Utils/ExtensionPrefix=*."); }
UTF16String Separator() {
  return Localizer::Get(u"$$$/Lumbrix/MediaLayer/Utils/ExtensionSeparator=;");
}

// "ABC" for ".abc": what an extension set holds.
UTF16String SetForm(const UTF16String& inExtension) {
  std::u16string_view bare(inExtension);
  if (!bare.empty() && bare.front() == u'.') bare.remove_prefix(1);
  return Pilvart::utility::ToUpperCase(bare);
}

void AddExtensions(const UTF16String& inPatterns, ExtensionSet& ioExtensions) {
  // The catch-all pattern names no extension to parse, so it is stored as the single entry "*".
  if (inPatterns == kAnyFilePattern) {
    ioExtensions.insert(u"*");
    return;
  }
  for (const UTF16String& extension : ExtensionsFromFilterText(inPatterns))
    ioExtensions.insert(SetForm(extension));
}

// Whether an entry of the text already carries this description. Descriptions are compared
// whole, so "WAV (*.wav)" is not taken for part of "Broadcast WAV (*.wav)".
bool HasDescription(const UTF16String& inFilter, const UTF16String& inDescription) {
  // Descriptions and patterns alternate, so the walk passes two zeros a round and a pattern is
  // never compared. In "A\0*.a\0B\0*.b\0" the first description ends at 1 and its patterns at 5,
  // so the next description starts at 6. An unfinished pair at the end stops the walk.
  size_t start = 0;
  while (start < inFilter.size()) {
    const size_t descriptionEnd = inFilter.find(u'\0', start);
    if (descriptionEnd == UTF16String::npos) break;
    if (std::u16string_view(inFilter).substr(start, descriptionEnd - start) == inDescription)
      return true;
    const size_t patternsEnd = inFilter.find(u'\0', descriptionEnd + 1);
    if (patternsEnd == UTF16String::npos) break;
    start = patternsEnd + 1;
  }
  return false;
}

// The first entry with a description keeps its patterns in the text. A later one with the same
// description adds nothing there, but its extensions still join the set.
void AddEntry(const UTF16String& inDescription, const UTF16String& inPatterns,
              UTF16String& ioFilter, ExtensionSet& ioExtensions) {
  if (!HasDescription(ioFilter, inDescription)) {
    ioFilter += inDescription;
    ioFilter += u'\0';
    ioFilter += inPatterns;
    ioFilter += u'\0';
  }
  AddExtensions(inPatterns, ioExtensions);
}

void AddProjectEntry(const ProjectFormat& inFormat, UTF16String& ioFilter,
                     ExtensionSet& ioExtensions) {
  AddEntry(Localizer::Get(inFormat.mDescription), u"*" + UTF16String(inFormat.mExtension), ioFilter,
           ioExtensions);
}

ZNK::InterfaceRef<IImporterFactory> Factory() {
  ZNK::InterfaceRef<IImporterFactory> factory(ZNK::CreateClassInstanceRef(kImporterFactoryClassID));
  if (!factory) throw ZNK::NullInterfaceException();
  return factory;
}

// The formats of every listed module that name extensions.
std::vector<FileDesc> FormatsWithExtensions(const MediaModuleList& inModules) {
  std::vector<FileDesc> formats;
  for (const MediaModuleRef& module : inModules) {
    std::vector<FileDesc> moduleFormats;
    module->GetSupportedFileTypes(moduleFormats);
    for (FileDesc& format : moduleFormats)
      if (!format.mFilter.empty()) formats.push_back(std::move(format));
  }
  return formats;
}

struct Filter {
  UTF16String mText;
  ExtensionSet mExtensions;
};

struct Category {
  const char16_t* mDescription;
  void (IImporterFactory::*mModules)(MediaModuleList&);
  bool mWithCompositingProjects;
};

// The head entry and the per-format entries of one category, without the closing zero.
Filter BuildCategory(const UTF16String& inDescription, const MediaModuleList& inModules,
                     bool inWithCompositingProjects, bool inAllFiles) {
  const std::vector<FileDesc> formats = FormatsWithExtensions(inModules);
  const UTF16String prefix = Prefix();
  const UTF16String separator = Separator();

  UTF16String patterns;
  // Several formats may name the same extension; only the first sighting goes into the head entry,
  // and the patterns keep the order of the modules.
  std::set<UTF16String> seen;
  for (const FileDesc& format : formats)
    for (const UTF16String& extension : ExtensionsFromFilterText(format.mFilter)) {
      // The first character is dropped because the prefix brings the dot back: ".mov" becomes
      // "mov" and then "*.mov;". The separator follows the last pattern too.
      const UTF16String token = extension.substr(1);
      if (seen.insert(token).second) patterns += prefix + token + separator;
    }
  // These come from constants, not from a module's format. AddEntry parses the patterns again
  // below, so both extensions reach the set as well as the text.
  if (inWithCompositingProjects) {
    patterns += u"*" + UTF16String(kExtensionSVP) + separator;
    patterns += u"*" + UTF16String(kExtensionSVPX) + separator;
  }

  Filter filter;
  // With the all-files flag the head entry matches "*.*" and the collected patterns go unused. It
  // puts no "*" into the extension set, which gets only what the format entries add.
  if (inAllFiles) {
    filter.mText = inDescription + u'\0' + kAnyFilePattern + u'\0';
  } else {
    AddEntry(inDescription, patterns, filter.mText, filter.mExtensions);
  }

  // Ordered by their text, so the dialog lists the formats alike whatever the module order.
  std::set<std::pair<UTF16String, UTF16String>> entries;
  for (const FileDesc& format : formats) entries.emplace(format.mDescription, format.mFilter);
  for (const auto& [description, filterText] : entries)
    AddEntry(description, filterText, filter.mText, filter.mExtensions);
  return filter;
}

// Guards sHandler alone. Handler() copies the pointer out, so the handler runs with this mutex
// free and may register another one without a deadlock.
std::mutex sHandlerMutex;
ProjectConverterFileFilterHandler sHandler = nullptr;

ProjectConverterFileFilterHandler Handler() {
  std::lock_guard lock(sHandlerMutex);
  return sHandler;
}

Filter Build(ImportableFileType inType, bool inAllFiles, const MediaModuleList& inAllModules) {
  ZNK::InterfaceRef<IImporterFactory> factory = Factory();
  MediaModuleList modules;
  Filter filter;
  switch (inType) {
    case kImportableStillFiles:
      factory->GetStillModules(modules);
      filter = BuildCategory(Localizer::Get(kStillDescription), modules, false, inAllFiles);
      break;
    case kImportableAudioFiles:
      factory->GetAudioOnlyModules(modules);
      filter = BuildCategory(Localizer::Get(kAudioDescription), modules, false, inAllFiles);
      break;
    case kImportableMovieFiles:
      factory->GetAudioVideoModules(modules);
      filter = BuildCategory(Localizer::Get(kMovieDescription), modules, true, inAllFiles);
      break;
    default: {
      filter =
          BuildCategory(Localizer::Get(inAllFiles ? kAllFilesDescription : kAllMediaDescription),
                        inAllModules, true, inAllFiles);
      const bool projectApplication = DYM::GetApplicationType() == kProjectApplicationType;
      if (inType == kImportableAllSupportedFilesAndProjects) {
        // The handler is given this filter's own extension set, while its text comes back apart so
        // that the end can be trimmed: "P\0*.p\0\0" is appended as "P\0*.p\0".
        if (ProjectConverterFileFilterHandler handler = Handler()) {
          UTF16String projects;
          handler(false, projects, filter.mExtensions);
          // The handler gives a whole filter; its closing zero would end this one early.
          if (projects.size() >= 2 && projects.ends_with(std::u16string_view(u"\0\0", 2)))
            projects.pop_back();
          filter.mText += projects;
        }
        if (projectApplication)
          for (const ProjectFormat* format : {&kDLB, &kDSQ, &kDYJ, &kDYPROJ, &kSVP, &kSVPX})
            AddProjectEntry(*format, filter.mText, filter.mExtensions);
      }
      // SVP and SVPX may already stand in the text from the list above; the description check in
      // AddEntry keeps them from showing twice, so only the EDL entry is new then.
      if (projectApplication)
        for (const ProjectFormat* format : {&kSVP, &kSVPX, &kEDL})
          AddProjectEntry(*format, filter.mText, filter.mExtensions);
      // Placed last, so the catch-all closes the list. It also puts "*" into the extension set of
      // the two all-supported types.
      AddEntry(Localizer::Get(kAnyFileDescription), kAnyFilePattern, filter.mText,
               filter.mExtensions);
      break;
    }
  }
  // Written once, after the last entry: this second zero in a row ends the whole text, and a
  // reader that stops there would miss anything appended later.
  filter.mText += u'\0';
  return filter;
}

// Build sends a type it has no case for to the all-supported branch, so the getters ask here
// first; otherwise an unknown value would get that filter and a place in the cache.
bool IsCachedType(ImportableFileType inType) {
  switch (inType) {
    case kImportableStillFiles:
    case kImportableAudioFiles:
    case kImportableMovieFiles:
    case kImportableAllSupportedFiles:
    case kImportableAllSupportedFilesAndProjects:
      return true;
    default:
      return false;
  }
}

// The module count is the only mark of age: a filter stored with 12 modules is rebuilt when the
// factory lists 13.
struct CachedFilter {
  Filter mFilter;
  size_t mModuleCount = 0;
};

// Per (type, all-files flag). A filter already stored is kept while the module count
// stays, so two threads building at once both answer what the first stored.
std::mutex sCacheMutex;
std::map<std::pair<int32_t, bool>, CachedFilter> sCache;

Filter CachedBuild(ImportableFileType inType, bool inAllFiles) {
  MediaModuleList modules;
  Factory()->GetModules(modules);
  const std::pair<int32_t, bool> key(inType, inAllFiles);
  {
    std::lock_guard lock(sCacheMutex);
    auto it = sCache.find(key);
    if (it != sCache.end() && it->second.mModuleCount == modules.size()) return it->second.mFilter;
  }
  // Built with the cache mutex free, because Build calls modules and the project handler; one that
  // asked for a filter in turn would deadlock on a held mutex.
  Filter built = Build(inType, inAllFiles, modules);
  std::lock_guard lock(sCacheMutex);
  // The filter is copied here, not moved, since the assignment below may still need it. An
  // existing entry is left alone unless its count differs from the one this thread saw. The answer
  // is copied out while the lock is held.
  auto [it, inserted] = sCache.try_emplace(key, CachedFilter{built, modules.size()});
  if (!inserted && it->second.mModuleCount != modules.size())
    it->second = CachedFilter{std::move(built), modules.size()};
  return it->second.mFilter;
}

// Both sides are case-folded, so "Cut.SVP" matches as well as "Cut.svp". A path without an
// extension matches nothing.
bool HasExtension(const UTF16String& inPath, std::initializer_list<const char16_t*> inExtensions) {
  const UTF16String extension =
      Pilvart::utility::FoldCase(ZNK::PathUtils::GetExtensionPart(inPath));
  if (extension.empty()) return false;
  for (const char16_t* candidate : inExtensions)
    if (extension == Pilvart::utility::FoldCase(candidate)) return true;
  return false;
}

}  // namespace

void GetImportableFileFilter(ImportableFileType inType, bool inAllFiles, UTF16String& outFilter) {
  if (inType == kImportableProjectFiles) {
    // The handler writes outFilter itself, and the extensions it gives are dropped. Without a
    // handler, or with an unknown type, outFilter keeps what the caller had in it.
    if (ProjectConverterFileFilterHandler handler = Handler()) {
      ExtensionSet scratch;
      handler(inAllFiles, outFilter, scratch);
    }
    return;
  }
  if (!IsCachedType(inType)) return;
  outFilter = CachedBuild(inType, inAllFiles).mText;
}

void GetImportableFileExtensions(ImportableFileType inType, ExtensionSet& ioExtensions) {
  if (inType == kImportableProjectFiles) {
    if (ProjectConverterFileFilterHandler handler = Handler()) {
      UTF16String scratch;
      handler(false, scratch, ioExtensions);
    }
    return;
  }
  if (!IsCachedType(inType)) return;
  // This replaces the caller's set; extensions already in it are lost.
  ioExtensions = CachedBuild(inType, false).mExtensions;
}

void GetFileExtensionSets(FilterDescriptorMap& ioSets) {
  MediaModuleList modules;
  Factory()->GetModules(modules);
  for (const FileDesc& format : FormatsWithExtensions(modules)) {
    // The name is the description up to its first bracket: "Wave (*.wav)" gives "Wave " with the
    // space kept. Without a bracket find returns npos and the whole text is used. Formats with the
    // same name share one descriptor.
    const UTF16String name = format.mDescription.substr(0, format.mDescription.find(u'('));
    std::vector<UTF16String> extensions = ExtensionsFromFilterText(format.mFilter);
    if (name.empty() || extensions.empty()) continue;
    FilterDescriptor& descriptor = ioSets[name];
    for (const UTF16String& extension : extensions)
      descriptor.mExtensions.insert(SetForm(extension));
    descriptor.mFileTypes.insert(uint32_t(format.mFileType));
  }
  if (DYM::GetApplicationType() != kProjectApplicationType) return;
  // Here the key is the whole localized description, brackets included, and an entry already under
  // it is replaced. Its set of file types is empty.
  for (const ProjectFormat* format : {&kSVP, &kSVPX, &kEDL, &kDYPROJ, &kAAF, &kDLB, &kDSQ, &kDYJ})
    ioSets[Localizer::Get(format->mDescription)] =
        FilterDescriptor{{SetForm(format->mExtension)}, {}};
}

void GetImportableFileTypes(std::set<uint32_t>& outTypes) {
  outTypes.clear();
  MediaModuleList modules;
  Factory()->GetModules(modules);
  for (const MediaModuleRef& module : modules) {
    std::vector<FileDesc> formats;
    module->GetSupportedFileTypes(formats);
    // Formats without filter text count here too, which is why FormatsWithExtensions isn't used.
    for (const FileDesc& format : formats) outTypes.insert(uint32_t(format.mFileType));
  }
  outTypes.insert(kFileTypeEggP);
  outTypes.insert(kFileTypeEgxP);
}

// Null is allowed and means no handler: the users of Handler() test for it.
void RegisterProjectConverterFileFilterHandler(ProjectConverterFileFilterHandler inHandler) {
  std::lock_guard lock(sHandlerMutex);
  sHandler = inHandler;
}

bool IsSelvaneProject(const UTF16String& inPath) {
  return HasExtension(inPath, {kExtensionSVP, kExtensionSVPX});
}

bool IsDraymorProject(const UTF16String& inPath) {
  return HasExtension(inPath, {kExtensionDYPROJ});
}

}  // namespace ML::ImportableFileTypeUtils

namespace ML {

int32_t ImportableFileFilterTextCallback(uint32_t inTypeCode, char* outBuffer,
                                         uint32_t inBufferLength) {
  using namespace ImportableFileTypeUtils;
  if (inBufferLength == 0 || !outBuffer) return -1;
  // Emptied first, so a failure after this point leaves the caller an empty string. A null buffer
  // or a length of 0 returns before that.
  outBuffer[0] = '\0';
  ImportableFileType type;
  switch (inTypeCode) {
    case 1:
      type = kImportableStillFiles;
      break;
    case 2:
      type = kImportableAudioFiles;
      break;
    case 3:
      type = kImportableMovieFiles;
      break;
    case 4:
      type = kImportableAllSupportedFiles;
      break;
    default:
      return -1;
  }
  try {
    Pilvart::UTF16String text;
    GetImportableFileFilter(type, false, text);
    const std::string bytes = Pilvart::UTF16to8(text);
    // The size counts the zeros inside the text, so the copy goes by size and one more zero
    // follows: 60 bytes need a buffer of at least 61.
    if (bytes.size() >= inBufferLength) return -1;
    std::memcpy(outBuffer, bytes.data(), bytes.size());
    outBuffer[bytes.size()] = '\0';
    return 0;
  } catch (...) {
    return -1;
  }
}

}  // namespace ML
