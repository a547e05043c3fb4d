/*
 * Turns a stretch of time of an audio source into minimum and maximum points for drawing. A
 * request is first answered from a cache of fixed-size point blocks, and what is still missing
 * goes to a queue with this object as the generator. Generate walks the blocks under the requested
 * range, has absent ones computed, and copies them into the caller's buffer. A block comes from
 * stored peaks when a point is wide enough, otherwise from a scan of samples. The source must be
 * set before the channel is chosen or a buffer is created, because both depend on its channel
 * count.
 */
#include "Audio/AudioWaveform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AR/IPeakAudioSource.h"
#include "ChannelType.h"
#include "MF/ISource.h"
#include "Pilvart/Contract.h"
#include "ZNK/Exception.h"
#include "ZNK/StationUtils.h"

namespace ML {

namespace {

constexpr ZNK::Result kSuccess = 0;

// The scan buffer of the calling thread, reshaped to what the scan needs. Per thread, so
// a synchronous caller and the queue's thread never share it; sized to the source, so
// every channel it is read with exists.
AR::AudioBuffer& ScanBuffer(uint32_t inChannels, uint32_t inFrames) {
  thread_local AR::AudioBuffer sBuffer(16, true);
  // Init runs only when the shape changes, so a buffer of the same shape still holds the samples
  // of the previous read. A later call on this thread with another shape reshapes the buffer
  // behind references already handed out.
  if (sBuffer.GetChannelCount() != inChannels || sBuffer.GetFrameCount() != inFrames)
    sBuffer.Init(inChannels, inFrames);
  return sBuffer;
}

// Kept apart from ScanBuffer because its frame count follows the zoom while the scan's is fixed.
// With one shared buffer the two would reshape each other, and the scan would overwrite the
// pre-roll.
AR::AudioBuffer& PreRollBuffer(uint32_t inChannels, uint32_t inFrames) {
  thread_local AR::AudioBuffer sBuffer(16, true);
  if (sBuffer.GetChannelCount() != inChannels || sBuffer.GetFrameCount() != inFrames)
    sBuffer.Init(inChannels, inFrames);
  return sBuffer;
}

// The clamp keeps samples beyond full scale inside the quantiser's range: 1.3 gives the same point
// as 1.0.
int16_t PointValue(float inValue) { return QuantizePeakValue(std::clamp(inValue, -1.0f, 1.0f)); }

}  // namespace

AudioWaveform::AudioWaveform() : mBlockCache(BlockCache::Create(1)) {}

ZNK::InterfaceRef<AudioWaveform> AudioWaveform::Create() {
  return ZNK::MakeWeakObject<AudioWaveform>();
}

void AudioWaveform::CreateForSource(ZNK::InterfaceRef<AR::IAudioWaveform>& outWaveform,
                                    const AudioSourceImplRef& inSource) {
  AudioWaveformRef waveform = Create();
  // The out parameter is written after SetSource, so the exception for a null source leaves the
  // caller's reference as it was.
  waveform->SetSource(inSource);
  outWaveform = ZNK::InterfaceRef<AR::IAudioWaveform>(waveform);
}

void AudioWaveform::CreateForSyntheticSource(ZNK::InterfaceRef<AR::IAudioWaveform>& outWaveform,
                                             const ZNK::InterfaceRef<AR::IAudioSource>& inSource) {
  AudioWaveformRef waveform = Create();
  waveform->SetSyntheticSource(inSource);
  outWaveform = ZNK::InterfaceRef<AR::IAudioWaveform>(waveform);
}

// Fills in the channel count that SetSingleChannel checks against and PrepareBuffer sizes lists
// by. A synthetic source set earlier is kept, but this one takes precedence wherever audio is
// read.
void AudioWaveform::SetSource(const AudioSourceImplRef& inSource) {
  if (!inSource) throw ZNK::NullInterfaceException();
  ZNK::CriticalSectionLock lock(mSourceLock, "AudioWaveform::SetSource");
  mSource = inSource;
  mNumChannels = ChannelCountFromChannelType(inSource->GetChannelType());
  mSampleRate = inSource->GetFrameRate();
  mPeakFile = inSource->GetPeakFile();
}

// Sets no peak file: for such a source, ComputeFromPeaks asks the source itself for its peaks.
void AudioWaveform::SetSyntheticSource(const ZNK::InterfaceRef<AR::IAudioSource>& inSource) {
  if (!inSource) throw ZNK::NullInterfaceException();
  ZNK::CriticalSectionLock lock(mSourceLock, "AudioWaveform::SetSyntheticSource");
  mSyntheticSource = inSource;
  mNumChannels = ChannelCountFromChannelType(inSource->GetChannelType());
  mSampleRate = inSource->GetFrameRate();
}

void AudioWaveform::SetSpeed(double inSpeed) {
  // Generate divides by the speed, so zero has no point rate.
  PLV_INPUT_CONTRACT_NAMED(inSpeed != 0, "AudioWaveform");
  mSpeed.store(inSpeed);
}

// Selects one channel, or all with -1. With a stereo source 0 and 1 are accepted, 2 fails the
// contract and -5 is stored as -1. Before a source is set, the count to compare with is not the
// source's.
void AudioWaveform::SetSingleChannel(int32_t inSingleChannel) {
  if (!(inSingleChannel < static_cast<int32_t>(mNumChannels)))
    Pilvart::contract::InputContractFailed(
        "inSingleChannel < static_cast<ZNK::SInt32>(mNumChannels)", "AudioWaveform", __LINE__);
  // Below -1 there is no channel to show: all channels.
  mSingleChannel.store(std::max(inSingleChannel, int32_t(-1)));
}

void AudioWaveform::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
}

