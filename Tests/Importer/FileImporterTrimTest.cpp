// Sizes, copies and trims of the file importer: over the audio file importer for real files,
// over the test importer for what the host makes of the plug-in's answers.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BE/ProjectModel.h"
#include "Importer/FileImporter.h"
#include "Importer/IMediaTrim.h"
#include "Importer/ImporterFactorySingleton.h"
#include "Importer/Ostravin.h"
#include "ImporterTestSupport.h"
#include "Metadata/MetadataManager.h"
#include "Metadata/XMPStartup.h"
#include "Support/AudioFiles.h"
#include "ZNK/File.h"

namespace {

namespace fs = std::filesystem;
using ML::FileImporter;
using OstravinTest::InstanceTest;
using Pilvart::UTF16String;

// The type codes hold their four characters with the first in the lowest byte: 0x44434241 is 0x41
// 'A', 0x42 'B', 0x43 'C', 0x44 'D'. This one has to agree with the "format = ABCD" line of the
// test importer's scripts.
constexpr int32_t kTypeABCD = 0x44434241;
constexpr int32_t kTypeWAVE = 0x45564157;
constexpr int32_t kTypeFLAC = 0x43414c46;

// Counts progress reports and answers false from a given report on.
struct Progress {
  // Reports received so far, the refused ones included. A test that expects a call to fail before
  // any work checks that this is still 0.
  int mCalls = 0;
  // Zero-based number of the first report answered with false; negative means go on to the end.
  // With 0 the first report is refused; with 1 the first goes on and the second is refused.
  int mStopAt = -1;
  // Starts outside the range of a fraction, so a missing report cannot be taken for a report of 0.
  float mLast = -1.0f;
  static bool Report(float inFraction, void* inUser) {
    auto* self = static_cast<Progress*>(inUser);
    self->mLast = inFraction;
    // Compares the count before this report is added. With mStopAt = 1 the first call sees 0 < 1
    // and goes on, the second sees 1 < 1 and stops. Incrementing first would stop every test one
    // report early.
    const bool goOn = self->mStopAt < 0 || self->mCalls < self->mStopAt;
    ++self->mCalls;
    return goOn;
  }
};

// Builds importers in two steps: Module makes a plug-in module, with a script where one is given,
// and Open creates and initializes an importer on it for one file. Scripted joins both for the
// common audio case. Tests with video, stills or no streams call the two steps themselves, after
// resetting the plug-in and writing their own media files.
class FileImporterTrim : public InstanceTest {
 protected:
  // The script is set before the module is made and its cache written, so it is already in place
  // for whatever the plug-in is asked from then on. An empty script is not written at all, which
  // suits the audio importer working on real files.
  ZNK::InterfaceRef<ML::IMediaModule> Module(const std::string& inPlugin,
                                             const std::string& inScript = "") {
    if (!inScript.empty()) Script(inScript);
    auto module = OstravinTest::MakeModule(inPlugin);
    ZNK::RegistryKey key = FreshKey(inPlugin);
    bool answer = false;
    // Only the returned 0 is checked; the flag it fills is not used. EXPECT is needed here because
    // the ASSERT macros return without a value and do not compile in a function that returns
    // something.
    EXPECT_EQ(0, module->WriteCache(key, &answer));
    return ZNK::InterfaceRef<ML::IMediaModule>(module);
  }

  // The PAL rate, 48 kHz and 720 x 576 frame are the same for each test; only type, path and still
  // numbering vary. A failed Initialize is recorded as a test failure, but the importer is still
  // returned, so later checks in the same test may fail as a consequence.
  ML::FileImporterRef Open(const ZNK::InterfaceRef<ML::IMediaModule>& inModule, int32_t inType,
                           const UTF16String& inPath, bool inNumberedStills = false) {
    ML::FileImporterRef importer =
        FileImporter::Create(inModule, inType, ZNK::kFrameRate_VideoPAL, ZNK::kFrameRate_Audio48000,
                             {0, 0, 720, 576}, MF::kPixelAspectRatio_Square, inNumberedStills);
    bool flag = false;
    MF::BinaryData privateData;
    BE::DependencyMap preferences;
    EXPECT_EQ(ML::kMLResult_Success,
              importer->Initialize(inPath, flag, privateData, preferences, false));
    return importer;
  }

