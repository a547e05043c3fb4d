#include "AR/AudioResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#if defined(OSTRAVIN_HAVE_OPENMP)
#include <omp.h>
#endif

namespace AR {

namespace {

constexpr uint32_t kMaxChannels = 16;

unsigned long RecipeOf(int32_t inType) {
  return inType == kResamplerType_Conform ? SOXR_HQ : SOXR_MQ;
}

#if defined(__SANITIZE_THREAD__)
#define OSTRAVIN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTRAVIN_TSAN 1
#endif
#endif

// Threads that convert the channels of one conforming resampler side by side. libsoxr
// splits a conversion by channel, so each channel's samples are the same as on one
// thread. The read-through resampler converts short pieces, where a thread team costs
// more than it saves. The OpenMP runtime's own synchronisation is invisible to the
// thread checker, so its build converts on one thread.
uint32_t ThreadsFor(uint32_t inChannels, int32_t inType) {
#if defined(OSTRAVIN_HAVE_OPENMP) && !defined(OSTRAVIN_TSAN)
  if (inType != kResamplerType_Conform || inChannels < 2) return 1;
  const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min({inChannels, cores, 8u});
#else
  (void)inChannels;
  (void)inType;
  return 1;
#endif
}

soxr_t MakeSoxr(double inInputRate, double inOutputRate, uint32_t inChannels, int32_t inType,
                uint32_t inThreads = 1) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  const soxr_quality_spec_t quality = soxr_quality_spec(RecipeOf(inType), 0);
  // 0 lets libsoxr run its channel loop on an OpenMP team, sized before every call.
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(inThreads > 1 ? 0 : 1);
  soxr_error_t error = nullptr;
  soxr_t soxr = soxr_create(inInputRate, inOutputRate, inChannels, &error, &io, &quality, &runtime);
  if (error) {
    soxr_delete(soxr);
    return nullptr;
  }
  return soxr;
}

// The most output that libsoxr holds back behind the input it was given, measured once per
// rate pair and recipe by feeding silence in small pieces; the resampler asks for that much
// more input so that every Resample can give all its frames.
uint32_t MeasureHoldBack(double inInputRate, double inOutputRate, int32_t inType) {
  static std::mutex sLock;
  static std::map<std::tuple<double, double, int32_t>, uint32_t> sMeasured;
  std::lock_guard lock(sLock);
  const auto key = std::make_tuple(inInputRate, inOutputRate, inType);
  if (auto it = sMeasured.find(key); it != sMeasured.end()) return it->second;
  soxr_t soxr = MakeSoxr(inInputRate, inOutputRate, 1, inType);
  uint32_t held = 0;
  if (soxr) {
    const double ratio = inOutputRate / inInputRate;
    std::vector<float> in(64, 0.0f), out(4096);
    uint64_t fed = 0, produced = 0;
    // Two seconds of input cover several of libsoxr's internal blocks.
    const uint64_t total = uint64_t(inInputRate * 2.0) + 65536;
    while (fed < total) {
      size_t done = 0, made = 0;
      const float* inPtr = in.data();
      float* outPtr = out.data();
      soxr_process(soxr, &inPtr, in.size(), &done, &outPtr, out.size(), &made);
      fed += done;
      produced += made;
      const auto ideal = uint64_t(std::floor(double(fed) * ratio));
      if (ideal > produced) held = std::max(held, uint32_t(ideal - produced));
    }
    soxr_delete(soxr);
  }
  sMeasured[key] = held;
  return held;
}

class SoxrResampler final : public ZNK::Object<IAudioResampler> {
 public:
  explicit SoxrResampler(int32_t inType) : mType(inType) {}
  ~SoxrResampler() override { soxr_delete(mSoxr); }

