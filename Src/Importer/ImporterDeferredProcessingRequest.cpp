/*
 * Runs an importer's deferred indexing as a request. SetTarget stores a weak handle and a stream
 * index; Process resolves the handle only when it runs.
 */
#include "Importer/ImporterDeferredProcessingRequest.h"

#include "Importer/Importer.h"
#include "Importer/ImporterDeferredProcessing.h"
#include "ZNK/WeakReference.h"

namespace ML {

ZNK::InterfaceRef<ImporterDeferredProcessingRequest> ImporterDeferredProcessingRequest::Create() {
  return ZNK::MakeObject<ImporterDeferredProcessingRequest>();
}

void ImporterDeferredProcessingRequest::SetTarget(const ZNK::ReferenceBrokerHandle& inImporter,
                                                  int32_t inStreamIndex) {
  mImporter = inImporter;
  mStreamIndex = inStreamIndex;
}

void ImporterDeferredProcessingRequest::Process() {
  // Declared first so that it ends last: the importer is released before idleness is told.
  ImporterDeferredProcessing::ExecutionScope running;
  // Checked after the scope is counted, so Shutdown either waits for this request or is noticed
  // here.
  if (ImporterDeferredProcessing::IsShutdown()) return;
  ZNK::InterfaceRef<Importer> importer;
  {
    ZNK::LockedWeakReference resolved(mImporter);
    resolved.GetRef(importer);
  }
  // Null when the handle no longer resolves; the request then does nothing.
  if (importer) importer->RunDeferredIndexing(mStreamIndex);
}

}  // namespace ML
