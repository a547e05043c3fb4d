// The waveform of a 60-minute stereo stream, 1,000 points over the whole of it: from its
// peak file on disk, and from its samples (peaks folded from every frame, as when no peak
// file exists), beside reading the same frames once.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Audio/AudioWaveform.h"
#include "Audio/StreamScanSource.h"
#include "Source/AudioPeakFile.h"
#include "ZNK/Object.h"

namespace {

constexpr uint32_t kChannels = 2;
constexpr int64_t kRate = 48000;
// This comes to 172,800,000 frames, which is not a whole number of 65,536-frame blocks: 2,636
// blocks leave 47,104 frames over, so the loops below take 2,637 reads.
constexpr int64_t kFrames = kRate * 60 * 60;
constexpr uint32_t kPoints = 1000;
constexpr uint32_t kReadFrames = 65536;
const ZNK::FrameRate kFrameRate = ZNK::FrameRate::FromTicksPerFrame(5292000);  // 48 kHz

// A stream whose samples come from a table of one block per channel, copied out as a
// decoder's output would be.
class TableStream final : public ZNK::Object<AR::IAudioSource, MF::ISource> {
 public:
  // Channel 0 steps its sine by 0.01 radian per frame and channel 1 by 0.013, so the two channels
  // hold different samples.
  TableStream() : mTable(kChannels, std::vector<float>(kReadFrames)) {
    for (uint32_t c = 0; c < kChannels; ++c)
      for (uint32_t f = 0; f < kReadFrames; ++f)
        mTable[c][f] = float(0.7 * std::sin(double(f) * (0.01 + 0.003 * c)));
  }
  ZNK::FrameRate GetFrameRate() override { return kFrameRate; }
  int32_t GetChannelType() override { return 1; }
  int32_t GetSampleType() override { return AR::kSampleType_Float32; }
  // Turns the start time into a frame number and repeats the table from there, so frame 65,536
  // reads entry 0 again. Frames before the start or past the hour come out as silence, while
  // channels beyond the second are left as they were.
  ZNK::Result Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const ZNK::Time& inStart,
                   bool) override {
    const int64_t first = inStart.ToFrame64(kFrameRate);
    for (uint32_t c = 0; c < ioBuffer.GetChannelCount() && c < kChannels; ++c) {
      float* out = ioBuffer.GetChannel(c);
      for (uint32_t f = 0; f < ioBuffer.GetFrameCount(); ++f) {
        const int64_t frame = first + f;
        // The range test has to come before the remainder: a negative frame would give a negative
        // remainder, which becomes a huge index once cast to size_t.
        out[f] = frame >= 0 && frame < kFrames ? mTable[c][size_t(frame % kReadFrames)] : 0.0f;
      }
    }
    return 0;
  }
  ZNK::Time GetDuration() override { return ZNK::Time(kFrames, kFrameRate); }
  int32_t GetMediaKind() override { return 0; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
  }

 private:
  std::vector<std::vector<float>> mTable;
};

ZNK::InterfaceRef<AR::IAudioSource> Stream() {
  // Made on the first call and shared by every later one. The reference sits on the heap and is
  // never deleted, so it is not torn down during exit.
  static auto* sStream = new ZNK::InterfaceRef<AR::IAudioSource>(
      static_cast<AR::IAudioSource*>(ZNK::MakeObject<TableStream>().Get()));
  return *sStream;
}

