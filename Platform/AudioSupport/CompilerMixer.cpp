/*
 * Start fixes the frame range, and each GetNextBuffer call mixes the next block of it with a fresh
 * BlockMixer. The mixer walks tracks and clip items, cuts each item to the block, and adds its
 * audio on top of what is already there. File audio comes through ReadAtRate, which resamples
 * where rates differ, while a nested sequence goes back through the same mixer. Times are ticks
 * and block positions are frames at the renderable's rate, so the rounding between the two decides
 * which frame an item starts on.
 */
#include "AudioSupport/CompilerMixer.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "AR/IAudioSource.h"
#include "Pilvart/Contract.h"

namespace ML {

uint32_t MixerChannelCount(int32_t inChannelType) { return AR::ChannelCountOfType(inChannelType); }

namespace {

// Source frames read on each side of a resampled span, so that the filter's edges fall
// outside the frames kept.
constexpr int64_t kResampleMargin = 1024;

// The first frame at or after inTicks.
int64_t FrameAtOrAfter(int64_t inTicks, int64_t inTicksPerFrame) {
  // Division truncates toward zero, so only a positive time off the frame grid needs the step up.
  // With 10 ticks per frame, 25 gives 2 and then 3, while -25 gives -2, which is already the later
  // frame.
  int64_t frame = inTicks / inTicksPerFrame;
  if (frame * inTicksPerFrame < inTicks) ++frame;
  return frame;
}

// Adds inGain x inSource's frames [0, inFrames) into ioOut from inOffset on.
void AddInto(AR::AudioBuffer& ioOut, uint32_t inOffset, const AR::AudioBuffer& inSource,
             uint32_t inFrames, float inGain) {
  const uint32_t sourceChannels = inSource.GetChannelCount();
  for (uint32_t c = 0; c < ioOut.GetChannelCount(); ++c) {
    // Output channels the source lacks stay as they are: a stereo source leaves channels 2 to 5 of
    // a six-channel mix untouched. Source channels beyond the output's are dropped.
    const uint32_t from = sourceChannels == 1 ? 0 : c;
    if (from >= sourceChannels) continue;
    const float* in = inSource.GetChannel(from);
    float* out = ioOut.GetChannel(c) + inOffset;
    for (uint32_t f = 0; f < inFrames; ++f) out[f] += inGain * in[f];
  }
}

// inFrames frames of inSource at inRate from inStart (media time) into ioOut.
ZNK::Result ReadAtRate(AR::IAudioSource& inSource, const ZNK::FrameRate& inRate,
                       const ZNK::Time& inStart, uint32_t inFrames, AR::AudioBuffer& ioOut) {
  const MF::BinaryData noData;
  const ZNK::FrameRate sourceRate = inSource.GetFrameRate();
  const uint32_t channels = std::max<uint32_t>(1, MixerChannelCount(inSource.GetChannelType()));
  // A source rate without positive ticks per frame cannot be divided by, so such a source is read
  // as if it ran at inRate.
  if (sourceRate == inRate || sourceRate.GetTicksPerFrame() <= 0) {
    ioOut.Init(channels, inFrames);
    return inSource.Read(noData, ioOut, inStart, false);
  }

  const int64_t sourceTpf = sourceRate.GetTicksPerFrame();
  const int64_t tpf = inRate.GetTicksPerFrame();
  const double ratio = double(sourceTpf) / double(tpf);  // output frames per input frame
  // Floor keeps a negative start rounding downward. Near media time 0 the result is negative,
  // -1024 for a start of 0, so the source is asked for frames before its beginning.
  const int64_t first =
      int64_t(std::floor(double(inStart.GetTicks()) / double(sourceTpf))) - kResampleMargin;
  // The two extra frames cover the floor above and the neighbour that interpolation reads. At
  // twice the source rate, 65536 output frames need 32768 + 2048 + 2 = 34818 input frames.
  const int64_t inputFrames =
      int64_t(std::ceil(double(inFrames) / ratio)) + 2 * kResampleMargin + 2;
  AR::AudioBuffer input;
  input.Init(channels, uint32_t(inputFrames));
  const ZNK::Result read =
      inSource.Read(noData, input, ZNK::Time::FromTicks(first * sourceTpf), false);
  if (read < 0) return read;

  // Output frame k of the span stands at first * sourceTpf + k * tpf; the wanted frames
  // fall between two of them, weighted by the fraction.
  const double position = double(inStart.GetTicks() - first * sourceTpf) / double(tpf);
  // With 10 source ticks and 5 output ticks per frame, a start of 10247 gives first 0 and position
  // 2049.4. Output then begins at frame 2049, mixed 0.6 to 0.4 with frame 2050.
  const int64_t skip = int64_t(std::floor(position));
  const float fraction = float(position - double(skip));
  const size_t outputFrames = size_t(std::ceil(double(inputFrames) * ratio)) + 1;
  std::vector<float> output(outputFrames);
  ioOut.Init(channels, inFrames);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  for (uint32_t c = 0; c < channels; ++c) {
    size_t done = 0;
    // Rates are passed as frames per tick, since only their ratio matters to the resampler.
    // Channels lie in separate arrays, so each is converted alone as a one-channel stream.
    soxr_error_t error = soxr_oneshot(1.0 / double(sourceTpf), 1.0 / double(tpf), 1,
                                      input.GetChannel(c), size_t(inputFrames), nullptr,
                                      output.data(), outputFrames, &done, &io, &quality, nullptr);
    if (error) return ZNK::kGenericFailure;
    float* out = ioOut.GetChannel(c);
    auto at = [&](int64_t inIndex) {
      // The resampler may deliver fewer frames than the buffer holds; indexes past done read as
      // silence.
      return inIndex >= 0 && size_t(inIndex) < done ? output[size_t(inIndex)] : 0.0f;
    };
    for (uint32_t f = 0; f < inFrames; ++f) {
      const int64_t index = skip + int64_t(f);
      out[f] = at(index) + fraction * (at(index + 1) - at(index));
    }
  }
  return ZNK::kSuccess;
}

// Mixes one span of a sequence, nested ones included, at a fixed rate and channel count. mOpen
// holds the sequences on the current nesting path.
class BlockMixer {
 public:
  BlockMixer(const ZNK::FrameRate& inRate, uint32_t inChannels)
      : mRate(inRate), mChannels(inChannels) {}