// The buffer is laid out for the channel choice of this moment. If the choice changes later, the
// number of lists no longer matches, which is why Generate copies only as many lists as both sides
// have.
void AudioWaveform::CreateBuffer(AR::AudioWaveformBufferRef& outBuffer, uint32_t inPointCount,
                                 int32_t inCreatorValue) {
  AR::AudioWaveformBufferRef buffer = AR::AudioWaveformQueue::CreateAudioWaveformBuffer();
  if (!buffer) throw ZNK::NullInterfaceException();
  buffer->SetCreatorValue(inCreatorValue);
  PrepareBuffer(buffer, inPointCount, mSingleChannel.load());
  outBuffer = buffer;
}

void AudioWaveform::PrepareBuffer(const AR::AudioWaveformBufferRef& inBuffer, uint32_t inPointCount,
                                  int32_t inSingleChannel) {
  if (!inBuffer) throw ZNK::NullInterfaceException();
  auto& lists = inBuffer->GetPeakLists();
  // One list for a single channel, else one per channel: a stereo source gets two lists with -1
  // and one list with channel 1. That one list has index 0 whatever the channel's number.
  lists.assign(inSingleChannel != -1 ? 1 : mNumChannels,
               AR::IAudioWaveformBuffer::PeakList(inPointCount));
  inBuffer->SetFilledPointCount(0);
}

void AudioWaveform::RequestWaveform(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                                    const AR::AudioWaveformBufferRef& inBuffer) {
  RequestWaveform(inStart, inEnd, inBuffer, AR::AudioWaveformGateRef());
}

// Fills what it can on the calling thread without computing anything, then queues the whole range
// again if points are missing. The queued run starts at the first point, and blocks already cached
// are simply copied a second time. The gate matters to the request alone, since Generate ignores
// its own gate parameter.
void AudioWaveform::RequestWaveform(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                                    const AR::AudioWaveformBufferRef& inBuffer,
                                    const AR::AudioWaveformGateRef& inGate) {
  PLV_INPUT_CONTRACT_NAMED(inEnd > inStart, "AudioWaveform");
  if (!inBuffer) throw ZNK::NullInterfaceException();
  ZNK::Time retry;
  // Whatever the cache holds is shown at once.
  (void)Generate(inStart, inEnd, inBuffer->GetPointCount(), inBuffer, true, inGate, retry);
  if (inBuffer->IsComplete() || inBuffer->GetFilledPointCount() == inBuffer->GetPointCount())
    return;
  auto request = AR::AudioWaveformRequest::CreateAudioWaveformRequest(
      ZNK::InterfaceRef<AR::IAudioWaveformGenerator>(
          static_cast<AR::IAudioWaveformGenerator*>(this)),
      inStart, inEnd, inBuffer->GetPointCount(), inBuffer, inGate);
  if (!request) throw ZNK::NullInterfaceException();
  AR::AudioWaveformQueue::QueueRequest(request);
}

