// The file importer's metadata operations over the test importer: blobs through selectors
// 23 and 24, the XMP packet, and the atoms as records.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Importer/EmbeddedAtoms.h"
#include "Importer/FileImporter.h"
#include "Importer/Ostravin.h"
#include "ImporterTestSupport.h"
#include "Metadata/TXMPMeta.h"
#include "Metadata/TXMPUtils.h"
#include "Metadata/XMPStartup.h"
#include "PluginSupport/SDKConversions.h"
#include "SDK/ImporterMetaData.h"

namespace {

using ML::FileImporter;
using Pilvart::UTF16String;
using namespace std::string_literals;

// Written little-endian, the bytes are 41 42 43 44, the text ABCD. This must stay the type that
// the format line of kFormats declares, since Open passes it to Create for every importer of these
// tests.
constexpr int32_t kTypeABCD = 0x44434241;
// Unlike kTypeABCD, this key has its first letter in the high byte: 51 44 73 63 reads QDsc. The
// scripts name the blob by that text, as in metadata.QDsc, and the plug-in's log gives it back in
// the field key.
constexpr uint32_t kKeyQDsc = 0x51447363;
constexpr const char* kFormats = "format = ABCD\nformat.extensions = abc\n";
constexpr const char* kOneAudioGroup =
    "group.0.hasAudio = 1\ngroup.0.sampleRate = 48000\ngroup.0.channels = 2\n"
    "group.0.audioDuration = 48000\n";

// The file's XMP as the reader gives it, and whether it says the file is writable. The
// files have no XMP handler, so a write-back that is attempted fails to be scheduled.
std::string sPacket;
// Both values are globals because the reader is handed over as a plain function and can capture
// nothing. SetUp puts them back to an empty packet and a file that is not writable before each
// test.
bool sWritable = false;

// Stands in for reading the file's XMP. The two flags are set before the packet is looked at, so a
// caller gets them even when the answer is a failure, and either pointer may be null.
int32_t ReadScriptedMetadata(const UTF16String&, bool, MF::BinaryData& outPacket, bool* outWritable,
                             bool* outIDsUnreliable) {
  if (outWritable) *outWritable = sWritable;
  if (outIDsUnreliable) *outIDsUnreliable = true;
  // An empty packet means a file without XMP: the answer is a failure and outPacket is left as the
  // caller had it.
  if (sPacket.empty()) return ML::kMLResult_Failed;
  outPacket = MF::BinaryData(sPacket.data(), sPacket.size());
  return 0;
}

// Serializes with the toolkit's default options. The text serves both as the scripted XMP of a
// file and as a packet handed to ReplaceXMPPacket.
std::string Serialized(const SXMPMeta& inMeta) {
  std::string packet;
  inMeta.SerializeToBuffer(&packet);
  return packet;
}

// Runs each test with the scripted reader installed and the XMP toolkit initialized. SXMPMeta
// objects need the toolkit, so tests may build them in their bodies but not in static data.
class FileImporterMetaDataTest : public OstravinTest::InstanceTest {
 protected:
  void SetUp() override {
    InstanceTest::SetUp();
    sPacket.clear();
    sWritable = false;
    ML::Ostravin::SetReadMetadataFromPathFunction(ReadScriptedMetadata);
    ML::Ostravin::InitializeXMPToolkit(u"FileImporterMetaDataTest", u"1");
  }
  // Undoes SetUp in reverse. Importers and SXMPMeta objects local to a test body are destroyed
  // before this runs, so none of them outlives the toolkit. The reader is set back to null so that
  // a later fixture does not inherit it.
  void TearDown() override {
    ML::Ostravin::TerminateXMPToolkit();
    ML::Ostravin::SetReadMetadataFromPathFunction(nullptr);
    InstanceTest::TearDown();
  }

