// `ostravin frame` in processes of its own over the media importer: the PNG it writes holds
// the frame the ffmpeg command line decodes, and bad usage or bad files leave no PNG.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/ProgramRun.h"
#include "Support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::ProgramRun;
using OstravinTest::RunFFmpeg;
using OstravinTest::RunProgram;

// Arguments stay separate strings, so the case with a space in its folder name needs no quoting.
ProgramRun Frame(const std::vector<std::string>& inArguments) {
  std::vector<std::string> arguments{std::string(OSTRAVIN_BINARY_DIR) + "/bin/ostravin", "frame"};
  arguments.insert(arguments.end(), inArguments.begin(), inArguments.end());
  return RunProgram(arguments);
}

// The pixels of an image or the frames of a clip, as the command line decodes them to BGRA.
std::string Decoded(const fs::path& inPath, const std::vector<std::string>& inSelect = {}) {
  // Raw BGRA has no headers and four bytes a pixel, so the output can be cut into frames by size
  // alone.
  std::vector<std::string> arguments{"-i", inPath.string()};
  arguments.insert(arguments.end(), inSelect.begin(), inSelect.end());
  arguments.insert(arguments.end(), {"-f", "rawvideo", "-pix_fmt", "bgra", "-"});
  const ProgramRun run = RunFFmpeg(arguments);
  EXPECT_EQ(0, run.status);
  return run.output;
}

class OstravinFrame : public testing::Test {
 protected:
  void SetUp() override {
    mFolder = OstravinTest::MakeTempDir("frame");
    mClip = mFolder / "clip.mkv";
    // Ten frames at 25 a second last 0.4 s. FFV1 is lossless, so the decoded frames can serve as
    // exact references.
    ASSERT_EQ(0, RunFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25,trim=end_frame=10",
                            "-c:v", "ffv1", "-pix_fmt", "bgra", mClip.string()})
                     .status);
    const std::string all = Decoded(mClip);
    // One frame is 64 x 48 x 4 = 12,288 bytes and ten are 122,880; frame 7 therefore starts at
    // byte 86,016.
    ASSERT_EQ(size_t(64 * 48 * 4 * 10), all.size());
    for (size_t i = 0; i < 10; ++i) mFrames.push_back(all.substr(i * 64 * 48 * 4, 64 * 48 * 4));
  }
  fs::path mFolder, mClip;
  std::vector<std::string> mFrames;
};

TEST_F(OstravinFrame, WritesTheFrameAskedForAsAPNG) {
  struct Case {
    std::vector<std::string> mWhich;
    size_t mFrame;
  };
  // A time picks the frame on screen at that moment: 0.2 x 25 is frame 5, and 0.39 x 25 = 9.75 is
  // frame 9. Numbers and times past the end give the last frame, 9.
  const Case cases[] = {
      {{"--frame", "7"}, 7}, {{"--at", "0.2"}, 5},    {{"--at", "0"}, 0},
      {{"--at", "0.39"}, 9}, {{"--frame", "500"}, 9}, {{"--at", "100"}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mWhich[0] + " " + c.mWhich[1]);
    const fs::path out = mFolder / "out.png";
    // The cases share one output path, so a PNG left by the previous case must not stand in for
    // this one.
    fs::remove(out);
    std::vector<std::string> arguments{mClip.string()};
    arguments.insert(arguments.end(), c.mWhich.begin(), c.mWhich.end());
    arguments.insert(arguments.end(), {"--out", out.string()});
    const ProgramRun run = Frame(arguments);
    ASSERT_EQ(0, run.status) << run.output;
    // The tool reports the frame it really used, so asking for 500 must print "frame 9".
    EXPECT_NE(std::string::npos, run.output.find("frame " + std::to_string(c.mFrame) + ", 64x48"))
        << run.output;
    EXPECT_TRUE(Decoded(out) == mFrames[c.mFrame]);
  }
  // Sixteen bits per channel: the same picture, scaled.
  const fs::path deep = mFolder / "deep.png";
  ASSERT_EQ(
      0,
      Frame({mClip.string(), "--frame", "3", "--format", "b16a", "--out", deep.string()}).status);
  // The depth is checked on the file itself, because Decoded() converts to eight bits and would
  // hide a shallower PNG.
  const ProgramRun probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=pix_fmt",
                                       "-of", "csv=p=0", deep.string()});
  EXPECT_EQ("rgba64be\n", probe.output);
  const std::string pixels = Decoded(deep);
  ASSERT_EQ(mFrames[3].size(), pixels.size());
  // Bytes are compared as unsigned values: with a signed char, 127 and 128 would seem 255 apart
  // instead of 1. One step of difference is allowed for rounding between the depths.
  int worst = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    worst = std::max(worst, std::abs(int(uint8_t(pixels[i])) - int(uint8_t(mFrames[3][i]))));
  EXPECT_LE(worst, 1);
}

TEST_F(OstravinFrame, BadUsageAndBadFilesWriteNoPNG) {
  const fs::path out = mFolder / "never.png";
  const fs::path garbage = mFolder / "garbage.mp4";
  // The file exists and has a movie extension but holds no media, which tests a failure to read
  // and not a missing file.
  std::ofstream(garbage) << std::string(4000, 'x');
  struct Case {
    std::vector<std::string> mArguments;
    int mStatus;
  };
  // Status 2 is for arguments that are missing, contradictory or malformed, such as --frame
  // together with --at. Status 1 is for well-formed commands whose input cannot be read or whose
  // output folder does not exist.
  const Case cases[] = {
      {{mClip.string(), "--frame", "1"}, 2},
      {{mClip.string(), "--out", out.string()}, 2},
      {{mClip.string(), "--frame", "1", "--at", "0.1", "--out", out.string()}, 2},
      {{mClip.string(), "--frame", "-1", "--out", out.string()}, 2},
      {{mClip.string(), "--at", "soon", "--out", out.string()}, 2},
      {{mClip.string(), "--frame", "1", "--format", "rgb", "--out", out.string()}, 2},
      {{mClip.string(), "--frame", "1", "--out", out.string(), "--speed", "2"}, 2},
      {{(mFolder / "missing.mkv").string(), "--frame", "1", "--out", out.string()}, 1},
      {{garbage.string(), "--frame", "1", "--out", out.string()}, 1},
      {{mClip.string(), "--frame", "1", "--out", (mFolder / "no folder" / "x.png").string()}, 1},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.mArguments) line += argument + " ";
    SCOPED_TRACE(line);
    const ProgramRun run = Frame(c.mArguments);
    EXPECT_EQ(c.mStatus, run.status);
    // Nothing in this test creates the file, so one written by any case shows up here.
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
