#pragma once
// Lets two requests for the same media share one importer. The pool holds importers only
// weakly: an entry whose importer has died is dropped when a lookup meets it.

#include <cstddef>
#include <cstdint>
#include <map>

#include "BE/IMediaInfo.h"
#include "MF/BinaryData.h"
#include "OstravinSingleton.h"
#include "Pilvart/Strings.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/ReferenceBroker.h"

namespace ML {

struct IImporterPrivate;

// A process-wide singleton: reach it through GetImporterPool.
class ImporterPool final : public ZNKUnknown {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("9F39ECB8-F27C-4819-B50C-33C2CCBC29E9");
  static constexpr ZNK::Guid kIID = kClassID;

  using Preferences = std::map<Pilvart::UTF16String, Pilvart::UTF16String>;

  int32_t AddRef() override;
  int32_t Release() override;
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // The first live importer pooled under exactly this path whose private data equals
  // ioPrivateData, or, when ioPrivateData is not empty, whose creating request passed the
  // same private data in (ioPrivateData then becomes what that request ended up with). On a
  // match ioPreferences and outFlag take the entry's values. Empty when nothing matches.
  BE::MediaInfoRef FindImporter(const Pilvart::UTF16String& inPath, MF::BinaryData& ioPrivateData,
                                Preferences& ioPreferences, bool& outFlag);

  // Files the importer under its own path, and under its unique id when it has one (an id
  // already filed keeps its importer). An importer without weak references is not pooled.
  void AddImporter(const BE::MediaInfoRef& inImporter, const MF::BinaryData& inPrivateData,
                   const MF::BinaryData& inIncomingPrivateData, const Preferences& inPreferences,
                   bool inFlag);

  // Takes out the entries under inPath that refer to inImporter (its weak reference),
  // with their id entry; other importers of the path stay.
  void RemoveImporter(const Pilvart::UTF16String& inPath,
                      const ZNK::ReferenceBrokerHandle& inImporter);

  // The live importer filed under the id; empty when unknown or dead.
  BE::MediaInfoRef FindImporterByUniqueID(int32_t inUniqueID);

  // For diagnosis.
  struct EntryCounts {
    size_t mByPath = 0;
    size_t mByID = 0;
  };
  EntryCounts GetEntryCounts() const;

  // The pool's lock (recursive), taken by every operation above. No importer is released
  // while it is held, so no importer's destruction runs under it.
  static ZNK::CriticalSection& GetLock();

 private:
  friend class OstravinSingleton<ImporterPool>;

  struct Entry {
    ZNK::ReferenceBrokerHandle mImporter;
    Preferences mPreferences;
    bool mFlag = false;
    int32_t mUniqueID = 0;  // 0 and -1: none
    MF::BinaryData mPrivateData;
    MF::BinaryData mIncomingPrivateData;
  };
  using PathMap = std::multimap<Pilvart::UTF16String, Entry>;

  ImporterPool() = default;
  ~ImporterPool() override = default;
  ImporterPool(const ImporterPool&) = delete;
  ImporterPool& operator=(const ImporterPool&) = delete;

  static bool HasUniqueID(int32_t inUniqueID) { return inUniqueID != 0 && inUniqueID != -1; }
  // Erases the entry and the id entry that refers to the same importer.
  PathMap::iterator Erase(PathMap::iterator inEntry);

  PathMap mEntriesByPath;  // equal paths keep their insertion order
  std::map<int32_t, ZNK::ReferenceBrokerHandle> mEntriesByID;
};

extern template class OstravinSingleton<ImporterPool>;

namespace Ostravin {
ZNK::InterfaceRef<ImporterPool> GetImporterPoolSingleton();
ZNK::CriticalSection& GetImporterPoolSingletonLock();
}  // namespace Ostravin

// The importer pool, with a reference for the caller.
ZNK::InterfaceRef<ImporterPool> GetImporterPool();

}  // namespace ML