  // An opened importer of a new file over the test importer with this script.
  ML::FileImporterRef Open(const std::string& inScript) {
    // The script is in place before the module is made and its cache written, so the plug-in has
    // its answers ready from the first call on. The lines of the test come last, after the formats
    // and the audio group common to all.
    Script(std::string(kFormats) + kOneAudioGroup + inScript);
    auto module = OstravinTest::MakeModule("TestImporter");
    ZNK::RegistryKey key = FreshKey();
    bool answer = false;
    EXPECT_EQ(0, module->WriteCache(key, &answer));
    // The counter gives every call its own file, clip1.abc, clip2.abc and so on, so a test that
    // opens several importers never reuses one. The extension has to be the one named in kFormats.
    const std::string name = "clip" + std::to_string(++mFiles) + ".abc";
    std::ofstream(mMediaDir / name, std::ios::binary) << "media";
    auto importer = FileImporter::Create(ZNK::InterfaceRef<ML::IMediaModule>(module), kTypeABCD,
                                         ZNK::kFrameRate_VideoPAL, ZNK::kFrameRate_Audio48000,
                                         {0, 0, 720, 576}, MF::kPixelAspectRatio_Square, false);
    bool flag = false;
    MF::BinaryData privateData;
    BE::DependencyMap preferences;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot stand
    // in a function that returns an importer. A failed opening is therefore recorded and the test
    // goes on with the importer.
    EXPECT_EQ(ML::kMLResult_Success,
              importer->Initialize(MediaPath(name), flag, privateData, preferences, false));
    return importer;
  }

