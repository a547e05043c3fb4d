#pragma once
// One format an importer plug-in reads, as the host keeps it.

#include <cstdint>
#include <utility>
#include <vector>

#include "Pilvart/Strings.h"

namespace ML {

struct FileDesc {
  int32_t mFileType = 0;
  // "Name (*.abc,*.de)", or the plug-in's title when the format has no extensions.
  Pilvart::UTF16String mDescription;
  // Patterns of the format's extensions, upper-cased: "*.ABC;*.DE"; empty when none.
  Pilvart::UTF16String mFilter;
  int32_t mFlags = 0;
  std::vector<std::pair<int32_t, Pilvart::UTF16String>> mSubTypes;

  friend bool operator==(const FileDesc&, const FileDesc&) = default;
};

// Format flags as registered (the plug-in's, plus two the host adds).
enum : int32_t {
  kFileDescFlag_AudioOnly = 0x4,
  kFileDescFlag_AudioVideo = 0x8,
  kFileDescFlag_Still = 0x10,
  kFileDescFlag_CanWriteMetaData = 0x200,
  kFileDescFlag_ImporterWritesMetaData = 0x400
};

}  // namespace ML
