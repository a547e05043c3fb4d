#pragma once
// The base of the host's audio sources: the format (channel type and count, rate,
// duration), the cut into blocks of 65,536 frames, the block cache, the error and progress
// state, the peak file, and the link to the audio source queue that runs the subclasses'
// background work one step at a time.
//
// Threads: host threads read and start, stop or prioritise processing; the queue's thread
// calls Step and CancelIfIdle; the media manager may purge the block cache from any
// thread. The step-entry counter keeps two steps of one source, and a cancel and a step,
// from overlapping. The block cache is lock-free.
//
// Results: Init 0x20070000, or kMLResult_AudioSourceReadFailed for a duration too long to
// cut into blocks; ProcessSynchronously 0, the stored error, or kMLResult_Cancelled.

#include <atomic>
#include <cstdint>

#include "AR/AudioBuffer.h"
#include "AR/IAudioSource.h"
#include "MF/IAbort.h"
#include "MF/ISource.h"
#include "MF/MediaVector.h"
#include "Pilvart/Strings.h"
#include "Source/AudioBufferHandle.h"
#include "Source/AudioPeakFile.h"
#include "ZNK/FrameRate.h"
#include "ZNK/ImmutableString.h"
#include "ZNK/MessageImpl.h"
#include "ZNK/Time.h"
#include "ZNK/WeakReference.h"

namespace ML {

class AudioSourceQueue;

inline constexpr uint32_t kAudioBlockFrames = 65536;
// Longer sources are refused: their block cache alone would take too much memory.
inline constexpr uint64_t kMaxAudioBlockCount = 1u << 20;

// Posted to the step's station when a source fails.
class AudioSourceError : public ZNK::MessageImpl<AudioSourceError> {
 public:
  static constexpr char kMessageTypeName[] = "ML::AudioSourceError";
  AudioSourceError(ZNK::Result inError, Pilvart::UTF16String inPath)
      : mError(inError), mPath(std::move(inPath)) {}
  ZNK::Result mError;
  Pilvart::UTF16String mPath;
};

class AudioSourceImpl : public ZNK::WeakObject<MF::ISource, AR::IAsyncAudioSource, AR::IAudioSource,
                                               AR::IAudioSourceFile, ZNK::IWeakReferenceCapable> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("CA1988F2-F106-4288-A4A8-799AE1809B0B");
  // Queries for the class ID reach the implementation from any of its interfaces.
  static constexpr ZNK::Guid kIID = kClassID;

  using BlockCache = MF::MediaVector<AudioBufferHandle>;
  using BlockEntry = BlockCache::Entry;

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // Own operations.
  virtual int32_t Step(bool inAbort, const ZNK::ImmutableString& inStation) = 0;
  virtual ZNK::ImmutableString GetStationName() { return {}; }
  virtual void MarkFinished() = 0;
  virtual void CancelProcessing() = 0;
  virtual uint32_t GetStreamIndex() { return 0; }
  virtual bool NeedsProcessing() { return true; }