  // A test-importer file with one audio group: 48 kHz 16-bit stereo, one second.
  ML::FileImporterRef Scripted(const std::string& inScript, const std::string& inName = "a.abc") {
    // Comes before the new script, since several tests call this more than once and each importer
    // should start from its own settings.
    mPlugin.Reset();
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the importer opens it. Its 11 bytes have nothing to do with the one second of audio
    // the script declares, which lets tests tell a size taken from the file from one computed from
    // the stream.
    std::ofstream(mMediaDir / inName, std::ios::binary) << "media bytes";
    // inScript goes last, after the group lines, so it can add answers and settings to this base.
    // Since info.canTrim is set here, a test built on Scripted gets a plug-in that says it can
    // trim.
    auto module = Module("TestImporter",
                         "info.canTrim = 1\nformat = ABCD\nformat.extensions = abc\n"
                         "group.0.hasAudio = 1\ngroup.0.sampleRate = 48000\n"
                         "group.0.channels = 2\ngroup.0.sampleType = 2\n"
                         "group.0.audioDuration = 48000\n" +
                             inScript);
    return Open(module, kTypeABCD, MediaPath(inName));
  }

  static ZNK::Time Seconds(double inSeconds) { return ZNK::Time::FromSeconds(inSeconds); }
  bool Exists(const std::string& inName) { return fs::exists(mMediaDir / inName); }

  // The project model's media of an opened importer.
  static BE::MediaRef MediaOf(const ML::FileImporterRef& inImporter) {
    // Results below zero are failures, hence the check for 0 or more, used all through these
    // tests. If creation fails, the failure is recorded and whatever the call left in the
    // reference is returned.
    BE::MediaRef media;
    EXPECT_LE(0, BE::MediaFactory::CreateFileMedia(BE::MediaInfoRef(inImporter.Get()), {}, {},
                                                   ZNK::kFrameRate_VideoPAL, media));
    return media;
  }

  // TrimIntoProject needs a project with settings; one without them makes it throw, as
  // TrimIntoProjectNeedsAMediaAndProjectSettings shows. The rates and frame match those Open gives
  // the importer.
  static ZNK::InterfaceRef<BE::Project> PALProject() {
    auto project = ZNK::MakeObject<BE::Project>(u"Cut");
    project->SetSettings(BE::ProjectSettingsRef(ZNK::MakeObject<BE::ProjectSettings>(
        ZNK::kFrameRate_VideoPAL, ZNK::ParamRect<ZNK::CRect>{0, 0, 720, 576},
        MF::kPixelAspectRatio_Square, ZNK::kFrameRate_Audio48000)));
    return project;
  }
};

TEST_F(FileImporterTrim, TrimsOfRealFilesHoldExactlyTheRange) {
  struct Case {
    const char* mName;
    int mFormat;
    int32_t mType;
  };
  // Both files hold 48000 samples per channel at 48000 Hz, so exactly one second. Both formats are
  // lossless at 16 bits, which is what allows the cut to be compared sample for sample.
  const Case cases[] = {{"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kTypeWAVE},
                        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kTypeFLAC}};
  auto module = Module("AudioFileImporter");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const fs::path source = mMediaDir / c.mName;
    ASSERT_TRUE(OstravinTest::WriteRampFile(source, c.mFormat, 2, 48000, 48000));
    auto importer = Open(module, c.mType, MediaPath(c.mName));
    EXPECT_TRUE(importer->CanTrim());
    EXPECT_TRUE(importer->CanCalcSizes());
    EXPECT_FALSE(importer->CanCopy());

    uint64_t whole = 0;
    ASSERT_LE(0, importer->GetSizeOnDisk(MF::BinaryData(), whole));
    EXPECT_EQ(fs::file_size(source), whole);

    // Past the end: the range is cut at the end of the media.
    ZNK::Time in = Seconds(0.75), duration = Seconds(0.5);
    // The range is passed by reference and changed in place: 0.75 s + 0.5 s would end at 1.25 s,
    // so the start stays and the duration shrinks to the 0.25 s that are left.
    ASSERT_TRUE(importer->CheckTrimRange(MF::BinaryData(), false, false, in, duration));
    EXPECT_EQ(Seconds(0.75), in);
    EXPECT_EQ(Seconds(0.25), duration);

    in = Seconds(0.25);
    duration = Seconds(0.5);
    uint64_t estimate = 0;
    // Taken before the trim and compared with the real file at the end of the loop. The estimate
    // is an upper bound, not an exact size, so the written file may be smaller.
    ASSERT_LE(0, importer->EstimateTrimmedSize(MF::BinaryData(), in, duration, estimate));
    const std::string name = std::string("cut ") + c.mName;
    Progress progress;
    ASSERT_LE(0, importer->TrimFile(MF::BinaryData(), MediaPath(name), in, duration, false, false,
                                    &Progress::Report, &progress));
    EXPECT_GT(progress.mCalls, 0);
    EXPECT_EQ(1.0f, progress.mLast);  // the final report
    const auto all = OstravinTest::ReadPlanar(source);
    const auto cut = OstravinTest::ReadPlanar(mMediaDir / name);
    ASSERT_EQ(2u, cut.size());
    // 0.5 s at 48000 Hz is 24000 samples, starting at 0.25 s, sample 12000. The size has to be
    // asserted before std::equal, which takes its length from the cut alone: with 24000 it reads
    // the source up to sample 36000, inside its 48000.
    for (size_t ch = 0; ch < 2; ++ch) {
      ASSERT_EQ(24000u, cut[ch].size());
      EXPECT_TRUE(std::equal(cut[ch].begin(), cut[ch].end(), all[ch].begin() + 12000));
    }
    EXPECT_LE(fs::file_size(mMediaDir / name), estimate);
  }
}

