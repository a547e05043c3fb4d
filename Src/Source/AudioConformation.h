#pragma once
// What the conformed and the imported audio sources share: the messages of a
// conformation, the step stopwatch that throttles progress, the preference reader, the
// rule that picks the folders for new cache files, the media cache keys and database, and
// the station their messages go to by default.

#include <chrono>
#include <cstdint>

#include "BE/Preferences.h"
#include "MLFoundation/MediaCacheDatabase.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/ImmutableString.h"
#include "ZNK/MessageImpl.h"
#include "ZNK/Object.h"

namespace ML {

class AudioConformationStarted : public ZNK::MessageImpl<AudioConformationStarted> {
 public:
  static constexpr char kMessageTypeName[] = "ML::AudioConformationStarted";
  explicit AudioConformationStarted(Pilvart::UTF16String inPath) : mPath(std::move(inPath)) {}
  Pilvart::UTF16String mPath;
};

class AudioConformationProgress : public ZNK::MessageImpl<AudioConformationProgress> {
 public:
  static constexpr char kMessageTypeName[] = "ML::AudioConformationProgress";
  AudioConformationProgress(Pilvart::UTF16String inPath, float inFraction)
      : mPath(std::move(inPath)), mFraction(inFraction) {}
  Pilvart::UTF16String mPath;
  float mFraction;
};

class AudioConformationFinished : public ZNK::MessageImpl<AudioConformationFinished> {
 public:
  static constexpr char kMessageTypeName[] = "ML::AudioConformationFinished";
  explicit AudioConformationFinished(Pilvart::UTF16String inPath) : mPath(std::move(inPath)) {}
  Pilvart::UTF16String mPath;
};

// Seconds since Start on a monotonic clock; never negative.
class StepStopwatch {
 public:
  using Clock = double (*)();
  void Start() { mStart = Now(); }
  double GetElapsedSeconds() const {
    const double elapsed = Now() - mStart;
    return elapsed < 0 ? 0 : elapsed;
  }
  // Tests move time by hand; null restores the steady clock. Returns the previous clock.
  static Clock SetClockForTesting(Clock inClock);

 private:
  static double Now();
  double mStart = 0;
};

// Sets ioValue from the boolean preference inKey when one is set; otherwise leaves it.
void ReadBackendBoolPreference(const BE::Preferences& inPreferences, const char16_t* inKey,
                               bool& ioValue);

// Folder inIndex (0, 1, ...) for new cache files of the media at inMediaPath, with its
// trailing separator. With the side-by-side preference on and the media on disk, 0 is the
// media's own folder and 1 the media cache folder; otherwise 0 is the media cache folder.
// -1 past the last folder; the cache settings' failure when the media cache folder has none.
ZNK::Result GetCacheFolderForMedia(const Pilvart::UTF16String& inMediaPath, uint32_t inIndex,
                                   Pilvart::UTF16String& outFolder);

// "cfa" or "pek" and the rate truncated to a whole number: cfa44100.
Pilvart::UTF16String MediaCacheKey(const char16_t* inKind, const ZNK::FrameRate& inRate);

// The registered media cache database; null when none is registered.
ZNK::InterfaceRef<IMediaCacheDatabase> GetMediaCacheDatabase();

// inStation, or the conformed-audio station when it is empty.
ZNK::ImmutableString StationOrConformedAudio(const ZNK::ImmutableString& inStation);

}  // namespace ML
