/*
 * Measures how long small audio reads take through the import and project model path, and supplies
 * the input file itself. CreateTestSuite registers the timed case together with EnsureTestFile as
 * the suite's preparation. Both find the file through GetTestFilePath, so the writer and the
 * reader agree on its place. Test_AudioRender imports the file, builds a media from it, takes the
 * source of its first audio stream and reads that from start to end in repeated passes.
 */
#include "TestCode/ImporterTests.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "AR/IAudioSource.h"
#include "BE/ProjectModel.h"
#include "ChannelType.h"
#include "Importer/ImporterFactory.h"
#include "MF/PixelAspectRatio.h"
#include "Win/Threads.h"
#include "ZNK/Application.h"
#include "ZNK/PathUtils.h"
#include "ZNK/ProfilingSampler.h"

namespace ML {

namespace {

const char kSource[] = "ImporterTests";
const char kFunction[] = "ML::ImporterTests::Test_AudioRender";
constexpr uint32_t kPieceFrames = 64;
// The sampler is reset after the first pass, so nine passes count.
constexpr int kPasses = 10;

// Restores the calling thread's priority however the passes end.
class ScopedPriority {
 public:
  explicit ScopedPriority(int32_t inPriority) {
    Win::SetThreadPriority(Win::GetCurrentThread(), inPriority);
  }
  ~ScopedPriority() { Win::SetThreadPriority(Win::GetCurrentThread(), Win::kThreadPriorityNormal); }
  // A copy would set the priority back when it ends, while the original's scope still runs.
  ScopedPriority(const ScopedPriority&) = delete;
  ScopedPriority& operator=(const ScopedPriority&) = delete;
};

// Low byte first: 48,000 in 4 bytes becomes 80 BB 00 00. inBytes may be at most 4, as shifting a
// 32-bit value further is undefined.
void PutLE(std::vector<uint8_t>& ioBytes, uint32_t inValue, int inBytes) {
  for (int i = 0; i < inBytes; ++i) ioBytes.push_back(uint8_t(inValue >> (8 * i)));
}

}  // namespace

ZNK::TestSuite* ImporterTests::CreateTestSuite() {
  auto* suite = new ZNK::TestSuite(kSuiteName);
  suite->AddTestCase(
      std::make_unique<ZNK::TestCase<ImporterTests>>(kAudioRenderName, &Test_AudioRender));
  suite->SetPreparation(&EnsureTestFile);
  return suite;
}

ZNK::TestSuite* ImporterTests::GetTestSuite() {
  // Kept for the life of the process: the registry holds it without owning it.
  static ZNK::TestSuite* sSuite = CreateTestSuite();
  return sSuite;
}

Pilvart::UTF16String ImporterTests::TestFilePathFor(const Pilvart::UTF16String& inApplicationPath) {
  std::vector<size_t> separators;
  for (size_t i = 0; i < inApplicationPath.size(); ++i)
    if (inApplicationPath[i] == u'/') separators.push_back(i);
  // A program too close to the root looks in its own folder.
  const size_t keep = separators.size() >= 3 ? separators[separators.size() - 3] + 1
                      : separators.empty()   ? 0
                                             : separators.back() + 1;
  // /a/b/c/prog gives /a/TestFiles/Test.wav, while /b/prog has only two separators and gives
  // /b/TestFiles/Test.wav. Without a separator the path is relative.
  return inApplicationPath.substr(0, keep) + u"TestFiles/Test.wav";
}

Pilvart::UTF16String ImporterTests::GetTestFilePath() {
  // An empty or relative setting is ignored, and the program's own path decides.
  if (const char* folder = std::getenv("OSTRAVIN_TEST_FILES"); folder && folder[0] == '/') {
    Pilvart::UTF16String path = ZNK::PathUtils::FromOSPath(folder);
    if (path.back() != u'/') path += u'/';
    return path + u"Test.wav";
  }
  return TestFilePathFor(ZNK::Application::Instance().GetApplicationPath());
}

bool ImporterTests::WriteTestFile(const std::string& inPath) {
  constexpr uint32_t kRate = 48000, kChannels = 2, kFrames = 2 * kRate;
  const uint32_t dataBytes = kFrames * kChannels * 2;
  std::vector<uint8_t> bytes;
  bytes.reserve(44 + dataBytes);
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus 384,000 bytes of
  // samples.
  PutLE(bytes, 36 + dataBytes, 4);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLE(bytes, 16, 4);
  PutLE(bytes, 1, 2);  // integer PCM
  PutLE(bytes, kChannels, 2);
  PutLE(bytes, kRate, 4);
  // Bytes per second, 192,000; the next value is the bytes per frame, 4.
  PutLE(bytes, kRate * kChannels * 2, 4);
  PutLE(bytes, kChannels * 2, 2);
  PutLE(bytes, 16, 2);
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  PutLE(bytes, dataBytes, 4);
  for (uint32_t f = 0; f < kFrames; ++f)
    for (uint32_t c = 0; c < kChannels; ++c) {
      // 440 Hz on channel 0 and 880 Hz on channel 1, at a quarter of full scale, so samples stay
      // within 8,192 either way and fit 16 bits.
      const double tone = 0.25 * std::sin(2 * M_PI * (440.0 * (c + 1)) * f / kRate);
      // The step through int16_t keeps negative samples in two's complement: -1 is written as FF
      // FF.
      PutLE(bytes, uint16_t(int16_t(std::lround(tone * 32767))), 2);
    }
  FILE* file = std::fopen(inPath.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the test so that the file is closed even after a short write, and data
  // that cannot be flushed at closing counts as a failure.
  return std::fclose(file) == 0 && written;
}

bool ImporterTests::EnsureTestFile(std::string& outMessage) {
  const std::filesystem::path path(Pilvart::UTF16to8(GetTestFilePath()));
  // With an error code these calls report trouble without throwing. A folder that cannot be made
  // shows up when the file in it cannot be opened.
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) return true;
  std::filesystem::create_directories(path.parent_path(), error);
  if (WriteTestFile(path.string())) return true;
  outMessage = "cannot write the test file " + path.string();
  return false;
}

void ImporterTests::Test_AudioRender(ZNK::TestContext& ioContext) {
  ZNK::ProfilingSampler sampler(50000);
  ZNK::InterfaceRef<ImporterFactory> factory = ImporterFactory::Create();
  const Pilvart::UTF16String path = GetTestFilePath();

  BE::MediaInfoRef mediaInfo;
  MF::BinaryData privateData;
  ImporterPreferences preferences;
  bool flag = false;
  const ZNK::Result imported = factory->CreateMediaInfo(
      path, ZNK::kFrameRate_VideoNTSC, ZNK::kFrameRate_Audio32000,
      ZNK::ParamRect<ZNK::CRect>(0, 0, 640, 480), MF::kPixelAspectRatio_Square, false, flag,
      mediaInfo, privateData, preferences, true);
  if (imported < 0 || !mediaInfo) {
    ioContext.TraceOut() << "The test file could not be imported: " << Pilvart::UTF16to8(path)
                         << "\n";
    return;
  }

  BE::MediaRef media;
  const ZNK::Result result = BE::MediaFactory::CreateFileMedia(
      mediaInfo, privateData, {}, ZNK::kFrameRate_VideoNTSC, media, ZNK::kFrameRate_Audio32000);
  if (!ZNK::Succeeded(result))
    ZNK::ThrowTestFailure("ZNK::ResultSucceeded(result)", kSource, kFunction);
  if (!media) ZNK::ThrowTestFailure("media != NULL", kSource, kFunction);

  ZNK::InterfaceRef<ZNKUnknown> object = media->GetStream(BE::kMediaType_Audio, 0)->GetSource();
  // An audio source of the media, or the importer's own stream, which is one too.
  auto source = ZNK::InterfaceRef<AR::IAudioSource>::Query(object.Get());
  if (!source) throw ZNK::NullInterfaceException();

  AR::AudioBuffer buffer;
  buffer.Init(ChannelCountFromChannelType(source->GetChannelType()), kPieceFrames);
  const ZNK::FrameRate rate = source->GetFrameRate();
  const ZNK::Time duration = media->GetDuration();
  const ZNK::Time step = ZNK::Time::FromTicks(rate.GetTicksPerFrame() * kPieceFrames);
  // A step of zero or less would never bring the loop below to the duration.
  if (step <= ZNK::Time()) throw ZNK::NullInterfaceException();

  {
    // Ends before the report, so only the reading passes run at this priority, and a thrown
    // failure lowers it too.
    ScopedPriority priority(Win::kThreadPriorityTimeCritical);
    const MF::BinaryData noData;
    for (int pass = 0; pass < kPasses; ++pass) {
      for (ZNK::Time at; at < duration; at += step) {
        ZNK::Result read;
        {
          // Its own braces stop the timing before the result is checked.
          ZNK::ProfilingSampler::Scope timed(sampler);
          read = source->Read(noData, buffer, at, false);
        }
        if (!ZNK::Succeeded(read))
          ZNK::ThrowTestFailure("ZNK::ResultSucceeded(read)", kSource, kFunction);
      }
      // The first pass opens files and fills caches: it is not what is measured.
      if (pass == 0) sampler.Reset();
    }
  }

  ioContext.TraceOut() << "The average search time was " << sampler.GetAverage() << "\n";
  sampler.ClassifyOutliers(0.9);
  sampler.Report(ioContext.TraceOut());
}

}  // namespace ML
