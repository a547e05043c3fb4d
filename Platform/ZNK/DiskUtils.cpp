#include "ZNK/DiskUtils.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <iterator>
#include <string>

#include "ZNK/File.h"
#include "ZNK/PathUtils.h"

namespace ZNK {

Pilvart::UTF16String DiskUtils::MakeDiskSpaceString(uint64_t inBytes) {
  if (inBytes < 1024) return Pilvart::AsciiToUTF16(std::to_string(inBytes) + " bytes");
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = double(inBytes) / 1024.0;
  size_t unit = 0;
  // Compared after rounding, so that no size reads "1024.00".
  while (value >= 1023.995 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  // to_chars, not printf: the decimal point must not follow the process locale.
  char text[64];
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
  return Pilvart::AsciiToUTF16(std::string(text, end) + " " + kUnits[unit]);
}

Result DiskUtils::GetEfficientDiskBufferSizeFromPath(const UTF16String& inPath,
                                                     uint32_t& outBytes) {
  std::string path;
  if (!PathUtils::ToOSPath(inPath, path)) return kFileResult_BadPath;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return FileResultFromErrno(errno);
    UTF16String folder = PathUtils::GetFullDirectoryPart(inPath);
    if (folder.empty()) folder.assign(1, u'.');
    if (!PathUtils::ToOSPath(folder, path) || ::stat(path.c_str(), &st) != 0)
      return FileResultFromErrno(ENOENT);
  }
  if (st.st_blksize <= 0) return FileResultFromErrno(EINVAL);
  outBytes = uint32_t(st.st_blksize);
  return kSuccess;
}

}  // namespace ZNK
