#pragma once
// Path texts: UTF-16 inside, '/' separated. There are no drives on this system, so every
// drive part is empty and a backslash is an ordinary file-name character.

#include <string>
#include <string_view>

#include "Pilvart/Strings.h"

namespace ZNK {

class PathUtils {
 public:
  using UTF16String = Pilvart::UTF16String;

  // The parts of a path. The directory parts keep their trailing '/', so that
  // GetFullDirectoryPart + GetFilePart + GetExtensionPart gives the path back.
  static UTF16String GetDrivePart(const UTF16String& inPath);
  static UTF16String GetDirectoryPart(const UTF16String& inPath);
  static UTF16String GetFullDirectoryPart(const UTF16String& inPath);
  // The name without its extension, and the name with it.
  static UTF16String GetFilePart(const UTF16String& inPath);
  static UTF16String GetFullFilePart(const UTF16String& inPath);
  // The extension with its dot, or empty. A name's leading dot starts no extension.
  static UTF16String GetExtensionPart(const UTF16String& inPath);

  // drive + directory (a '/' added when missing) + name + extension (a '.' added when
  // missing).
  static UTF16String MakeFullPath(const UTF16String& inDrive, const UTF16String& inDirectory,
                                  const UTF16String& inName, const UTF16String& inExtension);
  // The path with a '/' at its end; an empty path stays empty (it names no folder, and
  // "/" would be the root).
  static UTF16String AddTrailingSlash(const UTF16String& inPath);

  // Absolute (relative paths are taken from the working folder), lexically clean ("." and
  // ".." folded, repeated separators merged, no trailing '/' but on the root), case kept,
  // links not resolved. An empty path stays empty.
  static UTF16String ToNormalizedPath(const UTF16String& inPath);
  // What a user is shown for a path: the path itself.
  static UTF16String GetDisplayStringFromPath(const UTF16String& inPath);

  // True for a file or folder that stat() finds (links followed).
  static bool ExistsOnDisk(const UTF16String& inPath);
  static bool IsDirectory(const UTF16String& inPath);
  // The file mode has no write bit, or the file system is mounted read-only. Permissions
  // of the calling user are not consulted (root ignores them). A missing path is not
  // read-only.
  static bool IsReadOnly(const UTF16String& inPath);

  // inPath when nothing exists there; otherwise "<dir><name>_<n><ext>" for the smallest n
  // from 1 that is free. The extension stays last, so callers may swap it. Checking and
  // creating are separate steps: a caller that must own the name creates it with
  // kFileCreateDisposition_CreateNew. Empty when no free name is found.
  static UTF16String MakeUniqueFilename(const UTF16String& inPath);

  // A file name (not a path) with the characters removed that cannot, or should not,
  // appear in a name: '/', NUL and the control characters U+0001-U+001F and U+007F, the
  // characters \ : * ? " < > | (so names stay usable on shared and removable volumes),
  // and unpaired surrogates (which have no UTF-8 form).
  static UTF16String RemoveIllegalFileNameCharacters(const UTF16String& inName);

  // The bytes the operating system gets for a path: UTF-8, with the unpaired surrogates
  // U+DC80-U+DCFF standing for the bytes 0x80-0xFF of names that are not UTF-8. False
  // (and outPath cleared) for an empty path, an embedded NUL or another unpaired surrogate.
  static bool ToOSPath(const UTF16String& inPath, std::string& outPath);
  // The reverse: valid UTF-8 decoded, every other byte mapped to U+DC80-U+DCFF.
  static UTF16String FromOSPath(std::string_view inPath);

  class Win {
   public:
    // Long-path prefixes exist only on Windows; paths here are returned unchanged.
    static UTF16String StripUNC(const UTF16String& inPath);
  };
};

}  // namespace ZNK