  int mFiles = 0;
};

// The first call passes no buffer and learns the size, the second fetches the bytes. For the six
// bytes abcdef, 2 written bytes give "ab", while 7 are more than the buffer asked for and give an
// error. A reported size of 0x7fffffff is refused after the first call, so no second one is made.
TEST_F(FileImporterMetaDataTest, BlobsComeInTwoCallsAndTheirSizesAreChecked) {
  struct Case {
    const char* mName;
    const char* mScript;
    ZNK::Result mResult;
    // A std::string with the s suffix, since the first blob begins with a zero byte: as a plain C
    // string it would compare as empty.
    std::string mBytes;
    size_t mCalls;
  } cases[] = {
      {"blob", "metadata.QDsc = hex:0000ea60000003e9\n", 0, "\x00\x00\xea\x60\x00\x00\x03\xe9"s, 2},
      {"no blob", "", ML::kMLResult_Success, "", 1},
      {"fewer bytes written", "metadata.QDsc = abcdef\nmetadata.writtenBytes = 2\n", 0, "ab", 2},
      {"more bytes written than asked for", "metadata.QDsc = abcdef\nmetadata.writtenBytes = 7\n",
       ML::kMLResult_ImporterGeneralError, "", 2},
      {"a size beyond the bound", "metadata.QDsc = abcdef\nmetadata.reportedBytes = 0x7fffffff\n",
       ML::kMLResult_ImporterGeneralError, "", 1},
      {"plug-in failure", "metadata.QDsc = abcdef\nanswer.23 = 2\n",
       ML::kMLResult_UnsupportedFileType, "", 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mName);
    // The call counts below are exact totals for one case, so the calls of the case before must
    // not be in the log any more.
    mPlugin.Reset();
    auto importer = Open(test.mScript);
    // The buffer starts out holding "old". The cases that expect no bytes thereby show that a
    // missing blob or a failure empties the output instead of leaving earlier contents in it.
    MF::BinaryData bytes(std::string("old").data(), 3);
    EXPECT_EQ(test.mResult, importer->GetPlugInMetaData({}, kKeyQDsc, bytes));
    EXPECT_EQ(test.mBytes, std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
    const auto calls = Calls("name=GetMetaData");
    ASSERT_EQ(test.mCalls, calls.size());
    EXPECT_EQ("QDsc", Field(calls[0], "key"));
    EXPECT_EQ("null", Field(calls[0], "buffer"));
  }
}

TEST_F(FileImporterMetaDataTest, HostAnswersReadThePluginsBlobs) {
  // 'PARf', 20 bytes, version 1.0, 40:33, every field big-endian as the plug-in has it.
  auto importer = Open("metadata.DymA = hex:5041526600000014000100000000002800000021\n");
  MF::PixelAspectRatio ratio;
  // Starts as the opposite of the expected answer, so that the check proves the call wrote it.
  bool fromHost = true;
  ASSERT_EQ(0, importer->GetPixelAspectRatio({}, {0, 0, 720, 480}, ratio, fromHost));
  EXPECT_FALSE(fromHost);
  // The last two words of the blob are 0x28 and 0x21, which is 40 and 33. Read without swapping on
  // a little-endian machine the first would be 0x28000000, so these checks also cover the byte
  // order. The two numbers share no factor, so reducing the ratio would not change them.
  EXPECT_EQ(40u, ratio.GetNumerator());
  EXPECT_EQ(33u, ratio.GetDenominator());
}

TEST_F(FileImporterMetaDataTest, APluginWithoutMetadataIsNotAskedAgain) {
  // Answer 3 to selector 23 comes back as unsupported. The importer remembers it: the second
  // request, made through GetMetaData with type 0, gets the same result, yet the log holds a
  // single call for both.
  auto importer = Open("answer.23 = 3\n");
  MF::BinaryData bytes;
  EXPECT_EQ(ML::kMLResult_ImporterUnsupported, importer->GetPlugInMetaData({}, kKeyQDsc, bytes));
  EXPECT_EQ(ML::kMLResult_ImporterUnsupported, importer->GetMetaData({}, 0, kKeyQDsc, bytes));
  EXPECT_EQ(1u, Calls("name=GetMetaData").size());
}

TEST_F(FileImporterMetaDataTest, RawMetadataByType) {
  // Even metadata without a property serializes to a packet with the x:xmpmeta element, which is
  // the text searched for below.
  sPacket = Serialized(SXMPMeta());
  auto importer = Open("metadata.QDsc = xyz\n");
  MF::BinaryData bytes;
  // The second argument chooses the source: 0 asks the plug-in for the blob of the given key, 1
  // gives the XMP packet and takes no notice of a key here, and 2 fails for reading and writing
  // alike.
  EXPECT_EQ(0, importer->GetMetaData({}, 0, kKeyQDsc, bytes));
  EXPECT_EQ(3u, bytes.Size());
  EXPECT_EQ(ML::kMLResult_Success, importer->GetMetaData({}, 1, 0, bytes));
  EXPECT_NE(
      std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()).find("x:xmpmeta"),
      std::string::npos);
  EXPECT_EQ(ML::kMLResult_Failed, importer->GetMetaData({}, 2, 0, bytes));
  EXPECT_EQ(ML::kMLResult_Failed, importer->SetMetaData({}, 2, 0, bytes));
}

TEST_F(FileImporterMetaDataTest, DamagedPacketsLeaveTheMetadataAlone) {
  SXMPMeta meta;
  meta.SetProperty(XMPSchema::DynamicMedia(), "scene", "Scene 9"s);
  sPacket = Serialized(meta);
  auto importer = Open("");
  // Three ways to fail parsing: an element that is never closed, text without markup, and the
  // first 40 characters of a valid packet. After all three the scene must still be the one read
  // when the file was opened.
  const std::string damaged[] = {"<x:xmpmeta", "not xml at all", sPacket.substr(0, 40)};
  for (const std::string& packet : damaged) {
    EXPECT_EQ(ML::kMLResult_Failed,
              importer->ReplaceXMPPacket(MF::BinaryData(packet.data(), packet.size())));
  }
  ML::MetaDataFields::DescriptiveFields fields;
  importer->GetDescriptiveMetaData(fields);
  EXPECT_EQ("Scene 9", fields.mScene);

  // A packet that parses replaces the metadata; the file is not writable, so nothing is
  // scheduled and the answer is success.
  SXMPMeta other;
  other.SetProperty(XMPSchema::DynamicMedia(), "scene", "Scene 10"s);
  const std::string packet = Serialized(other);
  EXPECT_EQ(ML::kMLResult_Success,
            importer->ReplaceXMPPacket(MF::BinaryData(packet.data(), packet.size())));
  importer->GetDescriptiveMetaData(fields);
  EXPECT_EQ("Scene 10", fields.mScene);
  EXPECT_FALSE(importer->IsMetaDataWritable());
}

TEST_F(FileImporterMetaDataTest, AtomRecordsGoToThePluginSwapped) {
  auto importer = Open("");
  // The record starts zeroed and the initializing function fills in its header. The checks at the
  // end of the test show that the header matters: a wrong version or magic is refused.
  CreatorAtomRecord creator{};
  CR8R_InitializeCreatorAtom(&creator);
  std::strcpy(creator.extension, ".svp");
  ASSERT_TRUE(ZNK::Succeeded(importer->SetCreatorAtom({}, &creator)));
  ProjectLinkAtomRecord link{};
  EMBED_InitializeProjectLinkAtom(&link);
  link.projectType = 1;
  ASSERT_TRUE(ZNK::Succeeded(importer->SetProjectLinkAtom({}, &link)));
  const auto sets = Calls("name=SetMetaData");
  ASSERT_EQ(2u, sets.size());
  EXPECT_EQ("Cr8r", Field(sets[0], "key"));
  EXPECT_EQ("84", Field(sets[0], "byteCount"));
  // The first 8 bytes are the magic and the size, high byte first: 0x54 is 84, the byteCount
  // checked just before. Unswapped, a little-endian machine would send fecaefbe54000000.
  EXPECT_EQ("beefcafe00000054", Field(sets[0], "bytes").substr(0, 16));
  EXPECT_EQ("DymL", Field(sets[1], "key"));
  // Sixteen of the record's bytes are compared. The second word, 0x11a, is 282, the size of the
  // link record.
  EXPECT_EQ("600df00d0000011a0001000001000000", Field(sets[1], "bytes").substr(0, 32));

  // A record with another major version or a wrong magic fails before the plug-in is called, which
  // the unchanged count of two calls shows.
  creator.majorVersion = 2;
  EXPECT_NE(0, importer->SetCreatorAtom({}, &creator));
  link.magic = 0;
  EXPECT_NE(0, importer->SetProjectLinkAtom({}, &link));
  EXPECT_EQ(2u, Calls("name=SetMetaData").size());
}

TEST_F(FileImporterMetaDataTest, APluginThatRefusesABlobIsReported) {
  // Selector 24 is the one that sets a blob. The plug-in's answer 2 must reach the caller as the
  // unsupported file type and not as a general failure.
  auto importer = Open("answer.24 = 2\n");
  CreatorAtomRecord creator{};
  CR8R_InitializeCreatorAtom(&creator);
  EXPECT_EQ(ML::kMLResult_UnsupportedFileType, importer->SetCreatorAtom({}, &creator));
}

TEST_F(FileImporterMetaDataTest, AtomsFromTheFilesXMP) {
  // Builds XMP with a project path and a creator atom that has an extension but no invocation
  // flags yet. The flags are added further down, to show the same request first failing and then
  // succeeding.
  SXMPMeta meta;
  ML::EmbedProjectPath(meta.GetInternalRef(), u"/projects/edit.proj");
  std::string path;
  // The extension is a field of the structure windowsAtom, so its path has to be composed with the
  // namespace of both names. The result goes into path, which is used again for the flags.
  SXMPUtils::ComposeStructFieldPath(ML::kXMP_NS_CreatorAtom, "windowsAtom", ML::kXMP_NS_CreatorAtom,
                                    "extension", &path);
  meta.SetProperty(ML::kXMP_NS_CreatorAtom, path.c_str(), ".snr"s);
  // Forty characters, more than the 32 of the record's field, so that the cut is tested below.
  meta.SetProperty(XMPSchema::XMPBasic(), "CreatorTool", std::string(40, 't'));
  sPacket = Serialized(meta);
  auto importer = Open("");

  ProjectLinkAtomRecord link{};
  // A value the XMP does not give, set to show that the call itself writes projectType: it has to
  // come back as 0.
  link.projectType = 3;
  ASSERT_EQ(0, importer->GetProjectLinkAtom({}, &link));
  EXPECT_EQ(0, link.projectType);
  EXPECT_STREQ("/projects/edit.proj", link.projectPath);

  // Without its flags the atom is not handed out.
  CreatorAtomRecord creator{};
  EXPECT_EQ(ML::kMLResult_ImporterGeneralError, importer->GetCreatorAtom({}, &creator));
  // The failed request must leave the record as it was, with no half-filled header.
  EXPECT_EQ(0, creator.magic);
  SXMPUtils::ComposeStructFieldPath(ML::kXMP_NS_CreatorAtom, "windowsAtom", ML::kXMP_NS_CreatorAtom,
                                    "invocationFlags", &path);
  meta.SetProperty(ML::kXMP_NS_CreatorAtom, path.c_str(), "-EIS "s);
  const std::string packet = Serialized(meta);
  ASSERT_TRUE(
      ZNK::Succeeded(importer->ReplaceXMPPacket(MF::BinaryData(packet.data(), packet.size()))));
  // The XMP has nothing for this field. It keeps its 77 through a successful call, so the record
  // is filled in and not cleared first.
  creator.macApplicationCode = 77;
  ASSERT_EQ(0, importer->GetCreatorAtom({}, &creator));
  EXPECT_EQ(0, CR8R_ValidateCreatorAtom(&creator));
  EXPECT_EQ(77, creator.macApplicationCode);
  EXPECT_STREQ(".snr", creator.extension);
  // Compares exactly 32 characters by length, because 32 of the 40 fill the field and leave no
  // room to rely on a terminator.
  EXPECT_EQ(std::string(32, 't'), std::string(creator.creatorTool, 32));
  EXPECT_EQ(ML::kMLResult_Failed, importer->GetCreatorAtom({}, nullptr));
}

// Builds the little-endian bytes of a value whatever the byte order of the machine: 30000 is
// 0x7530 and becomes 30 75 00 00. The conversion to char keeps the low 8 bits of each shifted
// value.
std::string Le32(uint32_t inValue) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += char(inValue >> (8 * i));
  return bytes;
}

