// File handlers: the library's smart handlers for media files, and a handler of our own for
// ".xmp" sidecars (which the library does not open). Writes that replace a file (sidecars and
// PNG files always, other media files on a safe update) go to a copy beside it that must read
// back before it is renamed over the file, so that a crash or a bad write leaves the old file or
// the new one. Whichever way a file is written, its mode is kept and a symbolic link keeps
// pointing at the updated file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "XMPToolkit/XMPToolkitInternal.h"

struct __XMPFiles__ {
  std::atomic<int32_t> mRefs{1};
  bool mOpen = false;
  bool mSidecar = false;
  std::string mPath;
  XMP_OptionBits mOpenFlags = 0;
  XMP_FileFormat mFormat = XMPToolkit::kUnknownFileFormat;
  XMP_OptionBits mHandlerFlags = 0;
  XmpFilePtr mFile = nullptr;  // the library's handler; null for a sidecar
  std::string mRealPath;       // the file the handler has open, links resolved
  struct stat mOpenedInfo {};  // that file when it was opened
  std::string mSidecarBytes;   // the sidecar as it was read
  XmpPtr mPending = nullptr;   // a copy of the XMP put since opening
};

namespace XMPToolkit {

using namespace Internal;

namespace {

constexpr XMP_OptionBits kSidecarHandlerFlags = kHandlerCanInjectXMP | kHandlerCanExpand |
                                                kHandlerCanRewrite | kHandlerAllowsOnlyXMP |
                                                kHandlerAllowSafeUpdate;
constexpr size_t kMaxSidecarBytes = size_t(64) << 20;
constexpr XMP_FileFormat kPNGFileFormat = 0x504E4720;  // "PNG "
constexpr int32_t kErrBadPNG = 213;

// The library answers combinations of flags that its enum types cannot hold: they are
// received into plain numbers and never read through the enum.
template <class Enum>
Enum* AsLibraryEnum(uint32_t* inNumber) {
  static_assert(sizeof(Enum) == sizeof(uint32_t));
  return reinterpret_cast<Enum*>(inNumber);
}

bool IsSidecarPath(std::string_view inPath) {
  if (inPath.size() < 4) return false;
  std::string_view ext = inPath.substr(inPath.size() - 4);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return ext[0] == '.' && lower(ext[1]) == 'x' && lower(ext[2]) == 'm' && lower(ext[3]) == 'p';
}

bool IsRegularFile(const char* inPath) {
  struct stat info {};
  return stat(inPath, &info) == 0 && S_ISREG(info.st_mode);
}

__XMPFiles__* RequireFilesObject(__XMPFiles__* inFiles) {
  if (!inFiles) Raise(kErrBadObject, "Null file object");
  return inFiles;
}

std::string ReadSidecar(const std::string& inPath) {
  int fd = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Raise(kErrFileIO, "Cannot open the sidecar file");
  std::string bytes;
  struct stat info {};
  bool ok =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= kMaxSidecarBytes;
  char buffer[65536];
  while (ok) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    bytes.append(buffer, size_t(got));
    ok = bytes.size() <= kMaxSidecarBytes;
  }
  close(fd);
  if (!ok) Raise(kErrFileIO, "Cannot read the sidecar file");
  return bytes;
}

// The packet of an open file as the library found it, unparsed; empty when it has none.
std::string RawPacketOf(XmpFilePtr inFile) {
  LibString raw;
  XmpPacketInfo info{};
  return xmp_files_get_xmp_xmpstring(inFile, raw.Get(), &info) ? raw.Text() : std::string();
}

// Some handlers answer a packet that does not parse as a file without XMP; it is an error
// all the same, or an update would overwrite metadata that is only damaged. The raw packet
// comes unparsed, so this runs first: the library parses the packet only after its nesting
// was found bounded.
void RequireRawPacketParses(XmpFilePtr inFile) {
  std::string raw = RawPacketOf(inFile);
  if (!raw.empty()) xmp_free(ParseTree(raw));
}

// Even a repair must not hand the library a packet nested too deeply: it parses the present
// packet when new XMP is put.
void RequireBoundedRawPacket(XmpFilePtr inFile) { RequireBoundedNesting(RawPacketOf(inFile)); }

bool WriteAll(int inFd, const char* inData, size_t inSize) {
  while (inSize > 0) {
    ssize_t put = write(inFd, inData, inSize);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    inData += put;
    inSize -= size_t(put);
  }
  return true;
}

// A new file beside the one it will replace, removed unless committed. Its writer may itself
// replace it (a handler that rewrites a file does), so mode, owner and flushing apply to
// whatever file has its name at commit.
class ReplacementFile {
 public:
  explicit ReplacementFile(const std::string& inPath) {
    char resolved[PATH_MAX];
    if (!realpath(inPath.c_str(), resolved)) Raise(kErrFileIO, "Cannot resolve the file path");
    mTarget = resolved;
    if (stat(mTarget.c_str(), &mTargetInfo) != 0) Raise(kErrFileIO, "Cannot read the file");
    size_t slash = mTarget.rfind('/');
    std::string name = mTarget.substr(slash + 1);
    size_t dot = name.rfind('.');
    // The copy keeps the extension: handlers choose by it.
    std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    mPath = mTarget.substr(0, slash + 1) + "." + name + "-XXXXXX" + ext;
    mFd = mkstemps(mPath.data(), int(ext.size()));
    if (mFd < 0) Raise(kErrFilePermission, "Cannot create a file beside the file");
  }
  ~ReplacementFile() {
    CloseFd();
    if (!mCommitted) unlink(mPath.c_str());
  }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  const std::string& Path() const { return mPath; }
  const std::string& Target() const { return mTarget; }
  int Fd() const { return mFd; }
  void CloseFd() {
    if (mFd >= 0) close(mFd);
    mFd = -1;
  }

