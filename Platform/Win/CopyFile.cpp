/*
 * Copies a regular file through a temporary file that takes the destination's name once its
 * contents, mode and times are in place. CopyFileW converts the paths, rules out unsuitable
 * sources and destinations, and then publishes the result by link or rename. Failures are reported
 * through errno, so cleanup saves and restores it.
 */
#include "Win/CopyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Pilvart/Strings.h"

namespace Win {
namespace {

bool ToPath(const char16_t* inPath, std::string& outPath) {
  if (!inPath || !*inPath) return false;
  std::u16string_view text(inPath);
  if (!Pilvart::IsValidUTF16(text)) return false;
  outPath = Pilvart::UTF16to8(text);
  return true;
}

bool WriteAll(int inFile, const char* inData, size_t inSize) {
  while (inSize > 0) {
    // write may accept fewer bytes than asked, so the loop moves on by what was taken; an
    // interrupted call is simply repeated.
    ssize_t n = ::write(inFile, inData, inSize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    inData += n;
    inSize -= size_t(n);
  }
  return true;
}

bool CopyContents(int inFrom, int inTo) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(inFrom, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(inTo, buffer, size_t(n))) return false;
  }
}

// Closes a descriptor on every path out; keeps errno.
struct FileCloser {
  int file;
  ~FileCloser() {
    int saved = errno;
    if (file >= 0) ::close(file);
    errno = saved;
  }
};

}  // namespace

int CopyFileW(const char16_t* inExistingPath, const char16_t* inNewPath, bool inFailIfExists) {
  std::string from, to;
  if (!ToPath(inExistingPath, from) || !ToPath(inNewPath, to)) {
    errno = EINVAL;
    return 0;
  }
  FileCloser source{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (source.file < 0) return 0;
  struct stat info {};
  if (::fstat(source.file, &info) != 0) return 0;
  if (!S_ISREG(info.st_mode)) {
    errno = EISDIR;
    return 0;
  }
  struct stat existing {};
  if (::stat(to.c_str(), &existing) == 0) {
    if (inFailIfExists) {
      errno = EEXIST;
      return 0;
    }
    // Source and destination are the same file under two names or one, so there is nothing to
    // copy.
    if (existing.st_dev == info.st_dev && existing.st_ino == info.st_ino) return 1;  // itself
  }

  // Lies in the destination's directory, which keeps link and rename within one file system.
  // mkostemp replaces the X characters in this string, so temp then holds the real name.
  std::string temp = to + ".copy-XXXXXX";
  FileCloser target{::mkostemp(temp.data(), O_CLOEXEC)};
  if (target.file < 0) return 0;
  struct timespec times[2] = {info.st_atim, info.st_mtim};
  // The order matters: writing would change the modification time, so the times are set after the
  // contents, and fsync comes before the file gets its final name.
  bool ok = CopyContents(source.file, target.file) &&
            ::fchmod(target.file, info.st_mode & 07777) == 0 &&
            ::futimens(target.file, times) == 0 && ::fsync(target.file) == 0;
  if (ok && inFailIfExists) {
    // link(2) fails when the name was taken meanwhile, where rename(2) would replace it.
    ok = ::link(temp.c_str(), to.c_str()) == 0;
    if (!ok && errno != EEXIST) {
      // A file system without hard links: take the name unless it is taken now.
      struct stat now {};
      if (::stat(to.c_str(), &now) == 0)
        errno = EEXIST;
      else
        ok = ::rename(temp.c_str(), to.c_str()) == 0;
    }
    // A successful link leaves the temporary name as a second one, so it is removed on success
    // too. After the rename fallback it is already gone, and the failed unlink must not disturb
    // errno.
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return ok ? 1 : 0;
  }
  if (ok) ok = ::rename(temp.c_str(), to.c_str()) == 0;
  if (!ok) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
  }
  return ok ? 1 : 0;
}

}  // namespace Win
