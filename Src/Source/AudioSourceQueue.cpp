/*
 * Runs queued sources one at a time: Enqueue adds a request and one work item, and the work queue
 * then calls Process, which takes the front request and steps it through Run. A source is tracked
 * as waiting in mPending or running in mCurrent, both changed under mLock. Pausing blocks Run
 * between steps, while the stop flag turns the next step into a cancel. Shutdown raises that flag,
 * cancels the waiting sources itself and then waits on mIdle for the running one.
 */
#include "Source/AudioSourceQueue.h"

#include <vector>

#include "AR/AudioWaveformQueue.h"
#include "Importer/Ostravin.h"
#include "MLFoundation/GlobalWorkQueue.h"
#include "ZNK/StationUtils.h"

namespace ML {

template class OstravinSingleton<AudioSourceQueue>;

namespace {
// 1 while conformation is aborted, process-wide.
std::atomic<int32_t> sConformationAborted{0};
}  // namespace

ZNK::Result AudioSourceQueueRequest::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (outInterface && inIID == kIID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return Object::QueryInterface(inIID, outInterface);
}

bool AudioSourceQueueRequest::IsSame(const AudioSourceQueueRequest* inOther) const {
  if (inOther == this) return true;
  if (!inOther || !mSource || !inOther->mSource) return false;
  // Interface pointers to one object can differ, so the sources are compared by their ZNKUnknown
  // identity.
  return mSource->GetUnknown() == inOther->mSource->GetUnknown();
}

AudioSourceQueue::AudioSourceQueue() : mWorkQueue(sDeferredMediaProcessingQueue.Get()) {}

AudioSourceQueue::~AudioSourceQueue() = default;

ZNK::Result AudioSourceQueue::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  // The cast decides which base's pointer the caller gets; ZNKUnknown is answered through
  // IAudioSourceQueue to keep one identity.
  if (inIID == ZNK::IThreadedQueueRequest::kIID)
    *outInterface = static_cast<ZNK::IThreadedQueueRequest*>(this);
  else if (inIID == IAudioSourceQueue::kIID || inIID == ZNKUnknown::kIID)
    *outInterface = static_cast<IAudioSourceQueue*>(this);
  else if (inIID == kClassID)
    *outInterface = this;
  else {
    *outInterface = nullptr;
    return ZNK::kInterfaceNotSupported;
  }
  AddRef();
  return ZNK::kSuccess;
}

// Either call, pausing or resuming, also clears the stop flag of a non-final shut-down, so the
// queue steps sources again.
void AudioSourceQueue::Pause(bool inPause) {
  // A final shut-down is not undone by a pause or resume.
  if (!mFinalShutdown.load()) mStopFlag.store(0);
  std::lock_guard lock(mRunLock);
  mRunAllowed = !inPause;
  mRunChanged.notify_all();
}

void AudioSourceQueue::PostConformationInitStarted() {
  ZNK::StationUtils::PostMessageToUIThread(kStationConformedAudio, AudioConformationInitStarted(),
                                           false);
}

void AudioSourceQueue::PostConformationInitEnded() {
  ZNK::StationUtils::PostMessageToUIThread(kStationConformedAudio, AudioConformationInitEnded(),
                                           false);
}

void AudioSourceQueue::SetConformationAborted(bool inAborted) {
  sConformationAborted.store(inAborted ? 1 : 0);
}

bool AudioSourceQueue::IsConformationAborted() const {
  int32_t expected = 1;
  // Exchanging 1 for 1 reads the flag without changing it.
  return sConformationAborted.compare_exchange_strong(expected, 1);
}

// Process takes at most one request per work item, so each request added to mPending needs one
// call here.
void AudioSourceQueue::QueueWork() {
  if (!mWorkQueue) throw ZNK::NullInterfaceException();
  mWorkQueue->QueueRequest(static_cast<ZNK::IThreadedQueueRequest*>(this));
}

// A source already waiting keeps its place even with inAtFront; MoveRequestToFront is what
// reorders it.
void AudioSourceQueue::Enqueue(const AudioSourceImplRef& inSource, bool inAtFront) {
  RequestRef request = ZNK::MakeObject<AudioSourceQueueRequest>(inSource);
  bool inserted = false;
  {
    ZNK::CriticalSectionLock lock(mLock, "AudioSourceQueue::Enqueue");
    if (request->IsSame(mCurrent.Get())) {
      // Its run may be ending already: run it again afterwards.
      mRequeueCurrent = true;
      mRequeueAtFront = mRequeueAtFront || inAtFront;
      return;
    }
    for (const RequestRef& r : mPending)
      if (request->IsSame(r.Get())) return;
    if (inAtFront)
      mPending.push_front(request);
    else
      mPending.push_back(request);
    inserted = true;
  }
  if (inserted) QueueWork();
}

// The running step is not interrupted, only its rerun is dropped. The work item stays queued, and
// Process does nothing if it finds the list empty.
void AudioSourceQueue::RemoveRequest(const AudioSourceImplRef& inSource) {
  RequestRef removed;
  AudioSourceQueueRequest probe(inSource);
  ZNK::CriticalSectionLock lock(mLock, "AudioSourceQueue::RemoveRequest");
  if (probe.IsSame(mCurrent.Get())) mRequeueCurrent = false;
  for (auto it = mPending.begin(); it != mPending.end(); ++it)
    if (probe.IsSame(it->Get())) {
      removed = *it;
      mPending.erase(it);
      break;
    }
}

