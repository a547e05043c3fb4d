// Finding plug-ins in the configured folders, and the choice between describing a plug-in
// from the registry cache and loading it, seen through a recording module factory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "PluginSupport/PluginCache.h"
#include "PluginSupport/PluginDiscovery.h"
#include "Support/TestEnvironment.h"
#include "ZNK/Object.h"

namespace {

namespace fs = std::filesystem;
using ML::PluginDescription;
using ML::PluginDiscovery;
using Outcome = PluginDescription::Outcome;
using Pilvart::UTF16String;

UTF16String U16(const fs::path& inPath) { return Pilvart::UTF8to16(inPath.string()); }

void WriteFile(const fs::path& inPath, const std::string& inText) {
  std::ofstream(inPath, std::ios::binary) << inText;
}

TEST(PluginFolders, TheSettingGivesAbsoluteFoldersOnlyAndTheDefaultsStartWithTheBuilds) {
  // The setting is split at colons. "/a" is kept, "/b/../c/" is normalised to "/c" without its
  // trailing slash, and "relative/dir" and "./x" are reported as ignored. The empty entry between
  // the two colons appears in neither list.
  setenv("OSTRAVIN_PLUGIN_PATH", "/a:relative/dir::/b/../c/:./x", 1);
  EXPECT_EQ(std::vector<UTF16String>({u"/a", u"/c"}), PluginDiscovery::GetPluginFolders());
  std::vector<std::string> ignored;
  PluginDiscovery::GetPluginFolders(&ignored);
  EXPECT_EQ(std::vector<std::string>({"relative/dir", "./x"}), ignored);
  // Removed so that the defaults apply below and later tests in this process do not inherit the
  // folders.
  unsetenv("OSTRAVIN_PLUGIN_PATH");
  auto defaults = PluginDiscovery::GetPluginFolders();
  ASSERT_EQ(2u, defaults.size());
  EXPECT_EQ(U16(OstravinTest::ImporterPluginDir()), defaults[0]);
  EXPECT_NE(std::u16string::npos, defaults[1].find(u"lib/ostravin/plugins"));
}

TEST(PluginFolders, PluginsAreTheLibrariesOfEachFolderAndTheFirstOfANameWins) {
  fs::path first = OstravinTest::MakeTempDir("first"), second = OstravinTest::MakeTempDir("second");
  // Written out of name order, to show that the result is sorted. Only a.so and b.so count:
  // notes.txt and c.so.1 do not end in .so, and folder.so, made below, is a directory.
  for (const char* name : {"b.so", "a.so", "notes.txt", "c.so.1"}) WriteFile(first / name, "x");
  for (const char* name : {"a.so", "z.so"}) WriteFile(second / name, "x");
  fs::create_directory(first / "folder.so");

  // The relative and the missing folder add nothing and do not end the search. Folders keep the
  // order given and names are sorted within each, so the a.so of the first folder hides the one in
  // the second, which contributes only z.so.
  auto plugins =
      PluginDiscovery::FindPlugins({U16(first), u"relative", U16(first / "missing"), U16(second)});
  std::vector<UTF16String> paths;
  for (const auto& plugin : plugins) paths.push_back(plugin->GetFullPath());
  EXPECT_EQ(
      std::vector<UTF16String>({U16(first / "a.so"), U16(first / "b.so"), U16(second / "z.so")}),
      paths);
}

// What the factory and its modules were asked.
struct Record {
  int created = 0;
  int writes = 0;
  int reads = 0;
  int added = 0;
  // From here on the members are settings, not counts: tests set them to steer the fakes, and
  // Describe carries them from round to round.
  bool makeNone = false;
  bool failRead = false;
  bool throwOnWrite = false;
  ZNK::Result writeResult = 0;
};

// Its whole description is one number, FakeValue: WriteCache stores it and ReadCache succeeds only
// if it can be read back. The record is held by reference, so a module must not be used once the
// fixture is gone.
class FakeModule final : public ZNK::Object<ML::IPluginModule> {
 public:
  explicit FakeModule(Record& ioRecord) : mRecord(ioRecord) {}
  UTF16String GetTypeName() override { return u"Fake"; }
  ZNK::Result WriteCache(ZNK::RegistryKey& ioKey, bool* outResult) override {
    // Counted before anything can go wrong, so attempts that throw or fail are included. Throwing
    // takes precedence over writeResult.
    ++mRecord.writes;
    if (mRecord.throwOnWrite) throw std::runtime_error("the plug-in cannot be read");
    if (mRecord.writeResult < 0) return mRecord.writeResult;
    *outResult = false;
    return ioKey.WriteInt32(u"FakeValue", 1);
  }
  ZNK::Result ReadCache(ZNK::RegistryKey& inKey) override {
    ++mRecord.reads;
    int32_t value = 0;
    // The value itself is not looked at; the result of reading it decides whether the cache was
    // readable.
    return mRecord.failRead ? ZNK::kRegistryResult_BadData : inKey.ReadInt32(u"FakeValue", value);
  }
  ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
    return 0;
  }
  void Unused(intptr_t) override {}

