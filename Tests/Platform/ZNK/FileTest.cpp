/*
 * Exercises file handles and the path-based operations for size, time, delete, copy and move on
 * real files. Contents are set up and read back through standard streams, so the class under test
 * is not checked with its own reads. Besides the result codes, the tests pin what a failure must
 * leave alone: output values, existing destinations, sources and the folder listing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "Support/TestEnvironment.h"
#include "Win/FileTime.h"
#include "ZNK/File.h"

namespace {

using Pilvart::UTF16String;
using namespace ZNK;

UTF16String U(const std::filesystem::path& inPath) { return Pilvart::UTF8to16(inPath.string()); }

std::string ReadAll(const std::filesystem::path& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const std::filesystem::path& inPath, const std::string& inBytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before a later size, time or copy call looks at it. Existing content is replaced.
  std::ofstream(inPath, std::ios::binary) << inBytes;
}

std::vector<std::string> FolderNames(const std::filesystem::path& inFolder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(inFolder))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no fixed order, so sorting is what makes the lists
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(File, CreateWriteSeekReadTruncate) {
  auto dir = OstravinTest::MakeTempDir();
  UTF16String path = U(dir / "data.bin");
  File file;
  ASSERT_EQ(file.Create(path, kFileAccess_ReadWrite, kFileShareMode_Read | kFileShareMode_Write,
                        kFileCreateDisposition_CreateAlways, kFileAttributes_Normal, false),
            kSuccess);
  ASSERT_TRUE(file.IsOpen());
  uint32_t done = 0;
  ASSERT_EQ(file.Write("0123456789", 10, done), kSuccess);
  EXPECT_EQ(done, 10u);

  ASSERT_EQ(file.SetFilePointer(4), kSuccess);
  char buffer[16] = {};
  // Starts at offset 4 and moves the position to 7, so the 16-byte read that follows finds just
  // the three bytes "789".
  ASSERT_EQ(file.Read(buffer, 3, done), kSuccess);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(std::string(buffer, 3), "456");
  // At the end a read gives what is left.
  ASSERT_EQ(file.Read(buffer, 16, done), kSuccess);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  // Reading at the end is a success with zero bytes, not an error; callers detect the end by the
  // count.
  ASSERT_EQ(file.Read(buffer, 16, done), kSuccess);
  EXPECT_EQ(done, 0u);

  ASSERT_EQ(file.SetFilePointer(2), kSuccess);
  ASSERT_EQ(file.Write("ab", 2, done), kSuccess);
  // The write went to offsets 2 and 3 and left the position at 4, and the file is cut there:
  // "0123456789" becomes "01ab".
  ASSERT_EQ(file.SetEndOfFile(), kSuccess);
  uint64_t size = 0;
  ASSERT_EQ(file.SizeOnDisk(size), kSuccess);
  EXPECT_EQ(size, 4u);

  // Seeking past the end writes nothing; SetEndOfFile there extends with zeros.
  ASSERT_EQ(file.SetFilePointer(1 << 20), kSuccess);
  ASSERT_EQ(file.SizeOnDisk(size), kSuccess);
  EXPECT_EQ(size, 4u);
  ASSERT_EQ(file.SetFilePointer(8), kSuccess);
  // The position is now 8 while the file has 4 bytes, so this call lengthens it instead of cutting
  // it.
  ASSERT_EQ(file.SetEndOfFile(), kSuccess);
  ASSERT_EQ(file.Close(), kSuccess);
  // The explicit length of 8 keeps the zero bytes in the expected string; without it the string
  // would end after "01ab".
  EXPECT_EQ(ReadAll(dir / "data.bin"), std::string("01ab\0\0\0\0", 8));
  ASSERT_EQ(File::SizeOnDisk(path, size), kSuccess);
  EXPECT_EQ(size, 8u);

  // A closed file answers failures, and closing again is fine.
  EXPECT_EQ(file.Close(), kSuccess);
  // After Close the calls report kFileResult_NotOpen instead of touching a stale descriptor, which
  // the system may have given to another file.
  EXPECT_EQ(file.Read(buffer, 1, done), kFileResult_NotOpen);
  EXPECT_EQ(file.Write("x", 1, done), kFileResult_NotOpen);
  EXPECT_EQ(file.SetFilePointer(0), kFileResult_NotOpen);
  EXPECT_EQ(file.SetEndOfFile(), kFileResult_NotOpen);
}

TEST(File, DispositionsAndAccess) {
  auto dir = OstravinTest::MakeTempDir();
  auto existing = dir / "existing.bin";
  auto missing = dir / "missing.bin";
  // One row of the table: which path is opened, with what access and disposition, and what must be
  // left on disk afterwards.
  struct Case {
    const char* name;
    uint32_t access;
    uint32_t disposition;
    bool onExisting;
    bool succeeds;
    const char* contentAfter;  // of the file, or null when it must not exist
  };
  // Rows that fail on the existing file expect "old", so a refused call must not have emptied it
  // first. Truncating with read access is such a case: the refusal has to come before the
  // truncation.
  const Case cases[] = {
      {"create new, exists", kFileAccess_Write, kFileCreateDisposition_CreateNew, true, false,
       "old"},
      {"create new, missing", kFileAccess_Write, kFileCreateDisposition_CreateNew, false, true, ""},
      {"create always, exists", kFileAccess_Write, kFileCreateDisposition_CreateAlways, true, true,
       ""},
      {"create always, missing", kFileAccess_Write, kFileCreateDisposition_CreateAlways, false,
       true, ""},
      {"open always, exists", kFileAccess_Read, kFileCreateDisposition_OpenAlways, true, true,
       "old"},
      {"open always, missing", kFileAccess_Write, kFileCreateDisposition_OpenAlways, false, true,
       ""},
      {"open existing, exists", kFileAccess_Read, kFileCreateDisposition_OpenExisting, true, true,
       "old"},
      {"open existing, missing", kFileAccess_Read, kFileCreateDisposition_OpenExisting, false,
       false, nullptr},
      {"truncate, exists", kFileAccess_Write, kFileCreateDisposition_TruncateExisting, true, true,
       ""},
      {"truncate, missing", kFileAccess_Write, kFileCreateDisposition_TruncateExisting, false,
       false, nullptr},
      {"truncate read-only", kFileAccess_Read, kFileCreateDisposition_TruncateExisting, true, false,
       "old"},
      {"no access", 0, kFileCreateDisposition_OpenExisting, true, false, "old"},
      {"two dispositions", kFileAccess_Read, 9, true, false, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier rows create the missing file and empty the existing one, so both are put back to
    // their starting state for each row.
    std::filesystem::remove(missing);
    WriteAll(existing, "old");
    auto path = c.onExisting ? existing : missing;
    File file;
    Result r =
        file.Create(U(path), c.access, kFileShareMode_Read, c.disposition, kFileAttributes_Normal);
    EXPECT_EQ(Succeeded(r), c.succeeds) << std::hex << r;
    EXPECT_EQ(file.IsOpen(), c.succeeds);
    // Also runs for rows whose Create failed, where closing an unopened file has to be harmless.
    file.Close();
    if (c.contentAfter)
      EXPECT_EQ(ReadAll(path), c.contentAfter);
    else
      EXPECT_FALSE(std::filesystem::exists(path));
  }

  // Writing through a read handle fails; a folder is not a file.
  File file;
  ASSERT_EQ(file.Open(U(existing), kFileAccess_Read), kSuccess);
  uint32_t done = 0;
  EXPECT_TRUE(Failed(file.Write("x", 1, done)));
  // Opening a folder for reading succeeds at the system level on Linux, so the EISDIR answer needs
  // a check of its own.
  EXPECT_EQ(file.Create(U(dir), kFileAccess_Read, 0, kFileCreateDisposition_OpenExisting,
                        kFileAttributes_Normal),
            FileResultFromErrno(EISDIR));
  EXPECT_FALSE(file.IsOpen());
  // The length of 6 keeps the embedded null in the path. A system call would stop at it and open
  // "/tmp" instead, so such a path is refused.
  EXPECT_EQ(file.Open(UTF16String(u"/tmp\0x", 6), kFileAccess_Read), kFileResult_BadPath);
}

TEST(File, DeleteAndSizeOfPaths) {
  auto dir = OstravinTest::MakeTempDir();
  WriteAll(dir / "a.bin", "12345");
  uint64_t size = 99;
  ASSERT_EQ(File::SizeOnDisk(U(dir / "a.bin"), size), kSuccess);
  EXPECT_EQ(size, 5u);
  // Refilled with a marker value: the failing calls below must leave the output as it was, for a
  // missing file and for a folder alike.
  size = 99;
  EXPECT_TRUE(Failed(File::SizeOnDisk(U(dir / "missing.bin"), size)));
  EXPECT_TRUE(Failed(File::SizeOnDisk(U(dir), size)));
  EXPECT_EQ(size, 99u);

  EXPECT_EQ(File::Delete(U(dir / "a.bin")), kSuccess);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.bin"));
  EXPECT_EQ(File::Delete(U(dir / "a.bin")), FileResultFromErrno(ENOENT));
  // The folder is empty by now, so the refusal comes from its being a folder, not from its
  // contents.
  EXPECT_TRUE(Failed(File::Delete(U(dir))));
  EXPECT_TRUE(std::filesystem::exists(dir));
}

TEST(File, ModificationTimeAsWindowsFileTime) {
  auto dir = OstravinTest::MakeTempDir();
  auto path = dir / "clip.wav";
  WriteAll(path, "x");
  // 2020-01-01 00:00:00.1234567 UTC
  struct timespec times[2] = {{1577836800, 123456789}, {1577836800, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  int64_t time = 0;
  ASSERT_EQ(File::GetLastModificationTime(U(path), time), kSuccess);
  // Windows file time counts units of 100 ns from 1601, which is 11644473600 s before 1970. So
  // (1577836800 + 11644473600) * 10000000 gives 132223104000000000, and 123456789 ns add 1234567;
  // the last 89 ns are dropped.
  EXPECT_EQ(time, 132223104001234567);

  int64_t untouched = 4242;
  EXPECT_TRUE(Failed(File::GetLastModificationTime(U(dir / "missing.wav"), untouched)));
  EXPECT_EQ(untouched, 4242);
  EXPECT_TRUE(Failed(File::GetLastModificationTime(UTF16String(u"/\0", 2), untouched)));
  EXPECT_EQ(untouched, 4242);
}

TEST(File, CopyKeepsContentModeAndTime) {
  auto dir = OstravinTest::MakeTempDir();
  // The odd 17 bytes keep the size off a round boundary, so a copy made in power-of-two chunks
  // ends with a partial one.
  std::string content(3 * 1024 * 1024 + 17, '\0');
  // The pattern starts 7, 38, 69 and repeats after 256 bytes, so data shifted by a few bytes would
  // not compare equal.
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 31 + 7);
  WriteAll(dir / "src.wav", content);
  ::chmod((dir / "src.wav").c_str(), 0640);
  // The first entry is the access time and the second the modification time. Its 500 ns are five
  // file-time units, so a copy that kept whole seconds alone would fail the comparison below.
  struct timespec times[2] = {{1500000000, 0}, {1500000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src.wav").c_str(), times, 0), 0);
  WriteAll(dir / "dst.wav", "old destination");

  ASSERT_EQ(File::Copy(U(dir / "src.wav"), U(dir / "dst.wav")), kSuccess);
  EXPECT_EQ(ReadAll(dir / "dst.wav"), content);
  // The two start out different, so if both time calls failed the comparison would fail too.
  int64_t source = 0, copy = 1;
  File::GetLastModificationTime(U(dir / "src.wav"), source);
  File::GetLastModificationTime(U(dir / "dst.wav"), copy);
  EXPECT_EQ(copy, source);
  struct stat st;
  ASSERT_EQ(::stat((dir / "dst.wav").c_str(), &st), 0);
  // The mask removes the file type bits. The existing destination must end up with the source's
  // 0640, not with the mode it had before.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Failures leave nothing behind.
  EXPECT_EQ(File::Copy(U(dir / "missing.wav"), U(dir / "new.wav")), FileResultFromErrno(ENOENT));
  // Copying a file onto itself must be refused before the destination is opened for truncation, or
  // the source would be lost; its content is checked below.
  EXPECT_TRUE(Failed(File::Copy(U(dir / "src.wav"), U(dir / "src.wav"))));
  EXPECT_TRUE(Failed(File::Copy(U(dir / "src.wav"), U(dir / "no-folder" / "x.wav"))));
  // The listing also shows that no temporary file is left in the folder.
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"dst.wav", "src.wav"}));
  EXPECT_EQ(ReadAll(dir / "src.wav"), content);
}

// Callback state that records the reported fractions and can ask for a stop at a chosen call. With
// the default of SIZE_MAX it lets the copy run to its end.
struct Progress {
  std::vector<float> fractions;
  size_t stopAt = SIZE_MAX;  // answer false at this call
  // Static so that it fits a plain function pointer; inUser must point to a Progress that outlives
  // the copy.
  static bool Report(float inFraction, void* inUser) {
    auto* self = static_cast<Progress*>(inUser);
    self->fractions.push_back(inFraction);
    // Compared after the push, so stopAt counts from 1: with stopAt = 2 the first call answers
    // true and the second false.
    return self->fractions.size() != self->stopAt;
  }
};

TEST(File, CopyWithProgressReportsAndCanBeStopped) {
  auto dir = OstravinTest::MakeTempDir();
  std::string content(3 * 1024 * 1024 + 512 * 1024, 'p');
  WriteAll(dir / "src.mov", content);

  Progress all;
  ASSERT_EQ(
      File::CopyWithProgress(U(dir / "src.mov"), U(dir / "copy.mov"), &Progress::Report, &all),
      kSuccess);
  // At least two reports are needed for the stop at the second one below to be reached.
  ASSERT_GE(all.fractions.size(), 2u);
  EXPECT_TRUE(std::is_sorted(all.fractions.begin(), all.fractions.end()));
  EXPECT_GT(all.fractions.front(), 0.0f);
  EXPECT_FLOAT_EQ(all.fractions.back(), 1.0f);
  EXPECT_EQ(ReadAll(dir / "copy.mov"), content);

  // Stopped halfway: no new file, and an existing destination stays as it was.
  for (bool destinationExists : {false, true}) {
    SCOPED_TRACE(destinationExists);
    // Clears what the previous round may have left, so the first case really starts without a
    // destination.
    std::filesystem::remove(dir / "stopped.mov");
    if (destinationExists) WriteAll(dir / "stopped.mov", "keep me");
    Progress stop;
    stop.stopAt = 2;
    EXPECT_EQ(File::CopyWithProgress(U(dir / "src.mov"), U(dir / "stopped.mov"), &Progress::Report,
                                     &stop),
              kFileResult_Cancelled);
    // No further report may follow the one that was answered with false.
    EXPECT_EQ(stop.fractions.size(), 2u);
    // An existing destination has to keep its content until the copy is complete, so writing
    // straight into it would break this.
    if (destinationExists)
      EXPECT_EQ(ReadAll(dir / "stopped.mov"), "keep me");
    else
      EXPECT_FALSE(std::filesystem::exists(dir / "stopped.mov"));
    // Already in sorted order, to match FolderNames; a leftover partial file would show up as an
    // extra name.
    std::vector<std::string> expected{"copy.mov", "src.mov"};
    if (destinationExists) expected.push_back("stopped.mov");
    EXPECT_EQ(FolderNames(dir), expected);
  }

  // An empty file reports completion once, and can be stopped there too.
  WriteAll(dir / "empty", "");
  Progress empty;
  EXPECT_EQ(File::CopyWithProgress(U(dir / "empty"), U(dir / "empty2"), &Progress::Report, &empty),
            kSuccess);
  // The size is zero, so the fraction cannot come from dividing by it; completion is reported
  // directly as 1.0.
  EXPECT_EQ(empty.fractions, std::vector<float>{1.0f});
  Progress emptyStop;
  emptyStop.stopAt = 1;
  // A refusal at the final report still cancels, although all bytes are copied by then, so the
  // destination may appear after that report and not before.
  EXPECT_EQ(
      File::CopyWithProgress(U(dir / "empty"), U(dir / "empty3"), &Progress::Report, &emptyStop),
      kFileResult_Cancelled);
  EXPECT_FALSE(std::filesystem::exists(dir / "empty3"));
  // Without a callback it is a plain copy.
  EXPECT_EQ(File::CopyWithProgress(U(dir / "src.mov"), U(dir / "plain.mov"), nullptr, nullptr),
            kSuccess);
  EXPECT_EQ(ReadAll(dir / "plain.mov"), content);
}

TEST(File, MoveAcrossFolders) {
  auto from = OstravinTest::MakeTempDir("from");
  auto to = OstravinTest::MakeTempDir("to");
  WriteAll(from / "take.wav", "take");
  WriteAll(to / "taken.wav", "other");

  EXPECT_EQ(File::Move(U(from / "take.wav"), U(to / "take.wav")), kFileResult_Moved);
  EXPECT_FALSE(std::filesystem::exists(from / "take.wav"));
  EXPECT_EQ(ReadAll(to / "take.wav"), "take");

  // An existing destination is never replaced; both files stay.
  EXPECT_EQ(File::Move(U(to / "take.wav"), U(to / "taken.wav")), FileResultFromErrno(EEXIST));
  EXPECT_EQ(ReadAll(to / "take.wav"), "take");
  EXPECT_EQ(ReadAll(to / "taken.wav"), "other");

  EXPECT_EQ(File::Move(U(from / "missing.wav"), U(to / "x.wav")), FileResultFromErrno(ENOENT));
  EXPECT_TRUE(Failed(File::Move(U(to / "take.wav"), U(from / "no-folder" / "take.wav"))));
  EXPECT_TRUE(std::filesystem::exists(to / "take.wav"));
}

TEST(File, MoveToAnotherFileSystemCopiesThenRemoves) {
  auto from = OstravinTest::MakeTempDir("from");
  std::filesystem::path shm = "/dev/shm";
  struct stat a, b;
  // The two stat calls must come first, as they fill in the device numbers compared last. Equal
  // numbers mean one file system, where the move would not take the path tested here.
  if (::stat(shm.c_str(), &b) != 0 || ::stat(from.c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto to = shm / ("ostravin-move-" + std::to_string(::getpid()));
  std::filesystem::create_directory(to);
  WriteAll(from / "take.wav", "across");
  struct timespec times[2] = {{1400000000, 0}, {1400000000, 0}};
  ::utimensat(AT_FDCWD, (from / "take.wav").c_str(), times, 0);

  // A rename cannot cross file systems, so the content has to be copied and the source removed
  // afterwards. The modification time then has to be carried over explicitly, which is checked
  // below.
  EXPECT_EQ(File::Move(U(from / "take.wav"), U(to / "take.wav")), kFileResult_Moved);
  EXPECT_FALSE(std::filesystem::exists(from / "take.wav"));
  EXPECT_EQ(ReadAll(to / "take.wav"), "across");
  int64_t time = 0;
  File::GetLastModificationTime(U(to / "take.wav"), time);
  EXPECT_EQ(time, Win::FileTimeFromTimespec({1400000000, 0}));

  WriteAll(from / "again.wav", "again");
  // The rule about existing destinations holds here too, and the source may not be removed after
  // the refusal.
  EXPECT_EQ(File::Move(U(from / "again.wav"), U(to / "take.wav")), FileResultFromErrno(EEXIST));
  EXPECT_EQ(ReadAll(from / "again.wav"), "again");
  EXPECT_EQ(ReadAll(to / "take.wav"), "across");
  // This folder was made by hand outside the temporary folder helper, so the test removes it
  // itself.
  std::filesystem::remove_all(to);
}

TEST(File, OSFileTypeIsNoneUnlessProvided) {
  EXPECT_EQ(File::GetOSFileType(u"/any/file.mov"), 0);
  File::SetOSFileTypeProviderForTesting(
      [](const UTF16String& inPath) { return inPath == u"/typed" ? 0x4d6f6f56 : 0; });
  EXPECT_EQ(File::GetOSFileType(u"/typed"), 0x4d6f6f56);
  EXPECT_EQ(File::GetOSFileType(u"/untyped"), 0);
  // The provider is shared by the whole process; clearing it keeps later tests from seeing these
  // types.
  File::SetOSFileTypeProviderForTesting(nullptr);
  EXPECT_EQ(File::GetOSFileType(u"/typed"), 0);
}

}  // namespace