TEST(FileImporterBlobParsing, TimeRanges) {
  const ZNK::FrameRate rate = ML::ConvertTDBToFrameRate({0, 30000, 1001});
  // A blob is an 8-byte header of scale and sample size followed by pairs of 4-byte times, so 16
  // bytes are the least that is taken. The second case has 23 bytes: header, one pair and 7 bytes
  // that do not make another. A zero in either header word is refused.
  struct Case {
    const char* mName;
    std::string mBytes;
    bool mTaken;
    size_t mCount;
  } cases[] = {
      {"one range in 16 bytes", Le32(30000) + Le32(1001) + Le32(1001) + Le32(3003), true, 1},
      {"a trailing partial pair is ignored",
       Le32(30000) + Le32(1001) + Le32(0) + Le32(1001) + Le32(2002) + "xyz", true, 1},
      {"15 bytes", (Le32(30000) + Le32(1001) + Le32(0) + Le32(1001)).substr(0, 15), false, 0},
      {"sample size 0", Le32(30000) + Le32(0) + Le32(0) + Le32(1001), false, 0},
      {"scale 0", Le32(0) + Le32(1001) + Le32(0) + Le32(1001), false, 0},
      {"empty", "", false, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mName);
    // The one entry beforehand tells the outcomes apart: a refused blob leaves it in place, and a
    // blob that is taken replaces it, since appending would give two entries.
    std::vector<std::pair<ZNK::Time, ZNK::Time>> ranges = {{ZNK::kTime_Zero, ZNK::kTime_Zero}};
    EXPECT_EQ(test.mTaken,
              FileImporter::DecodeTimeRanges(reinterpret_cast<const uint8_t*>(test.mBytes.data()),
                                             test.mBytes.size(), ranges));
    ASSERT_EQ(test.mTaken ? test.mCount : 1u, ranges.size());
    // The letter o picks the case "one range in 16 bytes", the one case whose name begins with it,
    // so renaming cases can move this check. At 30000/1001 a frame lasts 1001 units: 1001 is frame
    // 1 and 3003 is frame 3.
    if (test.mTaken && test.mName[0] == 'o') {
      EXPECT_EQ(ZNK::Time(1, rate), ranges[0].first);
      EXPECT_EQ(ZNK::Time(3, rate), ranges[0].second);
    }
  }
}

