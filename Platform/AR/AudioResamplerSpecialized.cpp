/*
 * Converts planar float audio between two listed rates with libsoxr, starting at whatever output
 * frame the caller names. The factory checks the rates and channel count, then Init creates the
 * libsoxr stream, works out the alignment period and latencies, and calls Reset. The caller then
 * alternates GetInputFrameCount and Resample. The Resample overloads go to Run, which has Feed
 * push input through libsoxr into mPending, then writes silence for the lead and pending frames
 * after it. Run advances the counters that GetInputFrameCount reads, so an answer holds until the
 * next Resample or Reset.
 */
#include "AR/AudioResamplerSpecialized.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>
#include <utility>
#include <vector>

#include "AR/AudioResampler.h"

namespace AR {

namespace {

constexpr uint32_t kMaxChannels = 16;

bool IsListedRate(const ZNK::FrameRate& inRate) {
  return std::any_of(std::begin(kSpecializedResamplerRates), std::end(kSpecializedResamplerRates),
                     [&](double r) { return ZNK::FrameRate(r) == inRate; });
}

// Integer division truncates towards zero, so an inexact negative quotient is moved down by one:
// -7 / 2 gives -3, then -4. Positions before output frame 0 depend on this. The 128-bit dividend
// leaves room for a frame position times a tick count.
int64_t FloorDiv(__int128 inA, int64_t inB) {
  __int128 q = inA / inB;
  if ((inA % inB != 0) && ((inA < 0) != (inB < 0))) --q;
  return int64_t(q);
}

int64_t CeilDiv(__int128 inA, int64_t inB) { return -FloorDiv(-inA, inB); }

// Both sides use split channels, so soxr_process takes arrays of channel pointers. Null on
// failure; otherwise the caller owns the handle and must soxr_delete it.
soxr_t MakeSoxr(double inInputRate, double inOutputRate, uint32_t inChannels) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  soxr_t soxr = soxr_create(inInputRate, inOutputRate, inChannels, &error, &io, &quality, nullptr);
  if (error) {
    soxr_delete(soxr);
    return nullptr;
  }
  return soxr;
}

// The most output, in output frames, that libsoxr keeps back behind the input it was
// given, over pieces of several sizes; measured once per rate pair. It bounds both the
// input a piece of output needs ahead of it and the output a fresh stream needs to settle.
uint32_t HeldBackOutput(double inInputRate, double inOutputRate) {
  static std::mutex sLock;
  static std::map<std::pair<double, double>, uint32_t> sMeasured;
  // Held through the whole measurement, so a second thread asking for the same pair waits and
  // finds the stored value instead of measuring again.
  std::lock_guard lock(sLock);
  const auto key = std::make_pair(inInputRate, inOutputRate);
  if (auto it = sMeasured.find(key); it != sMeasured.end()) return it->second;
  uint32_t held = 0;
  for (const size_t piece : {size_t(64), size_t(1000), size_t(16384), size_t(65536)}) {
    soxr_t soxr = MakeSoxr(inInputRate, inOutputRate, 1);
    if (!soxr) break;
    // The steepest listed conversion, 22,050 to 96,000 Hz, gives about 4.4 output frames per input
    // frame, so eight times the piece leaves ample room.
    std::vector<float> in(piece, 0.0f), out(piece * 8 + 8192);
    uint64_t fed = 0, made = 0;
    // Three seconds of input for each piece size. Only frame counts are compared, so silence will
    // do.
    while (fed < uint64_t(inInputRate * 3)) {
      const float* inPtr = in.data();
      size_t left = in.size();
      // libsoxr may keep output back until it is called again, even without new input.
      while (true) {
        size_t done = 0, got = 0;
        float* outPtr = out.data();
        soxr_process(soxr, &inPtr, left, &done, &outPtr, out.size(), &got);
        inPtr += done;
        left -= done;
        fed += done;
        made += got;
        if (got == 0 && (left == 0 || done == 0)) break;
      }
      // From 44,100 to 48,000 Hz, 1,000 frames fed should have made 1,088; if 700 came out, 388
      // are held back.
      const auto ideal = uint64_t(std::floor(double(fed) * inOutputRate / inInputRate));
      if (ideal > made) held = std::max(held, uint32_t(ideal - made));
    }
    soxr_delete(soxr);
  }
  sMeasured[key] = held;
  return held;
}

class SpecializedResampler final : public ZNK::Object<IAudioResamplerSpecialized> {
 public:
  ~SpecializedResampler() override { soxr_delete(mSoxr); }

