// Throughput of the hot helpers that identities, cache keys and paths go through.

#include <benchmark/benchmark.h>

#include <vector>

#include "Pilvart/Strings.h"
#include "ZNK/HashValue.h"
#include "ZNK/PathUtils.h"

namespace {

// Times hashing, UTF-8 to UTF-16 conversion and path normalizing on fixed inputs built before the
// loop. Each hash starts anew and ends in ToGuid, so small sizes show the fixed cost and 1 MiB the
// byte rate.
void BM_HashValueAdd(benchmark::State& state) {
  std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    ZNK::HashValue hash("bench");
    hash.Add(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(hash.ToGuid());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashValueAdd)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_UTF8to16Path(benchmark::State& state) {
  // The two accented letters are two-byte sequences, which keeps the input from being plain ASCII.
  const std::string path =
      "/media/projects/Sommerfest 2026/Kamera A/Clip_0042_\xC3\xA9t\xC3\xA9.mov";
  for (auto _ : state) benchmark::DoNotOptimize(Pilvart::UTF8to16(path));
}
BENCHMARK(BM_UTF8to16Path);

void BM_ToNormalizedPath(benchmark::State& state) {
  // The doubled slash, the dot and the step up each give the normalizer something to remove.
  const Pilvart::UTF16String path =
      u"/media//projects/./Sommerfest/../Sommerfest/Kamera A/Clip.mov";
  for (auto _ : state) benchmark::DoNotOptimize(ZNK::PathUtils::ToNormalizedPath(path));
}
BENCHMARK(BM_ToNormalizedPath);

}  // namespace
