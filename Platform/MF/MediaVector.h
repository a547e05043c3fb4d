#pragma once
// A block cache registered with the media manager: a fixed row of slots, each holding a
// shared handle and a priority. No lock: each slot is guarded by its state word alone,
// changed only by atomic adds:
//   bits 0-15  readers inside Get          bits 16-23 writers inside Set
//   bits 24-30 purgers inside Purge/PurgeAll  bit 31 present (the slot holds an entry)
// A slot is filled only when it is empty and nobody writes or purges it, copied out only
// when present and nobody writes or purges it, and evicted only when nobody is inside.
//
// Handle must be copyable and tell its size in bytes (GetByteSize()); an empty Handle{}
// frees what the slot held.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "MF/MediaManager.h"
#include "Pilvart/Contract.h"
#include "ZNK/Object.h"

namespace MF {

template <class Handle>
class MediaVector final : public ZNK::Object<IMediaMap> {
 public:
  static constexpr uint32_t kReaderUnit = 1;
  static constexpr uint32_t kWriterUnit = 0x10000;
  static constexpr uint32_t kPurgerUnit = 0x1000000;
  static constexpr uint32_t kPresent = 0x80000000u;

  struct Entry {
    Handle handle;
    int32_t priority = 3;
  };

  static ZNK::InterfaceRef<MediaVector> Create() {
    return ZNK::InterfaceRef<MediaVector>(new MediaVector);
  }

  // Gives the vector inSize empty slots; only once.
  void Resize(uint32_t inSize) {
    PLV_INPUT_CONTRACT_NAMED(mMap.size() == 0, "MediaVector");
    PLV_INPUT_CONTRACT_NAMED(inSize > 0, "MediaVector");
    mMap = std::vector<Slot>(inSize);
  }
  uint32_t GetSize() const { return uint32_t(mMap.size()); }

  // Fills an empty, idle slot; a slot that is busy or already present keeps its content.
  void Set(uint32_t inKey, const Entry& inEntry) {
    PLV_INPUT_CONTRACT_NAMED(inKey < mMap.size(), "MediaVector");
    Slot& s = mMap[inKey];
    const uint32_t before = s.state.fetch_add(kWriterUnit, std::memory_order_acq_rel);
    if ((before & 0xffff0000u) == 0) {
      s.handle = inEntry.handle;
      s.priority = inEntry.priority;
      s.state.fetch_add(kPresent, std::memory_order_acq_rel);
      mManager->AddEntry(inKey, inEntry.handle.GetByteSize(), inEntry.priority, 0, this);
    }
    s.state.fetch_sub(kWriterUnit, std::memory_order_acq_rel);
  }

  // Copies a present, idle slot out; true when it did.
  bool Get(uint32_t inKey, Entry& outEntry) {
    PLV_INPUT_CONTRACT_NAMED(inKey < mMap.size(), "MediaVector");
    Slot& s = mMap[inKey];
    const uint32_t before = s.state.fetch_add(kReaderUnit, std::memory_order_acq_rel);
    bool found = false;
    if ((before & 0xffff0000u) == kPresent) {
      outEntry.handle = s.handle;
      outEntry.priority = s.priority;
      found = true;
    }
    s.state.fetch_sub(kReaderUnit, std::memory_order_acq_rel);
    if (found) mManager->TouchEntry(inKey, this);
    return found;
  }

  // The media manager evicts: only a present slot that nobody is inside. False only when
  // the entry stays because a reader or writer is inside it.
  bool Purge(uint32_t inKey) override {
    if (inKey >= mMap.size()) return true;
    Slot& s = mMap[inKey];
    const uint32_t before = s.state.fetch_add(kPurgerUnit, std::memory_order_acq_rel);
    const bool purge = before == kPresent;
    if (purge) {
      s.handle = Handle{};
      s.priority = 3;
      s.state.fetch_add(kPresent, std::memory_order_acq_rel);  // wraps: clears present
    }
    s.state.fetch_sub(kPurgerUnit, std::memory_order_acq_rel);
    // Another purger empties it, or it was not present: nothing stays to be booked.
    const bool stays = (before & kPresent) && (before & 0x7f000000u) == 0 && !purge;
    return !stays;
  }

  // Empties every present slot that nobody writes or purges. Readers already inside are
  // let finish copying before the slot's handle goes; readers coming in meanwhile miss.
  void PurgeAll() {
    for (uint32_t i = 0; i < mMap.size(); ++i) {
      Slot& s = mMap[i];
      const uint32_t before = s.state.fetch_add(kPurgerUnit, std::memory_order_acq_rel);
      if ((before & 0xffff0000u) == kPresent) {
        mManager->RemoveEntry(i, this);
        while ((s.state.load(std::memory_order_acquire) & 0xffffu) != 0) std::this_thread::yield();
        s.handle = Handle{};
        s.priority = 3;
        s.state.fetch_add(kPresent, std::memory_order_acq_rel);
      }
      s.state.fetch_sub(kPurgerUnit, std::memory_order_acq_rel);
    }
  }

  uint32_t GetId() override { return mId; }
  // For tests: a slot's state word.
  uint32_t GetState(uint32_t inKey) const {
    return inKey < mMap.size() ? mMap[inKey].state.load(std::memory_order_acquire) : 0;
  }
  // For tests: raw adds to a slot's state word, to stand for a thread inside it.
  void AddToStateForTesting(uint32_t inKey, uint32_t inAmount) {
    mMap[inKey].state.fetch_add(inAmount, std::memory_order_acq_rel);
  }

 private:
  struct Slot {
    Handle handle{};
    int32_t priority = 3;
    std::atomic<uint32_t> state{0};
  };

  MediaVector() : mManager(GetMediaManager()) { mId = mManager->RegisterContainer(this); }
  ~MediaVector() override {
    PurgeAll();
    mManager->UnregisterContainer(mId);
  }

  std::vector<Slot> mMap;
  ZNK::InterfaceRef<IMediaManager> mManager;
  uint32_t mId = 0;
};

}  // namespace MF