 private:
  Record& mRecord;
};

// Gives each plug-in it is asked about a new FakeModule, all of them reporting to the same record
// as the factory itself.
class FakeFactory final : public ZNK::Object<ML::IPluginModuleFactory> {
 public:
  explicit FakeFactory(Record& ioRecord) : mRecord(ioRecord) {}
  ZNK::InterfaceRef<ML::IPluginModule> CreatePluginModule(
      const ZNK::InterfaceRef<ZNKUnknown>& inPlugin) override {
    EXPECT_TRUE(ZNK::InterfaceRef<ML::IPlugin>(inPlugin));
    // Counted before the makeNone check, so created is the number of requests, including those
    // answered with no module.
    ++mRecord.created;
    if (mRecord.makeNone) return {};
    return ZNK::InterfaceRef<ML::IPluginModule>(ZNK::MakeObject<FakeModule>(mRecord));
  }
  // Yields no module and leaves the record alone, so created reflects calls of CreatePluginModule
  // only.
  ZNK::InterfaceRef<ML::IPluginModule> CreatePluginModuleIfImporter(
      const ZNK::InterfaceRef<ZNKUnknown>&, intptr_t, int32_t& outKind) override {
    outKind = 0;
    return {};
  }
  void AddPluginModule(const ZNK::InterfaceRef<ML::IPluginModule>& inModule) override {
    EXPECT_TRUE(inModule);
    ++mRecord.added;
  }
  ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
    return 0;
  }
  bool ImporterCanWriteMetaData(int32_t) override { return false; }

 private:
  Record& mRecord;
};

// Each test gets a folder with one plug-in, Fake, and a registered factory that reports to
// mRecord. The library file is mere text that no loader would accept, so kLoaded in these tests
// means that the module wrote a new description, not that code from the file ran.
class Discovery : public testing::Test {
 protected:
  void SetUp() override {
    mFolder = OstravinTest::MakeTempDir("plugins");
    WriteFile(mFolder / "Fake.so", "not run by these tests");
    WriteFile(mFolder / "Fake.plugin",
              "kind = IMPT\ntitle = Fake\nresource.IMPT.1000 = 46 41 4b 45\n");
    mFactory = ZNK::InterfaceRef<ML::IPluginModuleFactory>(ZNK::MakeObject<FakeFactory>(mRecord));
    ML::RegisterPluginModuleFactory(mFactory);
    // The repeat must have no effect, because TearDown unregisters the factory once.
    ML::RegisterPluginModuleFactory(mFactory);  // once is enough
  }
  // The factory refers to mRecord, so it must not stay registered after the fixture is destroyed.
  void TearDown() override { ML::UnregisterPluginModuleFactory(mFactory); }

  // Describes the folder's plug-ins; the record counts only this round.
  std::vector<PluginDescription> Describe(bool inIgnoreCache = false) {
    // Assigning a new Record clears the counts in one go, and the settings are then copied back
    // one by one. A setting added to Record must be copied here too, or it is lost before the
    // plug-ins are described.
    Record settings = mRecord;
    mRecord = Record();
    mRecord.makeNone = settings.makeNone;
    mRecord.failRead = settings.failRead;
    mRecord.throwOnWrite = settings.throwOnWrite;
    mRecord.writeResult = settings.writeResult;
    // The folder is searched again in each round, so files added or changed between rounds are
    // seen.
    return PluginDiscovery::DescribePlugins(PluginDiscovery::FindPlugins({U16(mFolder)}),
                                            inIgnoreCache);
  }

  Outcome DescribeOne(bool inIgnoreCache = false) {
    auto descriptions = Describe(inIgnoreCache);
    EXPECT_EQ(1u, descriptions.size());
    // EXPECT_EQ does not stop the function, so an empty list must be caught before it is indexed.
    return descriptions.empty() ? Outcome::kNoModule : descriptions[0].mOutcome;
  }

  fs::path mFolder;
  // Declared before mFactory and so destroyed after it, since the factory and its modules hold
  // references to the record.
  Record mRecord;
  ZNK::InterfaceRef<ML::IPluginModuleFactory> mFactory;
};