void AudioWaveform::ReleaseSources() {
  // Takes the source lock first, then the generate lock. Generate never holds both, because
  // TakeSources lets go of the source lock before returning. Code that took them in the opposite
  // order could deadlock with this.
  ZNK::CriticalSectionLock sourceLock(mSourceLock, "AudioWaveform::ReleaseSources");
  ZNK::CriticalSectionLock generateLock(mGenerateLock, "AudioWaveform::ReleaseSources");
  mSource = nullptr;
  mSyntheticSource = nullptr;
}

// Copies the references under the lock, so a computation under way keeps its sources alive even if
// ReleaseSources runs meanwhile.
AudioWaveform::Sources AudioWaveform::TakeSources() {
  ZNK::CriticalSectionLock lock(mSourceLock, "AudioWaveform::TakeSources");
  return Sources{mSource, mSyntheticSource, mPeakFile};
}

void AudioWaveform::PostUpdate(const AR::AudioWaveformBufferRef& inBuffer) {
  // A buffer without a registered station has nobody to tell.
  (void)ZNK::StationUtils::PostMessageToUIThread(
      inBuffer->GetUpdateStation(), AR::AudioWaveformUpdate(inBuffer->GetUpdateTag()), false);
}

ZNK::Result AudioWaveform::Generate(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                                    uint32_t inPointCount,
                                    const AR::AudioWaveformBufferRef& inBuffer, bool inCacheOnly,
                                    const AR::AudioWaveformGateRef&, ZNK::Time& outRetryTime) {
  PLV_INPUT_CONTRACT_NAMED(inEnd > inStart, "AudioWaveform");
  PLV_INPUT_CONTRACT_NAMED(inStart >= ZNK::kTime_Zero, "AudioWaveform");
  if (!inBuffer) throw ZNK::NullInterfaceException();
  if (AR::AudioWaveformQueue::IsAborted()) return AR::kWaveformResult_Aborted;

  const Sources sources = TakeSources();
  const int32_t single = mSingleChannel.load();
  ZNK::FrameRate sampleRate;
  {
    ZNK::CriticalSectionLock lock(mGenerateLock, "AudioWaveform::Generate");
    if (!sources.mSource && !sources.mSynthetic) {
      // With no source there is nothing to wait for: the buffer counts as filled, and
      // RequestWaveform therefore queues no request.
      inBuffer->SetFilledPointCount(inPointCount);
      PostUpdate(inBuffer);
      return AR::kWaveformResult_NoSource;
    }
    if (sources.mSource) {
      void* rendered = nullptr;
      if (ZNK::Succeeded(sources.mSource->QueryInterface(kRenderedSourceIID, &rendered)) &&
          rendered) {
        // The query only asks whether the source is a rendered one. Its reference is given back at
        // once, as the local copy of the sources keeps the object alive.
        static_cast<ZNKUnknown*>(rendered)->Release();
        if (!sources.mSource->IsFinished(false)) {
          inBuffer->SetSourcePending(true);
          return AR::kWaveformResult_NoSource;
        }
      }
    }
    mSampleRate =
        sources.mSource ? sources.mSource->GetFrameRate() : sources.mSynthetic->GetFrameRate();
    // A local copy, because another thread may write the member once the lock is released.
    sampleRate = mSampleRate;
  }
  // A source without a rate has no frames to place points on.
  if (sampleRate.GetTicksPerFrame() <= 0) return AR::kWaveformResult_NoSource;

  auto& lists = inBuffer->GetPeakLists();
  // A source with neither a peak file nor a synthetic partner gets default entries, without any
  // samples being read.
  if (sources.mSource && !sources.mPeakFile && !sources.mSynthetic) {
    const size_t listCount = single != -1 ? std::min<size_t>(1, lists.size()) : lists.size();
    for (size_t l = 0; l < listCount; ++l)
      std::fill_n(lists[l].begin(), std::min<size_t>(inPointCount, lists[l].size()),
                  AR::PeakEntry{});
    PostUpdate(inBuffer);
    return kSuccess;
  }

  const double speed = mSpeed.load();
  const double seconds = (inEnd - inStart).GetSeconds();
  // Points per second of source time, while p0 counts points along the requested time. For 1000
  // points over 10 s at speed 2 the point rate is 50; a start at 5 s gives p0 = 500, which at 50
  // points per second is 10 s into the source.
  const ZNK::FrameRate pointRate(double(inPointCount) / (seconds * speed));
  if (pointRate.GetTicksPerFrame() <= 0) return AR::kWaveformResult_NoSource;
  const int64_t p0 = inStart.ToFrame64(ZNK::FrameRate(pointRate.GetValue() * speed));
  // Blocks lie on a fixed grid counted from time zero, so scrolling at the same zoom meets the
  // same blocks again. If a block had 512 points, p0 = 1300 would start in block 2 at offset 276;
  // a request for 500 points would take 236 from there and 264 from block 3. The contract on
  // inStart keeps both numbers from being negative.
  int64_t block = p0 / kWaveformBlockPoints;
  int64_t offset = p0 % kWaveformBlockPoints;

  ZNK::Result result = kSuccess;
  uint32_t done = 0;
  while (done < inPointCount) {
    // Checked for each block, so a buffer nobody wants any more stops the work between blocks.
    if (!inBuffer->IsWanted()) return AR::kWaveformResult_Aborted;
    AudioWaveformData data;
    // Speed is not part of the key because the point rate already includes it. A different zoom
    // changes the rate and so uses other blocks.
    const AudioWaveformDataKey key{int32_t(block), pointRate, single};
    if (!mBlockCache->Lookup(key, data)) {
      // Points copied from earlier blocks stay in the buffer, and the filled count tells how far
      // they reach.
      if (inCacheOnly) return AR::kWaveformResult_NotCached;
      result = ComputeBlock(pointRate, sampleRate, single, int32_t(block), data);
      if (result == AR::kWaveformResult_ReadFailed) {
        // The retry time lies at least one whole block past the last block of the request, plus
        // one read chunk. With 512-point blocks, p0 = 1300 and 500 points: 1800 / 512 = 3, plus 2
        // is 5, so point 2560, while block 3 ends at 2048.
        const int64_t retryPoint =
            ((p0 + inPointCount) / kWaveformBlockPoints + 2) * int64_t(kWaveformBlockPoints);
        outRetryTime =
            ZNK::Time(retryPoint, pointRate) + ZNK::Time(kWaveformReadFrames, sampleRate);
      }
      if (ZNK::Failed(result)) return result;
    }
    if (AR::AudioWaveformQueue::IsAborted()) return AR::kWaveformResult_Aborted;

    auto& blockLists = data->GetPeakLists();
    const uint32_t count =
        uint32_t(std::min<int64_t>(kWaveformBlockPoints - offset, inPointCount - done));
    const size_t listCount = std::min(lists.size(), blockLists.size());
    for (size_t l = 0; l < listCount; ++l) {
      const auto& from = blockLists[l];
      auto& to = lists[l];
      for (uint32_t i = 0; i < count; ++i) {
        const size_t src = size_t(offset) + i, dst = size_t(done) + i;
        if (src < from.size() && dst < to.size()) to[dst] = from[src];
      }
    }
    done += count;
    if (data->IsMultiSample()) inBuffer->SetMultiSample();
    // Raised after the copy, so the count does not run ahead of the blocks already handled.
    inBuffer->SetFilledPointCount(done);
    ++block;
    offset = 0;
  }
  PostUpdate(inBuffer);
  return result;
}

