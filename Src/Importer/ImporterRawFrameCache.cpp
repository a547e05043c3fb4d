/*
 * Stores and finds raw frames by forwarding each call to the shared media map, which does the
 * bookkeeping.
 */
#include "Importer/ImporterRawFrameCache.h"

#include <utility>

namespace ML {

bool ImporterRawFrameCache::Add(int32_t inKey, VF::VideoFrameMemoryRef inFrame,
                                Pilvart::UTF16String inLabel) {
  // The size is read before the call because the same call moves inFrame away, and arguments are
  // evaluated in no fixed order. A null frame counts as 0 bytes.
  const uint64_t bytes = inFrame ? inFrame->GetSize() : 0;
  return mMap->Insert(inKey, std::move(inFrame), std::move(inLabel), bytes);
}

VF::VideoFrameMemoryRef ImporterRawFrameCache::Find(int32_t inKey) const {
  VF::VideoFrameMemoryRef frame;
  mMap->Lookup(inKey, frame);
  return frame;
}

void ImporterRawFrameCache::Purge(uint32_t inID) { mMap->Purge(inID); }

void ImporterRawFrameCache::Clear() { mMap->PurgeAll(); }

size_t ImporterRawFrameCache::GetEntryCount() const { return mMap->GetEntryCount(); }

Pilvart::UTF16String ImporterRawFrameCache::GetLabel(int32_t inKey) const {
  uint32_t id = 0;
  Pilvart::UTF16String label;
  mMap->GetEntryInfo(inKey, id, label);
  return label;
}

// Stays 0 when the map writes no id.
uint32_t ImporterRawFrameCache::GetID(int32_t inKey) const {
  uint32_t id = 0;
  Pilvart::UTF16String label;
  mMap->GetEntryInfo(inKey, id, label);
  return id;
}

}  // namespace ML
