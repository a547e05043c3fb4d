#pragma once
// Waveform data and the queue that computes it. A waveform buffer holds, per channel, a
// list of peak entries {maximum, minimum} with 1.0 = 32,767. Waveform jobs run one at a
// time on the queue's own thread, started with the first job.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ZNK/Object.h"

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
};

class AudioWaveformQueue {
 public:
  using Job = std::function<void()>;

  static ZNK::InterfaceRef<IAudioWaveformBuffer> CreateAudioWaveformBuffer();

  // False (and the job dropped) once the queue is shut down.
  static bool QueueJob(Job inJob);
  // Drops the jobs that wait; a running job finishes.
  static void Clear();
  // Drops the waiting jobs, waits for the running one and ends the thread; later jobs are
  // refused.
  static void Shutdown();
  static bool IsShutdown();
  static size_t GetPendingCount();
};

}  // namespace AR
