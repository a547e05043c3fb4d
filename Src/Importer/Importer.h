#pragma once
// The importer object of a media file: the base of the host's importer classes.

#include <atomic>
#include <cstdint>

#include "BE/IMediaInfo.h"
#include "Importer/IImporterPrivate.h"
#include "Importer/ResultCodes.h"
#include "Pilvart/Strings.h"
#include "ZNK/WeakReference.h"

namespace ML {

// Reference counting and the weak-reference block come from the concrete classes.
class Importer : public BE::IMediaInfo, public ZNK::IWeakReferenceCapable, public IImporterPrivate {
 public:
  // The implementation ID: a query for it answers the object itself as an Importer.
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("BF7C0E58-488E-4211-9DAD-8A71D808748F");

  int32_t AddRef() override = 0;
  int32_t Release() override = 0;
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // Read without a lock: the factory sets it once, before others can reach the importer.
  int32_t GetUniqueID() override;
  void SetUniqueID(int32_t inUniqueID);

  // Background indexing of one stream for a plug-in that asked for it; runs on the
  // deferred-media-processing queue. The base indexes nothing.
  virtual void RunDeferredIndexing(int32_t inStreamIndex);

  // Translations between plug-in error numbers and result codes (exported as free functions
  // in Importer/ResultCodes.h for host applications).
  static std::int32_t ImporterErrorToZNKResult(std::int32_t inImporterError) {
    return ::ML::ImporterErrorToZNKResult(inImporterError);
  }
  static std::int32_t ImporterErrorFromZNKResult(std::int32_t inResult) {
    return ::ML::ImporterErrorFromZNKResult(inResult);
  }

 protected:
  Importer() = default;
  ~Importer() override = default;
  Importer(const Importer&) = delete;
  Importer& operator=(const Importer&) = delete;

  // Takes this importer's own entry out of the importer pool, leaving any other importer
  // of the same path pooled. Safe from the concrete class's destructor.
  void RemoveFromImporterPool(const Pilvart::UTF16String& inPath);

 private:
  std::atomic<int32_t> mUniqueID{-1};
};

using ImporterRef = ZNK::InterfaceRef<Importer>;

ZNK::Guid GetImporterImplementationID();

}  // namespace ML
