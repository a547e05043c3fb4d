#pragma once
// Audio files written and read back directly with libsndfile, for tests of what the host
// reads through the audio file importer.

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace OstravinTest {

// A ramp per channel, each channel its own slope, within -1 to 1.
inline float RampSample(int inChannel, int64_t inFrame) {
  const int64_t step = (inFrame * (inChannel + 1) * 37) % 20000;
  return float(step - 10000) / 10001.0f;
}

// Writes inFrames frames of ramps; false when libsndfile refuses the format.
inline bool WriteRampFile(const std::filesystem::path& inPath, int inFormat, int inChannels,
                          int inRate, int64_t inFrames) {
  SF_INFO info = {};
  info.channels = inChannels;
  info.samplerate = inRate;
  info.format = inFormat;
  SNDFILE* file = sf_open(inPath.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<float> chunk;
  bool ok = true;
  for (int64_t at = 0; at < inFrames && ok;) {
    const int64_t count = std::min<int64_t>(4096, inFrames - at);
    chunk.resize(size_t(count * inChannels));
    for (int64_t f = 0; f < count; ++f)
      for (int c = 0; c < inChannels; ++c)
        chunk[size_t(f * inChannels + c)] = RampSample(c, at + f);
    ok = sf_writef_float(file, chunk.data(), count) == count;
    at += count;
  }
  return sf_close(file) == 0 && ok;
}

// Every sample of the file as libsndfile reads it, one vector per channel.
inline std::vector<std::vector<float>> ReadPlanar(const std::filesystem::path& inPath) {
  SF_INFO info = {};
  SNDFILE* file = sf_open(inPath.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> interleaved(size_t(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  std::vector<std::vector<float>> planar(size_t(info.channels), std::vector<float>(size_t(got)));
  for (sf_count_t f = 0; f < got; ++f)
    for (int c = 0; c < info.channels; ++c)
      planar[size_t(c)][size_t(f)] = interleaved[size_t(f * info.channels + c)];
  return planar;
}

}  // namespace OstravinTest