TEST_F(FileImporterTrim, AStoppedTrimIsCancelledAndLeavesNoFile) {
  // 480000 samples at 48000 Hz are ten seconds, so the range from 1 s to 9 s lies inside the media
  // and the cancellation cannot come from a bad range.
  ASSERT_TRUE(OstravinTest::WriteRampFile(mMediaDir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                          2, 48000, 480000));
  auto importer = Open(Module("AudioFileImporter"), kTypeWAVE, MediaPath("long.wav"));
  Progress progress;
  // The first report goes on and the second is refused, so the trim is stopped after it has begun.
  // The partly written destination must then be gone.
  progress.mStopAt = 1;
  EXPECT_EQ(ML::kMLResult_Cancelled,
            importer->TrimFile(MF::BinaryData(), MediaPath("cut.wav"), Seconds(1), Seconds(8),
                               false, false, &Progress::Report, &progress));
  EXPECT_FALSE(Exists("cut.wav"));
}

// Each row sets the plug-in's answer to the trim call and lists the result expected from TrimFile
// and from TrimIntoProject. The two differ only in the last row, where the plug-in's own report
// (count 0) goes on and the host's final one (count 1) is refused.
TEST_F(FileImporterTrim, ThePluginsTrimAnswersBecomeResults) {
  struct Case {
    const char* mScript;
    int mStopAt;
    ZNK::Result mResult;
    ZNK::Result mProjectResult;  // of the same trim into a project
  };
  const Case cases[] = {
      {"", -1, ML::kMLResult_Success, ML::kMLResult_Success},
      {"answer.44 = 4\n", -1, ML::kMLResult_TrimNotPossible, ML::kMLResult_TrimNotPossible},
      {"answer.44 = 21\n", -1, ML::kMLResult_TrimUnsupportedFormat,
       ML::kMLResult_TrimUnsupportedFormat},
      {"answer.44 = 22\n", -1, ML::kMLResult_TrimFailed, ML::kMLResult_TrimFailed},
      {"answer.44 = 7\n", -1, ML::kMLResult_ImporterGeneralError,
       ML::kMLResult_ImporterGeneralError},
      // The plug-in finished, but the final report asks to stop: into a project, no failure.
      {"trim.stop = 0\n", 1, ML::kMLResult_Cancelled, ML::kMLResult_Success},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mScript);
    auto importer = Scripted(std::string("trim.size = 1\n") + c.mScript);
    Progress progress;
    progress.mStopAt = c.mStopAt;
    // The two flags, true and false, are checked below as "first" and "second" in the plug-in's
    // call record. Giving them different values shows a swap.
    EXPECT_EQ(c.mResult,
              importer->TrimFile(MF::BinaryData(), MediaPath("out.abc"), Seconds(0.5),
                                 Seconds(0.25), true, false, &Progress::Report, &progress));
    // The plug-in gets sample numbers, not seconds: 0.5 s x 48000 = 24000 and 0.25 s x 48000 =
    // 12000, with a scale of 48000 and a sample size of 1.
    const std::string line = LastCall("name=TrimFile");
    // Audio only: sample numbers in a time base of the sample rate.
    EXPECT_EQ("24000", Field(line, "in"));
    EXPECT_EQ("12000", Field(line, "duration"));
    EXPECT_EQ("48000", Field(line, "scale"));
    EXPECT_EQ("1", Field(line, "sampleSize"));
    EXPECT_EQ("1", Field(line, "first"));
    EXPECT_EQ("0", Field(line, "second"));
    EXPECT_EQ("1", Field(line, "progress"));  // the plug-in's report went on

    // A fresh counter is needed, because mCalls carries over. Reusing the first one would refuse
    // the very first report in the last row instead of the final one.
    Progress again;
    again.mStopAt = c.mStopAt;
    EXPECT_EQ(c.mProjectResult,
              importer->TrimIntoProject(BE::ProjectRef(PALProject()), MediaOf(importer),
                                        MediaPath("out.abc"), Seconds(0.5), Seconds(0.25), {}, true,
                                        false, &Progress::Report, &again));
    // One call from TrimFile and one from TrimIntoProject. The count also relies on each case
    // starting with no records left from the case before.
    EXPECT_EQ(2u, Calls("name=TrimFile").size());
  }
}

