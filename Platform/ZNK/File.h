#pragma once
// Files over POSIX descriptors. Paths are UTF-16 (see PathUtils::ToOSPath for the bytes
// the system gets). Every operation answers a negative result on failure.

#include <cstdint>
#include <functional>

#include "Pilvart/Strings.h"
#include "ZNK/Result.h"

namespace ZNK {

// Failures of the file, path and directory operations. A failed system call answers
// kFileResult_SystemBase | errno, so the reason stays readable.
constexpr Result kFileResult_SystemBase = static_cast<Result>(0xa00b0000u);
constexpr Result kFileResult_NotOpen = static_cast<Result>(0xa00b8001u);
constexpr Result kFileResult_BadArgument = static_cast<Result>(0xa00b8002u);
// A path with an embedded NUL or an unpaired surrogate has no name on disk.
constexpr Result kFileResult_BadPath = static_cast<Result>(0xa00b8003u);
// The progress callback of a copy answered false.
constexpr Result kFileResult_Cancelled = static_cast<Result>(0xa00b8004u);
constexpr Result FileResultFromErrno(int inErrno) {
  return kFileResult_SystemBase | (inErrno & 0x7fff);
}
// What Move answers when the file moved (a non-zero success).
constexpr Result kFileResult_Moved = 1;

enum FileAccessFlags : uint32_t {
  kFileAccess_Read = 1,
  kFileAccess_Write = 2,
  kFileAccess_ReadWrite = 3,
};

// Accepted and ignored: POSIX has no share modes, readers and writers always coexist.
enum FileShareModeFlags : uint32_t {
  kFileShareMode_None = 0,
  kFileShareMode_Read = 1,
  kFileShareMode_Write = 2,
  kFileShareMode_Delete = 4,
};

enum FileCreateDispositionFlags : uint32_t {
  kFileCreateDisposition_CreateNew = 1,          // fails when the file exists (O_EXCL)
  kFileCreateDisposition_CreateAlways = 2,       // creates or empties it
  kFileCreateDisposition_OpenAlways = 4,         // opens it, creating it when missing
  kFileCreateDisposition_OpenExisting = 8,       // fails when it is missing
  kFileCreateDisposition_TruncateExisting = 16,  // empties an existing file
};

// Hints only: the page cache serves every file here.
enum FileAttributesFlags : uint32_t {
  kFileAttributes_Normal = 1,
  kFileAttributes_NoBuffering = 4,
};

class File {
 public:
  using UTF16String = Pilvart::UTF16String;
  // Gets the fraction copied so far (0 to 1); false stops the copy.
  using CopyProgressCallback = bool (*)(float inFraction, void* inUserData);

  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& ioOther) noexcept;
  File& operator=(File&& ioOther) noexcept;

  // Opens or creates inPath; a file already open in this object is closed first. New files
  // get mode 0666 less the umask. inAsynchronous is accepted for callers' sake; the handle
  // is always synchronous.
  Result Create(const UTF16String& inPath, uint32_t inAccess, uint32_t inShareMode,
                uint32_t inDisposition, uint32_t inAttributes, bool inAsynchronous = false);
  // An existing file, shared for reading and writing.
  Result Open(const UTF16String& inPath, uint32_t inAccess);
  // Closing a file that is not open succeeds.
  Result Close();
  bool IsOpen() const { return mDescriptor >= 0; }
  int GetPlatformFileHandle() const { return mDescriptor; }

  // Reads up to inBytes; fewer only at the end of the file.
  Result Read(void* outBuffer, uint32_t inBytes, uint32_t& outBytesRead);
  Result Write(const void* inData, uint32_t inBytes, uint32_t& outBytesWritten);
  // From the start of the file; past its end is allowed (nothing is written there).
  Result SetFilePointer(int64_t inOffset);
  // Cuts or extends the file to the current position.
  Result SetEndOfFile();
  Result SizeOnDisk(uint64_t& outBytes) const;

  static Result Delete(const UTF16String& inPath);
  // Copies content, permission bits and modification time. The copy is written beside the
  // destination and renamed over it when complete, so a failed or stopped copy leaves the
  // destination as it was (absent, or the old file).
  static Result Copy(const UTF16String& inSource, const UTF16String& inDestination);
  static Result CopyWithProgress(const UTF16String& inSource, const UTF16String& inDestination,
                                 CopyProgressCallback inCallback, void* inUserData);
  // Answers kFileResult_Moved, or a negative result; an existing destination is never
  // replaced. Across file systems the file is copied, then the source removed.
  static Result Move(const UTF16String& inSource, const UTF16String& inDestination);
  // The length of a file (st_size); a folder is not a file.
  static Result SizeOnDisk(const UTF16String& inPath, uint64_t& outBytes);
  // A Windows file time (100 ns since 1601) from st_mtim; outTime is untouched on failure.
  static Result GetLastModificationTime(const UTF16String& inPath, int64_t& outTime);
  // Files here carry no type code: 0, unless a test installed a provider.
  static int32_t GetOSFileType(const UTF16String& inPath);
  using OSFileTypeProvider = std::function<int32_t(const UTF16String&)>;
  static void SetOSFileTypeProviderForTesting(OSFileTypeProvider inProvider);

 private:
  int mDescriptor = -1;
};

}  // namespace ZNK
