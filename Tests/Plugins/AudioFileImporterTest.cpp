/*
 * Drives the audio importer plug-in through its single entry function, playing the part of the
 * host. The entry is looked up in the built shared library, and the tests then send it selectors
 * with filled-in records. Test audio is written to disk first, opened through the plug-in, and the
 * answers are compared with what the support code or libsndfile reads from the same file.
 * OpenedFile carries the file reference and private data from one selector to the next, so open
 * has to succeed before info, read or quiet calls mean anything. The size, check and trim tests
 * open nothing beforehand and pass just a path.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// Gives null when either the library or its symbol can't be found, and callers then print
// dlerror() for the reason. The library handle is not closed, because the returned pointer is
// valid only while the library stays loaded.
ImporterEntryFunc LoadEntry() {
  const std::string path = (OstravinTest::ImporterPluginDir() / "AudioFileImporter.so").string();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  return reinterpret_cast<ImporterEntryFunc>(dlsym(library, "xImportEntry"));
}

// The list is a run of zero-terminated strings packed into a fixed array, with an empty string as
// its end: "wav", zero, "wave", zero, zero gives two entries. strnlen keeps a last string without
// a terminator from being read past the array.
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
  // The bound turns a list that never ends into a failed check after the loop instead of a hang.
  // The index itself travels in a pointer-sized argument, not behind a pointer.
  for (; index < 100; ++index) {
    ImporterFormatRecord format{};
    int32_t answer = entry(kImporterSelectorGetIndexedFileType, nullptr,
                           reinterpret_cast<void*>(intptr_t(index)), &format);
    if (answer == kImporterErrorNoMoreFormats) break;
    ASSERT_EQ(answer, kImporterErrorNone);
    EXPECT_EQ(format.flags, kImporterFormatFlagAudioOnly);
    EXPECT_FALSE(Extensions(format).empty());
    // Compares the bytes as they lie in memory, so the four characters must be stored in reading
    // order whatever integer value that makes.
    if (std::memcmp(&format.fileType, "WAVE", 4) == 0) {
      sawWave = true;
      EXPECT_EQ(Extensions(format), (std::vector<std::string>{"wav", "wave"}));
    }
  }
  EXPECT_TRUE(sawWave);
  EXPECT_LT(index, 100);  // the list ends
  // A negative index has to be refused before the format record is touched, since the record
  // pointer here is null.
  EXPECT_EQ(entry(kImporterSelectorGetIndexedFileType, nullptr,
                  reinterpret_cast<void*>(intptr_t(-1)), nullptr),
            kImporterErrorNoMoreFormats);
  EXPECT_EQ(entry(kImporterSelectorShutdown, nullptr, nullptr, nullptr), kImporterErrorNone);
}

// One file opened through the entry as the host's instance does it.
class OpenedFile {
 public:
  // A constructor can't return the answer, so it is kept in mAnswer for the test to check first.
  // The path is stored as a member because the records sent later point into it.
  OpenedFile(ImporterEntryFunc inEntry, const std::filesystem::path& inPath)
      : mEntry(inEntry), mPath(Pilvart::UTF8to16(inPath.string())) {
    mAnswer = Open(false);
  }
  // A refused open leaves mPrivateData null and so has nothing to close. Otherwise the instance is
  // closed even when a test stops early at a failed ASSERT.
  ~OpenedFile() {
    if (mPrivateData) mEntry(kImporterSelectorCloseFile, nullptr, &mFileRef, mPrivateData);
  }
  // The file reference goes in twice: by value in the record, and by address so that the plug-in
  // can store a new one. On a reopen the private data of the first open goes along, and the
  // plug-in is expected to keep using it.
  int32_t Open(bool inReopen) {
    ImporterOpenRecord record{};
    record.filePath = mPath.c_str();
    record.fileRef = mFileRef;
    record.privateData = mPrivateData;
    record.reopen = inReopen ? 1 : 0;
    const int32_t answer = mEntry(kImporterSelectorOpenFile, nullptr, &mFileRef, &record);
    // A failed reopen keeps the earlier private data, so the destructor still closes that
    // instance.
    if (answer == kImporterErrorNone) mPrivateData = record.privateData;
    return answer;
  }
  int32_t Quiet() { return mEntry(kImporterSelectorQuietFile, nullptr, &mFileRef, mPrivateData); }
  // The record is cleared first, so no value of an earlier query can pass for a fresh answer. This
  // also sets the stream group index to 0, the one group the plug-in describes.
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
    // 7.0 lies outside the usual sample range of -1 to 1, so a sample the plug-in left alone can
    // be told from silence it wrote.
    outData.assign(size_t(inChannels), std::vector<float>(size_t(inFrames), 7.0f));
    std::vector<float*> channels;
    // The request carries bare pointers into outData, so the vectors must not be resized before
    // the call returns.
    for (auto& channel : outData) channels.push_back(channel.data());
    ImporterAudioRequest request{};
    request.position = inPosition;
    request.frameCount = inFrames;
    request.channels = channels.data();
    request.privateData = mPrivateData;
    // Reads take the file reference by value in the pointer argument, where open, quiet and close
    // take its address.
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
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can call mEntry
    // without checking it again.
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
  // Two rows don't map one to one: 64-bit float is reported as 32-bit float, and u-law as
  // compressed. The name with the bytes c3 a4 holds a two-byte UTF-8 character, so the path
  // conversion is tried with more than ASCII.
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
    // The same 1234 is expected for 1 channel and for 16, so the duration counts frames and not
    // single samples.
    EXPECT_EQ(1234, int64_t(info.audioDuration));
    EXPECT_EQ(0x4, int32_t(info.audioValue));
    EXPECT_EQ(1, int(info.canBeQuieted));
    // One group only.
    info.streamGroupIndex = 1;
    // The copy keeps the private data of the first query and differs from a valid request in its
    // group index. The access record is blank, so the refusal has to come without a path.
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
  // Without a layout the channel count decides: 1, 2, 6 and 16 are accepted; 3, 4, 8 and 17 are
  // not. A layout stored in the file can overrule an accepted count, as the centre and
  // low-frequency pair does for two channels.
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
    // The extensible WAVE header has a speaker mask, which the plain one lacks; without it the
    // layout below could not be stored.
    info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, out) << sf_strerror(nullptr);
    if (c.mMap) {
      // The size is in bytes, not entries: six channels make 24 with a four-byte int. libsndfile
      // answers SF_TRUE when it could take over the map.
      ASSERT_EQ(SF_TRUE, sf_command(out, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(c.mMap),
                                    int(sizeof(int) * size_t(c.mChannels))));
    }
    std::vector<float> frames(size_t(c.mChannels) * 100, 0.25f);
    ASSERT_EQ(100, sf_writef_float(out, frames.data(), 100));
    // Closing completes the header and flushes the samples, so it must come before the plug-in
    // opens the file.
    sf_close(out);
    OpenedFile file(mEntry, path);
    EXPECT_EQ(c.mAnswer, file.mAnswer);
    // Private data must be there exactly when the open succeeded; a refused file must not leave an
    // instance behind that nobody would close.
    EXPECT_EQ(c.mAnswer == kImporterErrorNone, file.mPrivateData != nullptr);
  }
}

// Every 16-bit value, both ends included, in every channel layout the reads spread
// differently, and past the plug-in's decoding step; other sample formats beside them.
TEST_F(AudioFileImporterFiles, ReadsGiveTheLibrarysOwnSamplesOfEveryFormat) {
  struct Case {
    const char* mName;
    int mFormat;
    int mChannels;
  };
  const Case cases[] = {
      {"s16 mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
      {"s16 stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
      {"s16 5.1.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6},
      {"s16 big-endian.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2},
      {"s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
      {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2},
  };
  // More than the 65536 frames that a mono file needs to hold every 16-bit value once.
  constexpr int32_t kFrames = 70000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const auto path = mFolder / c.mName;
    SF_INFO info{};
    info.channels = c.mChannels;
    info.samplerate = 48000;
    info.format = c.mFormat;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, out) << sf_strerror(nullptr);
    std::vector<short> frames(size_t(c.mChannels) * kFrames);
    // 7 is odd, so 65536 consecutive indices run through all 65536 values in a scattered order.
    // Index 0 gives -32768, index 1 gives -32761, and index 37449 gives 262143 % 65536 - 32768 =
    // 32767. The largest product, with six channels, stays below three million and fits an int.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = short(int(i * 7) % 65536 - 32768);
    ASSERT_EQ(kFrames, sf_writef_short(out, frames.data(), kFrames));
    sf_close(out);
    // The reference is read back from the file and not taken from the written values, because
    // formats such as 8-bit can't hold those exactly.
    const auto expected = OstravinTest::ReadPlanar(path);
    ASSERT_EQ(size_t(c.mChannels), expected.size());

    OpenedFile file(mEntry, path);
    ASSERT_EQ(kImporterErrorNone, file.mAnswer);
    std::vector<std::vector<float>> data;
    // Read from a position, so that the first frames come after a seek.
    ASSERT_EQ(kImporterErrorNone,
              file.Read(kImporterSelectorImportAudio, 3, c.mChannels, kFrames, data));
    for (int ch = 0; ch < c.mChannels; ++ch) {
      SCOPED_TRACE(ch);
      // The read asked for 70000 frames from frame 3, but just 69997 are left. Those must match
      // exactly, and the last three must be zeros, not the 7.0 the buffer was filled with.
      const std::vector<float> want(expected[size_t(ch)].begin() + 3, expected[size_t(ch)].end());
      EXPECT_TRUE(std::equal(want.begin(), want.end(), data[size_t(ch)].begin()));
      EXPECT_EQ(0.0f, data[size_t(ch)][kFrames - 1]);  // beyond the end
    }
  }
}

TEST_F(AudioFileImporterFiles, QuietFilesAreReopenedAndReadOnAndNothingIsDeleted) {
  const auto path = mFolder / "take.wav";
  ASSERT_TRUE(OstravinTest::WriteRampFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 5000));
  const auto expected = OstravinTest::ReadPlanar(path);
  OpenedFile file(mEntry, path);
  ASSERT_EQ(kImporterErrorNone, file.mAnswer);
  std::vector<std::vector<float>> data;
  // This selector sets where the following reads begin, here at frame 0, and delivers no samples
  // even though ten frames are requested.
  ASSERT_EQ(kImporterErrorNone, file.Read(kImporterSelectorImportAudioSequential, 0, 2, 10, data));
  EXPECT_EQ(7.0f, data[0][0]);  // a restart reads nothing
  // Continues from the position set above, so index 99 of the buffer is frame 99 of the file.
  ASSERT_EQ(kImporterErrorNone, file.Read(kImporterSelectorImportAudioNext, 0, 2, 100, data));
  EXPECT_EQ(expected[1][99], data[1][99]);

  // Remembered to show that the reopen revives the same instance instead of making a second one.
  void* const instanceData = file.mPrivateData;
  EXPECT_EQ(kImporterErrorNone, file.Quiet());
  ASSERT_EQ(kImporterErrorNone, file.Open(true));
  EXPECT_EQ(instanceData, file.mPrivateData);
  // Position -1 means to go on where the last read ended. That was after frame 99, so this read
  // gives frames 100 to 199, which shows that the position outlives the quiet and the reopen.
  ASSERT_EQ(kImporterErrorNone, file.Read(kImporterSelectorImportAudio, -1, 2, 100, data));
  EXPECT_EQ(expected[0][100], data[0][0]);
  EXPECT_EQ(expected[1][199], data[1][99]);
  // Ten of the twenty frames exist: index 9 is frame 4999, the last, and index 10 must already be
  // silence.
  ASSERT_EQ(kImporterErrorNone, file.Read(kImporterSelectorImportAudio, 4990, 2, 20, data));
  EXPECT_EQ(expected[0][4999], data[0][9]);
  EXPECT_EQ(0.0f, data[0][10]);

  // A negative frame count, and after it a null request, must be answered with an error before any
  // channel pointer is used; this record has none.
  ImporterAudioRequest bad{};
  bad.privateData = file.mPrivateData;
  bad.frameCount = -1;
  EXPECT_EQ(kImporterErrorUnsupported,
            mEntry(kImporterSelectorImportAudio, nullptr, nullptr, &bad));
  EXPECT_EQ(kImporterErrorUnsupported,
            mEntry(kImporterSelectorImportAudio, nullptr, nullptr, nullptr));
  // Refusing the selector is not enough, so the file is also looked up on disk afterwards.
  EXPECT_EQ(kImporterErrorUnsupported,
            mEntry(kImporterSelectorDeleteFile, nullptr, nullptr, nullptr));
  EXPECT_TRUE(std::filesystem::exists(path));

  // A file that changed its layout while quiet is not read as the old one.
  EXPECT_EQ(kImporterErrorNone, file.Quiet());
  // Rate, length and sample format stay as they were and just the channel count goes from two to
  // one, so that alone must make the reopen fail.
  ASSERT_TRUE(OstravinTest::WriteRampFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 5000));
  EXPECT_EQ(kImporterErrorUnsupportedFileType, file.Open(true));
}

}  // namespace

namespace {

// The file-access record the host sends with selectors 42, 43 and 44.
struct Access {
  // The record points into mPath, so an Access is handed on by address; a copy would still point
  // at the string of the one it was copied from. With no file reference in the record, the plug-in
  // has to work from the path.
  explicit Access(const std::filesystem::path& inPath) : mPath(Pilvart::UTF8to16(inPath.string())) {
    mRecord.filePath = mPath.c_str();
    mRecord.fileRef = kImporterNoFileRef;
  }
  std::u16string mPath;
  ImporterFileAccessRecord mRecord{};
};

struct Progress {
  int32_t mCalls = 0;
  int32_t mStopAt = -1;  // the call that answers 0
  // Static, so that it fits a plain function pointer; the object comes back through the user
  // argument.
  static int32_t Report(int32_t, int32_t, void* inUser) {
    auto* self = static_cast<Progress*>(inUser);
    // Calls are counted from 0, so mStopAt = 1 stops at the second report, and -1 is never
    // reached.
    return self->mCalls++ == self->mStopAt ? 0 : 1;
  }
};

}  // namespace

TEST_F(AudioFileImporterFiles, TrimHoldsExactlyTheRangeAndStaysWithinItsSize) {
  struct Case {
    const char* mName;
    int mFormat;
    int mChannels;
  };
  const Case cases[] = {
      {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
      {"s24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2},
      {"s16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 6},
  };
  constexpr int kRate = 48000;
  // With a scale equal to the rate and a sample size of 1, one unit is one frame: the trim covers
  // frames 12345 to 52344.
  constexpr int64_t kFrames = 100000, kIn = 12345, kDuration = 40000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const auto source = mFolder / c.mName;
    const auto trimmed = mFolder / (std::string("trimmed ") + c.mName);
    ASSERT_TRUE(OstravinTest::WriteRampFile(source, c.mFormat, c.mChannels, kRate, kFrames));
    Access access(source);

    // In point and duration stay 0, which asks for the size of the whole file. The -1 is no
    // possible file size, so an answer that was never written shows up.
    ImporterCalcSizeRecord whole{};
    whole.size = -1;
    whole.scale = kRate;
    whole.sampleSize = 1;
    ASSERT_EQ(kImporterErrorNone,
              mEntry(kImporterSelectorCalcSize, nullptr, &whole, &access.mRecord));
    EXPECT_EQ(int64_t(std::filesystem::file_size(source)), int64_t(whole.size));

    ImporterCalcSizeRecord part = whole;
    part.size = -1;
    part.inPoint = int32_t(kIn);
    part.duration = int32_t(kDuration);
    ASSERT_EQ(kImporterErrorNone,
              mEntry(kImporterSelectorCalcSize, nullptr, &part, &access.mRecord));

    const std::u16string destination = Pilvart::UTF8to16(trimmed.string());
    ImporterTrimFileRecord trim{};
    trim.inPoint = int32_t(kIn);
    trim.duration = int32_t(kDuration);
    trim.destinationPath = destination.c_str();
    trim.scale = kRate;
    trim.sampleSize = 1;
    Progress progress;
    trim.progress = &Progress::Report;
    trim.progressUser = &progress;
    ASSERT_EQ(kImporterErrorNone,
              mEntry(kImporterSelectorTrimFile, nullptr, &access.mRecord, &trim));
    EXPECT_GT(progress.mCalls, 0);

    // Both files go through the same reader, so the samples can be compared for equality without a
    // tolerance.
    const auto all = OstravinTest::ReadPlanar(source);
    const auto range = OstravinTest::ReadPlanar(trimmed);
    ASSERT_EQ(all.size(), range.size());
    for (size_t ch = 0; ch < all.size(); ++ch) {
      ASSERT_EQ(size_t(kDuration), range[ch].size());
      EXPECT_TRUE(std::equal(range[ch].begin(), range[ch].end(), all[ch].begin() + kIn))
          << "channel " << ch;
    }
    // The promised size is an upper bound for each format. FLAC's size depends on how well the
    // samples compress, while the uncompressed formats must meet the promise to the byte.
    EXPECT_LE(int64_t(std::filesystem::file_size(trimmed)), int64_t(part.size));
    if ((c.mFormat & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC) {
      EXPECT_EQ(int64_t(std::filesystem::file_size(trimmed)), int64_t(part.size));
    }
  }
}

TEST_F(AudioFileImporterFiles, TrimCheckClampsToTheFile) {
  const auto source = mFolder / "clamp.wav";
  ASSERT_TRUE(OstravinTest::WriteRampFile(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 1000));
  Access access(source);
  struct Case {
    int32_t mIn, mDuration;
    int32_t mAnswer, mNewIn, mNewDuration;
    int32_t mSampleSize = 1;
  };
  constexpr int32_t kHuge = INT32_MAX;
  // The file has 1000 frames. 900 + 500 passes the end, so 100 remain. A start of -50 moves to 0
  // but keeps its full duration of 100 instead of losing the 50 before the start. A start at 1000
  // leaves nothing to trim and is refused.
  const Case cases[] = {
      {100, 200, kImporterErrorNone, 100, 200},             // inside: unchanged
      {900, 500, kImporterErrorNone, 900, 100},             // past the end: cut at the end
      {-50, 100, kImporterErrorNone, 0, 100},               // before the start
      {1000, 10, kImporterTrimErrorCannotCheck, 1000, 10},  // nothing left
      // units times size times rate pass 64 bits: still far past the end
      {kHuge, 10, kImporterTrimErrorCannotCheck, kHuge, 10, kHuge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mIn);
    ImporterCheckTrimRecord check{};
    // The new values start out equal to the requested ones, so the refused rows also show that the
    // plug-in left them unchanged.
    check.inPoint = check.newInPoint = c.mIn;
    check.duration = check.newDuration = c.mDuration;
    check.scale = 8000;
    check.sampleSize = c.mSampleSize;
    EXPECT_EQ(c.mAnswer, mEntry(kImporterSelectorCheckTrim, nullptr, &check, &access.mRecord));
    EXPECT_EQ(c.mNewIn, int32_t(check.newInPoint));
    EXPECT_EQ(c.mNewDuration, int32_t(check.newDuration));
  }
}

TEST_F(AudioFileImporterFiles, StoppedOrImpossibleTrimsLeaveNoFile) {
  const auto source = mFolder / "long.wav";
  ASSERT_TRUE(
      OstravinTest::WriteRampFile(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 200000));
  Access access(source);
  const auto target = mFolder / "out.wav";
  const std::u16string destination = Pilvart::UTF8to16(target.string());
  struct Case {
    const char* mName;
    int32_t mIn, mDuration, mStopAt, mAnswer;
  };
  // The first row needs a range long enough for a second progress report, the one that stops it.
  // In the second, 150000 + 100000 passes the 200000 frames: a trim refuses such a range, where
  // the trim check would shorten it.
  const Case cases[] = {
      {"stopped by its progress", 0, 150000, 1, kImporterErrorCancelled},
      {"past the end", 150000, 100000, -1, kImporterTrimErrorNotPossible},
      {"empty", 10, 0, -1, kImporterTrimErrorNotPossible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    ImporterTrimFileRecord trim{};
    trim.inPoint = c.mIn;
    trim.duration = c.mDuration;
    trim.destinationPath = destination.c_str();
    trim.scale = 44100;
    trim.sampleSize = 1;
    Progress progress;
    progress.mStopAt = c.mStopAt;
    trim.progress = &Progress::Report;
    trim.progressUser = &progress;
    EXPECT_EQ(c.mAnswer, mEntry(kImporterSelectorTrimFile, nullptr, &access.mRecord, &trim));
    // The whole folder is listed, not just the target looked up, so a partial file left under some
    // temporary name is found too.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"long.wav"}, left);
  }
}
