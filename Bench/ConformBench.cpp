// The conforming resampler as the conformed source drives it (512-frame pieces, exact
// frame counts) beside libsoxr converting the same minute of stereo 44.1 kHz in one call.

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <vector>

#include "AR/AudioResampler.h"

namespace {

constexpr uint32_t kChannels = 2;
constexpr size_t kInFrames = 44100 * 60;
constexpr size_t kOutFrames = 48000 * 60;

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
  const auto& input = Input();
  AR::AudioBuffer out;
  out.Init(kChannels, 65536);
  for (auto _ : state) {
    auto resampler = AR::AudioResamplerFactory::CreateAudioResampler(AR::kResamplerType_Conform);
    resampler->Initialize(ZNK::FrameRate(44100.0), ZNK::FrameRate(48000.0), kChannels, 0);
    AR::AudioBuffer in;
    size_t consumed = 0;
    for (size_t made = 0; made < kOutFrames; made += 512) {
      const uint32_t need = resampler->GetInputFrameCount(512);
      if (in.GetFrameCount() != need) in.Init(kChannels, need);
      for (uint32_t c = 0; c < kChannels; ++c)
        for (uint32_t i = 0; i < need; ++i)
          in.GetChannel(c)[i] = consumed + i < kInFrames ? input[c][consumed + i] : 0.0f;
      consumed += need;
      AR::AudioSubBuffer window;
      window.Init(kChannels);
      window.Attach(&out, uint32_t(made % 65536));
      resampler->Resample(in, window, need, 512);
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
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t soxr = soxr_create(44100, 48000, kChannels, nullptr, &io, &q, nullptr);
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

}  // namespace
