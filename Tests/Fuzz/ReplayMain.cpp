// Runs a fuzz target's input function without libFuzzer, so that any compiler builds it:
//   fuzz_replay_NAME FILE|FOLDER...   every file given, and every file in a folder given
//   fuzz_replay_NAME --seeds          every seed input
//   fuzz_replay_NAME --write-seeds DIR   the seeds as files seed-<n> in DIR (created)
// A failing input aborts (as under libFuzzer); exit status 0 means every input ran.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTarget.h"

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* ioArgc, char*** ioArgv);

namespace {

int Run(const std::string& inBytes, const std::string& inName) {
  std::fprintf(stderr, "replay: %s (%zu bytes)\n", inName.c_str(), inBytes.size());
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(inBytes.data()), inBytes.size());
}

bool RunFile(const std::filesystem::path& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", inPath.c_str());
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Run(bytes, inPath.string());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE|FOLDER... | --seeds | --write-seeds DIR\n", argv[0]);
    return 2;
  }
  const std::string first = argv[1];
  if (first == "--seeds") {
    const std::vector<std::string> seeds = OstravinFuzz::Seeds();
    for (size_t i = 0; i < seeds.size(); ++i) Run(seeds[i], "seed " + std::to_string(i));
    return 0;
  }
  if (first == "--write-seeds") {
    if (argc != 3) return 2;
    const std::filesystem::path dir = argv[2];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const std::vector<std::string> seeds = OstravinFuzz::Seeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary | std::ios::trunc);
      out.write(seeds[i].data(), std::streamsize(seeds[i].size()));
      if (!out) {
        std::fprintf(stderr, "replay: cannot write into %s\n", dir.c_str());
        return 1;
      }
    }
    return 0;
  }
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path = argv[i];
    if (std::filesystem::is_directory(path)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
          files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) ok = RunFile(file) && ok;
    } else {
      ok = RunFile(path) && ok;
    }
  }
  return ok ? 0 : 1;
}
