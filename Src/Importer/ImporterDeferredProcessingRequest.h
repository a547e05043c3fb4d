#pragma once
// One deferred-indexing job: an importer, held weakly, and the stream to index.

#include <cstdint>

#include "ZNK/IThreadedQueueRequest.h"
#include "ZNK/Object.h"
#include "ZNK/ReferenceBroker.h"

namespace ML {

class ImporterDeferredProcessingRequest : public ZNK::Object<ZNK::IThreadedQueueRequest> {
 public:
  static ZNK::InterfaceRef<ImporterDeferredProcessingRequest> Create();

  // The importer is held weakly: a queued job never keeps an importer alive.
  void SetTarget(const ZNK::ReferenceBrokerHandle& inImporter, int32_t inStreamIndex);

  // Runs the importer's deferred indexing unless deferred processing was shut down or the
  // importer has gone.
  void Process() override;

 private:
  ZNK::ReferenceBrokerHandle mImporter;
  int32_t mStreamIndex = 0;
};

}  // namespace ML