  // Adds inGain x the sequence's frames [inFirst, inFirst + out frames) into ioOut.
  ZNK::Result Mix(BE::ISequence& inSequence, int64_t inFirst, AR::AudioBuffer& ioOut,
                  float inGain) {
    // A sequence nested in itself adds nothing the second time.
    if (!mOpen.insert(&inSequence).second) return ZNK::kSuccess;
    const ZNK::Result result = MixTracks(inSequence, inFirst, ioOut, inGain);
    // Erased on failure too, and as soon as the sequence is done, so one sequence placed in two
    // clips side by side is mixed both times. Only nesting inside itself is cut off.
    mOpen.erase(&inSequence);
    return result;
  }

 private:
  ZNK::Result MixTracks(BE::ISequence& inSequence, int64_t inFirst, AR::AudioBuffer& ioOut,
                        float inGain) {
    BE::TrackGroupRef group = inSequence.GetTrackGroup(BE::kMediaType_Audio);
    if (!group) return ZNK::kSuccess;
    for (int32_t t = 0, count = group->GetTrackCount(); t < count; ++t) {
      BE::TrackRef track = group->GetTrack(t);
      if (!track || track->IsMuted()) continue;
      const float trackGain = inGain * track->GetGain();
      for (const BE::TrackItemRef& item : track->GetTrackItems(BE::kTrackItemKind_Clip)) {
        const ZNK::Result result = MixItem(*item, inFirst, ioOut, trackGain);
        // The first failing item ends the whole mix, leaving ioOut with the items added so far;
        // GetNextBuffer does not hand that partial mix out.
        if (result < 0) return result;
      }
    }
    return ZNK::kSuccess;
  }

