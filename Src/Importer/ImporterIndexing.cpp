// Deferred indexing: a plug-in asks for work on its file after the import; a second
// importer of the file (the deferred twin) runs it on the deferred-media-processing queue
// and tells the importer that asked when the plug-in wants its media info read again.

#include "Importer/Importer.h"
#include "Importer/ImporterDeferredProcessing.h"
#include "Importer/ImporterDeferredProcessingRequest.h"
#include "Importer/ImporterMessages.h"
#include "Importer/Ostravin.h"
#include "Importer/UnquietPeriodGuard.h"
#include "SDK/ImporterDeferredProcessing.h"
#include "ZNK/StationUtils.h"

namespace ML {
namespace {

void QueueIndexingRequest(Importer& inTarget, int32_t inIndex) {
  ZNK::InterfaceRef<ImporterDeferredProcessingRequest> request =
      ImporterDeferredProcessingRequest::Create();
  request->SetTarget(inTarget.GetWeakReference(), inIndex);
  if (ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> queue = GetDeferredMediaProcessingQueue())
    queue->QueueRequest(ZNK::InterfaceRef<ZNK::IThreadedQueueRequest>(request));
}

void PostIndexing(const ZNK::Message& inMessage) {
  ZNK::StationUtils::PostMessageToUIThread(kStationConformedAudio, inMessage, false);
}

}  // namespace

void Importer::QueueDeferredProcessing(int32_t inIndex, int32_t) {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::QueueDeferredProcessing");
  if (mIsDeferredTwin) {
    QueueIndexingRequest(*this, inIndex);
    return;
  }
  if (mDeferredTwin || !mNotifyStation.Get().empty()) {
    if (ImporterRef twin{mDeferredTwin}) QueueIndexingRequest(*twin, inIndex);
    return;
  }
  BE::MediaInfoRef made;
  GetDeferredTwin(made);
  ImporterRef twin{made};
  if (!twin) return;
  mDeferredTwin = made;
  twin->mNotifyStation = mStation;
}

ZNK::Result Importer::RunDeferredIndexing(int32_t inStreamIndex) {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::RunDeferredIndexing");
  if (ImporterDeferredProcessing::IsShutdown()) return kMLResult_Cancelled;
  ZNK::Result result = kMLResult_Success;
  ImporterDeferredProcessingRecord record = {};
  if (mIsDeferredTwin) {
    // The index comes from the plug-in: a group this importer lacks runs nothing.
    ImporterInstanceRef instance = GetInstance(inStreamIndex);
    if (!instance) return kMLResult_Failed;
    Pilvart::UTF16String name;
    Instance0().GetInstanceString(name);

    PostIndexing(IndexingStarted(name));
    mIndexingActive = true;
    do {
      ImporterDeferredProcessing::BlockWhilePaused();
      record.progress = -1.0f;
      record.more = 0;
      {
        UnquietPeriodGuard period(instance);
        if (period.Succeeded()) {
          record.privateData = instance->GetPrivateData();
          result = instance->DoDeferredProcessing(MF::BinaryData(), &record);
        } else {
          result = period.GetResult();
        }
      }
      if (record.progress >= 0.0f) PostIndexing(IndexingProgress(name, record.progress));
      if (ZNK::Failed(result)) PostIndexing(IndexingFailed(name, result));
      if (ImporterDeferredProcessing::IsShutdown()) result = kMLResult_Cancelled;
    } while (ZNK::Succeeded(result) && record.more != 0);
    if (mIndexingActive) {
      PostIndexing(IndexingFinished(name));
      mIndexingActive = false;
    }
  }
  if (ZNK::Succeeded(result) && record.refresh == 1)
    ZNK::StationUtils::PostMessageToUIThread(mNotifyStation, IndexingRefreshMessage(false), false);
  return result;
}

void Importer::PostIndexingRefresh() {
  ZNK::StationUtils::PostMessageToUIThread(mStation, IndexingRefreshMessage(true), false);
}

void Importer::HandleIndexingRefresh(bool inClearPending) {
  // Only the flag: ending the pending state this way tells nobody.
  if (inClearPending) mPending.store(false);
  RefreshMediaInfo();
  ZNK::StationUtils::PostMessageToUIThread(
      kStationImporterProcessNotification,
      ImporterIndexingComplete(ImporterPrivateRef(static_cast<IImporterPrivate*>(this))), false);
}

}  // namespace ML
