#pragma once
// An importer's cache of raw frames: blocks in the plug-in's own layout, stored and found
// again under a number the plug-in chooses. Every insertion takes the next entry id, by
// which an owner of the memory budget drops entries (Purge). Thread-safe: plug-in threads
// add and look up, and Purge may come from another thread; frames are released outside
// the lock.

#include <cstdint>
#include <map>
#include <mutex>

#include "Pilvart/Strings.h"
#include "VF/IVideoFrame.h"

namespace ML {

class ImporterRawFrameCache {
 public:
  struct Entry {
    uint32_t mID = 0;
    VF::VideoFrameMemoryRef mFrame;
    Pilvart::UTF16String mLabel;
  };

  // True when stored; a key already present keeps its first frame (the id is used up).
  bool Add(int32_t inKey, VF::VideoFrameMemoryRef inFrame, Pilvart::UTF16String inLabel);
  // Null for a key that is not cached.
  VF::VideoFrameMemoryRef Find(int32_t inKey) const;
  // Drops the entry with the id; unknown ids are ignored.
  void Purge(uint32_t inID);
  void Clear();

  size_t GetEntryCount() const;
  // The label of a key's entry, empty when none.
  Pilvart::UTF16String GetLabel(int32_t inKey) const;
  uint32_t GetID(int32_t inKey) const;

 private:
  mutable std::mutex mLock;
  std::map<int32_t, Entry> mEntries;
  std::map<uint32_t, int32_t> mIDs;
  uint32_t mLastID = 0;
};

}  // namespace ML