// The stream's peak file, written once into a folder removed at exit.
ML::AudioPeakFileRef PeakFile() {
  // The lambda runs on the first call only, so the file is built once however often the benchmark
  // function is entered.
  static auto* sFile = [] {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "ostravin-wave-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl names the real folder only after this call and
    // must not be copied earlier.
    if (!mkdtemp(tmpl.data())) std::abort();
    // Static because atexit takes a plain function, which cannot capture a local. Being
    // constructed before the handler is registered, the string is also destroyed after the handler
    // has run.
    static const std::string sFolder = tmpl;
    std::atexit([] { std::filesystem::remove_all(sFolder); });
    const Pilvart::UTF16String path = Pilvart::UTF8to16(tmpl + "/take.pek");
    const ZNK::Guid guid = ZNK::Guid::Literal("0A8D2EAF-37A3-4BD4-8500-9370BD020001");
    auto file = ML::AudioPeakFile::Create();
    file->Start(path, kChannels, kFrameRate, 0, guid);
    AR::AudioBuffer buffer(16, true);
    buffer.Init(kChannels, kReadFrames);
    // Whole blocks are added each time, so the last one carries 47,104 frames of signal followed
    // by 18,432 of silence.
    for (int64_t at = 0; at < kFrames; at += kReadFrames) {
      Stream()->Read({}, buffer, ZNK::Time(at, kFrameRate), true);
      file->AddSamples(buffer);
    }
    file->Write();
    uint32_t channels = 0, index = 0;
    ZNK::FrameRate rate;
    ZNK::Guid read;
    if (!file->ReadAndCheck(true, true, channels, rate, index, read)) std::abort();
    return new ML::AudioPeakFileRef(file);
  }();
  return *sFile;
}

// Times one full waveform per iteration. The source and waveform objects are made anew inside the
// loop, and an empty inPeakFile selects the run from samples.
void Draw(benchmark::State& ioState, const ML::AudioPeakFileRef& inPeakFile) {
  for (auto _ : ioState) {
    auto source = ZNK::MakeObject<ML::StreamScanSource>(Stream(), inPeakFile);
    auto waveform = ML::AudioWaveform::Create();
    waveform->SetSyntheticSource(
        ZNK::InterfaceRef<AR::IAudioSource>(static_cast<AR::IAudioSource*>(source.Get())));
    AR::AudioWaveformBufferRef buffer;
    waveform->CreateBuffer(buffer, kPoints, 0);
    ZNK::Time retry;
    // Over the full hour each of the 1,000 points stands for 172,800 frames.
    const ZNK::Result result = waveform->Generate(ZNK::kTime_Zero, ZNK::Time(kFrames, kFrameRate),
                                                  kPoints, buffer, false, {}, retry);
    if (result != 0) ioState.SkipWithError("the waveform failed");
    benchmark::DoNotOptimize(buffer->GetPeakLists()[0][kPoints / 2]);
  }
  // Counts the float samples the waveform spans, 1,382,400,000 bytes per iteration, whether or not
  // they were read. Both variants therefore report throughput on the same scale.
  ioState.SetBytesProcessed(int64_t(ioState.iterations()) * kFrames * kChannels * 4);
}

void BM_WaveformFromPeakFile(benchmark::State& ioState) {
  // Fetched before the timed loop starts, so building and writing the file stays out of the
  // measurement.
  const ML::AudioPeakFileRef file = PeakFile();
  Draw(ioState, file);
}
BENCHMARK(BM_WaveformFromPeakFile)->Unit(benchmark::kMillisecond);

void BM_WaveformFromSamples(benchmark::State& ioState) { Draw(ioState, {}); }
BENCHMARK(BM_WaveformFromSamples)->Unit(benchmark::kMillisecond);

// The floor of any waveform from samples: every frame read once, nothing folded.
void BM_ReadSameFramesOnce(benchmark::State& ioState) {
  // Allocated once outside the loop, so the timing covers the reads and not the buffer's setup.
  AR::AudioBuffer buffer(16, true);
  buffer.Init(kChannels, kReadFrames);
  for (auto _ : ioState) {
    for (int64_t at = 0; at < kFrames; at += kReadFrames) {
      Stream()->Read({}, buffer, ZNK::Time(at, kFrameRate), true);
      benchmark::DoNotOptimize(buffer.GetChannel(0)[0]);
    }
  }
  ioState.SetBytesProcessed(int64_t(ioState.iterations()) * kFrames * kChannels * 4);
}
BENCHMARK(BM_ReadSameFramesOnce)->Unit(benchmark::kMillisecond);

}  // namespace
