#pragma once
// Where a plug-in's module caches its description, and when that cache may be trusted: a
// cache is current only while the plug-in's library and manifest have the modification
// time and size recorded with it, and only once it was completed.

#include <cstdint>
#include <optional>

#include "Pilvart/Strings.h"
#include "ZNK/RegistryKey.h"

namespace ML {

class PluginCache {
 public:
  // Modification times (ns since 1970) and sizes; -1 for a manifest that does not exist.
  struct Stamp {
    int64_t mLibraryTime = 0;
    int64_t mLibrarySize = 0;
    int64_t mManifestTime = -1;
    int64_t mManifestSize = -1;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  // The registry key of a library's cache (one per library path).
  static Pilvart::UTF16String GetKeyPath(const Pilvart::UTF16String& inLibraryPath);

  // Empty when the library itself cannot be examined.
  static std::optional<Stamp> GetStamp(const Pilvart::UTF16String& inLibraryPath,
                                       const Pilvart::UTF16String& inManifestPath);

  // True when inKey holds a completed cache of this library, made against inStamp.
  static bool IsCurrent(const ZNK::RegistryKey& inKey, const Pilvart::UTF16String& inLibraryPath,
                        const Stamp& inStamp);

  // Completes the cache in ioKey: written after the module's own values, so that a cache
  // cut short is never taken as current.
  static ZNK::Result MarkCurrent(ZNK::RegistryKey& ioKey, const Pilvart::UTF16String& inLibraryPath,
                                 const Stamp& inStamp);
};

}  // namespace ML
