#pragma once
// The process-wide queue of audio sources with background work (conforming, rendering,
// peak building). One source at a time runs on the deferred-media-processing work queue,
// step after step until it is done, failed or aborted. The queue pauses and resumes, holds
// the process-wide conformation-abort flag, and at shut-down cancels what waits and waits
// for what runs.
//
// Threads: host threads enqueue, remove, reorder, pause and shut down; Process and the
// steps run on the work queue's thread. The lock guards the request list and the running
// request only and is never held while a step runs. Cancels go through the source's
// CancelIfIdle, so they never overlap its step.
//
// Beyond the plain list: a source enqueued again while its run is ending is run again
// afterwards (a quick stop and start is not lost); a final shut-down stays shut down, and
// a paused queue's waiting run ends when the queue shuts down.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "OstravinSingleton.h"
#include "Source/AudioSourceImpl.h"
#include "WaitableEvent.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/IThreadedQueueRequest.h"
#include "ZNK/MessageImpl.h"
#include "ZNK/ThreadedWorkQueue.h"

namespace ML {

struct IAudioSourceQueue : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("FE66652C-5788-450A-8E3D-87D5B21C2B86");
  virtual void Pause(bool inPause) = 0;
  virtual void PostConformationInitStarted() = 0;
  virtual void PostConformationInitEnded() = 0;
  virtual void SetConformationAborted(bool inAborted) = 0;
  virtual void Shutdown(bool inFinal) = 0;
};

class AudioConformationInitStarted : public ZNK::MessageImpl<AudioConformationInitStarted> {
 public:
  static constexpr char kMessageTypeName[] = "ML::AudioConformationInitStarted";
};
class AudioConformationInitEnded : public ZNK::MessageImpl<AudioConformationInitEnded> {
 public:
  static constexpr char kMessageTypeName[] = "ML::AudioConformationInitEnded";
};

// One queued source.
class AudioSourceQueueRequest final : public ZNK::Object<ZNKUnknown> {
 public:
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("138E34AC-8FF7-41E5-9C42-2E34749D99D4");
  explicit AudioSourceQueueRequest(AudioSourceImplRef inSource) : mSource(std::move(inSource)) {}
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;
  const AudioSourceImplRef& GetSource() const { return mSource; }
  // The same object, or two requests of the same source.
  bool IsSame(const AudioSourceQueueRequest* inOther) const;

 private:
  AudioSourceImplRef mSource;
};

class AudioSourceQueue final : public IAudioSourceQueue, public ZNK::IThreadedQueueRequest {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("98D6AF31-5723-4DAC-BD9F-6F5AE621C369");

  int32_t AddRef() override { return OstravinSingleton<AudioSourceQueue>::AddRef(); }
  int32_t Release() override { return OstravinSingleton<AudioSourceQueue>::Release(); }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // IAudioSourceQueue
  void Pause(bool inPause) override;
  void PostConformationInitStarted() override;
  void PostConformationInitEnded() override;
  void SetConformationAborted(bool inAborted) override;
  void Shutdown(bool inFinal) override;

  // ZNK::IThreadedQueueRequest: runs the front request.
  void Process() override;

  // For the sources.
  void Enqueue(const AudioSourceImplRef& inSource, bool inAtFront);
  void RemoveRequest(const AudioSourceImplRef& inSource);
  void MoveRequestToFront(const AudioSourceImplRef& inSource);
  bool IsConformationAborted() const;

  // For tests: the waiting sources, front first, and the running one.
  std::deque<AudioSourceImplRef> GetPendingSources();
  AudioSourceImplRef GetCurrentSource();

 private:
  friend class OstravinSingleton<AudioSourceQueue>;
  AudioSourceQueue();
  ~AudioSourceQueue() override;

  using RequestRef = ZNK::InterfaceRef<AudioSourceQueueRequest>;
  void Run(const RequestRef& inRequest);
  // False when the queue stopped while waiting.
  bool WaitForRunAllowed();
  void QueueWork();

  std::deque<RequestRef> mPending;
  RequestRef mCurrent;
  bool mRequeueCurrent = false;  // guarded by mLock
  bool mRequeueAtFront = false;  // guarded by mLock
  ZNK::CriticalSection mLock;
  // Run-allowed: a flag under its own mutex, so a wait also ends on shut-down.
  std::mutex mRunLock;
  std::condition_variable mRunChanged;
  bool mRunAllowed = true;  // guarded by mRunLock
  WaitableEvent mIdle{true};
  std::atomic<int32_t> mStopFlag{0};
  std::atomic<bool> mFinalShutdown{false};
  ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> mWorkQueue;
};

extern template class OstravinSingleton<AudioSourceQueue>;

// The queue singleton, with a reference for the caller.
ZNK::InterfaceRef<AudioSourceQueue> GetAudioSourceQueue();
// The class creator of kAudioSourceQueueClassID: the singleton as ZNKUnknown.
void CreateAudioSourceQueueInstance(ZNK::InterfaceRef<ZNKUnknown>& outObject);

}  // namespace ML
