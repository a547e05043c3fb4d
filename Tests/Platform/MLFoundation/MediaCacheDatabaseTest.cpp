// The media cache database: entries found again by a later connection, and database files
// that are not ours reported once and left exactly as they were.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "BE/CacheSettings.h"
#include "MLFoundation/MediaCacheDatabase.h"
#include "Support/TestEnvironment.h"
#include "ZNK/ClassFactory.h"

namespace {

ZNK::InterfaceRef<ML::IMediaCacheDatabase> Database() {
  ML::MediaCacheDatabase::RegisterClass();
  return ZNK::InterfaceRef<ML::IMediaCacheDatabase>(
      ZNK::CreateClassInstanceRef(ZNK::Guid(std::string_view(ML::kMediaCacheDatabaseClassIDText))));
}

std::filesystem::path UseCacheFolder() {
  const auto folder = OstravinTest::MakeTempDir("cache");
  BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache,
                                              Pilvart::UTF8to16(folder.string()));
  return folder;
}

const ZNK::Guid kDocument = ZNK::Guid::Literal("11111111-2222-3333-4444-555555555555");
const ZNK::Guid kContent = ZNK::Guid::Literal("66666666-7777-8888-9999-AAAAAAAAAAAA");

TEST(MediaCacheDatabase, EntriesAreFoundByTheirWholeKeyAndReplaced) {
  UseCacheFolder();
  auto db = Database();
  ASSERT_TRUE(db);
  Pilvart::UTF16String path;
  EXPECT_LT(db->Lookup(kDocument, kContent, 0, u"cfa48000", path), 0);
  db->Register(kDocument, kContent, u"/media/a.wav", 0, u"cfa48000", u"/cache/a 48000.cfa", 0);
  // A quote in a path is data, not SQL.
  db->Register(kDocument, kContent, u"/media/a.wav", 1, u"cfa48000", u"/cache/it's.cfa", 0);
  auto again = Database();
  EXPECT_EQ(0, again->Lookup(kDocument, kContent, 0, u"cfa48000", path));
  EXPECT_EQ(u"/cache/a 48000.cfa", path);
  EXPECT_EQ(0, again->Lookup(kDocument, kContent, 1, u"cfa48000", path));
  EXPECT_EQ(u"/cache/it's.cfa", path);
  for (const auto& [stream, key] :
       {std::pair<uint32_t, const char16_t*>{2, u"cfa48000"}, {0, u"pek48000"}, {0, u"cfa44100"}})
    EXPECT_LT(again->Lookup(kDocument, kContent, stream, key, path), 0);
  EXPECT_LT(again->Lookup(kContent, kDocument, 0, u"cfa48000", path), 0);
  again->Register(kDocument, kContent, u"/media/a.wav", 0, u"cfa48000", u"/cache/b.cfa", 0);
  EXPECT_EQ(0, db->Lookup(kDocument, kContent, 0, u"cfa48000", path));
  EXPECT_EQ(u"/cache/b.cfa", path);
  EXPECT_EQ(0u, ML::MediaCacheDatabase::GetReportedFaultCount());
}

TEST(MediaCacheDatabase, AnOverlongStoredPathIsNoEntry) {
  const auto folder = UseCacheFolder();
  auto db = Database();
  db->Register(kDocument, kContent, u"/m.wav", 0, u"cfa48000", u"/c.cfa", 0);
  struct Case {
    size_t mBytes;
    bool mFound;
  };
  for (const Case c : {Case{PATH_MAX - 1, true}, Case{PATH_MAX, false}, Case{1 << 20, false}}) {
    SCOPED_TRACE(c.mBytes);
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_open((folder / ML::kMediaCacheDatabaseFileName).c_str(), &other));
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(other, "UPDATE entries SET path = ?1", -1, &update,
                                            nullptr));
    const std::string stored = "/" + std::string(c.mBytes - 1, 'p');
    sqlite3_bind_text(update, 1, stored.data(), int(stored.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(update));
    sqlite3_finalize(update);
    sqlite3_close(other);
    Pilvart::UTF16String path;
    EXPECT_EQ(c.mFound, db->Lookup(kDocument, kContent, 0, u"cfa48000", path) == 0);
    if (c.mFound) {
      EXPECT_EQ(Pilvart::UTF8to16(stored), path);
    }
  }
}

std::string Contents(const std::filesystem::path& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MediaCacheDatabase, AForeignOrCorruptFileIsReportedOnceAndLeftAlone) {
  struct Case {
    const char* mName;
    bool mSqlite;
  };
  for (const Case c : {Case{"garbage", false}, Case{"another program's database", true}}) {
    SCOPED_TRACE(c.mName);
    const auto folder = UseCacheFolder();
    const auto file = folder / ML::kMediaCacheDatabaseFileName;
    if (c.mSqlite) {
      sqlite3* other = nullptr;
      ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &other));
      sqlite3_exec(other, "CREATE TABLE entries (x INTEGER)", nullptr, nullptr, nullptr);
      sqlite3_close(other);
    } else {
      std::ofstream(file, std::ios::binary) << std::string(5000, '\x5a');
    }
    const std::string before = Contents(file);
    const uint32_t faults = ML::MediaCacheDatabase::GetReportedFaultCount();
    auto db = Database();
    Pilvart::UTF16String path;
    for (int i = 0; i < 3; ++i) {
      db->Register(kDocument, kContent, u"/m.wav", 0, u"cfa48000", u"/c.cfa", 0);
      EXPECT_LT(db->Lookup(kDocument, kContent, 0, u"cfa48000", path), 0);
    }
    EXPECT_EQ(faults + 1, ML::MediaCacheDatabase::GetReportedFaultCount());
    EXPECT_EQ(before, Contents(file));
  }
}

}  // namespace
