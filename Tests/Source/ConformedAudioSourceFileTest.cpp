// Conforming a stream into a ".cfa" and ".pek" pair: the blocks and their content at equal
// and other rates (against libsoxr called directly), reads before the pair is complete,
// failures, cancelling and restarting, and reads from several threads at once.

#include <gtest/gtest.h>
#include <soxr.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "BE/CacheSettings.h"
#include "FakeStream.h"
#include "Importer/ResultCodes.h"
#include "MLFoundation/MediaCacheDatabase.h"
#include "Source/AudioSourceQueue.h"
#include "Source/ConformedAudioSourceFile.h"
#include "Source/PeakFileLookup.h"
#include "Support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using SourceTest::FakeStream;
using SourceTest::FakeStreamRef;
using SourceTest::RampSample;
using SourceTest::U16;

// Samples of one channel in one block of the conformed file.
constexpr uint32_t kBlock = 65536;
const ZNK::Guid kDocument = ZNK::Guid::Literal("0D0C0000-0000-4000-8000-000000000001");

using ConformedRef = ZNK::InterfaceRef<ML::ConformedAudioSourceFile>;

// The source rate's samples converted by libsoxr in one run, followed by silence.
std::vector<std::vector<float>> SoxrReference(double inIn, double inOut, uint32_t inChannels,
                                              int64_t inFrames, size_t inOutFrames,
                                              unsigned long inRecipe) {
  std::vector<std::vector<float>> in(inChannels, std::vector<float>(size_t(inFrames)));
  // The same ramp the tests expect from FakeStream, so the result can be compared sample by
  // sample.
  for (uint32_t c = 0; c < inChannels; ++c)
    for (int64_t f = 0; f < inFrames; ++f) in[c][size_t(f)] = RampSample(c, f);
  // The split format takes one pointer per channel, which is why ip, op and zp are arrays of
  // pointers.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  const soxr_quality_spec_t q = soxr_quality_spec(inRecipe, 0);
  soxr_t soxr = soxr_create(inIn, inOut, inChannels, nullptr, &io, &q, nullptr);
  // Room beyond the frames wanted, since a call can put out more than is still needed; the surplus
  // is cut off at the end.
  std::vector<std::vector<float>> out(inChannels, std::vector<float>(inOutFrames + 200000));
  std::vector<const float*> ip(inChannels);
  std::vector<float*> op(inChannels);
  size_t total = 0, done = 0, made = 0;
  for (uint32_t c = 0; c < inChannels; ++c) {
    ip[c] = in[c].data();
    op[c] = out[c].data();
  }
  // Takes the whole input in one call. The resampler holds back some output until more input
  // follows, so this can yield fewer frames than wanted.
  soxr_process(soxr, ip.data(), size_t(inFrames), &done, op.data(), out[0].size(), &made);
  total = made;
  std::vector<float> zeros(8192, 0.0f);
  // All channels read the same block of silence.
  std::vector<const float*> zp(inChannels, zeros.data());
  // Feeds silence until enough frames have come out. Each round writes behind what is already
  // there, so the output pointers move on by total and the room left shrinks by it.
  while (total < inOutFrames) {
    for (uint32_t c = 0; c < inChannels; ++c) op[c] = out[c].data() + total;
    soxr_process(soxr, zp.data(), zeros.size(), &done, op.data(), out[0].size() - total, &made);
    total += made;
  }
  soxr_delete(soxr);
  for (auto& channel : out) channel.resize(inOutFrames);
  return out;
}

