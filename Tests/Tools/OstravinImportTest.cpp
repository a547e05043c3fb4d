// `ostravin import` in processes of its own over scripted test importers: what it shows of
// a file it opened, as text and as JSON, and a line of its own for every file it could not
// open, with the next files still handled.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::Ostravin;
using OstravinTest::TestImporterClient;
using OstravinTest::ToolRun;

// Group 0: PAL video with stereo audio; group 1: mono audio. 24-bit audio of two seconds.
constexpr const char* kMediaScript =
    "info.priority = 5\nformat = ABCD\nformat.extensions = abc\n"
    "group.0.hasVideo = 1\ngroup.0.width = 720\ngroup.0.height = 576\ngroup.0.timeScale = 25\n"
    "group.0.sampleSize = 1\ngroup.0.videoDuration = 50\ngroup.0.parNum = 16\n"
    "group.0.parDen = 15\ngroup.0.hasAudio = 1\ngroup.0.channels = 2\n"
    "group.0.sampleRate = 48000\ngroup.0.sampleType = 3\ngroup.0.audioDuration = 96000\n"
    "group.1.hasAudio = 1\ngroup.1.channels = 1\ngroup.1.sampleRate = 48000\n"
    "group.1.sampleType = 3\ngroup.1.audioDuration = 96000\n";

// The rest of the line after inLabel ("" when there is no such line).
std::string ValueAfter(const std::string& inText, const std::string& inLabel) {
  // The search begins with a newline, so the label has to start a line, and a label on the very
  // first line of the text is not found. If the value ends the text without a newline, the second
  // find gives npos and substr simply stops at the end.
  const size_t at = inText.find("\n" + inLabel);
  if (at == std::string::npos) return "";
  const size_t start = at + 1 + inLabel.size();
  return inText.substr(start, inText.find('\n', start) - start);
}

// "8-4-4-4-12" upper-case hexadecimal digits.
bool IsGuidText(const std::string& inText) {
  if (inText.size() != 36) return false;
  // The dashes stand at indexes 8, 13, 18 and 23, just after the groups of 8, 4, 4 and 4 digits,
  // which leaves 12 digits for the last group. The cast matters because isxdigit is undefined for
  // a negative char, which a byte above 0x7f could become.
  for (size_t i = 0; i < inText.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? inText[i] != '-' : !std::isxdigit(static_cast<unsigned char>(inText[i])))
      return false;
  }
  return true;
}

// Fixture that gives each test its own plug-in, script and media folders. The test process only
// prepares files and environment variables; the command runs as a child that inherits them, so
// both must be in place before Ostravin is called.
class OstravinImport : public testing::Test {
 protected:
  void SetUp() override {
    mFolder = OstravinTest::MakeTempDir("plugins");
    mScripts = OstravinTest::MakeTempDir("scripts");
    mMedia = OstravinTest::MakeTempDir("media");
    // Two importers that claim ".bad" and fail in different ways, and one that opens ".abc".
    const struct {
      const char* mName;
      const char* mScript;
    } plugins[] = {
        {"TestImporter", kMediaScript},
        {"TestImporterImpt6",
         "info.priority = 9\nformat = BADX\nformat.extensions = bad\nanswer.39 = 2\n"},
        {"TestImporterImpt8",
         "info.priority = 4\nformat = BADY\nformat.extensions = bad\ngroup.0.answer = 7\n"},
    };
    // Each plug-in is a library and a manifest with the same stem, copied together. The script's
    // path goes into a variable whose name is derived from the plug-in's name, so the three
    // importers can behave differently within one run. The temporary stream closes at the end of
    // its statement, so the script is complete on disk before any child reads it.
    for (const auto& plugin : plugins) {
      const std::string name = plugin.mName;
      for (const char* suffix : {".so", ".plugin"})
        fs::copy_file(OstravinTest::PluginDir() / (name + suffix), mFolder / (name + suffix));
      fs::path script = mScripts / (name + ".txt");
      std::ofstream(script) << plugin.mScript;
      setenv(TestImporterClient::EnvName(name, "SCRIPT").c_str(), script.c_str(), 1);
    }
    setenv("OSTRAVIN_PLUGIN_PATH", mFolder.c_str(), 1);
  }

