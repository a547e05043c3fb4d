// Stream set-up: scripted file-info records of the test importer turned into streams, the
// plug-in's answers for further groups, the settings block through the record, and what the
// host completes (pixel aspect ratio, field type, alpha).

#include <gtest/gtest.h>

#include <string>

#include "DYM/ApplicationInfo.h"
#include "ImporterTestSupport.h"
#include "Support/ContractCapture.h"
#include "Support/ProcessStateGuards.h"

namespace {

using OstravinTest::HostAnswers;
using OstravinTest::ImporterTest;
using OstravinTest::TestFileImporter;
using Pilvart::UTF16String;

using SetUpStreams = ImporterTest;

// Picture and sound both last ten seconds: 250 frames at 25 / 1 frames per second, and 480000
// samples at 48000 per second. The text ends with a newline so that a test can append further
// records to it.
constexpr const char* kMovie =
    "group.0.hasVideo = 1\ngroup.0.hasAudio = 1\ngroup.0.width = 1920\ngroup.0.height = 1080\n"
    "group.0.timeScale = 25\ngroup.0.sampleSize = 1\ngroup.0.videoDuration = 250\n"
    "group.0.sampleRate = 48000\ngroup.0.channels = 2\ngroup.0.audioDuration = 480000\n";

// One scripted record with the outcome it must have: the result of SetUpGroup(0) and the number of
// streams of each media type afterwards. Rows that expect a failure expect zero streams of both
// types, because a refused group must not leave a half-built one behind.
struct RecordCase {
  const char* mName;
  std::string mScript;
  ZNK::Result mResult;
  int mVideoStreams;
  int mAudioStreams;
};

// Runs the decision table for one group: which media flags, frame sizes and durations give
// streams, and which result names the reason for a refusal.
TEST_F(SetUpStreams, ScriptedRecordsBecomeStreams) {
  // Ten frames at 25 frames per second, without a frame size. The size cases append only the
  // dimension they are about, so the result they expect can be traced to that one line.
  const std::string video =
      "group.0.hasVideo = 1\ngroup.0.timeScale = 25\ngroup.0.sampleSize = 1\n"
      "group.0.videoDuration = 10\n";
  // The size limit is on the pixel product: 4096 x 4096 = 16,777,216 passes, 4097 x 4096 =
  // 16,781,312 does not. The product 65536 x 65536 is 2^32, which is 0 in 32 bits, so a check in
  // 32-bit arithmetic would let that frame through. A zero or negative dimension has its own
  // result, distinct from a frame that is too large. Video without a duration is refused unless
  // durationMode 2 is set. A single still with sound succeeds but loses its audio stream.
  const RecordCase cases[] = {
      {"movie with sound", kMovie, ML::kMLResult_Success, 1, 1},
      {"audio only", "group.0.hasAudio = 1\ngroup.0.sampleRate = 44100\n", ML::kMLResult_Success, 0,
       1},
      // The frame of an 8K project stays in the record of an audio-only group.
      {"audio only in an 8K frame",
       "group.0.hasAudio = 1\ngroup.0.sampleRate = 44100\ngroup.0.width = 7680\n"
       "group.0.height = 4320\n",
       ML::kMLResult_Success, 0, 1},
      {"video only", video, ML::kMLResult_Success, 1, 0},
      {"still with sound", "group.0.hasVideo = 1\ngroup.0.hasAudio = 1\ngroup.0.isStill = 1\n",
       ML::kMLResult_Success, 1, 0},
      {"at the pixel limit", video + "group.0.width = 4096\ngroup.0.height = 4096\n",
       ML::kMLResult_Success, 1, 0},
      {"one row past it", video + "group.0.width = 4097\ngroup.0.height = 4096\n",
       ML::kMLResult_ImporterFrameTooLarge, 0, 0},
      {"wrapping product", video + "group.0.width = 65536\ngroup.0.height = 65536\n",
       ML::kMLResult_ImporterFrameTooLarge, 0, 0},
      {"zero width", video + "group.0.width = 0\n", ML::kMLResult_ImporterBadImageSize, 0, 0},
      {"negative height", video + "group.0.height = -576\n", ML::kMLResult_ImporterBadImageSize, 0,
       0},
      {"no duration", "group.0.hasVideo = 1\n", ML::kMLResult_UnsupportedFileType, 0, 0},
      {"no-duration mode", "group.0.hasVideo = 1\ngroup.0.durationMode = 2\n",
       ML::kMLResult_Success, 1, 0},
      {"plug-in failure", "group.0.hasAudio = 1\ngroup.0.answer = 2\n",
       ML::kMLResult_UnsupportedFileType, 0, 0},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // The plug-in is reset before the script is written, because the records of the previous case
    // would otherwise mix with those of this one.
    mPlugin.Reset();
    Script(c.mScript);
    auto importer = MakeImporter();
    // Both flags start as true, so the check on more below proves that SetUpGroup writes it, on
    // the failing paths as well.
    bool more = true, multiple = true;
    MF::BinaryData privateData;
    EXPECT_EQ(c.mResult, importer->SetUpGroup(0, more, multiple, privateData));
    EXPECT_FALSE(more);
    EXPECT_EQ(c.mVideoStreams, importer->GetStreamCount(BE::kMediaType_Video));
    EXPECT_EQ(c.mAudioStreams, importer->GetStreamCount(BE::kMediaType_Audio));
    // The group has an instance only after success. A failed set-up leaves the instance count at
    // 0, not an instance without streams.
    EXPECT_EQ(ZNK::Succeeded(c.mResult) ? 1 : 0, importer->GetInstanceStreamCount());
  }
}

// Follows one record in both directions: the values the host puts in before it calls the plug-in,
// and the values the streams report from what the plug-in wrote over them.
TEST_F(SetUpStreams, TheRecordIsSeededAndTheStreamsReadIt) {
  // The scripted 1920x1080 and field type 1 differ from the seeded values checked below, which is
  // how the test tells the host's input from the plug-in's output.
  Script(std::string(kMovie) + "group.0.fieldType = 1\ngroup.0.startOffset = 5\n");
  auto importer = MakeImporter();
  bool more = false, multiple = false;
  MF::BinaryData privateData;
  ASSERT_EQ(ML::kMLResult_Success, importer->SetUpGroup(0, more, multiple, privateData));

  const auto calls = Calls("name=GetFileInfo");
  // One set-up asks the plug-in exactly once. A second request would also make calls[0] ambiguous.
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("720", Field(calls[0], "seed.width"));
  EXPECT_EQ("576", Field(calls[0], "seed.height"));
  EXPECT_EQ("25", Field(calls[0], "seed.timeScale"));
  EXPECT_EQ("1", Field(calls[0], "seed.sampleSize"));
  EXPECT_EQ("48000", Field(calls[0], "seed.sampleRate"));
  EXPECT_EQ("3", Field(calls[0], "seed.fieldType"));
  EXPECT_EQ("5", Field(calls[0], "seed.alphaType"));
  // The call log holds numbers as decimal text, so the constant is converted before it is
  // compared.
  EXPECT_EQ(std::to_string(0x52415720), Field(calls[0], "seed.subType"));
  EXPECT_EQ("0", Field(calls[0], "group"));
  // The plug-in receives the same callback ID that the importer reports about itself, so a later
  // callback can be matched to this importer.
  EXPECT_EQ(std::to_string(importer->GetCallbackInstanceID()), Field(calls[0], "callbackID"));
  EXPECT_NE("0", Field(calls[0], "sessionID"));
  EXPECT_EQ("null", Field(calls[0], "settings"));  // no private data, no block

  // -5 is not an index the call could plausibly return, so the zeros below show that both outputs
  // were written.
  int32_t audioIndex = -5, videoIndex = -5;
  importer->GetInstanceStreams(0, audioIndex, videoIndex);
  EXPECT_EQ(0, audioIndex);
  EXPECT_EQ(0, videoIndex);
  importer->GetInstanceStreams(1, audioIndex, videoIndex);  // out of range: untouched
  EXPECT_EQ(0, audioIndex);

  auto video =
      ZNK::InterfaceRef<ML::VideoImporterStream>(importer->GetStream(BE::kMediaType_Video, 0));
  ASSERT_TRUE(video);
  EXPECT_EQ(ZNK::kFrameRate_VideoPAL, video->GetFrameRate());
  EXPECT_EQ(ZNK::Time(250, ZNK::kFrameRate_VideoPAL), video->GetDuration());
  // The start offset is counted in video frames: 5 at 25 frames per second is 0.2 seconds.
  EXPECT_EQ(ZNK::Time(5, ZNK::kFrameRate_VideoPAL), video->GetStartOffset());
  EXPECT_EQ(MF::kFieldType_UpperFirst, video->GetFieldType());
  // The width is the scripted one. A stream that had read the record before the plug-in filled it
  // would report the seeded 720.
  EXPECT_EQ(1920, video->GetFrameRect().Width());
  // The plug-in offers no pixel format: the one every importer has, with an empty size.
  ASSERT_EQ(1u, video->GetPixelFormats().size());
  EXPECT_EQ(1u, video->GetPreferredFrameRectCount(video->GetPixelFormats()[0]));
  auto audio =
      ZNK::InterfaceRef<ML::AudioImporterStream>(importer->GetStream(BE::kMediaType_Audio, 0));
  ASSERT_TRUE(audio);
  EXPECT_EQ(1, audio->GetChannelType());
  // The audio duration is compared in video frames: 480000 / 48000 is 10 seconds, the same time as
  // 250 / 25.
  EXPECT_EQ(ZNK::Time(250, ZNK::kFrameRate_VideoPAL), audio->GetDuration());
  // An index past the last stream and an unknown media type give an empty reference or a count of
  // 0. Neither is treated as a broken contract, unlike the negative group index in the last test.
  EXPECT_FALSE(importer->GetStream(BE::kMediaType_Audio, 1));
  EXPECT_FALSE(importer->GetStream(ZNK::Guid(), 0));
  EXPECT_EQ(0, importer->GetStreamCount(ZNK::Guid()));
}

// The plug-in's answers 18 and 19 both keep the group. 18 also says that more groups follow, while
// 19 ends the list. With mMultipleSequences switched off in the application info, the same answer
// 18 still gives a usable audio stream, but neither flag is set.
TEST_F(SetUpStreams, AnswersForFurtherGroupsAndTheMultipleGroupsFlag) {
  // mFeature is the application setting the case runs under; mMore and mMultiple are the two
  // outputs expected from SetUpGroup.
  struct {
    const char* mScript;
    bool mFeature;
    bool mMore;
    bool mMultiple;
  } const cases[] = {
      {"group.0.answer = 18\ngroup.0.multiple = 1\n", true, true, true},
      {"group.0.answer = 19\ngroup.0.multiple = 1\n", true, false, true},
      {"group.0.answer = 18\ngroup.0.multiple = 1\n", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mScript);
    // The current application info is copied and one field is changed, so everything else the
    // importer reads from it stays as it was. The scoped object lives for one pass of the loop and
    // has to exist before the importer is made.
    DYM::ApplicationInfo info = DYM::GetApplicationInfo();
    info.mMultipleSequences = c.mFeature;
    OstravinTest::ScopedApplicationInfo application(info);
    mPlugin.Reset();
    Script(std::string(c.mScript) + "group.0.hasAudio = 1\ngroup.0.instanceString = Take 1\n");
    auto importer = MakeImporter();
    // Each flag starts as the opposite of what is expected, so a flag that SetUpGroup fails to
    // write cannot pass by accident.
    bool more = !c.mMore, multiple = !c.mMultiple;
    MF::BinaryData privateData;
    EXPECT_EQ(ML::kMLResult_Success, importer->SetUpGroup(0, more, multiple, privateData));
    EXPECT_EQ(c.mMore, more);
    EXPECT_EQ(c.mMultiple, multiple);
    EXPECT_EQ(c.mMultiple, importer->GetStreamFlagC());
    EXPECT_EQ(1, importer->GetStreamCount(BE::kMediaType_Audio));
    // Only an answer about further groups hands the instance its string.
    EXPECT_EQ(c.mFeature ? u"Take 1" : u"", importer->GetInstanceStringOf(0));
  }
}

// The group text field holds 2048 characters and the instance text field 256, and here both are
// full with no terminating zero. The reader has to stop at the end of the field, because a search
// for the terminator would run into whatever follows it in the record.
TEST_F(SetUpStreams, TextsWithoutTerminatorAreReadWithinTheirFields) {
  // The instance string is scripted with 300 characters, 44 more than its field holds, so that the
  // field is filled to its last character.
  Script(
      "group.0.hasAudio = 1\ngroup.0.answer = 19\ngroup.0.textFill = 2048\n"
      "group.0.instanceString = " +
      std::string(300, 'i') + "\n");
  auto importer = MakeImporter();
  bool more = false, multiple = false;
  MF::BinaryData privateData;
  ASSERT_EQ(ML::kMLResult_Success, importer->SetUpGroup(0, more, multiple, privateData));
  EXPECT_EQ(UTF16String(2048, u'g'), importer->GetInstanceString(0));
  // Of the 300 scripted characters the 256 that fit come back, with none lost to a terminator.
  EXPECT_EQ(UTF16String(256, u'i'), importer->GetInstanceStringOf(0));
  // Only group 0 was set up. Asking for the text of another group gives an empty string.
  EXPECT_EQ(u"", importer->GetInstanceString(1));
}

// The caller's private data goes to the plug-in in a block of exactly its own size and is read
// back afterwards. The script offers four bytes, XYZW, for a block of three, so XYZ returns and
// the W is dropped.
TEST_F(SetUpStreams, PrivateSettingsTravelInAHostBlockOfFixedSize) {
  Script("group.0.hasAudio = 1\ngroup.0.settings = XYZW\n");
  auto importer = MakeImporter();
  bool more = false, multiple = false;
  MF::BinaryData privateData("abc", 3);
  ASSERT_EQ(ML::kMLResult_Success, importer->SetUpGroup(0, more, multiple, privateData));
  const auto calls = Calls("name=GetFileInfo");
  ASSERT_EQ(1u, calls.size());
  // The plug-in is told the size of the block, which is the only way it can know how much it may
  // write.
  EXPECT_EQ("3", Field(calls[0], "settingsSize"));
  EXPECT_EQ("abc", Field(calls[0], "settingsIn"));
  // The plug-in rewrote the bytes; the block kept its size.
  EXPECT_EQ(MF::BinaryData("XYZ", 3), privateData);
}

// The refusal has to come before the plug-in is asked about the file. The script offers a valid
// audio group, so only the missing version can be the reason for it.
TEST_F(SetUpStreams, APluginWithoutVersion7IsRefused) {
  Script("version = none\ninfo.canCreate = 1\ngroup.0.hasAudio = 1\n");
  auto importer = MakeImporter();
  bool more = false, multiple = false;
  MF::BinaryData privateData;
  EXPECT_EQ(ML::kMLResult_ImporterUnsupported,
            importer->SetUpGroup(0, more, multiple, privateData));
  EXPECT_TRUE(Calls("name=GetFileInfo").empty());
  EXPECT_EQ(0, importer->GetInstanceStreamCount());
}

// For a still, audio is kept only when the file is part of a numbered sequence and there is also
// video. The first half shows that a sequence with audio alone is refused. The second half adds
// video and gets both streams, where the same record without a sequence lost its audio in
// ScriptedRecordsBecomeStreams.
TEST_F(SetUpStreams, StillSequencesNeedVideoAndAudioOfAStillNeedsASequence) {
  HostAnswers sequence;
  // The host's count of files also becomes the duration below: 250 files at 25 frames per second
  // last ten seconds, although the script gives no duration.
  sequence.mStillCount = 250;
  Script("group.0.hasAudio = 1\ngroup.0.isStill = 1\n");
  {
    // The inner block destroys this importer before the plug-in is reset for the second half.
    auto importer = MakeImporter(sequence);
    bool more = false, multiple = false;
    MF::BinaryData privateData;
    EXPECT_EQ(ML::kMLResult_UnsupportedFileType,
              importer->SetUpGroup(0, more, multiple, privateData));
    EXPECT_EQ(0, importer->GetInstanceStreamCount());
  }
  mPlugin.Reset();
  Script("group.0.hasVideo = 1\ngroup.0.hasAudio = 1\ngroup.0.isStill = 1\n");
  auto importer = MakeImporter(sequence);
  bool more = false, multiple = false;
  MF::BinaryData privateData;
  ASSERT_EQ(ML::kMLResult_Success, importer->SetUpGroup(0, more, multiple, privateData));
  EXPECT_EQ(1, importer->GetStreamCount(BE::kMediaType_Audio));
  EXPECT_TRUE(importer->IsStillSequence());
  auto video =
      ZNK::InterfaceRef<ML::VideoImporterStream>(importer->GetStream(BE::kMediaType_Video, 0));
  EXPECT_EQ(ZNK::Time(250, ZNK::kFrameRate_VideoPAL), video->GetDuration());
}

// Checks where each missing value comes from and which questions are asked on the way. A value the
// caller knows or the plug-in supplies needs no question. Otherwise the metadata is asked first,
// and the host's own answer is used only when the metadata has none.
TEST_F(SetUpStreams, HostCompletesPixelAspectRatioFieldTypeAndAlpha) {
  // durationMode 2 lets the record pass without a duration. The 720x480 size reappears in the
  // expected text of the pixel aspect ratio question.
  const std::string video =
      "group.0.hasVideo = 1\ngroup.0.durationMode = 2\ngroup.0.width = 720\n"
      "group.0.height = 480\n";
  // mCalls lists the questions in the order they must be asked. An empty list means that the
  // importer must not ask at all.
  struct Case {
    const char* mName;
    std::string mScript;
    HostAnswers mAnswers;
    MF::PixelAspectRatio mRatio;
    int32_t mField;
    std::vector<std::string> mCalls;
  };
  HostAnswers none;
  HostAnswers metadata;
  metadata.mHasMetadata = true;
  // 20:22 is deliberately not in lowest terms. The case expects 10:11, so the two must compare as
  // the same ratio.
  metadata.mMetadataRatio = MF::PixelAspectRatio(20, 22);
  metadata.mMetadataField = MF::kFieldType_LowerFirst;
  HostAnswers metadataSilent;
  metadataSilent.mHasMetadata = true;
  HostAnswers known;
  known.mKnownRatio = MF::PixelAspectRatio(4, 3);
  known.mKnownField = MF::kFieldType_Progressive;
  HostAnswers alpha;
  alpha.mAlphaAnswer = 0;
  alpha.mAlphaType = BE::kAlphaType_ColorMatte;
  alpha.mMatte = 0x223311;
  // Silent metadata is passed over separately for each value, so its two questions alternate with
  // the host's. With interpretation = 3 both host questions are asked although the plug-in gave
  // values: the square ratio replaces 8:9, but the field type stays at the plug-in's 2. The alpha
  // cases sit on both sides of the limit, depth 31 and 32, and set ratio and field type so that no
  // other question appears in their lists.
  const Case cases[] = {
      {"nothing from the plug-in",
       video,
       none,
       MF::kPixelAspectRatio_Square,
       MF::kFieldType_Unknown,
       {"GetPixelAspectRatio 720x480", "GetFieldType preset"}},
      {"metadata first",
       video,
       metadata,
       MF::PixelAspectRatio(10, 11),
       MF::kFieldType_LowerFirst,
       {"metadata.GetPixelAspectRatio", "metadata.GetFieldOrder"}},
      {"silent metadata, then the host",
       video,
       metadataSilent,
       MF::kPixelAspectRatio_Square,
       MF::kFieldType_Unknown,
       {"metadata.GetPixelAspectRatio", "GetPixelAspectRatio 720x480", "metadata.GetFieldOrder",
        "GetFieldType preset"}},
      {"the plug-in's own values",
       video + "group.0.parNum = 8\ngroup.0.parDen = 9\n"
               "group.0.fieldType = 2\n",
       none,
       MF::PixelAspectRatio(8, 9),
       MF::kFieldType_LowerFirst,
       {}},
      {"interpretation bits ask anyway",
       video + "group.0.parNum = 8\ngroup.0.parDen = 9\n"
               "group.0.fieldType = 2\ngroup.0.interpretation = 3\n",
       none,
       MF::kPixelAspectRatio_Square,
       MF::kFieldType_LowerFirst,
       {"GetPixelAspectRatio 720x480", "GetFieldType preset"}},
      {"what the caller knows",
       video,
       known,
       MF::PixelAspectRatio(4, 3),
       MF::kFieldType_Progressive,
       {}},
      {"depth 31 asks no alpha",
       video + "group.0.pixelDepth = 31\ngroup.0.parNum = 1\n"
               "group.0.parDen = 1\ngroup.0.fieldType = 0\n",
       alpha,
       MF::kPixelAspectRatio_Square,
       MF::kFieldType_Progressive,
       {}},
      {"depth 32 asks alpha",
       video + "group.0.pixelDepth = 32\ngroup.0.parNum = 1\n"
               "group.0.parDen = 1\ngroup.0.fieldType = 0\n",
       alpha,
       MF::kPixelAspectRatio_Square,
       MF::kFieldType_Progressive,
       {"GetAlphaInfo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    mPlugin.Reset();
    Script(c.mScript);
    auto importer = MakeImporter(c.mAnswers);
    bool more = false, multiple = false;
    MF::BinaryData privateData;
    ASSERT_EQ(ML::kMLResult_Success, importer->SetUpGroup(0, more, multiple, privateData));
    auto stream =
        ZNK::InterfaceRef<ML::VideoImporterStream>(importer->GetStream(BE::kMediaType_Video, 0));
    ASSERT_TRUE(stream);
    EXPECT_EQ(c.mRatio, stream->GetPixelAspectRatio());
    EXPECT_EQ(c.mField, stream->GetFieldType());
    // The first recorded call is left out of the comparison because the cases list only what
    // follows it. The range needs at least one recorded call to be valid.
    std::vector<std::string> calls(importer->mCalls.begin() + 1, importer->mCalls.end());
    EXPECT_EQ(c.mCalls, calls);
    // This picks out the depth 32 case, the only one whose single expected call is the alpha
    // question. The matte colour must arrive unchanged.
    if (c.mCalls.size() == 1 && c.mCalls[0] == "GetAlphaInfo") {
      EXPECT_EQ(BE::kAlphaType_ColorMatte, stream->GetAlphaType());
      EXPECT_EQ(0x223311u, stream->GetMatteColor());
      EXPECT_TRUE(stream->GetFormatFlag2());  // the alpha came from the host
    }
  }
}

// Separates two kinds of bad index. A negative one is a caller's error, which is reported and
// throws; an index with no instance behind it is an ordinary failure result.
TEST_F(SetUpStreams, NegativeGroupIndexBreaksTheContract) {
  auto importer = MakeImporter();
  // The capture has to exist before the call, since it collects the reports made while it is
  // alive.
  OstravinTest::ContractCapture capture;
  bool more = false, multiple = false;
  MF::BinaryData privateData;
  EXPECT_ANY_THROW(importer->SetUpGroup(-1, more, multiple, privateData));
  ASSERT_FALSE(capture.Reports().empty());
  // The report carries the text of the checked condition, so renaming that parameter in the
  // importer changes this expectation as well.
  EXPECT_EQ("inStreamIndex >= 0", capture.Reports()[0].mCondition);
  EXPECT_EQ("Importer", capture.Reports()[0].mSource);
  // A group without an instance is a failure, not a plug-in call.
  EXPECT_EQ(ML::kMLResult_Failed, importer->SetUpGroup(3, more, multiple, privateData));
}

}  // namespace