// Computes one block and puts it in the cache. No lock is held meanwhile, so two threads may work
// on the same block; each fills a buffer of its own.
ZNK::Result AudioWaveform::ComputeBlock(const ZNK::FrameRate& inPointRate,
                                        const ZNK::FrameRate& inSampleRate, int32_t inSingleChannel,
                                        int32_t inBlock, AudioWaveformData& outBlock) {
  if (AR::AudioWaveformQueue::IsAborted()) return AR::kWaveformResult_Aborted;
  AudioWaveformData data = AR::AudioWaveformQueue::CreateAudioWaveformBuffer();
  if (!data) throw ZNK::NullInterfaceException();
  PrepareBuffer(data, kWaveformBlockPoints, inSingleChannel);

  // Taken afresh, so a release since Generate took its copy ends the work here.
  const Sources sources = TakeSources();
  if (!sources.mSource && !sources.mSynthetic) return AR::kWaveformResult_NoSource;

  // Frames per point, from the exact tick lengths of both rates.
  const double r = double(inPointRate.GetTicksPerFrame()) / double(inSampleRate.GetTicksPerFrame());
  if (r >= 1.0) data->SetMultiSample();
  const int64_t firstPoint = int64_t(inBlock) * kWaveformBlockPoints;
  const ZNK::Time blockStart(firstPoint, inPointRate);
  const double p = double(firstPoint) * r;
  // The part of a frame by which the block's start misses the frame grid. With r = 2.3, point 512
  // lies at frame 1177.6, so 0.6 is carried into the sample scan to keep point borders in step
  // from block to block.
  const double frac = p - std::trunc(p);

  bool peakMode = false;
  // Stored peaks are too coarse for points narrower than one peak. A synthetic source must also be
  // longer than the threshold, otherwise its samples are scanned.
  if (r >= double(AudioPeakFile::GetSamplesPerPeak())) {
    if (sources.mPeakFile) {
      peakMode = true;
    } else if (!sources.mSource && sources.mSynthetic) {
      auto source = ZNK::InterfaceRef<MF::ISource>::Query(sources.mSynthetic.Get());
      peakMode = source && source->GetDuration().GetSeconds() > kSyntheticPeakModeSeconds;
    }
  }
  const ZNK::Result result = peakMode ? ComputeFromPeaks(sources, inSampleRate, inSingleChannel,
                                                         firstPoint, r, blockStart, data)
                                      : ComputeFromSamples(sources, inSampleRate, inSingleChannel,
                                                           r, frac, blockStart, data);
  // A failed block leaves before the insert, so the cache is not given a partly computed one.
  if (ZNK::Failed(result)) return result;

  const uint64_t bytes = 2ull * data->GetSizeFactor() * data->GetPointCount();
  mBlockCache->Insert(AudioWaveformDataKey{inBlock, inPointRate, inSingleChannel}, data,
                      Pilvart::UTF8to16("Audio Waveform"), bytes);
  outBlock = data;
  return kSuccess;
}

