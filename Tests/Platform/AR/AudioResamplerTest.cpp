// The resamplers against libsoxr called directly on the same input: a stream cut into
// pieces of any size gives the same samples as one whole run, and the frame counts asked
// for and given are exactly those promised.

#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "AR/AudioResampler.h"

namespace {

// Two sines per channel, the slower one at a different pitch in each: 0.01 radians a frame in
// channel 0, 0.023 in channel 1. Swapped or repeated channels therefore can't pass for the right
// ones.
std::vector<std::vector<float>> Signal(uint32_t inChannels, size_t inFrames) {
  std::vector<std::vector<float>> s(inChannels, std::vector<float>(inFrames));
  for (uint32_t c = 0; c < inChannels; ++c)
    for (size_t i = 0; i < inFrames; ++i)
      s[c][i] = float(0.5 * std::sin(double(i) * (0.01 + 0.013 * c)) + 0.1 * std::sin(i * 0.7));
  return s;
}

// libsoxr on the whole input followed by silence, the first inOutFrames frames.
std::vector<std::vector<float>> Reference(const std::vector<std::vector<float>>& inSignal,
                                          double inIn, double inOut, unsigned long inRecipe,
                                          size_t inOutFrames) {
  const auto channels = unsigned(inSignal.size());
  // The _S formats are split: libsoxr takes an array of pointers, one per channel, rather than
  // interleaved samples.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  const soxr_quality_spec_t q = soxr_quality_spec(inRecipe, 0);
  soxr_t soxr = soxr_create(inIn, inOut, channels, nullptr, &io, &q, nullptr);
  // The spare 100000 frames leave room for all that one more second of silence can yield, at most
  // 96000 frames at the rates used here. No input is then left over, which matters because the
  // consumed count in done isn't looked at.
  std::vector<std::vector<float>> out(channels, std::vector<float>(inOutFrames + 100000));
  std::vector<const float*> in(channels);
  std::vector<float*> o(channels);
  for (unsigned c = 0; c < channels; ++c) {
    in[c] = inSignal[c].data();
    o[c] = out[c].data();
  }
  size_t done = 0, made = 0, total = 0;
  soxr_process(soxr, in.data(), inSignal[0].size(), &done, o.data(), out[0].size(), &made);
  total += made;
  // One second of silence, shared by all channels. It pushes out the frames the filter still holds
  // back. A null input would do that too, but it would end the stream, while the resampler under
  // test just goes on being fed.
  std::vector<float> zeros(size_t(inIn), 0.0f);
  std::vector<const float*> z(channels, zeros.data());
  while (total < inOutFrames) {
    for (unsigned c = 0; c < channels; ++c) o[c] = out[c].data() + total;
    soxr_process(soxr, z.data(), zeros.size(), &done, o.data(), out[0].size() - total, &made);
    total += made;
  }
  soxr_delete(soxr);
  for (auto& channel : out) channel.resize(inOutFrames);
  return out;
}

// One conversion to try: the two rates, the channel count, and the piece size, which counts output
// frames and not input frames.
struct Case {
  double mIn;
  double mOut;
  uint32_t mChannels;
  uint32_t mPiece;
};

TEST(AudioResampler, ConformingGivesLibsoxrsSamplesPieceByPiece) {
  // Small pieces, and pieces of thousands of frames whose channels convert side by side.
  for (const Case c :
       {Case{44100, 48000, 2, 512}, Case{48000, 44100, 1, 512}, Case{96000, 48000, 6, 333},
        Case{22050, 48000, 2, 4096}, Case{44100, 48000, 6, 10000}, Case{44100, 48000, 2, 65536},
        Case{96000, 22050, 2, 65536}, Case{22050, 96000, 1, 65536}}) {
    SCOPED_TRACE(std::to_string(c.mIn) + " to " + std::to_string(c.mOut));
    // Several whole pieces of output, whatever the ratio.
    const size_t inFrames =
        std::max(size_t(c.mIn) / 2, size_t(3.5 * c.mPiece * c.mIn / c.mOut)) + 17;
    const auto signal = Signal(c.mChannels, inFrames);
    // For 44100 to 48000 in pieces of 512, half a second plus 17 gives 22067 input frames and so
    // 24018 output frames. The odd 17 keeps the end of the signal off a round count.
    const size_t outFrames = size_t(double(inFrames) * c.mOut / c.mIn);
    auto resampler = AR::AudioResamplerFactory::CreateAudioResampler(AR::kResamplerType_Conform);
    ASSERT_TRUE(resampler);
    ASSERT_EQ(0,
              resampler->Initialize(ZNK::FrameRate(c.mIn), ZNK::FrameRate(c.mOut), c.mChannels, 0));
    AR::AudioBuffer out;
    // The last piece may run past outFrames: 47 pieces of 512 make 24064 frames where 24018 are
    // compared. One extra piece of room takes that up.
    out.Init(c.mChannels, uint32_t(outFrames + c.mPiece));
    AR::AudioSubBuffer window;
    window.Init(c.mChannels);
    window.Attach(&out);
    size_t consumed = 0;
    for (size_t made = 0; made < outFrames; made += c.mPiece) {
      // Asked anew for each piece, because the input needed depends on what the stream has already
      // taken in. Exactly this many frames are then passed to Resample.
      const uint32_t need = resampler->GetInputFrameCount(c.mPiece);
      AR::AudioBuffer in;
      in.Init(c.mChannels, need);
      for (uint32_t ch = 0; ch < c.mChannels; ++ch)
        for (uint32_t i = 0; i < need && consumed + i < inFrames; ++i)
          in.GetChannel(ch)[i] = signal[ch][consumed + i];
      // Counts on past the end of the signal too. The frames there keep what Init left in them,
      // and the exact match with Reference relies on that being silence.
      consumed += need;
      ASSERT_EQ(0, resampler->Resample(in, window, need, c.mPiece));
      window.Advance(c.mPiece);
    }
    // Compared with ASSERT_EQ and no tolerance, so the recipe must be the one this resampler type
    // uses; the read-through type is compared with SOXR_MQ further down.
    const auto expected = Reference(signal, c.mIn, c.mOut, SOXR_HQ, outFrames);
    for (uint32_t ch = 0; ch < c.mChannels; ++ch)
      for (size_t i = 0; i < outFrames; ++i)
        ASSERT_EQ(expected[ch][i], out.GetChannel(ch)[i]) << "channel " << ch << " frame " << i;
  }
}

// A window shorter than the frames asked for takes what fits and the rest is dropped; a
// window with more channels than converted has silence in the others. The stream goes on
// after the dropped frames.
TEST(AudioResampler, NarrowWindowsDropTheRestAndExtraChannelsAreSilent) {
  auto resampler = AR::AudioResamplerFactory::CreateAudioResampler(AR::kResamplerType_Conform);
  ASSERT_EQ(0, resampler->Initialize(ZNK::FrameRate(44100.0), ZNK::FrameRate(48000.0), 2, 0));
  const auto signal = Signal(2, 44100);
  // The pieces below ask for 18512 frames in total, so 20000 cover every comparison.
  const auto expected = Reference(signal, 44100, 48000, SOXR_HQ, 20000);
  size_t consumed = 0;
  size_t made = 0;
  // Hands out the next stretch of the signal and moves consumed on, so successive calls feed one
  // unbroken stream. The copy has no bounds check: the signal must be longer than all the pieces
  // together need.
  auto feed = [&](uint32_t inFrames) {
    const uint32_t need = resampler->GetInputFrameCount(inFrames);
    AR::AudioBuffer in;
    in.Init(2, need);
    for (uint32_t ch = 0; ch < 2; ++ch)
      std::copy_n(signal[ch].begin() + ptrdiff_t(consumed), need, in.GetChannel(ch));
    consumed += need;
    return std::pair{std::move(in), need};
  };
  struct Piece {
    uint32_t mAsked, mRoom, mChannels;
  };
  for (const Piece piece : {Piece{3000, 3000, 2}, Piece{5000, 1200, 2}, Piece{4000, 4000, 3},
                            Piece{512, 100, 1}, Piece{6000, 6000, 2}}) {
    SCOPED_TRACE(testing::Message() << piece.mAsked << " into " << piece.mRoom);
    auto [in, need] = feed(piece.mAsked);
    AR::AudioBuffer out;
    out.Init(piece.mChannels, piece.mRoom + 7);
    // The signal never exceeds 0.6 in size, so 9 can only be a sample nobody wrote. It also shows
    // that the extra channel is really overwritten with zeros and not just skipped.
    for (uint32_t ch = 0; ch < piece.mChannels; ++ch)
      std::fill_n(out.GetChannel(ch), piece.mRoom + 7, 9.0f);
    AR::AudioSubBuffer window;
    window.Init(piece.mChannels);
    // Starts at frame 7 and leaves mRoom frames to the end of the buffer; this is what makes the
    // window shorter than the request.
    window.Attach(&out, 7);
    ASSERT_EQ(0, resampler->Resample(in, window, need, piece.mAsked));
    for (uint32_t ch = 0; ch < piece.mChannels; ++ch) {
      EXPECT_EQ(9.0f, out.GetChannel(ch)[6]);  // before the window: untouched
      for (uint32_t i = 0; i < piece.mRoom; ++i) {
        const float want = ch < 2 ? expected[ch][made + i] : 0.0f;
        ASSERT_EQ(want, out.GetChannel(ch)[7 + i]) << "channel " << ch << " frame " << i;
      }
    }
    // Advances by the frames asked for, not by those that fitted. After 5000 into a room of 1200,
    // the next piece is compared from frame 8000, not 4200.
    made += piece.mAsked;
  }
}

TEST(AudioResampler, ReadThroughAfterResetStartsAgain) {
  auto resampler = AR::AudioResamplerFactory::CreateAudioResampler(AR::kResamplerType_ReadThrough);
  ASSERT_EQ(0, resampler->Initialize(ZNK::FrameRate(44100.0), ZNK::FrameRate(48000.0), 1, 0));
  const auto signal = Signal(1, 20000);
  AR::AudioBuffer in;
  in.Init(1, 20000);
  std::copy(signal[0].begin(), signal[0].end(), in.GetChannel(0));
  std::vector<float> first;
  for (int pass = 0; pass < 2; ++pass) {
    // Also done before the first pass, where nothing has been converted yet, so both passes start
    // the same way.
    resampler->Reset();
    const uint32_t need = resampler->GetInputFrameCount(4096);
    // The input buffer holds 20000 frames, and Resample is told to read need of them.
    ASSERT_LE(need, 20000u);
    AR::AudioBuffer out;
    out.Init(1, 4096);
    ASSERT_EQ(0, resampler->Resample(in, out, need, 4096));
    if (pass == 0)
      first.assign(out.GetChannel(0), out.GetChannel(0) + 4096);
    else
      EXPECT_TRUE(std::equal(first.begin(), first.end(), out.GetChannel(0)));
  }
  // The second pass was already found equal to the first, so comparing the first with libsoxr
  // settles both.
  const auto expected = Reference(signal, 44100, 48000, SOXR_MQ, 4096);
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(expected[0][i], first[i]) << i;
}

TEST(AudioResampler, RefusesWhatItCannotConvert) {
  EXPECT_FALSE(AR::AudioResamplerFactory::CreateAudioResampler(2));
  auto resampler = AR::AudioResamplerFactory::CreateAudioResampler(AR::kResamplerType_Conform);
  // Refusals come back as negative results: here for a default-made frame rate, then for channel
  // counts of 0 and 17.
  EXPECT_LT(resampler->Initialize(ZNK::FrameRate(), ZNK::FrameRate(48000.0), 2, 0), 0);
  EXPECT_LT(resampler->Initialize(ZNK::FrameRate(44100.0), ZNK::FrameRate(48000.0), 0, 0), 0);
  EXPECT_LT(resampler->Initialize(ZNK::FrameRate(44100.0), ZNK::FrameRate(48000.0), 17, 0), 0);
  // With no successful Initialize behind it, the resampler asks for no input at all.
  EXPECT_EQ(0u, resampler->GetInputFrameCount(512));
}

}  // namespace
