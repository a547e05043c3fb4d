#pragma once
// Sizes of files and disks.

#include <cstdint>

#include "Pilvart/Strings.h"
#include "ZNK/Result.h"

namespace ZNK {

class DiskUtils {
 public:
  using UTF16String = Pilvart::UTF16String;

  // A size for people: "0 bytes" to "1023 bytes", then two decimals in KB, MB, GB or TB
  // (1,024 based), for example "1.50 MB".
  static UTF16String MakeDiskSpaceString(uint64_t inBytes);
  // The block size the file system prefers for I/O on a file (st_blksize), or on its
  // folder while the file does not exist yet.
  static Result GetEfficientDiskBufferSizeFromPath(const UTF16String& inPath, uint32_t& outBytes);
};

}  // namespace ZNK