TEST(FileImporterBlobParsing, LoggingRecordTextsMustEndInsideTheirFields) {
  ImporterLoggingRecord record{};
  std::strcpy(record.startTimecode, "01:00:00;00");
  std::strcpy(record.tapeName, "Tape 1");
  record.startTimeScale = 30000;
  record.startSampleSize = 1001;
  FileImporter::LoggingRecordValues values;
  auto decode = [&](const ImporterLoggingRecord& inRecord, size_t inSize) {
    return FileImporter::DecodeLoggingRecord(reinterpret_cast<const uint8_t*>(&inRecord), inSize,
                                             values);
  };
  ASSERT_TRUE(decode(record, sizeof record));
  EXPECT_EQ("01:00:00;00", values.mStartTimecode);
  EXPECT_EQ("Tape 1", values.mTapeName);
  EXPECT_EQ(1001u, values.mStartSampleSize);
  // One byte less than the whole record is refused, even though the texts and numbers are good.
  EXPECT_FALSE(decode(record, sizeof record - 1));

  ImporterLoggingRecord full = record;
  std::memset(full.tapeName, 'T', sizeof full.tapeName);  // 40 bytes, no terminator
  EXPECT_FALSE(decode(full, sizeof full));
  ImporterLoggingRecord control = record;
  // The text ends inside its field, but the line break is a control character, which is refused as
  // well.
  std::strcpy(control.logComment, "line\none");
  EXPECT_FALSE(decode(control, sizeof control));
}

