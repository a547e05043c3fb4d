// The analysis text of an importer: the host's lines for a still, an audio-only file and a
// movie, the plug-in's text split into lines, and the plug-in's data entries.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Importer/EmbeddedAtoms.h"
#include "Importer/FileImporter.h"
#include "Importer/Ostravin.h"
#include "ImporterTestSupport.h"
#include "Support/XMPTestSupport.h"
#include "ZNK/DiskUtils.h"

namespace {

namespace fs = std::filesystem;
using ML::FileImporter;
using OstravinTest::InstanceTest;
using Pilvart::UTF16String;

constexpr int32_t kTypeABCD = 0x44434241;

std::vector<std::string> UTF8Lines(const std::vector<UTF16String>& inLines) {
  std::vector<std::string> lines;
  for (const UTF16String& line : inLines) lines.push_back(Pilvart::UTF16to8(line));
  return lines;
}

TEST(ImporterAnalysisText, ThePluginsTextIsSplitIntoLines) {
  struct Case {
    std::string mText;
    size_t mSize;  // 0: the text's own length and its NUL
    std::vector<std::u16string> mLines;
  };
  const Case cases[] = {
      {"A\r\nB\tC", 0, {u"A", u"B C"}},
      {"A\n", 0, {u"A", u""}},  // a line feed before the NUL: a last, empty line
      {"", 0, {}},
      {"A\r\r\nB\rC\x7f", 0, {u"A", u"B C "}},  // only carriage returns ending a line go
      {"abcde", 3, {u"abc"}},                   // no NUL: the buffer's end ends the text
      {"caf\xe9 \x80", 0, {u"caf\u00e9 \u0080"}},
      {std::string("A\0B", 3), 3, {u"A"}},
  };
  for (const Case& c : cases) {
    const size_t size = c.mSize ? c.mSize : c.mText.size() + 1;
    const auto lines = ML::Importer::SplitAnalysisText(c.mText.c_str(), size);
    EXPECT_EQ(c.mLines, lines) << c.mText;
  }
}

class ImporterAnalysis : public InstanceTest {
 protected:
  ML::FileImporterRef Open(const std::string& inGroup, const std::string& inBytes) {
    Script("format = ABCD\nformat.name = Test media (scripted)\nformat.extensions = abc\n" +
           inGroup);
    auto module = OstravinTest::MakeModule("TestImporter");
    ZNK::RegistryKey key = FreshKey();
    bool answer = false;
    EXPECT_EQ(0, module->WriteCache(key, &answer));
    std::ofstream(mMediaDir / "clip.abc", std::ios::binary) << inBytes;
    ML::FileImporterRef importer = FileImporter::Create(
        ZNK::InterfaceRef<ML::IMediaModule>(module), kTypeABCD, ZNK::kFrameRate_VideoPAL,
        ZNK::kFrameRate_Audio48000, {0, 0, 720, 576}, MF::kPixelAspectRatio_Square, false);
    bool flag = false;
    MF::BinaryData privateData;
    BE::DependencyMap preferences;
    EXPECT_EQ(ML::kMLResult_Success,
              importer->Initialize(MediaPath("clip.abc"), flag, privateData, preferences, false));
    return importer;
  }

  std::vector<std::string> Lines(const ML::FileImporterRef& inImporter) {
    std::vector<UTF16String> lines;
    EXPECT_EQ(ML::kMLResult_Success,
              inImporter->GetAnalysisLines(MF::BinaryData(), 0, 0, 48000.0, lines, false,
                                           MF::kPixelAspectRatio_Square, 101, 200, false));
    return UTF8Lines(lines);
  }