  // Creates or overwrites a media file and returns its path for use as an argument. What a file is
  // taken for depends on the extension in inName, so the default bytes need not be real media.
  // Binary mode keeps inBytes exactly as given.
  std::string File(const std::string& inName, const std::string& inBytes = "media") {
    std::ofstream(mMedia / inName, std::ios::binary) << inBytes;
    return (mMedia / inName).string();
  }

  fs::path mFolder;
  fs::path mScripts;
  fs::path mMedia;
};

TEST_F(OstravinImport, ShowsTheImporterTheIdentitiesAndEveryStreamGroup) {
  const std::string path = File("clip.abc");
  ToolRun run = Ostravin("import " + path);
  // An assertion that ends the test, because the text checks below mean little if the import
  // itself failed.
  ASSERT_EQ(0, run.status) << run.output;
  // The expected values follow from kMediaScript: 96000 frames at 48000 Hz are 2.000 s, and a time
  // scale of 25 with a sample size of 1 gives 25 fps. Group 1 has no video, so its audio line must
  // be followed directly by "video: none". The elements are spelled as std::string because a
  // braced list in a loop needs one common type.
  for (const std::string& line : {
           path + "\n",
           std::string("  importer: Test Importer  match name: TestImporter  file type: 'ABCD'"),
           std::string("  unique id: 1\n"),
           std::string("  stream groups: 2\n"),
           std::string("  group 0: clip.abc\n"),
           std::string("    audio: 2 channels (stereo), 48000 Hz, 24-bit, 96000 frames, 2.000 s\n"),
           std::string("    video: 720x576, 25 fps, pixel aspect 16:15"),
           std::string("    audio: 1 channels (mono), 48000 Hz, 24-bit, 96000 frames, 2.000 s\n"
                       "    video: none\n"),
       })
    EXPECT_NE(std::string::npos, run.output.find(line)) << line << "\nin:\n" << run.output;
  // The ids differ from run to run as far as this test is concerned, so only their form is
  // checked. A missing label yields "", which IsGuidText refuses by its length.
  for (const std::string label : {"  document id: ", "  content-state id: "})
    EXPECT_TRUE(IsGuidText(ValueAfter(run.output, label))) << label << "in:\n" << run.output;
}

TEST_F(OstravinImport, JSONHoldsTheSameInOneDocument) {
  const std::string first = File("one.abc");
  const std::string second = File("two.bad");
  ToolRun run = Ostravin("import --json " + first + " " + second);
  // One file that cannot be opened makes the status 1, yet the document must still be complete and
  // hold both files in argument order.
  EXPECT_EQ(1, run.status) << run.output;
  // parse throws on malformed input and on text after the document, so this also checks that
  // nothing else was printed around the JSON.
  const nlohmann::json document = nlohmann::json::parse(run.output);
  const auto& files = document.at("files");
  ASSERT_EQ(2u, files.size());
  const auto& opened = files[0];
  EXPECT_EQ(first, opened.at("path"));
  EXPECT_EQ("Test Importer", opened.at("importer"));
  EXPECT_EQ(1, opened.at("uniqueID"));
  EXPECT_TRUE(IsGuidText(opened.at("documentID")));
  const auto& groups = opened.at("streamGroups");
  ASSERT_EQ(2u, groups.size());
  EXPECT_EQ(2, groups[0].at("audio").at("channels"));
  EXPECT_EQ("stereo", groups[0].at("audio").at("channelType"));
  EXPECT_EQ(96000, groups[0].at("audio").at("durationFrames"));
  EXPECT_DOUBLE_EQ(2.0, groups[0].at("audio").at("durationSeconds").get<double>());
  EXPECT_EQ(720, groups[0].at("video").at("width"));
  // A stream that the group lacks is a key with the value null, not an absent key: at() would
  // throw if the key were missing.
  EXPECT_TRUE(groups[1].at("video").is_null());

  const auto& failed = files[1];
  EXPECT_EQ("no importer opened it", failed.at("error"));
  // Both importers that claim ".bad" are recorded, the one with priority 9 before the one with
  // priority 4, so entry 0 is the refusal by TestImporterImpt6.
  ASSERT_EQ(2u, failed.at("tried").size());
  EXPECT_EQ("0xa0070066 unsupported file type", failed.at("tried")[0].at("result"));
}