TEST_F(FileImporterMetaDataTest, LoggingInformationFromTheXMP) {
  // The timecode is used when the XMP has a time scale other than zero. Semicolons in its text
  // make it drop-frame. Without a usable scale the tape name is not taken from the XMP either,
  // although it is there, and the plug-in is asked instead.
  struct Case {
    const char* mName;
    const char* mScale;  // null: absent
    const char* mStart;
    bool mFromXMP;
    bool mDropFrame;
  } cases[] = {
      {"semicolons", "30000", "01:00:00;00", true, true},
      {"colons", "30000", "01:00:00:00", true, false},
      {"no scale", nullptr, "01:00:00:00", false, false},
      {"zero scale", "0", "01:00:00:00", false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mName);
    mPlugin.Reset();
    const char* dm = XMPSchema::DynamicMedia();
    SXMPMeta meta;
    if (test.mScale) meta.SetProperty(dm, "startTimeScale", std::string(test.mScale));
    meta.SetProperty(dm, "startTimeSampleSize", "1001"s);
    meta.SetStructField(dm, "startTimecode", dm, "timeValue", std::string(test.mStart));
    meta.SetProperty(dm, "tapeName", "Reel 7"s);
    sPacket = Serialized(meta);
    auto importer = Open("");
    EXPECT_EQ(test.mFromXMP, importer->GetStartTimecode() != ZNK::kTime_Invalid);
    EXPECT_EQ(test.mDropFrame, importer->GetIsDropFrame());
    EXPECT_EQ(test.mFromXMP ? u"Reel 7" : u"", importer->GetTapeName());
    // Without a timecode in the XMP the plug-in is asked.
    EXPECT_EQ(test.mFromXMP ? 0u : 1u,
              Calls("name=Unknown").size() + Calls("name=MetaDataQuery52").size());
  }
}