  bool Has(const std::vector<std::string>& inLines, const std::string& inPrefix) {
    for (const std::string& line : inLines)
      if (line.rfind(inPrefix, 0) == 0) return true;
    return false;
  }
};

TEST_F(ImporterAnalysis, AMovieOf300FramesAt30FpsHasItsDataRate) {
  const std::string bytes(30000, 'x');
  auto importer = Open(
      "group.0.hasVideo = 1\ngroup.0.width = 640\ngroup.0.height = 480\ngroup.0.pixelDepth = 24\n"
      "group.0.timeScale = 30\ngroup.0.sampleSize = 1\ngroup.0.videoDuration = 300\n"
      "analysis.text = from the plug-in\\r\\nsecond\\tline\n",
      bytes);
  const auto lines = Lines(importer);
  const std::string rate = Pilvart::UTF16to8(ZNK::DiskUtils::MakeDiskSpaceString(3000));
  const std::vector<std::string> expected = {
      "File Path: " + Pilvart::UTF16to8(MediaPath("clip.abc")),
      "Type: Test media ",
      "File Size: " + Pilvart::UTF16to8(ZNK::DiskUtils::MakeDiskSpaceString(30000)),
      "Image Size: 640 x 480",
      "Pixel Depth: 24",
      "Frame Rate: 30.0",
      "Total Duration: 00:00:10:00",
      "Average Data Rate: " + rate + " / second",
      "Pixel Aspect Ratio: " + MF::kPixelAspectRatio_Square.GetDisplayText(),
      "from the plug-in",
      "second line",
  };
  EXPECT_EQ(expected, lines);
  EXPECT_EQ("101", Field(LastCall("name=GetStreamAnalysisInfo"), "timeFormat"));
}

TEST_F(ImporterAnalysis, AnAudioOnlyFileHasNoPictureLines) {
  auto importer = Open(
      "group.0.hasAudio = 1\ngroup.0.sampleRate = 44100\ngroup.0.channels = 2\n"
      "group.0.sampleType = 2\ngroup.0.audioDuration = 88200\nanalysis.needed = 5\n"
      "analysis.text = abcde\n",
      "audio");
  const auto lines = Lines(importer);
  for (const char* absent : {"Image Size", "Pixel Depth", "Frame Rate", "Pixel Aspect"})
    EXPECT_FALSE(Has(lines, absent)) << absent;
  EXPECT_TRUE(Has(lines, "Source Audio Format: 44100 Hz - 16 bit - Stereo"));
  EXPECT_TRUE(Has(lines, "Project Audio Format: 48000 Hz - 32 bit floating point - Stereo"));
  EXPECT_TRUE(Has(lines, "Total Duration: "));
  EXPECT_TRUE(Has(lines, "Average Data Rate: "));
  // The plug-in asked for 5 bytes and filled them without a NUL.
  EXPECT_EQ("abcde", lines.back());
  EXPECT_EQ("5", Field(LastCall("name=GetStreamAnalysisInfo"), "bufferSize"));

  // A plug-in that asks for nearly 2 GB is given the host's bound.
  mPlugin.Reset();
  auto greedy = Open(
      "group.0.hasAudio = 1\ngroup.0.sampleRate = 44100\ngroup.0.channels = 2\n"
      "group.0.sampleType = 2\ngroup.0.audioDuration = 88200\nanalysis.needed = 2000000000\n"
      "analysis.text = abcde\n",
      "audio");
  EXPECT_EQ(lines.size() - 1, Lines(greedy).size());  // the host's lines, none of the plug-in's
  EXPECT_EQ(std::to_string(ML::Importer::kMaxAnalysisTextBytes),
            Field(LastCall("name=GetStreamAnalysisInfo"), "bufferSize"));
}

TEST_F(ImporterAnalysis, AStillHasNeitherDurationNorDataRate) {
  auto importer = Open(
      "group.0.hasVideo = 1\ngroup.0.width = 64\ngroup.0.height = 32\ngroup.0.isStill = 1\n"
      "group.0.timeScale = 25\ngroup.0.sampleSize = 1\ngroup.0.videoDuration = 1\n"
      "answer.12 = 7\n",
      "still");
  const auto lines = Lines(importer);
  EXPECT_TRUE(Has(lines, "Image Size: 64 x 32"));
  EXPECT_TRUE(Has(lines, "Pixel Depth: "));
  EXPECT_TRUE(Has(lines, "Pixel Aspect Ratio: "));
  EXPECT_FALSE(Has(lines, "Total Duration"));
  EXPECT_FALSE(Has(lines, "Average Data Rate"));
  // A failing plug-in still leaves the host's lines, and adds none of its own.
  EXPECT_EQ("Pixel Aspect Ratio: ", lines.back().substr(0, 20));
}

TEST_F(ImporterAnalysis, DataEntriesRunOnInTheVideoStreamsUnits) {
  auto importer = Open(
      "group.0.hasVideo = 1\ngroup.0.width = 64\ngroup.0.height = 32\ngroup.0.analysis = 1\n"
      "group.0.timeScale = 50\ngroup.0.sampleSize = 2\ngroup.0.videoDuration = 100\n"
      "analysis.entries = 10:0:7,21:1:-3\nanalysis.value = 42\n",
      "movie");
  EXPECT_TRUE(importer->HasAnalysisData());
  std::vector<BE::AnalysisEntry> entries;
  int32_t value = 0;
  ASSERT_GE(importer->GetAnalysisData(MF::BinaryData(), 0, entries, value), 0);
  EXPECT_EQ(42, value);
  ASSERT_EQ(2u, entries.size());
  const ZNK::FrameRate rate = ZNK::FrameRate::FromRatio(50, 2);
  auto frames = [&](int64_t inFrames) {
    ZNK::Time time = ZNK::kTime_Zero;
    time.AddFrames(inFrames, rate);
    return time;
  };
  EXPECT_EQ(frames(0), entries[0].mStart);
  EXPECT_EQ(frames(5), entries[0].mDuration);
  EXPECT_EQ(0, entries[0].mFlag);
  EXPECT_EQ(7, entries[0].mValue);
  EXPECT_EQ(frames(5), entries[1].mStart);
  EXPECT_EQ(frames(10), entries[1].mDuration);  // 21 / 2, unsigned division
  EXPECT_EQ(1, entries[1].mFlag);
  EXPECT_EQ(-3, entries[1].mValue);
}

TEST_F(ImporterAnalysis, AGroupOutsideTheFileFailsWithoutAThrow) {
  auto importer = Open(
      "group.0.hasVideo = 1\ngroup.0.width = 64\ngroup.0.height = 32\ngroup.0.analysis = 1\n"
      "group.0.timeScale = 50\ngroup.0.sampleSize = 2\ngroup.0.videoDuration = 100\n",
      "movie");
  for (const int32_t group : {-1, 1, 1000}) {
    SCOPED_TRACE(group);
    std::vector<UTF16String> lines{u"old"};
    EXPECT_EQ(ML::kMLResult_Failed,
              importer->GetAnalysisLines(MF::BinaryData(), group, 0, 48000.0, lines, false,
                                         MF::kPixelAspectRatio_Square, 101, 200, false));
    EXPECT_TRUE(lines.empty());
    std::vector<BE::AnalysisEntry> entries(1);
    int32_t value = 5;
    EXPECT_EQ(ML::kMLResult_Failed,
              importer->GetAnalysisData(MF::BinaryData(), group, entries, value));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(0, value);
  }
}

TEST_F(ImporterAnalysis, AFileThatNamesItsMakerSaysSoAfterTheHostsLines) {
  ML::Ostravin::InitializeXMPToolkit(u"ImporterAnalysis", u"1");
  // The maker counts only when it is installed here.
  OstravinTest::InstallKnownCreator();
  auto importer = Open(
      "group.0.hasAudio = 1\ngroup.0.sampleRate = 48000\ngroup.0.channels = 2\n"
      "group.0.sampleType = 2\ngroup.0.audioDuration = 48000\nanalysis.text = own line\n",
      "audio");
  const std::vector<std::string> plain = Lines(importer);

  struct Case {
    const char* mWhat;
    bool mAtom;
    const char* mProject;
    std::vector<std::string> mAdded;
  };
  const Case cases[] = {
      {"maker and project",
       true,
       "/work/Cut.snr",
       {"", "Created with: Sonarel 3", "Project: /work/Cut.snr"}},
      {"maker alone", true, "", {"", "Created with: Sonarel 3"}},
      {"a project without a maker says nothing", false, "/work/Cut.snr", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mWhat);
    SXMPMeta meta;
    meta.SetProperty(XMPSchema::XMPBasic(), "CreatorTool", std::string("Sonarel 3"));
    if (c.mAtom) OstravinTest::WriteKnownCreator(meta, "Sonarel 3");
    if (*c.mProject) ML::EmbedProjectPath(meta.GetInternalRef(), Pilvart::UTF8to16(c.mProject));
    std::string packet;
    meta.SerializeToBuffer(&packet);
    ASSERT_LE(0, importer->ReplaceXMPPacket(MF::BinaryData(packet.data(), packet.size())));
    // Between the host's lines and the plug-in's own.
    const std::vector<std::string> lines = Lines(importer);
    ASSERT_EQ(plain.size() + c.mAdded.size(), lines.size());
    std::vector<std::string> tail = c.mAdded;
    tail.push_back("own line");
    EXPECT_EQ(tail, std::vector<std::string>(lines.end() - tail.size(), lines.end()));
  }
  ML::Ostravin::TerminateXMPToolkit();
}

}  // namespace
