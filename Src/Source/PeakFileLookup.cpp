/*
 * Remembers in two maps what peak-file headers said, so that a known path need not be opened again
 * and a stream's path can be found by key. ValidatePeakFile fills the maps and FindPeakPathByKey
 * only reads them, so a path that was never validated is not found. Both build their keys with
 * PeakLookupKey and use the maps under the lock of the single LookupCache. The switch that
 * suppresses peak files is separate and takes no lock.
 */
#include "Source/PeakFileLookup.h"

#include <atomic>
#include <map>

#include "Importer/PeakFileGeneration.h"
#include "Source/AudioPeakFile.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/HashValue.h"
#include "ZNK/MixHash.h"
#include "ZNK/PathUtils.h"

namespace ML {

namespace {

// mLock guards the other members. A path in mKeyToPath is also in mPathToEntry with the value
// false, so the two maps must be emptied together.
struct LookupCache {
  ZNK::CriticalSection mLock;
  std::map<ZNK::Guid, Pilvart::UTF16String> mKeyToPath;
  // True when the path's header could not be read.
  std::map<Pilvart::UTF16String, bool> mPathToEntry;
  uint64_t mHeaderReads = 0;
};

// A plain switch: readers need no order with anything else.
std::atomic<bool> sSuppressPeakFiles{false};

// Created on first use, which the language makes thread-safe, and never deleted, so calls made
// during shutdown still find it.
LookupCache& Cache() {
  static LookupCache* sCache = new LookupCache;
  return *sCache;
}

// One key adds 16 + 4 + 8 + 4 = 32 to byteCount: the Guid, the channel count, the ticks and the
// stream index.
void Mix(ZNK::HashValue& ioHash, const void* inData, size_t inSize) {
  ioHash.byteCount += uint32_t(inSize);
  ZNK::MixHash::MixInData(ioHash, inData, inSize);
}

void MixU32(ZNK::HashValue& ioHash, uint32_t inValue) {
  uint8_t b[4];
  // Shifting instead of copying memory gives the same bytes on any machine: 258 becomes 2, 1, 0,
  // 0.
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(inValue >> (8 * i));
  Mix(ioHash, b, 4);
}

}  // namespace

ZNK::Guid PeakLookupKey(const ZNK::Guid& inContentStateID, uint32_t inChannelCount,
                        const ZNK::FrameRate& inRate, uint32_t inStreamIndex) {
  ZNK::HashValue hash("Peak lookup guid");
  const auto guid = inContentStateID.GetGUID();
  Mix(hash, guid.data(), guid.size());
  MixU32(hash, inChannelCount);
  const uint64_t ticks = uint64_t(inRate.GetTicksPerFrame());
  uint8_t rate[8];
  for (int i = 0; i < 8; ++i) rate[i] = uint8_t(ticks >> (8 * i));
  Mix(hash, rate, 8);
  MixU32(hash, inStreamIndex);
  return hash.ToGuid();
}

Pilvart::UTF16String FindPeakPathByKey(uint32_t inChannelCount, const ZNK::FrameRate& inRate,
                                       uint32_t inStreamIndex, const ZNK::Guid& inContentStateID) {
  LookupCache& c = Cache();
  ZNK::CriticalSectionLock lock(c.mLock, "FindPeakPathByKey");
  auto it =
      c.mKeyToPath.find(PeakLookupKey(inContentStateID, inChannelCount, inRate, inStreamIndex));
  // A file that has gone from disk counts as not found, but its entry stays in the map, so the
  // path is found again if the file comes back.
  if (it == c.mKeyToPath.end() || !ZNK::PathUtils::ExistsOnDisk(it->second)) return {};
  return it->second;
}

bool ValidatePeakFile(const Pilvart::UTF16String& inPath, uint32_t inChannelCount,
                      const ZNK::FrameRate& inRate, uint32_t inStreamIndex,
                      const ZNK::Guid& inContentStateID) {
  if (!ZNK::PathUtils::ExistsOnDisk(inPath)) return false;
  LookupCache& c = Cache();
  ZNK::CriticalSectionLock lock(c.mLock, "ValidatePeakFile");
  const ZNK::Guid expected = PeakLookupKey(inContentStateID, inChannelCount, inRate, inStreamIndex);
  // A known path is answered without opening the file: false if its header was unreadable,
  // otherwise whether the wanted key leads to this very path.
  if (auto known = c.mPathToEntry.find(inPath); known != c.mPathToEntry.end()) {
    if (known->second) return false;
    auto it = c.mKeyToPath.find(expected);
    return it != c.mKeyToPath.end() && it->second == inPath;
  }
  // Tested before the insertion, so the maps are emptied when a new path arrives while 1,001 are
  // known, and that path becomes the first of the new set.
  if (c.mPathToEntry.size() > kPeakLookupCacheLimit) {
    c.mPathToEntry.clear();
    c.mKeyToPath.clear();
  }
  ZNK::InterfaceRef<AudioPeakFile> file = AudioPeakFile::Create();
  file->Start(inPath, inChannelCount, inRate, inStreamIndex, inContentStateID);
  uint32_t channels = 0, stream = 0;
  ZNK::FrameRate rate;
  ZNK::Guid guid;
  ++c.mHeaderReads;
  const bool read = file->ReadAndCheck(false, false, channels, rate, stream, guid);
  // A failed read is remembered too, so the next call for this path answers false without another
  // read.
  c.mPathToEntry[inPath] = !read;
  if (!read) return false;
  const ZNK::Guid actual = PeakLookupKey(guid, channels, rate, stream);
  // Stored under what the header says, not under what was asked: a two-channel file checked as
  // mono answers false here, yet a later two-channel lookup finds it.
  c.mKeyToPath[actual] = inPath;
  return actual == expected;
}

// Goes straight to the file: it neither uses nor fills the cache, and mHeaderReads does not count
// it.
bool ReadPeakFileGuid(const Pilvart::UTF16String& inPath, ZNK::Guid& outGuid) {
  uint32_t channels = 0, stream = 0;
  ZNK::FrameRate rate;
  return AudioPeakFile::ReadHeader(inPath, channels, rate, stream, outGuid);
}

void ClearPeakFileLookupCache() {
  LookupCache& c = Cache();
  ZNK::CriticalSectionLock lock(c.mLock, "ClearPeakFileLookupCache");
  // mHeaderReads is left alone, so the count of reads goes on across a clearing.
  c.mKeyToPath.clear();
  c.mPathToEntry.clear();
}

size_t GetPeakLookupPathCount() {
  LookupCache& c = Cache();
  ZNK::CriticalSectionLock lock(c.mLock, "GetPeakLookupPathCount");
  return c.mPathToEntry.size();
}

void SuppressPeakFileGeneration(bool inSuppress) {
  sSuppressPeakFiles.store(inSuppress, std::memory_order_relaxed);
}

bool GetSuppressPeakFileGeneration() { return sSuppressPeakFiles.load(std::memory_order_relaxed); }

uint64_t GetPeakLookupHeaderReads() {
  LookupCache& c = Cache();
  ZNK::CriticalSectionLock lock(c.mLock, "GetPeakLookupHeaderReads");
  return c.mHeaderReads;
}

}  // namespace ML
