#include "ZNK/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "ZNK/File.h"
#include "ZNK/PathUtils.h"

namespace ZNK {
namespace {

using UTF16String = Pilvart::UTF16String;

// Bind mounts can make a tree endless even without following links.
constexpr int kMaxDepth = 64;

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool SameAsciiNoCase(std::u16string_view inA, std::u16string_view inB) {
  return inA.size() == inB.size() &&
         std::equal(inA.begin(), inA.end(), inB.begin(),
                    [](char16_t a, char16_t b) { return AsciiLower(a) == AsciiLower(b); });
}

struct Listing {
  const UTF16String& extension;
  std::vector<UTF16String>& paths;
  bool recursive;
  uint32_t remaining;
};

Result ListFolder(const std::string& inFolder, Listing& ioListing, int inDepth) {
  DIR* dir = ::opendir(inFolder.c_str());
  if (!dir) return FileResultFromErrno(errno);
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int readError = errno;
  int fd = ::dirfd(dir);
  std::sort(names.begin(), names.end());
  Result result = readError ? FileResultFromErrno(readError) : kSuccess;
  std::string prefix = inFolder.back() == '/' ? inFolder : inFolder + '/';
  for (const auto& name : names) {
    if (ioListing.remaining == 0 || Failed(result)) break;
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, 0) != 0) continue;  // dangling link, or gone
    if (S_ISREG(st.st_mode)) {
      UTF16String path = PathUtils::FromOSPath(prefix + name);
      if (ioListing.extension.empty() ||
          SameAsciiNoCase(PathUtils::GetExtensionPart(path), ioListing.extension)) {
        ioListing.paths.push_back(std::move(path));
        --ioListing.remaining;
      }
    } else if (S_ISDIR(st.st_mode) && ioListing.recursive && inDepth < kMaxDepth) {
      struct stat link;
      if (::fstatat(fd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(link.st_mode))
        result = ListFolder(prefix + name, ioListing, inDepth + 1);
    }
  }
  ::closedir(dir);
  return result;
}

}  // namespace

bool Directory::IsDirectory(const UTF16String& inPath) { return PathUtils::IsDirectory(inPath); }

bool Directory::IsDirectoryWriteable(const UTF16String& inPath) {
  std::string path;
  struct stat st;
  if (!PathUtils::ToOSPath(inPath, path) || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return false;
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

Result Directory::ConstructDirectory(const UTF16String& inPath) {
  std::string path;
  if (!PathUtils::ToOSPath(inPath, path)) return kFileResult_BadPath;
  // Each prefix ending before a '/', then the whole path.
  for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    std::string part = path.substr(0, pos);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      return FileResultFromErrno(errno);
    if (pos == std::string::npos) break;
  }
  return PathUtils::IsDirectory(inPath) ? kSuccess : FileResultFromErrno(ENOTDIR);
}

Result Directory::GetContainedFilePaths(const UTF16String& inFolder, const UTF16String& inExtension,
                                        std::vector<UTF16String>& outPaths, bool inRecursive,
                                        uint32_t inMaxCount) {
  std::string folder;
  if (!PathUtils::ToOSPath(inFolder, folder)) return kFileResult_BadPath;
  UTF16String extension = inExtension;
  if (!extension.empty() && extension.front() != u'.') extension.insert(extension.begin(), u'.');
  Listing listing{extension, outPaths, inRecursive, inMaxCount};
  return ListFolder(folder, listing, 0);
}

}  // namespace ZNK