TEST_F(FileImporterTrim, CheckTrimRangeAsksForTheClampedRangeAndTakesThePluginsAnswer) {
  // Sample numbers in the 48000 scale, chosen to differ from what the host asks for: 4800 is 0.1 s
  // and 9600 is 0.2 s. The values read back can therefore only be the plug-in's.
  auto importer = Scripted("trim.checkIn = 4800\ntrim.checkDuration = 9600\n");
  ZNK::Time in = Seconds(0.9), duration = Seconds(0.5);
  ASSERT_TRUE(importer->CheckTrimRange(MF::BinaryData(), true, false, in, duration));
  const std::string line = LastCall("name=CheckTrim");
  // The host clamps before it asks: 0.9 s is sample 43200, and only 48000 - 43200 = 4800 samples
  // remain of the 24000 requested. The plug-in's answer then replaces both values, even though it
  // starts earlier than the request.
  EXPECT_EQ("43200", Field(line, "in"));
  EXPECT_EQ("4800", Field(line, "duration"));  // cut at the end of the stream
  EXPECT_EQ(Seconds(0.1), in);
  EXPECT_EQ(Seconds(0.2), duration);

  // Refusals, and the numbers the host gives for a plug-in that broke or did not load.
  for (const char* refusal : {"answer.43 = 3\n", "answer.43 = 20\n", "answer.43 = 2\n",
                              "answer.43 = 4\n", "answer.43 = 5\n"}) {
    auto refusing = Scripted(std::string("trim.size = 1\n") + refusal);
    // On a refusal the caller's range must come back unchanged, whichever number the plug-in
    // answered with. A caller may go on using its values after a false.
    ZNK::Time keptIn = Seconds(0.1), keptDuration = Seconds(0.2);
    EXPECT_FALSE(refusing->CheckTrimRange(MF::BinaryData(), false, false, keptIn, keptDuration))
        << refusal;
    EXPECT_EQ(Seconds(0.1), keptIn);
    EXPECT_EQ(Seconds(0.2), keptDuration);
  }
}

// Uses a rate that is not a whole number, 30000/1001, where scale and sample size both matter.
// Frame n is at time n x 1001 in a scale of 30000, so frame 30 is 30030 and a length of 60 frames
// is 60060.
TEST_F(FileImporterTrim, VideoTimesAreFramesTimesTheSampleSize) {
  mPlugin.Reset();
  std::ofstream(mMediaDir / "movie.abc", std::ios::binary) << "movie";
  auto module = Module("TestImporter",
                       "info.canTrim = 1\ntrim.size = 1\nformat = ABCD\nformat.extensions = abc\n"
                       "group.0.hasVideo = 1\ngroup.0.width = 64\ngroup.0.height = 48\n"
                       "group.0.timeScale = 30000\ngroup.0.sampleSize = 1001\n"
                       "group.0.videoDuration = 300300\n");
  auto importer = Open(module, kTypeABCD, MediaPath("movie.abc"));
  const ZNK::FrameRate rate = ZNK::FrameRate::FromRatio(30000, 1001);
  // Built by adding frames, so that they fall exactly on frame boundaries; 30 frames at this rate
  // last 1.001 s, not one second. The range ends at frame 90 of the 300 that the script's duration
  // of 300300 gives.
  ZNK::Time in = ZNK::kTime_Zero, duration = ZNK::kTime_Zero;
  in.AddFrames(30, rate);
  duration.AddFrames(60, rate);
  // Also shows that a trim works with no progress callback at all.
  ASSERT_LE(0, importer->TrimFile(MF::BinaryData(), MediaPath("cut.abc"), in, duration, false,
                                  false, nullptr, nullptr));
  const std::string line = LastCall("name=TrimFile");
  EXPECT_EQ("30000", Field(line, "scale"));  // the rate times the sample size
  EXPECT_EQ("1001", Field(line, "sampleSize"));
  EXPECT_EQ(std::to_string(30 * 1001), Field(line, "in"));
  EXPECT_EQ(std::to_string(60 * 1001), Field(line, "duration"));
}

