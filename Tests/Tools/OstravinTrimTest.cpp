// `ostravin copy`, `ostravin trim` and `ostravin analyze` in processes of their own over
// the audio file importer: the trimmed file holds the asked range, the copy keeps the time,
// the analysis shows the file's format, and every refusal has its status and a line that
// names the file.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>

#include "Importer/EmbeddedAtoms.h"
#include "Importer/Ostravin.h"
#include "Support/AudioFiles.h"
#include "Support/TestEnvironment.h"
#include "Support/XMPTestSupport.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::Ostravin;
using OstravinTest::ToolRun;

class OstravinTrim : public testing::Test {
 protected:
  // Each run of the tool is a child process that inherits this environment, so the plug-in path
  // must be set before the first call. Only the audio file importer is copied into the folder,
  // under both suffixes. A fatal failure in SetUp makes gtest skip the test body, so no test runs
  // without its source.
  void SetUp() override {
    const fs::path plugins = OstravinTest::MakeTempDir("plugins");
    for (const char* suffix : {".so", ".plugin"})
      fs::copy_file(OstravinTest::ImporterPluginDir() / (std::string("AudioFileImporter") + suffix),
                    plugins / (std::string("AudioFileImporter") + suffix));
    setenv("OSTRAVIN_PLUGIN_PATH", plugins.c_str(), 1);
    mMedia = OstravinTest::MakeTempDir("media");
    mSource = mMedia / "tone.wav";
    // One second of stereo: 48000 frames at 48000 Hz, so a time in seconds times 48000 is a frame
    // number in the cases below.
    ASSERT_TRUE(
        OstravinTest::WriteRampFile(mSource, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 48000));
  }
  std::string Path(const std::string& inName) { return (mMedia / inName).string(); }

  fs::path mMedia;
  fs::path mSource;
};

TEST_F(OstravinTrim, TrimsTheRangeGivenInSecondsOrFrames) {
  struct Case {
    const char* mIn;
    const char* mOut;
    size_t mFirst, mCount;
  };
  // The end is exclusive. 0.25 s is frame 12000 and 0.5 s frame 24000, which leaves 12000 frames;
  // 100f to 4900f leaves 4800. In the last case 5 s would be frame 240000, but the file ends at
  // 48000, so 48000 - 36000 = 12000 frames remain.
  const Case cases[] = {
      {"0.25", "0.5s", 12000, 12000},
      {"100f", "4900f", 100, 4800},
      {"0.75", "5", 36000, 12000},  // cut at the end
  };
  const auto all = OstravinTest::ReadPlanar(mSource);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mIn) + " " + c.mOut);
    // The cases share one output name, so from the second on the trim also has to replace an
    // existing file.
    const std::string out = Path("cut.wav");
    const ToolRun run =
        Ostravin("trim " + mSource.string() + " " + out + " --in " + c.mIn + " --out " + c.mOut);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("trimming: 100%")) << run.output;
    const auto cut = OstravinTest::ReadPlanar(out);
    ASSERT_EQ(2u, cut.size());
    for (size_t ch = 0; ch < 2; ++ch) {
      // The size has to match before the samples are compared, because std::equal takes its length
      // from the cut alone and would accept one that is too short.
      ASSERT_EQ(c.mCount, cut[ch].size());
      EXPECT_TRUE(std::equal(cut[ch].begin(), cut[ch].end(), all[ch].begin() + c.mFirst));
    }
  }
}

TEST_F(OstravinTrim, CopyKeepsTheTimeAndRefusesItsOwnSource) {
  // The time is moved well into the past, so a copy that merely got the current time cannot pass
  // by being made quickly.
  const auto old = fs::last_write_time(mSource) - std::chrono::hours(5);
  fs::last_write_time(mSource, old);
  ToolRun run = Ostravin("copy " + mSource.string() + " " + Path("copy.wav"));
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(old, fs::last_write_time(Path("copy.wav")));
  EXPECT_EQ(fs::file_size(mSource), fs::file_size(Path("copy.wav")));

  fs::create_symlink(mSource, mMedia / "link.wav");
  // The same file reached in three ways: by its own path, through a symbolic link, and by naming
  // its folder, where the copy would land on tone.wav again.
  for (const std::string& target : {mSource.string(), Path("link.wav"), mMedia.string()}) {
    run = Ostravin("copy " + mSource.string() + " " + target);
    EXPECT_EQ(1, run.status) << target << ": " << run.output;
    EXPECT_NE(std::string::npos, run.output.find("the destination is the source itself"))
        << run.output;
  }
  // A refused copy must not have truncated the source first.
  EXPECT_EQ(fs::file_size(Path("copy.wav")), fs::file_size(mSource));
}

