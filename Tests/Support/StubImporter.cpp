/*
 * Builds importers whose interface answers a test can switch off, and counts the live ones;
 * queries and destruction run the test's hook before the stub's own work.
 */
#include "Support/StubImporter.h"

#include <utility>

namespace OstravinTest {

std::atomic<int> StubImporter::sLive{0};

ZNK::InterfaceRef<StubImporter> StubImporter::Create(Pilvart::UTF16String inPath,
                                                     int32_t inUniqueID) {
  return Create(std::move(inPath), inUniqueID, Options{});
}

ZNK::InterfaceRef<StubImporter> StubImporter::Create(Pilvart::UTF16String inPath,
                                                     int32_t inUniqueID, Options inOptions) {
  auto importer = ZNK::MakeWeakObject<StubImporter>(std::move(inPath), inOptions);
  importer->SetUniqueID(inUniqueID);
  return importer;
}

StubImporter::StubImporter(Pilvart::UTF16String inPath, Options inOptions)
    : mPath(std::move(inPath)), mOptions(inOptions) {
  ++sLive;
}

StubImporter::~StubImporter() {
  // The hook runs before the pool removal and before the count drops, so LiveCount() called inside
  // it still includes this object.
  if (mOnDestroy) mOnDestroy();
  if (mOptions.mRemovesItself) RemoveFromImporterPool(mPath);
  --sLive;
}

ZNK::Result StubImporter::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (mOnQuery) mOnQuery(inIID);
  // With mWeakCapable false, a query for IWeakReferenceCapable ends here with a null output; other
  // IDs still reach the base class.
  if ((!mOptions.mWeakCapable && inIID == ZNK::IWeakReferenceCapable::kIID) ||
      (!mOptions.mHasPrivate && inIID == ML::IImporterPrivate::kIID)) {
    if (outInterface) *outInterface = nullptr;
    return ZNK::kInterfaceNotSupported;
  }
  return Importer::QueryInterface(inIID, outInterface);
}

}  // namespace OstravinTest