TEST_F(Discovery, APluginIsLoadedOnceThenDescribedFromTheCacheWhileItsFilesStayTheSame) {
  EXPECT_EQ(Outcome::kLoaded, DescribeOne());
  EXPECT_EQ(1, mRecord.writes);
  EXPECT_EQ(1, mRecord.added);

  EXPECT_EQ(Outcome::kFromCache, DescribeOne());
  EXPECT_EQ(0, mRecord.writes);
  EXPECT_EQ(1, mRecord.reads);
  // The counts started again at zero, so this is a new call: a module described from the cache is
  // handed to the factory just like a loaded one.
  EXPECT_EQ(1, mRecord.added);

  // --rescan: loaded although the cache is current.
  EXPECT_EQ(Outcome::kLoaded, DescribeOne(true));
  EXPECT_EQ(0, mRecord.reads);
  // The forced load also renewed the cache, which serves the next ordinary round.
  EXPECT_EQ(Outcome::kFromCache, DescribeOne());
}

TEST_F(Discovery, AChangedLibraryOrManifestIsLoadedAgain) {
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The changes add up, and their order matters: the manifest can be touched only while it exists,
  // so its removal comes last. Its time is moved back by five seconds, which a test for "newer
  // than the cache" would miss; any difference must count.
  const Change changes[] = {
      {"library touched",
       [&] {
         fs::last_write_time(mFolder / "Fake.so",
                             fs::last_write_time(mFolder / "Fake.so") + std::chrono::seconds(5));
       }},
      {"library grown", [&] { std::ofstream(mFolder / "Fake.so", std::ios::app) << "more"; }},
      {"manifest touched",
       [&] {
         fs::last_write_time(mFolder / "Fake.plugin", fs::last_write_time(mFolder / "Fake.plugin") -
                                                          std::chrono::seconds(5));
       }},
      {"manifest removed", [&] { fs::remove(mFolder / "Fake.plugin"); }},
  };
  EXPECT_EQ(Outcome::kLoaded, DescribeOne());
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Shows that the previous load left a current cache, so that the load after apply() can be put
    // down to this change alone.
    EXPECT_EQ(Outcome::kFromCache, DescribeOne());
    change.apply();
    EXPECT_EQ(Outcome::kLoaded, DescribeOne());
  }
}

TEST_F(Discovery, ACacheTheModuleCannotReadIsReplacedByLoadingThroughTheSameModule) {
  EXPECT_EQ(Outcome::kLoaded, DescribeOne());
  mRecord.failRead = true;
  EXPECT_EQ(Outcome::kLoaded, DescribeOne());
  // A second module requested after the failed read would make this 2.
  EXPECT_EQ(1, mRecord.created);
  EXPECT_EQ(1, mRecord.reads);
  EXPECT_EQ(1, mRecord.writes);
  mRecord.failRead = false;
  EXPECT_EQ(Outcome::kFromCache, DescribeOne());
}

TEST_F(Discovery, APluginThatCannotBeDescribedFailsAndLeavesNoCache) {
  EXPECT_EQ(Outcome::kLoaded, DescribeOne());
  // A new library that the module cannot describe: no cache survives it.
  std::ofstream(mFolder / "Fake.so", std::ios::app) << "changed";
  // The library has just grown, so its cache is out of date and the module is asked to write,
  // which now throws. The text of the exception becomes mError.
  mRecord.throwOnWrite = true;
  auto descriptions = Describe();
  ASSERT_EQ(1u, descriptions.size());
  EXPECT_EQ(Outcome::kFailed, descriptions[0].mOutcome);
  EXPECT_EQ("the plug-in cannot be read", descriptions[0].mError);
  // A module that failed to describe its plug-in is not handed to the factory.
  EXPECT_EQ(0, mRecord.added);
  ZNK::RegistryKey key;
  // Open fails because the key itself is gone, together with the description stored by the first
  // round.
  EXPECT_LT(key.Open(ML::PluginCache::GetKeyPath(U16(mFolder / "Fake.so"))), 0);

  // A write that fails is no better.
  mRecord.throwOnWrite = false;
  mRecord.writeResult = ZNK::kRegistryResult_DatabaseError;
  descriptions = Describe();
  ASSERT_EQ(1u, descriptions.size());
  EXPECT_EQ(Outcome::kFailed, descriptions[0].mOutcome);
  EXPECT_EQ("the registry could not keep its description (error 0xa00d0007)",
            descriptions[0].mError);
  // Nothing was left to read after the earlier failure, so the module went straight to writing.
  // The same holds for the round below, where the write succeeds again.
  EXPECT_EQ(0, mRecord.reads);
  mRecord.writeResult = 0;
  EXPECT_EQ(Outcome::kLoaded, DescribeOne());
  EXPECT_EQ(0, mRecord.reads);
}

