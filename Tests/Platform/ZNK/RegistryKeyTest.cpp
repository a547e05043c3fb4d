/*
 * Tests a persistent store of typed values under hierarchical keys, kept in an SQLite file, along
 * with a separate scratch store. The file is chosen through environment variables, and the process
 * holds a connection to it that CloseDatabase drops. Tests therefore close before they damage the
 * file, fork, or inspect what reached the disk, and later calls connect again by themselves.
 * Beyond plain round trips they cover bad names, size bounds, unusable or damaged files and two
 * processes writing together. Failures must come back as result codes, leaving the caller's
 * variables and the unusable file as they were.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Support/TestEnvironment.h"
#include "ZNK/RegistryKey.h"

namespace {

using Pilvart::UTF16String;
using namespace ZNK;

UTF16String Name(const std::string& inText) { return Pilvart::UTF8to16(inText); }

// Binary mode keeps the bytes exact, since tests compare the whole file before and after a failure
// to show that nothing was written.
std::string FileBytes(const std::string& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Holds newlines and a character that takes two UTF-16 units. The blob below has zeros inside and
// at both ends, so storage that stopped at a zero would lose data.
const UTF16String kText = u"Sample (*.abc)\n*.ABC\n\U0001F3AC\n";
const std::vector<uint8_t> kBlob = {0, 1, 2, 0, 255, 0};

// A failed ASSERT leaves only this helper, not the test calling it; the caller continues with the
// failure recorded.
void WriteSample(RegistryKey& ioKey) {
  ASSERT_EQ(ioKey.WriteInt32(u"ImpPriority", -5), kSuccess);
  ASSERT_EQ(ioKey.WriteInt32(u"ImpCanTrim", 7), kSuccess);
  ASSERT_EQ(ioKey.WriteBinary(u"ImpDesc", kBlob.data(), kBlob.size()), kSuccess);
  // A null pointer is valid as long as the size is zero.
  ASSERT_EQ(ioKey.WriteBinary(u"Empty", nullptr, 0), kSuccess);
  ASSERT_EQ(ioKey.WriteString(u"ImpAcceleratorHandler", kText), kSuccess);
  // An empty value name is allowed, unlike an empty key path.
  ASSERT_EQ(ioKey.WriteString(u"", u""), kSuccess);
}

void ExpectSample(const RegistryKey& inKey) {
  int32_t number = 0;
  ASSERT_EQ(inKey.ReadInt32(u"ImpPriority", number), kSuccess);
  EXPECT_EQ(number, -5);
  ASSERT_EQ(inKey.ReadInt32(u"ImpCanTrim", number), kSuccess);
  EXPECT_EQ(number, 7);
  std::vector<uint8_t> blob;
  ASSERT_EQ(inKey.ReadBinary(u"ImpDesc", blob, 1024), kSuccess);
  EXPECT_EQ(blob, kBlob);
  // Filled beforehand so that reading an empty value must clear it; the text below is prepared the
  // same way.
  blob = {9};
  ASSERT_EQ(inKey.ReadBinary(u"Empty", blob, 1024), kSuccess);
  EXPECT_TRUE(blob.empty());
  UTF16String text;
  ASSERT_EQ(inKey.ReadString(u"ImpAcceleratorHandler", text, 512), kSuccess);
  EXPECT_EQ(text, kText);
  text.assign(3, u'x');
  ASSERT_EQ(inKey.ReadString(u"", text, 512), kSuccess);
  EXPECT_EQ(text, u"");
}

TEST(RegistryKey, ValuesSurviveReopeningTheDatabase) {
  {
    RegistryKey key;
    ASSERT_EQ(key.Create(u"Ostravin/PluginCache/TestImporter"), kSuccess);
    WriteSample(key);
    // Rewriting replaces, even with another type.
    ASSERT_EQ(key.WriteString(u"ImpCanTrim", u"temporary"), kSuccess);
    ASSERT_EQ(key.WriteInt32(u"ImpCanTrim", 7), kSuccess);
  }
  // Drops the connection, so the reads below come from a newly opened file and not from state held
  // by the old one.
  RegistryKey::CloseDatabase();
  EXPECT_TRUE(std::filesystem::exists(RegistryKey::GetDatabaseFilePath()));
  EXPECT_EQ(RegistryKey::GetDatabaseFilePath(), std::getenv("OSTRAVIN_REGISTRY"));

  RegistryKey key;
  ASSERT_EQ(key.Open(u"Ostravin/PluginCache/TestImporter"), kSuccess);
  ExpectSample(key);

  // And in another process, which has its own connection.
  RegistryKey::CloseDatabase();
  // The child inherits the environment and so finds the same database file. It reports only
  // through its exit code, because a test failure recorded in the child would not reach the
  // parent.
  pid_t child = fork();
  if (child == 0) {
    RegistryKey other;
    int32_t number = 0;
    bool ok = other.Open(u"Ostravin/PluginCache/TestImporter") == kSuccess &&
              other.ReadInt32(u"ImpPriority", number) == kSuccess && number == -5;
    RegistryKey::CloseDatabase();
    // _exit skips the exit handlers and buffered output copied from the parent, which would
    // otherwise run or appear twice.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(RegistryKey, KeysAreAPathHierarchy) {
  RegistryKey key;
  EXPECT_EQ(key.Open(u"Ostravin/Missing"), kRegistryResult_NotFound);
  EXPECT_FALSE(key.IsOpen());
  // Both slash kinds separate key names, and leading, trailing and doubled ones are dropped,
  // leaving three components.
  ASSERT_EQ(key.Create(u"/Ostravin//Associations\\.wav/"), kSuccess);
  EXPECT_EQ(key.GetPath(), u"Ostravin/Associations/.wav");

  // Every key above was created; names compare without ASCII case.
  RegistryKey parent, same, child;
  ASSERT_EQ(parent.Open(u"ostravin/associations"), kSuccess);
  ASSERT_EQ(same.Open(parent, u".WAV"), kSuccess);
  // key and same are two objects naming one key, so what one writes the other must read, whatever
  // the case of the name.
  ASSERT_EQ(key.WriteInt32(u"Flags", 3), kSuccess);
  int32_t value = 0;
  ASSERT_EQ(same.ReadInt32(u"FLAGS", value), kSuccess);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(child.Create(key, u"shell/open"), kSuccess);
  ASSERT_EQ(child.WriteString(u"command", u"player"), kSuccess);

  // Values are per key.
  EXPECT_EQ(parent.ReadInt32(u"Flags", value), kRegistryResult_NotFound);

  ASSERT_EQ(same.DeleteValue(u"flags"), kSuccess);
  EXPECT_EQ(key.ReadInt32(u"Flags", value), kRegistryResult_NotFound);
  // Deleting a value that is already gone is reported, not passed over as success.
  EXPECT_EQ(key.DeleteValue(u"Flags"), kRegistryResult_NotFound);

  // Deleting a key takes the keys below with it; objects still naming them fail cleanly.
  ASSERT_EQ(key.WriteInt32(u"Flags", 4), kSuccess);
  ASSERT_EQ(RegistryKey::DeleteKey(u"Ostravin/Associations/.wav"), kSuccess);
  EXPECT_EQ(key.ReadInt32(u"Flags", value), kRegistryResult_NotFound);
  // A write through a stale object must not bring the deleted key back.
  EXPECT_EQ(key.WriteInt32(u"Flags", 5), kRegistryResult_NotFound);
  EXPECT_EQ(child.Open(u"Ostravin/Associations/.wav/shell/open"), kRegistryResult_NotFound);
  EXPECT_EQ(RegistryKey::DeleteKey(u"Ostravin/Associations/.wav"), kRegistryResult_NotFound);
  EXPECT_EQ(parent.Open(u"Ostravin/Associations"), kSuccess);
  // A new key of the old name starts empty.
  ASSERT_EQ(key.Create(u"Ostravin/Associations/.wav"), kSuccess);
  EXPECT_EQ(key.ReadInt32(u"Flags", value), kRegistryResult_NotFound);
  // Still the value read earlier in the test: the failed reads since then have not touched it.
  EXPECT_EQ(value, 3);
}

TEST(RegistryKey, WrongTypesBoundsAndBadNamesFailCleanly) {
  RegistryKey key;
  ASSERT_EQ(key.Create(u"Ostravin/Types"), kSuccess);
  ASSERT_EQ(key.WriteInt32(u"Number", 1), kSuccess);
  ASSERT_EQ(key.WriteString(u"Text", u"0123456789"), kSuccess);
  std::vector<uint8_t> bytes(100, 0xab);
  ASSERT_EQ(key.WriteBinary(u"Blob", bytes.data(), bytes.size()), kSuccess);

  // Known starting values, checked again after the failing reads to show that an error leaves the
  // output alone.
  int32_t number = 42;
  UTF16String text = u"untouched";
  std::vector<uint8_t> blob = {1};
  EXPECT_EQ(key.ReadString(u"Number", text, 100), kRegistryResult_WrongType);
  EXPECT_EQ(key.ReadBinary(u"Text", blob, 100), kRegistryResult_WrongType);
  EXPECT_EQ(key.ReadInt32(u"Blob", number), kRegistryResult_WrongType);
  EXPECT_EQ(key.ReadInt32(u"Missing", number), kRegistryResult_NotFound);
  // Longer than the caller allows.
  EXPECT_EQ(key.ReadString(u"Text", text, 9), kRegistryResult_TooLarge);
  EXPECT_EQ(key.ReadBinary(u"Blob", blob, 99), kRegistryResult_TooLarge);
  // A bound of zero is a real limit and does not mean unlimited.
  EXPECT_EQ(key.ReadBinary(u"Blob", blob, 0), kRegistryResult_TooLarge);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(text, u"untouched");
  EXPECT_EQ(blob, std::vector<uint8_t>{1});
  // Exactly at the bound is fine.
  EXPECT_EQ(key.ReadString(u"Text", text, 10), kSuccess);
  EXPECT_EQ(text, u"0123456789");
  EXPECT_EQ(key.ReadBinary(u"Blob", blob, 100), kSuccess);
  EXPECT_EQ(blob, bytes);

  // An embedded zero, an unpaired surrogate and one unit over the limit. Reads refuse them as
  // well, so a bad name is not mistaken for a missing value.
  const UTF16String badNames[] = {UTF16String(u"a\0b", 3), UTF16String(1, char16_t(0xD800)),
                                  UTF16String(RegistryKey::kMaxValueNameUnits + 1, u'n')};
  for (const auto& bad : badNames) {
    EXPECT_EQ(key.WriteInt32(bad, 1), kRegistryResult_BadName);
    EXPECT_EQ(key.ReadInt32(bad, number), kRegistryResult_BadName);
  }
  RegistryKey other;
  // "//" has no component left once its separators are dropped, so it counts as empty.
  const UTF16String badPaths[] = {u"", u"//", UTF16String(u"a\0b", 3),
                                  UTF16String(u"a/") + char16_t(0xDC00),
                                  UTF16String(RegistryKey::kMaxKeyNameUnits + 1, u'k')};
  for (const auto& bad : badPaths) {
    EXPECT_EQ(other.Create(bad), kRegistryResult_BadName);
    EXPECT_EQ(RegistryKey::DeleteKey(bad), kRegistryResult_BadName);
  }
  // Each Create above failed, so this object is still closed and has to refuse reads, writes and
  // use as a parent.
  EXPECT_EQ(other.WriteInt32(u"x", 1), kRegistryResult_NotOpen);
  EXPECT_EQ(other.ReadInt32(u"x", number), kRegistryResult_NotOpen);
  EXPECT_EQ(other.Open(other, u"x"), kRegistryResult_NotOpen);
  // Null is refused once the size says there are bytes to read.
  EXPECT_EQ(key.WriteBinary(u"Null", nullptr, 4), kRegistryResult_BadData);
  // The earlier failures leave the open key usable.
  EXPECT_EQ(key.ReadInt32(u"Number", number), kSuccess);
  EXPECT_EQ(number, 1);
}

TEST(RegistryKey, GarbageFileFailsToOpenAndIsLeftAlone) {
  std::string path = RegistryKey::GetDatabaseFilePath();
  std::string garbage(8192, '\0');
  // The bytes start 3, 10, 17, which is not how an SQLite file begins.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 7 + 3);
  std::ofstream(path, std::ios::binary) << garbage;

  RegistryKey key;
  EXPECT_EQ(key.Create(u"Ostravin/Cache"), kRegistryResult_DatabaseUnavailable);
  EXPECT_EQ(key.Open(u"Ostravin/Cache"), kRegistryResult_DatabaseUnavailable);
  EXPECT_EQ(RegistryKey::DeleteKey(u"Ostravin/Cache"), kRegistryResult_DatabaseUnavailable);
  EXPECT_FALSE(key.IsOpen());
  // Even Create must not replace a file it cannot read, as it may hold somebody's data.
  EXPECT_EQ(FileBytes(path), garbage);

  // Another database serves normally meanwhile.
  auto dir = OstravinTest::MakeTempDir();
  // setenv copies the string, so the temporary path may go once the call ends.
  setenv("OSTRAVIN_REGISTRY", (dir / "fresh.sqlite3").c_str(), 1);
  ASSERT_EQ(key.Create(u"Ostravin/Cache"), kSuccess);
  ASSERT_EQ(key.WriteInt32(u"Value", 1), kSuccess);
  // Back on the garbage file, the open key fails too, and nothing is written there.
  RegistryKey::CloseDatabase();
  setenv("OSTRAVIN_REGISTRY", path.c_str(), 1);
  int32_t value = 0;
  // The key was opened in the fresh database, but an object uses whichever database is current,
  // and that is the garbage file again.
  EXPECT_EQ(key.ReadInt32(u"Value", value), kRegistryResult_DatabaseUnavailable);
  EXPECT_EQ(key.WriteInt32(u"Value", 2), kRegistryResult_DatabaseUnavailable);
  EXPECT_EQ(FileBytes(path), garbage);
}

TEST(RegistryKey, ADatabaseThatCannotBeUsedSaysWhy) {
  auto dir = OstravinTest::MakeTempDir();
  std::ofstream(dir / "garbage.sqlite3", std::ios::binary) << std::string(4096, 'g');
  std::filesystem::create_directory(dir / "folder.sqlite3");
  // A plain file standing where the next table needs a folder, so the database below it can be
  // neither opened nor created.
  std::ofstream(dir / "plain-file") << "x";
  {
    // Another program's database: tables of its own, none of our marks.
    RegistryKey::CloseDatabase();
    setenv("OSTRAVIN_REGISTRY", (dir / "foreign.sqlite3").c_str(), 1);
    RegistryKey key;
    ASSERT_EQ(key.Create(u"Made/Here"), kSuccess);
    RegistryKey::CloseDatabase();
    // Read only after closing, when the finished database is on disk.
    std::string bytes = FileBytes((dir / "foreign.sqlite3").string());
    // The application id takes up bytes 68 to 71 of an SQLite header, so the file must reach past
    // them.
    ASSERT_GT(bytes.size(), 72u);
    // One changed byte leaves a valid database that no longer carries the expected mark, which
    // separates "not ours" from "not a database".
    bytes[68] = 'X';  // the application id in the header
    std::ofstream(dir / "foreign.sqlite3", std::ios::binary | std::ios::trunc) << bytes;
  }
  // Each reason is looked for as a part of the message, so the wording around it may vary.
  const struct {
    const char* mFile;
    const char* mReason;
  } cases[] = {
      {"garbage.sqlite3", "file is not a database"},
      {"folder.sqlite3", "unable to open database file"},
      {"plain-file/registry.sqlite3", "unable to open database file"},
      {"foreign.sqlite3", "another program's database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mFile);
    // Without this, a connection from the round before could answer for the file named next.
    RegistryKey::CloseDatabase();
    setenv("OSTRAVIN_REGISTRY", (dir / c.mFile).c_str(), 1);
    std::string reason;
    EXPECT_EQ(RegistryKey::CheckDatabase(reason), kRegistryResult_DatabaseUnavailable);
    EXPECT_NE(reason.find(c.mReason), std::string::npos) << reason;
  }
  RegistryKey::CloseDatabase();
  setenv("OSTRAVIN_REGISTRY", (dir / "fresh.sqlite3").c_str(), 1);
  // The reason is written on failure only.
  std::string reason = "untouched";
  EXPECT_EQ(RegistryKey::CheckDatabase(reason), kSuccess);
  EXPECT_EQ(reason, "untouched");
}

TEST(RegistryKey, TheScratchStoreServesWhileTheDatabaseCannotAndIsKeptApart) {
  std::string path = RegistryKey::GetDatabaseFilePath();
  // The regular database is unusable from the start, so whatever succeeds below is served by the
  // scratch store.
  std::ofstream(path, std::ios::binary) << std::string(4096, 'g');
  const auto kScratch = RegistryKey::Store::kScratch;

  RegistryKey key;
  ASSERT_EQ(key.Create(u"Ostravin/Cache", kScratch), kSuccess);
  EXPECT_EQ(key.GetStore(), kScratch);
  WriteSample(key);
  ExpectSample(key);
  RegistryKey sub;
  // No store is named here: a key created under a parent takes over the parent's store.
  ASSERT_EQ(sub.Create(key, u"Sub"), kSuccess);
  EXPECT_EQ(sub.GetStore(), kScratch);
  RegistryKey user;
  // Without a store argument the database is meant, and it must not fall back to scratch silently.
  EXPECT_EQ(user.Open(u"Ostravin/Cache"), kRegistryResult_DatabaseUnavailable);

  // A usable database does not see the scratch keys, nor they its.
  RegistryKey::CloseDatabase();
  setenv("OSTRAVIN_REGISTRY", (OstravinTest::MakeTempDir() / "fresh.sqlite3").c_str(), 1);
  EXPECT_EQ(user.Open(u"Ostravin/Cache"), kRegistryResult_NotFound);
  ASSERT_EQ(user.Create(u"Ostravin/Cache"), kSuccess);
  ASSERT_EQ(user.WriteInt32(u"ImpPriority", 3), kSuccess);
  // The scratch values outlive both CloseDatabase and the change of file. ImpPriority is still -5
  // here although the database now holds 3 under the same path.
  ExpectSample(key);
  int32_t number = 0;
  ASSERT_EQ(user.ReadInt32(u"ImpPriority", number), kSuccess);
  EXPECT_EQ(number, 3);

  // Removes the whole scratch tree from its top key, so key and sub both lose theirs, while the
  // key of the same path in the database stays.
  EXPECT_EQ(RegistryKey::DeleteKey(u"Ostravin", kScratch), kSuccess);
  EXPECT_EQ(key.ReadInt32(u"ImpPriority", number), kRegistryResult_NotFound);
  EXPECT_EQ(sub.Open(u"Ostravin/Cache/Sub", kScratch), kRegistryResult_NotFound);
  EXPECT_EQ(user.ReadInt32(u"ImpPriority", number), kSuccess);
}

TEST(RegistryKey, DamagedPagesGiveErrorsNotGarbage) {
  std::string path = RegistryKey::GetDatabaseFilePath();
  {
    RegistryKey key;
    ASSERT_EQ(key.Create(u"Ostravin/Damaged"), kSuccess);
    // 200 values of 3000 bytes make some 600000 bytes, which spreads the data over many pages
    // beyond the first.
    std::string big(3000, 'v');
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(key.WriteBinary(Name("value" + std::to_string(i)), big.data(), big.size()),
                kSuccess);
  }
  RegistryKey::CloseDatabase();
  std::string bytes = FileBytes(path);
  ASSERT_GT(bytes.size(), 16384u);
  // Keep the header page, overwrite the rest.
  for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = char(0xa5 ^ (i & 0xff));
  // With its first page intact the file still passes for a database. The damage shows only when
  // the tables are read, hence DatabaseError below and not DatabaseUnavailable.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  RegistryKey key;
  EXPECT_EQ(key.Open(u"Ostravin/Damaged"), kRegistryResult_DatabaseError);
  EXPECT_EQ(key.Create(u"Ostravin/Other"), kRegistryResult_DatabaseError);
  EXPECT_FALSE(key.IsOpen());
  // Neither the failed Open nor the failed Create may have tried to repair or rewrite the file.
  EXPECT_EQ(FileBytes(path), bytes);
}

TEST(RegistryKey, DefaultLocationFollowsTheConfigFolder) {
  auto dir = OstravinTest::MakeTempDir();
  // This variable takes precedence, so it has to go before the default location can be seen.
  unsetenv("OSTRAVIN_REGISTRY");
  setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
  EXPECT_EQ(RegistryKey::GetDatabaseFilePath(), (dir / "xdg/ostravin/registry.sqlite3").string());
  RegistryKey key;
  ASSERT_EQ(key.Create(u"Ostravin"), kSuccess);
  // Create also made the folders, as nothing below the temporary directory existed before.
  EXPECT_TRUE(std::filesystem::exists(dir / "xdg/ostravin/registry.sqlite3"));
  RegistryKey::CloseDatabase();

  // The XDG rules accept only absolute paths here, so a relative one counts as unset and the
  // location falls back to .config under HOME.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  setenv("HOME", (dir / "home").c_str(), 1);
  EXPECT_EQ(RegistryKey::GetDatabaseFilePath(),
            (dir / "home/.config/ostravin/registry.sqlite3").string());
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RegistryKey::GetDatabaseFilePath(),
            (dir / "home/.config/ostravin/registry.sqlite3").string());
}

TEST(RegistryKey, TwoProcessesWriteAtOnce) {
  RegistryKey setup;
  ASSERT_EQ(setup.Create(u"Ostravin/Shared"), kSuccess);
  RegistryKey::CloseDatabase();  // no connection may cross fork()

  constexpr int kWrites = 150;
  pid_t children[2];
  // Child 0 uses the numbers 0 to 149 and child 1 uses 1000 to 1149, so their keys do not overlap
  // and a lost write can be traced to its process.
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      bool ok = true;
      // Stops at the first failure. Since each write must succeed, one that meets the other
      // process's lock has to wait its turn and not return an error.
      for (int i = 0; i < kWrites && ok; ++i) {
        RegistryKey key;
        ok =
            key.Create(Name("Ostravin/Shared/Plugin" + std::to_string(c * 1000 + i))) == kSuccess &&
            key.WriteInt32(u"ImpPriority", c * 1000 + i) == kSuccess;
        // Both children also write into this one key, under different value names, so neither may
        // overwrite the other's value.
        RegistryKey shared;
        ok = ok && shared.Open(u"Ostravin/Shared") == kSuccess &&
             shared.WriteInt32(Name("writer" + std::to_string(c)), i) == kSuccess;
      }
      // _exit runs no destructors, so the connection is closed by hand first.
      RegistryKey::CloseDatabase();
      _exit(ok ? 0 : 1);
    }
  }
  // Both children must have ended before the results are read; an exit code of 1 means that one of
  // the writes failed.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kWrites; ++i) {
      RegistryKey key;
      // Starts at a value that no child writes.
      int32_t value = -1;
      ASSERT_EQ(key.Open(Name("Ostravin/Shared/Plugin" + std::to_string(c * 1000 + i))), kSuccess);
      ASSERT_EQ(key.ReadInt32(u"ImpPriority", value), kSuccess);
      EXPECT_EQ(value, c * 1000 + i);
    }
    int32_t last = -1;
    // setup was opened before CloseDatabase, yet still works: the object finds its key again over
    // a new connection.
    ASSERT_EQ(setup.ReadInt32(Name("writer" + std::to_string(c)), last), kSuccess);
    // Each child overwrites its own value in order, so the last index, 149, must remain.
    EXPECT_EQ(last, kWrites - 1);
  }
}

}  // namespace
