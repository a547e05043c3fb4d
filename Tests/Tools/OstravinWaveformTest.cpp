// `ostravin waveform` in processes of its own over real audio files: the picture it writes,
// read back with libpng, shows a one-second burst where it is, one lane per channel.

#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Support/TestEnvironment.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::Ostravin;
using OstravinTest::ToolRun;

// Pixels are stored row by row from the top, three bytes each and without padding between rows.
struct Picture {
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  std::vector<uint8_t> mRgb;
  bool IsBackground(uint32_t inX, uint32_t inY) const {
    // At width 500, pixel (10, 2) starts at byte (2 * 500 + 10) * 3 = 3030. Nothing checks the
    // range, so callers must stay inside the picture.
    const uint8_t* p = &mRgb[(size_t(inY) * mWidth + inX) * 3];
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
  // Rows of column inX inside [inTop, inTop + inHeight) that are not background.
  uint32_t Ink(uint32_t inX, uint32_t inTop, uint32_t inHeight) const {
    uint32_t n = 0;
    // Each pixel that is not pure white adds one, so a faint or blended pixel counts as ink too.
    for (uint32_t y = inTop; y < inTop + inHeight; ++y) n += !IsBackground(inX, y);
    return n;
  }
};

// Uses libpng's simplified reading: the header is read first, then the pixels are converted to the
// format asked for. On false the picture may already have its size but not its pixels.
bool ReadPicture(const fs::path& inPath, Picture& outPicture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, inPath.c_str())) return false;
  // Must be set before the buffer is sized, since PNG_IMAGE_SIZE works from the format, and before
  // the final read, which converts to it.
  image.format = PNG_FORMAT_RGB;
  outPicture.mWidth = image.width;
  outPicture.mHeight = image.height;
  outPicture.mRgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, outPicture.mRgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok;
}

// Five seconds of 44.1 kHz audio, silent but for a tone from second 2 to second 3; the
// second channel at a quarter of the first's level.
void WriteBurst(const fs::path& inPath, int inChannels) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = inChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(inPath.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  // The vector starts as zeros, which is the silence; only the burst is filled in. Samples are
  // interleaved, so frame f of channel c is at f * inChannels + c.
  std::vector<float> frames(size_t(5 * 44100) * inChannels);
  for (int64_t f = 2 * 44100; f < 3 * 44100; ++f)
    for (int c = 0; c < inChannels; ++c)
      frames[size_t(f) * inChannels + c] = float((c ? 0.2 : 0.8) * std::sin(double(f) * 0.05));
  // The count is in frames, not samples, whatever the number of channels.
  sf_writef_float(file, frames.data(), 5 * 44100);
  sf_close(file);
}

// The picture of WriteBurst's file at 500 columns: ink in every lane over the burst, the
// centre line alone elsewhere, the quieter second channel drawn smaller.
void ExpectBurst(const Picture& inPicture, uint32_t inLanes, uint32_t inLaneHeight) {
  ASSERT_EQ(inPicture.mWidth, 500u);
  ASSERT_EQ(inPicture.mHeight, inLanes * inLaneHeight);
  for (uint32_t lane = 0; lane < inLanes; ++lane) {
    SCOPED_TRACE(lane);
    for (uint32_t x = 0; x < 500; ++x) {
      const uint32_t ink = inPicture.Ink(x, lane * inLaneHeight, inLaneHeight);
      // Columns 198 to 202 and 298 to 302 are left unchecked, because rounding at the burst's
      // edges may put ink on either side.
      if (x > 202 && x < 298) {
        // Levels of 0.8 and 0.2 should cover about 80 and 20 percent of a lane; the limits of 70
        // and 15 leave room for rounding. In a lane of 100 rows they are 70 and 15 rows.
        EXPECT_GE(ink, (lane == 0 ? 70u : 15u) * inLaneHeight / 100) << "column " << x;
      } else if (x < 198 || x > 302) {
        EXPECT_LE(ink, 1u) << "column " << x << ": only the centre line";
      }
    }
  }
  if (inLanes > 1) {
    EXPECT_GT(inPicture.Ink(250, 0, inLaneHeight), inPicture.Ink(250, inLaneHeight, inLaneHeight))
        << "the quieter channel is drawn smaller";
  }
}

// The folder must exist, or the iterator throws. The order of the results is unspecified, so
// callers should rely on an index only after checking the count.
std::vector<fs::path> CacheFiles(const fs::path& inFolder, const std::string& inExtension) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(inFolder))
    if (entry.path().extension() == inExtension) found.push_back(entry.path());
  return found;
}

class OstravinWaveform : public testing::Test {
 protected:
  void SetUp() override {
    mMedia = OstravinTest::MakeTempDir("media");
    setenv("OSTRAVIN_PLUGIN_PATH", OstravinTest::ImporterPluginDir().c_str(), 1);
  }
  fs::path mMedia;
};

}  // namespace

TEST_F(OstravinWaveform, DrawsTheBurstWhereItIsInEveryLane) {
  const fs::path audio = mMedia / "burst.wav", picture = mMedia / "burst.png";
  WriteBurst(audio, 2);
  ToolRun run = Ostravin("waveform " + audio.string() + " --width 500 --height 100 --out " +
                         picture.string());
  ASSERT_EQ(run.status, 0) << run.output;
  Picture p;
  ASSERT_TRUE(ReadPicture(picture, p));
  // --height is the height of one lane, so two channels at 100 give a picture 200 rows high.
  ExpectBurst(p, 2, 100);
}