// Each test conforms into a cache folder of its own, with the media cache database registered so
// that finished pairs can be recorded and found again.
class ConformedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ML::MediaCacheDatabase::RegisterClass();
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, U16(mCache));
  }
  void TearDown() override {
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, {});
  }

  // Sources are told apart by stream index and content ID. A test that conforms several streams
  // with the default content, such as the cancel test with 0, 3 and 4, gives each an index of its
  // own.
  ConformedRef Make(
      const FakeStreamRef& inStream, double inRate, uint32_t inStreamIndex = 0,
      ZNK::Guid inContent = ZNK::Guid::Literal("C0C0C0C0-0000-4000-8000-000000000001")) {
    ZNK::InterfaceRef<AR::IAudioSource> source = ML::ConformedAudioSourceFile::Create(
        ZNK::InterfaceRef<AR::IAudioSource>(inStream), {}, ZNK::FrameRate(inRate),
        u"/media/Take.wav", inContent, kDocument, u"/media/Take.wav", inStreamIndex,
        ZNK::ImmutableString(u"Test.Station"));
    // Back to the concrete class, because the tests call Step, LookupMediaCache and others on it
    // directly.
    return ConformedRef(source);
  }

  // Gathers one channel from the file, in which each block holds its channels one after another.
  // For channel 1 of block 1 in a stereo file the offset is 1 * 2 + 1 = 3 channel lengths.
  static std::vector<float> FileChannel(const ConformedRef& inSource, uint32_t inChannel) {
    const auto bytes = SourceTest::ReadBytes(fs::path(Pilvart::UTF16to8(inSource->GetFilePath())));
    const uint32_t channels = inSource->GetChannelCount();
    std::vector<float> samples;
    for (size_t b = 0; b < inSource->GetBlockCount(); ++b) {
      const size_t at = (b * channels + inChannel) * ML::kAudioBlockChannelBytes;
      const size_t first = samples.size();
      samples.resize(first + kBlock);
      // A part that would reach past the end of the file is left at the zeros from resize.
      if (at + ML::kAudioBlockChannelBytes <= bytes.size())
        std::memcpy(samples.data() + first, bytes.data() + at, ML::kAudioBlockChannelBytes);
    }
    return samples;
  }

  fs::path mCache = OstravinTest::MakeTempDir("media-cache");
};

TEST_F(ConformedTest, EveryBlockIsWrittenAndThePairIsFoundAgain) {
  for (const double sourceRate : {48000.0, 44100.0}) {
    // No audio, a single frame, and lengths just below, on and just above a block's edge.
    for (const int64_t frames : {0, 1, 65535, 65536, 65537, 131072}) {
      SCOPED_TRACE(std::to_string(sourceRate) + " Hz, " + std::to_string(frames) + " frames");
      // Made from length and rate, so no combination finds the pair of another.
      const ZNK::Guid content(uint32_t(frames) + 17, uint16_t(sourceRate / 10), 0x4000,
                              {0x80, 0, 0, 0, 0, 0, 0, 1});
      auto stream = ZNK::MakeObject<FakeStream>(sourceRate, 2, frames);
      ConformedRef s = Make(stream, 48000, 0, content);
      ASSERT_FALSE(s->IsFinished(false));
      ASSERT_EQ(0, s->ProcessSynchronously(nullptr, {}));
      ASSERT_TRUE(s->IsFinished(false));
      const uint32_t blocks = s->GetBlockCount();
      // The length in frames at 48000 Hz; at equal rates this is the stream's own length.
      const int64_t target =
          ZNK::Time(frames, ZNK::FrameRate(sourceRate)).ToFrame64(ZNK::FrameRate(48000.0));
      // 65535 frames give 1 block and 65536 give 2: an exact multiple still gets one more block,
      // and an empty stream has one as well.
      EXPECT_EQ(uint32_t(target / kBlock + 1), blocks);
      EXPECT_EQ(int32_t(blocks), s->GetProcessedBlocks());
      EXPECT_EQ(uint64_t(2) * blocks * ML::kAudioBlockChannelBytes,
                fs::file_size(Pilvart::UTF16to8(s->GetFilePath())));
      // Each block adds 256 peaks, so a block left out or counted twice would show here.
      EXPECT_EQ(256u * blocks, s->GetPeakFile()->GetPeaksInFile());

      // At equal rates the samples must be the ramp itself, so a reference is needed only for
      // 44100 Hz.
      const auto reference = sourceRate == 48000.0 ? std::vector<std::vector<float>>{}
                                                   : SoxrReference(sourceRate, 48000, 2, frames,
                                                                   size_t(target), SOXR_HQ);
      for (uint32_t c = 0; c < 2; ++c) {
        const auto samples = FileChannel(s, c);
        for (size_t f = 0; f < samples.size(); ++f) {
          const float want = sourceRate == 48000.0
                                 ? (int64_t(f) < frames ? RampSample(c, int64_t(f)) : 0.0f)
                                 : (f < reference[c].size() ? reference[c][f] : 0.0f);
          if (f >= size_t(target) && sourceRate != 48000.0) {
            // Past the end: the resampler's tail up to the chunk, then silence.
            if (f >= size_t((target + 511) / 512 * 512)) {
              ASSERT_EQ(0.0f, samples[f]) << f;
            }
            continue;
          }
          ASSERT_EQ(want, samples[f]) << "channel " << c << " frame " << f;
        }
      }

      // Another source of the same stream finds the pair through the database alone.
      ML::ClearPeakFileLookupCache();
      // The path is copied before the source is released, so that it can be compared with what the
      // new source finds.
      const Pilvart::UTF16String path = s->GetFilePath();
      s = nullptr;
      ConformedRef again =
          Make(ZNK::MakeObject<FakeStream>(sourceRate, 2, frames), 48000, 0, content);
      EXPECT_TRUE(again->IsFinished(false));
      EXPECT_EQ(path, again->GetFilePath());
    }
  }
}

