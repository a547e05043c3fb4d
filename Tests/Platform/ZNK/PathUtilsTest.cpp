/*
 * Pins down how paths held as UTF-16 text are split, joined, normalized, cleaned and converted to
 * the bytes the system uses. The first tests are mostly pure text work driven by tables of input
 * and expected result. The later ones create real files in a temporary directory to check
 * existence, the read-only test and the choice of unused names. Small helpers convert between the
 * text types and create files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "Support/TestEnvironment.h"
#include "ZNK/File.h"
#include "ZNK/PathUtils.h"

namespace {

using Pilvart::UTF16String;
using ZNK::PathUtils;

UTF16String U(const std::filesystem::path& inPath) { return Pilvart::UTF8to16(inPath.string()); }
std::string S(const UTF16String& inText) { return Pilvart::UTF16to8(inText); }

// The temporary stream is closed at the end of the statement, so the file is complete on return.
void Touch(const std::filesystem::path& inPath) { std::ofstream(inPath) << "x"; }

TEST(PathUtils, PartsOfAPath) {
  struct Case {
    const char16_t* path;
    const char16_t* directory;
    const char16_t* file;
    const char16_t* fullFile;
    const char16_t* extension;
  };
  // The directory part keeps its final slash, and the extension starts at the last dot unless that
  // dot opens the name: ".hidden" has no extension, ".hidden.xmp" has ".xmp". Backslashes and "C:"
  // are ordinary name characters, so only "/" splits.
  const Case cases[] = {
      {u"/media/take1.wav", u"/media/", u"take1", u"take1.wav", u".wav"},
      {u"take1.wav", u"", u"take1", u"take1.wav", u".wav"},
      {u"/a.b/c", u"/a.b/", u"c", u"c", u""},
      {u"/a/archive.tar.gz", u"/a/", u"archive.tar", u"archive.tar.gz", u".gz"},
      {u"/a/.hidden", u"/a/", u".hidden", u".hidden", u""},
      {u"/a/.hidden.xmp", u"/a/", u".hidden", u".hidden.xmp", u".xmp"},
      {u"/a/file.", u"/a/", u"file", u"file.", u"."},
      {u"/a/..", u"/a/", u"..", u"..", u""},
      {u"/a/b/", u"/a/b/", u"", u"", u""},
      {u"/", u"/", u"", u"", u""},
      {u"", u"", u"", u"", u""},
      {u"/a/C:\\dir\\name.x", u"/a/", u"C:\\dir\\name", u"C:\\dir\\name.x", u".x"},
      {u"/m\u00e9dia/\u6620\u50cf.MOV", u"/m\u00e9dia/", u"\u6620\u50cf", u"\u6620\u50cf.MOV",
       u".MOV"},
  };
  for (const auto& c : cases) {
    UTF16String path = c.path;
    SCOPED_TRACE(S(path));
    // There is no drive part, even for a name holding "C:", which is why the plain and the full
    // directory part must agree below.
    EXPECT_EQ(PathUtils::GetDrivePart(path), u"");
    EXPECT_EQ(PathUtils::GetDirectoryPart(path), c.directory);
    EXPECT_EQ(PathUtils::GetFullDirectoryPart(path), c.directory);
    EXPECT_EQ(PathUtils::GetFilePart(path), c.file);
    EXPECT_EQ(PathUtils::GetFullFilePart(path), c.fullFile);
    EXPECT_EQ(PathUtils::GetExtensionPart(path), c.extension);
    // The parts put together give the path back.
    EXPECT_EQ(PathUtils::GetFullDirectoryPart(path) + PathUtils::GetFilePart(path) +
                  PathUtils::GetExtensionPart(path),
              path);
  }
}

TEST(PathUtils, MakeFullPathAndTrailingSlash) {
  // A missing slash after the directory and a missing dot before the extension are supplied, but
  // not doubled when present. An empty directory or extension adds neither.
  EXPECT_EQ(PathUtils::MakeFullPath(u"", u"/media", u"take1", u".xmp"), u"/media/take1.xmp");
  EXPECT_EQ(PathUtils::MakeFullPath(u"", u"/media/", u"take1", u"xmp"), u"/media/take1.xmp");
  EXPECT_EQ(PathUtils::MakeFullPath(u"", u"", u"take1", u""), u"take1");
  EXPECT_EQ(PathUtils::AddTrailingSlash(u"/cache"), u"/cache/");
  EXPECT_EQ(PathUtils::AddTrailingSlash(u"/cache/"), u"/cache/");
  // Adding a slash here would turn an empty path into the root directory.
  EXPECT_EQ(PathUtils::AddTrailingSlash(u""), u"");
}

TEST(PathUtils, NormalizedPaths) {
  struct Case {
    const char16_t* path;
    const char16_t* normalized;
  };
  // A ".." above the root is dropped, so "/a/b/../../.." ends at "/". A trailing slash goes too,
  // except for the root itself, while "..." is an ordinary name.
  const Case cases[] = {
      {u"/a/b/../c", u"/a/c"},
      {u"/a/./b//c/", u"/a/b/c"},
      {u"/A/Mixed/Case.WAV", u"/A/Mixed/Case.WAV"},
      {u"//a", u"/a"},
      {u"/../a", u"/a"},
      {u"/a/b/../../..", u"/"},
      {u"/", u"/"},
      {u"/a/b/..", u"/a"},
      {u"/a/...", u"/a/..."},
      {u"/a/b\\..\\c", u"/a/b\\..\\c"},  // a backslash is part of a name
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(S(c.path));
    EXPECT_EQ(PathUtils::ToNormalizedPath(c.path), c.normalized);
  }
  // Relative paths are resolved against the current directory, so the expected values have to be
  // built from it at run time.
  std::filesystem::path cwd = std::filesystem::current_path();
  EXPECT_EQ(PathUtils::ToNormalizedPath(u"sub/./x.wav"), U(cwd / "sub/x.wav"));
  EXPECT_EQ(PathUtils::ToNormalizedPath(u"."), U(cwd));
  EXPECT_EQ(PathUtils::Win::StripUNC(u"/a/b.mov"), u"/a/b.mov");
}

TEST(PathUtils, IllegalFileNameCharactersRemoved) {
  struct Case {
    UTF16String name;
    UTF16String cleaned;
  };
  const Case cases[] = {
      {u"Interview", u"Interview"},
      {u"a/b\\c:d*e?f\"g<h>i|j", u"abcdefghij"},
      {UTF16String(u"tab\there\nnul\0end\x7f", 18), u"tabherenulend"},
      {u"caf\u00e9 \U0001F3AC.wav", u"caf\u00e9 \U0001F3AC.wav"},  // a pair is kept
      {UTF16String(u"lone\xD800high") + u"\xDC00" + u"low", u"lonehighlow"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(S(c.cleaned));
    EXPECT_EQ(PathUtils::RemoveIllegalFileNameCharacters(c.name), c.cleaned);
  }
}

TEST(PathUtils, OSPathsRoundTripNamesThatAreNotUTF8) {
  // File names on disk may be bytes that are no valid UTF-8. These cases hold a Latin-1 name, a
  // cut-off sequence, an encoded surrogate, an overlong form and a stray byte after a valid
  // character; each must come back byte for byte, or the file could not be opened again.
  const std::string bytes[] = {"/plain/ascii",
                               "/caf\xc3\xa9",
                               "/latin1-\xe9t\xe9",
                               "/cut-\xe2\x82",
                               "/surrogate-\xed\xb2\x80",
                               "/overlong-\xc0\xaf",
                               "/plane1-\xf0\x90\x82\x80\xff"};
  for (const auto& b : bytes) {
    UTF16String inside = PathUtils::FromOSPath(b);
    std::string back;
    ASSERT_TRUE(PathUtils::ToOSPath(inside, back));
    EXPECT_EQ(back, b);
  }
  // An undecodable byte is carried as 0xDC00 plus its value: 0xE9 becomes 0xDCE9. Valid UTF-8 does
  // not decode to a lone low surrogate, so the way back is unambiguous.
  EXPECT_EQ(PathUtils::FromOSPath("/latin1-\xe9"), UTF16String(u"/latin1-") + char16_t(0xDCE9));

  // A failed conversion must clear the output, so that a caller cannot go on with an earlier path.
  std::string out = "stale";
  EXPECT_FALSE(PathUtils::ToOSPath(UTF16String(u"/a\0b", 4), out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(PathUtils::ToOSPath(UTF16String(u"/a") + char16_t(0xD800), out));
  // 0xDC10 would stand for byte 0x10, which is ASCII and needs no such escape, so it is refused
  // like any other lone surrogate.
  EXPECT_FALSE(PathUtils::ToOSPath(UTF16String(u"/a") + char16_t(0xDC10), out));
  EXPECT_FALSE(PathUtils::ToOSPath(u"", out));
  // Such paths are no file at all, rather than another one.
  EXPECT_FALSE(PathUtils::ExistsOnDisk(UTF16String(u"/\0tmp", 5)));
}

TEST(PathUtils, ExistenceAndReadOnlyFromModeBits) {
  auto dir = OstravinTest::MakeTempDir();
  auto file = dir / "clip.wav";
  Touch(file);
  EXPECT_TRUE(PathUtils::ExistsOnDisk(U(file)));
  EXPECT_TRUE(PathUtils::ExistsOnDisk(U(dir)));
  EXPECT_FALSE(PathUtils::ExistsOnDisk(U(dir / "missing.wav")));
  EXPECT_TRUE(PathUtils::IsDirectory(U(dir)));
  EXPECT_FALSE(PathUtils::IsDirectory(U(file)));

  struct Case {
    mode_t mode;
    bool readOnly;
  };
  // One write bit for owner, group or others is enough to count as writable, as 0020 and 0002
  // show. The bits are judged, not the rights of the calling user, so 0000 is read-only even for
  // root.
  const Case cases[] = {{0644, false}, {0444, true}, {0200, false}, {0020, false},
                        {0002, false}, {0555, true}, {0000, true}};
  for (const auto& c : cases) {
    // The trace prints the mode in decimal: 0644 shows as 420.
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(PathUtils::IsReadOnly(U(file)), c.readOnly);
  }
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  EXPECT_TRUE(PathUtils::IsReadOnly(U(dir)));
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  EXPECT_FALSE(PathUtils::IsReadOnly(U(dir)));
  // A missing file is not reported as read-only.
  EXPECT_FALSE(PathUtils::IsReadOnly(U(dir / "missing.wav")));
}

TEST(PathUtils, MakeUniqueFilenameAvoidsEveryTakenName) {
  auto dir = OstravinTest::MakeTempDir();
  UTF16String wanted = U(dir / "Interview 44100.cfa");
  // A free name is returned unchanged; a number is added only on a clash.
  EXPECT_EQ(PathUtils::MakeUniqueFilename(wanted), wanted);

  Touch(dir / "Interview 44100.cfa");
  Touch(dir / "Interview 44100_1.cfa");
  // A directory occupies a name just as a file does.
  std::filesystem::create_directory(dir / "Interview 44100_2.cfa");
  // The link's target does not exist, so a check that follows links would take this name for free.
  std::filesystem::create_symlink(dir / "nowhere", dir / "Interview 44100_3.cfa");
  UTF16String unique = PathUtils::MakeUniqueFilename(wanted);
  EXPECT_EQ(unique, U(dir / "Interview 44100_4.cfa"));
  // The extension stays last, so the sibling ".pek" name can be formed from it.
  EXPECT_EQ(PathUtils::GetExtensionPart(unique), u".cfa");

  // Names handed out one after the other, each then created, never collide.
  std::set<UTF16String> seen;
  // Each name is created on disk before the next is asked for. CreateNew refuses an existing file,
  // so a name already taken would fail here as well as in the set.
  for (int i = 0; i < 20; ++i) {
    UTF16String name = PathUtils::MakeUniqueFilename(U(dir / "take.pek"));
    ASSERT_TRUE(seen.insert(name).second);
    ZNK::File file;
    ASSERT_EQ(file.Create(name, ZNK::kFileAccess_Write, 0, ZNK::kFileCreateDisposition_CreateNew,
                          ZNK::kFileAttributes_Normal),
              ZNK::kSuccess);
  }
}

}  // namespace