  void Commit() {
    CloseFd();
    int fd = open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Raise(kErrFileIO, "Cannot reopen the new file");
    if (fchmod(fd, mTargetInfo.st_mode & 07777) != 0) {
      // Keeping the mode is best effort where the file system refuses it.
    }
    if (fchown(fd, mTargetInfo.st_uid, mTargetInfo.st_gid) != 0) {
      // Only a privileged process may give a file away; others keep their own.
    }
    bool flushed = fsync(fd) == 0;
    close(fd);
    if (!flushed) Raise(kErrFileIO, "Cannot flush the file");
    if (rename(mPath.c_str(), mTarget.c_str()) != 0) Raise(kErrFileIO, "Cannot replace the file");
    mCommitted = true;
    std::string dir = mTarget.substr(0, mTarget.rfind('/') + 1);
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      (void)fsync(dirFd);
      close(dirFd);
    }
  }

 private:
  std::string mTarget;
  struct stat mTargetInfo {};
  std::string mPath;
  int mFd = -1;
  bool mCommitted = false;
};

void CopyInto(const std::string& inSource, int inFd) {
  int source = open(inSource.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) Raise(kErrFileIO, "Cannot read the file");
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (!WriteAll(inFd, buffer, size_t(got))) {
      ok = false;
      break;
    }
  }
  close(source);
  if (!ok) Raise(kErrFileIO, "Cannot copy the file");
}

void WriteSidecar(__XMPFiles__* inFiles) {
  LibString packet;
  if (!xmp_serialize(inFiles->mPending, packet.Get(), XMP_SERIAL_OMITPACKETWRAPPER, 0))
    RaiseLibraryError(107);
  std::string bytes = packet.Text();
  ReplacementFile replacement(inFiles->mPath);
  if (!WriteAll(replacement.Fd(), bytes.data(), bytes.size()))
    Raise(kErrFileIO, "Cannot write the sidecar file");
  replacement.Commit();
}

// The library's in-place update of a PNG leaves the tail of a longer packet behind in the
// chunk (with a valid CRC), and the file's XMP no longer parses: PNG files are always
// written through a copy without the old packet, into which the library injects the new one.
bool UpdatesInPlaceSoundly(XMP_FileFormat inFormat) { return inFormat != kPNGFileFormat; }

uint32_t BigEndian32(const unsigned char* inBytes) {
  return uint32_t(inBytes[0]) << 24 | uint32_t(inBytes[1]) << 16 | uint32_t(inBytes[2]) << 8 |
         inBytes[3];
}

