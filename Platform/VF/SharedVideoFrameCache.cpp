/*
 * Keeps frames under GUID keys for the whole process and evicts them when their total size passes
 * a byte cap. One mutex guards the map, the totals and the use clock. Functions that drop frames
 * collect them in a local declared before the lock, so the references are released after the mutex
 * is unlocked.
 */
#include "VF/SharedVideoFrameCache.h"

#include <map>
#include <mutex>
#include <vector>

#include "VF/VideoFrame.h"

namespace VF::SharedVideoFrameCache {
namespace {

struct Entry {
  MF::VideoFrameRef frame;
  int32_t priority = 0;
  // The size charged at insertion; the same amount is subtracted on removal, so the cache's total
  // stays the sum of its entries.
  int64_t bytes = 0;
  uint64_t lastUse = 0;
};

struct Cache {
  std::mutex mutex;
  std::map<ZNK::Guid, Entry> entries;
  int64_t cap = kDefaultByteCap;
  int64_t bytes = 0;
  uint64_t clock = 0;
};

Cache& GetCache() {
  static Cache* sCache = new Cache;
  return *sCache;
}

int64_t FrameBytes(MF::IVideoFrame* inFrame) {
  PixelView view;
  if (GetPixelView(inFrame, view)) return view.rowBytes * view.height;
  // Without a pixel view the size is estimated at 4 bytes a pixel, and a negative side counts as
  // 0.
  const ZNK::CRect bounds = inFrame->GetBounds();
  return int64_t(bounds.Width() > 0 ? bounds.Width() : 0) *
         (bounds.Height() > 0 ? bounds.Height() : 0) * 4;
}

// Drops entries until the bytes fit; the dropped frames go to outDropped, to be released
// outside the lock.
void TrimLocked(Cache& ioCache, std::vector<MF::VideoFrameRef>& outDropped) {
  while (ioCache.bytes > ioCache.cap && !ioCache.entries.empty()) {
    auto victim = ioCache.entries.begin();
    for (auto it = ioCache.entries.begin(); it != ioCache.entries.end(); ++it) {
      const Entry& e = it->second;
      const Entry& v = victim->second;
      // Lower priority goes first, however recently used; equal priorities go by oldest use. A
      // newly inserted frame can itself be the victim.
      if (e.priority < v.priority || (e.priority == v.priority && e.lastUse < v.lastUse))
        victim = it;
    }
    ioCache.bytes -= victim->second.bytes;
    outDropped.push_back(std::move(victim->second.frame));
    ioCache.entries.erase(victim);
  }
}

}  // namespace

void InsertIntoCache(const MF::VideoFrameRef& inFrame, const ZNK::Guid& inKey, int32_t inPriority) {
  if (!inFrame) return;
  const int64_t bytes = FrameBytes(inFrame.Get());
  inFrame->SetReadOnly();
  std::vector<MF::VideoFrameRef> dropped;
  Cache& cache = GetCache();
  std::lock_guard lock(cache.mutex);
  // A frame larger than the whole cap would push out everything else. It is refused, yet stays
  // read-only, and an older entry under the key remains.
  if (bytes > cache.cap) return;
  Entry& entry = cache.entries[inKey];
  if (entry.frame) {
    cache.bytes -= entry.bytes;
    dropped.push_back(std::move(entry.frame));
  }
  entry = Entry{inFrame, inPriority, bytes, ++cache.clock};
  cache.bytes += bytes;
  TrimLocked(cache, dropped);
}

MF::VideoFrameRef RetrieveFromCache(const ZNK::Guid& inKey) {
  Cache& cache = GetCache();
  std::lock_guard lock(cache.mutex);
  auto it = cache.entries.find(inKey);
  if (it == cache.entries.end()) return nullptr;
  // A hit counts as a use. The returned reference keeps the frame alive even if it is evicted
  // later.
  it->second.lastUse = ++cache.clock;
  return it->second.frame;
}

void SetByteCap(int64_t inBytes) {
  std::vector<MF::VideoFrameRef> dropped;
  Cache& cache = GetCache();
  std::lock_guard lock(cache.mutex);
  // A cap of 0 evicts until the total is 0, so entries charged 0 bytes may stay.
  cache.cap = inBytes < 0 ? 0 : inBytes;
  TrimLocked(cache, dropped);
}

int64_t GetByteCap() {
  Cache& cache = GetCache();
  std::lock_guard lock(cache.mutex);
  return cache.cap;
}

int64_t GetByteCount() {
  Cache& cache = GetCache();
  std::lock_guard lock(cache.mutex);
  return cache.bytes;
}

int32_t GetEntryCount() {
  Cache& cache = GetCache();
  std::lock_guard lock(cache.mutex);
  return int32_t(cache.entries.size());
}

void Clear() {
  std::map<ZNK::Guid, Entry> dropped;
  Cache& cache = GetCache();
  std::lock_guard lock(cache.mutex);
  // The swap empties the map under the lock; cap and clock keep their values.
  dropped.swap(cache.entries);
  cache.bytes = 0;
}

}  // namespace VF::SharedVideoFrameCache