TEST_F(OstravinTrim, RefusalsHaveTheirStatusAndReason) {
  const std::string source = mSource.string();
  struct Case {
    std::string mArguments;
    int mStatus;
    const char* mReason;
  };
  // Status 2 is for arguments that are wrong in themselves: a missing end, an empty range, a
  // fraction of a frame. Status 1 is for what the files decide: 2 to 3 s is a valid range, but it
  // lies past the end of a one-second source.
  const Case cases[] = {
      {"trim " + source + " " + Path("a.wav") + " --in 1", 2, "--in and --out"},
      {"trim " + source + " " + Path("a.wav") + " --in 0.5 --out 0.5", 2, "after --in"},
      {"trim " + source + " " + Path("a.wav") + " --in x --out 1", 2, "needs a time"},
      {"trim " + source + " " + Path("a.wav") + " --in 1.5f --out 2", 2, "needs a time"},
      {"trim " + source + " " + Path("a.wav") + " --in 2 --out 3", 1, "cannot be trimmed"},
      {"trim " + source + " " + source + " --in 0 --out 0.5", 1, "the source itself"},
      {"trim " + Path("none.wav") + " " + Path("a.wav") + " --in 0 --out 1", 1, "no such file"},
      {"copy " + Path("none.wav") + " " + Path("a.wav"), 1, "no such file"},
      {"copy " + source, 2, "a source and a destination"},
      {"copy --fast " + source + " " + Path("a.wav"), 2, "unknown option"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Ostravin(c.mArguments);
    EXPECT_EQ(c.mStatus, run.status) << c.mArguments << "\n" << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.mReason)) << c.mArguments << "\n" << run.output;
  }
  EXPECT_FALSE(fs::exists(Path("a.wav")));
  EXPECT_EQ(0, Ostravin("trim --help").status);
  EXPECT_EQ(0, Ostravin("copy --help").status);
}

TEST_F(OstravinTrim, AnalyzePrintsTheFilesLines) {
  ToolRun run = Ostravin("analyze " + mSource.string());
  ASSERT_EQ(0, run.status) << run.output;
  for (const std::string& line : {"File Path: " + mSource.string() + "\n",
                                  std::string("Source Audio Format: 48000 Hz - 16 bit - Stereo\n"),
                                  std::string("Total Duration: ")})
    EXPECT_NE(std::string::npos, run.output.find(line)) << line << "\nin:\n" << run.output;
  // An audio file has no picture, so the picture lines must be absent.
  EXPECT_EQ(std::string::npos, run.output.find("Image Size"));

  run = Ostravin("analyze " + Path("none.wav"));
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("none.wav: no such file")) << run.output;
  EXPECT_EQ(2, Ostravin("analyze").status);
  EXPECT_EQ(0, Ostravin("analyze --help").status);
}

TEST_F(OstravinTrim, AnalyzeNamesTheApplicationThatMadeTheFile) {
  ML::Ostravin::InitializeXMPToolkit(u"OstravinTrim", u"1");
  OstravinTest::InstallKnownCreator();
  {
    SXMPMeta meta;
    OstravinTest::WriteKnownCreator(meta, "Sonarel 3");
    ML::EmbedProjectPath(meta.GetInternalRef(), u"/work/Cut.snr");
    SXMPFiles file(mSource.c_str(), XMPToolkit::kUnknownFileFormat, XMPToolkit::kOpenForUpdate);
    file.PutXMP(meta);
    // PutXMP only hands over the packet; closing the file is what writes it, so this must come
    // before the tool reads the file.
    file.CloseFile();
  }
  ML::Ostravin::TerminateXMPToolkit();
  const ToolRun run = Ostravin("analyze " + mSource.string());
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos,
            run.output.find("\n\nCreated with: Sonarel 3\nProject: /work/Cut.snr\n"))
      << run.output;
}

}  // namespace
