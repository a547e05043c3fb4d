// Which folders new ".cfa" and ".pek" files go to: the media cache folder, or the media's own
// folder first when the side-by-side preference is on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "BE/CacheSettings.h"
#include "BE/Preferences.h"
#include "FakeStream.h"
#include "MLFoundation/MediaCacheDatabase.h"
#include "Source/AudioConformation.h"
#include "Source/ConformedAudioSourceFile.h"
#include "Source/ImportedAudioSource.h"
#include "SourceTestSupport.h"
#include "Support/TestEnvironment.h"
#include "ZNK/StationRegistry.h"
#include "ZNK/UIThread.h"

namespace {

namespace fs = std::filesystem;
using SourceTest::FakeStream;
using SourceTest::U16;

const ZNK::Guid kDocument = ZNK::Guid::Literal("0D0C0000-0000-4000-8000-0000000000B2");
const ZNK::Guid kContent = ZNK::Guid::Literal("C0C0C0C0-0000-4000-8000-0000000000B2");

// Every test gets a cache folder and a media folder of its own, with a small Take.wav in the
// second. The cache folder and the preference are process-wide settings, so TearDown has to undo
// both or the next test would start with them.
class CacheFolderRule : public ::testing::Test {
 protected:
  void SetUp() override {
    ML::MediaCacheDatabase::RegisterClass();
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, U16(mCache));
    std::ofstream(mMedia) << "media";
  }
  void TearDown() override {
    // Runs what is queued for the UI thread while this test's folders and settings are still in
    // place.
    ZNK::UIThread::Pump();
    // The read-only pass comes last in its test and leaves the folder without write permission;
    // this gives it back.
    fs::permissions(mMediaFolder, fs::perms::owner_all);
    BE::GetPreferences().RemoveValue(BE::kPrefsMediaCacheFilesSideBySide);
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, {});
  }
  static void SetSideBySide(bool inOn) {
    BE::GetPreferences().SetValue(BE::kPrefsMediaCacheFilesSideBySide, inOn);
  }

  fs::path mCache = OstravinTest::MakeTempDir("rule-cache");
  fs::path mMediaFolder = OstravinTest::MakeTempDir("rule-media");
  // Built from mMediaFolder, so it has to stay declared below it: members are initialised in the
  // order of their declaration.
  fs::path mMedia = mMediaFolder / "Take.wav";
};

TEST_F(CacheFolderRule, FoldersByPreferenceAndMedia) {
  const Pilvart::UTF16String cache = U16(mCache) + u"/";
  const Pilvart::UTF16String beside = U16(mMediaFolder) + u"/";
  const Pilvart::UTF16String missing = U16(mMediaFolder / "gone.wav");
  struct Case {
    int preference;  // -1 unset, 0 off, 1 on
    bool mediaOnDisk;
    Pilvart::UTF16String folder0, folder1;  // empty: -1
  } cases[] = {
      {-1, true, cache, {}}, {0, true, cache, {}},   {1, true, beside, cache},
      {1, false, cache, {}}, {-1, false, cache, {}},
  };
  // With the preference on and the media on disk, index 0 gives the media's folder, index 1 the
  // cache folder and index 2 fails with -1. With the media gone, the same preference gives the
  // cache folder at index 0 and fails from index 1 on.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.preference << " " << c.mediaOnDisk);
    BE::GetPreferences().RemoveValue(BE::kPrefsMediaCacheFilesSideBySide);
    if (c.preference >= 0) SetSideBySide(c.preference == 1);
    const Pilvart::UTF16String media = c.mediaOnDisk ? U16(mMedia) : missing;
    // The third entry is empty in every case, so index 2 must fail whatever the preference.
    const Pilvart::UTF16String expected[] = {c.folder0, c.folder1, {}};
    for (uint32_t index = 0; index < 3; ++index) {
      // A marker value, which shows that a failing call leaves the caller's string alone.
      Pilvart::UTF16String folder = u"untouched";
      const ZNK::Result r = ML::GetCacheFolderForMedia(media, index, folder);
      if (expected[index].empty()) {
        EXPECT_EQ(-1, r) << index;
        EXPECT_EQ(u"untouched", folder);
      } else {
        EXPECT_EQ(0, r) << index;
        EXPECT_EQ(expected[index], folder) << index;
      }
    }
  }
  // A preference of another type is not a yes.
  BE::GetPreferences().SetValue(BE::kPrefsMediaCacheFilesSideBySide, int32_t(1));
  Pilvart::UTF16String folder;
  EXPECT_EQ(0, ML::GetCacheFolderForMedia(U16(mMedia), 0, folder));
  EXPECT_EQ(cache, folder);
}

TEST_F(CacheFolderRule, NewFilesGoBesideTheMediaUnlessItsFolderIsReadOnly) {
  SetSideBySide(true);
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    // Only the write permission is taken away; read and execute stay, so the media in the folder
    // can still be reached.
    fs::permissions(mMediaFolder, readOnly ? fs::perms::owner_read | fs::perms::owner_exec
                                           : fs::perms::owner_all);
    const fs::path expected = readOnly ? mCache : mMediaFolder;
    // A content ID for each pass, 1 and then 2, so that the read-only pass asks for files of its
    // own and not for those of the first.
    const ZNK::Guid content(readOnly ? 2u : 1u, 1, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1});
    auto stream = ZNK::MakeObject<FakeStream>(48000, 2, 48000);

    ZNK::InterfaceRef<AR::IAudioSource> imported;
    ASSERT_GE(ML::ImportedAudioSource::Create(ZNK::InterfaceRef<AR::IAudioSource>(stream), {},
                                              ZNK::FrameRate(48000), imported, U16(mMedia), content,
                                              kDocument, U16(mMedia), 0,
                                              ZNK::ImmutableString(u"Test.Rule.Station")),
              0);
    ZNK::InterfaceRef<AR::IAudioSourceFile> importedFile(imported);
    ASSERT_TRUE(importedFile);
    EXPECT_EQ(expected, fs::path(importedFile->GetPeakFilePath()).parent_path());

    // The stream is 48000 Hz and 44100 is asked for, so this source has a conformed file besides
    // its peak file, and both must follow the rule.
    ZNK::InterfaceRef<AR::IAudioSource> conformed = ML::ConformedAudioSourceFile::Create(
        ZNK::InterfaceRef<AR::IAudioSource>(stream), {}, ZNK::FrameRate(44100), U16(mMedia),
        content, kDocument, U16(mMedia), 0, ZNK::ImmutableString(u"Test.Rule.Station"));
    ZNK::InterfaceRef<AR::IAudioSourceFile> conformedFile(conformed);
    ASSERT_TRUE(conformedFile);
    EXPECT_EQ(expected, fs::path(conformedFile->GetFilePath()).parent_path());
    EXPECT_EQ(expected, fs::path(conformedFile->GetPeakFilePath()).parent_path());
  }
}

}  // namespace
