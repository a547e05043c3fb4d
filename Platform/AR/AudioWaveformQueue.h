#pragma once
// Waveform data and the queue that computes it. A waveform buffer holds, per channel, a
// list of peak entries {maximum, minimum} with 1.0 = 32,767. Waveform jobs run one at a
// time on the queue's own thread, started with the first job; a job that throws is
// reported and the queue goes on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Pilvart/Strings.h"
#include "ZNK/IThreadedQueueRequest.h"
#include "ZNK/Object.h"
#include "ZNK/ThreadedWorkQueue.h"

namespace AR {

struct PeakEntry {
  int16_t mMax = 0;
  int16_t mMin = 0;
  friend bool operator==(const PeakEntry&, const PeakEntry&) = default;
};

struct IAudioWaveformBuffer : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("2C7E35D1-4B0F-4C5B-9E0A-6A8F1D3B5E21");
  using PeakList = std::vector<PeakEntry>;
  // One list per channel.
  virtual std::vector<PeakList>& GetPeakLists() = 0;

  // Where and with which tag the owner hears of progress (AudioWaveformUpdate).
  virtual Pilvart::UTF16String GetUpdateStation() = 0;
  virtual int32_t GetUpdateTag() = 0;
  virtual void SetUpdateTarget(const Pilvart::UTF16String& inStation, int32_t inTag) = 0;
  // Weight of one point in the owner's memory budget.
  virtual uint32_t GetSizeFactor() = 0;
  // The length of the first list (0 without lists).
  virtual uint32_t GetPointCount() = 0;
  virtual uint32_t GetFilledPointCount() = 0;
  virtual void SetFilledPointCount(uint32_t inCount) = 0;
  // Every point covers at least one sample frame.
  virtual bool IsMultiSample() = 0;
  virtual void SetMultiSample() = 0;
  // The owner declares the buffer done: nothing more is computed for it.
  virtual bool IsComplete() = 0;
  virtual void SetComplete(bool inComplete) = 0;
  // The source is still being made; the owner asks again later.
  virtual bool IsSourcePending() = 0;
  virtual void SetSourcePending(bool inPending) = 0;
  // False once the owner no longer needs the points: work on it stops.
  virtual bool IsWanted() = 0;
  virtual void SetWanted(bool inWanted) = 0;
  virtual int32_t GetCreatorValue() = 0;
  virtual void SetCreatorValue(int32_t inValue) = 0;
};

class AudioWaveformQueue {
 public:
  using Job = std::function<void()>;

  static ZNK::InterfaceRef<IAudioWaveformBuffer> CreateAudioWaveformBuffer();

  // The queue's own work queue (one thread); QueueJob and QueueRequest queue on it.
  static ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> GetQueue();

  // False (and the job dropped) once the queue is shut down.
  static bool QueueJob(Job inJob);
  // The request's Process on the queue's thread; false once the queue is shut down.
  static bool QueueRequest(ZNK::InterfaceRef<ZNK::IThreadedQueueRequest> inRequest);
  // True once the queue shuts down: running waveform work stops early.
  static bool IsAborted() { return IsShutdown(); }
  // Drops the jobs that wait; a running job finishes.
  static void Clear();
  // Drops the waiting jobs, waits for the running one and ends the thread; later jobs are
  // refused.
  static void Shutdown();
  static bool IsShutdown();
  static size_t GetPendingCount();
};

}  // namespace AR
