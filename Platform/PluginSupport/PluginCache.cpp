/*
 * Ties a registry key to one library file through two values: the library's path and a 32-byte
 * stamp of times and sizes. A caller names the key with GetKeyPath and takes a stamp from the disk
 * with GetStamp. It then either tests an existing key with IsCurrent, or fills a new one and
 * finishes it with MarkCurrent. Nothing is remembered between calls.
 */
#include "PluginSupport/PluginCache.h"

#include <sys/stat.h>

#include <array>

#include "ZNK/HashValue.h"
#include "ZNK/PathUtils.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

constexpr char16_t kCacheRoot[] = u"Ostravin/PluginCache/";
constexpr char16_t kPathValue[] = u"PluginPath";
constexpr char16_t kStampValue[] = u"PluginStamp";
constexpr size_t kStampBytes = 4 * sizeof(int64_t);

std::optional<std::pair<int64_t, int64_t>> TimeAndSize(const UTF16String& inPath) {
  std::string osPath;
  struct stat st;
  if (!ZNK::PathUtils::ToOSPath(inPath, osPath) || ::stat(osPath.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return std::nullopt;
  // Joins seconds and nanoseconds into one number: 2 s and 5 ns give 2000000005.
  return std::make_pair(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                        int64_t(st.st_size));
}

// Writes each field lowest byte first, whatever the machine's byte order: 258 is stored as 02 01
// and six zero bytes, and -1 as eight FF bytes.
std::array<uint8_t, kStampBytes> StampBytes(const PluginCache::Stamp& inStamp) {
  std::array<uint8_t, kStampBytes> bytes{};
  const int64_t fields[] = {inStamp.mLibraryTime, inStamp.mLibrarySize, inStamp.mManifestTime,
                            inStamp.mManifestSize};
  for (size_t f = 0; f < 4; ++f)
    for (size_t b = 0; b < 8; ++b) bytes[f * 8 + b] = uint8_t(uint64_t(fields[f]) >> (8 * b));
  return bytes;
}

}  // namespace

UTF16String PluginCache::GetKeyPath(const UTF16String& inLibraryPath) {
  // Paths hold '/' and may be longer than a key name, so the key is named by a hash of the
  // path; the path itself is kept in the key and compared.
  ZNK::HashValue hash("PluginCache");
  std::string bytes = Pilvart::UTF16to8(inLibraryPath);
  hash.Add(bytes.data(), bytes.size());
  return kCacheRoot + hash.ToGuid().AsString();
}

std::optional<PluginCache::Stamp> PluginCache::GetStamp(const UTF16String& inLibraryPath,
                                                        const UTF16String& inManifestPath) {
  auto library = TimeAndSize(inLibraryPath);
  if (!library) return std::nullopt;
  Stamp stamp;
  stamp.mLibraryTime = library->first;
  stamp.mLibrarySize = library->second;
  // A manifest that cannot be examined leaves both fields at -1, so one that appears later changes
  // the stamp and outdates the cache.
  if (auto manifest = TimeAndSize(inManifestPath)) {
    stamp.mManifestTime = manifest->first;
    stamp.mManifestSize = manifest->second;
  }
  return stamp;
}

bool PluginCache::IsCurrent(const ZNK::RegistryKey& inKey, const UTF16String& inLibraryPath,
                            const Stamp& inStamp) {
  UTF16String path;
  std::vector<uint8_t> stamp;
  if (inKey.ReadString(kPathValue, path, inLibraryPath.size()) < 0 || path != inLibraryPath)
    return false;
  if (inKey.ReadBinary(kStampValue, stamp, kStampBytes) < 0) return false;
  auto expected = StampBytes(inStamp);
  return stamp.size() == expected.size() &&
         std::equal(stamp.begin(), stamp.end(), expected.begin());
}

ZNK::Result PluginCache::MarkCurrent(ZNK::RegistryKey& ioKey, const UTF16String& inLibraryPath,
                                     const Stamp& inStamp) {
  // The stamp goes last: in a newly made key, a failure before it leaves no stamp, and IsCurrent
  // then answers false.
  ZNK::Result result = ioKey.WriteString(kPathValue, inLibraryPath);
  if (result < 0) return result;
  auto bytes = StampBytes(inStamp);
  return ioKey.WriteBinary(kStampValue, bytes.data(), bytes.size());
}

}  // namespace ML
