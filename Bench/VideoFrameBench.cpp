// Frames per second of a 1920 x 1080 BGRA video stream: from the shared frame cache, from
// the test importer through selector 47, and a plain copy of the same bytes beside them.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Importer/ImporterInstance.h"
#include "Importer/LocalImporterModule.h"
#include "Importer/VideoImporterStream.h"
#include "PluginSupport/PluginImpl.h"
#include "VF/SharedVideoFrameCache.h"

namespace {

// Compares fetching a video frame by two routes with a memcpy of equal size. The two stream
// benchmarks share one fixture, built on first use and kept until the process ends; if a step of
// its set-up fails, ready stays false and both are skipped with an error. The copy needs no
// fixture and still runs then. All three report through one function, so their rates can be set
// side by side.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
// 1920 * 1080 * 4 = 8294400 bytes.
constexpr int64_t kFrameBytes = int64_t(kWidth) * kHeight * 4;

// The build's test importer, next to this program's folder.
std::filesystem::path TestImporterPath() {
  // Resolves the running program and goes up two levels: /build/Bench/x leads to
  // /build/test-plugins/TestImporter.so. The working directory plays no part.
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "test-plugins" /
         "TestImporter.so";
}

struct Fixture {
  ML::VideoImporterStreamRef stream;
  ZNK::InterfaceRef<ML::ImporterInstance> instance;
  bool ready = false;
};

Fixture& GetFixture() {
  static Fixture* sFixture = [] {
    auto* fixture = new Fixture;
    // Keep the registry out of the user's settings.
    const std::string registry = "/tmp/ostravin-bench-" + std::to_string(getpid()) + ".sqlite3";
    setenv("OSTRAVIN_REGISTRY", registry.c_str(), 1);
    const std::filesystem::path path = TestImporterPath();
    auto module = ML::LocalImporterModule::Create();
    auto plugin = ML::PluginImpl::Create(Pilvart::UTF8to16(path.string()));
    module->AttachPlugin(ZNK::InterfaceRef<ZNKUnknown>(plugin->GetUnknown()));
    fixture->instance = ML::ImporterInstance::Create();
    fixture->instance->Initialize(ZNK::InterfaceRef<ML::IImporterModulePrivate>(module), 0x54534554,
                                  false, 0);
    fixture->instance->SetFilePath(u"/tmp/bench.mov");
    intptr_t handle = 0;
    // Stricter than a test for negative values: a positive success-class code also leaves the
    // fixture not ready.
    if (fixture->instance->Open(ML::ImporterOpenValues{}, &handle) != 0) return fixture;
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so the script function is
    // the one in the copy the host uses. This must therefore follow the host's loading of the
    // plug-in; otherwise the handle is null and the fixture stays not ready.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto script =
        library ? reinterpret_cast<int32_t (*)(const char*)>(dlsym(library, "TestImporter_Video"))
                : nullptr;
    if (!script || script("native = 1920x1080") != 0) return fixture;

    // Filled by hand instead of being asked from the importer. Size and rate must agree with the
    // script above and the frame rate below: a scale of 25 with a sample size of 1 is 25 frames
    // per second. The duration of 2^30 leaves room for the rising frame numbers of the plug-in
    // benchmark.
    SDKFileInfoRecord record = {};
    record.hasVideo = 1;
    record.imageWidth = kWidth;
    record.imageHeight = kHeight;
    record.videoTimeScale = 25;
    record.videoSampleSize = 1;
    record.videoDuration = 1 << 30;
    record.syncSourceVideo = 1;
    fixture->stream = ML::VideoImporterStream::Create();
    fixture->stream->Initialize(
        record, MF::PixelAspectRatio(1, 1), ZNK::kFrameRate_VideoPAL, ZNK::kFrameRate_Audio48000,
        ML::VideoImporterStream::FrameRect(0, 0, kWidth, kHeight), MF::PixelAspectRatio(1, 1),
        ML::ImporterInstanceRef(fixture->instance), MF::BinaryData(), ZNK::Guid::CreateUnique(), 0,
        0);
    fixture->ready = true;
    return fixture;
  }();
  return *sFixture;
}

// One wanted format, at the stream's full size.
const ML::VideoImporterStream::FormatList kFormats = {
    {VF::kPixelFormat_BGRA_4444_8u, {0, 0, kWidth, kHeight}}};

void Report(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrameBytes);
}

void BM_GetFrameFromCache(benchmark::State& state) {
  Fixture& fixture = GetFixture();
  if (!fixture.ready) return state.SkipWithError("no test importer");
  const MF::BinaryData none;
  // Puts frame 0 in the cache before timing. The loop asks for that same time and format with the
  // flag set to true, and a negative result there is reported as not cached.
  fixture.stream->PrefetchFrame(ZNK::kTime_Zero, none, kFormats[0], 4, 0);
  for (auto _ : state) {
    MF::VideoFrameRef frame;
    if (fixture.stream->GetFrame(ZNK::kTime_Zero, kFormats, 4, 0, none, true, frame) < 0)
      return state.SkipWithError("not cached");
    benchmark::DoNotOptimize(frame.Get());
  }
  Report(state);
  // Empties the shared cache so that the frame does not stay for later benchmarks.
  VF::SharedVideoFrameCache::Clear();
}
BENCHMARK(BM_GetFrameFromCache);

void BM_GetFrameFromPlugin(benchmark::State& state) {
  Fixture& fixture = GetFixture();
  if (!fixture.ready) return state.SkipWithError("no test importer");
  const MF::BinaryData none;
  int64_t frameNumber = 0;
  for (auto _ : state) {
    MF::VideoFrameRef frame;
    // The number rises with each pass, so no time is asked for twice within a run.
    const ZNK::Time time(frameNumber++, ZNK::kFrameRate_VideoPAL);
    if (fixture.stream->GetFrame(time, kFormats, 4, 0, none, false, frame) < 0)
      return state.SkipWithError("no frame");
    benchmark::DoNotOptimize(frame.Get());
  }
  Report(state);
}
BENCHMARK(BM_GetFrameFromPlugin)->Unit(benchmark::kMillisecond);

void BM_PlainCopyOfAFrame(benchmark::State& state) {
  const size_t bytes = size_t(kFrameBytes);
  // Both buffers are filled before the loop, so first-touch page costs stay out of the copy's
  // time.
  std::vector<uint8_t> source(bytes, 0x5A);
  std::vector<uint8_t> target(bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_PlainCopyOfAFrame)->Unit(benchmark::kMillisecond);

}  // namespace
