#pragma once
// The process-wide pool of live audio sources, so that every client asking for the same
// stream at the same rate, duration and identity shares one source. It holds weak
// references only and never keeps a source alive.
//
// Key: {media Guid, stream index, rate, duration, content Guid, private data}.
//
// Threads: any. One lock serialises Find, Add and Remove; sources resolved during a walk
// are let go only after the lock is released, since a last release runs the source's
// destructor, which removes its own entry.

#include <cstdint>
#include <map>

#include "MF/BinaryData.h"
#include "OstravinSingleton.h"
#include "Source/AudioSourceImpl.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/ReferenceBroker.h"

namespace ML {

class AudioSourcePool final : public ZNKUnknown {
 public:
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("A361843C-227D-4F1A-AE2C-F3A0BC4E4251");

  int32_t AddRef() override { return OstravinSingleton<AudioSourcePool>::AddRef(); }
  int32_t Release() override { return OstravinSingleton<AudioSourcePool>::Release(); }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // The first live source with an equal key, or null.
  AudioSourceImplRef Find(const ZNK::Guid& inMediaGuid, uint32_t inStreamIndex,
                          const ZNK::FrameRate& inRate, const ZNK::Time& inDuration,
                          const ZNK::Guid& inContentGuid, const MF::BinaryData& inPrivateData);
  // After the entries of the same media Guid. A source without weak references is not
  // added. Callers find first and add only after a miss.
  void Add(const AudioSourceImplRef& inSource, const ZNK::Guid& inMediaGuid, uint32_t inStreamIndex,
           const ZNK::FrameRate& inRate, const ZNK::Time& inDuration,
           const ZNK::Guid& inContentGuid, const MF::BinaryData& inPrivateData);
  // Erases the first entry with an equal key that belongs to inSource (its weak reference,
  // as GetWeakReference gives it, also from inside its destructor) or whose source is
  // gone; another live source's entry under the same key stays.
  void Remove(const ZNK::ReferenceBrokerHandle& inSource, const ZNK::Guid& inMediaGuid,
              uint32_t inStreamIndex, const ZNK::FrameRate& inRate, const ZNK::Time& inDuration,
              const ZNK::Guid& inContentGuid, const MF::BinaryData& inPrivateData);

  size_t GetEntryCount();

 private:
  friend class OstravinSingleton<AudioSourcePool>;
  AudioSourcePool() = default;
  ~AudioSourcePool();

  struct Entry {
    ZNK::ReferenceBrokerHandle mWeakSource;
    ZNK::FrameRate mRate;
    ZNK::Time mDuration;
    Pilvart::UTF16String mStreamIndex;
    ZNK::Guid mContentGuid;
    MF::BinaryData mPrivateData;
  };
  static bool SameKey(const Entry& inEntry, const Pilvart::UTF16String& inStreamIndex,
                      const ZNK::FrameRate& inRate, const ZNK::Time& inDuration,
                      const ZNK::Guid& inContentGuid, const MF::BinaryData& inPrivateData);

  ZNK::CriticalSection mLock;
  std::multimap<ZNK::Guid, Entry> mEntries;
};

extern template class OstravinSingleton<AudioSourcePool>;

// The pool singleton, with a reference for the caller.
ZNK::InterfaceRef<AudioSourcePool> GetAudioSourcePool();

}  // namespace ML
