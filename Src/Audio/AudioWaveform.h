#pragma once
// The data of a waveform display: for each point and channel the largest and smallest
// sample of the stretch of audio the point covers, as peak entries {max, min}. Points are
// computed in blocks of 128 and cached per point rate, block number and single-channel
// setting. At 256 or more frames per point a block is made from peak data (the source's
// peak file, or a synthetic source's own peaks); otherwise from the samples, read in
// chunks of 16,384 frames with up to one chunk of pre-roll before the block.
//
// Threads: RequestWaveform and cache-only Generate run on the caller's thread; the full
// Generate runs on the waveform queue's thread (or any caller's: every scan keeps its
// state on its own stack and thread). mSourceLock guards the source references and the
// peak file; mGenerateLock the source checks and the sample rate; ReleaseSources takes
// mSourceLock, then mGenerateLock, and Generate never holds both. The block cache has
// its own lock.
//
// Results of Generate: 0 when the points were produced (also when a source of the family
// has no peak file: the points are zero); kWaveformResult_Aborted when the queue shuts
// down or the buffer is no longer wanted; kWaveformResult_NoSource without a source, for
// a rendered source not yet finished, or when a sample scan would pass the source's peak
// time; kWaveformResult_PeaksPending when the peaks needed are not made yet;
// kWaveformResult_ReadFailed when cached frames could not be read (the retry time is then
// set); kWaveformResult_NotCached for a cache-only call that meets an uncached block.

#include <cstdint>

#include "AR/AudioWaveform.h"
#include "AR/IAudioSource.h"
#include "MF/MediaMap.h"
#include "Source/AudioPeakFile.h"
#include "Source/AudioSourceImpl.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/FrameRate.h"
#include "ZNK/WeakReference.h"

namespace ML {

inline constexpr uint32_t kWaveformBlockPoints = 128;
inline constexpr uint32_t kWaveformReadFrames = 16384;
// Synthetic sources longer than this use their own peaks when zoomed out.
inline constexpr double kSyntheticPeakModeSeconds = 300.0;

class AudioWaveform final : public ZNK::WeakObject<AR::IAudioWaveform, AR::IAudioWaveformGenerator,
                                                   ZNK::IWeakReferenceCapable> {
 public:
  // The source answers this when it is a rendered source.
  static constexpr ZNK::Guid kRenderedSourceIID =
      ZNK::Guid::Literal("02F8A641-0380-4C13-B8E4-64B71AE34607");

  static ZNK::InterfaceRef<AudioWaveform> Create();
  static void CreateForSource(ZNK::InterfaceRef<AR::IAudioWaveform>& outWaveform,
                              const AudioSourceImplRef& inSource);
  // inSource answers IAsyncAudioSource, IPeakAudioSource and MF::ISource.
  static void CreateForSyntheticSource(ZNK::InterfaceRef<AR::IAudioWaveform>& outWaveform,
                                       const ZNK::InterfaceRef<AR::IAudioSource>& inSource);

  // Null sources raise ZNK::NullInterfaceException.
  void SetSource(const AudioSourceImplRef& inSource);
  void SetSyntheticSource(const ZNK::InterfaceRef<AR::IAudioSource>& inSource);

  // AR::IAudioWaveform
  void SetSpeed(double inSpeed) override;
  void SetSingleChannel(int32_t inSingleChannel) override;
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;

  // AR::IAudioWaveformGenerator
  void CreateBuffer(AR::AudioWaveformBufferRef& outBuffer, uint32_t inPointCount,
                    int32_t inCreatorValue) override;
  void RequestWaveform(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                       const AR::AudioWaveformBufferRef& inBuffer) override;
  void RequestWaveform(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                       const AR::AudioWaveformBufferRef& inBuffer,
                       const AR::AudioWaveformGateRef& inGate) override;
  ZNK::Result Generate(const ZNK::Time& inStart, const ZNK::Time& inEnd, uint32_t inPointCount,
                       const AR::AudioWaveformBufferRef& inBuffer, bool inCacheOnly,
                       const AR::AudioWaveformGateRef& inGate, ZNK::Time& outRetryTime) override;
  void ReleaseSources() override;

  uint32_t GetNumChannels() const { return mNumChannels; }
  size_t GetCachedBlockCount() { return mBlockCache->GetEntryCount(); }

 private:
  AudioWaveform();
  ~AudioWaveform() override = default;
  template <class T, class... Args>
  friend ZNK::InterfaceRef<T> ZNK::MakeWeakObject(Args&&...);

  struct AudioWaveformDataKey {
    int32_t mBlock = 0;
    ZNK::FrameRate mRate;
    // Blocks made for one channel hold one list; all-channel blocks one per channel.
    int32_t mSingleChannel = -1;
    friend bool operator<(const AudioWaveformDataKey& inA, const AudioWaveformDataKey& inB) {
      if (inA.mRate != inB.mRate) return inA.mRate < inB.mRate;
      if (inA.mBlock != inB.mBlock) return inA.mBlock < inB.mBlock;
      return inA.mSingleChannel < inB.mSingleChannel;
    }
  };
  using AudioWaveformData = AR::AudioWaveformBufferRef;
  using BlockCache = MF::MediaMap<AudioWaveformDataKey, AudioWaveformData>;

  // What one computation works with, taken under the locks at its start.
  struct Sources {
    AudioSourceImplRef mSource;
    ZNK::InterfaceRef<AR::IAudioSource> mSynthetic;
    AudioPeakFileRef mPeakFile;
  };
  Sources TakeSources();

  void PrepareBuffer(const AR::AudioWaveformBufferRef& inBuffer, uint32_t inPointCount,
                     int32_t inSingleChannel);
  ZNK::Result ComputeBlock(const ZNK::FrameRate& inPointRate, const ZNK::FrameRate& inSampleRate,
                           int32_t inSingleChannel, int32_t inBlock, AudioWaveformData& outBlock);
  ZNK::Result ComputeFromPeaks(const Sources& inSources, const ZNK::FrameRate& inSampleRate,
                               int32_t inSingleChannel, int64_t inBlock, double inFramesPerPoint,
                               const ZNK::Time& inBlockStart, const AudioWaveformData& ioBlock);
  ZNK::Result ComputeFromSamples(const Sources& inSources, const ZNK::FrameRate& inSampleRate,
                                 int32_t inSingleChannel, double inFramesPerPoint, double inFrac,
                                 const ZNK::Time& inBlockStart, const AudioWaveformData& ioBlock);
  static void PostUpdate(const AR::AudioWaveformBufferRef& inBuffer);

  AudioSourceImplRef mSource;
  ZNK::InterfaceRef<AR::IAudioSource> mSyntheticSource;
  uint32_t mNumChannels = 0;
  ZNK::FrameRate mSampleRate{44100.0};
  std::atomic<double> mSpeed{1.0};
  std::atomic<int32_t> mSingleChannel{-1};
  AudioPeakFileRef mPeakFile;
  ZNK::CriticalSection mSourceLock;
  ZNK::CriticalSection mGenerateLock;
  ZNK::InterfaceRef<BlockCache> mBlockCache;
};

using AudioWaveformRef = ZNK::InterfaceRef<AudioWaveform>;

}  // namespace ML