// The file's packet as the library found it; empty when it has none.
std::string RawPacket(const std::string& inPath) {
  XmpFilePtr file = xmp_files_new();
  if (!file) RaiseLibraryError(kErrNoMemory);
  std::string packet;
  if (xmp_files_open(file, inPath.c_str(), XmpOpenFileOptions(kOpenForRead | kOpenUseSmartHandler)))
    packet = RawPacketOf(file);
  xmp_files_free(file);
  return packet;
}

// The PNG chunk by chunk, leaving out the one that holds the packet.
void CopyPngWithoutPacket(const std::string& inSource, int inFd) {
  const std::string packet = RawPacket(inSource);
  int source = open(inSource.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) Raise(kErrFileIO, "Cannot read the file");
  struct Closer {
    int mFd;
    ~Closer() { close(mFd); }
  } closer{source};
  struct stat info {};
  if (fstat(source, &info) != 0) Raise(kErrFileIO, "Cannot read the file");
  const uint64_t size = uint64_t(info.st_size);
  auto readAt = [&](uint64_t inAt, unsigned char* outBytes, size_t inCount) {
    size_t got = 0;
    while (got < inCount) {
      ssize_t n = pread(source, outBytes + got, inCount - got, off_t(inAt + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Raise(kErrFileIO, "Cannot read the file");
      got += size_t(n);
    }
  };
  auto copy = [&](uint64_t inAt, uint64_t inCount) {
    char buffer[1 << 16];
    while (inCount > 0) {
      size_t step = size_t(std::min<uint64_t>(inCount, sizeof buffer));
      readAt(inAt, reinterpret_cast<unsigned char*>(buffer), step);
      if (!WriteAll(inFd, buffer, step)) Raise(kErrFileIO, "Cannot copy the file");
      inAt += step;
      inCount -= step;
    }
  };
  constexpr uint64_t kSignature = 8, kChunkOverhead = 12;
  if (size < kSignature) Raise(kErrBadPNG);
  copy(0, kSignature);
  uint64_t at = kSignature;
  while (at < size) {
    unsigned char header[8];
    if (size - at < kChunkOverhead) Raise(kErrBadPNG);
    readAt(at, header, sizeof header);
    const uint64_t chunk = kChunkOverhead + BigEndian32(header);
    if (chunk > size - at) Raise(kErrBadPNG);
    // The packet stands uncompressed in a text chunk.
    bool holdsPacket = false;
    if (!packet.empty() && std::string_view(reinterpret_cast<char*>(header) + 4, 4) == "iTXt" &&
        chunk - kChunkOverhead >= packet.size()) {
      std::string data(chunk - kChunkOverhead, '\0');
      readAt(at + 8, reinterpret_cast<unsigned char*>(data.data()), data.size());
      holdsPacket = data.find(packet) != std::string::npos;
    }
    if (!holdsPacket) copy(at, chunk);
    at += chunk;
    if (std::string_view(reinterpret_cast<char*>(header) + 4, 4) == "IEND") break;
  }
  copy(at, size - at);  // whatever follows the image, as it was
}

// A replacement must read back before it takes the file's place.
void RequireReadable(const std::string& inPath) {
  XmpFilePtr file = xmp_files_new();
  if (!file) RaiseLibraryError(kErrNoMemory);
  try {
    if (!xmp_files_open(file, inPath.c_str(),
                        XmpOpenFileOptions(kOpenForRead | kOpenUseSmartHandler)))
      RaiseLibraryError(kErrBadFileFormat);
    RequireRawPacketParses(file);
    XmpPtr tree = NewTree();
    bool found = xmp_files_get_xmp(file, tree);
    int error = found ? 0 : xmp_get_error();
    xmp_free(tree);
    if (!found) Raise(error < 0 ? -error : kErrBadXMP, "The written XMP does not read back");
  } catch (...) {
    xmp_files_free(file);
    throw;
  }
  xmp_files_free(file);
}

// The library updates a copy; the copy, once it reads back, replaces the file.
void SafeUpdate(__XMPFiles__* inFiles) {
  ReplacementFile replacement(inFiles->mPath);
  if (UpdatesInPlaceSoundly(inFiles->mFormat))
    CopyInto(replacement.Target(), replacement.Fd());
  else
    CopyPngWithoutPacket(replacement.Target(), replacement.Fd());
  replacement.CloseFd();
  XmpFilePtr copy = xmp_files_new();
  if (!copy) RaiseLibraryError(kErrNoMemory);
  bool ok =
      xmp_files_open(copy, replacement.Path().c_str(), XmpOpenFileOptions(inFiles->mOpenFlags)) &&
      xmp_files_put_xmp(copy, inFiles->mPending) && xmp_files_close(copy, XMP_CLOSE_NOOPTION);
  int error = ok ? 0 : xmp_get_error();
  xmp_files_free(copy);
  if (!ok) Raise(error < 0 ? -error : kErrBadFileFormat);
  RequireReadable(replacement.Path());
  replacement.Commit();
}

// A handler that rewrote the file made a new one with the default mode and the writer as
// owner: give it those of the file it replaced.
void KeepModeOfRewrittenFile(__XMPFiles__* inFiles) {
  struct stat now {};
  const struct stat& before = inFiles->mOpenedInfo;
  if (stat(inFiles->mRealPath.c_str(), &now) != 0 || now.st_ino == before.st_ino) return;
  if (chmod(inFiles->mRealPath.c_str(), before.st_mode & 07777) != 0) {
    // Best effort, as for any file this process writes.
  }
  if ((now.st_uid != before.st_uid || now.st_gid != before.st_gid) &&
      chown(inFiles->mRealPath.c_str(), before.st_uid, before.st_gid) != 0) {
    // Only a privileged process may give a file away.
  }
}

void Reset(__XMPFiles__* inFiles) {
  if (inFiles->mFile) xmp_files_free(inFiles->mFile);  // writes nothing
  if (inFiles->mPending) xmp_free(inFiles->mPending);
  inFiles->mFile = nullptr;
  inFiles->mPending = nullptr;
  inFiles->mOpen = false;
  inFiles->mSidecar = false;
  inFiles->mPath.clear();
  inFiles->mRealPath.clear();
  inFiles->mOpenedInfo = {};
  inFiles->mSidecarBytes.clear();
  inFiles->mOpenFlags = 0;
  inFiles->mFormat = kUnknownFileFormat;
  inFiles->mHandlerFlags = 0;
}

XMP_FileFormat CheckFormat(const char* inPath) {
  if (IsSidecarPath(inPath))
    return IsRegularFile(inPath) ? kXMPSidecarFileFormat : kUnknownFileFormat;
  return XMP_FileFormat(xmp_files_check_file_format(inPath));
}

// Before a file is opened for update it must read: a file the handler cannot read is not
// written, nor one whose XMP does not parse (its metadata would be lost), unless asked to repair.
bool ProbeForUpdate(const char* inPath, XMP_OptionBits inOpenFlags) {
  XmpFilePtr probe = xmp_files_new();
  if (!probe) RaiseLibraryError(kErrNoMemory);
  XMP_OptionBits readFlags = (inOpenFlags & ~(kOpenForUpdate | kOpenRepairFile)) | kOpenForRead;
  if (!xmp_files_open(probe, inPath, XmpOpenFileOptions(readFlags))) {
    int error = xmp_get_error();
    xmp_files_free(probe);
    if (error != 0) Raise(error < 0 ? -error : error);
    return false;
  }
  try {
    if (inOpenFlags & kOpenRepairFile) {
      RequireBoundedRawPacket(probe);
    } else {
      RequireRawPacketParses(probe);
      XmpPtr present = xmp_new_empty();
      if (!present) RaiseLibraryError(kErrNoMemory);
      bool found = xmp_files_get_xmp(probe, present);
      int error = found ? 0 : xmp_get_error();
      xmp_free(present);
      if (error != 0) Raise(error < 0 ? -error : error);
    }
  } catch (...) {
    xmp_files_free(probe);
    throw;
  }
  xmp_files_free(probe);
  return true;
}

bool OpenSidecar(__XMPFiles__* inFiles, const char* inPath, XMP_OptionBits inOpenFlags) {
  if (!IsRegularFile(inPath)) return false;
  std::string bytes = ReadSidecar(inPath);
  if ((inOpenFlags & kOpenForUpdate) && !(inOpenFlags & kOpenRepairFile) && !bytes.empty())
    xmp_free(ParseTree(bytes));
  inFiles->mSidecar = true;
  inFiles->mSidecarBytes = std::move(bytes);
  inFiles->mFormat = kXMPSidecarFileFormat;
  inFiles->mHandlerFlags = kSidecarHandlerFlags;
  return true;
}

uint32_t LittleEndian32(const unsigned char* inBytes) {
  return uint32_t(inBytes[0]) | uint32_t(inBytes[1]) << 8 | uint32_t(inBytes[2]) << 16 |
         uint32_t(inBytes[3]) << 24;
}

// The library reads and writes a RIFF file (WAV, AVI) by the sizes it states, whatever the
// file holds: a truncated file, or a RIFF or chunk size running past the end, would be read as
// writable and then fail when written. Such a file is an error of its structure.
void RequireConsistentRIFF(const char* inPath) {
  int fd = open(inPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // the handler reports what it cannot open
  struct Closer {
    int mFd;
    ~Closer() { close(mFd); }
  } closer{fd};
  struct stat info {};
  unsigned char header[12];
  if (fstat(fd, &info) != 0 || pread(fd, header, sizeof header, 0) != ssize_t(sizeof header) ||
      std::string_view(reinterpret_cast<char*>(header), 4) != "RIFF")
    return;
  const uint64_t fileSize = uint64_t(info.st_size);
  const uint64_t end = uint64_t(LittleEndian32(header + 4)) + 8;
  if (end > fileSize || end < sizeof header) Raise(kErrBadValue, "Bad RIFF offset");
  // A few bytes short of a chunk header at the end are padding.
  for (uint64_t at = sizeof header; end - at >= 8;) {
    unsigned char chunk[8];
    if (pread(fd, chunk, sizeof chunk, off_t(at)) != ssize_t(sizeof chunk))
      Raise(kErrFileIO, "Cannot read the file");
    const uint64_t size = LittleEndian32(chunk + 4);
    if (size > end - at - 8) Raise(kErrBadValue, "Bad RIFF offset");
    at += 8 + size + (size & 1);  // the last chunk may lack its pad byte
    if (at > end) break;
  }
}

// A handler that must rewrite a file writes a new one and renames it over the path it was
// given: it is given the linked-to file, so that a link keeps pointing at the updated file.
bool OpenMediaFile(__XMPFiles__* inFiles, const char* inPath, XMP_OptionBits inOpenFlags) {
  char resolved[PATH_MAX];
  if (!realpath(inPath, resolved) || stat(resolved, &inFiles->mOpenedInfo) != 0) return false;
  inFiles->mRealPath = resolved;
  const char* path = inFiles->mRealPath.c_str();
  RequireConsistentRIFF(path);
  if ((inOpenFlags & kOpenForUpdate) && !ProbeForUpdate(path, inOpenFlags)) return false;
  XmpFilePtr file = xmp_files_new();
  if (!file) RaiseLibraryError(kErrNoMemory);
  if (!xmp_files_open(file, path, XmpOpenFileOptions(inOpenFlags))) {
    int error = xmp_get_error();
    xmp_files_free(file);
    if (error != 0) Raise(error < 0 ? -error : error);
    return false;
  }
  uint32_t format = kUnknownFileFormat, handlerFlags = 0;
  if (xmp_files_get_file_info(file, nullptr, nullptr, AsLibraryEnum<XmpFileType>(&format),
                              AsLibraryEnum<XmpFileFormatOptions>(&handlerFlags))) {
    inFiles->mFormat = format;
    inFiles->mHandlerFlags = handlerFlags;
  }
  inFiles->mFile = file;
  return true;
}

}  // namespace

void Files_CheckFileFormat(XMP_StringPtr inPath, ResultRecord* outResult) {
  Run("Files_CheckFileFormat", inPath, outResult, [&] {
    RequireFiles();
    RequireNonEmpty(inPath);
    outResult->mInt32Result = CheckFormat(inPath);
  });
}

void Files_GetFormatInfo(XMP_FileFormat inFormat, XMP_OptionBits* outHandlerFlags,
                         ResultRecord* outResult) {
  Run("Files_GetFormatInfo", nullptr, outResult, [&] {
    RequireFiles();
    outResult->mInt32Result = 0;
    XMP_OptionBits flags = 0;
    if (inFormat == kXMPSidecarFileFormat) {
      flags = kSidecarHandlerFlags;
    } else {
      if (inFormat == kUnknownFileFormat) return;
      if (!xmp_files_get_format_info(XmpFileType(inFormat),
                                     AsLibraryEnum<XmpFileFormatOptions>(&flags)))
        return;
    }
    if (outHandlerFlags) *outHandlerFlags = flags;
    outResult->mInt32Result = 1;
  });
}

void Files_Create(ResultRecord* outResult) {
  Run("Files_Create", nullptr, outResult, [&] {
    RequireFiles();
    auto files = std::make_unique<__XMPFiles__>();
    HandOut(std::move(files), outResult);
  });
}

void Files_IncrementRef(__XMPFiles__* inFiles, ResultRecord*) {
  Notify("Files_IncrementRef", nullptr);
  AddRef(inFiles);
}

void Files_DecrementRef(__XMPFiles__* inFiles, ResultRecord*) {
  Notify("Files_DecrementRef", nullptr);
  DropRef(inFiles, [](__XMPFiles__* files) { Reset(files); });
}

void Files_Unlock(__XMPFiles__*, ResultRecord*) {
  Notify("Files_Unlock", nullptr);
  ReleaseHeld();
}

void Files_OpenFile(__XMPFiles__* inFiles, XMP_StringPtr inPath, XMP_FileFormat inFormat,
                    XMP_OptionBits inOpenFlags, ResultRecord* outResult) {
  Run("Files_OpenFile", inPath, outResult, [&] {
    RequireFiles();
    RequireFilesObject(inFiles);
    if (inFiles->mOpen) Raise(kErrBadParam, "The file object already has a file open");
    RequireNonEmpty(inPath);
    outResult->mInt32Result = 0;
    if (inFormat != kUnknownFileFormat && CheckFormat(inPath) != inFormat) return;
    bool opened = IsSidecarPath(inPath) ? OpenSidecar(inFiles, inPath, inOpenFlags)
                                        : OpenMediaFile(inFiles, inPath, inOpenFlags);
    if (!opened) {
      Reset(inFiles);
      return;
    }
    inFiles->mOpen = true;
    inFiles->mPath = inPath;
    inFiles->mOpenFlags = inOpenFlags;
    outResult->mInt32Result = 1;
  });
}

void Files_CloseFile(__XMPFiles__* inFiles, XMP_OptionBits inCloseFlags, ResultRecord* outResult) {
  std::string path = inFiles ? inFiles->mPath : std::string();
  Run("Files_CloseFile", inFiles && inFiles->mOpen ? path.c_str() : nullptr, outResult, [&] {
    RequireFilesObject(inFiles);
    if (!inFiles->mOpen) return;
    // Whatever happens, the object is closed afterwards.
    struct Closer {
      __XMPFiles__* mFiles;
      ~Closer() { Reset(mFiles); }
    } closer{inFiles};
    if (inFiles->mSidecar) {
      if (inFiles->mPending) WriteSidecar(inFiles);
    } else if (inFiles->mPending &&
               ((inCloseFlags & kCloseSafeUpdate) || !UpdatesInPlaceSoundly(inFiles->mFormat))) {
      SafeUpdate(inFiles);
    } else {
      XmpFilePtr file = inFiles->mFile;
      inFiles->mFile = nullptr;
      bool closed = xmp_files_close(file, XMP_CLOSE_NOOPTION);
      int error = closed ? 0 : xmp_get_error();
      xmp_files_free(file);
      if (inFiles->mPending) KeepModeOfRewrittenFile(inFiles);
      if (!closed) Raise(error < 0 ? -error : kErrFileIO);
    }
  });
}

void Files_GetFileInfo(__XMPFiles__* inFiles, XMP_StringPtr* outPath, XMP_StringLen* outLength,
                       XMP_OptionBits* outOpenFlags, XMP_FileFormat* outFormat,
                       XMP_OptionBits* outHandlerFlags, ResultRecord* outResult) {
  Run("Files_GetFileInfo", nullptr, outResult, [&] {
    RequireFilesObject(inFiles);
    outResult->mInt32Result = 0;
    if (!inFiles->mOpen) return;
    const char* held = Hold(inFiles->mPath, outLength);
    if (outPath) *outPath = held;
    if (outOpenFlags) *outOpenFlags = inFiles->mOpenFlags;
    if (outFormat) *outFormat = inFiles->mFormat;
    if (outHandlerFlags) *outHandlerFlags = inFiles->mHandlerFlags;
    outResult->mInt32Result = 1;
  });
}

void Files_GetXMP(__XMPFiles__* inFiles, __XMPMeta__* inMeta, XMP_StringPtr* outPacket,
                  XMP_StringLen* outLength, XMP_PacketInfo* outPacketInfo,
                  ResultRecord* outResult) {
  std::string path = inFiles ? inFiles->mPath : std::string();
  Run("Files_GetXMP", inFiles && inFiles->mOpen ? path.c_str() : nullptr, outResult, [&] {
    RequireFilesObject(inFiles);
    if (inMeta) RequireMeta(inMeta);
    outResult->mInt32Result = 0;
    if (!inFiles->mOpen) return;
    XMP_PacketInfo info;
    std::string packet;
    if (inFiles->mSidecar) {
      if (inFiles->mSidecarBytes.empty()) return;
      XmpPtr parsed = ParseTree(inFiles->mSidecarBytes);
      if (inMeta)
        ReplaceTree(inMeta, parsed);
      else
        xmp_free(parsed);
      packet = inFiles->mSidecarBytes;
      info.offset = 0;
      info.length = int32_t(packet.size());
      info.writeable = true;
      info.hasWrapper = packet.find("<?xpacket") != std::string::npos;
    } else {
      RequireRawPacketParses(inFiles->mFile);
      XmpPtr tree = NewTree();
      bool found = xmp_files_get_xmp(inFiles->mFile, tree);
      int error = found ? 0 : xmp_get_error();
      try {
        if (error != 0) Raise(error < 0 ? -error : error);
      } catch (...) {
        xmp_free(tree);
        throw;
      }
      if (!found) {
        xmp_free(tree);
        return;
      }
      if (inMeta)
        ReplaceTree(inMeta, tree);
      else
        xmp_free(tree);
      LibString raw;
      XmpPacketInfo rawInfo{};
      if (xmp_files_get_xmp_xmpstring(inFiles->mFile, raw.Get(), &rawInfo)) {
        packet = raw.Text();
        info.offset = rawInfo.offset;
        info.length = rawInfo.length;
        info.padSize = rawInfo.padSize;
        info.charForm = rawInfo.charForm;
        info.writeable = rawInfo.writeable;
        info.hasWrapper = rawInfo.hasWrapper;
      }
    }
    const char* held = Hold(std::move(packet), outLength);
    if (outPacket) *outPacket = held;
    if (outPacketInfo) *outPacketInfo = info;
    outResult->mInt32Result = 1;
  });
}

void Files_PutXMP(__XMPFiles__* inFiles, __XMPMeta__* inMeta, ResultRecord* outResult) {
  std::string path = inFiles ? inFiles->mPath : std::string();
  Run("Files_PutXMP", inFiles && inFiles->mOpen ? path.c_str() : nullptr, outResult, [&] {
    RequireFilesObject(inFiles);
    RequireMeta(inMeta);
    if (!inFiles->mOpen || !(inFiles->mOpenFlags & kOpenForUpdate))
      Raise(kErrBadParam, "The file is not open for update");
    if (!inFiles->mSidecar && !xmp_files_put_xmp(inFiles->mFile, inMeta->mXmp)) RaiseLibraryError();
    XmpPtr copy = xmp_copy(inMeta->mXmp);
    if (!copy) RaiseLibraryError(kErrNoMemory);
    if (inFiles->mPending) xmp_free(inFiles->mPending);
    inFiles->mPending = copy;
  });
}

}  // namespace XMPToolkit
