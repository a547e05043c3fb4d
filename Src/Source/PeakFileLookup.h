#pragma once
// The process-wide peak-file lookup cache: which ".pek" holds the peaks of which stream,
// and which paths had no readable header. It lives in memory only, reads a header once
// per path and starts again from empty past 1,000 paths.
//
// Threads: every function holds the cache's one lock for its whole run, header reads of
// new paths included.

#include <cstddef>
#include <cstdint>

#include "Importer/PeakFileGeneration.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/Guid.h"

namespace ML {

inline constexpr size_t kPeakLookupCacheLimit = 1000;

// The lookup key of a stream: a hash seeded with "Peak lookup guid" over the content
// Guid's 16 bytes, the channel count, the rate's ticks per frame and the stream index,
// each little-endian.
ZNK::Guid PeakLookupKey(const ZNK::Guid& inContentStateID, uint32_t inChannelCount,
                        const ZNK::FrameRate& inRate, uint32_t inStreamIndex);

// The path last seen holding that stream's peaks, when it still exists; else empty.
Pilvart::UTF16String FindPeakPathByKey(uint32_t inChannelCount, const ZNK::FrameRate& inRate,
                                       uint32_t inStreamIndex, const ZNK::Guid& inContentStateID);

// Whether the ".pek" at inPath exists and has a readable header of exactly that stream;
// the complete flag is not looked at.
bool ValidatePeakFile(const Pilvart::UTF16String& inPath, uint32_t inChannelCount,
                      const ZNK::FrameRate& inRate, uint32_t inStreamIndex,
                      const ZNK::Guid& inContentStateID);

// The content Guid of a ".pek" header; false when the header cannot be read.
bool ReadPeakFileGuid(const Pilvart::UTF16String& inPath, ZNK::Guid& outGuid);

// Empties the cache; the host calls it when its start count falls to 0.
void ClearPeakFileLookupCache();

// For tests: how many paths the cache knows, and how many headers it has read.
size_t GetPeakLookupPathCount();
uint64_t GetPeakLookupHeaderReads();

}  // namespace ML