void AudioSourceQueue::MoveRequestToFront(const AudioSourceImplRef& inSource) {
  AudioSourceQueueRequest probe(inSource);
  ZNK::CriticalSectionLock lock(mLock, "AudioSourceQueue::MoveRequestToFront");
  for (auto it = mPending.begin(); it != mPending.end(); ++it)
    if (probe.IsSame(it->Get())) {
      RequestRef r = *it;
      mPending.erase(it);
      mPending.push_front(r);
      return;
    }
}

bool AudioSourceQueue::WaitForRunAllowed() {
  std::unique_lock lock(mRunLock);
  mRunChanged.wait(lock, [this] { return mRunAllowed || mStopFlag.load() != 0; });
  return mStopFlag.load() == 0;
}

void AudioSourceQueue::Run(const RequestRef& inRequest) {
  const AudioSourceImplRef& source = inRequest->GetSource();
  if (!source) throw ZNK::NullInterfaceException();
  // Shutdown also comes through here for the waiting requests, which are cancelled without a step.
  if (mStopFlag.load()) {
    source->CancelIfIdle();
    return;
  }
  for (;;) {
    if (source->IsStopped() || mStopFlag.load()) {
      source->CancelIfIdle();
      return;
    }
    if (!WaitForRunAllowed()) continue;  // stopped while paused: cancelled above
    // A step returns 1 while there is more to do, also when it backed off from another step; any
    // other result ends the run.
    if (source->Step(false, ZNK::ImmutableString()) != 1) return;
  }
}

void AudioSourceQueue::Process() {
  // Reset comes before the request is taken; otherwise Shutdown could find mIdle set although a
  // request had just left the list.
  mIdle.Reset();
  RequestRef request;
  {
    ZNK::CriticalSectionLock lock(mLock, "AudioSourceQueue::Process");
    if (!mPending.empty()) {
      request = mPending.front();
      mPending.pop_front();
      mCurrent = request;
      mRequeueCurrent = false;
      mRequeueAtFront = false;
    }
  }
  if (request) {
    try {
      Run(request);
    } catch (...) {
      // The source's failure is its own business; the queue goes on with the next.
    }
  }
  bool requeue = false;
  {
    ZNK::CriticalSectionLock lock(mLock, "AudioSourceQueue::Process");
    // Checked in the same locked section that clears mCurrent, so an Enqueue either sets the flag
    // in time or finds the source no longer running and adds it itself.
    if (request && mRequeueCurrent && !mStopFlag.load()) {
      if (mRequeueAtFront)
        mPending.push_front(request);
      else
        mPending.push_back(request);
      requeue = true;
    }
    mRequeueCurrent = false;
    mCurrent = nullptr;
  }
  mIdle.Set();
  if (requeue) QueueWork();
}

void AudioSourceQueue::Shutdown(bool inFinal) {
  mStopFlag.store(1);
  if (inFinal) mFinalShutdown.store(true);
  {
    // The lock makes sure a waiter that has just tested the stop flag is already asleep when the
    // notification comes.
    std::lock_guard lock(mRunLock);
    mRunChanged.notify_all();
  }
  if (inFinal)
    AR::AudioWaveformQueue::Shutdown();
  else
    AR::AudioWaveformQueue::Clear();
  std::deque<RequestRef> taken;
  RequestRef current;
  {
    ZNK::CriticalSectionLock lock(mLock, "AudioSourceQueue::Shutdown");
    taken.swap(mPending);
    current = mCurrent;
    mRequeueCurrent = false;
  }
  for (const RequestRef& r : taken) {
    // Run cancels this one on the queue's thread when its loop sees the stop flag.
    if (r->IsSame(current.Get())) continue;
    try {
      Run(r);
    } catch (...) {
    }
  }
  // Process sets mIdle only after its run has ended, so a call from within a step would wait for
  // itself.
  mIdle.Wait(-1);
}

std::deque<AudioSourceImplRef> AudioSourceQueue::GetPendingSources() {
  ZNK::CriticalSectionLock lock(mLock, "AudioSourceQueue::GetPendingSources");
  std::deque<AudioSourceImplRef> out;
  for (const RequestRef& r : mPending) out.push_back(r->GetSource());
  return out;
}

AudioSourceImplRef AudioSourceQueue::GetCurrentSource() {
  ZNK::CriticalSectionLock lock(mLock, "AudioSourceQueue::GetCurrentSource");
  return mCurrent ? mCurrent->GetSource() : AudioSourceImplRef();
}

ZNK::InterfaceRef<AudioSourceQueue> GetAudioSourceQueue() {
  return OstravinSingleton<AudioSourceQueue>::Get();
}

void CreateAudioSourceQueueInstance(ZNK::InterfaceRef<ZNKUnknown>& outObject) {
  ZNK::InterfaceRef<AudioSourceQueue> queue = GetAudioSourceQueue();
  // The same cast as in QueryInterface, so both hand out one identity pointer.
  outObject = ZNK::InterfaceRef<ZNKUnknown>(static_cast<IAudioSourceQueue*>(queue.Get()));
}

}  // namespace ML