TEST_F(FileImporterMetaDataTest, WriteAlwaysWritesBackAndUpdateOnlyWhenSomethingChanged) {
  SXMPMeta meta;
  meta.SetProperty(XMPSchema::DynamicMedia(), "scene", "Scene 1"s);
  sPacket = Serialized(meta);
  // With a writable file a write-back is attempted and cannot be scheduled. In this test a failure
  // therefore means that something was to be written, and success that nothing was.
  sWritable = true;
  auto importer = Open("");
  ASSERT_TRUE(importer->IsMetaDataWritable());
  ML::MetaDataFields::DescriptiveSource same;
  same.mScene = "Scene 1";
  // The technical fields of the audio stream change the first time only.
  EXPECT_EQ(ML::kMLResult_Failed, importer->UpdateMediaMetaData(same, nullptr, false));
  // The same values again find no difference. The changes of the first call are thus kept in the
  // importer's metadata even though their write-back failed.
  EXPECT_EQ(ML::kMLResult_Success, importer->UpdateMediaMetaData(same, nullptr, false));
  EXPECT_EQ(ML::kMLResult_Success, importer->UpdateMediaMetaData(same, nullptr, true));
  EXPECT_EQ(ML::kMLResult_Failed, importer->WriteMediaMetaData(same, nullptr));

  ML::MetaDataFields::DescriptiveFields fields;
  importer->GetDescriptiveMetaData(fields);
  EXPECT_EQ("Scene 1", fields.mScene);
  // The packet is parsed again to see that the technical fields arrived in it: 48000 is the sample
  // rate of the scripted audio group.
  MF::BinaryData packet;
  ASSERT_EQ(ML::kMLResult_Success, importer->GetXMPPacket(packet));
  SXMPMeta written(reinterpret_cast<const char*>(packet.Data()),
                   static_cast<XMP_StringLen>(packet.Size()));
  std::string rate;
  ASSERT_TRUE(written.GetProperty(XMPSchema::DynamicMedia(), "audioSampleRate", &rate, nullptr));
  EXPECT_EQ("48000", rate);
}

TEST_F(FileImporterMetaDataTest, SetLoggingInfoWritesOnlyWhatDiffers) {
  auto importer = Open("");
  const ZNK::FrameRate rate = ZNK::kFrameRate_VideoPAL;
  // 25 * 3600 is 90000 frames, one hour at 25 frames per second, hence the 01:00:00:00 looked for
  // in the packet.
  const ZNK::Time start(25 * 3600, rate);
  EXPECT_EQ(ML::kMLResult_Success,
            importer->SetLoggingInfo(start, ZNK::kTime_Invalid, u"Reel 1", u"", u"", rate, false));
  EXPECT_EQ(start, importer->GetStartTimecode());
  EXPECT_EQ(u"Reel 1", importer->GetTapeName());
  MF::BinaryData first;
  ASSERT_EQ(ML::kMLResult_Success, importer->GetXMPPacket(first));
  const std::string text(reinterpret_cast<const char*>(first.Data()), first.Size());
  EXPECT_NE(std::string::npos, text.find("01:00:00:00")) << text;

  // Equal values: nothing written, still an answer of success.
  EXPECT_EQ(ML::kMLResult_Success,
            importer->SetLoggingInfo(start, ZNK::kTime_Invalid, u"Reel 1", u"", u"", rate, false));
  MF::BinaryData second;
  ASSERT_EQ(ML::kMLResult_Success, importer->GetXMPPacket(second));
  // The packets must match byte for byte, so a call with equal values may not change anything in
  // the metadata, not even a date of modification.
  EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(second.Data()), second.Size()));
}