  ZNK::Result MixItem(BE::ITrackItem& inItem, int64_t inFirst, AR::AudioBuffer& ioOut,
                      float inGain) {
    auto placed = ZNK::InterfaceRef<BE::IClipTrackItem>::Query(&inItem);
    BE::ClipRef clip = placed ? placed->GetClip() : BE::ClipRef();
    if (!clip) return ZNK::kSuccess;
    const int64_t tpf = mRate.GetTicksPerFrame();
    const ZNK::Time start = inItem.GetStart();
    // The item never plays past its clip's out point.
    const ZNK::Time end =
        std::min(inItem.GetEnd(), start + (clip->GetOutPoint() - clip->GetInPoint()));
    // Both ends round up and the end is exclusive, so items that meet share no frame. For a block
    // starting at 65536, an item over frames 60000 to 70000 gives from 65536, 4464 frames and
    // offset 0.
    const int64_t from = std::max(FrameAtOrAfter(start.GetTicks(), tpf), inFirst);
    const int64_t to =
        std::min(FrameAtOrAfter(end.GetTicks(), tpf), inFirst + int64_t(ioOut.GetFrameCount()));
    if (from >= to) return ZNK::kSuccess;
    const uint32_t frames = uint32_t(to - from);
    const uint32_t offset = uint32_t(from - inFirst);
    // Rounding the start up skips part of a frame, and the media time must skip it as well. With
    // 10 ticks per frame, start 25 and in point 100, from is 3 and the media starts at 100 + (30 -
    // 25) = 105.
    const ZNK::Time mediaStart = clip->GetInPoint() + (ZNK::Time::FromTicks(from * tpf) - start);
    const float gain = inGain * clip->GetGain();
    ZNK::InterfaceRef<ZNKUnknown> media = clip->GetMedia();

    if (auto nested = ZNK::InterfaceRef<BE::ISequenceMedia>::Query(media.Get())) {
      BE::SequenceRef sequence = nested->GetSequence();
      if (!sequence) return ZNK::kSuccess;
      AR::AudioBuffer part;
      part.Init(mChannels, frames);
      // The nested start is cut to a whole frame, so 105 ticks at 10 per frame begin at frame 10.
      // Gain is 1 here because AddInto applies the clip's and the track's gain to the finished
      // part.
      const ZNK::Result result = Mix(*sequence, mediaStart.GetTicks() / tpf, part, 1.0f);
      if (result < 0) return result;
      AddInto(ioOut, offset, part, frames, gain);
      return ZNK::kSuccess;
    }

    auto file = BE::MediaRef::Query(media.Get());
    // Only the first audio stream of a file is mixed.
    BE::MediaStreamRef stream = file ? file->GetStream(BE::kMediaType_Audio, 0) : nullptr;
    ZNK::InterfaceRef<ZNKUnknown> object = stream ? stream->GetSource() : nullptr;
    auto source = ZNK::InterfaceRef<AR::IAudioSource>::Query(object.Get());
    // A clip without audio adds silence.
    if (!source) return ZNK::kSuccess;
    AR::AudioBuffer part;
    const ZNK::Result result = ReadAtRate(*source, mRate, mediaStart, frames, part);
    if (result < 0) return result;
    AddInto(ioOut, offset, part, frames, gain);
    return ZNK::kSuccess;
  }

  const ZNK::FrameRate mRate;
  const uint32_t mChannels;
  std::set<BE::ISequence*> mOpen;
};

}  // namespace

CompilerMixer::CompilerMixer(BE::AudioRenderableRef inRenderable)
    : mRenderable(std::move(inRenderable)) {
  PLV_INPUT_CONTRACT(mRenderable);
}

ZNK::Result CompilerMixer::Start(int64_t inFrameCount, ZNK::InterfaceRef<MF::IAbort> inAbort,
                                 const ZNK::ImmutableString& inStation, ZNK::Time inStart) {
  // Cleared first, so that after a failed Start GetNextBuffer refuses instead of going on with
  // half-replaced settings.
  mStarted = false;
  mSequence = mRenderable->GetSequence();
  mRate = mRenderable->GetFrameRate();
  mChannelCount = MixerChannelCount(mRenderable->GetChannelType());
  if (!mSequence || mRate.GetTicksPerFrame() <= 0 || mChannelCount == 0 || inFrameCount < 0)
    return ZNK::kGenericFailure;
  mAbort = std::move(inAbort);
  mStation = inStation;
  mFirstFrame = FrameAtOrAfter(inStart.GetTicks(), mRate.GetTicksPerFrame());
  mFrameCount = inFrameCount;
  mFramesDone = 0;
  mStarted = true;
  return ZNK::kSuccess;
}

ZNK::Result CompilerMixer::GetNextBuffer(AR::AudioBuffer& ioBuffer) {
  // Shaped before any check, so the caller gets a full-size block even on failure or past the end.
  ioBuffer.Init(mChannelCount, kBlockFrames);
  if (!mStarted) return ZNK::kGenericFailure;
  if (mAbort && mAbort->IsAborted()) return kCancelled;
  // A count of 100000 gives blocks of 65536, 34464 and then 0 frames. Calls past the end still
  // succeed with silence, so the caller has to compare GetFramesDone with GetFrameCount to stop.
  const int64_t frames = std::clamp<int64_t>(mFrameCount - mFramesDone, 0, kBlockFrames);
  if (frames > 0) {
    AR::AudioBuffer mixed;
    mixed.Init(mChannelCount, uint32_t(frames));
    BlockMixer mixer(mRate, mChannelCount);
    const ZNK::Result result = mixer.Mix(*mSequence, mFirstFrame + mFramesDone, mixed, 1.0f);
    if (result < 0) {
      ioBuffer.Zero();
      return result;
    }
    ioBuffer.CopyFrom(mixed, 0, 0, uint32_t(frames));
  }
  // Not reached when the mix fails, so the next call tries the same block again.
  mFramesDone += frames;
  return ZNK::kSuccess;
}

}  // namespace ML
