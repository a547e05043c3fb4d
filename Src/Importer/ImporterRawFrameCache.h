#pragma once
// An importer's cache of raw frames: blocks in the plug-in's own layout, stored and found
// again under a number the plug-in chooses, in a map that the media manager keeps within
// its byte budget (priority 5). Every insertion takes the next entry id, by which the
// manager drops entries (Purge). Thread-safe: plug-in threads add and look up, and the
// manager may purge from another thread.

#include <cstdint>

#include "MF/MediaMap.h"
#include "Pilvart/Strings.h"
#include "VF/IVideoFrame.h"

namespace ML {

class ImporterRawFrameCache {
 public:
  using Map = MF::MediaMap<int32_t, VF::VideoFrameMemoryRef>;
  static constexpr int32_t kPriority = 5;

  ImporterRawFrameCache() : mMap(Map::Create(kPriority)) {}

  // True when stored; a key already present keeps its first frame (the id is used up).
  bool Add(int32_t inKey, VF::VideoFrameMemoryRef inFrame, Pilvart::UTF16String inLabel);
  // Null for a key that is not cached.
  VF::VideoFrameMemoryRef Find(int32_t inKey) const;
  // Drops the entry with the id, as the media manager does; unknown ids are ignored.
  void Purge(uint32_t inID);
  // Drops every entry and takes them off the media manager's books.
  void Clear();

  size_t GetEntryCount() const;
  // The label of a key's entry, empty when none.
  Pilvart::UTF16String GetLabel(int32_t inKey) const;
  uint32_t GetID(int32_t inKey) const;
  // The map the media manager purges.
  MF::IMediaMap* GetMediaMap() const { return mMap.Get(); }

 private:
  ZNK::InterfaceRef<Map> mMap;
};

}  // namespace ML
