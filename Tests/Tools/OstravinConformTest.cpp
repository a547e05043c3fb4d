// `ostravin conform` in processes of its own over a WAV read by the audio file importer:
// a second run finds the pair, and a run killed at any point never leaves anything that a
// later run accepts with content other than an uninterrupted run's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "Support/AudioFiles.h"
#include "Support/TestEnvironment.h"
#include "ToolRun.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using OstravinTest::Ostravin;
using OstravinTest::ToolRun;

// Returns the rest of the line after the label, or an empty string when the label is absent. From
// "  cfa: /c/a.cfa" the label "  cfa: " yields "/c/a.cfa". Without a line break the count is
// larger than what remains, and substr stops at the end of the text.
std::string ValueAfter(const std::string& inText, const std::string& inLabel) {
  const size_t at = inText.find(inLabel);
  if (at == std::string::npos) return "";
  const size_t start = at + inLabel.size();
  return inText.substr(start, inText.find('\n', start) - start);
}

// A file that cannot be opened gives an empty string, so callers need their own check that there
// was content.
std::string Bytes(const fs::path& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Pair {
  std::string mCfa, mPek;
};

// kEither is for runs after a kill, where a complete pair may or may not have been left behind.
enum class Expect { kMade, kFound, kEither };

Pair Conform(const fs::path& inFile, const fs::path& inCache, Expect inExpect) {
  const ToolRun run =
      Ostravin("conform '" + inFile.string() + "' --cache '" + inCache.string() + "'");
  EXPECT_EQ(0, run.status) << run.output;
  if (inExpect != Expect::kEither) {
    const char* wanted = inExpect == Expect::kFound ? "  found in" : "  made in";
    EXPECT_NE(std::string::npos, run.output.find(wanted)) << run.output;
  }
  return {ValueAfter(run.output, "  cfa: "), ValueAfter(run.output, "  pek: ")};
}

class ConformTool : public ::testing::Test {
 protected:
  void SetUp() override {
    mFile = OstravinTest::MakeTempDir("media") / "take.wav";
    // Ten seconds at 44,100 Hz, so a conform to 48,000 has to convert the rate.
    ASSERT_TRUE(
        OstravinTest::WriteRampFile(mFile, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 10 * 44100));
  }
  fs::path mFile;
};

TEST_F(ConformTool, ASecondRunFindsThePairAndAnotherRateMakesItsOwn) {
  const fs::path cache = OstravinTest::MakeTempDir("cache");
  const Pair made = Conform(mFile, cache, Expect::kMade);
  // Without --rate the pair is made at 48,000, and the rate is part of the file name.
  EXPECT_EQ(cache / "take 48000.cfa", fs::path(made.mCfa));
  // 480,000 frames: 8 blocks of two channels.
  EXPECT_EQ(uint64_t(8) * 2 * 262144, fs::file_size(made.mCfa));
  const Pair found = Conform(mFile, cache, Expect::kFound);
  EXPECT_EQ(made.mCfa, found.mCfa);
  EXPECT_EQ(made.mPek, found.mPek);
  // The same cache is used on purpose: the rate in the name keeps this pair apart from the first.
  const ToolRun other =
      Ostravin("conform '" + mFile.string() + "' --rate 44100 --cache '" + cache.string() + "'");
  EXPECT_EQ(0, other.status) << other.output;
  EXPECT_NE(std::string::npos, other.output.find("take 44100.cfa"));

  // The empty entry runs conform without a file. Bad usage gives status 2, while a well-formed
  // command on a missing file gives 1.
  for (const char* bad : {"--rate 0", "--rate abc", "--bogus", ""}) {
    const ToolRun run = Ostravin(std::string("conform ") + bad);
    EXPECT_EQ(2, run.status) << bad;
  }
  EXPECT_EQ(1, Ostravin("conform /no/such.wav").status);
}

// Starts the program directly, so the returned ID is the tool's own and a signal reaches it. The
// result is -1 when the start fails. The argument pointers borrow from inArguments, which outlives
// the call.
pid_t Spawn(const std::vector<std::string>& inArguments) {
  std::vector<char*> argv;
  for (const auto& a : inArguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST_F(ConformTool, AKilledRunNeverLeavesAWrongPair) {
  const fs::path reference = OstravinTest::MakeTempDir("reference");
  const auto started = std::chrono::steady_clock::now();
  const Pair expected = Conform(mFile, reference, Expect::kMade);
  // The length of an uninterrupted run sets the range from which the kill times are drawn.
  const auto whole = std::chrono::steady_clock::now() - started;
  const std::string cfa = Bytes(expected.mCfa), pek = Bytes(expected.mPek);
  ASSERT_FALSE(cfa.empty());

  // The fixed seed repeats the same draws, but the delays still vary with the measured span.
  std::mt19937 random(20261231);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
  for (int point = 0; point < 60; ++point) {
    SCOPED_TRACE("point " + std::to_string(point));
    // The kills of one point share a cache: points 0, 1 and 2 kill one, two and three runs, so the
    // 60 points make 120 kills.
    const fs::path cache = OstravinTest::MakeTempDir("killed");
    // Later points kill runs that find the wreckage of earlier ones.
    for (int kill = 0; kill < 1 + point % 3; ++kill) {
      const pid_t pid = Spawn({std::string(OSTRAVIN_BINARY_DIR) + "/bin/ostravin", "conform",
                               mFile.string(), "--cache", cache.string()});
      ASSERT_GT(pid, 0);
      // The delay lies between zero and the whole measured run, both included. Adding 1 also keeps
      // the divisor above zero.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % uint64_t(span + 1)));
      ::kill(pid, SIGKILL);
      int status = 0;
      // Waiting makes sure the killed process is gone before the next run opens the same cache.
      waitpid(pid, &status, 0);
    }
    const Pair after = Conform(mFile, cache, Expect::kEither);
    ASSERT_FALSE(after.mCfa.empty());
    ASSERT_EQ(cfa.size(), Bytes(after.mCfa).size());
    // A plain comparison keeps megabytes of binary data out of a failure message.
    ASSERT_TRUE(cfa == Bytes(after.mCfa));
    ASSERT_TRUE(pek == Bytes(after.mPek));
  }
}

TEST_F(ConformTool, CtrlCCancelsAndLeavesNoPartialPair) {
  // Five minutes of audio give the interrupt time to land while the files are being written.
  const fs::path media = OstravinTest::MakeTempDir("long") / "long.wav";
  ASSERT_TRUE(
      OstravinTest::WriteRampFile(media, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 300 * 44100));
  const fs::path cache = OstravinTest::MakeTempDir("interrupted");
  const pid_t pid = Spawn({std::string(OSTRAVIN_BINARY_DIR) + "/bin/ostravin", "conform",
                           media.string(), "--cache", cache.string()});
  ASSERT_GT(pid, 0);
  // Interrupted once its files exist, while it writes them.
  const fs::path cfa = cache / "long 48000.cfa";
  while (!fs::exists(cfa)) std::this_thread::yield();
  ::kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // The tool has to handle the signal and exit by itself; being ended by the signal fails here.
  // The 130 below is the shell's convention, 128 plus 2 for SIGINT.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "finished before the interrupt";
  EXPECT_EQ(130, WEXITSTATUS(status));
  for (const auto& entry : fs::directory_iterator(cache)) {
    const std::string extension = entry.path().extension().string();
    EXPECT_TRUE(extension != ".cfa" && extension != ".pek") << entry.path();
  }
}

}  // namespace
