// Sequential reads of an audio file through the host (the audio file importer under an
// importer instance and its audio stream) beside libsndfile reading the same file into
// planar arrays directly. BM_AudioHostOverDirect reports the ratio of the two.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Importer/AudioImporterStream.h"
#include "Importer/ImporterInstance.h"
#include "Importer/LocalImporterModule.h"
#include "Pilvart/Strings.h"
#include "PluginSupport/PluginImpl.h"

namespace {

// Times passes over a 30 second stereo file at 48 kHz, read on two paths that fill the same planar
// buffer. Each benchmark gets its sample file first, which creates the temporary folder and points
// the registry variable into it before a host object exists. Reader and buffer are then built
// outside the timed loop, so opening is not measured. A pass takes 22 blocks, as 1440000 / 65536
// is 21.97. A failed open or host read aborts the program.
constexpr int kChannels = 2;
constexpr int kRate = 48000;
constexpr int64_t kFrames = int64_t(kRate) * 30;
constexpr int32_t kBlockFrames = 65536;

struct Format {
  const char* mName;
  int mFormat;
};
// The Arg values 0 and 1 of the benchmarks index this table: a new row runs only with an Arg of
// its own, and needs its own name because SampleFile reuses a file that exists.
constexpr Format kFormats[] = {{"take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                               {"take.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}};

// Never destroyed: the exit handler that removes it runs after static destructors.
const std::filesystem::path& Folder() {
  static const auto* sFolder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ostravin-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in tmpl, so the paths below must be
    // built after it.
    if (!mkdtemp(tmpl.data())) std::abort();
    setenv("OSTRAVIN_REGISTRY", (std::filesystem::path(tmpl) / "registry.sqlite3").c_str(), 1);
    // By exit time sFolder is set, so the nested Folder call just returns it. An abort skips this
    // handler and leaves the folder behind.
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return new std::filesystem::path(tmpl);
  }();
  return *sFolder;
}

// The file of a format, written once: a sweep-like ramp per channel.
std::filesystem::path SampleFile(int inIndex) {
  const Format& format = kFormats[inIndex];
  const auto path = Folder() / format.mName;
  if (std::filesystem::exists(path)) return path;
  SF_INFO info = {};
  info.channels = kChannels;
  info.samplerate = kRate;
  info.format = format.mFormat;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) std::abort();
  std::vector<float> chunk(size_t(4096 * kChannels));
  for (int64_t at = 0; at < kFrames; at += 4096) {
    // Samples are numbered across chunks and channels: number 0 gives -32768 / 40000 = -0.8192,
    // number 1 gives -0.6212. Staying within 0.82 of zero keeps the 16-bit formats from clipping.
    // The product passes 2^31 long before the last sample, hence the 64-bit arithmetic.
    for (size_t i = 0; i < chunk.size(); ++i)
      chunk[i] = float(((at * kChannels + int64_t(i)) * 7919) % 65536 - 32768) / 40000.0f;
    // The last chunk is cut short: 351 full chunks leave 2304 frames.
    sf_writef_float(file, chunk.data(), std::min<int64_t>(4096, kFrames - at));
  }
  sf_close(file);
  return path;
}

// One block of samples, an array per channel. mPointers points into mData, so a view is good only
// while this object lives, and a copy would still point at the original's arrays.
class Planar {
 public:
  Planar() : mData(kChannels, std::vector<float>(kBlockFrames)), mPointers(kChannels) {
    for (int c = 0; c < kChannels; ++c) mPointers[size_t(c)] = mData[size_t(c)].data();
  }
  ML::AudioBufferView View() { return {mPointers.data(), kChannels, kBlockFrames}; }
  float* const* Channels() { return mPointers.data(); }

 private:
  std::vector<std::vector<float>> mData;
  std::vector<float*> mPointers;
};

