#include "AR/AudioWaveformQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace AR {

namespace {

class WaveformBuffer final : public ZNK::Object<IAudioWaveformBuffer> {
 public:
  std::vector<PeakList>& GetPeakLists() override { return mLists; }
  Pilvart::UTF16String GetUpdateStation() override {
    std::lock_guard lock(mLock);
    return mStation;
  }
  int32_t GetUpdateTag() override { return mTag.load(); }
  void SetUpdateTarget(const Pilvart::UTF16String& inStation, int32_t inTag) override {
    std::lock_guard lock(mLock);
    mStation = inStation;
    mTag.store(inTag);
  }
  uint32_t GetSizeFactor() override { return sizeof(PeakEntry); }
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
  std::atomic<bool> mWanted{true};
  std::atomic<int32_t> mCreatorValue{0};
};

struct QueueState {
  std::mutex mLock;
  std::condition_variable mWake;
  std::deque<AudioWaveformQueue::Job> mJobs;
  std::thread mThread;
  bool mShutdown = false;

  void Run() {
    std::unique_lock lock(mLock);
    for (;;) {
      mWake.wait(lock, [this] { return mShutdown || !mJobs.empty(); });
      if (mShutdown) return;
      AudioWaveformQueue::Job job = std::move(mJobs.front());
      mJobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
    }
  }
};

QueueState& State() {
  // Left alive at exit: a thread still held at static destruction would abort the process.
  static QueueState* sState = new QueueState;
  return *sState;
}

}  // namespace

ZNK::InterfaceRef<IAudioWaveformBuffer> AudioWaveformQueue::CreateAudioWaveformBuffer() {
  return ZNK::MakeObject<WaveformBuffer>();
}

bool AudioWaveformQueue::QueueJob(Job inJob) {
  QueueState& s = State();
  std::lock_guard lock(s.mLock);
  if (s.mShutdown || !inJob) return false;
  s.mJobs.push_back(std::move(inJob));
  if (!s.mThread.joinable()) s.mThread = std::thread([&s] { s.Run(); });
  s.mWake.notify_one();
  return true;
}

bool AudioWaveformQueue::QueueRequest(ZNK::InterfaceRef<ZNK::IThreadedQueueRequest> inRequest) {
  if (!inRequest) return false;
  return QueueJob([request = std::move(inRequest)] { request->Process(); });
}

void AudioWaveformQueue::Clear() {
  std::deque<Job> dropped;
  QueueState& s = State();
  std::lock_guard lock(s.mLock);
  dropped.swap(s.mJobs);
}

void AudioWaveformQueue::Shutdown() {
  QueueState& s = State();
  std::deque<Job> dropped;
  std::thread thread;
  {
    std::lock_guard lock(s.mLock);
    s.mShutdown = true;
    dropped.swap(s.mJobs);
    thread = std::move(s.mThread);
    s.mWake.notify_all();
  }
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
    thread.join();
  else if (thread.joinable())
    thread.detach();
}

bool AudioWaveformQueue::IsShutdown() {
  QueueState& s = State();
  std::lock_guard lock(s.mLock);
  return s.mShutdown;
}

size_t AudioWaveformQueue::GetPendingCount() {
  QueueState& s = State();
  std::lock_guard lock(s.mLock);
  return s.mJobs.size();
}

}  // namespace AR
