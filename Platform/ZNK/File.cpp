/*
 * Implements files as POSIX descriptors, together with path-based copy, move, delete and size
 * queries. Create opens a descriptor and keeps it in the object; the reading, writing and
 * positioning methods answer kFileResult_NotOpen without one, and all share the descriptor's
 * single file position. Path operations first turn UTF-16 into an OS path. Copy and
 * CopyWithProgress go through CopyRegularFile, and Move falls back on it when a rename would cross
 * file systems. System failures are reported through errno, so it is turned into a Result before
 * any cleanup call can change it.
 */
#include "ZNK/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Win/FileTime.h"
#include "ZNK/PathUtils.h"

namespace ZNK {
namespace {

using UTF16String = Pilvart::UTF16String;

constexpr size_t kCopyChunkBytes = 1 << 20;

// Call this straight after the failed call, since a later system call may overwrite errno. ENOENT,
// which is 2 on Linux, becomes 0xa00b0002.
Result LastError() { return FileResultFromErrno(errno); }

// Closes a descriptor on every path out of a function.
class Descriptor {
 public:
  explicit Descriptor(int inDescriptor = -1) : mDescriptor(inDescriptor) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return mDescriptor; }
  // Closes now, so that a late write error is seen.
  bool Close() {
    // The member is cleared before closing, so the destructor cannot close the same number again
    // after another open has reused it.
    int fd = mDescriptor;
    mDescriptor = -1;
    return fd < 0 || ::close(fd) == 0;
  }
  void Reset() {
    if (mDescriptor >= 0) ::close(mDescriptor);
    mDescriptor = -1;
  }