ZNK::Result AudioWaveform::ComputeFromPeaks(const Sources& inSources,
                                            const ZNK::FrameRate& inSampleRate,
                                            int32_t inSingleChannel, int64_t inFirstPoint,
                                            double inFramesPerPoint, const ZNK::Time& inBlockStart,
                                            const AudioWaveformData& ioBlock) {
  // Peaks per point.
  const double q = inFramesPerPoint / double(kSamplesPerPeak);
  const int64_t first = int64_t(std::trunc(double(inFirstPoint) * q));
  int64_t count = 1 + int64_t(std::trunc(double(kWaveformBlockPoints) * q));
  // Peaks past the end of the audio are zero: they are not asked for, so a block far
  // wider than the source costs no more than the source.
  ZNK::InterfaceRef<MF::ISource> timed =
      inSources.mSource ? ZNK::InterfaceRef<MF::ISource>(inSources.mSource)
                        : ZNK::InterfaceRef<MF::ISource>::Query(inSources.mSynthetic.Get());
  if (timed) {
    const int64_t total = timed->GetDuration().ToFrame64(inSampleRate) / kSamplesPerPeak + 2;
    // At least one peak is asked for even when the block starts after the end: total 100 and first
    // 300 give -200, raised to 1. The 2 added to the total covers the partial peak lost in the
    // integer division, with one to spare.
    count = std::clamp<int64_t>(total - first, 1, count);
  }
  if (first < 0 || first > UINT32_MAX || count > UINT32_MAX) return AR::kWaveformResult_ReadFailed;
  const ZNK::FrameRate peakRate =
      ZNK::FrameRate::FromTicksPerFrame(inSampleRate.GetTicksPerFrame() * kSamplesPerPeak);

  // While the source is still growing, its peaks must reach beyond everything this block would
  // read.
  if (inSources.mSource && !inSources.mSource->IsFinished(false) &&
      inBlockStart + ZNK::Time(count, peakRate) >= inSources.mSource->GetPeakTime())
    return AR::kWaveformResult_PeaksPending;

  AR::AudioWaveformBufferRef peaks;
  if (inSources.mPeakFile) {
    peaks = inSources.mPeakFile->GetPeaks(uint32_t(first), uint32_t(count));
  } else {
    auto source = ZNK::InterfaceRef<AR::IPeakAudioSource>::Query(inSources.mSynthetic.Get());
    if (!source) throw ZNK::NullInterfaceException();
    source->GetPeaks(peaks, MF::BinaryData(), inBlockStart, peakRate, uint32_t(count));
  }
  if (!peaks) return AR::kWaveformResult_ReadFailed;

  auto& peakLists = peaks->GetPeakLists();
  auto& lists = ioBlock->GetPeakLists();
  auto fill = [&](uint32_t inChannel, AR::IAudioWaveformBuffer::PeakList& outList) {
    if (inChannel >= peakLists.size()) return;
    const auto& in = peakLists[inChannel];
    // Each point takes the peaks from trunc((i - 1) * q) up to, but not including, trunc(i * q).
    // With q = 2.5 these are 0-1, 2-4, 5-6, so neighbours neither overlap nor leave a gap. Points
    // beyond the delivered peaks keep the entry they were prepared with.
    for (uint32_t i = 1; i <= kWaveformBlockPoints; ++i) {
      const size_t from = size_t(std::trunc((i - 1) * q));
      const size_t to = std::min(size_t(std::trunc(i * q)), in.size());
      if (from >= to) continue;
      // Starting from the first peak rather than from zero keeps a range that lies wholly above or
      // below zero.
      AR::PeakEntry point = in[from];
      for (size_t e = from + 1; e < to; ++e) {
        point.mMax = std::max(point.mMax, in[e].mMax);
        point.mMin = std::min(point.mMin, in[e].mMin);
      }
      outList[i - 1] = point;
    }
  };
  if (inSingleChannel != -1) {
    fill(uint32_t(inSingleChannel), lists[0]);
  } else {
    for (uint32_t c = 0; c < lists.size(); ++c) fill(c, lists[c]);
  }
  ioBlock->SetFilledPointCount(kWaveformBlockPoints);
  return kSuccess;
}

