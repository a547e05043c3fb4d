/*
 * Keeps a tree of named keys with typed values in SQLite, either in a per-user file or in a
 * scratch database in memory. Reads and changes first check their path or name, then enter
 * WithDatabase, which locks the store, opens its connection if needed and runs the statements. An
 * open key is no more than a path and a store, so the key can be deleted in the meantime, and
 * writes to it then answer not found. Schema set-up, key creation and key deletion each run in one
 * transaction.
 */
#include "ZNK/RegistryKey.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "ZNK/Directory.h"
#include "ZNK/PathUtils.h"

namespace ZNK {
namespace {

using UTF16String = Pilvart::UTF16String;

// Marks a database as ours, so that a setting pointing at another program's database
// does not get our tables added to it.
constexpr int32_t kApplicationID = 0x4f535247;  // "OSRG"
constexpr int32_t kSchemaVersion = 1;
// How long SQLite retries a locked database before it reports busy. The store's mutex is held
// meanwhile, so other threads using the same store wait as well.
constexpr int kBusyTimeoutMilliseconds = 5000;

// The type column of a value.
enum class RegistryValueType : int32_t {
  // These numbers are stored in the type column, so renumbering them would make values already
  // written read back as the wrong type.
  kInt32 = 1,
  kBinary = 2,
  kString = 3,
};

// NOCASE makes paths and names match without regard to ASCII case. The data column has BLOB
// affinity, so integers and blobs stay as they were bound and typeof can tell them apart. No
// foreign key ties values to keys, which is why deleting a key has to clear both tables. The index
// on parent serves the walk down the tree.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys ("
    "  path TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,"
    "  parent TEXT NOT NULL COLLATE NOCASE) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys (parent);"
    "CREATE TABLE IF NOT EXISTS key_values ("
    "  key TEXT NOT NULL COLLATE NOCASE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB,"
    "  PRIMARY KEY (key, name)) WITHOUT ROWID;";

constexpr const char* kSelectKey = "SELECT 1 FROM keys WHERE path = ?1";
// An existing key is left as it is, with its first spelling, so creating a key twice succeeds.
constexpr const char* kInsertKey = "INSERT OR IGNORE INTO keys (path, parent) VALUES (?1, ?2)";
// The value goes in only while its key exists.
constexpr const char* kWriteValue =
    "INSERT OR REPLACE INTO key_values (key, name, type, data) "
    "SELECT path, ?2, ?3, ?4 FROM keys WHERE path = ?1";
// The data column is fetched only within the caller's bound.
constexpr const char* kReadValue =
    "SELECT type, typeof(data), length(data), CASE WHEN length(data) <= ?3 THEN data END "
    "FROM key_values WHERE key = ?1 AND name = ?2";
constexpr const char* kDeleteValue = "DELETE FROM key_values WHERE key = ?1 AND name = ?2";
// Collects the key and its descendants through the parent column, so deleting "a" takes "a/b"
// along but not "ab". A parent's path is always shorter than its child's, so the recursion ends
// without a check for repeats.
constexpr const char* kDeleteKeyValues =
    "WITH RECURSIVE tree(path) AS (SELECT path FROM keys WHERE path = ?1 "
    "  UNION ALL SELECT keys.path FROM keys JOIN tree ON keys.parent = tree.path) "
    "DELETE FROM key_values WHERE key IN (SELECT path FROM tree)";
constexpr const char* kDeleteKeys =
    "WITH RECURSIVE tree(path) AS (SELECT path FROM keys WHERE path = ?1 "
    "  UNION ALL SELECT keys.path FROM keys JOIN tree ON keys.parent = tree.path) "
    "DELETE FROM keys WHERE path IN (SELECT path FROM tree)";

Result ResultFromSQLite(int inCode) {
  // Connections report extended codes, whose low byte is the primary code. SQLITE_BUSY_SNAPSHOT,
  // for example, is 517, and 517 & 0xff gives 5, which is SQLITE_BUSY.
  switch (inCode & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return kSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kRegistryResult_Busy;
    case SQLITE_TOOBIG:
      return kRegistryResult_TooLarge;
    case SQLITE_NOTADB:
      return kRegistryResult_DatabaseUnavailable;
    default:
      return kRegistryResult_DatabaseError;
  }
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

// An explicit setting wins and is taken as it stands, then the XDG folder, then .config in the
// home folder. The result is empty only when no home folder is found, which Ensure reports as an
// unavailable database.
std::string DatabaseFilePath() {
  if (const char* path = std::getenv("OSTRAVIN_REGISTRY"); path && *path) return path;
  std::string config;
  // XDG: a relative setting is to be ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    config = xdg;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return config + "/ostravin/registry.sqlite3";
}

// A key path in its stored form: names joined by '/', or false for a path that names no
// key.
bool CanonicalKeyPath(const UTF16String& inPath, UTF16String& outPath) {
  if (!Pilvart::IsValidUTF16(inPath)) return false;
  outPath.clear();
  size_t start = 0;
  // The bound is inclusive so that an end position equal to the size still gives a last, empty
  // name and then stops. Empty names are skipped, so "/a//b\" becomes "a/b", while "" and "//"
  // leave nothing and are refused.
  while (start <= inPath.size()) {
    size_t end = inPath.find_first_of(u"/\\", start);
    if (end == UTF16String::npos) end = inPath.size();
    std::u16string_view name(inPath.data() + start, end - start);
    if (name.size() > RegistryKey::kMaxKeyNameUnits ||
        name.find(u'\0') != std::u16string_view::npos)
      return false;
    if (!name.empty()) {
      if (!outPath.empty()) outPath += u'/';
      outPath += name;
    }
    start = end + 1;
  }
  return !outPath.empty();
}

// An empty name passes. Names are bound as UTF-8, so malformed UTF-16 is refused here rather than
// converted.
bool ValidValueName(const UTF16String& inName) {
  return inName.size() <= RegistryKey::kMaxValueNameUnits &&
         inName.find(u'\0') == UTF16String::npos && Pilvart::IsValidUTF16(inName);
}

// The process's connection, with its prepared statements. Every use holds mMutex.
class Database {
 public:
  std::mutex mMutex;

  explicit Database(RegistryKey::Store inStore) : mStore(inStore) {}

  // Opens and prepares the connection unless that is already done. A failure leaves mDB null, so
  // the next call tries again from the start. The caller must hold mMutex.
  Result Ensure() {
    if (mDB) return kSuccess;
    // The tests for an empty message further on rely on this: they fill in SQLite's text only
    // where no more specific reason was set.
    mLastError.clear();
    std::string path = ":memory:";
    if (mStore == RegistryKey::Store::kUser) {
      path = DatabaseFilePath();
      if (path.empty()) {
        mLastError = "no home folder to keep it in";
        return kRegistryResult_DatabaseUnavailable;
      }
      // The outcome of making the folder is not examined here; if the folder is absent, the open
      // below fails and supplies the message.
      UTF16String folder = PathUtils::GetFullDirectoryPart(PathUtils::FromOSPath(path));
      if (!folder.empty()) Directory::ConstructDirectory(folder);
    }
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite usually hands out a connection even when opening fails. Its message has to be
      // copied before the close, and with no connection at all only the code can be turned into
      // text.
      mLastError = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close(db);
      return kRegistryResult_DatabaseUnavailable;
    }
    mDB = db;
    Result result = Prepare();
    if (Failed(result)) {
      // Read before Close, which discards the connection that holds the message.
      if (mLastError.empty()) mLastError = sqlite3_errmsg(mDB);
      Close();
    }
    return result;
  }

  // Why the last Ensure failed.
  const std::string& LastError() const { return mLastError; }

  void Close() {
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so these
    // go first. The cache must be emptied too, or a reopened connection would be handed statements
    // of the old one.
    for (auto& [sql, statement] : mStatements) sqlite3_finalize(statement);
    mStatements.clear();
    if (mDB) sqlite3_close(mDB);
    mDB = nullptr;
  }

  // A cached statement, reset and unbound, or null.
  sqlite3_stmt* Statement(const char* inSQL) {
    // The map compares addresses, not text, so callers pass the constants above. Resetting is left
    // to Bound, and two live Bounds on the same SQL would share one statement. A failed prepare is
    // not cached and is tried again next time.
    auto found = mStatements.find(inSQL);
    if (found != mStatements.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(mDB, inSQL, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
      sqlite3_finalize(statement);
      return nullptr;
    }
    mStatements.emplace(inSQL, statement);
    return statement;
  }

  // Fixed statements only (pragmas, schema, transactions), never with values in them.
  int Execute(const char* inSQL) { return sqlite3_exec(mDB, inSQL, nullptr, nullptr, nullptr); }

  // Leaves outValue alone on failure. The statement is finalized at once instead of cached, since
  // these queries run only while a connection is being set up.
  bool PragmaInteger(const char* inSQL, int64_t& outValue) {
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(mDB, inSQL, -1, &statement, nullptr) == SQLITE_OK &&
              sqlite3_step(statement) == SQLITE_ROW;
    if (ok) outValue = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return ok;
  }

  sqlite3* Handle() const { return mDB; }

 private:
  // Settings and schema of a freshly opened connection. A file that is not a database, or
  // is another program's, fails here and is left untouched.
  Result Prepare() {
    // Both settings come before the first statement, so that even the journal mode change waits
    // for a lock and reports detailed codes.
    sqlite3_extended_result_codes(mDB, 1);
    sqlite3_busy_timeout(mDB, kBusyTimeoutMilliseconds);
    // WAL lets readers go on while another process writes. Busy here means another
    // process is switching the mode at the same moment, which is as good.
    int rc = Execute("PRAGMA journal_mode = WAL");
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) return ResultFromSQLite(rc);
    if (rc = Execute("PRAGMA synchronous = NORMAL"); rc != SQLITE_OK) return ResultFromSQLite(rc);
    // Serialise first-time set-up between processes.
    if (rc = Execute("BEGIN IMMEDIATE"); rc != SQLITE_OK) return ResultFromSQLite(rc);
    Result result = CheckOrCreateSchema();
    if (Failed(result) && mLastError.empty()) mLastError = sqlite3_errmsg(mDB);
    // Tables, application id and schema version are committed together, so no other process sees a
    // half-made registry. If the commit fails, Ensure closes the connection, which also ends the
    // transaction.
    rc = Execute(Succeeded(result) ? "COMMIT" : "ROLLBACK");
    if (Succeeded(result) && rc != SQLITE_OK) result = ResultFromSQLite(rc);
    return result;
  }

  Result CheckOrCreateSchema() {
    int64_t objects = 0, applicationID = 0, version = 0;
    if (!PragmaInteger("SELECT count(*) FROM sqlite_schema", objects) ||
        !PragmaInteger("PRAGMA application_id", applicationID) ||
        !PragmaInteger("PRAGMA user_version", version))
      return kRegistryResult_DatabaseUnavailable;
    // No schema objects means a new database, which is set up here. Otherwise both numbers must
    // match exactly; there is no upgrade path from a different schema version.
    if (objects == 0) {
      int rc = Execute(kSchema);
      if (rc == SQLITE_OK) rc = Execute("PRAGMA application_id = 1330860615");  // kApplicationID
      if (rc == SQLITE_OK) rc = Execute("PRAGMA user_version = 1");             // kSchemaVersion
      return ResultFromSQLite(rc);
    }
    if (applicationID != kApplicationID || version != kSchemaVersion) {
      mLastError =
          applicationID != kApplicationID
              ? "the file is another program's database, not a registry"
              : "the registry was made by another version (schema " + std::to_string(version) + ")";
      return kRegistryResult_DatabaseUnavailable;
    }
    return kSuccess;
  }

  const RegistryKey::Store mStore;
  sqlite3* mDB = nullptr;
  std::map<const char*, sqlite3_stmt*> mStatements;
  std::string mLastError;
};

static_assert(kApplicationID == 1330860615 && kSchemaVersion == 1,
              "the pragmas above spell these numbers out");

Database& TheDatabase(RegistryKey::Store inStore = RegistryKey::Store::kUser) {
  // Never destroyed, only closed at exit: destructors of other statics may still use the
  // registry then (and simply open it again).
  static Database* sDatabase = [] {
    // Registered on the first call for either store. Neither object opens a connection until its
    // Ensure runs.
    std::atexit([] { RegistryKey::CloseDatabase(); });
    return new Database(RegistryKey::Store::kUser);
  }();
  // Never closed: closing would empty it.
  static Database* sScratch = new Database(RegistryKey::Store::kScratch);
  return inStore == RegistryKey::Store::kScratch ? *sScratch : *sDatabase;
}

// A prepared statement in use: reset and unbound when the scope ends.
class Bound {
 public:
  // The statement may be null if preparing failed, so callers test the Bound before they bind or
  // step.
  Bound(Database& inDatabase, const char* inSQL) : mStatement(inDatabase.Statement(inSQL)) {}
  ~Bound() {
    if (mStatement) {
      sqlite3_reset(mStatement);
      sqlite3_clear_bindings(mStatement);
    }
  }
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;

