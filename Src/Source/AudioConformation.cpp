/*
 * Supplies small services to the audio sources: a replaceable clock for the stopwatch, the choice
 * of folder for cache files, the keys and database of the media cache, and the default station.
 * The only state kept here is the clock pointer; the other answers are worked out afresh from the
 * arguments, the preferences and the cache settings.
 */
#include "Source/AudioConformation.h"

#include <atomic>
#include <string>

#include "BE/CacheSettings.h"
#include "Importer/Ostravin.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/PathUtils.h"

namespace ML {

namespace {
// Null stands for the steady clock. Atomic, since stopwatches on other threads may read it during
// a change.
std::atomic<StepStopwatch::Clock> sClock{nullptr};
}

StepStopwatch::Clock StepStopwatch::SetClockForTesting(Clock inClock) {
  return sClock.exchange(inClock);
}

double StepStopwatch::Now() {
  if (const Clock clock = sClock.load()) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The value is read back as a bool, so use this only for keys that hold a boolean.
void ReadBackendBoolPreference(const BE::Preferences& inPreferences, const char16_t* inKey,
                               bool& ioValue) {
  BE::SerializeableValue value(ioValue);
  if (inPreferences.GetValue(inKey, value)) ioValue = *value.GetIf<bool>();
}

ZNK::Result GetCacheFolderForMedia(const Pilvart::UTF16String& inMediaPath, uint32_t inIndex,
                                   Pilvart::UTF16String& outFolder) {
  bool sideBySide = false;
  if (ZNK::PathUtils::ExistsOnDisk(inMediaPath))
    ReadBackendBoolPreference(BE::GetPreferences(), BE::kPrefsMediaCacheFilesSideBySide,
                              sideBySide);
  if (sideBySide && inIndex == 0) {
    outFolder = ZNK::PathUtils::AddTrailingSlash(ZNK::PathUtils::GetDrivePart(inMediaPath) +
                                                 ZNK::PathUtils::GetDirectoryPart(inMediaPath));
    return 0;
  }
  if (inIndex != (sideBySide ? 1u : 0u)) return -1;
  // A local, so that outFolder keeps its content when the settings fail.
  Pilvart::UTF16String folder;
  const ZNK::Result r =
      BE::GetCacheSettings().GetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, folder);
  // A folder without its separator would put the file beside it.
  if (ZNK::Succeeded(r)) outFolder = ZNK::PathUtils::AddTrailingSlash(folder);
  return r;
}

// Rates with the same whole part share a key: 47952.05 and 47952 both give cfa47952.
Pilvart::UTF16String MediaCacheKey(const char16_t* inKind, const ZNK::FrameRate& inRate) {
  const auto whole = static_cast<int32_t>(inRate.GetValue());
  return Pilvart::UTF16String(inKind) + Pilvart::UTF8to16(std::to_string(whole));
}

ZNK::InterfaceRef<IMediaCacheDatabase> GetMediaCacheDatabase() {
  return ZNK::InterfaceRef<IMediaCacheDatabase>(
      ZNK::CreateClassInstanceRef(ZNK::Guid(std::string_view(kMediaCacheDatabaseClassIDText))));
}

ZNK::ImmutableString StationOrConformedAudio(const ZNK::ImmutableString& inStation) {
  return inStation.empty() ? ZNK::ImmutableString(kStationConformedAudio) : inStation;
}

}  // namespace ML