TEST_F(ConformedTest, ReadThroughBeforeTheFileIsWritten) {
  for (const double sourceRate : {48000.0, 44100.0}) {
    SCOPED_TRACE(sourceRate);
    auto stream = ZNK::MakeObject<FakeStream>(sourceRate, 2, 100000);
    stream->mReadThrough = true;
    // Another stream index for each rate, so the second pass does not meet the pair finished by
    // the first.
    ConformedRef s = Make(stream, 48000, sourceRate == 48000.0 ? 1 : 2);
    // With true, a source that can be read through already counts as finished; with false, only
    // the written pair does.
    ASSERT_TRUE(s->IsFinished(true));
    ASSERT_FALSE(s->IsFinished(false));
    AR::AudioBuffer early = AR::AudioBuffer::Zeroed(2, 4096);
    // Frames 1000 to 5095, all within the first block.
    ASSERT_EQ(ML::kMLResult_Success,
              s->Read({}, early, ZNK::Time(1000, ZNK::FrameRate(48000.0)), false));
    if (sourceRate == 48000.0) {
      for (uint32_t f = 0; f < 4096; ++f)
        ASSERT_EQ(RampSample(1, 1000 + f), early.GetChannel(1)[f]);
    } else {
      // A block read through is a stream of its own, from the block's start.
      const auto reference = SoxrReference(sourceRate, 48000, 2, 100000, kBlock, SOXR_MQ);
      for (uint32_t f = 0; f < 4096; ++f)
        ASSERT_EQ(reference[1][1000 + f], early.GetChannel(1)[f]) << f;
    }
    ASSERT_EQ(0, s->ProcessSynchronously(nullptr, {}));
    // Only at equal rates do both ways give the same samples. Otherwise the early read is
    // resampled with SOXR_MQ and the file with SOXR_HQ, as the two references show.
    if (sourceRate == 48000.0) {
      AR::AudioBuffer late = AR::AudioBuffer::Zeroed(2, 4096);
      s->Read({}, late, ZNK::Time(1000, ZNK::FrameRate(48000.0)), false);
      for (uint32_t f = 0; f < 4096; ++f) ASSERT_EQ(early.GetChannel(1)[f], late.GetChannel(1)[f]);
    }
  }
}

