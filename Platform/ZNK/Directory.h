#pragma once
// Folders on disk.

#include <cstdint>
#include <vector>

#include "Pilvart/Strings.h"
#include "ZNK/Result.h"

namespace ZNK {

class Directory {
 public:
  using UTF16String = Pilvart::UTF16String;

  static bool IsDirectory(const UTF16String& inPath);
  // A folder whose mode has a write bit, on a file system mounted writable, that the
  // calling user may write to. The mode bits are looked at because root passes every
  // access check.
  static bool IsDirectoryWriteable(const UTF16String& inPath);
  // Creates the folder and every missing folder above it; an existing folder succeeds.
  static Result ConstructDirectory(const UTF16String& inPath);

  // Appends to outPaths the full paths of the regular files in inFolder whose extension
  // matches inExtension (with or without its dot, ASCII letters compared without case;
  // empty matches every file), sorted by name, at most inMaxCount of them. With
  // inRecursive, sub-folders are searched too (linked folders are not entered).
  static Result GetContainedFilePaths(const UTF16String& inFolder, const UTF16String& inExtension,
                                      std::vector<UTF16String>& outPaths, bool inRecursive,
                                      uint32_t inMaxCount);
};

}  // namespace ZNK
