/*
 * Provides the shared waveform buffer and a process-wide, single-threaded queue for the work that
 * fills it. QueueJob wraps a function in a JobRequest, while QueueRequest passes on a ready
 * request; both end up in the work queue that GetQueue creates on first use. The buffer's flags
 * and counters are atomic, so the owner and the working thread can exchange progress and
 * cancellation while a job runs.
 */
#include "AR/AudioWaveformQueue.h"

#include <atomic>
#include <mutex>

namespace AR {

namespace {

class WaveformBuffer final : public ZNK::Object<IAudioWaveformBuffer> {
 public:
  // Hands out the lists themselves without a lock, so callers must not resize them while another
  // thread uses them.
  std::vector<PeakList>& GetPeakLists() override { return mLists; }
  Pilvart::UTF16String GetUpdateStation() override {
    // A string can't be read while another thread assigns it, hence the lock; the caller gets its
    // own copy.
    std::lock_guard lock(mLock);
    return mStation;
  }
  int32_t GetUpdateTag() override { return mTag.load(); }
  void SetUpdateTarget(const Pilvart::UTF16String& inStation, int32_t inTag) override {
    std::lock_guard lock(mLock);
    mStation = inStation;
    mTag.store(inTag);
  }
  // 4 bytes, for two 16-bit peaks.
  uint32_t GetSizeFactor() override { return sizeof(PeakEntry); }
  // Reads the size of the list, not the progress; mFilled is set separately.
  uint32_t GetPointCount() override { return mLists.empty() ? 0 : uint32_t(mLists[0].size()); }
  uint32_t GetFilledPointCount() override { return mFilled.load(); }
  void SetFilledPointCount(uint32_t inCount) override { mFilled.store(inCount); }
  bool IsMultiSample() override { return mMultiSample.load(); }
  void SetMultiSample() override { mMultiSample.store(true); }
  bool IsComplete() override { return mComplete.load(); }
  void SetComplete(bool inComplete) override { mComplete.store(inComplete); }
  bool IsSourcePending() override { return mPending.load(); }
  void SetSourcePending(bool inPending) override { mPending.store(inPending); }
  bool IsWanted() override { return mWanted.load(); }
  void SetWanted(bool inWanted) override { mWanted.store(inWanted); }
  int32_t GetCreatorValue() override { return mCreatorValue.load(); }
  void SetCreatorValue(int32_t inValue) override { mCreatorValue.store(inValue); }

 private:
  std::vector<PeakList> mLists;
  std::mutex mLock;
  Pilvart::UTF16String mStation;
  std::atomic<int32_t> mTag{0};
  std::atomic<uint32_t> mFilled{0};
  std::atomic<bool> mMultiSample{false};
  std::atomic<bool> mComplete{false};
  std::atomic<bool> mPending{false};
  // Starts true so that work on a new buffer runs until the owner withdraws it; a waveform request
  // checks this before it waits to try again.
  std::atomic<bool> mWanted{true};
  std::atomic<int32_t> mCreatorValue{0};
};

// A job as a request of the queue.
class JobRequest final : public ZNK::Object<ZNK::IThreadedQueueRequest> {
 public:
  explicit JobRequest(AudioWaveformQueue::Job inJob) : mJob(std::move(inJob)) {}
  void Process() override { mJob(); }

 private:
  AudioWaveformQueue::Job mJob;
};

}  // namespace

// The static is initialised once even when several threads arrive together. After Shutdown the
// same queue is still returned, not a new one.
ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> AudioWaveformQueue::GetQueue() {
  // Left alive at exit: a thread still held at static destruction would abort the process.
  static auto* sQueue =
      new ZNK::InterfaceRef<ZNK::ThreadedWorkQueue>(ZNK::ThreadedWorkQueue::Create(1));
  return *sQueue;
}

ZNK::InterfaceRef<IAudioWaveformBuffer> AudioWaveformQueue::CreateAudioWaveformBuffer() {
  return ZNK::MakeObject<WaveformBuffer>();
}

bool AudioWaveformQueue::QueueJob(Job inJob) {
  // An empty std::function would throw when Process calls it, so it is refused here.
  if (!inJob) return false;
  return ZNK::Succeeded(GetQueue()->QueueRequest(ZNK::MakeObject<JobRequest>(std::move(inJob))));
}

bool AudioWaveformQueue::QueueRequest(ZNK::InterfaceRef<ZNK::IThreadedQueueRequest> inRequest) {
  return ZNK::Succeeded(GetQueue()->QueueRequest(inRequest));
}

void AudioWaveformQueue::Clear() { GetQueue()->Clear(); }

void AudioWaveformQueue::Shutdown() { GetQueue()->Shutdown(); }

bool AudioWaveformQueue::IsShutdown() { return GetQueue()->IsShutdown(); }

size_t AudioWaveformQueue::GetPendingCount() { return GetQueue()->GetPendingCount(); }

}  // namespace AR
