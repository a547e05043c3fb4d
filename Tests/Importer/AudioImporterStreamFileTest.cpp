// Samples of real audio files read through the host: a local module over the audio file
// importer, an importer's stream set-up and its audio stream, compared with what libsndfile
// reads from the same file directly.

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Importer/AudioImporterStream.h"
#include "ImporterTestSupport.h"
#include "PlanarBuffer.h"
#include "Support/AudioFiles.h"

namespace {

using OstravinTest::ImporterTest;
using OstravinTest::PlanarBuffer;
using OstravinTest::TestFileImporter;
using OstravinTest::TestFileImporterRef;

// Frames per sequential read; the ranges tested below are also placed around multiples of it.
constexpr int32_t kBlockFrames = 65536;

// "" when the buffer holds the expected frames from inStart on (zeros outside the file),
// else where the first difference is.
std::string Compare(const std::vector<std::vector<float>>& inExpected, const PlanarBuffer& inBuffer,
                    int64_t inStart) {
  const auto& data = inBuffer.Data();
  // Checked first because the loop indexes the expected channels by the buffer's channel numbers.
  if (data.size() != inExpected.size()) return "channel count";
  for (size_t c = 0; c < data.size(); ++c) {
    const auto& expected = inExpected[c];
    for (size_t f = 0; f < data[c].size(); ++f) {
      const int64_t frame = inStart + int64_t(f);
      const float want =
          frame >= 0 && frame < int64_t(expected.size()) ? expected[size_t(frame)] : 0.0f;
      // Exact comparison without a tolerance: the host must pass on the very values that
      // libsndfile delivers.
      if (data[c][f] != want)
        return "channel " + std::to_string(c) + " frame " + std::to_string(frame) + ": " +
               std::to_string(data[c][f]) + " for " + std::to_string(want);
    }
  }
  return "";
}

// Adds to the importer fixture a module over the audio file importer, and Import, which takes a
// file from its path to a stream ready for reading.
class AudioFileStream : public ImporterTest {
 protected:
  void SetUp() override {
    ImporterTest::SetUp();
    mAudioModule = OstravinTest::MakeModule("AudioFileImporter");
  }

  std::filesystem::path File(const std::string& inName) { return mMediaDir / inName; }

  // An importer over the audio file importer with its one stream group set up; the result
  // of the first step that failed, else 0.
  ZNK::Result Import(const std::filesystem::path& inPath, TestFileImporterRef& outImporter,
                     ML::AudioImporterStreamRef& outStream) {
    outImporter = TestFileImporter::Create(mAudioModule, Pilvart::UTF8to16(inPath.string()));
    // Negative results are failures. outImporter is already set at this point, so the caller holds
    // an importer even when opening failed.
    if (outImporter->mOpenResult < 0) return outImporter->mOpenResult;
    bool more = false, multiple = false;
    MF::BinaryData privateData;
    // Sets up group 0 and no other; whether more groups were announced is not looked at.
    const ZNK::Result result = outImporter->SetUpGroup(0, more, multiple, privateData);
    if (result < 0) return result;
    // A missing audio stream leaves the reference null, which the next line turns into a failure
    // result.
    outStream = ML::AudioImporterStreamRef(outImporter->GetStream(BE::kMediaType_Audio, 0));
    return outStream ? 0 : ML::kMLResult_Failed;
  }

  // Descriptors of this process open on files of the media folder.
  int OpenMediaFiles() {
    int count = 0;
    // The links under /proc/self/fd hold resolved paths, so the folder must be resolved too or a
    // symlink in its path would defeat the prefix match.
    const std::string folder = std::filesystem::canonical(mMediaDir).string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const auto target = std::filesystem::read_symlink(entry.path(), error);
      // Links that cannot be read are skipped, as a descriptor may be gone by now. Two descriptors
      // on one file count as two.
      if (!error && target.string().rfind(folder, 0) == 0) ++count;
    }
    return count;
  }

  ZNK::InterfaceRef<ML::LocalImporterModule> mAudioModule;
  // Empty data passed as the first argument of the fixture's stream reads; what SetUpGroup returns
  // as private data is not kept.
  const MF::BinaryData mNoData;
};

// One file to write: mFormat joins a libsndfile container and sample encoding, and mSampleType is
// what the stream should then report.
struct FileCase {
  const char* mName;
  int mFormat;
  int mChannels;
  int mRate;
  int32_t mSampleType;  // MF::AudioSampleType
};

