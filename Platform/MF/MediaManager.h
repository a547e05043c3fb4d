#pragma once
// The process's media manager: containers (block caches and the like) register the
// entries they hold with their size and priority, and the manager keeps the total under a
// byte budget by asking containers to purge entries: the lowest priority first, the least
// recently used among equals. It never calls a container while holding its own lock,
// since containers call back into it from inside Purge.

#include <cstdint>

#include "ZNK/InterfaceRef.h"

namespace MF {

// A container of purgeable entries.
struct IMediaMap : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("9E47A3C2-5D1B-4F86-B0E9-3C7A2D58F114");
  // Drops the entry when nobody is using it; false when it stays (it is then kept on the
  // manager's books). Any thread.
  virtual bool Purge(uint32_t inIndex) = 0;
  virtual uint32_t GetId() = 0;
};

struct IMediaManager : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("3B8D6E21-AF47-4C93-8E15-70C2D9B4A6F8");

  // An id for a new container; the container calls UnregisterContainer before it goes.
  virtual uint32_t RegisterContainer(IMediaMap* inContainer) = 0;
  // Forgets the container's entries and returns once no purge of it is under way.
  virtual void UnregisterContainer(uint32_t inId) = 0;

  // Books an entry; may purge other entries (never this one) to stay within budget.
  virtual void AddEntry(uint32_t inIndex, uint64_t inBytes, int32_t inPriority, uint32_t inFlags,
                        IMediaMap* inContainer) = 0;
  virtual void TouchEntry(uint32_t inIndex, IMediaMap* inContainer) = 0;
  // Unknown entries are ignored.
  virtual void RemoveEntry(uint32_t inIndex, IMediaMap* inContainer) = 0;

  virtual void SetByteBudget(uint64_t inBytes) = 0;
  virtual uint64_t GetByteBudget() = 0;
  virtual uint64_t GetBookedBytes() = 0;
  virtual uint64_t GetEntryCount() = 0;
};

// 512 MB unless changed.
inline constexpr uint64_t kDefaultMediaByteBudget = 512ull << 20;

ZNK::InterfaceRef<IMediaManager> GetMediaManager();

}  // namespace MF
