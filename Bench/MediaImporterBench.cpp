// The media importer against the ffmpeg command line on the same 1080p H.264 clip, in one
// run: sequential decode (the host delivering 8-bit BGRA frames; the command line decoding
// to nothing, and converting to BGRA and dropping it), and 100 frame requests at random
// frame numbers. Both sides use the decoder's own thread count (one per core).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Importer/ImportedMedia.h"
#include "Importer/ImporterFactory.h"
#include "Importer/Ostravin.h"
#include "PluginSupport/PluginDiscovery.h"
#include "VF/SharedVideoFrameCache.h"
#include "ZNK/PathUtils.h"

extern char** environ;

namespace {

constexpr int kFrames = 120;
constexpr uint32_t kBGRA = 0x61726762;

// Runs a program from an argument vector; true when it exits with 0.
bool Run(std::vector<std::string> inArguments) {
  std::vector<char*> argv;
  for (std::string& argument : inArguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> FFmpeg(std::vector<std::string> inArguments) {
  std::vector<std::string> arguments{"ffmpeg",    "-nostdin", "-hide_banner",
                                     "-loglevel", "error",    "-y"};
  arguments.insert(arguments.end(), inArguments.begin(), inArguments.end());
  return arguments;
}

struct Clip {
  std::string path;
  BE::MediaInfoRef importer;
  bool ready = false;
};

Clip& GetClip() {
  static Clip* sClip = [] {
    auto* clip = new Clip;
    const std::string folder = "/tmp/ostravin-media-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    setenv("OSTRAVIN_REGISTRY", (folder + "/registry.sqlite3").c_str(), 1);
    clip->path = folder + "/clip1080.mp4";
    if (!Run(FFmpeg({"-f", "lavfi", "-i",
                     "testsrc2=size=1920x1080:rate=25,trim=end_frame=" + std::to_string(kFrames),
                     "-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-pix_fmt", "yuv420p",
                     clip->path})))
      return clip;
    ML::Ostravin::Initialize();
    ML::RegisterPluginModuleFactory(
        ZNK::InterfaceRef<ML::IPluginModuleFactory>(ML::ImporterFactory::Create()));
    ML::PluginDiscovery::DescribePlugins(false);
    ZNK::InterfaceRef<ML::ImporterFactory> factory = ML::ImporterFactory::Create();
    bool flag = false;
    MF::BinaryData privateData;
    ML::ImporterPreferences preferences;
    const Pilvart::UTF16String path =
        ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(clip->path));
    const int32_t result = factory->CreateMediaInfo(
        path, ZNK::kFrameRate_VideoPAL, ZNK::kFrameRate_Audio48000,
        ZNK::ParamRect<ZNK::CRect>(0, 0, 1920, 1080), MF::kPixelAspectRatio_Square, false, flag,
        clip->importer, privateData, preferences, true);
    clip->ready = result >= 0 && clip->importer;
    return clip;
  }();
  return *sClip;
}

double Seconds(std::chrono::steady_clock::time_point inStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inStart).count();
}

// One iteration: every frame through the host in order, then the command line twice.
void BM_SequentialHostAgainstCommandLine(benchmark::State& state) {
  Clip& clip = GetClip();
  if (!clip.ready) {
    state.SkipWithError("no clip or no importer");
    return;
  }
  double host = 0, plain = 0, converting = 0;
  for (auto _ : state) {
    ML::ImportedFrame frame;
    VF::SharedVideoFrameCache::Clear();  // every frame from the plug-in
    // Frame 0 first, outside the timing: the stream then starts at a known place.
    ML::GetImportedVideoFrame(clip.importer, 0, 0, kBGRA, frame);
    auto start = std::chrono::steady_clock::now();
    for (int n = 1; n < kFrames; ++n)
      if (ML::GetImportedVideoFrame(clip.importer, n, 0, kBGRA, frame) < 0) {
        state.SkipWithError("a frame failed");
        return;
      }
    host += (kFrames - 1) / Seconds(start);
    start = std::chrono::steady_clock::now();
    Run(FFmpeg({"-i", clip.path, "-f", "null", "-"}));
    plain += kFrames / Seconds(start);
    start = std::chrono::steady_clock::now();
    Run(FFmpeg({"-i", clip.path, "-pix_fmt", "bgra", "-f", "null", "-"}));
    converting += kFrames / Seconds(start);
  }
  const double n = double(state.iterations());
  state.counters["host_fps"] = host / n;
  state.counters["cli_decode_fps"] = plain / n;
  state.counters["cli_bgra_fps"] = converting / n;
  state.counters["host/cli_decode"] = host / plain;
  state.counters["host/cli_bgra"] = host / converting;
}
BENCHMARK(BM_SequentialHostAgainstCommandLine)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// 100 frame requests at random frame numbers (each a seek and a decode from a key frame).
void BM_RandomAccess100Frames(benchmark::State& state) {
  Clip& clip = GetClip();
  if (!clip.ready) {
    state.SkipWithError("no clip or no importer");
    return;
  }
  std::mt19937 random(7);
  for (auto _ : state) {
    ML::ImportedFrame frame;
    for (int i = 0; i < 100; ++i)
      if (VF::SharedVideoFrameCache::Clear(),
          ML::GetImportedVideoFrame(clip.importer, int64_t(random() % kFrames), 0, kBGRA, frame) <
              0) {
        state.SkipWithError("a frame failed");
        return;
      }
  }
}
BENCHMARK(BM_RandomAccess100Frames)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