// An instance of the audio file importer open on the file and the stream over it.
struct HostReader {
  explicit HostReader(const std::filesystem::path& inPath) {
    auto module = ML::LocalImporterModule::Create();
    auto plugin = ML::PluginImpl::Create(Pilvart::UTF8to16(
        (std::filesystem::path(OSTRAVIN_BENCH_PLUGIN_DIR) / "AudioFileImporter.so").string()));
    module->AttachPlugin(ZNK::InterfaceRef<ZNKUnknown>(plugin->GetUnknown()));
    mInstance = ML::ImporterInstance::Create();
    mInstance->Initialize(ZNK::InterfaceRef<ML::IImporterModulePrivate>(module), 0, false, 0);
    mInstance->SetFilePath(Pilvart::UTF8to16(inPath.string()));
    intptr_t handle = 0;
    SDKFileInfoRecord record = {};
    // Only negative results are failures; success-class codes such as kMLResult_ImporterNoInfo are
    // positive and pass this test.
    if (mInstance->Open(ML::ImporterOpenValues{}, &handle) < 0) std::abort();
    // The private data is fetched after Open and put into the record before GetFileInfo and the
    // stream receive it.
    record.privateData = mInstance->GetPrivateData();
    if (mInstance->GetFileInfo(0, 0, record, 0, 0) < 0) std::abort();
    mStream = ML::AudioImporterStream::Create();
    mStream->Initialize(record, ML::ImporterInstanceRef(mInstance), false, false, ZNK::FrameRate());
  }
  // Runs before the members are released, so the stream still exists while the instance closes.
  ~HostReader() { mInstance->Close(); }

  void ReadAll(Planar& ioBuffer) {
    const MF::BinaryData noData;
    // No position is passed. The last argument, true for the first block alone, is all that tells
    // the stream a new pass begins. The final request is also a full block, 1792 frames beyond the
    // file's length.
    for (int64_t at = 0; at < kFrames; at += kBlockFrames)
      if (mStream->ReadNext(noData, ioBuffer.View(), at == 0) < 0) std::abort();
  }

  ZNK::InterfaceRef<ML::ImporterInstance> mInstance;
  ML::AudioImporterStreamRef mStream;
};

struct DirectReader {
  explicit DirectReader(const std::filesystem::path& inPath)
      : mInterleaved(size_t(kBlockFrames * kChannels)) {
    SF_INFO info = {};
    mFile = sf_open(inPath.c_str(), SFM_READ, &info);
    if (!mFile) std::abort();
  }
  ~DirectReader() { sf_close(mFile); }

  // Rewinds, then reads interleaved blocks and splits them by channel, so that this side also ends
  // with planar data and the split counts in its time.
  void ReadAll(Planar& ioBuffer) {
    sf_seek(mFile, 0, SEEK_SET);
    float* const* channels = ioBuffer.Channels();
    for (int64_t at = 0; at < kFrames; at += kBlockFrames) {
      // The last block returns 63744 frames; the buffer's tail then keeps samples of the block
      // before.
      const sf_count_t got = sf_readf_float(mFile, mInterleaved.data(), kBlockFrames);
      for (sf_count_t f = 0; f < got; ++f)
        for (int c = 0; c < kChannels; ++c)
          channels[c][f] = mInterleaved[size_t(f * kChannels + c)];
    }
  }

  SNDFILE* mFile;
  std::vector<float> mInterleaved;
};

// Counts audio frames as items, so the reported rate is frames per second.
void SetThroughput(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  state.SetLabel(kFormats[state.range(0)].mName);
}

void BM_AudioSequentialThroughHost(benchmark::State& state) {
  HostReader reader(SampleFile(int(state.range(0))));
  Planar buffer;
  for (auto _ : state) {
    reader.ReadAll(buffer);
    benchmark::ClobberMemory();
  }
  SetThroughput(state);
}
BENCHMARK(BM_AudioSequentialThroughHost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AudioSequentialLibsndfile(benchmark::State& state) {
  DirectReader reader(SampleFile(int(state.range(0))));
  Planar buffer;
  for (auto _ : state) {
    reader.ReadAll(buffer);
    benchmark::ClobberMemory();
  }
  SetThroughput(state);
}
BENCHMARK(BM_AudioSequentialLibsndfile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both in turn in every iteration, so that the ratio compares runs under the same load.
void BM_AudioHostOverDirect(benchmark::State& state) {
  const auto path = SampleFile(int(state.range(0)));
  HostReader host(path);
  DirectReader direct(path);
  Planar buffer;
  std::chrono::duration<double> hostTime{0}, directTime{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    host.ReadAll(buffer);
    // One time stamp ends the host's share and starts the direct one, leaving no gap between them.
    const auto middle = std::chrono::steady_clock::now();
    direct.ReadAll(buffer);
    directTime += std::chrono::steady_clock::now() - middle;
    hostTime += middle - start;
  }
  // Above 1 the host is slower: 30 ms against 20 ms gives 1.5. Times are summed over all
  // iterations before dividing.
  state.counters["ratio"] = directTime.count() > 0 ? hostTime.count() / directTime.count() : 0;
  state.SetLabel(kFormats[state.range(0)].mName);
}
BENCHMARK(BM_AudioHostOverDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
