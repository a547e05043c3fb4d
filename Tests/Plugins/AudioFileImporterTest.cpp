#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Pilvart/Strings.h"
#include "SDK/ImporterMediaTypes.h"
#include "SDK/ImporterSDK.h"
#include "Support/AudioFiles.h"
#include "Support/TestEnvironment.h"

namespace {

ImporterEntryFunc LoadEntry() {
  const std::string path = (OstravinTest::ImporterPluginDir() / "AudioFileImporter.so").string();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  return reinterpret_cast<ImporterEntryFunc>(dlsym(library, "xImportEntry"));
}

std::vector<std::string> Extensions(const ImporterFormatRecord& inRecord) {
  std::vector<std::string> out;
  const char* p = inRecord.extensionList;
  const char* end = p + sizeof inRecord.extensionList;
  while (p < end && *p) {
    out.emplace_back(p, strnlen(p, size_t(end - p)));
    p += out.back().size() + 1;
  }
  return out;
}

TEST(AudioFileImporter, DescribesItsFormatsAndEndsTheList) {
  ImporterEntryFunc entry = LoadEntry();
  ASSERT_NE(entry, nullptr) << dlerror();
  ImporterInfoRecord info{};
  ASSERT_EQ(entry(kImporterSelectorInit, nullptr, &info, nullptr), kImporterErrorNone);
  EXPECT_NE(info.canOpen, 0);
  EXPECT_EQ(entry(kImporterSelectorQueryVersion8, nullptr, nullptr, nullptr),
            kImporterAnswerVersion8);

  bool sawWave = false;
  int32_t index = 0;
  for (; index < 100; ++index) {
    ImporterFormatRecord format{};
    int32_t answer = entry(kImporterSelectorGetIndexedFileType, nullptr,
                           reinterpret_cast<void*>(intptr_t(index)), &format);
    if (answer == kImporterErrorNoMoreFormats) break;
    ASSERT_EQ(answer, kImporterErrorNone);
    EXPECT_EQ(format.flags, kImporterFormatFlagAudioOnly);
    EXPECT_FALSE(Extensions(format).empty());
    if (std::memcmp(&format.fileType, "WAVE", 4) == 0) {
      sawWave = true;
      EXPECT_EQ(Extensions(format), (std::vector<std::string>{"wav", "wave"}));
    }
  }
  EXPECT_TRUE(sawWave);
  EXPECT_LT(index, 100);  // the list ends
  EXPECT_EQ(entry(kImporterSelectorGetIndexedFileType, nullptr,
                  reinterpret_cast<void*>(intptr_t(-1)), nullptr),
            kImporterErrorNoMoreFormats);
  EXPECT_EQ(entry(kImporterSelectorShutdown, nullptr, nullptr, nullptr), kImporterErrorNone);
}

// One file opened through the entry as the host's instance does it.
class OpenedFile {
 public:
  OpenedFile(ImporterEntryFunc inEntry, const std::filesystem::path& inPath)
      : mEntry(inEntry), mPath(Pilvart::UTF8to16(inPath.string())) {
    mAnswer = Open(false);
  }
  ~OpenedFile() {
    if (mPrivateData) mEntry(kImporterSelectorCloseFile, nullptr, &mFileRef, mPrivateData);
  }
  int32_t Open(bool inReopen) {
    ImporterOpenRecord record{};
    record.filePath = mPath.c_str();
    record.fileRef = mFileRef;
    record.privateData = mPrivateData;
    record.reopen = inReopen ? 1 : 0;
    const int32_t answer = mEntry(kImporterSelectorOpenFile, nullptr, &mFileRef, &record);
    if (answer == kImporterErrorNone) mPrivateData = record.privateData;
    return answer;
  }
  int32_t Quiet() { return mEntry(kImporterSelectorQuietFile, nullptr, &mFileRef, mPrivateData); }
  int32_t Info(SDKFileInfoRecord& outRecord) {
    ImporterFileAccessRecord access{};
    access.filePath = mPath.c_str();
    access.fileRef = mFileRef;
    outRecord = SDKFileInfoRecord{};
    outRecord.privateData = mPrivateData;
    return mEntry(kImporterSelectorGetFileInfo, nullptr, &access, &outRecord);
  }
  // Frames of every channel from inPosition on, through selector inSelector.
  int32_t Read(int32_t inSelector, int64_t inPosition, int32_t inChannels, int32_t inFrames,
               std::vector<std::vector<float>>& outData) {
    outData.assign(size_t(inChannels), std::vector<float>(size_t(inFrames), 7.0f));
    std::vector<float*> channels;
    for (auto& channel : outData) channels.push_back(channel.data());
    ImporterAudioRequest request{};
    request.position = inPosition;
    request.frameCount = inFrames;
    request.channels = channels.data();
    request.privateData = mPrivateData;
    return mEntry(inSelector, nullptr, reinterpret_cast<void*>(mFileRef), &request);
  }