TEST_F(FileImporterTrim, SizesComeFromThePluginWhenItGivesOne) {
  // 12345 matches neither the 11-byte file nor the audio's computed size, so reading it back
  // proves the figure is the plug-in's, for the whole file as well as for a range.
  auto importer = Scripted("info.canCalcSizes = 1\ntrim.size = 12345\n");
  uint64_t bytes = 0;
  ASSERT_LE(0, importer->GetSizeOnDisk(MF::BinaryData(), bytes));
  EXPECT_EQ(12345u, bytes);
  ASSERT_LE(0, importer->EstimateTrimmedSize(MF::BinaryData(), Seconds(0), Seconds(1), bytes));
  EXPECT_EQ(12345u, bytes);

  // No figure from the plug-in: the file's length, and for a range its samples
  // (rate x 2 channels x 2 bytes for a second of 16-bit stereo).
  auto plain = Scripted("info.canCalcSizes = 1\ntrim.checkIn = 0\n", "b.abc");
  ASSERT_LE(0, plain->GetSizeOnDisk(MF::BinaryData(), bytes));
  EXPECT_EQ(fs::file_size(mMediaDir / "b.abc"), bytes);
  ASSERT_LE(0, plain->EstimateTrimmedSize(MF::BinaryData(), Seconds(0), Seconds(1), bytes));
  // 192000 bytes for a file of 11: the estimate follows the declared stream and is not limited by
  // the file's length.
  EXPECT_EQ(48000u * 2u * 2u, bytes);

  // Without a stream to measure by, the estimate is the whole file.
  mPlugin.Reset();
  std::ofstream(mMediaDir / "c.abc", std::ios::binary) << "no streams";
  // A script without any group line gives an importer with no streams, so there is no rate or
  // sample format to turn one second into bytes.
  auto empty = Open(Module("TestImporter", "format = ABCD\nformat.extensions = abc\n"), kTypeABCD,
                    MediaPath("c.abc"));
  ASSERT_LE(0, empty->EstimateTrimmedSize(MF::BinaryData(), Seconds(0), Seconds(1), bytes));
  EXPECT_EQ(fs::file_size(mMediaDir / "c.abc"), bytes);
}

TEST_F(FileImporterTrim, CopiesKeepTheTimeAndLeaveNothingWhenStopped) {
  auto importer = Scripted("");
  const fs::path source = mMediaDir / "a.abc";
  // Thirty hours back, so the time of a freshly written copy cannot match it by chance. The copy
  // has to be given the source's time explicitly for the check to pass.
  const auto old = fs::last_write_time(source) - std::chrono::hours(30);
  fs::last_write_time(source, old);

  UTF16String destination = MediaPath("copy.abc");
  MF::BinaryData state;
  Progress progress;
  ASSERT_LE(0,
            importer->CopyFile(MF::BinaryData(), destination, &Progress::Report, &progress, state));
  EXPECT_EQ(old, fs::last_write_time(mMediaDir / "copy.abc"));
  // The state returned by the copy describes the new file, not the source. It holds the ID as
  // UTF-16, two bytes per unit with the low byte first, hence the size of id.size() * 2 and the
  // comparison of the first byte with the low part of id[0].
  const std::u16string id = FileImporter::ComputeMediaStateID(destination).AsString();
  ASSERT_EQ(id.size() * 2, state.Size());
  EXPECT_EQ(uint8_t(id[0]), state.Data()[0]);

  UTF16String stopped = MediaPath("stopped.abc");
  Progress stop;
  // Refuses the very first report. Only a negative result is required here, but the destination
  // must not exist afterwards.
  stop.mStopAt = 0;
  EXPECT_LT(importer->CopyFile(MF::BinaryData(), stopped, &Progress::Report, &stop, state), 0);
  EXPECT_FALSE(Exists("stopped.abc"));
}

// Opening the destination for writing would empty the source before it is read. Comparing path
// strings is not enough to prevent that: a hard link, a symbolic link and "./a.abc" are all
// different names for the same file.
TEST_F(FileImporterTrim, ACopyOntoItselfIsRefusedThroughAnyName) {
  auto importer = Scripted("");
  const fs::path source = mMediaDir / "a.abc";
  fs::create_hard_link(source, mMediaDir / "hard.abc");
  fs::create_symlink(source, mMediaDir / "soft.abc");
  for (const char* name : {"a.abc", "hard.abc", "soft.abc", "./a.abc"}) {
    SCOPED_TRACE(name);
    UTF16String destination = MediaPath(name);
    MF::BinaryData state;
    Progress progress;
    EXPECT_LT(
        importer->CopyFile(MF::BinaryData(), destination, &Progress::Report, &progress, state), 0);
    EXPECT_LT(importer->TrimFile(MF::BinaryData(), destination, Seconds(0), Seconds(0.5), false,
                                 false, &Progress::Report, &progress),
              0);
    // The same counter served both the copy and the trim, so 0 means that each was refused before
    // its first report.
    EXPECT_EQ(0, progress.mCalls);
    EXPECT_EQ(11u, fs::file_size(source));  // "media bytes", untouched
  }
}

TEST_F(FileImporterTrim, ACopyOfAMissingFileFailsWithoutProgress) {
  auto importer = Scripted("");
  // Removed only after the importer was opened, so the missing file is met by CopyFile itself and
  // not by Initialize.
  fs::remove(mMediaDir / "a.abc");
  UTF16String destination = MediaPath("copy.abc");
  MF::BinaryData state;
  Progress progress;
  EXPECT_EQ(ML::kMLResult_FileNotFound,
            importer->CopyFile(MF::BinaryData(), destination, &Progress::Report, &progress, state));
  EXPECT_EQ(0, progress.mCalls);
  // A failed copy hands out no state, so a caller cannot record an ID for a file that was never
  // made.
  EXPECT_TRUE(state.IsEmpty());
}