TEST_F(OstravinWaveform, OneChannelGivesOneLane) {
  const fs::path audio = mMedia / "burst.wav", picture = mMedia / "one.png";
  WriteBurst(audio, 2);
  ToolRun run = Ostravin("waveform " + audio.string() + " --channel 1 --width 100 --height 64" +
                         " --out " + picture.string());
  ASSERT_EQ(run.status, 0) << run.output;
  Picture p;
  ASSERT_TRUE(ReadPicture(picture, p));
  EXPECT_EQ(p.mHeight, 64u);
  // 100 columns over five seconds are 20 a second, so the burst spans columns 40 to 59 and column
  // 50 is inside it. At level 0.2 it covers about 0.2 * 64 = 13 rows; the first channel would
  // cover about 51 and fail the upper limit.
  EXPECT_GE(p.Ink(50, 0, 64), 10u);
  EXPECT_LE(p.Ink(50, 0, 64), 20u) << "channel 1 is the quiet one";
}

TEST_F(OstravinWaveform, BadUsageAndFilesItCannotDraw) {
  const fs::path audio = mMedia / "burst.wav";
  WriteBurst(audio, 1);
  const std::string out = " --out " + (mMedia / "x.png").string();
  struct Case {
    std::string mArguments;
    int mStatus;
    const char* mSays;
  };
  // The file has one channel and channels count from 0, so --channel 1 is well-formed but absent:
  // status 1, not 2. The last case names a folder that does not exist.
  const Case cases[] = {
      {audio.string(), 2, "--out"},
      {audio.string() + " --width 0" + out, 2, "--width"},
      {audio.string() + " --height x" + out, 2, "--height"},
      {audio.string() + " --bogus" + out, 2, "unknown option"},
      {(mMedia / "missing.wav").string() + out, 1, "no such file"},
      {audio.string() + " --channel 1" + out, 1, "no such channel"},
      {audio.string() + " --out " + (mMedia / "no" / "dir.png").string(), 1, "cannot be created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mArguments);
    ToolRun run = Ostravin("waveform " + c.mArguments);
    EXPECT_EQ(run.status, c.mStatus) << run.output;
    EXPECT_NE(run.output.find(c.mSays), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(mMedia / "x.png"));
}

TEST_F(OstravinWaveform, ConformsOnceThenDrawsFromThePeakFile) {
  const fs::path audio = mMedia / "burst.wav", cache = OstravinTest::MakeTempDir("cache");
  WriteBurst(audio, 2);
  setenv("OSTRAVIN_MEDIA_CACHE", cache.c_str(), 1);
  // The lambda returns a value, so it uses EXPECT: gtest's ASSERT macros need a function returning
  // void.
  auto draw = [&](const fs::path& inPicture, Picture& outPicture) {
    ToolRun run = Ostravin("waveform " + audio.string() + " --width 500 --height 100 --out " +
                           inPicture.string());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("from the peak file"), std::string::npos) << run.output;
    EXPECT_TRUE(ReadPicture(inPicture, outPicture));
    return run.output;
  };

  Picture first, second;
  const std::string made = draw(mMedia / "first.png", first);
  EXPECT_NE(made.find("conformed"), std::string::npos) << made;
  const auto cfa = CacheFiles(cache, ".cfa"), pek = CacheFiles(cache, ".pek");
  ASSERT_EQ(cfa.size(), 1u) << made;
  ASSERT_EQ(pek.size(), 1u) << made;
  EXPECT_NE(made.find(pek[0].string()), std::string::npos) << made;
  // The name carries the rate, so conforming at some other default rate would show here.
  EXPECT_NE(cfa[0].filename().string().find("44100"), std::string::npos)
      << "conformed at the file's own rate: " << cfa[0];
  ExpectBurst(first, 2, 100);

  // Taken before the second run; an unchanged time afterwards shows that the peak file was reused
  // and not written again.
  const auto written = fs::last_write_time(pek[0]);
  const std::string found = draw(mMedia / "second.png", second);
  EXPECT_EQ(found.find("conformed"), std::string::npos) << found;
  EXPECT_EQ(fs::last_write_time(pek[0]), written);
  EXPECT_EQ(CacheFiles(cache, ".cfa").size(), 1u);
  EXPECT_TRUE(first.mRgb == second.mRgb) << "the same peak file draws the same picture";
}

TEST_F(OstravinWaveform, ACacheItCannotConformIntoFallsBackToTheSamples) {
  const fs::path audio = mMedia / "burst.wav", picture = mMedia / "samples.png";
  // A plain file stands where the cache folder should be, so no cache file can be created beneath
  // it.
  const fs::path notAFolder = mMedia / "cache-is-a-file";
  WriteBurst(audio, 2);
  {
    std::FILE* f = std::fopen(notAFolder.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  setenv("OSTRAVIN_MEDIA_CACHE", notAFolder.c_str(), 1);
  ToolRun run = Ostravin("waveform " + audio.string() + " --width 500 --height 100 --out " +
                         picture.string());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("could not be conformed"), std::string::npos) << run.output;
  // Failing to conform is reported but does not fail the command: the picture is drawn from the
  // samples and must pass the same checks.
  EXPECT_NE(run.output.find("from the samples"), std::string::npos) << run.output;
  Picture p;
  ASSERT_TRUE(ReadPicture(picture, p));
  ExpectBurst(p, 2, 100);
}