  int32_t mAnswer = 0;
  intptr_t mFileRef = kImporterNoFileRef;
  void* mPrivateData = nullptr;

 private:
  ImporterEntryFunc mEntry;
  std::u16string mPath;
};

class AudioFileImporterFiles : public testing::Test {
 protected:
  void SetUp() override {
    mEntry = LoadEntry();
    ASSERT_NE(mEntry, nullptr) << dlerror();
    mFolder = OstravinTest::MakeTempDir("audio");
  }
  ImporterEntryFunc mEntry = nullptr;
  std::filesystem::path mFolder;
};

TEST_F(AudioFileImporterFiles, FileInfoDescribesTheFilesOneAudioGroup) {
  struct Case {
    const char* mName;
    int mFormat;
    int mChannels;
    int mRate;
    int32_t mSampleType;
  };
  const Case cases[] = {
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, kSDKAudioSampleType_8BitInt},
      {"s16 \xc3\xa4.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
       kSDKAudioSampleType_16BitInt},
      {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 6, 48000, kSDKAudioSampleType_24BitInt},
      {"s32.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 2, 96000, kSDKAudioSampleType_32BitInt},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16, 48000, kSDKAudioSampleType_32BitFloat},
      {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 8000, kSDKAudioSampleType_32BitFloat},
      {"s24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 88200, kSDKAudioSampleType_24BitInt},
      {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, kSDKAudioSampleType_Compressed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const auto path = mFolder / c.mName;
    ASSERT_TRUE(OstravinTest::WriteRampFile(path, c.mFormat, c.mChannels, c.mRate, 1234));
    OpenedFile file(mEntry, path);
    ASSERT_EQ(kImporterErrorNone, file.mAnswer);
    EXPECT_NE(kImporterNoFileRef, file.mFileRef);
    SDKFileInfoRecord info;
    ASSERT_EQ(kImporterErrorNone, file.Info(info));
    // By value: the packed record's fields are not aligned for references.
    EXPECT_EQ(0, int(info.hasVideo));
    EXPECT_EQ(1, int(info.hasAudio));
    EXPECT_EQ(c.mChannels, int32_t(info.audioChannelCount));
    EXPECT_EQ(float(c.mRate), float(info.audioSampleRate));
    EXPECT_EQ(c.mSampleType, int32_t(info.audioSampleType));
    EXPECT_EQ(1234, int64_t(info.audioDuration));
    EXPECT_EQ(0x4, int32_t(info.audioValue));
    EXPECT_EQ(1, int(info.canBeQuieted));
    // One group only.
    info.streamGroupIndex = 1;
    SDKFileInfoRecord second = info;
    ImporterFileAccessRecord access{};
    EXPECT_EQ(kImporterErrorUnsupportedFileType,
              mEntry(kImporterSelectorGetFileInfo, nullptr, &access, &second));
  }
}

TEST_F(AudioFileImporterFiles, ChannelLayoutsWithoutAHostChannelTypeAreRefused) {
  const int rear51[] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                        SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
  // Six channels, but not 5.1: no low-frequency channel, a centre surround.
  const int hexagonal[] = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,
                           SF_CHANNEL_MAP_CENTER,    SF_CHANNEL_MAP_REAR_CENTER,
                           SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
  const int centreAndLfe[] = {SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE};
  struct Case {
    const char* mName;
    int mChannels;
    const int* mMap;  // written as the file's layout when given
    int32_t mAnswer;
  };
  const Case cases[] = {
      {"mono", 1, nullptr, kImporterErrorNone},
      {"stereo", 2, nullptr, kImporterErrorNone},
      {"three", 3, nullptr, kImporterErrorUnsupportedFileType},
      {"quad", 4, nullptr, kImporterErrorUnsupportedFileType},
      {"5.1 without layout", 6, nullptr, kImporterErrorNone},
      {"5.1 in the host's order", 6, rear51, kImporterErrorNone},
      {"six channels that are not 5.1", 6, hexagonal, kImporterErrorUnsupportedFileType},
      {"two channels that are not stereo", 2, centreAndLfe, kImporterErrorUnsupportedFileType},
      {"7.1", 8, nullptr, kImporterErrorUnsupportedFileType},
      {"16 channels", 16, nullptr, kImporterErrorNone},
      {"17 channels", 17, nullptr, kImporterErrorUnsupportedFileType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const auto path = mFolder / (std::string(c.mName) + ".wav");
    SF_INFO info{};
    info.channels = c.mChannels;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, out) << sf_strerror(nullptr);
    if (c.mMap) {
      ASSERT_EQ(SF_TRUE, sf_command(out, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(c.mMap),
                                    int(sizeof(int) * size_t(c.mChannels))));
    }
    std::vector<float> frames(size_t(c.mChannels) * 100, 0.25f);
    ASSERT_EQ(100, sf_writef_float(out, frames.data(), 100));
    sf_close(out);
    OpenedFile file(mEntry, path);
    EXPECT_EQ(c.mAnswer, file.mAnswer);
    EXPECT_EQ(c.mAnswer == kImporterErrorNone, file.mPrivateData != nullptr);
  }
}

TEST_F(AudioFileImporterFiles, QuietFilesAreReopenedAndReadOnAndNothingIsDeleted) {
  const auto path = mFolder / "take.wav";
  ASSERT_TRUE(OstravinTest::WriteRampFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 5000));
  const auto expected = OstravinTest::ReadPlanar(path);
  OpenedFile file(mEntry, path);
  ASSERT_EQ(kImporterErrorNone, file.mAnswer);
  std::vector<std::vector<float>> data;
  ASSERT_EQ(kImporterErrorNone, file.Read(kImporterSelectorImportAudioSequential, 0, 2, 10, data));
  EXPECT_EQ(7.0f, data[0][0]);  // a restart reads nothing
  ASSERT_EQ(kImporterErrorNone, file.Read(kImporterSelectorImportAudioNext, 0, 2, 100, data));
  EXPECT_EQ(expected[1][99], data[1][99]);

  void* const instanceData = file.mPrivateData;
  EXPECT_EQ(kImporterErrorNone, file.Quiet());
  ASSERT_EQ(kImporterErrorNone, file.Open(true));
  EXPECT_EQ(instanceData, file.mPrivateData);
  ASSERT_EQ(kImporterErrorNone, file.Read(kImporterSelectorImportAudio, -1, 2, 100, data));
  EXPECT_EQ(expected[0][100], data[0][0]);
  EXPECT_EQ(expected[1][199], data[1][99]);
  ASSERT_EQ(kImporterErrorNone, file.Read(kImporterSelectorImportAudio, 4990, 2, 20, data));
  EXPECT_EQ(expected[0][4999], data[0][9]);
  EXPECT_EQ(0.0f, data[0][10]);

  ImporterAudioRequest bad{};
  bad.privateData = file.mPrivateData;
  bad.frameCount = -1;
  EXPECT_EQ(kImporterErrorUnsupported,
            mEntry(kImporterSelectorImportAudio, nullptr, nullptr, &bad));
  EXPECT_EQ(kImporterErrorUnsupported,
            mEntry(kImporterSelectorImportAudio, nullptr, nullptr, nullptr));
  EXPECT_EQ(kImporterErrorUnsupported,
            mEntry(kImporterSelectorDeleteFile, nullptr, nullptr, nullptr));
  EXPECT_TRUE(std::filesystem::exists(path));

  // A file that changed its layout while quiet is not read as the old one.
  EXPECT_EQ(kImporterErrorNone, file.Quiet());
  ASSERT_TRUE(OstravinTest::WriteRampFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 5000));
  EXPECT_EQ(kImporterErrorUnsupportedFileType, file.Open(true));
}

}  // namespace
