#include "AR/AudioWaveformQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace AR {

namespace {

class WaveformBuffer final : public ZNK::Object<IAudioWaveformBuffer> {
 public:
  std::vector<PeakList>& GetPeakLists() override { return mLists; }

 private:
  std::vector<PeakList> mLists;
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
