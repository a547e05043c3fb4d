/*
 * Checks how the media cache folder is chosen and created, and how the file registry tracks owners
 * without keeping them alive. Both tests work on objects shared by the whole process, and the
 * folder test also sets environment variables, so the order of its steps matters: each lookup sees
 * what the steps before it left behind.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "BE/CacheSettings.h"
#include "BE/FileRegistry.h"
#include "Support/TestEnvironment.h"
#include "ZNK/WeakReference.h"
#include "ZNK/PathUtils.h"

namespace {

namespace fs = std::filesystem;

TEST(CacheSettings, MediaCacheFolderDefaultsBelowTheUsersCache) {
  const fs::path xdg = OstravinTest::MakeTempDir("xdg");
  setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
  Pilvart::UTF16String folder;
  ASSERT_EQ(BE::GetCacheSettings().GetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, folder),
            0);
  EXPECT_EQ(folder, ZNK::PathUtils::FromOSPath((xdg / "ostravin/media-cache/").string()));
  EXPECT_TRUE(fs::is_directory(xdg / "ostravin/media-cache"));

  // The sub folder does not exist yet: looking the folder up creates it and adds the closing slash
  // that the given path lacks.
  const fs::path mine = OstravinTest::MakeTempDir("mine") / "sub";
  BE::GetCacheSettings().SetCacheFolderOfKind(4, ZNK::PathUtils::FromOSPath(mine.string()));
  ASSERT_EQ(BE::GetCacheSettings().GetCacheFolderOfKind(4, folder), 0);
  EXPECT_EQ(folder.back(), u'/');
  EXPECT_TRUE(fs::is_directory(mine));
  // Giving an empty path drops the explicit folder, so the lookups below depend on the environment
  // again.
  BE::GetCacheSettings().SetCacheFolderOfKind(4, {});

  Pilvart::UTF16String untouched = u"kept";
  EXPECT_LT(BE::GetCacheSettings().GetCacheFolderOfKind(7, untouched), 0);
  EXPECT_EQ(untouched, u"kept");
  // A relative XDG_CACHE_HOME is passed over, and the folder falls back to .cache below HOME.
  setenv("XDG_CACHE_HOME", "relative/not/used", 1);
  setenv("HOME", xdg.c_str(), 1);
  ASSERT_EQ(BE::GetCacheSettings().GetCacheFolderOfKind(4, folder), 0);
  EXPECT_EQ(folder, ZNK::PathUtils::FromOSPath((xdg / ".cache/ostravin/media-cache/").string()));

  // The setting wins over the user's cache folder; a relative one is ignored.
  const fs::path set = OstravinTest::MakeTempDir("set") / "cache";
  setenv("OSTRAVIN_MEDIA_CACHE", set.c_str(), 1);
  ASSERT_EQ(BE::GetCacheSettings().GetCacheFolderOfKind(4, folder), 0);
  EXPECT_EQ(folder, ZNK::PathUtils::FromOSPath((set / "").string()));
  setenv("OSTRAVIN_MEDIA_CACHE", "relative", 1);
  ASSERT_EQ(BE::GetCacheSettings().GetCacheFolderOfKind(4, folder), 0);
  EXPECT_EQ(folder, ZNK::PathUtils::FromOSPath((xdg / ".cache/ostravin/media-cache/").string()));
  unsetenv("OSTRAVIN_MEDIA_CACHE");
}

class Owner : public ZNK::WeakObject<BE::IFileOwner, ZNK::IWeakReferenceCapable> {
 public:
  void ReleaseFiles(const Pilvart::UTF16String&) override { ++mReleased; }
  ZNK::Result ReacquireFiles() override { return 0; }
  ZNK::Result DeleteFiles() override { return 0; }
  int mReleased = 0;
};

TEST(FileRegistry, HoldsOwnersWeaklyAndRecordsNotes) {
  BE::FileRegistry& registry = BE::GetFileRegistry();
  auto owner = ZNK::MakeWeakObject<Owner>();
  registry.RegisterFileOwner(1, u"/c/a.cfa", owner.Get());
  registry.RegisterFileOwner(2, u"/c/a.cfa", owner.Get());  // once per path
  EXPECT_EQ(registry.GetOwnerCount(u"/c/a.cfa"), 1u);
  EXPECT_EQ(registry.ReleaseFile(u"/c/a.cfa"), 1u);
  EXPECT_EQ(owner->mReleased, 1);
  Owner* raw = owner.Get();
  owner.Reset();  // the registry does not keep it alive
  // With its last strong reference gone the owner can't be asked, so nobody is counted as
  // released.
  EXPECT_EQ(registry.ReleaseFile(u"/c/a.cfa"), 0u);
  // raw points to a destroyed object by now and may serve only to identify the entry, not to be
  // dereferenced.
  registry.UnregisterFileOwner(u"/c/a.cfa", raw);
  EXPECT_EQ(registry.GetOwnerCount(u"/c/a.cfa"), 0u);
  registry.NotifyFile(3, u"/c/a.pek", 4);
  ASSERT_EQ(registry.GetNotifications().size(), 1u);
  EXPECT_EQ(registry.GetNotifications()[0].mValue, 3);
  registry.Clear();
  EXPECT_TRUE(registry.GetNotifications().empty());
}

}  // namespace
