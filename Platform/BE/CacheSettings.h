#pragma once
// The project model's cache settings: the folder of each kind of cache file. The media
// cache folder (kind 4) defaults to $XDG_CACHE_HOME/ostravin/media-cache (or
// ~/.cache/ostravin/media-cache) and is made when it is first asked for.
//
// Threads: any; one lock.

#include <cstdint>

#include "Pilvart/Strings.h"
#include "ZNK/Result.h"

namespace BE {

inline constexpr int32_t kCacheFolderKind_MediaCache = 4;

class CacheSettings {
 public:
  // The folder with a trailing '/', made when missing; a failure for a kind without a
  // folder or one that cannot be made.
  ZNK::Result GetCacheFolderOfKind(int32_t inKind, Pilvart::UTF16String& outFolder);
  // An empty folder restores the default.
  void SetCacheFolderOfKind(int32_t inKind, const Pilvart::UTF16String& inFolder);
};

CacheSettings& GetCacheSettings();

}  // namespace BE
