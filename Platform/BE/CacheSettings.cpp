/*
 * Finds the folder for a kind of cache file: one set by the host wins, and only the media cache
 * kind falls back to the environment. The lock covers just the map, so environment reads and
 * folder creation run outside it.
 */
#include "BE/CacheSettings.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "ZNK/Directory.h"
#include "ZNK/PathUtils.h"

namespace BE {

namespace {

struct State {
  std::mutex mLock;
  std::map<int32_t, Pilvart::UTF16String> mFolders;
};

State& Get() {
  // Never deleted, so calls made while static objects are destroyed at exit still find the lock
  // and the map.
  static State* sState = new State;
  return *sState;
}

// OSTRAVIN_MEDIA_CACHE when it names an absolute folder, else the user's cache folder.
Pilvart::UTF16String DefaultMediaCacheFolder() {
  const char* setting = std::getenv("OSTRAVIN_MEDIA_CACHE");
  if (setting && *setting == '/') return ZNK::PathUtils::FromOSPath(setting);
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string base;
  if (cache && *cache == '/') {
    base = cache;
  } else {
    const char* home = std::getenv("HOME");
    // Without an absolute HOME there is no default, and the empty result makes
    // GetCacheFolderOfKind fail.
    if (!home || *home != '/') return {};
    base = std::string(home) + "/.cache";
  }
  return ZNK::PathUtils::FromOSPath(base + "/ostravin/media-cache");
}

}  // namespace

ZNK::Result CacheSettings::GetCacheFolderOfKind(int32_t inKind, Pilvart::UTF16String& outFolder) {
  Pilvart::UTF16String folder;
  {
    State& s = Get();
    std::lock_guard lock(s.mLock);
    if (auto it = s.mFolders.find(inKind); it != s.mFolders.end()) folder = it->second;
  }
  if (folder.empty() && inKind == kCacheFolderKind_MediaCache) folder = DefaultMediaCacheFolder();
  if (folder.empty()) return ZNK::kGenericFailure;
  const ZNK::Result made = ZNK::Directory::ConstructDirectory(folder);
  if (ZNK::Failed(made)) return made;
  // Written only on success; on failure the caller's string keeps its value.
  outFolder = ZNK::PathUtils::AddTrailingSlash(folder);
  return ZNK::kSuccess;
}

void CacheSettings::SetCacheFolderOfKind(int32_t inKind, const Pilvart::UTF16String& inFolder) {
  State& s = Get();
  std::lock_guard lock(s.mLock);
  if (inFolder.empty())
    s.mFolders.erase(inKind);
  else
    s.mFolders[inKind] = inFolder;
}

CacheSettings& GetCacheSettings() {
  static CacheSettings sSettings;
  return sSettings;
}

}  // namespace BE