TEST_F(FileImporterTrim, APluginCopyMayChooseAnotherDestination) {
  const std::string chosen = Pilvart::UTF16to8(MediaPath("chosen.abc"));
  auto importer = Scripted("info.canCopy = 1\ncopy.path = " + chosen + "\n");
  // Goes in as the requested path and comes out as the one used. The plug-in is told "asked.abc",
  // answers with "chosen.abc", and the caller has to carry on with the changed string; the state
  // ID is likewise that of the chosen file.
  UTF16String destination = MediaPath("asked.abc");
  MF::BinaryData state;
  Progress progress;
  ASSERT_LE(0,
            importer->CopyFile(MF::BinaryData(), destination, &Progress::Report, &progress, state));
  EXPECT_EQ(MediaPath("chosen.abc"), destination);
  EXPECT_EQ(Pilvart::UTF16to8(MediaPath("asked.abc")),
            Field(LastCall("name=CopyFile"), "destination"));
  const std::u16string id = FileImporter::ComputeMediaStateID(destination).AsString();
  EXPECT_EQ(id.size() * 2, state.Size());
  EXPECT_EQ(1, progress.mCalls);
  // When the plug-in does the copying, the host must not also write a file at the path first asked
  // for.
  EXPECT_FALSE(Exists("asked.abc"));
}