TEST_F(FileImporterMetaDataTest, CreateDateCarriesTheLocalOffset) {
  // A zone one hour ahead of UTC, with summer time from the last Sunday in March to the last
  // Sunday in October. Fixing it makes the expected offsets independent of the machine. The tzset
  // call makes the C library take up the new value.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  auto importer = Open("");
  constexpr int64_t kTicksPerSecond = 254016000000;
  // Dates are given as day, month, year, and the time as ticks since midnight. January gets +01:00
  // and July +02:00. The last case is 86399.75 seconds into the day: the fraction is dropped,
  // since rounding up would give the next day.
  struct Case {
    ML::MediaDate mDate;
    int64_t mTicks;
    const char* mText;
  } cases[] = {
      {{5, 1, 2026}, (9 * 3600 + 5 * 60 + 7) * kTicksPerSecond, "2026-01-05T09:05:07+01:00"},
      {{1, 7, 2026}, 12 * 3600 * kTicksPerSecond, "2026-07-01T12:00:00+02:00"},
      {{31, 12, 2026},
       86399 * kTicksPerSecond + kTicksPerSecond * 3 / 4,
       "2026-12-31T23:59:59+01:00"},
  };
  for (const Case& test : cases) {
    importer->WriteCreateDate(test.mDate, ZNK::Time::FromTicks(test.mTicks));
    MF::BinaryData packet;
    ASSERT_EQ(ML::kMLResult_Success, importer->GetXMPPacket(packet));
    SXMPMeta meta(reinterpret_cast<const char*>(packet.Data()),
                  static_cast<XMP_StringLen>(packet.Size()));
    std::string date;
    ASSERT_TRUE(meta.GetProperty(XMPSchema::XMPBasic(), "CreateDate", &date, nullptr));
    EXPECT_EQ(test.mText, date);
  }
}

TEST_F(FileImporterMetaDataTest, TheRecordingDateBecomesTheCreateDateOnlyWhenThereIsNone) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // The scripted recording time is the one of the first case above, 5 January 2026 at 9:05:07, so
  // the same text with the winter offset is expected.
  const char* kRecorded =
      "time.day = 5\ntime.month = 1\ntime.year = 2026\ntime.hours = 9\ntime.minutes = 5\n"
      "time.seconds = 7\n";
  // Failures come back as texts that no date can equal, so they show up in the comparison. ASSERT
  // macros could not be used in a lambda that returns a string.
  auto createDate = [](const ML::FileImporterRef& inImporter) {
    MF::BinaryData packet;
    if (ZNK::Failed(inImporter->GetXMPPacket(packet))) return std::string("<no packet>");
    SXMPMeta meta(reinterpret_cast<const char*>(packet.Data()),
                  static_cast<XMP_StringLen>(packet.Size()));
    std::string date;
    return meta.GetProperty(XMPSchema::XMPBasic(), "CreateDate", &date, nullptr) ? date
                                                                                 : "<absent>";
  };
  EXPECT_EQ("2026-01-05T09:05:07+01:00", createDate(Open(kRecorded)));

  // The file now has a CreateDate of its own. It must come through unchanged, still in UTC,
  // although the plug-in reports the same recording time as before.
  SXMPMeta meta;
  meta.SetProperty(XMPSchema::XMPBasic(), "CreateDate", "2020-02-02T02:02:02Z"s);
  sPacket = Serialized(meta);
  EXPECT_EQ("2020-02-02T02:02:02Z", createDate(Open(kRecorded)));
}

}  // namespace