TEST_F(AudioFileStream, SamplesEqualWhatTheLibraryReadsDirectly) {
  const FileCase cases[] = {
      {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, MF::kAudioSampleType_16BitInt},
      {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, MF::kAudioSampleType_24BitInt},
      {"surround.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6, 48000, MF::kAudioSampleType_32BitFloat},
      {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, MF::kAudioSampleType_16BitInt},
      {"surround.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 6, 48000, MF::kAudioSampleType_24BitInt},
      {"mono.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 48000, MF::kAudioSampleType_24BitInt},
      {"stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, 44100, MF::kAudioSampleType_32BitFloat},
      {"surround.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 6, 44100, MF::kAudioSampleType_16BitInt},
  };
  // 139072 frames: two whole blocks and a partial one of 8000, so block edges and the file's end
  // fall in different places.
  const int64_t frames = 2 * kBlockFrames + 8000;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const auto path = File(c.mName);
    ASSERT_TRUE(OstravinTest::WriteRampFile(path, c.mFormat, c.mChannels, c.mRate, frames));
    const auto expected = OstravinTest::ReadPlanar(path);
    ASSERT_EQ(size_t(frames), expected.at(0).size());

    TestFileImporterRef importer;
    ML::AudioImporterStreamRef stream;
    ASSERT_EQ(0, Import(path, importer, stream));
    const ZNK::FrameRate rate(double(c.mRate));
    EXPECT_EQ(c.mChannels, stream->GetChannelCount());
    // The expected channel type is 0 for mono, 1 for stereo and 2 for six channels.
    EXPECT_EQ(c.mChannels == 2 ? 1 : c.mChannels == 6 ? 2 : 0, stream->GetChannelType());
    EXPECT_EQ(c.mSampleType, stream->GetSampleType());
    // Times are frame counts at the sample rate, so the duration must match to the frame.
    EXPECT_EQ(ZNK::Time(frames, rate), stream->GetDuration());
    EXPECT_TRUE(stream->CanReadThrough());

    struct Range {
      int64_t mStart;
      int32_t mFrames;
    };
    // In order: across the first block edge (65436 to 65635), the last frame of block two with the
    // first of block three, a single frame, 50 real frames then 150 zeros, a read wholly past the
    // end, and one real frame followed by 65535 zeros.
    std::vector<Range> ranges = {{kBlockFrames - 100, 200},
                                 {2 * kBlockFrames - 1, 2},
                                 {0, 1},
                                 {frames - 50, 200},
                                 {frames, 10},
                                 {frames - 1, kBlockFrames}};
    // Seeding from the case's own numbers, 44101 for mono.wav, repeats the same random sequence on
    // each run.
    std::mt19937 random(uint32_t(c.mRate + c.mChannels));
    for (int i = 0; i < 12; ++i)
      ranges.push_back({std::uniform_int_distribution<int64_t>(0, frames - 1)(random),
                        std::uniform_int_distribution<int32_t>(1, 5000)(random)});
    for (const Range& range : ranges) {
      PlanarBuffer buffer(c.mChannels, range.mFrames);
      ASSERT_EQ(0, stream->Read(mNoData, buffer.View(), ZNK::Time(range.mStart, rate)));
      EXPECT_EQ("", Compare(expected, buffer, range.mStart)) << "read at " << range.mStart;
    }

    // From the start in blocks, past the end.
    for (int64_t at = 0; at < frames + kBlockFrames; at += kBlockFrames) {
      // Four blocks are read, at 0, 65536, 131072 and 196608. The third holds 8000 real frames and
      // 57536 zeros, the fourth zeros alone.
      PlanarBuffer buffer(c.mChannels, kBlockFrames);
      // ReadNext is given no position, so the order of calls decides which frames arrive. The flag
      // is true for the first block, which must start at frame 0 although the reads above left off
      // elsewhere.
      ASSERT_EQ(0, stream->ReadNext(mNoData, buffer.View(), at == 0));
      EXPECT_EQ("", Compare(expected, buffer, at)) << "sequential block at " << at;
    }
  }
}

// Importers' instances are quieted and reopened under the readers as the most recently
// used set moves; every read must still see its own file's frames.
TEST_F(AudioFileStream, SixteenThreadsReadFromAHundredImportersAtOnce) {
  // The last column is 0 because this test does not look at sample types.
  const FileCase files[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0},
      {"b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 44100, 0},
      {"c.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 6, 48000, 0},
      {"d.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 0},
  };
  const int64_t frames = 30000;
  // Indexed by file, then channel, then frame; filled before the threads start and just read by
  // them.
  std::vector<std::vector<std::vector<float>>> expected;
  for (const FileCase& f : files) {
    ASSERT_TRUE(
        OstravinTest::WriteRampFile(File(f.mName), f.mFormat, f.mChannels, f.mRate, frames));
    expected.push_back(OstravinTest::ReadPlanar(File(f.mName)));
  }
  struct Opened {
    TestFileImporterRef mImporter;
    ML::AudioImporterStreamRef mStream;
    size_t mFile;
  };
  std::vector<Opened> opened(100);
  for (size_t i = 0; i < opened.size(); ++i) {
    // Deals the files out in turn, 25 importers to each: importer 5 gets file 1, b.flac.
    opened[i].mFile = i % std::size(files);
    ASSERT_EQ(0,
              Import(File(files[opened[i].mFile].mName), opened[i].mImporter, opened[i].mStream));
  }

  // Most of them are quiet: the reads below reopen them.
  const int openFiles = OpenMediaFiles();
  // More than zero shows that the count does find open media files; without that the upper limit
  // would prove nothing.
  EXPECT_GT(openFiles, 0);
  // A hundred importers that each kept a file open would go far beyond this limit.
  EXPECT_LT(openFiles, 20);

  // The threads just count, and the main thread judges the totals after joining them.
  std::atomic<int> mismatches{0}, failures{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 16; ++t) {
    // The thread number is copied because the loop changes it while threads start; the rest is
    // shared by reference and outlives the joins.
    threads.emplace_back([&, t] {
      std::mt19937 random(t + 1);
      for (int i = 0; i < 60; ++i) {
        // Picks are independent, so several threads may read through the same stream at once.
        const Opened& one = opened[random() % opened.size()];
        const FileCase& file = files[one.mFile];
        // The start may equal the file's length, and a read may run up to 3000 frames past it;
        // Compare expects zeros there.
        const int64_t start = std::uniform_int_distribution<int64_t>(0, frames)(random);
        const int32_t count = std::uniform_int_distribution<int32_t>(1, 3000)(random);
        PlanarBuffer buffer(file.mChannels, count);
        const ZNK::Time at(start, ZNK::FrameRate(double(file.mRate)));
        if (one.mStream->Read(MF::BinaryData(), buffer.View(), at) != 0)
          ++failures;
        else if (!Compare(expected[one.mFile], buffer, start).empty())
          ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(0, mismatches.load());
}

void WriteBytes(const std::filesystem::path& inPath, const std::string& inBytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // anyone opens it.
  std::ofstream(inPath, std::ios::binary) << inBytes;
}

std::string ReadBytes(const std::filesystem::path& inPath) {
  std::ifstream file(inPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Offset of a RIFF chunk's size field, or npos.
size_t ChunkSizeAt(const std::string& inBytes, const char* inID) {
  // The search starts after the 12-byte RIFF header, and the four bytes of the chunk's name are
  // skipped: a name found at 36 gives 40.
  const size_t at = inBytes.find(inID, 12);
  return at == std::string::npos ? at : at + 4;
}

TEST_F(AudioFileStream, BadFilesFailClearlyOrReadOnlyWhatTheyHold) {
  const int64_t frames = 1000;
  const auto good = File("good.wav");
  ASSERT_TRUE(
      OstravinTest::WriteRampFile(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, frames));
  const std::string wav = ReadBytes(good);
  const auto whole = OstravinTest::ReadPlanar(good);
  const size_t dataSize = ChunkSizeAt(wav, "data");
  ASSERT_NE(std::string::npos, dataSize);

  std::string liar = wav;
  // Far more than the 4000 bytes really there, which are 1000 frames of two 16-bit channels. The
  // size field alone is overwritten.
  const uint32_t claimed = 1000000;
  std::memcpy(liar.data() + dataSize, &claimed, sizeof claimed);
  std::string garbage(5000, '\0');
  // A fixed seed keeps the garbage the same on every run.
  std::mt19937 random(3);
  for (char& byte : garbage) byte = char(random());

  struct Case {
    const char* mName;
    std::string mBytes;  // written unless the case is a directory
    bool mDirectory;
    int64_t mTrueFrames;  // -1: must fail
  };
  // The first case keeps 1001 bytes of samples: at 4 bytes a frame that is 250 whole frames, and
  // the odd byte must not become a frame. The second ends before the samples begin, so nothing can
  // be read.
  const Case cases[] = {
      {"truncated mid-frame.wav", wav.substr(0, dataSize + 4 + 1001), false, 250},
      {"truncated in the header.wav", wav.substr(0, 30), false, -1},
      {"garbage.wav", garbage, false, -1},
      {"garbage.flac", garbage, false, -1},
      {"garbage.aiff", garbage, false, -1},
      {"flac header then garbage.flac", "fLaC" + garbage, false, -1},
      {"zero length.wav", "", false, -1},
      {"claims more than it holds.wav", liar, false, frames},
      {"x.wav", "", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const auto path = File(c.mName);
    if (c.mDirectory)
      std::filesystem::create_directory(path);
    else
      WriteBytes(path, c.mBytes);
    TestFileImporterRef importer;
    ML::AudioImporterStreamRef stream;
    const ZNK::Result result = Import(path, importer, stream);
    if (c.mTrueFrames < 0) {
      // Every unreadable case, the directory included, must give this one result and not just some
      // failure.
      EXPECT_EQ(ML::kMLResult_UnsupportedFileType, result);
      continue;
    }
    ASSERT_EQ(0, result);
    const ZNK::FrameRate rate(48000.0);
    // The duration must follow the frames present: 1000 for the file whose header claims enough
    // bytes for 250000.
    EXPECT_EQ(ZNK::Time(c.mTrueFrames, rate), stream->GetDuration());
    // What the file holds, then zeros: never bytes from beyond it.
    std::vector<std::vector<float>> expected = whole;
    // Cuts the good file's samples to what the damaged file still holds, so Compare wants zeros
    // from there on.
    for (auto& channel : expected) channel.resize(size_t(c.mTrueFrames));
    // Asks for more than any case holds: at least 3000 of the 4000 frames must come back as zeros.
    PlanarBuffer buffer(2, 4000);
    ASSERT_EQ(0, stream->Read(mNoData, buffer.View(), ZNK::Time(0, rate)));
    EXPECT_EQ("", Compare(expected, buffer, 0));
  }
}

}  // namespace
