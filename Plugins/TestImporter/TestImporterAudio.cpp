// Audio reads and peaks of the test importer: samples that name their channel and frame,
// so a host test sees exactly which frames of which channel reached which array.

#include "TestImporterAudio.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "SDK/ImporterAudio.h"
#include "SDK/ImporterEntry.h"
#include "TestImporterAudioScript.h"

namespace TestImporter {
namespace {

// Stands in when neither the audio keys nor group 0 gives a channel count.
constexpr std::int32_t kDefaultChannels = 2;
// Channel arrays the plug-in writes at most: beyond this a script is wrong.
constexpr std::int32_t kMaxChannels = 64;

// Where the last read of each instance ended, by its private data; the entry's lock guards it.
std::map<const void*, long long>& Cursors() {
  // Allocated once and never deleted, so a call that arrives during static destruction still finds
  // a live map.
  static auto* sCursors = new std::map<const void*, long long>;
  return *sCursors;
}

// A missing group and a missing field both give inDefault. The script is const, so find is used
// and a lookup adds no empty group.
long long GroupField(const Script& inScript, const char* inName, long long inDefault) {
  auto group = inScript.fileInfoGroups.find(0);
  if (group == inScript.fileInfoGroups.end()) return inDefault;
  auto field = group->second.fields.find(inName);
  return field == group->second.fields.end() ? inDefault : field->second;
}

// The group's value has no limit when it is parsed, so the range is enforced here: 100 becomes 64
// and -3 becomes 0. Clamping in 64 bits before the cast keeps a huge value from wrapping into the
// range.
std::int32_t Channels(const Script& inScript) {
  const long long channels =
      inScript.audio.channels.value_or(GroupField(inScript, "channels", kDefaultChannels));
  return static_cast<std::int32_t>(std::clamp<long long>(channels, 0, kMaxChannels));
}

// The LL constant widens the product before the frame is added. Channel 1, frame 5 reads 100005.
float Sample(std::int32_t inChannel, long long inFrame) {
  return static_cast<float>(inChannel * 100000LL + inFrame);
}

// The channel count comes from the script, not from the request, so the host must supply at least
// that many array pointers, each with room for the frames written. The three fields are logged
// before the pointer check, so a request without arrays still shows what would have been written.
std::int32_t Fill(const Script& inScript, const ImporterAudioRequest& inRequest, long long inFrom,
                  AudioLogFields& ioFields) {
  const std::int32_t channels = Channels(inScript);
  // Without a scripted duration the media is 2^40 frames long, so ordinary reads meet no end. The
  // cast is needed because an int cannot be shifted by 40.
  const long long duration = inScript.audio.duration.value_or(
      GroupField(inScript, "audioDuration", static_cast<long long>(1) << 40));
  // 1024 frames asked with shortBy 24 writes 1000. A shortBy above the count gives 0 rather than a
  // negative number.
  const std::int32_t frames = std::max(0, inRequest.frameCount - inScript.audio.shortBy);
  ioFields.emplace_back("from", inFrom);
  ioFields.emplace_back("written", frames);
  ioFields.emplace_back("channelsWritten", channels);
  if (!inRequest.channels) return kImporterErrorUnsupported;
  for (std::int32_t c = 0; c < channels; ++c) {
    float* out = inRequest.channels[c];
    for (std::int32_t f = 0; f < frames; ++f) {
      const long long frame = inFrom + f;
      // Frames before 0 are silent too, and silent frames count as written. With a duration of 10,
      // four frames from 8 give samples 8 and 9, then two zeros.
      out[f] = frame >= 0 && frame < duration ? Sample(c, frame) : 0.0f;
    }
  }
  return kImporterErrorNone;
}

std::int32_t Audio(const Script& inScript, std::int32_t inSelector, void* inP2,
                   AudioLogFields& ioFields) {
  if (!inP2) return kImporterErrorUnsupported;
  ImporterAudioRequest request;
  // Only the record is copied; its channel pointers still lead to the host's arrays, which is how
  // the samples get out.
  std::memcpy(&request, inP2, sizeof request);
  // Fields by value: the packed record's are not aligned for references.
  const long long position = request.position, frames = request.frameCount;
  const void* const privateData = request.privateData;
  ioFields.emplace_back("position", position);
  ioFields.emplace_back("frames", frames);
  ioFields.emplace_back("priv", privateData ? 1 : 0);
  ioFields.emplace_back("settings", request.privateSettings ? 1 : 0);
  // An instance seen for the first time starts at 0, so a continuing read with no read before it
  // begins at frame 0. Calls with null private data share one entry.
  long long& cursor = Cursors()[privateData];
  // This selector only places the cursor; the samples follow with the calls that continue from it.
  if (inSelector == kImporterSelectorImportAudioSequential) {
    cursor = request.position;
    return kImporterErrorNone;
  }
  long long from = request.position;
  // The continue position is a marker, not a frame number, so it must be replaced by the cursor
  // before Fill computes with it.
  if (inSelector == kImporterSelectorImportAudioNext ||
      request.position == kImporterAudioPositionContinue)
    from = cursor;
  const std::int32_t answer = Fill(inScript, request, from, ioFields);
  // The cursor moves by the frames asked for, not by those written, and does so even when Fill
  // fails. After a read of 1024 from 0 with shortBy 24 it stands at 1024. A negative count leaves
  // it at the read's start.
  cursor = from + std::max(0LL, frames);
  return answer;
}

// The start and the rate are logged but do not affect the values. As in Fill, the script sets the
// channel count, so both pointer arrays must have that many entries.
std::int32_t Peaks(const Script& inScript, void* inP2, AudioLogFields& ioFields) {
  if (!inP2) return kImporterErrorUnsupported;
  ImporterPeaksRequest request;
  std::memcpy(&request, inP2, sizeof request);
  const long long start = request.start, count = request.peakCount;
  ioFields.emplace_back("start", start);
  ioFields.emplace_back("rate", static_cast<long long>(request.peakRate));
  ioFields.emplace_back("count", count);
  ioFields.emplace_back("priv", request.privateData ? 1 : 0);
  if (!request.maxima || !request.minima) return kImporterErrorUnsupported;
  const long long peaks = std::max(0LL, count);
  for (std::int32_t c = 0; c < Channels(inScript); ++c) {
    std::fill_n(request.maxima[c], peaks, inScript.audio.peakMax);
    std::fill_n(request.minima[c], peaks, inScript.audio.peakMin);
  }
  return kImporterErrorNone;
}

// Base 0 takes decimal, hexadecimal and octal: 0x10 is 16 and 010 is 8. errno is cleared first
// because strtoll sets it on overflow but does not reset it on success. outValue may be written
// even when the answer is false, so it counts only after true.
bool ParseInteger(const std::string& inText, long long& outValue) {
  if (inText.empty()) return false;
  errno = 0;
  char* end = nullptr;
  outValue = std::strtoll(inText.c_str(), &end, 0);
  return !errno && !*end;
}

bool ParseFloat(const std::string& inText, float& outValue) {
  if (inText.empty()) return false;
  char* end = nullptr;
  outValue = std::strtof(inText.c_str(), &end);
  return !*end;
}

}  // namespace

// The two peak keys come first, since the integer parse below would refuse 0.5. A known key with a
// value out of range ends in the same false as an unknown key: channels = 65 is refused.
bool ApplyAudioKey(const std::string& inKey, const std::string& inValue, AudioScript& ioScript) {
  long long number = 0;
  if (inKey == "peakMax") return ParseFloat(inValue, ioScript.peakMax);
  if (inKey == "peakMin") return ParseFloat(inValue, ioScript.peakMin);
  if (!ParseInteger(inValue, number)) return false;
  // The limits are checked on the 64-bit number, before the narrowing cast could change it.
  if (inKey == "channels" && number >= 0 && number <= kMaxChannels) {
    ioScript.channels = static_cast<std::int32_t>(number);
  } else if (inKey == "duration" && number >= 0) {
    ioScript.duration = number;
  } else if (inKey == "shortBy" && number >= 0 && number <= INT32_MAX) {
    ioScript.shortBy = static_cast<std::int32_t>(number);
  } else {
    return false;
  }
  return true;
}

// Whatever is not the peaks selector goes to Audio, which handles a selector it does not recognize
// as a read at the given position. The caller must therefore route only audio selectors here.
std::int32_t HandleAudioSelector(const Script& inScript, std::int32_t inSelector, void*, void* inP2,
                                 AudioLogFields& ioFields) {
  if (inSelector == kImporterSelectorGetPeaks) return Peaks(inScript, inP2, ioFields);
  return Audio(inScript, inSelector, inP2, ioFields);
}

}  // namespace TestImporter