  ZNK::Result Initialize(const ZNK::FrameRate& inInputRate, const ZNK::FrameRate& inOutputRate,
                         uint32_t inChannels, int32_t) override {
    soxr_delete(std::exchange(mSoxr, nullptr));
    if (inChannels == 0 || inChannels > kMaxChannels || inInputRate.IsZero() ||
        inOutputRate.IsZero() || inInputRate.GetValue() <= 0 || inOutputRate.GetValue() <= 0)
      return ZNK::kGenericFailure;
    mInputRate = inInputRate.GetValue();
    mOutputRate = inOutputRate.GetValue();
    mChannels = inChannels;
    mThreads = ThreadsFor(mChannels, mType);
    mSoxr = MakeSoxr(mInputRate, mOutputRate, mChannels, mType, mThreads);
    if (!mSoxr) return ZNK::kGenericFailure;
    // A margin over the measured hold-back for pieces of other sizes than the probe's.
    const double ratio = mInputRate / mOutputRate;
    mLookAhead = uint64_t(std::ceil(MeasureHoldBack(mInputRate, mOutputRate, mType) * ratio)) + 64;
    Reset();
    return ZNK::kSuccess;
  }

  void Reset() override {
    if (mSoxr) soxr_clear(mSoxr);
    mConsumed = 0;
    mDelivered = 0;
    mPending.assign(mChannels, {});
    mPendingStart = 0;
  }

  uint32_t GetInputFrameCount(uint32_t inOutputFrames) override {
    if (!mSoxr) return 0;
    const uint64_t wanted = mDelivered + inOutputFrames;
    const auto needed =
        uint64_t(std::ceil(double(wanted) * mInputRate / mOutputRate - 1e-9)) + mLookAhead;
    return needed > mConsumed ? uint32_t(needed - mConsumed) : 0;
  }

  ZNK::Result Resample(const AudioSubBuffer& inInput, AudioSubBuffer& ioOutput,
                       uint32_t inInputFrames, uint32_t inOutputFrames) override {
    return Run(inInput.GetBuffer(), inInput.GetStartFrame(), ioOutput.GetBuffer(),
               ioOutput.GetStartFrame(), inInputFrames, inOutputFrames);
  }
  ZNK::Result Resample(const AudioBuffer& inInput, AudioSubBuffer& ioOutput, uint32_t inInputFrames,
                       uint32_t inOutputFrames) override {
    return Run(&inInput, 0, ioOutput.GetBuffer(), ioOutput.GetStartFrame(), inInputFrames,
               inOutputFrames);
  }
  ZNK::Result Resample(const AudioBuffer& inInput, AudioBuffer& ioOutput, uint32_t inInputFrames,
                       uint32_t inOutputFrames) override {
    return Run(&inInput, 0, &ioOutput, 0, inInputFrames, inOutputFrames);
  }

 private:
  // Input frames the window lacks read as silence; output beyond the window is dropped.
  // What libsoxr makes goes straight into the window; only output beyond it is kept back.
  ZNK::Result Run(const AudioBuffer* inInput, uint32_t inInputStart, AudioBuffer* ioOutput,
                  uint32_t inOutputStart, uint32_t inInputFrames, uint32_t inOutputFrames) {
    if (!mSoxr) return ZNK::kGenericFailure;
    uint32_t frames = 0;
    if (ioOutput) {
      const uint32_t room =
          ioOutput->GetFrameCount() > inOutputStart ? ioOutput->GetFrameCount() - inOutputStart : 0;
      frames = std::min(inOutputFrames, room);
    }
    const uint32_t outChannels = ioOutput ? ioOutput->GetChannelCount() : 0;
    auto window = [&](uint32_t inChannel) {
      return ioOutput->GetChannel(inChannel) + inOutputStart;
    };
    auto fromPending = [&](size_t inCount, size_t inAt) {
      for (uint32_t c = 0; c < outChannels && c < mChannels; ++c)
        std::copy_n(mPending[c].data() + mPendingStart, inCount, window(c) + inAt);
      mPendingStart += inCount;
    };

    // Output kept back from the last call comes first.
    const size_t held = PendingFrames();
    const size_t first = std::min<size_t>(held, frames);
    if (first) fromPending(first, 0);
    size_t direct = 0;
    if (held <= frames && outChannels >= mChannels) {
      mDirect.resize(mChannels);
      for (uint32_t c = 0; c < mChannels; ++c) mDirect[c] = window(c) + first;
      direct = Feed(inInput, inInputStart, inInputFrames, frames - first);
    } else {
      Feed(inInput, inInputStart, inInputFrames, 0);
    }
    size_t got = first + direct;
    const size_t inWindow = std::min<size_t>(PendingFrames(), frames - got);
    if (inWindow) fromPending(inWindow, got);
    got += inWindow;
    const size_t dropped = std::min<size_t>(PendingFrames(), inOutputFrames - got);
    mPendingStart += dropped;
    const size_t give = got + dropped;
    for (uint32_t c = 0; c < outChannels; ++c) {
      float* out = window(c);
      std::fill(out + (c < mChannels ? std::min<size_t>(got, frames) : 0), out + frames, 0.0f);
    }
    mDelivered += inOutputFrames;
    if (mPendingStart > 65536 && mPendingStart * 2 > mPending[0].size()) {
      for (auto& channel : mPending)
        channel.erase(channel.begin(), channel.begin() + ptrdiff_t(mPendingStart));
      mPendingStart = 0;
    }
    return give == inOutputFrames ? ZNK::kSuccess : ZNK::kGenericFailure;
  }