  bool Init(const ZNK::FrameRate& inInputRate, const ZNK::FrameRate& inOutputRate,
            uint32_t inChannels) {
    const int64_t ticksIn = inInputRate.GetTicksPerFrame();
    const int64_t ticksOut = inOutputRate.GetTicksPerFrame();
    const int64_t common = std::gcd(ticksIn, ticksOut);
    mTicksIn = ticksIn;
    mTicksOut = ticksOut;
    // Every mPeriodOut output frames start exactly on an input frame, mPeriodIn apart.
    mPeriodOut = ticksIn / common;
    // From 44,100 to 48,000 Hz the ticks per frame stand as 160 to 147, so 160 output frames span
    // exactly 147 input frames.
    mPeriodIn = ticksOut / common;
    mChannels = inChannels;
    mSoxr = MakeSoxr(inInputRate.GetValue(), inOutputRate.GetValue(), inChannels);
    if (!mSoxr) return false;
    const uint32_t held = HeldBackOutput(inInputRate.GetValue(), inOutputRate.GetValue());
    // Converts the held-back output to input frames, rounded up, plus a margin of 64. With 1,000
    // held and a 160:147 period this is 919 + 64 = 983.
    mLookAhead = uint64_t(CeilDiv(__int128(held) * mPeriodIn, mPeriodOut)) + 64;
    // A reset lands up to one period before the aligned start, which then settles.
    mOutputLatency = uint32_t(CeilDiv(int64_t(held) + mPeriodOut, mPeriodOut) * mPeriodOut);
    // The output latency is a whole number of periods, so this division is exact and both
    // latencies last equally long. With 1,000 held and a 160:147 period, 1,160 rounds up to 1,280
    // output frames, which are 1,176 input frames.
    mInputLatency = uint32_t(int64_t(mOutputLatency) / mPeriodOut * mPeriodIn);
    Reset(0);
    return true;
  }

  // With a 160:147 period, Reset(100) expects input from frame 91 and starts libsoxr at output
  // 160, input 147. So mSkip is 56 input frames to discard and mLead is 60 output frames to fill
  // with silence.
  void Reset(int64_t inOutputFrame) override {
    soxr_clear(mSoxr);
    // The caller's input starts at the input frame holding the time of inOutputFrame;
    // libsoxr starts at the next output frame that lies exactly on an input frame.
    const int64_t firstInput = FloorDiv(__int128(inOutputFrame) * mTicksOut, mTicksIn);
    const int64_t alignedOutput = CeilDiv(inOutputFrame, mPeriodOut) * mPeriodOut;
    const int64_t alignedInput = alignedOutput / mPeriodOut * mPeriodIn;
    mSkip = uint64_t(alignedInput - firstInput);
    mLead = uint64_t(alignedOutput - inOutputFrame);
    mSkipLeft = mSkip;
    mLeadLeft = mLead;
    mConsumed = 0;
    mDelivered = 0;
    mPending.assign(mChannels, {});
    mPendingStart = 0;
  }

  uint32_t GetOutputLatency() override { return mOutputLatency; }
  uint32_t GetInputLatency() override { return mInputLatency; }

  // Works from totals since Reset, so the look-ahead is paid for once. After Reset(100) with a
  // 160:147 period and a look-ahead of 983, asking for 100 frames gives 56 + 37 + 983 = 1,076;
  // asking for 160 after that gives 1,223 - 1,076 = 147.
  uint32_t GetInputFrameCount(uint32_t inOutputFrames) override {
    const uint64_t wanted = mDelivered + inOutputFrames;
    // The request lies wholly within the silent lead, which needs no input.
    if (wanted <= mLead) return 0;
    const uint64_t needed =
        mSkip + uint64_t(CeilDiv(__int128(wanted - mLead) * mPeriodIn, mPeriodOut)) + mLookAhead;
    return needed > mConsumed ? uint32_t(needed - mConsumed) : 0;
  }