TEST_F(OstravinImport, BadInputGetsALineEachAndTheNextFilesAreStillImported) {
  // A directory with a claimed extension, to show that the kind of the path is checked and not
  // just its ending.
  fs::create_directory(mMedia / "x.abc");
  const std::string empty = File("empty.bad", "");
  // The explicit length keeps the zero byte, at which a plain C string would end. Seven bytes are
  // written out and the eighth is the literal's own terminator.
  const std::string garbage = File("garbage.bad", std::string("\xff\x00\x13RIFF", 8));
  const std::string last = File("last.abc");
  ToolRun run =
      Ostravin("import " + (mMedia / "x.abc").string() + " " + empty + " " + garbage + " " +
               (mMedia / "missing.abc").string() + " " + File("song.qqq") + " " + last);
  EXPECT_EQ(1, run.status) << run.output;
  // Both failures stand on one line in the order of the attempts, priority 9 and then 4.
  // TestImporter is absent because it claims only "abc".
  const std::string tried =
      ": no importer opened it: tried Test Importer (6-byte type resource) (0xa0070066 "
      "unsupported file type), Test Importer (8-byte type resource) (0xa007006a)\n";
  for (const std::string& line : {
           (mMedia / "x.abc").string() + ": a directory, not a file\n",
           empty + tried,
           garbage + tried,
           (mMedia / "missing.abc").string() + ": no such file\n",
           (mMedia / "song.qqq").string() + ": no importer claims it\n",
           last + "\n  importer: Test Importer",
       })
    EXPECT_NE(std::string::npos, run.output.find(line)) << line << "\nin:\n" << run.output;

  // Status 2 stands for a command line that is refused, as opposed to 1 for files that failed. An
  // unknown option is refused even when a good file follows it.
  ToolRun bare = Ostravin("import");
  EXPECT_EQ(2, bare.status);
  EXPECT_NE(std::string::npos, bare.output.find("name at least one file"));
  EXPECT_EQ(2, Ostravin("import --bogus " + last).status);
  EXPECT_NE(std::string::npos, Ostravin("import --help").output.find("--json"));
  EXPECT_NE(std::string::npos, Ostravin("--help").output.find("import [--json] [--index] [--] FILE..."));
}

TEST_F(OstravinImport, IndexingThePluginAsksForFinishesBeforeTheCommandEnds) {
  // Each case pairs script lines with the exact progress text. With failAt = 2 the first call
  // still reports 25% and the second fails; "finished" is printed all the same, and the failure
  // shows in the status of 1.
  const struct {
    const char* mScript;
    int mStatus;
    const char* mLines;
  } cases[] = {
      {"indexing.calls = 3\nindexing.progress = 0.25,0.5\nindexing.refresh = 1\n", 0,
       "indexing clip.abc: started\nindexing clip.abc: 25%\nindexing clip.abc: 50%\n"
       "indexing clip.abc: finished\n"},
      {"indexing.calls = 3\nindexing.progress = 0.25\nindexing.failAt = 2\n", 1,
       "indexing clip.abc: started\nindexing clip.abc: 25%\n"
       "indexing clip.abc: failed 0xa0070077\nindexing clip.abc: finished\n"},
  };
  const std::string path = File("clip.abc");
  // Rewriting the script replaces the previous case's lines, since the stream truncates the file.
  // The environment variable already names this path and needs no change.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mScript);
    // The importer's set-up asks once, the set-up of the importer that indexes once more.
    std::ofstream(mScripts / "TestImporter.txt") << kMediaScript << "indexing.ask = 2\n"
                                                 << c.mScript;
    ToolRun run = Ostravin("import --index " + path);
    EXPECT_EQ(c.mStatus, run.status) << run.output;
    // The expected text begins with the last line of group 1, so the indexing lines must come
    // after the whole description, in this order and with nothing in between.
    EXPECT_NE(std::string::npos, run.output.find(std::string("\n    video: none\n") + c.mLines))
        << run.output;
  }
  // Without --index the command does not wait for it.
  ToolRun plain = Ostravin("import " + path);
  // The script of the last case, whose indexing fails, is still in place. Status 0 and no mention
  // of indexing therefore show that neither its progress nor its failure reaches a plain import.
  EXPECT_EQ(0, plain.status);
  EXPECT_EQ(std::string::npos, plain.output.find("indexing")) << plain.output;
  EXPECT_NE(std::string::npos, Ostravin("import --help").output.find("--index"));
}

}  // namespace