// The importer's own path may change only after a successful save. With answer 7 it has to keep
// the old one, or it would point at a file the plug-in did not write.
TEST_F(FileImporterTrim, SaveAsRenamesTheFileOnlyWhenThePluginSaved) {
  struct Case {
    const char* mScript;
    ZNK::Result mResult;
    bool mRenamed;
  };
  const Case cases[] = {
      {"", ML::ImporterErrorToZNKResult(0), true},
      {"answer.40 = 7\n", ML::ImporterErrorToZNKResult(7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mScript);
    auto importer = Scripted(std::string("trim.size = 1\n") + c.mScript);
    // Copied into a value before the call, as SaveAs may change the path; it serves both as an
    // argument and as the expected path in the failing case.
    const UTF16String before = importer->GetFilePath();
    Progress progress;
    EXPECT_EQ(c.mResult, importer->SaveAs(MF::BinaryData(), before, MediaPath("saved.abc"), true,
                                          &Progress::Report, &progress));
    EXPECT_EQ(c.mRenamed ? MediaPath("saved.abc") : before, importer->GetFilePath());
    if (c.mRenamed) {
      // The new path reaches the plug-in as the second path of the call, and the true passed to
      // SaveAs arrives as its flag.
      const std::string line = LastCall("name=PathCall");
      EXPECT_EQ(Pilvart::UTF16to8(MediaPath("saved.abc")), Field(line, "second"));
      EXPECT_EQ("1", Field(line, "flag"));
      EXPECT_EQ(1, progress.mCalls);
    }
  }
}

TEST_F(FileImporterTrim, StillSequencesAreSizedCopiedAndTrimmedFrameByFrame) {
  mPlugin.Reset();
  // Each frame has a different size, so a sum or a single file size tells which frames were taken:
  // 60 for all three, 50 for the last two.
  const std::string frames[] = {std::string(10, 'a'), std::string(20, 'b'), std::string(30, 'c')};
  for (int i = 0; i < 3; ++i)
    std::ofstream(mMediaDir / ("shot0" + std::to_string(i + 1) + ".abc"), std::ios::binary)
        << frames[i];
  auto module = Module("TestImporter",
                       "format = ABCD\nformat.extensions = abc\ngroup.0.hasVideo = 1\n"
                       "group.0.isStill = 1\ngroup.0.width = 64\ngroup.0.height = 48\n"
                       "group.0.timeScale = 25\ngroup.0.sampleSize = 1\n");
  // Opened by the name of its first file, with numbered stills on; the importer finds the other
  // frames by their numbers.
  auto importer = Open(module, kTypeABCD, MediaPath("shot01.abc"), true);
  ASSERT_TRUE(importer->IsStillSequence());
  const ZNK::FrameRate rate = ZNK::FrameRate::FromRatio(25, 1);
  auto at = [&](int64_t inFrames) {
    ZNK::Time time = ZNK::kTime_Zero;
    time.AddFrames(inFrames, rate);
    return time;
  };

  uint64_t bytes = 0;
  ASSERT_LE(0, importer->GetSizeOnDisk(MF::BinaryData(), bytes));
  EXPECT_EQ(60u, bytes);
  // One frame in, two frames long: 20 + 30 = 50 bytes. The figure is the sum of the frame files in
  // the range, not a share of the total of 60.
  ASSERT_LE(0, importer->EstimateTrimmedSize(MF::BinaryData(), at(1), at(2), bytes));
  EXPECT_EQ(50u, bytes);

  // The plug-in cannot trim, but a sequence is trimmed by its frame files.
  ZNK::Time in = at(1), duration = at(2);
  EXPECT_TRUE(importer->CheckTrimRange(MF::BinaryData(), false, false, in, duration));
  EXPECT_EQ(at(2), duration);

  // The destination names the first frame; the others count on from its number, giving copy01 to
  // copy03.
  UTF16String destination = MediaPath("copy01.abc");
  MF::BinaryData state;
  Progress progress;
  ASSERT_LE(0,
            importer->CopyFile(MF::BinaryData(), destination, &Progress::Report, &progress, state));
  EXPECT_EQ(2, progress.mCalls);  // after frames 1 and 2
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(frames[i].size(),
              fs::file_size(mMediaDir / ("copy0" + std::to_string(i + 1) + ".abc")));

  // A stopped copy leaves none of its frames.
  UTF16String stopped = MediaPath("stop01.abc");
  Progress stop;
  // As reports come after a frame is copied, the first frame already exists when the stop is asked
  // for. The check below therefore covers removal of finished files as well as frames never begun.
  stop.mStopAt = 0;
  EXPECT_EQ(ML::kMLResult_Cancelled,
            importer->CopyFile(MF::BinaryData(), stopped, &Progress::Report, &stop, state));
  for (const char* name : {"stop01.abc", "stop02.abc", "stop03.abc"}) EXPECT_FALSE(Exists(name));

  // The numbering starts again from the destination's name and does not keep the source's: frame 2
  // (20 bytes) becomes cut01 and frame 3 (30 bytes) becomes cut02.
  ASSERT_LE(0, importer->TrimFile(MF::BinaryData(), MediaPath("cut01.abc"), at(1), at(2), false,
                                  false, &Progress::Report, &progress));
  EXPECT_EQ(20u, fs::file_size(mMediaDir / "cut01.abc"));
  EXPECT_EQ(30u, fs::file_size(mMediaDir / "cut02.abc"));
  EXPECT_FALSE(Exists("cut03.abc"));

  // For a length of 120 frames the number is three digits wide, enough for the last frame, and the
  // bare name comes back with the media's directory in front.
  EXPECT_EQ(MediaPath("take001.abc"), importer->GetTrimmedStillFileName(u"take.abc", at(120)));
}

TEST_F(FileImporterTrim, TrimIntoProjectCutsTheMediaAndHandsTheLoggingDataOn) {
  // The trim reads and writes metadata in this test, so the toolkit must be running before the
  // importer is used. At the end the metadata manager is shut down first and the toolkit after it.
  ML::Ostravin::InitializeXMPToolkit(u"FileImporterTrim", u"1");
  const fs::path source = mMediaDir / "take.wav";
  ASSERT_TRUE(
      OstravinTest::WriteRampFile(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 48000));
  auto module = Module("AudioFileImporter");
  // The trimmed file is opened through the factory, as a host would: its formats go there.
  ML::SetModuleFormatRegistrar(mPreviousRegistrar);
  ML::InstallFileImporterCreation();
  ZNK::InterfaceRef<ML::ImporterFactory> factory = ML::GetImporterFactory();
  factory->RegisterModule(ML::MediaModuleRef(module));
  auto importer = Open(module, kTypeWAVE, MediaPath("take.wav"));
  const ZNK::FrameRate rate = ZNK::kFrameRate_VideoPAL;
  // 250 frames at 25 per second put the start of the source at 10 s. The reel and comment texts
  // are searched for in the new file's metadata below.
  ASSERT_LE(0, importer->SetLoggingInfo(ZNK::Time(250, rate), ZNK::kTime_Invalid, u"Reel 7", u"",
                                        u"second take", rate, false));
  auto project = PALProject();

  Progress progress;
  ASSERT_EQ(ML::kMLResult_Success,
            importer->TrimIntoProject(BE::ProjectRef(project), MediaOf(importer),
                                      MediaPath("cut.wav"), Seconds(0.2), Seconds(0.4), {}, false,
                                      false, &Progress::Report, &progress));
  const auto all = OstravinTest::ReadPlanar(source);
  const auto cut = OstravinTest::ReadPlanar(mMediaDir / "cut.wav");
  ASSERT_EQ(2u, cut.size());
  // 0.4 s x 48000 = 19200 samples, taken from 0.2 s x 48000 = sample 9600 on.
  ASSERT_EQ(19200u, cut[0].size());
  EXPECT_TRUE(std::equal(cut[0].begin(), cut[0].end(), all[0].begin() + 9600));
  // The clip made for the trim does not join the project.
  EXPECT_TRUE(project->GetRootBin()->GetItems().empty());

  // The new file starts where the cut began: 10 s + 0.2 s is frame 5 of second 10.
  MF::BinaryData packet;
  ASSERT_EQ(0, ML::MetadataManager::ReadMetadataFromPath(MediaPath("cut.wav"), false, packet));
  // The packet is treated as plain text with an explicit length, so no terminating zero is needed.
  // The whole text is printed when a search fails.
  const std::string xmp(reinterpret_cast<const char*>(packet.Data()), packet.Size());
  EXPECT_NE(std::string::npos, xmp.find("Reel 7")) << xmp;
  EXPECT_NE(std::string::npos, xmp.find("second take")) << xmp;
  EXPECT_NE(std::string::npos, xmp.find("00:00:10:05")) << xmp;
  ML::MetadataManager::Shutdown();
  ML::Ostravin::TerminateXMPToolkit();
}

// The two missing inputs are handled differently: a null media gives an error result, while a
// project without settings throws. Callers need to be ready for both.
TEST_F(FileImporterTrim, TrimIntoProjectNeedsAMediaAndProjectSettings) {
  auto importer = Scripted("trim.size = 1\n");
  // Nothing to trim is no success.
  EXPECT_EQ(
      ML::kMLResult_ImporterUnsupported,
      importer->TrimIntoProject(BE::ProjectRef(PALProject()), BE::MediaRef(), MediaPath("out.abc"),
                                Seconds(0), Seconds(0.25), {}, false, false, nullptr, nullptr));
  // The null media is turned down before the plug-in is asked to do anything.
  EXPECT_TRUE(Calls("name=TrimFile").empty());
  EXPECT_THROW(importer->TrimIntoProject(BE::ProjectRef(ZNK::MakeObject<BE::Project>(u"Bare")),
                                         MediaOf(importer), MediaPath("out.abc"), Seconds(0),
                                         Seconds(0.25), {}, false, false, nullptr, nullptr),
               ZNK::NullInterfaceException);
}

TEST_F(FileImporterTrim, CanTrimMediaAnswersByKindOfMedia) {
  struct Case {
    const char* mWhat;
    const char* mScript;
    // Opens shot01.abc as a numbered sequence instead of a single file; this alone separates the
    // last two rows, which share a script.
    bool mStills;
    // Asks for the video to be trimmed. With an audio-only script this must give false, although
    // the plug-in can trim.
    bool mVideo;
    bool mAnswer;
  };
  const char* const audio =
      "group.0.hasAudio = 1\ngroup.0.sampleRate = 48000\ngroup.0.channels = 2\n"
      "group.0.sampleType = 2\ngroup.0.audioDuration = 48000\n";
  const char* const still =
      "group.0.hasVideo = 1\ngroup.0.isStill = 1\ngroup.0.width = 64\ngroup.0.height = 48\n"
      "group.0.timeScale = 25\ngroup.0.sampleSize = 1\n";
  const std::string trims = "info.canTrim = 1\ntrim.size = 1\n";
  const Case cases[] = {
      {"audio the plug-in trims", audio, false, false, true},
      {"no video stream to trim", audio, false, true, false},
      {"the plug-in refuses the range", "answer.43 = 20\n", false, false, false},
      {"a single still", still, false, true, false},
      {"a numbered still sequence", still, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mPlugin.Reset();
    // A row that only changes an answer has no streams of its own, so the audio group is put in
    // front of it. Otherwise the refusal row could be false merely for lack of a stream and would
    // prove nothing about the plug-in's answer.
    const std::string script = std::string(c.mScript).find("group.0") == std::string::npos
                                   ? std::string(audio) + c.mScript
                                   : std::string(c.mScript);
    // Two numbered files are written for each row, also where the importer opens only the first,
    // so the still rows differ by the flag and not by what is on disk.
    std::ofstream(mMediaDir / "shot01.abc", std::ios::binary) << "frame";
    std::ofstream(mMediaDir / "shot02.abc", std::ios::binary) << "frame";
    auto module =
        Module("TestImporter", "format = ABCD\nformat.extensions = abc\n" + trims + script);
    auto importer = Open(module, kTypeABCD, MediaPath("shot01.abc"), c.mStills);
    EXPECT_EQ(c.mAnswer, importer->CanTrimMedia(MediaOf(importer), {}, c.mVideo, false));
  }
  // A plug-in that cannot trim leaves audio untrimmable; no media, nothing to trim.
  mPlugin.Reset();
  // The same audio streams as in the first row, but without info.canTrim and trim.size, so the
  // changed answer comes from the plug-in's missing ability.
  auto plain =
      Module("TestImporter", std::string("format = ABCD\nformat.extensions = abc\n") + audio);
  auto importer = Open(plain, kTypeABCD, MediaPath("shot01.abc"));
  EXPECT_FALSE(importer->CanTrimMedia(MediaOf(importer), {}, false, false));
  EXPECT_FALSE(importer->CanTrimMedia(BE::MediaRef(), {}, false, false));
}

}  // namespace