  ZNK::Result Resample(const AudioSubBuffer& inInput, AudioSubBuffer& ioOutput,
                       uint32_t inInputFrames, uint32_t inOutputFrames) override {
    return Run(inInput.GetBuffer(), inInput.GetStartFrame(), ioOutput.GetBuffer(),
               ioOutput.GetStartFrame(), inInputFrames, inOutputFrames);
  }
  ZNK::Result Resample(const AudioSubBuffer& inInput, AudioBuffer& ioOutput, uint32_t inInputFrames,
                       uint32_t inOutputFrames) override {
    return Run(inInput.GetBuffer(), inInput.GetStartFrame(), &ioOutput, 0, inInputFrames,
               inOutputFrames);
  }
  ZNK::Result Resample(const AudioBuffer& inInput, AudioBuffer& ioOutput, uint32_t inInputFrames,
                       uint32_t inOutputFrames) override {
    return Run(&inInput, 0, &ioOutput, 0, inInputFrames, inOutputFrames);
  }

 private:
  // Either buffer may be null: missing input is fed as silence, and missing output still uses up
  // its frames, so the stream position stays in step.
  ZNK::Result Run(const AudioBuffer* inInput, uint32_t inInputStart, AudioBuffer* ioOutput,
                  uint32_t inOutputStart, uint32_t inInputFrames, uint32_t inOutputFrames) {
    // Frames before the aligned start count as consumed but never reach libsoxr, whose first frame
    // must be the aligned one. The skip may spread over several calls.
    const uint32_t skipped = uint32_t(std::min<uint64_t>(mSkipLeft, inInputFrames));
    mSkipLeft -= skipped;
    Feed(inInput, uint64_t(inInputStart) + skipped, inInputFrames - skipped);
    mConsumed += inInputFrames;

    const uint32_t lead = uint32_t(std::min<uint64_t>(mLeadLeft, inOutputFrames));
    mLeadLeft -= lead;
    const size_t available = mPending[0].size() - mPendingStart;
    const size_t give = std::min<size_t>(available, inOutputFrames - lead);
    if (ioOutput) {
      // Frames that don't fit the window are not written, yet mPendingStart below moves past them
      // all the same.
      const uint32_t room =
          ioOutput->GetFrameCount() > inOutputStart ? ioOutput->GetFrameCount() - inOutputStart : 0;
      const uint32_t frames = std::min(inOutputFrames, room);
      for (uint32_t c = 0; c < ioOutput->GetChannelCount(); ++c) {
        float* out = ioOutput->GetChannel(c) + inOutputStart;
        const uint32_t zeros = std::min(lead, frames);
        std::fill(out, out + zeros, 0.0f);
        // Output channels beyond the stream's own get no pending audio and are filled with
        // silence.
        const size_t copied = c < mChannels ? std::min<size_t>(give, frames - zeros) : 0;
        if (copied) std::copy_n(mPending[c].data() + mPendingStart, copied, out + zeros);
        std::fill(out + zeros + copied, out + frames, 0.0f);
      }
    }
    mPendingStart += give;
    mDelivered += inOutputFrames;
    // Dropping the read frames only once they outnumber the unread ones means each erase moves
    // fewer frames than it frees, which keeps its cost low over a long stream.
    if (mPendingStart > 65536 && mPendingStart * 2 > mPending[0].size()) {
      for (auto& channel : mPending)
        channel.erase(channel.begin(), channel.begin() + ptrdiff_t(mPendingStart));
      mPendingStart = 0;
    }
    return lead + give == inOutputFrames ? ZNK::kSuccess : ZNK::kGenericFailure;
  }

