#pragma once
// What the test importer's audio selectors (25, 29, 30, 49) answer. Script keys:
//   audio.channels = n     channels the plug-in writes (default: group 0's channels, else 2),
//                          whatever the host's buffer has
//   audio.duration = n     frames of media (default: group 0's audioDuration); frames past
//                          it are written as zeros
//   audio.shortBy = n      every read writes n frames fewer than asked and leaves the rest
//   audio.peakMax = x / audio.peakMin = x   every peak's two values (default 0.5, -0.5)
// Sample f of channel c is c * 100000 + f (exact in a float below 2^24). Failures come from
// answer.<selector>.

#include <cstdint>
#include <optional>
#include <string>

namespace TestImporter {

struct AudioScript {
  std::optional<std::int32_t> channels;
  std::optional<long long> duration;
  std::int32_t shortBy = 0;
  float peakMax = 0.5f;
  float peakMin = -0.5f;
};

// One "audio.<inKey>" line; false for an unknown key or a bad value.
bool ApplyAudioKey(const std::string& inKey, const std::string& inValue, AudioScript& ioScript);

}  // namespace TestImporter