  size_t PendingFrames() const { return mPending.empty() ? 0 : mPending[0].size() - mPendingStart; }

  // Converts the input; the first inDirectFrames of output go to mDirect, the rest is kept
  // back in mPending. Returns the frames written to mDirect.
  size_t Feed(const AudioBuffer* inInput, uint32_t inStart, uint32_t inFrames,
              size_t inDirectFrames) {
    std::vector<const float*> in(mChannels);
    std::vector<float> silence;
    const uint32_t have = inInput && inInput->GetFrameCount() > inStart
                              ? std::min(inFrames, inInput->GetFrameCount() - inStart)
                              : 0;
    if (have < inFrames || !inInput || inInput->GetChannelCount() < mChannels)
      silence.assign(inFrames, 0.0f);
    // A short window: pad the channels through a copy.
    std::vector<std::vector<float>> padded;
    for (uint32_t c = 0; c < mChannels; ++c) {
      const float* channel = inInput ? inInput->GetChannel(c) : nullptr;
      if (!channel) {
        in[c] = silence.data();
      } else if (have < inFrames) {
        padded.emplace_back(inFrames, 0.0f);
        std::copy_n(channel + inStart, have, padded.back().data());
        in[c] = padded.back().data();
      } else {
        in[c] = channel + inStart;
      }
    }
#if defined(OSTRAVIN_HAVE_OPENMP)
    // The team size belongs to the calling thread; steps may come from any thread.
    if (mThreads > 1) omp_set_num_threads(int(mThreads));
#endif
    size_t left = inFrames;
    size_t direct = 0;
    const double ratio = mOutputRate / mInputRate;
    std::vector<float*> out(mChannels);
    while (true) {
      const bool toWindow = direct < inDirectFrames;
      size_t room = 0;
      size_t base = 0;
      if (toWindow) {
        room = inDirectFrames - direct;
        for (uint32_t c = 0; c < mChannels; ++c) out[c] = mDirect[c] + direct;
      } else {
        room = size_t(std::ceil(double(left) * ratio)) + 1024;
        base = mPending[0].size();
        for (uint32_t c = 0; c < mChannels; ++c) {
          mPending[c].resize(base + room);
          out[c] = mPending[c].data() + base;
        }
      }
      size_t done = 0, made = 0;
      soxr_process(mSoxr, in.data(), left, &done, out.data(), room, &made);
      if (toWindow) {
        direct += made;
      } else {
        for (uint32_t c = 0; c < mChannels; ++c) mPending[c].resize(base + made);
      }
      for (uint32_t c = 0; c < mChannels; ++c) in[c] += done;
      left -= done;
      if (left == 0 && made < room) break;
      if (done == 0 && made == 0) break;
    }
    mConsumed += inFrames;
    return direct;
  }

  int32_t mType;
  soxr_t mSoxr = nullptr;
  double mInputRate = 0;
  double mOutputRate = 0;
  uint32_t mChannels = 0;
  uint32_t mThreads = 1;
  uint64_t mLookAhead = 0;
  uint64_t mConsumed = 0;
  uint64_t mDelivered = 0;
  std::vector<std::vector<float>> mPending;
  size_t mPendingStart = 0;
  std::vector<float*> mDirect;
};

}  // namespace

ZNK::InterfaceRef<IAudioResampler> AudioResamplerFactory::CreateAudioResampler(int32_t inType) {
  if (inType != kResamplerType_ReadThrough && inType != kResamplerType_Conform) return {};
  return ZNK::InterfaceRef<IAudioResampler>(ZNK::MakeObject<SoxrResampler>(inType));
}

}  // namespace AR
