// Stream set-up over the test importer: each stream group's file-info record is scripted
// from the input, and a refresh sets up groups while the plug-in says there are more.
// The input is a byte of host answers, a byte for the project's video rate, then entries
// of a group byte, a field byte and an eight-byte value (a text's length and bytes for the
// two texts).

#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "Importer/ImporterTestSupport.h"
#include "Importer/ModuleFixture.h"
#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"
#include "ZNK/UIThread.h"

namespace {

using OstravinTest::HostAnswers;
using OstravinTest::TestFileImporter;

// The record fields the test importer writes, by the names of its script.
constexpr const char* kFields[] = {
    "hasVideo",        "hasAudio",      "width",       "height",          "pixelDepth",
    "subType",         "fieldType",     "alphaType",   "matte0_7",        "matte16_23",
    "matte8_15",       "invertAlpha",   "isStill",     "durationMode",    "parNum",
    "parDen",          "rollCrawl",     "asyncFrames", "syncSourceVideo", "hasPulldown",
    "pulldownCadence", "startOffset",   "videoFlag3",  "interpretation",  "timeScale",
    "sampleSize",      "videoDuration", "channels",    "sampleRate",      "sampleType",
    "audioDuration",   "audioValue",    "analysis",    "multiple",        "streamFlagA",
};
constexpr size_t kFieldCount = std::size(kFields);
// Past the fields: the group's answer, then its two texts.
enum : size_t { kAnswer = kFieldCount, kInstanceString, kText, kEntryKinds };

constexpr size_t kMaxGroups = 4;
constexpr ZNK::FrameRate kVideoRates[] = {ZNK::kFrameRate_VideoPAL, ZNK::kFrameRate_VideoNTSC,
                                          ZNK::kFrameRate_23976, ZNK::kFrameRate_Zero};

struct Process {
  OstravinTest::TestImporterClient mPlugin;
  ML::FileTypeServer mServer;
  ZNK::CriticalSection mServerLock;
  ZNK::InterfaceRef<ML::LocalImporterModule> mModule;
  Pilvart::UTF16String mMediaPath;
};
Process* gProcess = nullptr;

// A text as one script value: no line breaks, and no blanks at the ends to be trimmed.
std::string ScriptText(std::string_view inBytes) {
  std::string text;
  for (char c : inBytes) text += (c == '\n' || c == '\r' || c == '\0') ? '_' : c;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.back() = '_';
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.front() = '_';
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OstravinTest::PrepareProcessEnvironment();
  gProcess = new Process;
  if (!gProcess->mPlugin.IsLoaded()) std::abort();
  ML::SetModuleFormatRegistrar(
      ML::MakeModuleFormatRegistrar(gProcess->mServer, gProcess->mServerLock));
  gProcess->mModule = OstravinTest::MakeModule("TestImporter");
  gProcess->mMediaPath =
      Pilvart::UTF8to16((OstravinTest::MakeTempDir("media") / "clip.mov").string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  OstravinFuzz::Input input(inData, inSize);
  HostAnswers answers;
  const uint8_t host = input.Take<uint8_t>();
  answers.mSynthetic = host & 1;
  answers.mStillCount = (host >> 1) & 7;
  const ZNK::FrameRate rate = kVideoRates[input.Take<uint8_t>() % std::size(kVideoRates)];

  std::string script;
  while (!input.Empty()) {
    const std::string group = "group." + std::to_string(input.Take<uint8_t>() % kMaxGroups) + ".";
    const size_t kind = input.Take<uint8_t>() % kEntryKinds;
    if (kind == kInstanceString || kind == kText) {
      script += group + (kind == kText ? "text" : "instanceString") + " = " +
                ScriptText(input.TakeSized(255)) + "\n";
      continue;
    }
    const int64_t value = input.Take<int64_t>();
    if (kind == kAnswer)
      script += group + "answer = " + std::to_string(int32_t(value)) + "\n";
    else
      script += group + kFields[kind] + " = " + std::to_string(value) + "\n";
  }
  gProcess->mPlugin.Reset();
  if (gProcess->mPlugin.Script(script) != 0) std::abort();

  // A refresh sets up every group, each on an instance of its own.
  auto importer = TestFileImporter::Create(gProcess->mModule, gProcess->mMediaPath, answers, rate);
  importer->RefreshMediaInfo();
  importer->GetStreamCount(BE::kMediaType_Video);
  importer->GetStreamCount(BE::kMediaType_Audio);
  importer = nullptr;
  ZNK::UIThread::Pump();
  return 0;
}

namespace {

std::string Entry(uint8_t inGroup, const char* inField, int64_t inValue) {
  size_t kind = 0;
  while (kind < kFieldCount && std::string_view(kFields[kind]) != inField) ++kind;
  std::string bytes;
  OstravinFuzz::Put(bytes, inGroup);
  OstravinFuzz::Put(bytes, uint8_t(kind));
  OstravinFuzz::Put(bytes, inValue);
  return bytes;
}

std::string Movie(uint8_t inGroup) {
  return Entry(inGroup, "hasVideo", 1) + Entry(inGroup, "hasAudio", 1) +
         Entry(inGroup, "width", 1920) + Entry(inGroup, "height", 1080) +
         Entry(inGroup, "timeScale", 25) + Entry(inGroup, "sampleSize", 1) +
         Entry(inGroup, "videoDuration", 250) + Entry(inGroup, "sampleRate", 48000) +
         Entry(inGroup, "channels", 2) + Entry(inGroup, "audioDuration", 480000);
}

}  // namespace

std::vector<std::string> OstravinFuzz::Seeds() {
  std::string texts;
  OstravinFuzz::Put(texts, uint8_t(0));
  OstravinFuzz::Put(texts, uint8_t(kInstanceString));
  OstravinFuzz::PutSized(texts, "instance one", 255);
  OstravinFuzz::Put(texts, uint8_t(1));
  OstravinFuzz::Put(texts, uint8_t(kText));
  OstravinFuzz::PutSized(texts, "second group", 255);
  const std::string audioOnly = Entry(1, "hasAudio", 1) + Entry(1, "sampleRate", 44100) +
                                Entry(1, "audioDuration", 44100 * 60);
  return {
      std::string("\0\0", 2) + Movie(0),
      std::string("\0\1", 2) + Movie(0) + audioOnly + texts,
      std::string("\3\2", 2) + Entry(0, "hasVideo", 1) + Entry(0, "isStill", 1) +
          Entry(0, "width", 4097) + Entry(0, "height", 4096),
      std::string("\0\0", 2) + Entry(0, "hasVideo", 1) + Entry(0, "durationMode", 2) +
          Entry(1, "hasAudio", 1),
  };
}
