// The specialised resamplers against libsoxr called directly: a stream reset anywhere and
// primed by its latencies gives the samples of one run from the start, and the frame
// counts asked for and given are exactly those promised.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AR/AudioResampler.h"
#include "Support/SoxrRun.h"
#include "ZNK/Time.h"

namespace {

float Sample(uint32_t inChannel, int64_t inFrame) {
  const double i = double(inFrame);
  return float(0.5 * std::sin(i * (0.01 + 0.013 * inChannel)) + 0.1 * std::sin(i * 0.7));
}

// libsoxr directly over the signal's first inFrames frames.
std::vector<std::vector<float>> Reference(double inIn, double inOut, uint32_t inChannels,
                                          size_t inFrames) {
  std::vector<std::vector<float>> in(inChannels, std::vector<float>(inFrames));
  for (uint32_t c = 0; c < inChannels; ++c)
    for (size_t f = 0; f < inFrames; ++f) in[c][f] = Sample(c, int64_t(f));
  return OstravinTest::SoxrRun(inIn, inOut, in);
}

// inFrames source frames from inFirst on, silence before frame 0.
AR::AudioBuffer SourceFrames(uint32_t inChannels, int64_t inFirst, uint32_t inFrames) {
  AR::AudioBuffer b = AR::AudioBuffer::Zeroed(inChannels, inFrames);
  for (uint32_t c = 0; c < inChannels; ++c)
    for (uint32_t f = 0; f < inFrames; ++f)
      if (inFirst + f >= 0) b.GetChannel(c)[f] = Sample(c, inFirst + f);
  return b;
}

// The read of output frames [inFrame, inFrame + N) that the latencies promise: start the
// input early by the input latency, run off the output latency, then the frames wanted.
AR::AudioBuffer PrimedRead(AR::IAudioResamplerSpecialized& ioResampler, double inIn, double inOut,
                           uint32_t inChannels, int64_t inFrame, uint32_t inFrames) {
  const ZNK::FrameRate in(inIn), out(inOut);
  ZNK::Time t(inFrame, out);
  t.AddFrames(-int64_t(ioResampler.GetInputLatency()), in);
  const bool primed = t >= ZNK::kTime_Zero;
  if (!primed) t = ZNK::kTime_Zero;
  ioResampler.Reset(t.ToFrame64(out));
  // Inside the latency, the stream from 0 runs off the frames before inFrame instead.
  const uint32_t lat = primed ? ioResampler.GetOutputLatency() : uint32_t(inFrame);
  const uint32_t need = ioResampler.GetInputFrameCount(inFrames + lat);
  AR::AudioBuffer w = SourceFrames(inChannels, t.ToFrame64(in), need);
  AR::AudioBuffer o = AR::AudioBuffer::Zeroed(inChannels, inFrames);
  uint32_t used = 0;
  if (lat > 0) {
    used = ioResampler.GetInputFrameCount(lat);
    EXPECT_EQ(ZNK::kSuccess, ioResampler.Resample(w, o, used, lat));
  }
  AR::AudioSubBuffer rest;
  rest.Init(inChannels);
  rest.Attach(&w, used);
  const uint32_t more = ioResampler.GetInputFrameCount(inFrames);
  // The two pieces take exactly what was asked for at the start.
  EXPECT_EQ(need, used + more);
  EXPECT_EQ(ZNK::kSuccess, ioResampler.Resample(rest, o, more, inFrames));
  return o;
}

TEST(AudioResamplerSpecialized, ListedPairsOnly) {
  const ZNK::FrameRate k44(44100.0), k48(48000.0);
  for (double a : AR::kSpecializedResamplerRates)
    for (double b : AR::kSpecializedResamplerRates) {
      SCOPED_TRACE(std::to_string(a) + " -> " + std::to_string(b));
      const ZNK::FrameRate in(a), out(b);
      EXPECT_EQ(a != b, AR::AudioResamplerFactory::IsSpecializedResamplerAvailable(in, out));
      if (a == b) continue;
      auto r = AR::AudioResamplerFactory::CreateSpecializedResampler(in, out, 2);
      ASSERT_TRUE(r);
      // The two latencies are the same length of time, to the tick.
      EXPECT_EQ(int64_t(r->GetInputLatency()) * in.GetTicksPerFrame(),
                int64_t(r->GetOutputLatency()) * out.GetTicksPerFrame());
      EXPECT_GT(r->GetOutputLatency(), 0u);
    }
  for (double other : {11025.0, 47999.0, 192000.0}) {
    EXPECT_FALSE(
        AR::AudioResamplerFactory::IsSpecializedResamplerAvailable(ZNK::FrameRate(other), k48));
    EXPECT_FALSE(
        AR::AudioResamplerFactory::CreateSpecializedResampler(ZNK::FrameRate(other), k48, 2));
  }
  EXPECT_FALSE(AR::AudioResamplerFactory::CreateSpecializedResampler(k44, k48, 0));
  EXPECT_FALSE(AR::AudioResamplerFactory::CreateSpecializedResampler(k44, k48, 17));
}

TEST(AudioResamplerSpecialized, APrimedReadAnywhereGivesOneRunsSamples) {
  struct Case {
    double mIn;
    double mOut;
  } cases[] = {{44100, 48000}, {48000, 44100}, {96000, 22050}, {22050, 96000}, {32000, 88200}};
  constexpr uint32_t kChannels = 2, kFrames = 8192;
  // Block starts, which mostly fall between input frames, and a start inside the latency.
  const int64_t starts[] = {0, 100, 65536, 3 * 65536 + 5};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.mIn) + " -> " + std::to_string(test.mOut));
    const size_t sourceFrames = size_t((3 * 65536.0 + kFrames + 20000) * test.mIn / test.mOut);
    const auto reference = Reference(test.mIn, test.mOut, kChannels, sourceFrames);
    auto r = AR::AudioResamplerFactory::CreateSpecializedResampler(
        ZNK::FrameRate(test.mIn), ZNK::FrameRate(test.mOut), kChannels);
    ASSERT_TRUE(r);
    for (const int64_t start : starts) {
      SCOPED_TRACE("output frame " + std::to_string(start));
      const AR::AudioBuffer o = PrimedRead(*r, test.mIn, test.mOut, kChannels, start, kFrames);
      ASSERT_GE(reference[0].size(), size_t(start) + kFrames);
      double worst = 0;
      for (uint32_t c = 0; c < kChannels; ++c)
        for (uint32_t f = 0; f < kFrames; ++f)
          worst = std::max(worst,
                           double(std::fabs(o.GetChannel(c)[f] - reference[c][size_t(start) + f])));
      // Float rounding only: a frame off would differ by far more.
      EXPECT_LT(worst, 2e-5);
    }
  }
}

TEST(AudioResamplerSpecialized, ShortWindowsReadAsSilenceAndPiecesAddUp) {
  const ZNK::FrameRate in(48000.0), out(44100.0);
  auto r = AR::AudioResamplerFactory::CreateSpecializedResampler(in, out, 2);
  ASSERT_TRUE(r);
  r->Reset(0);
  // A one-channel window of silence feeds a stereo stream; a wider output gets zeros.
  const uint32_t need = r->GetInputFrameCount(1000);
  AR::AudioBuffer input = AR::AudioBuffer::Zeroed(1, 10);
  AR::AudioBuffer output = AR::AudioBuffer::Zeroed(4, 1000);
  for (uint32_t c = 0; c < 4; ++c) output.GetChannel(c)[999] = 1.0f;
  EXPECT_EQ(ZNK::kSuccess, r->Resample(input, output, need, 1000));
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(0.0f, output.GetChannel(c)[999]);
  // What was consumed counts: the next piece needs only its own share.
  EXPECT_LT(r->GetInputFrameCount(1000), need);
  // Too little input cannot give every frame.
  r->Reset(0);
  EXPECT_NE(ZNK::kSuccess, r->Resample(input, output, 10, 1000));
}

}  // namespace
