#pragma once
// A file named by its path, as the core library's file support knows it.

#include "Pilvart/Strings.h"

namespace Pilvart::filesupport {

class File {
 public:
  explicit File(UTF16String inPath) : mPath(std::move(inPath)) {}

  const UTF16String& Path() const { return mPath; }

  // The absolute, lexically clean path ("." and ".." resolved, no doubled '/') as UTF-8; a
  // relative path is taken from the current directory. Empty for an empty path, for text
  // that is not valid UTF-16, or when the current directory cannot be read.
  UTF8String FullPathMultiByte() const;

 private:
  UTF16String mPath;
};

}  // namespace Pilvart::filesupport
