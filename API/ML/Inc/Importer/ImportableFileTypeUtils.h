#pragma once
// Which files can be imported, as open dialogs and plug-ins ask for it: open-dialog filter
// texts, extension sets and file types, built from the formats of the registered importer
// modules.
//
// A filter text is a list of entries, each "description\0patterns\0", closed by one more
// zero unit; patterns read "*.ABC;*.DE;". Extensions in a set are upper-case and without
// "*." ("ABC"); the all-files entry contributes "*".
//
// Threads: every function may be called from any thread, plug-in threads included. The
// filter of a type is built once per all-files flag and then copied; a build runs without
// any lock of this file held (it takes the importer factory's lock to list the modules),
// and when two threads build the same filter at once the first one stored is the one both
// answer. A filter is built again when the number of registered modules has changed since.

#include <cstdint>
#include <map>
#include <set>

#include "Pilvart/Strings.h"

namespace ML {

struct FilterDescriptor {
  std::set<Pilvart::UTF16String> mExtensions;
  std::set<uint32_t> mFileTypes;
};
using FilterDescriptorMap = std::map<Pilvart::UTF16String, FilterDescriptor>;

namespace ImportableFileTypeUtils {

enum ImportableFileType : int32_t {
  kImportableStillFiles = 1,
  kImportableAudioFiles = 2,
  kImportableMovieFiles = 3,
  // Supplied only by the registered project-converter handler.
  kImportableProjectFiles = 4,
  kImportableAllSupportedFiles = 5,
  // All supported files and the project files.
  kImportableAllSupportedFilesAndProjects = 6
};

using ExtensionSet = std::set<Pilvart::UTF16String>;
using ProjectConverterFileFilterHandler = void (*)(bool inAllFiles, Pilvart::UTF16String& ioFilter,
                                                   ExtensionSet& ioExtensions);

// Replaces outFilter with the filter text of the type. Type 4 hands outFilter to the
// handler, and without one leaves it as it was; other unknown types leave it too. With
// inAllFiles the head entry of types 1, 2, 3, 5 and 6 is the category's description with
// "*.*" instead of its gathered patterns. Throws ZNK::NullInterfaceException when the
// importer factory's class is not registered.
void GetImportableFileFilter(ImportableFileType inType, bool inAllFiles,
                             Pilvart::UTF16String& outFilter);

// Replaces ioExtensions with the extension set of the type (the one of its filter without
// the all-files flag); type 4 hands the set to the handler; other types leave it as it was.
void GetImportableFileExtensions(ImportableFileType inType, ExtensionSet& ioExtensions);

// Adds, per format name (the description up to its first '('), the extensions and file
// types of every format with extensions; for application type 5 also the project formats.
void GetFileExtensionSets(FilterDescriptorMap& ioSets);

// Replaces outTypes with the file type of every format of every module, and the two
// project file types 'EggP' and 'EgxP'.
void GetImportableFileTypes(std::set<uint32_t>& outTypes);

// Replaces the handler; null removes it.
void RegisterProjectConverterFileFilterHandler(ProjectConverterFileFilterHandler inHandler);

// By the path's extension, ignoring case.
bool IsSelvaneProject(const Pilvart::UTF16String& inPath);
bool IsDraymorProject(const Pilvart::UTF16String& inPath);

}  // namespace ImportableFileTypeUtils

// The plug-ins' filter-text callback: type codes 1, 2, 3 and 4 name still, audio, movie and
// all supported files. Copies the filter as UTF-8 with its zero bytes and a closing zero
// when it fits the buffer with that closing zero and answers 0; otherwise answers -1,
// writing only a zero byte at the start of a buffer it was given. Never throws.
int32_t ImportableFileFilterTextCallback(uint32_t inTypeCode, char* outBuffer,
                                         uint32_t inBufferLength);

}  // namespace ML
