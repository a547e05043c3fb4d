// `ostravin metadata` on real media files, with exiftool as the second, independent reader.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Importer/MediaFileMetaData.h"
#include "Metadata/MediaFiles.h"
#include "Metadata/MetadataTestSupport.h"
#include "Support/TestEnvironment.h"
#include "Tools/ToolRun.h"

// POSIX leaves this declaration to the program. RunProgram passes it on, so the child inherits
// this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using OstravinTest::ReadBytes;
using OstravinTest::WriteBytes;

// Runs a program with an argument vector (no shell) and answers its standard output; empty
// when it cannot be run or fails.
std::string RunProgram(const std::vector<std::string>& inArguments) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  for (const std::string& argument : inArguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its write end before reading: read reports the end of the data only once
  // no writer is left, and the loop below would otherwise wait forever.
  close(pipeFds[1]);
  std::string output;
  char buffer[4096];
  // Reading comes before waitpid because a child that fills the pipe blocks until somebody reads.
  // Waiting for its exit first could hang both.
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  // After a failed spawn there is no child to wait for, so that test comes first and skips
  // waitpid. Output followed by a non-zero exit status or a death by signal is dropped as well.
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return "";
  return output;
}

// The file's XMP as exiftool reads it: tag name to value.
nlohmann::json ExifToolXMP(const fs::path& inFile) {
  const std::string output = RunProgram({"exiftool", "-j", "-XMP:all", inFile.string()});
  if (output.empty()) return nlohmann::json::object();
  // exiftool -j prints an array with one object per file. With exceptions off, unreadable output
  // parses to a discarded value that is no array, and the answer is an empty object.
  const nlohmann::json parsed = nlohmann::json::parse(output, nullptr, false);
  return parsed.is_array() && !parsed.empty() ? parsed[0] : nlohmann::json::object();
}

// Most significant byte first, as MP4 stores its numbers: 512 gives the bytes 00 00 02 00.
std::string Be32(uint32_t inValue) {
  std::string bytes;
  for (int i = 3; i >= 0; --i) bytes += char(inValue >> (8 * i));
  return bytes;
}
// The size field counts itself and the type, four bytes each, so 16 bytes of data give a size of
// 24. inType must be exactly four characters long.
std::string Mp4Box(const std::string& inType, const std::string& inData) {
  return Be32(uint32_t(inData.size() + 8)) + inType + inData;
}

const std::string kMp4Payload = "mdat payload 16b";

// A movie header and a media box, which is all the file handler needs.
std::string MinimalMp4() {
  // The fields add up to 100 bytes: 24 here, 2 and 10 in the strings, 36 from the loop, then 24
  // and 4. The string with a zero byte in it needs its explicit length, since a plain literal
  // would end there.
  std::string mvhd = Be32(0) + Be32(0) + Be32(0) + Be32(1000) + Be32(0) + Be32(0x00010000) +
                     std::string("\x01\x00", 2) + std::string(10, '\0');
  for (uint32_t m : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
    mvhd += Be32(m);
  mvhd += std::string(24, '\0') + Be32(2);
  return Mp4Box("ftyp", "isom" + Be32(512) + "isomiso2mp41") +
         Mp4Box("moov", Mp4Box("mvhd", mvhd)) + Mp4Box("mdat", kMp4Payload);
}

// Empty when the media box is still there with its bytes, else what is wrong.
std::string CheckMp4(std::string_view inBytes) {
  // The payload itself begins with "mdat", but the box type stands right before it, so the first
  // hit is the type and the payload starts four bytes on. A hit below 4 leaves no room for the
  // size field.
  const size_t at = inBytes.find("mdat");
  if (at == std::string_view::npos || at < 4) return "no media box";
  return inBytes.substr(at + 4, kMp4Payload.size()) == kMp4Payload ? "" : "media bytes changed";
}

class OstravinMetadataTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so a missing exiftool gives this message
    // instead of a row of wrong field values.
    ASSERT_FALSE(RunProgram({"exiftool", "-ver"}).empty())
        << "exiftool is not installed (scripts/setup.sh installs it)";
    mDir = OstravinTest::MakeTempDir("metadata");
  }
  fs::path mDir;
};

struct Container {
  const char* mName;
  std::string (*mMake)();
  std::string (*mCheck)(std::string_view);
};
const Container kContainers[] = {
    {"clip.wav", OstravinTest::MinimalWav, OstravinTest::CheckWav},
    {"still.png", OstravinTest::MinimalPng, OstravinTest::CheckPng},
    {"photo.jpg", OstravinTest::MinimalJpeg, OstravinTest::CheckJpeg},
    {"movie.mp4", MinimalMp4, CheckMp4},
};

