/*
 * Finds, adds and removes weak entries for live sources in a multimap keyed by media Guid,
 * comparing the rest of the key entry by entry. Find and Remove turn weak handles into strong
 * references while they hold the lock, and park those references in a vector that outlives it.
 * That order matters because a source's destructor can call back into Remove. An entry whose
 * source is gone stays until a Remove with an equal key reaches it.
 */
#include "Source/AudioSourcePool.h"

#include <string>
#include <vector>

#include "ZNK/WeakReference.h"

namespace ML {

template class OstravinSingleton<AudioSourcePool>;

namespace {

// Entries store the index as decimal text, so index 3 is compared as "3"; Add, Find and Remove
// must all convert through here for keys to match.
Pilvart::UTF16String StreamIndexText(uint32_t inStreamIndex) {
  return Pilvart::AsciiToUTF16(std::to_string(inStreamIndex));
}

// A strong reference to the object, or null once it is gone.
ZNK::InterfaceRef<ZNKUnknown> Resolve(const ZNK::ReferenceBrokerHandle& inWeak) {
  ZNK::ReferenceBroker* broker = inWeak.GetBroker();
  // An empty handle has no broker and counts as a source that is gone.
  if (!broker) return {};
  return ZNK::InterfaceRef<ZNKUnknown>::Adopt(broker->AcquireObject());
}

}  // namespace

AudioSourcePool::~AudioSourcePool() = default;

ZNK::Result AudioSourcePool::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  if (inIID != kIID && inIID != ZNKUnknown::kIID) {
    *outInterface = nullptr;
    return ZNK::kInterfaceNotSupported;
  }
  *outInterface = this;
  AddRef();
  return ZNK::kSuccess;
}

bool AudioSourcePool::SameKey(const Entry& inEntry, const Pilvart::UTF16String& inStreamIndex,
                              const ZNK::FrameRate& inRate, const ZNK::Time& inDuration,
                              const ZNK::Guid& inContentGuid, const MF::BinaryData& inPrivateData) {
  // The size test and the duration come before the byte comparison, which runs only when all else
  // is equal.
  return inEntry.mStreamIndex == inStreamIndex && inEntry.mRate == inRate &&
         inEntry.mContentGuid == inContentGuid &&
         inEntry.mPrivateData.Size() == inPrivateData.Size() && inEntry.mDuration == inDuration &&
         inEntry.mPrivateData == inPrivateData;
}

AudioSourceImplRef AudioSourcePool::Find(const ZNK::Guid& inMediaGuid, uint32_t inStreamIndex,
                                         const ZNK::FrameRate& inRate, const ZNK::Time& inDuration,
                                         const ZNK::Guid& inContentGuid,
                                         const MF::BinaryData& inPrivateData) {
  const Pilvart::UTF16String stream = StreamIndexText(inStreamIndex);
  // Released after the lock: one of them may be a source's last reference.
  std::vector<ZNK::InterfaceRef<ZNKUnknown>> resolved;
  AudioSourceImplRef found;
  {
    ZNK::CriticalSectionLock lock(mLock, "AudioSourcePool::Find");
    auto range = mEntries.equal_range(inMediaGuid);
    // Entries come in the order they were added, and the walk ends at the first match; dead ones
    // are passed over, not erased.
    for (auto it = range.first; it != range.second && !found; ++it) {
      ZNK::InterfaceRef<ZNKUnknown> object = Resolve(it->second.mWeakSource);
      if (!object) continue;
      AudioSourceImplRef source(object);
      // Kept even when the key differs: dropping the last reference here would run a destructor
      // that may erase from the map being walked.
      resolved.push_back(std::move(object));
      if (source && SameKey(it->second, stream, inRate, inDuration, inContentGuid, inPrivateData))
        found = std::move(source);
    }
  }
  return found;
}

void AudioSourcePool::Add(const AudioSourceImplRef& inSource, const ZNK::Guid& inMediaGuid,
                          uint32_t inStreamIndex, const ZNK::FrameRate& inRate,
                          const ZNK::Time& inDuration, const ZNK::Guid& inContentGuid,
                          const MF::BinaryData& inPrivateData) {
  ZNK::InterfaceRef<ZNK::IWeakReferenceCapable> capable(inSource);
  if (!capable) return;
  Entry entry{capable->GetWeakReference(),    inRate,        inDuration,
              StreamIndexText(inStreamIndex), inContentGuid, inPrivateData};
  // The entry is built before the lock is taken, so only the insertion is serialised.
  ZNK::CriticalSectionLock lock(mLock, "AudioSourcePool::Add");
  // A multimap inserts after the entries of an equal key.
  mEntries.emplace(inMediaGuid, std::move(entry));
}

void AudioSourcePool::Remove(const ZNK::ReferenceBrokerHandle& inSource,
                             const ZNK::Guid& inMediaGuid, uint32_t inStreamIndex,
                             const ZNK::FrameRate& inRate, const ZNK::Time& inDuration,
                             const ZNK::Guid& inContentGuid, const MF::BinaryData& inPrivateData) {
  const Pilvart::UTF16String stream = StreamIndexText(inStreamIndex);
  // Both are let go after the lock, as in Find.
  std::vector<ZNK::InterfaceRef<ZNKUnknown>> resolved;
  ZNK::ReferenceBrokerHandle erased;
  {
    ZNK::CriticalSectionLock lock(mLock, "AudioSourcePool::Remove");
    auto range = mEntries.equal_range(inMediaGuid);
    for (auto it = range.first; it != range.second; ++it) {
      if (!SameKey(it->second, stream, inRate, inDuration, inContentGuid, inPrivateData)) continue;
      // Comparing handles needs no strong reference, which a source inside its destructor can no
      // longer give.
      bool erase = !inSource.IsNull() && it->second.mWeakSource == inSource;
      if (!erase) {
        ZNK::InterfaceRef<ZNKUnknown> object = Resolve(it->second.mWeakSource);
        erase = !object;
        resolved.push_back(std::move(object));
      }
      if (erase) {
        // Only one entry goes per call, and the loop must end here because erasing invalidates the
        // iterator.
        erased = std::move(it->second.mWeakSource);
        mEntries.erase(it);
        break;
      }
    }
  }
}

// Counts entries, so sources already gone but not yet removed are included.
size_t AudioSourcePool::GetEntryCount() {
  ZNK::CriticalSectionLock lock(mLock, "AudioSourcePool::GetEntryCount");
  return mEntries.size();
}

ZNK::InterfaceRef<AudioSourcePool> GetAudioSourcePool() {
  return OstravinSingleton<AudioSourcePool>::Get();
}

}  // namespace ML
