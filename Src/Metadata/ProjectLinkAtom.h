#pragma once
// The project a media file was rendered from, in its XMP: the path in the creator-atom
// schema's "windowsAtom" structure, the kind of project in the dynamic-media "projectRef".

#include <optional>
#include <string>

#include "Metadata/TXMPMeta.h"
#include "SDK/ImporterMetaData.h"

namespace ML {

class ProjectLinkAtom {
 public:
  // The stored path (UTF-8), or nothing.
  static std::optional<std::string> ReadPath(const SXMPMeta& inMeta);
  static void Write(SXMPMeta& ioMeta, const std::string& inPath, const char* inType = "movie");
  // 0 movie, 1 still, 2 audio, 3 custom; nothing for an absent or other text.
  static std::optional<int32_t> ReadType(const SXMPMeta& inMeta);
  // The record of the stored link; false (record untouched) without a path. A path of 260
  // bytes or more fills the field unterminated, cut on a character boundary.
  static bool ToRecord(const SXMPMeta& inMeta, ProjectLinkAtomRecord& ioRecord);
};

}  // namespace ML
