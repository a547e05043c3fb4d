#include "Importer/Importer.h"

#include "Importer/ImporterPool.h"

namespace ML {

ZNK::Result Importer::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  void* found = nullptr;
  if (inIID == ZNKUnknown::kIID || inIID == BE::IMediaInfo::kIID)
    found = static_cast<BE::IMediaInfo*>(this);
  else if (inIID == ZNK::IWeakReferenceCapable::kIID)
    found = static_cast<ZNK::IWeakReferenceCapable*>(this);
  else if (inIID == IImporterPrivate::kIID)
    found = static_cast<IImporterPrivate*>(this);
  else if (inIID == kIID)
    found = this;
  *outInterface = found;
  if (!found) return ZNK::kInterfaceNotSupported;
  AddRef();
  return ZNK::kSuccess;
}

int32_t Importer::GetUniqueID() { return mUniqueID.load(std::memory_order_relaxed); }

void Importer::SetUniqueID(int32_t inUniqueID) {
  mUniqueID.store(inUniqueID, std::memory_order_relaxed);
}

void Importer::RemoveFromImporterPool(const Pilvart::UTF16String& inPath) {
  GetImporterPool()->RemoveImporter(inPath, GetWeakReference());
}

ZNK::Guid GetImporterImplementationID() { return Importer::kIID; }

void Importer::RunDeferredIndexing(int32_t) {}

}  // namespace ML