  // MF::ISource
  ZNK::Time GetDuration() override { return mDuration; }
  int32_t GetMediaKind() override { return MF::kMediaKind_Ordinary; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;

  // AR::IAudioSource
  ZNK::FrameRate GetFrameRate() override { return mFrameRate; }
  int32_t GetChannelType() override { return mChannelType; }
  int32_t GetSampleType() override { return AR::kSampleType_Float32; }
  // A waveform over this source (Audio/AudioWaveform).
  void CreateWaveform(ZNK::InterfaceRef<AR::IAudioWaveform>& outWaveform) override;

  // AR::IAudioSourceFile: the processing operations.
  ZNK::Result GetError() override { return mError.load(); }
  ZNK::Time GetProcessedTime() override { return ZNK::Time::FromTicks(mProcessedTicks.load()); }
  void StartProcessing() override;
  void StopProcessing() override;
  void PrioritizeProcessing() override;
  void MoveToFrontIfPending() override;
  ZNK::Result ProcessSynchronously(ZNK::InterfaceRef<MF::IAbort> inAbort,
                                   const ZNK::ImmutableString& inStation) override;

  // Fixes the format and makes an empty block cache (sized later with Resize).
  ZNK::Result Init(int32_t inChannelType, const ZNK::FrameRate& inRate,
                   const ZNK::Time& inDuration);
  // Stores a failure, marks the source finished and, with a station, posts AudioSourceError.
  void SetError(ZNK::Result inError, const ZNK::ImmutableString& inStation);
  // A new peak file for this source, started; nothing is written to disk.
  void CreatePeakFile(const Pilvart::UTF16String& inPath, const ZNK::Guid& inContentGuid);
  ZNK::Time GetPeakTime() const { return ZNK::Time::FromTicks(mPeakTicks.load()); }
  bool IsStopped() const { return mStopped.load(); }
  // The queue's cancel: only when no step runs.
  void CancelIfIdle();

  uint32_t GetChannelCount() const { return mChannelCount; }
  uint32_t GetBlockCount() const { return mBlockCount; }
  const ZNK::InterfaceRef<BlockCache>& GetBlockCache() const { return mBlockCache; }
  const AudioPeakFileRef& GetPeakFile() const { return mPeakFile; }

  // How long a step that finds another step running backs off; tests replace the wait.
  using BackOffFunction = void (*)(uint32_t inMilliseconds);
  static BackOffFunction SetStepBackOffForTesting(BackOffFunction inFunction);

 protected:
  AudioSourceImpl();
  ~AudioSourceImpl() override;

  // Holds the step-entry count for a scope, so a step that throws still leaves.
  class StepEntry {
   public:
    explicit StepEntry(AudioSourceImpl& inSource)
        : mSource(inSource), mFirst(inSource.mStepEntryCount.fetch_add(1) + 1 == 1) {}
    ~StepEntry() { mSource.mStepEntryCount.fetch_sub(1); }
    StepEntry(const StepEntry&) = delete;
    StepEntry& operator=(const StepEntry&) = delete;
    // False when another step was already running.
    bool IsFirst() const { return mFirst; }

   private:
    AudioSourceImpl& mSource;
    bool mFirst;
  };
  // The back-off of a step that found another running: waits 50 ms; the step returns 1.
  static void BackOff();
  // Until no other step runs; the caller's own entry keeps new steps backing off meanwhile.
  void WaitForStep();

  void SetProcessedTime(const ZNK::Time& inTime) { mProcessedTicks.store(inTime.GetTicks()); }
  void SetPeakTime(const ZNK::Time& inTime) { mPeakTicks.store(inTime.GetTicks()); }
  void ClearError() { mError.store(kSuccessResult); }

  static constexpr ZNK::Result kSuccessResult = static_cast<ZNK::Result>(0x20070000u);

  BlockEntry mScratchData;
  AudioBufferHandle mEmptyHandle;
  AR::AudioSubBuffer mScratchWindow;
  AR::AudioSubBuffer mDestinationWindow;
  std::atomic<int32_t> mStepEntryCount{0};
  int32_t mChannelType = -1;
  uint32_t mChannelCount = 0;
  ZNK::FrameRate mFrameRate;
  ZNK::Time mDuration;
  std::atomic<ZNK::Result> mError{kSuccessResult};
  std::atomic<bool> mStopped{false};
  ZNK::InterfaceRef<AudioSourceQueue> mQueue;
  uint32_t mBlockCount = 0;
  std::atomic<int64_t> mProcessedTicks{0};
  std::atomic<int64_t> mPeakTicks{0};
  AudioPeakFileRef mPeakFile;
  ZNK::InterfaceRef<BlockCache> mBlockCache;
};

using AudioSourceImplRef = ZNK::InterfaceRef<AudioSourceImpl>;

}  // namespace ML