TEST_F(ConformedTest, AFailureLeavesNoFilesAndReleasesTheStep) {
  struct Case {
    const char* mName;
    double mRate;
    // Runs after the source has been made, so it can remove or replace files that are already
    // there.
    std::function<void(const ConformedRef&, FakeStream&)> mBreak;
    ZNK::Result mError;
  };
  const Case cases[] = {
      {"the .cfa cannot be opened", 48000,
       [](const ConformedRef& s, FakeStream&) { fs::remove(Pilvart::UTF16to8(s->GetFilePath())); },
       ML::kMLResult_AudioFileWriteFailed},
      {"a write fails", 44100,
       [](const ConformedRef& s, FakeStream&) {
         // Every write to a full device fails.
         const fs::path cfa = Pilvart::UTF16to8(s->GetFilePath());
         fs::remove(cfa);
         fs::create_symlink("/dev/full", cfa);
       },
       ML::kMLResult_AudioFileWriteFailed},
      {"a source read fails", 48000,
       [](const ConformedRef&, FakeStream& f) {
         // The first block reads well and the failure comes later, with part of the pair already
         // written.
         f.mOnRead = [](int64_t at) { return at >= kBlock ? -5 : 0; };
       },
       ML::kMLResult_AudioSourceReadFailed},
      {"a refill read fails", 44100,
       [](const ConformedRef&, FakeStream& f) {
         f.mOnRead = [](int64_t at) { return at >= kBlock ? -5 : 0; };
       },
       ML::kMLResult_AudioSourceReadFailed},
      {"a read throws", 44100,
       [](const ConformedRef&, FakeStream& f) {
         f.mOnRead = [](int64_t at) -> ZNK::Result {
           if (at >= kBlock) throw std::bad_alloc();
           return 0;
         };
       },
       ML::kMLResult_OutOfMemory},
      // The next block is read while one is written: the failure still comes to the step.
      {"a read ahead throws", 48000,
       [](const ConformedRef&, FakeStream& f) {
         f.mOnRead = [](int64_t at) -> ZNK::Result {
           if (at >= 2 * kBlock) throw std::bad_alloc();
           return 0;
         };
       },
       ML::kMLResult_OutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    auto stream = ZNK::MakeObject<FakeStream>(c.mRate, 2, 300000);
    ConformedRef s = Make(stream, 48000);
    const fs::path cfa = Pilvart::UTF16to8(s->GetFilePath());
    const fs::path pek = Pilvart::UTF16to8(s->GetPeakFilePath());
    // Shows that the peak file is there from the start, so its absence afterwards means it was
    // removed.
    ASSERT_TRUE(fs::exists(pek));
    c.mBreak(s, *stream);
    EXPECT_EQ(c.mError, s->ProcessSynchronously(nullptr, {}));
    EXPECT_EQ(c.mError, s->GetError());
    EXPECT_FALSE(s->IsConforming());
    // Looks at the link itself and not at its target, because one case puts a symbolic link in the
    // place of the file.
    EXPECT_FALSE(fs::exists(fs::symlink_status(cfa)));
    EXPECT_FALSE(fs::exists(pek));
    // The step counter was released: a later step runs instead of backing off, and
    // finishes nothing: the failed pair is not written or registered again.
    EXPECT_EQ(0, s->Step(false, {}));
    EXPECT_FALSE(fs::exists(pek));
    Pilvart::UTF16String knownCfa, knownPek;
    // The database must not know the pair either, or a later source would be sent to files that no
    // longer exist.
    EXPECT_TRUE(ZNK::Failed(s->LookupMediaCache(knownCfa, knownPek)));
  }
}

// Does without the fixture and its registration of the database. The audio can be conformed but
// the pair cannot be recorded, so both files go and the caller gets an error.
TEST(ConformedWithoutDatabase, TheFinishedPairIsThrownAwayWithAClearError) {
  const fs::path cache = OstravinTest::MakeTempDir("media-cache");
  BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, U16(cache));
  auto stream = ZNK::MakeObject<FakeStream>(48000.0, 1, 1000);
  ConformedRef s(ML::ConformedAudioSourceFile::Create(
      ZNK::InterfaceRef<AR::IAudioSource>(stream), {}, ZNK::FrameRate(48000.0), u"/m/a.wav", {},
      kDocument, u"/m/a.wav", 0, ZNK::ImmutableString(u"Test.Station")));
  ASSERT_TRUE(s);
  const fs::path cfa = Pilvart::UTF16to8(s->GetFilePath());
  EXPECT_EQ(ML::kMLResult_OutOfMemory, s->ProcessSynchronously(nullptr, {}));
  EXPECT_FALSE(fs::exists(cfa));
  EXPECT_TRUE(fs::is_empty(cache));
}

TEST_F(ConformedTest, CancelThenRestartGivesOneRunsPeaksAndAFinishedPairSurvivesACancel) {
  auto stream = ZNK::MakeObject<FakeStream>(44100.0, 2, 200000);
  ConformedRef s = Make(stream, 48000);
  // 1 means that there is more to do. Two steps leave a partial run for the cancel below.
  EXPECT_EQ(1, s->Step(false, {}));
  EXPECT_EQ(1, s->Step(false, {}));
  s->CancelProcessing();
  EXPECT_FALSE(s->IsConforming());
  EXPECT_EQ(0, s->ProcessSynchronously(nullptr, {}));
  const uint32_t blocks = s->GetBlockCount();
  // Peaks left over from the two cancelled steps would make this number too large.
  EXPECT_EQ(256u * blocks, s->GetPeakFile()->GetPeaksInFile());
  // The first two blocks must match one uninterrupted run; a resampler that kept its state from
  // before the cancel would give other samples.
  const auto reference = SoxrReference(44100, 48000, 2, 200000, 2 * kBlock, SOXR_HQ);
  const auto samples = FileChannel(s, 0);
  for (size_t f = 0; f < 2 * kBlock; ++f) ASSERT_EQ(reference[0][f], samples[f]) << f;

  // The queue's cancel of a finished source at shut-down keeps its files.
  const fs::path cfa = Pilvart::UTF16to8(s->GetFilePath());
  const fs::path pek = Pilvart::UTF16to8(s->GetPeakFilePath());
  s->CancelProcessing();
  // The source is released before looking, so the files have to survive its destruction as well as
  // the cancel.
  s = nullptr;
  EXPECT_TRUE(fs::exists(cfa));
  EXPECT_TRUE(fs::exists(pek));

  // A cancelled partial run leaves nothing.
  ConformedRef partial = Make(ZNK::MakeObject<FakeStream>(48000.0, 1, 200000), 48000, 3);
  const fs::path partialCfa = Pilvart::UTF16to8(partial->GetFilePath());
  EXPECT_EQ(1, partial->Step(false, {}));
  partial->CancelProcessing();
  // Here the opposite is expected: after a cancel in mid-run, nothing is left once the source is
  // gone.
  partial = nullptr;
  EXPECT_FALSE(fs::exists(partialCfa));
  // An abort changes nothing.
  ConformedRef aborted = Make(ZNK::MakeObject<FakeStream>(48000.0, 1, 200000), 48000, 4);
  // -2 is the answer to an abort, given without starting the conformation.
  EXPECT_EQ(-2, aborted->Step(true, {}));
  EXPECT_FALSE(aborted->IsConforming());
}