TEST_F(Discovery, ARegistryThatCannotBeUsedLeavesEveryPluginLoadedAndCachedForTheProcessOnly) {
  const std::string registry = ZNK::RegistryKey::GetDatabaseFilePath();
  // Closed before the file is overwritten, so that the next use has to open it again and meets the
  // 4096 bytes that are no database.
  ZNK::RegistryKey::CloseDatabase();
  WriteFile(registry, std::string(4096, 'g'));

  const ML::PluginRegistryState state = PluginDiscovery::CheckRegistry();
  EXPECT_EQ(registry, state.mPath);
  EXPECT_FALSE(state.mUsable);
  EXPECT_EQ("file is not a database", state.mReason);

  EXPECT_EQ(Outcome::kLoaded, DescribeOne());
  EXPECT_EQ(1, mRecord.writes);
  EXPECT_EQ(1, mRecord.added);
  // The process's scratch store keeps the description; the file stays as it was.
  EXPECT_EQ(Outcome::kFromCache, DescribeOne());
  EXPECT_EQ(1, mRecord.reads);
  std::ifstream file(registry, std::ios::binary);
  // The unusable file is neither repaired nor overwritten: its bytes are exactly those written
  // above.
  EXPECT_EQ(std::string(4096, 'g'), std::string(std::istreambuf_iterator<char>(file), {}));

  // Once it can be used again, nothing of the scratch store is taken for a cache.
  ZNK::RegistryKey::CloseDatabase();
  fs::remove(registry);
  EXPECT_TRUE(PluginDiscovery::CheckRegistry().mUsable);
  EXPECT_EQ(Outcome::kLoaded, DescribeOne());
  EXPECT_EQ(Outcome::kFromCache, DescribeOne());
}

TEST_F(Discovery, PluginsOfAnotherKindOrWithoutAModuleAreSkipped) {
  WriteFile(mFolder / "Other.so", "x");
  WriteFile(mFolder / "Other.plugin", "kind = ABCD\n");
  WriteFile(mFolder / "Bare.so", "x");  // no manifest: it may be an importer
  auto descriptions = Describe();
  // The descriptions follow the file names: Bare, Fake, Other. A skipped plug-in keeps its place
  // in the list, with kNoModule and an empty mModule.
  ASSERT_EQ(3u, descriptions.size());
  EXPECT_EQ(Outcome::kLoaded, descriptions[0].mOutcome);  // Bare
  EXPECT_EQ(Outcome::kLoaded, descriptions[1].mOutcome);  // Fake
  EXPECT_EQ(Outcome::kNoModule, descriptions[2].mOutcome);
  EXPECT_FALSE(descriptions[2].mModule);
  // Only Bare and Fake reached the factory; the kind in Other's manifest ruled it out before a
  // module was requested.
  EXPECT_EQ(2, mRecord.created);

  mRecord.makeNone = true;
  descriptions = Describe();
  for (const auto& description : descriptions) EXPECT_EQ(Outcome::kNoModule, description.mOutcome);
  // Bare and Fake have caches from the round before, yet without a module nothing is read or
  // written.
  EXPECT_EQ(0, mRecord.reads + mRecord.writes);
}

TEST_F(Discovery, ACacheIsCurrentOnlyForItsOwnPathAndStamp) {
  const UTF16String library = U16(mFolder / "Fake.so"), manifest = U16(mFolder / "Fake.plugin");
  auto stamp = ML::PluginCache::GetStamp(library, manifest);
  ASSERT_TRUE(stamp);
  // No library means no stamp, even though the manifest exists.
  EXPECT_FALSE(ML::PluginCache::GetStamp(U16(mFolder / "none.so"), manifest));
  EXPECT_NE(ML::PluginCache::GetKeyPath(library), ML::PluginCache::GetKeyPath(library + u"x"));

  ZNK::RegistryKey key;
  ASSERT_EQ(0, key.Create(ML::PluginCache::GetKeyPath(library)));
  // A key that merely exists is not current; it becomes so through MarkCurrent.
  EXPECT_FALSE(ML::PluginCache::IsCurrent(key, library, *stamp));
  ASSERT_EQ(0, ML::PluginCache::MarkCurrent(key, library, *stamp));
  EXPECT_TRUE(ML::PluginCache::IsCurrent(key, library, *stamp));
  // The path is compared as well as the stamp, in addition to each path having a key of its own.
  EXPECT_FALSE(ML::PluginCache::IsCurrent(key, library + u"x", *stamp));
  auto other = *stamp;
  // One byte of difference in the manifest's size is enough to make the cache stale.
  other.mManifestSize += 1;
  EXPECT_FALSE(ML::PluginCache::IsCurrent(key, library, other));
  // A damaged stamp is no stamp.
  ASSERT_EQ(0, key.WriteBinary(u"PluginStamp", "\1\2\3", 3));
  EXPECT_FALSE(ML::PluginCache::IsCurrent(key, library, *stamp));
}

}  // namespace
