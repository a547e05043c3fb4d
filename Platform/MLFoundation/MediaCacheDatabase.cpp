/*
 * Stores and finds cache file paths in a SQLite table keyed by document, content state, stream and
 * key. Each lookup or registration opens its own connection, which checks or creates the database,
 * then prepares, binds and steps one statement and closes everything on return. What calls share
 * in memory is the fault reporting: a set of paths already reported and a counter. Faults go
 * through the connection's Fail, while an ordinary miss is returned without a report.
 */
#include "MLFoundation/MediaCacheDatabase.h"

#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <set>
#include <string>

#include "BE/CacheSettings.h"
#include "Pilvart/Debug.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/Object.h"

namespace ML {

namespace {

// Marks the database as ours: a file without it that holds tables belongs to someone else.
constexpr int32_t kApplicationID = 0x4F43'4644;
// How long SQLite keeps retrying while another connection holds a conflicting lock, before the
// statement fails as busy.
constexpr int kBusyMilliseconds = 5000;

// Atomic because it is read without the lock under which it is raised.
std::atomic<uint32_t> sReportedFaults{0};

// Keyed by path alone: a second fault in the same file stays silent even when its reason differs,
// and does not raise the count.
void ReportOnce(const std::string& inPath, const std::string& inWhy) {
  static std::mutex sLock;
  static std::set<std::string> sReported;
  std::lock_guard lock(sLock);
  if (!sReported.insert(inPath).second) return;
  ++sReportedFaults;
  Pilvart::debug::Trace("MediaCache", "media cache database " + inPath +
                                          " is not usable and is left alone: " + inWhy);
  fprintf(stderr, "ostravin: media cache database %s is not usable (%s); conforming anew\n",
          inPath.c_str(), inWhy.c_str());
}

// One database handle for the length of one call. Open must succeed before Get is used. The
// destructor also covers a failed Open, since SQLite usually leaves a handle to close even then,
// and closing null does nothing.
class Connection {
 public:
  ~Connection() { sqlite3_close_v2(mDb); }
  // False (reported) when the file is not a usable database of ours.
  bool Open() {
    Pilvart::UTF16String folder;
    if (ZNK::Failed(
            BE::GetCacheSettings().GetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, folder)))
      return false;
    // No separator is put between the two, so the folder has to end with one.
    mPath = Pilvart::UTF16to8(folder) + kMediaCacheDatabaseFileName;
    if (sqlite3_open_v2(mPath.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      return Fail(mDb ? sqlite3_errmsg(mDb) : "cannot open");
    sqlite3_busy_timeout(mDb, kBusyMilliseconds);
    int32_t application = 0, tables = 0;
    // Opening does not yet read the file, so these queries are the first to notice one that is not
    // a database.
    if (!QueryInt("PRAGMA application_id", application) ||
        !QueryInt("SELECT count(*) FROM sqlite_master", tables))
      return Fail(sqlite3_errmsg(mDb));
    // Only an ID of 0 with no tables counts as new; an ID of 0 with tables falls through to the
    // refusal below. BEGIN IMMEDIATE takes the write lock at once, so a second process waits, then
    // finds the table present and writes the same ID again.
    if (application == 0 && tables == 0) {
      // A new file: make it ours. Another process may do the same at once.
      if (!Exec("BEGIN IMMEDIATE") ||
          !Exec("CREATE TABLE IF NOT EXISTS entries (document TEXT NOT NULL, content TEXT NOT "
                "NULL, stream INTEGER NOT NULL, key TEXT NOT NULL, media TEXT NOT NULL, path "
                "TEXT NOT NULL, PRIMARY KEY (document, content, stream, key))") ||
          !Exec("PRAGMA application_id = " + std::to_string(kApplicationID)) || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        return Fail(sqlite3_errmsg(mDb));
      }
      application = kApplicationID;
    }
    if (application != kApplicationID) return Fail("made by another program");
    return true;
  }

  sqlite3* Get() const { return mDb; }
  // The result is false in every case, so Open can report and return in one statement.
  bool Fail(const std::string& inWhy) {
    ReportOnce(mPath, inWhy);
    return false;
  }

 private:
  bool Exec(const std::string& inSql) {
    return sqlite3_exec(mDb, inSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Leaves outValue unchanged on failure; the statement is finalized whether or not it gave a row.
  bool QueryInt(const char* inSql, int32_t& outValue) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(mDb, inSql, -1, &statement, nullptr) != SQLITE_OK) return false;
    const bool ok = sqlite3_step(statement) == SQLITE_ROW;
    if (ok) outValue = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return ok;
  }

  sqlite3* mDb = nullptr;
  std::string mPath;
};

// Owns one prepared statement; test it with operator bool before binding. It has to be declared
// after its Connection so that it is finalized before the handle closes.
class Statement {
 public:
  Statement(sqlite3* inDb, const char* inSql) {
    if (sqlite3_prepare_v2(inDb, inSql, -1, &mStatement, nullptr) != SQLITE_OK)
      mStatement = nullptr;
  }
  ~Statement() { sqlite3_finalize(mStatement); }
  explicit operator bool() const { return mStatement != nullptr; }
  void Bind(int inIndex, const std::string& inText) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once; callers pass temporary strings that are
    // gone before Step runs.
    sqlite3_bind_text(mStatement, inIndex, inText.data(), int(inText.size()), SQLITE_TRANSIENT);
  }
  void Bind(int inIndex, int64_t inValue) { sqlite3_bind_int64(mStatement, inIndex, inValue); }
  int Step() { return sqlite3_step(mStatement); }
  sqlite3_stmt* Get() const { return mStatement; }