  // inFrames from inStart of the buffer into libsoxr; what the buffer lacks is silence.
  void Feed(const AudioBuffer* inInput, uint64_t inStart, uint32_t inFrames) {
    if (inFrames == 0) return;
    std::vector<std::vector<float>> padded(mChannels);
    std::vector<const float*> in(mChannels);
    const uint64_t have = inInput && inInput->GetFrameCount() > inStart
                              ? std::min<uint64_t>(inFrames, inInput->GetFrameCount() - inStart)
                              : 0;
    for (uint32_t c = 0; c < mChannels; ++c) {
      const float* channel = inInput ? inInput->GetChannel(c) : nullptr;
      // The window covers the whole piece, so libsoxr reads straight from the caller's buffer;
      // otherwise a zero-filled copy stands in.
      if (channel && have == inFrames) {
        in[c] = channel + inStart;
        continue;
      }
      padded[c].assign(inFrames, 0.0f);
      if (channel) std::copy_n(channel + inStart, have, padded[c].data());
      in[c] = padded[c].data();
    }
    size_t left = inFrames;
    std::vector<float*> out(mChannels);
    while (true) {
      // Room for the output of the remaining input plus 4,096 frames that libsoxr may have kept
      // from earlier. With a 160:147 period and 1,000 frames left this is 1,089 + 4,096 = 5,185.
      const size_t room = size_t(CeilDiv(__int128(left) * mPeriodOut, mPeriodIn)) + 4096;
      const size_t base = mPending[0].size();
      for (uint32_t c = 0; c < mChannels; ++c) {
        mPending[c].resize(base + room);
        // Taken anew on each pass, because the resize may move the channel's storage.
        out[c] = mPending[c].data() + base;
      }
      size_t done = 0, made = 0;
      soxr_process(mSoxr, in.data(), left, &done, out.data(), room, &made);
      for (uint32_t c = 0; c < mChannels; ++c) {
        // Trims the unused room, so the channels keep equal lengths; other code reads the length
        // of mPending[0] for all of them.
        mPending[c].resize(base + made);
        in[c] += done;
      }
      left -= done;
      // Called again until it gives nothing more: it may keep output back otherwise.
      if (made == 0 && (left == 0 || done == 0)) break;
    }
  }

  soxr_t mSoxr = nullptr;
  int64_t mTicksIn = 0;
  int64_t mTicksOut = 0;
  int64_t mPeriodIn = 1;
  int64_t mPeriodOut = 1;
  uint32_t mChannels = 0;
  // In input frames, unlike mOutputLatency.
  uint64_t mLookAhead = 0;
  uint32_t mOutputLatency = 0;
  uint32_t mInputLatency = 0;
  // mSkip and mLead stay fixed until the next Reset because GetInputFrameCount works from them;
  // the two Left counters run down as Run uses them up.
  uint64_t mSkip = 0;
  uint64_t mLead = 0;
  uint64_t mSkipLeft = 0;
  uint64_t mLeadLeft = 0;
  uint64_t mConsumed = 0;
  uint64_t mDelivered = 0;
  // Converted frames per channel, not yet handed out from mPendingStart on. It needs at least one
  // channel, since Run and Feed index the first.
  std::vector<std::vector<float>> mPending;
  size_t mPendingStart = 0;
};

}  // namespace

bool AudioResamplerFactory::IsSpecializedResamplerAvailable(const ZNK::FrameRate& inInputRate,
                                                            const ZNK::FrameRate& inOutputRate) {
  return !(inInputRate == inOutputRate) && IsListedRate(inInputRate) && IsListedRate(inOutputRate);
}

ZNK::InterfaceRef<IAudioResamplerSpecialized> AudioResamplerFactory::CreateSpecializedResampler(
    const ZNK::FrameRate& inInputRate, const ZNK::FrameRate& inOutputRate, uint32_t inChannels) {
  // Checked before Init, which relies on two different positive rates and at least one channel.
  if (!IsSpecializedResamplerAvailable(inInputRate, inOutputRate) || inChannels == 0 ||
      inChannels > kMaxChannels)
    return {};
  auto resampler = ZNK::MakeObject<SpecializedResampler>();
  if (!resampler->Init(inInputRate, inOutputRate, inChannels)) return {};
  return ZNK::InterfaceRef<IAudioResamplerSpecialized>(resampler);
}

}  // namespace AR
