/*
 * Exercises folder listing, folder creation, write checks, disk figures, plug-in folder lookup and
 * the executable's path against the real file system. The tests build their files in temporary
 * folders and compare UTF-16 results with paths converted by the helper U. The registry test also
 * changes environment variables of the whole process, so the order of its set and unset calls
 * decides which source answers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Support/TestEnvironment.h"
#include "ZNK/Application.h"
#include "ZNK/Directory.h"
#include "ZNK/DirectoryRegistry.h"
#include "ZNK/DiskUtils.h"
#include "ZNK/File.h"
#include "ZNK/PathUtils.h"

namespace {

using Pilvart::UTF16String;
using namespace ZNK;

UTF16String U(const std::filesystem::path& inPath) { return Pilvart::UTF8to16(inPath.string()); }
void Touch(const std::filesystem::path& inPath) { std::ofstream(inPath) << "x"; }

TEST(Directory, ContainedFilePathsByExtension) {
  auto dir = OstravinTest::MakeTempDir();
  for (const char* name : {"b.cfa", "a.CFA", "c.pek", "d.cfa.bak", "e.cfa"}) Touch(dir / name);
  std::filesystem::create_directory(dir / "sub.cfa");  // a folder, not a file
  Touch(dir / "sub.cfa" / "inner.cfa");
  std::filesystem::create_symlink(dir / "b.cfa", dir / "link.cfa");
  std::filesystem::create_symlink(dir / "gone", dir / "dangling.cfa");
  // A name that is not UTF-8 comes back as a path that opens.
  std::string latin1 = (dir / "caf\xe9.cfa").string();
  Touch(latin1);

  std::vector<UTF16String> paths;
  // The limit of 0xffffffff is far above the number of files here, so nothing is cut off. Five
  // names qualify: the extension matches in either case, a link to a file counts, while the folder
  // sub.cfa, the dangling link and d.cfa.bak do not.
  ASSERT_EQ(Directory::GetContainedFilePaths(U(dir), u".cfa", paths, false, 0xffffffffu), kSuccess);
  std::vector<UTF16String> names;
  for (const auto& p : paths) names.push_back(PathUtils::GetFullFilePart(p));
  // The list comes back sorted. The byte 0xE9 is not valid UTF-8 here and appears as the lone
  // surrogate 0xDC00 + 0xE9 = 0xDCE9, which can be turned back into the same byte when the path is
  // opened.
  EXPECT_EQ(names, (std::vector<UTF16String>{u"a.CFA", u"b.cfa",
                                             UTF16String(u"caf") + char16_t(0xDCE9) + u".cfa",
                                             u"e.cfa", u"link.cfa"}));
  EXPECT_EQ(paths[0], U(dir / "a.CFA"));
  File file;
  EXPECT_EQ(file.Open(paths[2], kFileAccess_Read), kSuccess);

  // Without the dot, with a count limit, appended to what the list holds.
  std::vector<UTF16String> limited{u"kept"};
  // The limit counts added paths, not the size of the list: with "kept" already there, a limit of
  // 2 gives three entries.
  ASSERT_EQ(Directory::GetContainedFilePaths(U(dir), u"cfa", limited, false, 2), kSuccess);
  EXPECT_EQ(limited, (std::vector<UTF16String>{u"kept", U(dir / "a.CFA"), U(dir / "b.cfa")}));

  std::vector<UTF16String> recursive;
  ASSERT_EQ(Directory::GetContainedFilePaths(U(dir), u".cfa", recursive, true, 100), kSuccess);
  // The five matches of the flat listing plus inner.cfa; the folder sub.cfa is entered but not
  // listed itself.
  EXPECT_EQ(recursive.size(), 6u);
  EXPECT_NE(std::find(recursive.begin(), recursive.end(), U(dir / "sub.cfa" / "inner.cfa")),
            recursive.end());

  std::vector<UTF16String> all;
  ASSERT_EQ(Directory::GetContainedFilePaths(U(dir), u"", all, false, 100), kSuccess);
  // An empty extension matches any file: the five .cfa files, c.pek and d.cfa.bak. The subfolder
  // and the dangling link stay out.
  EXPECT_EQ(all.size(), 7u);

  std::vector<UTF16String> none;
  EXPECT_EQ(Directory::GetContainedFilePaths(U(dir / "missing"), u".cfa", none, false, 100),
            FileResultFromErrno(ENOENT));
  // A path that exists but is a file fails too, and neither failure adds to the list.
  EXPECT_TRUE(Failed(Directory::GetContainedFilePaths(U(dir / "b.cfa"), u".cfa", none, false, 9)));
  EXPECT_TRUE(none.empty());
}

TEST(Directory, WriteableAndConstructed) {
  auto dir = OstravinTest::MakeTempDir();
  EXPECT_TRUE(Directory::IsDirectory(U(dir)));
  EXPECT_TRUE(Directory::IsDirectoryWriteable(U(dir)));
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  EXPECT_FALSE(Directory::IsDirectoryWriteable(U(dir)));
  // Write permission has to return before the next line can create a file in the folder.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  Touch(dir / "file");
  EXPECT_FALSE(Directory::IsDirectoryWriteable(U(dir / "file")));
  EXPECT_FALSE(Directory::IsDirectoryWriteable(U(dir / "missing")));

  auto deep = dir / "a" / "b" / "c";
  EXPECT_EQ(Directory::ConstructDirectory(U(deep)), kSuccess);
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  // The folder exists by now and the path ends in a slash; both still count as success.
  EXPECT_EQ(Directory::ConstructDirectory(U(deep) + u"/"), kSuccess);
  // A file in the place of a parent folder, or of the folder itself, makes the construction fail.
  EXPECT_TRUE(Failed(Directory::ConstructDirectory(U(dir / "file" / "below"))));
  EXPECT_TRUE(Failed(Directory::ConstructDirectory(U(dir / "file"))));
}

TEST(DiskUtils, SpaceTextAndBufferSize) {
  struct Case {
    uint64_t bytes;
    const char16_t* text;
  };
  // The unit is chosen with rounding in mind: 1048575 bytes are 1023.999 KB, which two decimals
  // would show as 1024.00 KB, so the text moves on to 1.00 MB. TB is the largest unit, hence 3 <<
  // 50 bytes read 3072.00 TB.
  const Case cases[] = {{0, u"0 bytes"},          {1023, u"1023 bytes"},
                        {1024, u"1.00 KB"},       {1536, u"1.50 KB"},
                        {1048575, u"1.00 MB"},    {10ull * 1024 * 1024, u"10.00 MB"},
                        {5ull << 30, u"5.00 GB"}, {3ull << 50, u"3072.00 TB"}};
  for (const auto& c : cases) EXPECT_EQ(DiskUtils::MakeDiskSpaceString(c.bytes), c.text);

  auto dir = OstravinTest::MakeTempDir();
  Touch(dir / "file");
  struct stat st;
  ASSERT_EQ(::stat((dir / "file").c_str(), &st), 0);
  uint32_t size = 0;
  ASSERT_EQ(DiskUtils::GetEfficientDiskBufferSizeFromPath(U(dir / "file"), size), kSuccess);
  EXPECT_EQ(size, uint32_t(st.st_blksize));
  // A file not yet written takes its folder's.
  size = 0;
  ASSERT_EQ(DiskUtils::GetEfficientDiskBufferSizeFromPath(U(dir / "later.cfa"), size), kSuccess);
  EXPECT_GT(size, 0u);
  size = 7;
  // Here the folder is missing as well, so there is nothing to ask, and the caller's value of 7
  // must survive the failure.
  EXPECT_TRUE(Failed(DiskUtils::GetEfficientDiskBufferSizeFromPath(U(dir / "no" / "x"), size)));
  EXPECT_EQ(size, 7u);
}

TEST(DirectoryRegistry, LocalizedPluginFolderFromSettings) {
  auto dir = OstravinTest::MakeTempDir();
  setenv("OSTRAVIN_PLUGINS_LOCALIZED_DIR", (dir.string() + "/./loc/").c_str(), 1);
  setenv("OSTRAVIN_PLUGIN_PATH", "/first/plugins:/second", 1);
  // With both variables set, the dedicated folder wins over the plug-in path. Its "/./loc/" comes
  // back normalized, without the dot part and the trailing slash.
  EXPECT_EQ(DirectoryRegistry::FindDirectory(u"plugins.localized"), U(dir / "loc"));
  unsetenv("OSTRAVIN_PLUGINS_LOCALIZED_DIR");
  // With the first variable gone, the first entry of the colon-separated list is used.
  EXPECT_EQ(DirectoryRegistry::FindDirectory(u"plugins.localized"), u"/first/plugins");
  setenv("OSTRAVIN_PLUGIN_PATH", "::/after/empty", 1);
  // Empty entries are skipped: "::/after/empty" starts with two of them.
  EXPECT_EQ(DirectoryRegistry::FindDirectory(u"plugins.localized"), u"/after/empty");
  unsetenv("OSTRAVIN_PLUGIN_PATH");
  // The build's plug-in folder once plug-ins are built; the install's layout otherwise.
  std::filesystem::path expected =
      std::filesystem::is_directory(OstravinTest::ImporterPluginDir())
          ? OstravinTest::ImporterPluginDir()
          : std::filesystem::path(OSTRAVIN_BINARY_DIR) / "lib" / "ostravin" / "plugins";
  // Neither variable is set any more, so this reaches the built-in default.
  EXPECT_EQ(DirectoryRegistry::FindDirectory(u"plugins.localized"),
            PathUtils::ToNormalizedPath(U(expected)));
  EXPECT_EQ(DirectoryRegistry::FindDirectory(u"unknown.folder"), u"");
}

TEST(Application, PathOfTheRunningExecutable) {
  const UTF16String& path = Application::Instance().GetApplicationPath();
  EXPECT_EQ(path, U(std::filesystem::canonical("/proc/self/exe")));
  // Ties the test to the name of its executable; renaming the build target means changing this
  // string.
  EXPECT_EQ(PathUtils::GetFullFilePart(path), u"Test_Platform_ZNK");
}

}  // namespace