TEST_F(OstravinMetadataTest, WrittenFieldsReadBackIdenticallyInExifTool) {
  for (const Container& container : kContainers) {
    SCOPED_TRACE(container.mName);
    const fs::path file = mDir / container.mName;
    WriteBytes(file, container.mMake());
    const auto run = OstravinTest::Ostravin(
        "metadata " + file.string() +
        " --set scene='Szene 4' --set tapeName=T-0042 --set 'description=Take 2, 48000 Hz'"
        " --set logComment='a <b> & c' --set shotDate=2026-07-01T14:15:30+02:00");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("scene: Szene 4")) << run.output;

    const nlohmann::json xmp = ExifToolXMP(file);
    EXPECT_EQ("Szene 4", xmp.value("Scene", "")) << xmp.dump();
    EXPECT_EQ("T-0042", xmp.value("TapeName", ""));
    EXPECT_EQ("Take 2, 48000 Hz", xmp.value("Description", ""));
    EXPECT_EQ("a <b> & c", xmp.value("LogComment", ""));
    // The date is compared in UTC: 14:15:30 at +02:00 is 12:15:30Z. exiftool prints the date part
    // with colons.
    EXPECT_EQ("2026:07:01 12:15:30Z", xmp.value("ShotDate", ""));
    EXPECT_EQ("", container.mCheck(ReadBytes(file)));
  }
}

TEST_F(OstravinMetadataTest, EqualAndEmptyValuesWriteNothing) {
  const fs::path file = mDir / "clip.wav";
  WriteBytes(file, OstravinTest::MinimalWav());
  ASSERT_EQ(0, OstravinTest::Ostravin("metadata " + file.string() + " --set scene=One").status);
  const std::string written = ReadBytes(file);
  // The second run repeats the stored value and adds an empty one. An empty value must not clear
  // the field: the bytes stay equal and exiftool still reads One.
  const auto again =
      OstravinTest::Ostravin("metadata " + file.string() + " --set scene=One --set scene=");
  ASSERT_EQ(0, again.status) << again.output;
  EXPECT_NE(std::string::npos, again.output.find("written: nothing (unchanged)")) << again.output;
  EXPECT_EQ(written, ReadBytes(file));
  EXPECT_EQ("One", ExifToolXMP(file).value("Scene", ""));
}

// A copy of the container whose XMP, written by the tool, no longer parses: the packet's
// closing tag is changed in place.
std::string DamagedCopy(const fs::path& inDir, const Container& inContainer) {
  // The file written here keeps its good XMP. Only the returned bytes are damaged, and the caller
  // stores them under another name. A failed step answers empty, which the caller asserts against.
  const fs::path file = inDir / (std::string("damaged-") + inContainer.mName);
  WriteBytes(file, inContainer.mMake());
  if (OstravinTest::Ostravin("metadata " + file.string() + " --set scene=x").status != 0) return "";
  std::string bytes = ReadBytes(file);
  const size_t at = bytes.find("</rdf:RDF>");
  if (at == std::string::npos) return "";
  // Both tags are 10 characters long, so sizes and offsets kept in the container still fit and
  // only the XML is broken.
  bytes.replace(at, 10, "</rdf:RDX>");
  return bytes;
}

TEST_F(OstravinMetadataTest, BadRequestsAndDamagedMetadataLeaveTheFileUntouched) {
  struct Case {
    std::string what;
    std::string name;
    std::string bytes;
    const char* sets;
  };
  std::vector<Case> cases = {
      {"a field that cannot be set", "ok.wav", OstravinTest::MinimalWav(), "--set DocumentID=x"},
      {"a shot date that is not a date", "ok2.wav", OstravinTest::MinimalWav(),
       "--set shotDate=yesterday"},
      {"a file without an XMP handler", "notes.txt", "plain text", "--set scene=x"},
  };
  for (const Container& container : kContainers) {
    const std::string damaged = DamagedCopy(mDir, container);
    ASSERT_FALSE(damaged.empty()) << container.mName;
    cases.push_back({std::string("damaged XMP in ") + container.mName,
                     std::string("bad-") + container.mName, damaged, "--set scene=y"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = mDir / c.name;
    WriteBytes(file, c.bytes);
    const auto run = OstravinTest::Ostravin("metadata " + file.string() + " " + c.sets);
    // Status 1 stands for a well-formed command that could not be carried out. The next test
    // expects 2 for mistakes in the command line itself.
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_EQ(c.bytes, ReadBytes(file));
  }
}

TEST_F(OstravinMetadataTest, JsonShowsTheFieldsAndUsageErrorsAreReported) {
  const fs::path file = mDir / "clip.wav";
  WriteBytes(file, OstravinTest::MinimalWav());
  const auto run =
      OstravinTest::Ostravin("metadata " + file.string() + " --set shotName=S1 --json");
  ASSERT_EQ(0, run.status) << run.output;
  const nlohmann::json out = nlohmann::json::parse(run.output, nullptr, false);
  ASSERT_TRUE(out.is_object()) << run.output;
  EXPECT_EQ("S1", out["descriptive"].value("shotName", ""));
  // Only the field named with --set is listed as written, although the output must carry a
  // document ID too.
  EXPECT_EQ(nlohmann::json::array({"shotName"}), out["written"]);
  EXPECT_FALSE(out["documentID"].get<std::string>().empty());

  EXPECT_EQ(2, OstravinTest::Ostravin("metadata").status);
  EXPECT_EQ(2, OstravinTest::Ostravin("metadata " + file.string() + " --set novalue").status);
  EXPECT_EQ(2, OstravinTest::Ostravin("metadata " + file.string() + " --bogus").status);

  // The help names every field that --set takes.
  const auto help = OstravinTest::Ostravin("metadata --help");
  ASSERT_EQ(0, help.status);
  // The leading space keeps a field name from matching in the middle of a longer word.
  for (const std::string& field : ML::GetSettableMetaDataFields())
    EXPECT_NE(std::string::npos, help.output.find(" " + field)) << field;
}

}  // namespace