  explicit operator bool() const { return mStatement != nullptr; }
  sqlite3_stmt* operator*() const { return mStatement; }

  bool Text(int inIndex, const UTF16String& inText) {
    std::string text = Pilvart::UTF16to8(inText);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the converted text is
    // gone when this returns.
    return sqlite3_bind_text64(mStatement, inIndex, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8) == SQLITE_OK;
  }
  bool Int(int inIndex, int64_t inValue) {
    return sqlite3_bind_int64(mStatement, inIndex, inValue) == SQLITE_OK;
  }
  int BlobResult(int inIndex, const void* inData, size_t inBytes) {
    // Binding a null pointer would store NULL, whose typeof is "null", and RowBytes would later
    // reject the value as bad data. Any non-null address will do, as no byte is read from it.
    static const char kEmpty = 0;  // a zero-length blob, not NULL
    return sqlite3_bind_blob64(mStatement, inIndex, inBytes ? inData : &kEmpty, inBytes,
                               SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(mStatement); }

 private:
  sqlite3_stmt* mStatement;
};

// Runs inBody with the store's database open and locked.
template <typename Body>
Result WithDatabase(RegistryKey::Store inStore, Body&& inBody) {
  Database& database = TheDatabase(inStore);
  // Held until inBody returns. The mutex is not recursive, so a body must not call back into a
  // RegistryKey method that uses the same store.
  std::lock_guard<std::mutex> lock(database.mMutex);
  if (Result r = database.Ensure(); Failed(r)) return r;
  return inBody(database);
}

Result KeyExists(Database& inDatabase, const UTF16String& inPath) {
  Bound select(inDatabase, kSelectKey);
  if (!select || !select.Text(1, inPath)) return kRegistryResult_DatabaseError;
  int rc = select.Step();
  if (rc == SQLITE_ROW) return kSuccess;
  return rc == SQLITE_DONE ? kRegistryResult_NotFound : ResultFromSQLite(rc);
}

Result CreateKeys(Database& inDatabase, const UTF16String& inPath) {
  // Takes the write lock at the start, so that waiting for another writer happens here and not
  // halfway through the inserts.
  if (int rc = inDatabase.Execute("BEGIN IMMEDIATE"); rc != SQLITE_OK) return ResultFromSQLite(rc);
  Result result = kSuccess;
  // Creates each missing ancestor from the top down. For "a/b/c" the rows are ("a", ""), ("a/b",
  // "a") and ("a/b/c", "a/b"); on the last round end is npos, substr takes the whole path and the
  // loop breaks.
  for (size_t end = inPath.find(u'/');; end = inPath.find(u'/', end + 1)) {
    UTF16String path = inPath.substr(0, end);
    size_t slash = path.rfind(u'/');
    UTF16String parent = slash == UTF16String::npos ? UTF16String() : path.substr(0, slash);
    Bound insert(inDatabase, kInsertKey);
    if (!insert || !insert.Text(1, path) || !insert.Text(2, parent)) {
      result = kRegistryResult_DatabaseError;
      break;
    }
    if (int rc = insert.Step(); rc != SQLITE_DONE) {
      result = ResultFromSQLite(rc);
      break;
    }
    if (end == UTF16String::npos) break;
  }
  int rc = inDatabase.Execute(Succeeded(result) ? "COMMIT" : "ROLLBACK");
  if (Succeeded(result) && rc != SQLITE_OK) {
    // A commit that fails, for instance as busy, can leave the transaction open, and the next
    // BEGIN on this shared connection would then fail.
    inDatabase.Execute("ROLLBACK");
    result = ResultFromSQLite(rc);
  }
  return result;
}

Result WriteValue(RegistryKey::Store inStore, const UTF16String& inKey, const UTF16String& inName,
                  RegistryValueType inType, int64_t inInteger, const void* inData, size_t inBytes) {
  // An empty path is how a key that was never opened shows itself.
  if (inKey.empty()) return kRegistryResult_NotOpen;
  if (!ValidValueName(inName)) return kRegistryResult_BadName;
  return WithDatabase(inStore, [&](Database& database) -> Result {
    Bound write(database, kWriteValue);
    if (!write || !write.Text(1, inKey) || !write.Text(2, inName) || !write.Int(3, int32_t(inType)))
      return kRegistryResult_DatabaseError;
    int rc = inType == RegistryValueType::kInt32 ? sqlite3_bind_int64(*write, 4, inInteger)
                                                 : write.BlobResult(4, inData, inBytes);
    if (rc != SQLITE_OK) return ResultFromSQLite(rc);
    rc = write.Step();
    if (rc != SQLITE_DONE) return ResultFromSQLite(rc);
    // The insert selects its row from the keys table, so a key deleted since it was opened yields
    // no row and no change. That is not an SQLite error and shows only in this count.
    return sqlite3_changes(database.Handle()) > 0 ? kSuccess : kRegistryResult_NotFound;
  });
}

// Reads a value of type inType whose data is at most inMaxBytes long and hands the row
// to inTake, which answers the result.
template <typename Take>
Result ReadValue(RegistryKey::Store inStore, const UTF16String& inKey, const UTF16String& inName,
                 RegistryValueType inType, size_t inMaxBytes, Take&& inTake) {
  if (inKey.empty()) return kRegistryResult_NotOpen;
  if (!ValidValueName(inName)) return kRegistryResult_BadName;
  return WithDatabase(inStore, [&](Database& database) -> Result {
    Bound read(database, kReadValue);
    // SQLite integers are signed 64-bit, so a larger size_t limit is cut down to the int64_t
    // maximum instead of turning negative.
    int64_t bound = int64_t(std::min<size_t>(inMaxBytes, std::numeric_limits<int64_t>::max()));
    if (!read || !read.Text(1, inKey) || !read.Text(2, inName) || !read.Int(3, bound))
      return kRegistryResult_DatabaseError;
    int rc = read.Step();
    if (rc == SQLITE_DONE) return kRegistryResult_NotFound;
    if (rc != SQLITE_ROW) return ResultFromSQLite(rc);
    if (sqlite3_column_int64(*read, 0) != int64_t(inType)) return kRegistryResult_WrongType;
    // The row's pointers are valid only until the Bound resets the statement on leaving this
    // scope, so inTake has to copy what it wants to keep.
    return inTake(*read);
  });
}

bool ColumnIs(sqlite3_stmt* inRow, int inColumn, const char* inType) {
  const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(inRow, inColumn));
  return type && std::string_view(type) == inType;
}

// The bytes of a binary or string row within the bound; sets outResult otherwise.
bool RowBytes(sqlite3_stmt* inRow, size_t inMaxBytes, const uint8_t*& outData, size_t& outBytes,
              Result& outResult) {
  if (!ColumnIs(inRow, 1, "blob")) {
    outResult = kRegistryResult_BadData;
    return false;
  }
  int64_t length = sqlite3_column_int64(inRow, 2);
  // Has to come before the data is fetched: beyond the bound the query yields NULL in column 3,
  // which would otherwise look like a loading failure.
  if (length < 0 || uint64_t(length) > inMaxBytes) {
    outResult = kRegistryResult_TooLarge;
    return false;
  }
  // The pointer is fetched before the size, the order SQLite advises for blobs. A zero-length blob
  // gives a null pointer, so null counts as a failure only when there are bytes.
  outData = static_cast<const uint8_t*>(sqlite3_column_blob(inRow, 3));
  outBytes = size_t(sqlite3_column_bytes(inRow, 3));
  if (outBytes != size_t(length) || (outBytes > 0 && !outData)) {
    outResult = kRegistryResult_DatabaseError;  // out of memory while loading
    return false;
  }
  return true;
}

}  // namespace

Result RegistryKey::Open(const UTF16String& inPath, Store inStore) {
  UTF16String path;
  if (!CanonicalKeyPath(inPath, path)) return kRegistryResult_BadName;
  Result result =
      WithDatabase(inStore, [&](Database& database) { return KeyExists(database, path); });
  // The members change only on success, so a failed call leaves the key on whatever it had open
  // before.
  if (Succeeded(result)) {
    mPath = std::move(path);
    mStore = inStore;
  }
  return result;
}

Result RegistryKey::Create(const UTF16String& inPath, Store inStore) {
  UTF16String path;
  if (!CanonicalKeyPath(inPath, path)) return kRegistryResult_BadName;
  // Missing ancestors are created along with the key itself, all of them or none.
  Result result =
      WithDatabase(inStore, [&](Database& database) { return CreateKeys(database, path); });
  if (Succeeded(result)) {
    mPath = std::move(path);
    mStore = inStore;
  }
  return result;
}

Result RegistryKey::Open(const RegistryKey& inParent, const UTF16String& inSubKeyPath) {
  if (!inParent.IsOpen()) return kRegistryResult_NotOpen;
  UTF16String sub;
  // Checked on its own before joining. Otherwise a subkey path of "/" under "a" would join to
  // "a//", reduce to "a" and open the parent itself.
  if (!CanonicalKeyPath(inSubKeyPath, sub)) return kRegistryResult_BadName;
  return Open(inParent.mPath + u'/' + sub, inParent.mStore);
}

Result RegistryKey::Create(const RegistryKey& inParent, const UTF16String& inSubKeyPath) {
  if (!inParent.IsOpen()) return kRegistryResult_NotOpen;
  UTF16String sub;
  if (!CanonicalKeyPath(inSubKeyPath, sub)) return kRegistryResult_BadName;
  // The joined path is a new string and the store is passed by value, so inParent may be this same
  // key.
  return Create(inParent.mPath + u'/' + sub, inParent.mStore);
}

Result RegistryKey::WriteInt32(const UTF16String& inName, int32_t inValue) {
  return WriteValue(mStore, mPath, inName, RegistryValueType::kInt32, inValue, nullptr, 0);
}

Result RegistryKey::WriteBinary(const UTF16String& inName, const void* inData, size_t inBytes) {
  // A null pointer with zero bytes is allowed and stores an empty value.
  if (!inData && inBytes > 0) return kRegistryResult_BadData;
  return WriteValue(mStore, mPath, inName, RegistryValueType::kBinary, 0, inData, inBytes);
}

Result RegistryKey::WriteString(const UTF16String& inName, const UTF16String& inValue) {
  // Stored as UTF-16LE units, so that any text comes back exactly.
  std::vector<uint8_t> bytes;
  bytes.reserve(inValue.size() * 2);
  // The low byte goes first whatever the machine's byte order: U+20AC is stored as 0xAC, 0x20.
  // Unpaired surrogates are kept too, as the text never passes through UTF-8.
  for (char16_t unit : inValue) {
    bytes.push_back(uint8_t(unit & 0xff));
    bytes.push_back(uint8_t(unit >> 8));
  }
  return WriteValue(mStore, mPath, inName, RegistryValueType::kString, 0, bytes.data(),
                    bytes.size());
}

Result RegistryKey::ReadInt32(const UTF16String& inName, int32_t& outValue) const {
  // No bound: an integer's data is its number.
  return ReadValue(mStore, mPath, inName, RegistryValueType::kInt32,
                   std::numeric_limits<size_t>::max(), [&](sqlite3_stmt* inRow) {
                     if (!ColumnIs(inRow, 1, "integer")) return kRegistryResult_BadData;
                     int64_t value = sqlite3_column_int64(inRow, 3);
                     // SQLite holds 64-bit integers, so a number outside the int32_t range is
                     // reported as bad data instead of being cut off. outValue is then left
                     // untouched.
                     if (value < std::numeric_limits<int32_t>::min() ||
                         value > std::numeric_limits<int32_t>::max())
                       return kRegistryResult_BadData;
                     outValue = int32_t(value);
                     return kSuccess;
                   });
}

Result RegistryKey::ReadBinary(const UTF16String& inName, std::vector<uint8_t>& outData,
                               size_t inMaxBytes) const {
  return ReadValue(mStore, mPath, inName, RegistryValueType::kBinary, inMaxBytes,
                   [&](sqlite3_stmt* inRow) {
                     const uint8_t* data = nullptr;
                     size_t bytes = 0;
                     Result result = kSuccess;
                     if (!RowBytes(inRow, inMaxBytes, data, bytes, result)) return result;
                     outData.assign(data, data + bytes);
                     return kSuccess;
                   });
}

Result RegistryKey::ReadString(const UTF16String& inName, UTF16String& outValue,
                               size_t inMaxUnits) const {
  // Two bytes per unit; a limit whose double would overflow size_t becomes the largest size_t
  // instead of wrapping to a small one.
  size_t maxBytes = inMaxUnits > std::numeric_limits<size_t>::max() / 2
                        ? std::numeric_limits<size_t>::max()
                        : inMaxUnits * 2;
  return ReadValue(mStore, mPath, inName, RegistryValueType::kString, maxBytes,
                   [&](sqlite3_stmt* inRow) {
                     const uint8_t* data = nullptr;
                     size_t bytes = 0;
                     Result result = kSuccess;
                     if (!RowBytes(inRow, maxBytes, data, bytes, result)) return result;
                     // Half a unit cannot come from WriteString, so an odd length means damaged
                     // data.
                     if (bytes % 2 != 0) return kRegistryResult_BadData;
                     UTF16String text(bytes / 2, u'\0');
                     for (size_t i = 0; i < text.size(); ++i)
                       text[i] = char16_t(data[2 * i] | (uint16_t(data[2 * i + 1]) << 8));
                     outValue = std::move(text);
                     return kSuccess;
                   });
}

Result RegistryKey::DeleteValue(const UTF16String& inName) {
  if (mPath.empty()) return kRegistryResult_NotOpen;
  if (!ValidValueName(inName)) return kRegistryResult_BadName;
  return WithDatabase(mStore, [&](Database& database) -> Result {
    Bound erase(database, kDeleteValue);
    if (!erase || !erase.Text(1, mPath) || !erase.Text(2, inName))
      return kRegistryResult_DatabaseError;
    if (int rc = erase.Step(); rc != SQLITE_DONE) return ResultFromSQLite(rc);
    // Deleting a name that is not there succeeds in SQLite with no rows changed, which is reported
    // as not found.
    return sqlite3_changes(database.Handle()) > 0 ? kSuccess : kRegistryResult_NotFound;
  });
}

Result RegistryKey::DeleteKey(const UTF16String& inPath, Store inStore) {
  UTF16String path;
  if (!CanonicalKeyPath(inPath, path)) return kRegistryResult_BadName;
  return WithDatabase(inStore, [&](Database& database) -> Result {
    if (int rc = database.Execute("BEGIN IMMEDIATE"); rc != SQLITE_OK) return ResultFromSQLite(rc);
    Result result = kSuccess;
    int removedKeys = 0;
    // Values go first, because finding them walks the keys table, which the second statement
    // empties of this tree.
    for (const char* sql : {kDeleteKeyValues, kDeleteKeys}) {
      Bound erase(database, sql);
      if (!erase || !erase.Text(1, path)) {
        result = kRegistryResult_DatabaseError;
        break;
      }
      if (int rc = erase.Step(); rc != SQLITE_DONE) {
        result = ResultFromSQLite(rc);
        break;
      }
      // Overwritten in each round, so after the loop it holds the count of deleted keys, not of
      // values. Zero means that the key never existed, and the transaction is rolled back.
      removedKeys = sqlite3_changes(database.Handle());
    }
    if (Succeeded(result) && removedKeys == 0) result = kRegistryResult_NotFound;
    int rc = database.Execute(Succeeded(result) ? "COMMIT" : "ROLLBACK");
    if (Succeeded(result) && rc != SQLITE_OK) {
      database.Execute("ROLLBACK");
      result = ResultFromSQLite(rc);
    }
    return result;
  });
}

std::string RegistryKey::GetDatabaseFilePath() { return DatabaseFilePath(); }

// Opens the user's database if needed and gives the reason when that fails; outReason is untouched
// on success. The scratch store is not checked.
Result RegistryKey::CheckDatabase(std::string& outReason) {
  Database& database = TheDatabase();
  std::lock_guard<std::mutex> lock(database.mMutex);
  Result result = database.Ensure();
  if (Failed(result)) outReason = database.LastError();
  return result;
}

// Affects only the user's database. Open RegistryKey objects remain usable, since the next call
// through them opens the connection again.
void RegistryKey::CloseDatabase() {
  Database& database = TheDatabase();
  std::lock_guard<std::mutex> lock(database.mMutex);
  database.Close();
}

}  // namespace ZNK
