/*
 * Checks how peak files are folded from samples, written, read back, validated, copied and
 * deleted. AddSamples folds sample buffers into windows of 256 samples per channel, one {max, min}
 * entry for each window; Write puts the entries on disk behind a 68-byte header, and GetPeaks
 * serves them from memory or from the file. Validate compares that header with the channels, rate,
 * stream and Guid given to Start, so Start has to come first. The fixture supplies a started
 * object or a finished file at one path, and several tests then edit bytes at fixed header offsets
 * and look at the outcome.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "Source/AudioPeakFile.h"
#include "SourceTestSupport.h"
#include "Support/TestEnvironment.h"
#include "ZNK/File.h"

namespace {

using ML::AudioPeakFile;
using SourceTest::ReadBytes;
using SourceTest::U16;
using SourceTest::WriteBytes;
namespace fs = std::filesystem;

// One block holds 256 windows of 256 samples, so it gives 256 entries per channel; many counts
// below rest on that.
constexpr uint32_t kBlock = 65536;
const ZNK::Guid kGuid = ZNK::Guid::Literal("01234567-89AB-CDEF-0123-456789ABCDEF");
const ZNK::Guid kOtherGuid = ZNK::Guid::Literal("FEDCBA98-7654-3210-FEDC-BA9876543210");

// The path is the same for the whole test, so an object made by Started meets whatever file an
// earlier step of that test left there.
class PeakFileTest : public ::testing::Test {
 protected:
  fs::path mDir = OstravinTest::MakeTempDir("peaks");
  // Built from mDir, which must stay declared above it, because members are initialised in
  // declaration order.
  fs::path mPath = mDir / "Take 48000.pek";

  // The defaults match what Written(2, n) puts on disk, so a test that passes another value gets
  // an object expecting a different file. Start leaves a file already at mPath as it is; the
  // validation tests depend on that.
  ML::AudioPeakFileRef Started(uint32_t inChannels = 2, uint32_t inStream = 1,
                               const ZNK::Guid& inGuid = kGuid) {
    ML::AudioPeakFileRef p = AudioPeakFile::Create();
    p->Start(U16(mPath), inChannels, ZNK::kFrameRate_Audio48000, inStream, inGuid);
    return p;
  }

  // A complete file of inBlocks blocks of the ramp signal.
  ML::AudioPeakFileRef Written(uint32_t inChannels, uint32_t inBlocks) {
    ML::AudioPeakFileRef p = Started(inChannels);
    // The block count is widened before the multiplication, so the frame count is computed in 64
    // bits.
    EXPECT_GE(p->Preallocate(int64_t(inBlocks) * kBlock), 0);
    for (uint32_t b = 0; b < inBlocks; ++b)
      p->AddSamples(SourceTest::RampBuffer(inChannels, int64_t(b) * kBlock, kBlock));
    // The entries exist only in memory and the header stays marked incomplete until this call.
    p->Write();
    return p;
  }
};

TEST_F(PeakFileTest, ThreeBlockStereoFileHasTheExactHeaderAndLayout) {
  ML::AudioPeakFileRef p = Written(2, 3);
  const std::vector<uint8_t> bytes = ReadBytes(mPath);
  const uint32_t peaks = 3 * kBlock / 256;  // 768 per channel
  // For three stereo blocks this is 68 + 2 * 768 * 4 = 6212 bytes.
  ASSERT_EQ(bytes.size(), 68u + 2 * peaks * 4);
  // Little-endian fields: magic at 0, version 5 at 4, channels at 8, the rate as a double at 12,
  // stream at 20, the Guid as 36 characters at 24, the complete flag at 60 and the data byte count
  // at 64. The last one reads 0x1800 = 6144 = 2 * 768 * 4. Other tests edit these offsets
  // directly, so a layout change has to be followed there too.
  EXPECT_EQ(SourceTest::Hex(bytes.data(), 68),
            "11 54 23 67 05 00 00 00 02 00 00 00 00 00 00 00 00 70 e7 40 01 00 00 00 "
            "30 31 32 33 34 35 36 37 2d 38 39 41 42 2d 43 44 45 46 2d 30 31 32 33 2d "
            "34 35 36 37 38 39 41 42 43 44 45 46 01 00 00 00 00 18 00 00");

  // Channel 1's first entry follows channel 0's 768 entries; each is {max, min}.
  auto entryAt = [&](size_t inOffset) {
    int16_t mm[2];
    std::memcpy(mm, bytes.data() + inOffset, 4);
    return std::pair<int, int>(mm[0], mm[1]);
  };
  // Finds the extremes straight from the ramp, without the folding under test. Starting from -1
  // and 1, the opposite ends of the sample range, lets the first sample replace both.
  auto expected = [](uint32_t inChannel, uint32_t inPeak) {
    float M = -1, m = 1;
    for (uint32_t i = 0; i < 256; ++i) {
      const float s = SourceTest::RampSample(inChannel, int64_t(inPeak) * 256 + i);
      M = std::max(M, s);
      m = std::min(m, s);
    }
    return std::pair<int, int>(ML::QuantizePeakValue(M), ML::QuantizePeakValue(m));
  };
  EXPECT_EQ(entryAt(68), expected(0, 0));
  EXPECT_EQ(entryAt(68 + 767 * 4), expected(0, 767));
  EXPECT_EQ(entryAt(68 + 768 * 4), expected(1, 0));
  // The channels must differ here, or entries stored under the wrong channel would still compare
  // equal.
  EXPECT_NE(expected(0, 0), expected(1, 0));
  EXPECT_TRUE(p->Validate(false));
  EXPECT_EQ(p->GetPeaksInFile(), peaks);
}

// Values are scaled by 32767 and rounded with ties to even, so -1 gives -32767 and -32768 does not
// occur. The second half sends the same rule through AddSamples, where NaN is skipped and values
// outside the range are clamped.
TEST(PeakQuantization, RoundsToNearestEvenAndClampsWindows) {
  struct Case {
    float mValue;
    int mExpected;
  };
  const Case cases[] = {
      {0.5f, 16384},  // 16,383.5: a tie, to even
      {-0.5f, -16384},
      {-0.25f, -8192},                    // -8,191.75
      {float(16382.5 / 32767.0), 16382},  // a tie to the even number below
      {1.0f, 32767},
      {-1.0f, -32767},
      {0.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ML::QuantizePeakValue(c.mValue), c.mExpected) << c.mValue;

  fs::path dir = OstravinTest::MakeTempDir("quant");
  struct Window {
    std::vector<float> mSamples;
    int mMax, mMin;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Samples not listed stay zero, so they take part in the extremes: with {nan, 0.5, nan} the
  // maximum is 16384 and the minimum comes from the zeros.
  const Window windows[] = {
      {{0.5f, -0.25f}, 16384, -8192},
      {{1.5f, -2.0f}, 32767, -32767},
      {{nan, 0.5f, nan}, 16384, 0},
      {{nan}, 0, 0},  // nothing but NaN and zeros
  };
  for (const Window& w : windows) {
    ML::AudioPeakFileRef p = AudioPeakFile::Create();
    p->Start(U16(dir / "q.pek"), 1, ZNK::kFrameRate_Audio48000, 0, kGuid);
    // Exactly one window long, so the entry is complete after a single AddSamples call and can be
    // read without Write.
    AR::AudioBuffer b = AR::AudioBuffer::Zeroed(1, 256);
    std::copy(w.mSamples.begin(), w.mSamples.end(), b.GetChannel(0));
    p->AddSamples(b);
    auto peaks = p->GetPeaks(0, 1);
    EXPECT_EQ(peaks->GetPeakLists()[0][0], (AR::PeakEntry{int16_t(w.mMax), int16_t(w.mMin)}))
        << w.mSamples[0];
  }
}

// The fold takes sixteen samples at a time and the rest one by one: extremes in every
// lane and in the rest, NaN in all but one place, infinities. The window under test is
// the second: once whole within one call, once split 100 + 156 over two calls (the first
// part then folds into the running values and the second completes the window).
TEST(PeakFold, ExtremesAnywhereInAWindowAreFound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* mName;
    float mFill;  // every other sample
    // Offsets are relative to the window under test, not to the whole signal.
    std::vector<std::pair<uint32_t, float>> mAt;
    // The two results differ only where a part holds no number at all; otherwise cutting the
    // window must not change its entry.
    AR::PeakEntry mWhole, mSplit;
  };
  // The split turns offsets 0 to 99 into the first part, which is six groups of sixteen and a rest
  // of four. Offsets 97 and 99 therefore fall into the rest when split, but into a full group when
  // the window is whole.
  const Case cases[] = {
      {"max first, min last", 0.0f, {{0, 0.5f}, {255, -0.25f}}, {16384, -8192}, {16384, -8192}},
      {"max in lane 5, min in lane 15",
       0.0f,
       {{5, 0.5f}, {15, -0.25f}},
       {16384, -8192},
       {16384, -8192}},
      {"in later groups", 0.0f, {{16, 0.5f}, {131, -0.25f}}, {16384, -8192}, {16384, -8192}},
      {"in the rest of a part", 0.0f, {{97, 0.5f}, {99, -0.25f}}, {16384, -8192}, {16384, -8192}},
      {"all negative", -0.75f, {{200, -0.25f}, {77, -1.0f}}, {-8192, -32767}, {-8192, -32767}},
      {"one number among NaN", nan, {{254, 0.5f}}, {16384, 16384}, {16384, 16384}},
      // Whole: no number gives a zero entry; split: the running values of an empty part.
      {"nothing but NaN", nan, {}, {0, 0}, {-32767, 32767}},
      {"infinities clamp", nan, {{3, inf}, {250, -inf}}, {32767, -32767}, {32767, -32767}},
  };
  fs::path dir = OstravinTest::MakeTempDir("fold");
  for (const bool split : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.mName << (split ? ", split" : ", whole"));
      std::vector<float> samples(512, 0.0f);
      // Only the second window gets the fill; the first stays zero, so an entry taken from the
      // wrong window shows up as {0, 0}.
      std::fill(samples.begin() + 256, samples.end(), c.mFill);
      for (const auto& [at, value] : c.mAt) samples[256 + at] = value;
      ML::AudioPeakFileRef p = AudioPeakFile::Create();
      p->Start(U16(dir / "f.pek"), 1, ZNK::kFrameRate_Audio48000, 0, kGuid);
      // 356 = 256 + 100: the first call completes window 0 and leaves 100 samples of window 1
      // open. With 512 both windows arrive in one call.
      const uint32_t cut = split ? 356 : 512;
      for (const auto& [from, to] : {std::pair{0u, cut}, std::pair{cut, 512u}}) {
        // Without a split the second range is 512 to 512, and no empty buffer is to be passed on.
        if (from == to) continue;
        AR::AudioBuffer b = AR::AudioBuffer::Zeroed(1, to - from);
        std::copy(samples.begin() + from, samples.begin() + to, b.GetChannel(0));
        p->AddSamples(b);
      }
      // Peak 1 is the window under test.
      auto peaks = p->GetPeaks(1, 1);
      EXPECT_EQ(peaks->GetPeakLists()[0][0], split ? c.mSplit : c.mWhole);
    }
  }
}

// 300 + 212 = 512 samples make exactly two windows. The maximum is the last sample of the first
// call, offset 43 of window 1, and the minimum is the first sample of the second call, offset 44,
// so the entry is right only if the open window keeps its running values between calls.
TEST_F(PeakFileTest, PartialWindowsAreCarriedIntoTheNextCall) {
  ML::AudioPeakFileRef p = Started(1);
  AR::AudioBuffer first = AR::AudioBuffer::Zeroed(1, 300);  // one window and 44 samples over
  first.GetChannel(0)[299] = 0.5f;
  p->AddSamples(first);
  AR::AudioBuffer second = AR::AudioBuffer::Zeroed(1, 212);  // completes the open window
  second.GetChannel(0)[0] = -0.25f;
  p->AddSamples(second);
  auto peaks = p->GetPeaks(0, 3);
  const auto& list = peaks->GetPeakLists()[0];
  EXPECT_EQ(list[0], (AR::PeakEntry{0, 0}));
  EXPECT_EQ(list[1], (AR::PeakEntry{16384, -8192}));
  EXPECT_EQ(list[2], (AR::PeakEntry{0, 0}));  // past the two entries made
  EXPECT_EQ(p->GetPeaksInMemory(), 2u);
}

// One block gives 256 peaks, and a request that runs over the end still returns the full number of
// entries. Asking for 5 from peak 254 gives two real entries and three zero ones, from memory as
// well as from disk.
TEST_F(PeakFileTest, GetPeaksNearAndPastTheEndFillsZeros) {
  for (bool onDisk : {false, true}) {
    ML::AudioPeakFileRef p = Started(2);
    for (uint32_t b = 0; b < 1; ++b) p->AddSamples(SourceTest::RampBuffer(2, 0, kBlock));
    if (onDisk) p->Write();
    const uint32_t P = 256;
    auto near = p->GetPeaks(P - 2, 5);
    auto all = p->GetPeaks(0, P);
    for (uint32_t c = 0; c < 2; ++c) {
      const auto& list = near->GetPeakLists()[c];
      ASSERT_EQ(list.size(), 5u);
      EXPECT_EQ(list[0], all->GetPeakLists()[c][P - 2]);
      EXPECT_EQ(list[1], all->GetPeakLists()[c][P - 1]);
      for (int i = 2; i < 5; ++i) EXPECT_EQ(list[i], AR::PeakEntry{}) << onDisk;
    }
    // The last two starts wrap in 32 bits when 16 is added: 0xfffffff0 + 16 is 0 and 0xffffffff +
    // 16 is 15. An end computed that way would look like a range inside the file.
    for (uint32_t first : {P, P + 1, 0xfffffff0u, 0xffffffffu}) {
      auto past = p->GetPeaks(first, 16);
      for (const auto& list : past->GetPeakLists())
        for (const auto& e : list) EXPECT_EQ(e, AR::PeakEntry{}) << first;
    }
  }
}

// The reserved size is an estimate, smaller than the finished file: one stereo block reserves 1096
// bytes, while its complete file takes 68 + 2 * 256 * 4 = 2116.
TEST_F(PeakFileTest, PreallocateReservesTwoBytesPerPeakWithAnIncompleteHeader) {
  ML::AudioPeakFileRef p = Started(2);
  ASSERT_GE(p->Preallocate(kBlock), 0);
  const auto bytes = ReadBytes(mPath);
  ASSERT_EQ(bytes.size(), 1096u);  // 2 x (2 x 257 + 34)
  EXPECT_EQ(p->GetFileSizeEstimate(kBlock), 1096u);
  uint32_t flag;
  std::memcpy(&flag, bytes.data() + 60, 4);
  EXPECT_EQ(flag, 0u);
  EXPECT_FALSE(p->Validate(false));
  uint32_t ch, stream;
  ZNK::FrameRate rate;
  ZNK::Guid guid;
  // The header can be read while the complete flag is still 0; only validation insists on the
  // flag.
  EXPECT_TRUE(AudioPeakFile::ReadHeader(U16(mPath), ch, rate, stream, guid));
  EXPECT_EQ(guid, kGuid);
  p->Close();

  ML::AudioPeakFileRef nowhere = AudioPeakFile::Create();
  nowhere->Start(U16(mDir / "missing" / "x.pek"), 2, ZNK::kFrameRate_Audio48000, 0, kGuid);
  // A missing folder is not created on the way, and failure is reported as a negative result.
  EXPECT_LT(nowhere->Preallocate(kBlock), 0);
  EXPECT_FALSE(fs::exists(mDir / "missing" / "x.pek"));
}

// Each case changes one valid file in one respect, so a rejection can be traced to that respect.
// The untouched case shows that the file passes as it was.
TEST_F(PeakFileTest, ValidationRejectsEveryDamagedOrForeignFile) {
  Written(2, 1)->Close();
  const std::vector<uint8_t> good = ReadBytes(mPath);
  struct Case {
    const char* mName;
    std::function<void(std::vector<uint8_t>&)> mDamage;
    bool mValid;
  };
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  const Case cases[] = {
      {"untouched", [](auto&) {}, true},
      {"one byte short", [](auto& b) { b.pop_back(); }, false},
      {"one byte long", [](auto& b) { b.push_back(0); }, false},
      {"incomplete", [&](auto& b) { put32(b, 60, 0); }, false},
      {"version 4", [&](auto& b) { put32(b, 4, 4); }, false},
      {"other magic", [&](auto& b) { put32(b, 0, 0x67235412); }, false},
      {"other stream", [&](auto& b) { put32(b, 20, 2); }, false},
      {"other channels", [&](auto& b) { put32(b, 8, 1); }, false},
      {"no channels", [&](auto& b) { put32(b, 8, 0); }, false},
      // Four bytes per entry times this count is 0 in 32 bits.
      {"2^30 channels, no data",
       [&](auto& b) {
         put32(b, 8, 0x40000000u);
         put32(b, 64, 0);
         b.resize(68);
       },
       false},
      {"other rate",
       [](auto& b) {
         const double r = 44100;
         std::memcpy(&b[12], &r, 8);
       },
       false},
      {"other Guid", [](auto& b) { b[24] = 'F'; }, false},
      {"Guid text not hexadecimal", [](auto& b) { b[25] = 'x'; }, false},
      {"data count not whole entries", [&](auto& b) { put32(b, 64, 2 * 256 * 4 + 2); }, false},
      {"empty", [](auto& b) { b.clear(); }, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.mDamage(bytes);
    WriteBytes(mPath, bytes);
    // A new object for each case, so nothing remembered from the previous file can decide this
    // one.
    ML::AudioPeakFileRef p = Started(2);
    EXPECT_EQ(p->Validate(false), c.mValid) << c.mName;
  }
}

// The header check gives 0 for a complete file, 1 when the header is acceptable but the bytes do
// not match its data count, and -1 when the header itself cannot be accepted.
TEST_F(PeakFileTest, HostileBytesAreRejectedWithoutReadingPastThem) {
  Written(2, 1)->Close();
  const std::vector<uint8_t> good = ReadBytes(mPath);
  EXPECT_EQ(ML::PeakFileHeaderFromBytes(good.data(), good.size()), 0);
  // 64 bytes reach through the complete flag but stop before the data count, which is the shortest
  // input that gives 1.
  EXPECT_EQ(ML::PeakFileHeaderFromBytes(good.data(), 64), 1);
  EXPECT_EQ(ML::PeakFileHeaderFromBytes(nullptr, 0), -1);
  for (size_t n = 0; n < 64; ++n) {
    // Copied so a read past n shows under the address sanitizer.
    std::vector<uint8_t> prefix(good.begin(), good.begin() + ptrdiff_t(n));
    EXPECT_EQ(ML::PeakFileHeaderFromBytes(prefix.data(), prefix.size()), -1) << n;
  }
  std::vector<uint8_t> hugeData = good;
  // A multiple of 8, the size of one stereo pair of entries, so the division check lets it pass
  // and only the comparison with the real length can catch it.
  const uint32_t huge = 0xfffffff8u;
  std::memcpy(&hugeData[64], &huge, 4);
  EXPECT_EQ(ML::PeakFileHeaderFromBytes(hugeData.data(), hugeData.size()), 1);
  std::vector<uint8_t> badRate = good;
  for (double r : {0.0, -48000.0, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    std::memcpy(&badRate[12], &r, 8);
    EXPECT_EQ(ML::PeakFileHeaderFromBytes(badRate.data(), badRate.size()), -1) << r;
  }

  // A file whose data count claims more peaks than it holds never serves them.
  WriteBytes(mPath, hugeData);
  ML::AudioPeakFileRef p = Started(2);
  EXPECT_FALSE(p->Validate(false));
  // 0xfffffff0 + 32 wraps to 16 in 32 bits, while the count in the header claims 536870911 peaks
  // per channel, so neither may be taken at its word.
  auto peaks = p->GetPeaks(0xfffffff0u, 32);
  for (const auto& list : peaks->GetPeakLists())
    for (const auto& e : list) EXPECT_EQ(e, AR::PeakEntry{});
}

TEST_F(PeakFileTest, AForeignStreamValidatesNot) {
  Written(2, 1)->Close();
  struct Case {
    uint32_t mChannels, mStream;
    ZNK::Guid mGuid;
  };
  // The file has two channels, stream 1 and kGuid; each case departs from it in exactly one of
  // these.
  for (const Case& c : {Case{2, 2, kGuid}, Case{2, 1, kOtherGuid}, Case{1, 1, kGuid}}) {
    ML::AudioPeakFileRef p = Started(c.mChannels, c.mStream, c.mGuid);
    EXPECT_FALSE(p->Validate(false));
    EXPECT_EQ(p->GetPeaksInFile(), 0u);
  }
}

TEST_F(PeakFileTest, CopyRewritesOnlyTheGuid) {
  ML::AudioPeakFileRef p = Written(2, 1);
  const auto original = ReadBytes(mPath);
  // An empty Guid means the copy keeps the one in the file, so the bytes are identical.
  ASSERT_EQ(p->CopyTo(U16(mDir / "same.pek"), ZNK::Guid()), 0);
  EXPECT_EQ(ReadBytes(mDir / "same.pek"), original);
  ASSERT_EQ(p->CopyTo(U16(mDir / "other.pek"), kOtherGuid), 0);
  const auto other = ReadBytes(mDir / "other.pek");
  ASSERT_EQ(other.size(), original.size());
  // Bytes 24 to 59 hold the Guid text; everything around it has to stay the same.
  for (size_t i = 0; i < other.size(); ++i)
    if (i < 24 || i >= 60) {
      ASSERT_EQ(other[i], original[i]) << i;
    }
  EXPECT_EQ(std::string(other.begin() + 24, other.begin() + 60), kOtherGuid.AsUTF8String());
  // Copying under another Guid changes neither the source file nor the object.
  EXPECT_EQ(p->GetContentGuid(), kGuid);
  EXPECT_LT(p->CopyTo(U16(mDir / "missing" / "x.pek"), kOtherGuid), 0);

  ASSERT_GE(p->RewriteGuid(kOtherGuid), 0);
  EXPECT_EQ(ReadBytes(mPath), other);
  EXPECT_FALSE(p->Validate(false));  // the object still expects its own Guid
}

TEST_F(PeakFileTest, AFailedWriteKeepsThePeaksInMemory) {
  ML::AudioPeakFileRef p = AudioPeakFile::Create();
  p->Start(U16(mDir / "missing" / "x.pek"), 2, ZNK::kFrameRate_Audio48000, 0, kGuid);
  p->AddSamples(SourceTest::RampBuffer(2, 0, kBlock));
  const auto before = p->GetPeaks(0, 256)->GetPeakLists();
  p->Write();
  EXPECT_EQ(p->GetPeaksInMemory(), 256u);
  EXPECT_EQ(p->GetPeaks(0, 256)->GetPeakLists(), before);
  // Guards the comparison above, which two lists of zeros would pass as well.
  EXPECT_NE(before[0][0], AR::PeakEntry{});
}

// A result of 0 means something was closed and -1 that nothing was. Closing is harmless to later
// reads, whereas after Delete the peaks are gone from memory too and reads give zero entries.
TEST_F(PeakFileTest, CloseIfIdleAndDelete) {
  ML::AudioPeakFileRef p = Written(1, 1);
  EXPECT_EQ(p->CloseIfIdle(1), -1);
  EXPECT_EQ(p->CloseIfIdle(0), 0);
  EXPECT_EQ(p->CloseIfIdle(0), -1);  // nothing open any more
  // Reads reopen the file.
  EXPECT_NE(p->GetPeaks(0, 1)->GetPeakLists()[0][0], AR::PeakEntry{});
  p->Delete();
  EXPECT_FALSE(fs::exists(mPath));
  EXPECT_EQ(p->GetPeaks(0, 1)->GetPeakLists()[0][0], AR::PeakEntry{});
}

}  // namespace