 private:
  int mDescriptor;
};

// write may accept only part of the data, so the loop moves on by what was taken until nothing is
// left. An interrupted call wrote nothing and is repeated.
Result WriteAll(int inDescriptor, const char* inData, size_t inBytes) {
  while (inBytes > 0) {
    ssize_t n = ::write(inDescriptor, inData, inBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    inData += n;
    inBytes -= size_t(n);
  }
  return kSuccess;
}

// rename(2) that never replaces an existing destination; file systems without
// RENAME_NOREPLACE get a check first.
int RenameNoReplace(const char* inFrom, const char* inTo) {
  if (::renameat2(AT_FDCWD, inFrom, AT_FDCWD, inTo, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL means that the file system lacks the flag, ENOSYS that the kernel lacks the call. Other
  // errors, EEXIST among them, go back to the caller with errno intact.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st;
  // lstat does not follow links, so a symbolic link whose target is missing still counts as an
  // existing destination.
  if (::lstat(inTo, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(inFrom, inTo);
}

// The copy of a regular file, written to a temporary file beside the destination, then
// renamed into place (replacing an existing destination only when inReplace is set).
Result CopyRegularFile(const std::string& inSource, const std::string& inDestination,
                       bool inReplace, File::CopyProgressCallback inCallback, void* inUserData) {
  Descriptor in(::open(inSource.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) return LastError();
  struct stat source;
  if (::fstat(in.Get(), &source) != 0) return LastError();
  if (S_ISDIR(source.st_mode)) return FileResultFromErrno(EISDIR);
  if (!S_ISREG(source.st_mode)) return kFileResult_BadArgument;
  struct stat existing;
  if (::stat(inDestination.c_str(), &existing) == 0) {
    if (!inReplace) return FileResultFromErrno(EEXIST);
    // Device and inode together identify a file, so this also catches a hard link or another
    // spelling of the same path.
    if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
      return kFileResult_BadArgument;  // a file onto itself
  }

  size_t slash = inDestination.rfind('/');
  // The temporary file goes in the destination's own folder because rename works only within one
  // file system. A bare name such as "a.mov" uses ".", and "/a.mov" gives an empty prefix, hence
  // the root.
  std::string temp = slash == std::string::npos ? std::string(".") : inDestination.substr(0, slash);
  temp += "/.ostravin-copy-XXXXXX";
  // mkostemp replaces the X characters inside temp, so from here on temp holds the real name that
  // the rename and the cleanup need.
  Descriptor out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.Get() < 0) return LastError();

  // The argument, often LastError(), is evaluated before the body runs, so closing and unlinking
  // here cannot disturb the reported reason.
  auto fail = [&](Result inResult) {
    out.Reset();
    ::unlink(temp.c_str());
    return inResult;
  };

  std::vector<char> buffer(kCopyChunkBytes);
  // The size serves only the progress fraction; the loop itself runs until read reports the end of
  // the file.
  uint64_t total = uint64_t(source.st_size);
  uint64_t copied = 0;
  for (;;) {
    ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(LastError());
    }
    if (n == 0) break;
    if (Result r = WriteAll(out.Get(), buffer.data(), size_t(n)); Failed(r)) return fail(r);
    copied += uint64_t(n);
    if (inCallback) {
      // With 1 MiB chunks, a 2.5 MiB file usually reports 0.4, 0.8 and 1.0. The cap covers a
      // source that grows during the copy, and the zero test avoids dividing by a size reported as
      // 0.
      float fraction = total == 0 ? 1.0f : std::min(1.0f, float(double(copied) / double(total)));
      if (!inCallback(fraction, inUserData)) return fail(kFileResult_Cancelled);
    }
  }
  // An empty source never reaches the callback inside the loop, so it gets one call here, which
  // can still cancel.
  if (copied == 0 && inCallback && !inCallback(1.0f, inUserData))
    return fail(kFileResult_Cancelled);

  // The copy is the same media: same permissions and modification time (identities
  // derived from the time must match).
  if (::fchmod(out.Get(), source.st_mode & 07777) != 0) return fail(LastError());
  // Times are set after the last write, because writing would move the modification time again.
  // The array order is fixed by futimens: access time, then modification time.
  struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (::futimens(out.Get(), times) != 0) return fail(LastError());
  // Closing comes before the rename, so an error reported only at close still leaves the
  // destination untouched.
  if (!out.Close()) return fail(LastError());
  int renamed = inReplace ? ::rename(temp.c_str(), inDestination.c_str())
                          : RenameNoReplace(temp.c_str(), inDestination.c_str());
  if (renamed != 0) return fail(LastError());
  return kSuccess;
}

// Shared by both public copies; it passes true for inReplace, so an existing destination is
// replaced, unlike in Move.
Result CopyPaths(const UTF16String& inSource, const UTF16String& inDestination,
                 File::CopyProgressCallback inCallback, void* inUserData) {
  std::string source, destination;
  if (!PathUtils::ToOSPath(inSource, source) || !PathUtils::ToOSPath(inDestination, destination))
    return kFileResult_BadPath;
  return CopyRegularFile(source, destination, true, inCallback, inUserData);
}

// Guards sProvider, which may be installed on one thread while another asks for a type.
std::mutex sProviderMutex;
File::OSFileTypeProvider sProvider;

}  // namespace

// A close error is lost here; a caller that needs to know about it calls Close first.
File::~File() { Close(); }

// The source is set to -1 so that only one object closes the descriptor.
File::File(File&& ioOther) noexcept : mDescriptor(ioOther.mDescriptor) { ioOther.mDescriptor = -1; }

File& File::operator=(File&& ioOther) noexcept {
  // Without this test, moving an object onto itself would close its own file.
  if (this != &ioOther) {
    Close();
    mDescriptor = ioOther.mDescriptor;
    ioOther.mDescriptor = -1;
  }
  return *this;
}

Result File::Create(const UTF16String& inPath, uint32_t inAccess, uint32_t /*inShareMode*/,
                    uint32_t inDisposition, uint32_t /*inAttributes*/, bool /*inAsynchronous*/) {
  // The old file is closed before the arguments are checked, so after any failure below the object
  // is not open.
  Close();
  int flags = O_CLOEXEC;
  switch (inAccess) {
    case kFileAccess_Read:
      flags |= O_RDONLY;
      break;
    case kFileAccess_Write:
      flags |= O_WRONLY;
      break;
    case kFileAccess_ReadWrite:
      flags |= O_RDWR;
      break;
    default:
      return kFileResult_BadArgument;
  }
  switch (inDisposition) {
    case kFileCreateDisposition_CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case kFileCreateDisposition_CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    // Without O_TRUNC, existing content stays; this is the difference from CreateAlways.
    case kFileCreateDisposition_OpenAlways:
      flags |= O_CREAT;
      break;
    case kFileCreateDisposition_OpenExisting:
      break;
    case kFileCreateDisposition_TruncateExisting:
      flags |= O_TRUNC;
      break;
    default:
      return kFileResult_BadArgument;
  }
  // Emptying a file needs write access (O_TRUNC on a read-only descriptor is undefined).
  if ((flags & O_TRUNC) && inAccess == kFileAccess_Read) return kFileResult_BadArgument;
  std::string path;
  if (!PathUtils::ToOSPath(inPath, path)) return kFileResult_BadPath;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastError();
  // A folder opens read-only on Linux, but it is not a file.
  struct stat st;
  // The result is worked out before the descriptor is closed, since close may change errno.
  Result checked = ::fstat(fd, &st) != 0 ? LastError()
                   : S_ISDIR(st.st_mode) ? FileResultFromErrno(EISDIR)
                                         : kSuccess;
  if (Failed(checked)) {
    ::close(fd);
    return checked;
  }
  // Stored only once all checks have passed, so IsOpen never reports a rejected folder.
  mDescriptor = fd;
  return kSuccess;
}

Result File::Open(const UTF16String& inPath, uint32_t inAccess) {
  return Create(inPath, inAccess, kFileShareMode_Read | kFileShareMode_Write,
                kFileCreateDisposition_OpenExisting, kFileAttributes_Normal, false);
}

Result File::Close() {
  if (mDescriptor < 0) return kSuccess;
  int fd = mDescriptor;
  // Forgotten even if close fails: Linux releases the descriptor anyway, and a second close could
  // hit a file opened since.
  mDescriptor = -1;
  return ::close(fd) == 0 ? kSuccess : LastError();
}

Result File::Read(void* outBuffer, uint32_t inBytes, uint32_t& outBytesRead) {
  outBytesRead = 0;
  if (mDescriptor < 0) return kFileResult_NotOpen;
  if (!outBuffer && inBytes > 0) return kFileResult_BadArgument;
  auto* p = static_cast<char*>(outBuffer);
  // A read may return less than asked, so it is repeated: a request for 100 bytes may arrive as 60
  // and then 40. At the end of the file the result is still success, so callers must look at
  // outBytesRead. After an error it holds the bytes read before it.
  while (outBytesRead < inBytes) {
    ssize_t n = ::read(mDescriptor, p + outBytesRead, inBytes - outBytesRead);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    outBytesRead += uint32_t(n);
  }
  return kSuccess;
}

Result File::Write(const void* inData, uint32_t inBytes, uint32_t& outBytesWritten) {
  outBytesWritten = 0;
  if (mDescriptor < 0) return kFileResult_NotOpen;
  if (!inData && inBytes > 0) return kFileResult_BadArgument;
  const auto* p = static_cast<const char*>(inData);
  // Partial writes are continued; on failure outBytesWritten tells how much had already been
  // accepted.
  while (outBytesWritten < inBytes) {
    ssize_t n = ::write(mDescriptor, p + outBytesWritten, inBytes - outBytesWritten);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    outBytesWritten += uint32_t(n);
  }
  return kSuccess;
}

Result File::SetFilePointer(int64_t inOffset) {
  if (mDescriptor < 0) return kFileResult_NotOpen;
  if (inOffset < 0) return kFileResult_BadArgument;
  return ::lseek(mDescriptor, off_t(inOffset), SEEK_SET) < 0 ? LastError() : kSuccess;
}

Result File::SetEndOfFile() {
  if (mDescriptor < 0) return kFileResult_NotOpen;
  // Seeking by 0 from the current position only reads it. After SetFilePointer(100), the file
  // becomes 100 bytes long, either cut or extended with zeros.
  off_t position = ::lseek(mDescriptor, 0, SEEK_CUR);
  if (position < 0) return LastError();
  return ::ftruncate(mDescriptor, position) != 0 ? LastError() : kSuccess;
}

Result File::SizeOnDisk(uint64_t& outBytes) const {
  if (mDescriptor < 0) return kFileResult_NotOpen;
  struct stat st;
  if (::fstat(mDescriptor, &st) != 0) return LastError();
  outBytes = uint64_t(st.st_size);
  return kSuccess;
}

Result File::Delete(const UTF16String& inPath) {
  std::string path;
  if (!PathUtils::ToOSPath(inPath, path)) return kFileResult_BadPath;
  // unlink removes a name; descriptors already open on the file keep working.
  return ::unlink(path.c_str()) != 0 ? LastError() : kSuccess;
}

Result File::Copy(const UTF16String& inSource, const UTF16String& inDestination) {
  return CopyPaths(inSource, inDestination, nullptr, nullptr);
}

Result File::CopyWithProgress(const UTF16String& inSource, const UTF16String& inDestination,
                              CopyProgressCallback inCallback, void* inUserData) {
  return CopyPaths(inSource, inDestination, inCallback, inUserData);
}

Result File::Move(const UTF16String& inSource, const UTF16String& inDestination) {
  std::string source, destination;
  if (!PathUtils::ToOSPath(inSource, source) || !PathUtils::ToOSPath(inDestination, destination))
    return kFileResult_BadPath;
  if (RenameNoReplace(source.c_str(), destination.c_str()) == 0) return kFileResult_Moved;
  // Only EXDEV, meaning two different file systems, leads to the copy; an existing destination,
  // for example, ends here with EEXIST.
  if (errno != EXDEV) return LastError();
  // Another file system: copy, then remove the source; the copy goes again when the
  // source cannot be removed, so that the file ends in exactly one place.
  if (Result r = CopyRegularFile(source, destination, false, nullptr, nullptr); Failed(r)) return r;
  if (::unlink(source.c_str()) != 0) {
    // Saved before the copy is removed, because that unlink may change errno.
    Result r = LastError();
    ::unlink(destination.c_str());
    return r;
  }
  return kFileResult_Moved;
}

Result File::SizeOnDisk(const UTF16String& inPath, uint64_t& outBytes) {
  std::string path;
  if (!PathUtils::ToOSPath(inPath, path)) return kFileResult_BadPath;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return LastError();
  // stat succeeds for folders too, so they are refused explicitly, and outBytes stays untouched.
  if (S_ISDIR(st.st_mode)) return FileResultFromErrno(EISDIR);
  outBytes = uint64_t(st.st_size);
  return kSuccess;
}

Result File::GetLastModificationTime(const UTF16String& inPath, int64_t& outTime) {
  std::string path;
  if (!PathUtils::ToOSPath(inPath, path)) return kFileResult_BadPath;
  struct stat st;
  // Folders are accepted here, unlike in SizeOnDisk.
  if (::stat(path.c_str(), &st) != 0) return LastError();
  outTime = Win::FileTimeFromTimespec(st.st_mtim);
  return kSuccess;
}

int32_t File::GetOSFileType(const UTF16String& inPath) {
  std::lock_guard<std::mutex> lock(sProviderMutex);
  // The provider runs with the mutex held, so it must not call GetOSFileType or install another
  // provider.
  return sProvider ? sProvider(inPath) : 0;
}

void File::SetOSFileTypeProviderForTesting(OSFileTypeProvider inProvider) {
  std::lock_guard<std::mutex> lock(sProviderMutex);
  // Installing an empty function brings back the answer 0.
  sProvider = std::move(inProvider);
}

}  // namespace ZNK
