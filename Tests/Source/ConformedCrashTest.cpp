// A writer killed anywhere while it writes a ".cfa" and ".pek" pair never leaves a pair
// that is accepted with wrong content: the next source either finds the complete, correct
// pair or starts over.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "BE/CacheSettings.h"
#include "SourceTestSupport.h"
#include "Support/TestEnvironment.h"
#include "WriterSource.h"

namespace {

namespace fs = std::filesystem;
using SourceTest::U16;
using SourceTest::WriterSource;

constexpr uint32_t kBlocks = 3;

// Each point writes its own stream, so no point finds another's pair through the lookup.
WriterSource::Setup CrashSetup(const fs::path& inDir, uint32_t inPoint) {
  WriterSource::Setup s;
  s.mGuid.mData1 = inPoint;
  s.mFrames = int64_t(kBlocks - 1) * 65536 + 100;
  s.mExisting = U16(inDir / "Take 48000.cfa");
  s.mWriteChunk = 8192;  // many writes: many places for the kill to land
  return s;
}

// Writes a pair in a child process; kills it after inDelay unless it ended first.
void WriteInChild(const fs::path& inDir, uint32_t inPoint, std::chrono::microseconds inDelay) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, U16(inDir));
    auto s = WriterSource::Create(CrashSetup(inDir, inPoint));
    const int rc = s->ProcessSynchronously(nullptr, {}) == 0 ? 0 : 3;
    _exit(rc);
  }
  if (inDelay.count() >= 0) {
    usleep(useconds_t(inDelay.count()));
    kill(child, SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

// Every sample and peak of a finished source is the writer's.
void ExpectComplete(const ZNK::InterfaceRef<WriterSource>& inSource, const std::string& inWhat) {
  const uint32_t frames = kBlocks * 65536;
  AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, frames);
  inSource->Read({}, b, ZNK::kTime_Zero, false);
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t f = 0; f < frames; ++f)
      ASSERT_EQ(b.GetChannel(c)[f], SourceTest::RampSample(c, f)) << inWhat << " frame " << f;
  auto expected = ML::AudioPeakFile::Create();
  expected->Start(u"/nowhere.pek", 2, ZNK::kFrameRate_Audio48000, 0, ZNK::Guid());
  expected->AddSamples(SourceTest::RampBuffer(2, 0, frames));
  const uint32_t peaks = kBlocks * 256;
  ASSERT_EQ(inSource->GetPeakFile()->GetPeaks(0, peaks)->GetPeakLists(),
            expected->GetPeaks(0, peaks)->GetPeakLists())
      << inWhat;
}

TEST(ConformedCrash, AKilledWriterNeverLeavesAWrongPairBehind) {
  // How long an undisturbed write takes, so kills land across all of it.
  const fs::path timing = OstravinTest::MakeTempDir("timing");
  const auto begin = std::chrono::steady_clock::now();
  WriteInChild(timing, 1000, std::chrono::microseconds(-1));
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - begin);
  BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, U16(timing));
  ExpectComplete(WriterSource::Create(CrashSetup(timing, 1000)), "undisturbed");

  std::mt19937 random(20261231);
  std::uniform_int_distribution<int64_t> delay(0, full.count() * 6 / 5);
  int found = 0, restarted = 0;
  for (uint32_t point = 0; point < 60; ++point) {
    const fs::path dir = OstravinTest::MakeTempDir("crash");
    const auto at = std::chrono::microseconds(delay(random));
    WriteInChild(dir, point, at);
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, U16(dir));
    auto next = WriterSource::Create(CrashSetup(dir, point));
    const std::string what = "kill after " + std::to_string(at.count()) + " us";
    if (next->IsFinished(false)) {
      ++found;
      ExpectComplete(next, what);
    } else {
      ++restarted;
      EXPECT_EQ(next->GetProcessedBlocks(), 0) << what;
      ASSERT_EQ(next->ProcessSynchronously(nullptr, {}), 0) << what;
      ExpectComplete(next, what + ", written again");
    }
    next->ReleaseFiles({});
  }
  RecordProperty("found", found);
  RecordProperty("restarted", restarted);
  BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, {});
}

}  // namespace
