#pragma once
// Registry keys and their typed values, kept in one SQLite database per user:
// OSTRAVIN_REGISTRY when set, else $XDG_CONFIG_HOME/ostravin/registry.sqlite3 (XDG_CONFIG_HOME
// defaulting to ~/.config). The process keeps one connection, opened at first use; several
// processes may read and write the same database at once.
//
// Keys are paths of names separated by '/' (a '\' separates too); key and value names
// compare without case for ASCII letters, as registry names do, and keep the case they
// were created with. A RegistryKey holds only its path: a key deleted meanwhile, by this
// process or another, answers kRegistryResult_NotFound. A connection must not cross fork():
// close it (CloseDatabase) before forking a child that uses the registry.
//
// Beside the user's database each process has a scratch store: empty at start, private to
// the process and gone at its exit. It holds what must not be lost within a run while the
// user's database cannot be used (a cache that is only a hint, for example).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Pilvart/Strings.h"
#include "ZNK/Result.h"

namespace ZNK {

constexpr Result kRegistryResult_NotFound = static_cast<Result>(0xa00d0001u);
// The value exists with another type than the one asked for.
constexpr Result kRegistryResult_WrongType = static_cast<Result>(0xa00d0002u);
// The value is longer than the caller's bound, or too long to store.
constexpr Result kRegistryResult_TooLarge = static_cast<Result>(0xa00d0003u);
// An empty or invalid key path or name (invalid UTF-16, NUL, over-long names).
constexpr Result kRegistryResult_BadName = static_cast<Result>(0xa00d0004u);
constexpr Result kRegistryResult_NotOpen = static_cast<Result>(0xa00d0005u);
// The database cannot be opened, or the file is not a registry database (a corrupt file
// is left as it is, never replaced).
constexpr Result kRegistryResult_DatabaseUnavailable = static_cast<Result>(0xa00d0006u);
// A statement failed: a damaged database, a full disk and the like.
constexpr Result kRegistryResult_DatabaseError = static_cast<Result>(0xa00d0007u);
// Another process held the database longer than the busy timeout.
constexpr Result kRegistryResult_Busy = static_cast<Result>(0xa00d0008u);
// The stored bytes do not fit the value's type (a damaged value).
constexpr Result kRegistryResult_BadData = static_cast<Result>(0xa00d0009u);

class RegistryKey {
 public:
  using UTF16String = Pilvart::UTF16String;

  enum class Store { kUser, kScratch };

  // Longest key name (one path element) and value name, in UTF-16 units.
  static constexpr size_t kMaxKeyNameUnits = 255;
  static constexpr size_t kMaxValueNameUnits = 16383;

  RegistryKey() = default;

  // An existing key.
  Result Open(const UTF16String& inPath, Store inStore = Store::kUser);
  // The key, created with every missing key above it.
  Result Create(const UTF16String& inPath, Store inStore = Store::kUser);
  // The same for a key below an open key, in the parent's store.
  Result Open(const RegistryKey& inParent, const UTF16String& inSubKeyPath);
  Result Create(const RegistryKey& inParent, const UTF16String& inSubKeyPath);
  void Close() { mPath.clear(); }
  bool IsOpen() const { return !mPath.empty(); }
  // The key's path as it was given ('/' separated).
  const UTF16String& GetPath() const { return mPath; }
  Store GetStore() const { return mStore; }

  // Writing replaces a value of any type. An empty name is the key's default value.
  Result WriteInt32(const UTF16String& inName, int32_t inValue);
  Result WriteBinary(const UTF16String& inName, const void* inData, size_t inBytes);
  Result WriteString(const UTF16String& inName, const UTF16String& inValue);

  // Reads leave the output untouched on every failure. Data longer than the caller's
  // bound answers kRegistryResult_TooLarge and is not loaded.
  Result ReadInt32(const UTF16String& inName, int32_t& outValue) const;
  Result ReadBinary(const UTF16String& inName, std::vector<uint8_t>& outData,
                    size_t inMaxBytes) const;
  Result ReadString(const UTF16String& inName, UTF16String& outValue, size_t inMaxUnits) const;

  Result DeleteValue(const UTF16String& inName);
  // A key with its values and every key below it.
  static Result DeleteKey(const UTF16String& inPath, Store inStore = Store::kUser);

  // The database file this process uses (or would use) now.
  static std::string GetDatabaseFilePath();
  // Opens the user's database unless it is open, and answers whether it can be used; when
  // it cannot, outReason says why (SQLite's message, or why the file is not ours).
  static Result CheckDatabase(std::string& outReason);
  // Closes the process's connection; the next operation opens the database again, taking
  // the file's location anew. Keys stay usable.
  static void CloseDatabase();

 private:
  UTF16String mPath;
  Store mStore = Store::kUser;
};

}  // namespace ZNK