TEST_F(ConformedTest, ReadsFromSeveralThreadsWhileConforming) {
  for (const double sourceRate : {48000.0, 44100.0}) {
    SCOPED_TRACE(sourceRate);
    auto stream = ZNK::MakeObject<FakeStream>(sourceRate, 2, 6 * kBlock);
    stream->mReadThrough = true;
    ConformedRef s = Make(stream, 48000, sourceRate == 48000.0 ? 5 : 6);
    // Read before any conforming and any other thread, as the measure for the reads that follow.
    AR::AudioBuffer first = AR::AudioBuffer::Zeroed(2, 3000);
    s->Read({}, first, ZNK::Time(5 * kBlock + 7, ZNK::FrameRate(48000.0)), true);
    // Set by the reading threads and checked after they have joined, so it has to be atomic.
    std::atomic<bool> wrong{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
      readers.emplace_back([&, t] {
        for (int i = 0; i < 20; ++i) {
          AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, 3000);
          // The last argument alternates, and neighbouring threads start with opposite values, so
          // both ways of reading overlap.
          s->Read({}, b, ZNK::Time(5 * kBlock + 7, ZNK::FrameRate(48000.0)), (i + t) % 2 == 0);
          // The last block is written last: until then every read is read through.
          if (!s->IsFinished(false) &&
              !std::equal(b.GetChannel(1), b.GetChannel(1) + 3000, first.GetChannel(1)))
            wrong = true;
        }
      });
    const ZNK::Result r = s->ProcessSynchronously(nullptr, {});
    // All threads are joined before the result is checked, as they use locals of this block by
    // reference.
    for (auto& t : readers) t.join();
    EXPECT_EQ(0, r);
    EXPECT_FALSE(wrong.load());
    // The ramp can be checked directly only at equal rates.
    if (sourceRate == 48000.0) {
      for (uint32_t f = 0; f < 3000; ++f)
        ASSERT_EQ(RampSample(1, 5 * kBlock + 7 + f), first.GetChannel(1)[f]);
    }
  }
}

}  // namespace

namespace {

TEST_F(ConformedTest, TheQueueGoesOnAfterASourceFails) {
  auto queue = ML::GetAudioSourceQueue();
  auto broken = ZNK::MakeObject<FakeStream>(48000.0, 1, 300000);
  // Fails from the second block on, after the queue has already begun to write this source.
  broken->mOnRead = [](int64_t at) { return at >= kBlock ? -5 : 0; };
  std::promise<void> reached;
  auto good = ZNK::MakeObject<FakeStream>(48000.0, 1, 100);
  // Many reads may follow, but a promise can be set only once, hence call_once. The flag cannot be
  // copied, so a shared pointer holds it and the function stays copyable.
  good->mOnRead = [&reached, once = std::make_shared<std::once_flag>()](int64_t) {
    std::call_once(*once, [&] { reached.set_value(); });
    return 0;
  };
  ConformedRef first = Make(broken, 48000, 7);
  ConformedRef second = Make(good, 48000, 8);
  // Taken before the run, while the file still belongs to a source that has not failed.
  const fs::path cfa = Pilvart::UTF16to8(first->GetFilePath());
  first->StartProcessing();
  second->StartProcessing();
  // Returns at the first read of the second source, which shows that the queue has gone on to it.
  reached.get_future().wait();
  // The wait above shows only that the second source was begun. The queue is shut down before the
  // results are checked.
  queue->Shutdown(true);
  EXPECT_EQ(ML::kMLResult_AudioSourceReadFailed, first->GetError());
  EXPECT_FALSE(fs::exists(cfa));
  EXPECT_TRUE(second->IsFinished(false));
  EXPECT_FALSE(ZNK::Failed(second->GetError()));
}

}  // namespace