ZNK::Result AudioWaveform::ComputeFromSamples(const Sources& inSources,
                                              const ZNK::FrameRate& inSampleRate,
                                              int32_t inSingleChannel, double inFramesPerPoint,
                                              double inFrac, const ZNK::Time& inBlockStart,
                                              const AudioWaveformData& ioBlock) {
  const uint32_t channels = mNumChannels;
  ZNK::InterfaceRef<AR::IAsyncAudioSource> reader =
      inSources.mSource
          ? ZNK::InterfaceRef<AR::IAsyncAudioSource>(inSources.mSource)
          : ZNK::InterfaceRef<AR::IAsyncAudioSource>::Query(inSources.mSynthetic.Get());
  if (!reader) throw ZNK::NullInterfaceException();

  // Inverted limits, so the first sample normally sets both. One above full scale, such as 1.2,
  // leaves the minimum at 1, which is also what the clamped maximum becomes.
  std::vector<float> runningMin(channels, 1.0f), runningMax(channels, -1.0f);
  const double r = inFramesPerPoint;
  double pos = inFrac + r;
  int64_t end = int64_t(std::floor(pos)) + 1;
  // The counter starts one short of the first border, so the first frame read completes point 0.
  // With r = 4 and no fraction, m is 4 and end is 5: frame 0 closes point 0 and frame 4 closes
  // point 1, which covers frames 0 to 4.
  int64_t m = int64_t(std::floor(pos));

  // Point 0 covers the frames just before the block, so they are read first. At time zero there
  // are none and the point shows frame 0 alone. For very wide points the pre-roll is capped at one
  // read chunk.
  if (inBlockStart > ZNK::kTime_Zero) {
    const uint32_t w =
        uint32_t(std::clamp<double>(std::floor(pos), 1.0, double(kWaveformReadFrames)));
    AR::AudioBuffer& preRoll = PreRollBuffer(channels, w);
    if (reader->ReadCachedVariant(inBlockStart - ZNK::Time(w, inSampleRate), preRoll) < 0)
      return AR::kWaveformResult_ReadFailed;
    for (uint32_t c = 0; c < channels; ++c) {
      const float* s = preRoll.GetChannel(c);
      for (uint32_t i = 0; i < w; ++i) {
        runningMax[c] = std::max(runningMax[c], s[i]);
        runningMin[c] = std::min(runningMin[c], s[i]);
      }
    }
  }

  auto& lists = ioBlock->GetPeakLists();
  auto emit = [&](uint32_t inPoint) {
    if (inSingleChannel != -1) {
      const uint32_t c = uint32_t(inSingleChannel);
      if (c < channels) lists[0][inPoint] = {PointValue(runningMax[c]), PointValue(runningMin[c])};
    } else {
      for (uint32_t c = 0; c < channels && c < lists.size(); ++c)
        lists[c][inPoint] = {PointValue(runningMax[c]), PointValue(runningMin[c])};
    }
    ioBlock->SetFilledPointCount(inPoint + 1);
  };

  AR::AudioBuffer& chunk = ScanBuffer(channels, kWaveformReadFrames);
  ZNK::Time t = inBlockStart;
  uint32_t made = 0;
  while (made < kWaveformBlockPoints) {
    if (AR::AudioWaveformQueue::IsAborted()) return AR::kWaveformResult_Aborted;
    // The whole chunk must lie before the peak time, even if the block needs only its first
    // frames.
    if (inSources.mSource && !inSources.mSource->IsFinished(false) &&
        t + ZNK::Time(kWaveformReadFrames, inSampleRate) >= inSources.mSource->GetPeakTime())
      return AR::kWaveformResult_NoSource;
    if (reader->ReadCachedVariant(t, chunk) < 0) return AR::kWaveformResult_ReadFailed;
    for (uint32_t i = 0; i < kWaveformReadFrames && made < kWaveformBlockPoints; ++i) {
      for (uint32_t c = 0; c < channels; ++c) {
        const float v = chunk.GetChannel(c)[i];
        runningMax[c] = std::max(runningMax[c], v);
        runningMin[c] = std::min(runningMin[c], v);
      }
      ++m;
      bool emitted = false;
      // A loop, because one frame can close several points when r is below 1. With r = 0.25 and no
      // fraction, frame 0 closes three points and frame 1 the next four.
      while (m >= end && made < kWaveformBlockPoints) {
        emit(made++);
        pos += r;
        end = int64_t(std::floor(pos)) + 1;
        emitted = true;
      }
      // The frame that closes a point also opens the next.
      if (emitted && m < end) {
        for (uint32_t c = 0; c < channels; ++c)
          runningMin[c] = runningMax[c] = chunk.GetChannel(c)[i];
      }
    }
    t += ZNK::Time(kWaveformReadFrames, inSampleRate);
  }
  return kSuccess;
}

}  // namespace ML
