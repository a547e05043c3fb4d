// The conforming resampler as the conformed source drives it (one block per call, exact
// frame counts) beside libsoxr converting the same minute of stereo 44.1 kHz in one call;
// and the peak file's share of a conformation: ten minutes of stereo 48 kHz blocks folded
// and the ".pek" written, as Bench/conform-vs-sox.sh sets beside the conform it times.

#include <benchmark/benchmark.h>
#include <soxr.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AR/AudioResampler.h"
#include "Pilvart/Strings.h"
#include "Source/AudioPeakFile.h"

namespace {

// Measures sample rate conversion on two paths and the building of a peak file. Both converters
// share one input, made on first use and before timing starts, and each iteration creates its
// converter anew, so set-up is timed and no filter state carries over. Items are output frames for
// the converters and folded frames for the peak file.
constexpr uint32_t kChannels = 2;
constexpr size_t kInFrames = 44100 * 60;
constexpr size_t kOutFrames = 48000 * 60;

// A sine of amplitude 0.5 per channel, at 0.01 and 0.013 radians per sample, so the channels
// differ. Kept for the life of the process.
const std::vector<std::vector<float>>& Input() {
  static const auto* sInput = [] {
    auto* in = new std::vector<std::vector<float>>(kChannels, std::vector<float>(kInFrames));
    for (uint32_t c = 0; c < kChannels; ++c)
      for (size_t i = 0; i < kInFrames; ++i)
        (*in)[c][i] = float(0.5 * std::sin(i * (0.01 + c * 0.003)));
    return in;
  }();
  return *sInput;
}

void BM_ConformResampler(benchmark::State& state) {
  constexpr uint32_t kBlock = 65536;
  const auto& input = Input();
  AR::AudioBuffer out;
  out.Init(kChannels, kBlock);
  for (auto _ : state) {
    auto resampler = AR::AudioResamplerFactory::CreateAudioResampler(AR::kResamplerType_Conform);
    resampler->Initialize(ZNK::FrameRate(44100.0), ZNK::FrameRate(48000.0), kChannels, 0);
    AR::AudioBuffer in;
    size_t consumed = 0;
    // 2880000 / 65536 is 43.9, so 44 whole blocks are made, each overwriting the last in out.
    for (size_t made = 0; made < kOutFrames; made += kBlock) {
      // A block needs 65536 * 44100 / 48000 = 60211.2 input frames on average, which is not whole,
      // so the count is asked for every time and the input buffer is resized only when it changes.
      const uint32_t need = resampler->GetInputFrameCount(kBlock);
      if (in.GetFrameCount() != need) in.Init(kChannels, need);
      // The last block reaches past the input's end; frames from kInFrames on are zeros.
      for (uint32_t c = 0; c < kChannels; ++c)
        for (uint32_t i = 0; i < need; ++i)
          in.GetChannel(c)[i] = consumed + i < kInFrames ? input[c][consumed + i] : 0.0f;
      consumed += need;
      AR::AudioSubBuffer window;
      window.Init(kChannels);
      window.Attach(&out);
      resampler->Resample(in, window, need, kBlock);
    }
    benchmark::DoNotOptimize(out.GetChannel(0)[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kOutFrames));
}
BENCHMARK(BM_ConformResampler)->Unit(benchmark::kMillisecond);

void BM_SoxrDirect(benchmark::State& state) {
  const auto& input = Input();
  std::vector<std::vector<float>> out(kChannels, std::vector<float>(kOutFrames + 65536));
  for (auto _ : state) {
    // The _S types are split channels, one array each, which is why pointer arrays are passed
    // below.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t soxr = soxr_create(44100, 48000, kChannels, nullptr, &io, &q, nullptr);
    // These two lists are written out for kChannels of 2; a larger count would leave null pointers
    // at the end.
    const float* in[kChannels] = {input[0].data(), input[1].data()};
    float* o[kChannels] = {out[0].data(), out[1].data()};
    size_t done = 0, made = 0;
    soxr_process(soxr, in, kInFrames, &done, o, out[0].size(), &made);
    soxr_delete(soxr);
    benchmark::DoNotOptimize(made);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kOutFrames));
}
BENCHMARK(BM_SoxrDirect)->Unit(benchmark::kMillisecond);

void BM_PeakFileOfTenMinutes(benchmark::State& state) {
  constexpr uint32_t kBlock = 65536;
  // Rounded up: 28800000 / 65536 is 439.5, so 440 blocks. The item count uses the whole blocks.
  constexpr size_t kBlocks = (48000 * 600 + kBlock - 1) / kBlock;
  AR::AudioBuffer block;
  block.Init(kChannels, kBlock);
  for (uint32_t c = 0; c < kChannels; ++c)
    for (uint32_t i = 0; i < kBlock; ++i)
      block.GetChannel(c)[i] = float(0.5 * std::sin(i * (0.01 + c * 0.003)));
  // The process id keeps runs at the same time from writing one file.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("ostravin-bench-" + std::to_string(getpid()) + ".pek");
  for (auto _ : state) {
    ML::AudioPeakFileRef peaks = ML::AudioPeakFile::Create();
    peaks->Start(Pilvart::UTF8to16(path.string()), kChannels, ZNK::FrameRate(48000.0), 0,
                 ZNK::Guid());
    // The same block is added each time, so generating samples is not part of the time.
    for (size_t b = 0; b < kBlocks; ++b) peaks->AddSamples(block);
    peaks->Write();
    peaks->Delete();
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBlocks) * kBlock);
}
BENCHMARK(BM_PeakFileOfTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
