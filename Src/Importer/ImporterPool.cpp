#include "Importer/ImporterPool.h"

#include <utility>
#include <vector>

#include "Importer/FindImporterByImporterID.h"
#include "Importer/IImporterPrivate.h"
#include "ZNK/WeakReference.h"

namespace ML {

template class OstravinSingleton<ImporterPool>;

namespace {

// Strong references taken while the pool's lock is held. Declared before the lock, so
// they are released after it: an importer whose other holders let go meanwhile is
// destroyed outside the lock (its destruction closes plug-ins, posts messages and comes
// back to the pool).
using KeepAlive = std::vector<ZNK::InterfaceRef<ZNKUnknown>>;

BE::MediaInfoRef Resolve(const ZNK::ReferenceBrokerHandle& inImporter, KeepAlive& ioKeepAlive) {
  ZNK::InterfaceRef<ZNKUnknown> object;
  {
    ZNK::LockedWeakReference locked(inImporter);
    locked.GetRef(object);
  }
  if (!object) return {};
  ioKeepAlive.push_back(object);
  return BE::MediaInfoRef(object);
}

}  // namespace

int32_t ImporterPool::AddRef() { return OstravinSingleton<ImporterPool>::AddRef(); }

int32_t ImporterPool::Release() { return OstravinSingleton<ImporterPool>::Release(); }

ZNK::Result ImporterPool::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  if (inIID != ZNKUnknown::kIID && inIID != kClassID) {
    *outInterface = nullptr;
    return ZNK::kInterfaceNotSupported;
  }
  *outInterface = this;
  AddRef();
  return ZNK::kSuccess;
}

ZNK::CriticalSection& ImporterPool::GetLock() {
  // Never destroyed: importers released by other statics at exit still come back here.
  static ZNK::CriticalSection* sLock = new ZNK::CriticalSection;
  return *sLock;
}

ImporterPool::PathMap::iterator ImporterPool::Erase(PathMap::iterator inEntry) {
  const Entry& entry = inEntry->second;
  if (HasUniqueID(entry.mUniqueID)) {
    auto byID = mEntriesByID.find(entry.mUniqueID);
    if (byID != mEntriesByID.end() && byID->second == entry.mImporter) mEntriesByID.erase(byID);
  }
  return mEntriesByPath.erase(inEntry);
}

BE::MediaInfoRef ImporterPool::FindImporter(const Pilvart::UTF16String& inPath,
                                            MF::BinaryData& ioPrivateData,
                                            Preferences& ioPreferences, bool& outFlag) {
  KeepAlive keepAlive;
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterPool::FindImporter");
  auto [it, end] = mEntriesByPath.equal_range(inPath);
  while (it != end) {
    BE::MediaInfoRef importer = Resolve(it->second.mImporter, keepAlive);
    if (!importer) {
      it = Erase(it);
      continue;
    }
    const Entry& entry = it->second;
    bool match = ioPrivateData == entry.mPrivateData;
    if (!match && !ioPrivateData.IsEmpty() && ioPrivateData == entry.mIncomingPrivateData) {
      // The request gets what a setup made of the same input.
      ioPrivateData = entry.mPrivateData;
      match = true;
    }
    if (match) {
      if (&ioPreferences != &entry.mPreferences) ioPreferences = entry.mPreferences;
      outFlag = entry.mFlag;
      return importer;
    }
    ++it;
  }
  return {};
}

void ImporterPool::AddImporter(const BE::MediaInfoRef& inImporter,
                               const MF::BinaryData& inPrivateData,
                               const MF::BinaryData& inIncomingPrivateData,
                               const Preferences& inPreferences, bool inFlag) {
  // The importer is asked before the lock is taken: its own operations may take its locks,
  // which come before the pool's.
  ZNK::InterfaceRef<ZNK::IWeakReferenceCapable> capable(inImporter);
  if (!capable) return;
  Entry entry;
  entry.mImporter = capable->GetWeakReference();
  if (entry.mImporter.IsNull()) return;
  entry.mPreferences = inPreferences;
  entry.mFlag = inFlag;
  if (ZNK::InterfaceRef<IImporterPrivate> importerPrivate{inImporter})
    entry.mUniqueID = importerPrivate->GetUniqueID();
  entry.mPrivateData = inPrivateData;
  entry.mIncomingPrivateData = inIncomingPrivateData;
  Pilvart::UTF16String path = inImporter->GetFilePath();

  ZNK::CriticalSectionLock lock(GetLock(), "ImporterPool::AddImporter");
  if (HasUniqueID(entry.mUniqueID)) mEntriesByID.try_emplace(entry.mUniqueID, entry.mImporter);
  mEntriesByPath.emplace(std::move(path), std::move(entry));
}

void ImporterPool::RemoveImporter(const Pilvart::UTF16String& inPath,
                                  const ZNK::ReferenceBrokerHandle& inImporter) {
  if (inImporter.IsNull()) return;
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterPool::RemoveImporter");
  auto [it, end] = mEntriesByPath.equal_range(inPath);
  while (it != end) {
    if (it->second.mImporter == inImporter)
      it = Erase(it);
    else
      ++it;
  }
}

BE::MediaInfoRef ImporterPool::FindImporterByUniqueID(int32_t inUniqueID) {
  KeepAlive keepAlive;
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterPool::FindImporterByUniqueID");
  auto byID = mEntriesByID.find(inUniqueID);
  if (byID == mEntriesByID.end()) return {};
  BE::MediaInfoRef importer = Resolve(byID->second, keepAlive);
  // A dead importer's path entry goes when a lookup of its path meets it.
  if (!importer) mEntriesByID.erase(byID);
  return importer;
}

ImporterPool::EntryCounts ImporterPool::GetEntryCounts() const {
  ZNK::CriticalSectionLock lock(GetLock(), "ImporterPool::GetEntryCounts");
  return {mEntriesByPath.size(), mEntriesByID.size()};
}

namespace Ostravin {

ZNK::InterfaceRef<ImporterPool> GetImporterPoolSingleton() {
  return OstravinSingleton<ImporterPool>::Get();
}

ZNK::CriticalSection& GetImporterPoolSingletonLock() {
  return OstravinSingleton<ImporterPool>::GetLock();
}

}  // namespace Ostravin

ZNK::InterfaceRef<ImporterPool> GetImporterPool() { return Ostravin::GetImporterPoolSingleton(); }

ZNK::InterfaceRef<IImporterPrivate> FindImporterByImporterID(int32_t inImporterID) {
  return ZNK::InterfaceRef<IImporterPrivate>(
      GetImporterPool()->FindImporterByUniqueID(inImporterID));
}

}  // namespace ML