 private:
  sqlite3_stmt* mStatement = nullptr;
};

// Has no fields, so simultaneous calls on one object do not disturb each other.
class MediaCacheDatabaseImpl final : public ZNK::Object<IMediaCacheDatabase> {
 public:
  ZNK::Result Lookup(const ZNK::Guid& inDocumentID, const ZNK::Guid& inContentStateID,
                     uint32_t inStreamIndex, const Pilvart::UTF16String& inKey,
                     Pilvart::UTF16String& outPath) override {
    Connection connection;
    if (!connection.Open()) return ZNK::kGenericFailure;
    Statement s(connection.Get(),
                "SELECT path FROM entries WHERE document = ?1 AND content = ?2 AND stream = ?3 "
                "AND key = ?4");
    // The comma expression reports the fault first and then yields the failure code.
    if (!s) return connection.Fail(sqlite3_errmsg(connection.Get())), ZNK::kGenericFailure;
    s.Bind(1, inDocumentID.AsUTF8String());
    s.Bind(2, inContentStateID.AsUTF8String());
    s.Bind(3, int64_t(inStreamIndex));
    s.Bind(4, Pilvart::UTF16to8(inKey));
    const int step = s.Step();
    // No row is a plain miss and is not reported. The four columns form the primary key, so there
    // is at most one row and a single step is enough.
    if (step == SQLITE_DONE) return ZNK::kGenericFailure;
    if (step != SQLITE_ROW)
      return connection.Fail(sqlite3_errmsg(connection.Get())), ZNK::kGenericFailure;
    // The text belongs to the statement and is valid only until that is stepped again or
    // finalized, so it is converted before returning. The length is asked for after the text, so
    // that it counts the UTF-8 bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.Get(), 0));
    const int bytes = sqlite3_column_bytes(s.Get(), 0);
    // The file is outside input: a path no system call would take is no entry.
    if (!text || bytes <= 0 || bytes >= PATH_MAX) return ZNK::kGenericFailure;
    outPath = Pilvart::UTF8to16(std::string_view(text, size_t(bytes)));
    return ZNK::kSuccess;
  }

  void Register(const ZNK::Guid& inDocumentID, const ZNK::Guid& inContentStateID,
                const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
                const Pilvart::UTF16String& inKey, const Pilvart::UTF16String& inFilePath,
                int32_t) override {
    // Lookup would refuse an empty path anyway, so none is stored.
    if (inFilePath.empty()) return;
    Connection connection;
    if (!connection.Open()) return;
    Statement s(connection.Get(),
                "INSERT OR REPLACE INTO entries (document, content, stream, key, media, path) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!s) {
      connection.Fail(sqlite3_errmsg(connection.Get()));
      return;
    }
    s.Bind(1, inDocumentID.AsUTF8String());
    s.Bind(2, inContentStateID.AsUTF8String());
    s.Bind(3, int64_t(inStreamIndex));
    s.Bind(4, Pilvart::UTF16to8(inKey));
    // Stored but not part of the key: registering the same document, content, stream and key from
    // another media path replaces the row.
    s.Bind(5, Pilvart::UTF16to8(inMediaPath));
    s.Bind(6, Pilvart::UTF16to8(inFilePath));
    if (s.Step() != SQLITE_DONE) connection.Fail(sqlite3_errmsg(connection.Get()));
  }
};

}  // namespace

namespace MediaCacheDatabase {

void RegisterClass() {
  ZNK::ClassFactory::RegisterZNKClass(
      ZNK::Guid(std::string_view(kMediaCacheDatabaseClassIDText)), "kMediaCacheDatabaseClassID",
      "MediaCacheDatabase",
      [](ZNK::InterfaceRef<ZNKUnknown>& outObject) {
        outObject = ZNK::InterfaceRef<ZNKUnknown>(ZNK::MakeObject<MediaCacheDatabaseImpl>());
      },
      ZNKGetClassCategories);
}

// Counts distinct paths, not failed calls: two bad files that fail three times each give 2.
uint32_t GetReportedFaultCount() { return sReportedFaults.load(); }

}  // namespace MediaCacheDatabase

}  // namespace ML
