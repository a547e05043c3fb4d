#include "Importer/ImporterRawFrameCache.h"

#include <utility>

namespace ML {

bool ImporterRawFrameCache::Add(int32_t inKey, VF::VideoFrameMemoryRef inFrame,
                                Pilvart::UTF16String inLabel) {
  const uint64_t bytes = inFrame ? inFrame->GetSize() : 0;
  return mMap->Add(inKey, std::move(inFrame), std::move(inLabel), bytes, kPriority);
}

VF::VideoFrameMemoryRef ImporterRawFrameCache::Find(int32_t inKey) const {
  VF::VideoFrameMemoryRef frame;
  mMap->Find(inKey, frame);
  return frame;
}

void ImporterRawFrameCache::Purge(uint32_t inID) { mMap->Purge(inID); }

void ImporterRawFrameCache::Clear() { mMap->Clear(); }

size_t ImporterRawFrameCache::GetEntryCount() const { return mMap->GetEntryCount(); }

Pilvart::UTF16String ImporterRawFrameCache::GetLabel(int32_t inKey) const {
  return mMap->GetLabel(inKey);
}

uint32_t ImporterRawFrameCache::GetID(int32_t inKey) const { return mMap->GetEntryID(inKey); }

}  // namespace ML
