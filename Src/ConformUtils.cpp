/*
 * Tells whether audio under a clip, sequence, selection or project still has to be conformed,
 * conforming it on the spot when asked, and waits for pending media. Each NeedsConform overload
 * starts one ConformWalk, which descends through bins and nested sequences to single clips and
 * ends at the first clip that still needs work, so later clips are then neither looked at nor
 * conformed. Waiting is a separate recursion, because it covers video too and must visit every
 * clip.
 */
#include "Importer/ConformUtils.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "Importer/PauseWorkerThreads.h"
#include "Pilvart/Contract.h"
#include "Source/AudioSourceFileImpl.h"
#include "ZNK/Exception.h"

namespace ML {

namespace {

// Clip media kinds.
constexpr int32_t kMediaKind_Importer = 1;
constexpr int32_t kMediaKind_Sequence = 2;

// There is no time limit on the wait, only this step between checks: media that is ready after 120
// ms is noticed at the fourth check, about 150 ms in.
constexpr uint32_t kPendingPollMilliseconds = 50;

void SleepFor(uint32_t inMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(inMilliseconds));
}

// Atomic because it can be swapped while another thread polls; it is loaded again for each sleep,
// so a swap takes effect at the next one. Null is not stored: SetSleepForTesting puts SleepFor in
// its place.
std::atomic<ConformUtils::SleepFunction> sSleep{SleepFor};

// For objects that must answer the interface. Where a missing interface is an ordinary answer, as
// for the source in Clip, the code uses Query and tests the result.
template <class I, class J>
ZNK::InterfaceRef<I> QueryOrThrow(const ZNK::InterfaceRef<J>& inObject) {
  auto found = ZNK::InterfaceRef<I>::Query(inObject.Get());
  if (!found) throw ZNK::NullInterfaceException();
  return found;
}

// A failed source is finished too, but its audio is not there.
bool IsConformed(AudioSourceFileImpl& inSource) {
  return inSource.IsFinished(false) && !ZNK::Failed(inSource.GetError());
}

// Background work paused for a scope. The pause switch is not counted, so this resumes
// once; when the scope ends by an exception, a failure to resume must not replace it.
class WorkerThreadsPause {
 public:
  WorkerThreadsPause() { PauseWorkerThreads(true); }
  ~WorkerThreadsPause() {
    if (!mPaused) return;
    try {
      PauseWorkerThreads(false);
    } catch (...) {
    }
  }
  WorkerThreadsPause(const WorkerThreadsPause&) = delete;
  WorkerThreadsPause& operator=(const WorkerThreadsPause&) = delete;

  // The normal way out, where a failure to resume does reach the caller. The flag is cleared
  // first, so that if the call throws, the destructor does not try a second time.
  void Resume() {
    mPaused = false;
    PauseWorkerThreads(false);
  }

 private:
  bool mPaused = true;
};

// One NeedsConform call: its arguments and the sequences and bins it has entered.
class ConformWalk {
 public:
  ConformWalk(bool inConformNow, const ZNK::ImmutableString& inStation,
              ConformUtils::AbortRef inAbort)
      : mConformNow(inConformNow), mStation(inStation), mAbort(std::move(inAbort)) {}

  // True means the clip's audio is still not there when the call returns. Media of another kind,
  // media without audio and sources that are not AudioSourceFileImpl need nothing and give false.
  // Only the first audio stream is looked at.
  bool Clip(const BE::ClipRef& inClip) {
    if (!inClip) throw ZNK::NullInterfaceException();
    if (inClip->GetMediaKind() != kMediaKind_Importer) return false;
    BE::MediaRef media = QueryOrThrow<BE::IMedia>(inClip->GetMedia());
    BE::MediaStreamRef stream = media->GetStream(BE::kMediaType_Audio, 0);
    if (!stream) return false;
    auto source = ZNK::InterfaceRef<AudioSourceFileImpl>::Query(stream->GetSource().Get());
    if (!source) return false;
    // A source keeps its failure: running it again would only take a finished step.
    if (ZNK::Failed(source->GetError())) return true;
    if (source->IsFinished(false)) return false;
    if (mConformNow) {
      // The pause spans one source only, so background work runs again between two clips of a
      // walk.
      WorkerThreadsPause pause;
      source->ProcessSynchronously(mAbort, mStation);
      pause.Resume();
    }
    // Asked afresh: without conforming the source is still unfinished, so this is true; after
    // conforming it is true only if the source did not finish or failed.
    return !IsConformed(*source);
  }

  bool MasterClip(const BE::MasterClipRef& inMasterClip) {
    if (!inMasterClip) throw ZNK::NullInterfaceException();
    BE::ClipRef clip = inMasterClip->GetClip(BE::kMediaType_Audio, 0);
    return clip && Clip(clip);
  }

  bool Sequence(const BE::SequenceRef& inSequence) {
    if (!inSequence) throw ZNK::NullInterfaceException();
    // False is right for a second visit: had the first one found a clip in need, the walk would
    // have ended there. If the first visit is still under way, because the sequence is nested in
    // itself, the outer call goes on to check the rest.
    if (!Enter(inSequence.Get())) return false;
    BE::TrackGroupRef group = inSequence->GetTrackGroup(BE::kMediaType_Audio);
    if (!group) return false;
    for (int32_t t = 0, count = group->GetTrackCount(); t < count; ++t) {
      BE::TrackRef track = group->GetTrack(t);
      if (!track) continue;
      for (const BE::TrackItemRef& item : track->GetTrackItems(BE::kTrackItemKind_Clip))
        if (TrackItem(item)) return true;
    }
    return false;
  }

  bool TrackItem(const BE::TrackItemRef& inItem) {
    if (!inItem) throw ZNK::NullInterfaceException();
    // Sequence asks for clip items only, but a selection may hold other kinds, which need nothing.
    if (inItem->GetKind() != BE::kTrackItemKind_Clip) return false;
    BE::ClipRef clip = QueryOrThrow<BE::IClipTrackItem>(inItem)->GetClip();
    if (!clip) throw ZNK::NullInterfaceException();
    // Clip answers false for sequence media, so a nested sequence has to be followed here.
    if (clip->GetMediaKind() == kMediaKind_Sequence)
      return Sequence(QueryOrThrow<BE::ISequenceMedia>(clip->GetMedia())->GetSequence());
    return Clip(clip);
  }

  bool Items(const std::vector<BE::ProjectItemRef>& inItems) {
    for (const BE::ProjectItemRef& item : inItems)
      if (Item(item)) return true;
    return false;
  }

  // A bin's items, once per walk.
  bool ItemList(const ZNK::InterfaceRef<BE::IProjectItemList>& inList) {
    return Enter(inList.Get()) && Items(inList->GetItems());
  }

 private:
  bool Item(const BE::ProjectItemRef& inItem) {
    if (!inItem) throw ZNK::NullInterfaceException();
    switch (inItem->GetKind()) {
      case BE::kProjectItemKind_Bin: {
        // The result is dropped on purpose; the call is there to throw when an item of bin kind is
        // not a bin.
        QueryOrThrow<BE::IBin>(inItem);
        return ItemList(QueryOrThrow<BE::IProjectItemList>(inItem));
      }
      case BE::kProjectItemKind_Clip: {
        BE::MasterClipRef master = QueryOrThrow<BE::IClipProjectItem>(inItem)->GetMasterClip();
        // Tested before MasterClip, which ends in Clip and so finds nothing to do in media that
        // does not come from an importer.
        if (BE::SequenceRef sequence = BE::MasterClipUtils::GetSequence(master))
          return Sequence(sequence);
        return MasterClip(master);
      }
      default:
        return false;
    }
  }

  // False when the object was entered before in this walk.
  bool Enter(const void* inObject) { return mEntered.insert(inObject).second; }

  const bool mConformNow;
  // A reference, so a walk must not outlive the argument of the NeedsConform call that made it.
  const ZNK::ImmutableString& mStation;
  const ConformUtils::AbortRef mAbort;
  // Addresses serve only as identities and hold no reference; sequences and bin lists share the
  // set.
  std::set<const void*> mEntered;
};

void WaitForSequence(const BE::SequenceRef& inSequence, std::set<const void*>& ioEntered) {
  if (!inSequence) throw ZNK::NullInterfaceException();
  // Entered before its tracks are visited, which ends cycles: if A holds B and B holds A, the
  // second visit to A returns at once.
  if (!ioEntered.insert(inSequence.Get()).second) return;
  for (const ZNK::Guid& type : {BE::kMediaType_Audio, BE::kMediaType_Video}) {
    BE::TrackGroupRef group = inSequence->GetTrackGroup(type);
    if (!group) continue;
    for (int32_t t = 0, count = group->GetTrackCount(); t < count; ++t) {
      BE::TrackRef track = group->GetTrack(t);
      if (!track) continue;
      for (const BE::TrackItemRef& item : track->GetTrackItems(BE::kTrackItemKind_Clip)) {
        BE::ClipRef clip = QueryOrThrow<BE::IClipTrackItem>(item)->GetClip();
        if (!clip) throw ZNK::NullInterfaceException();
        const int32_t kind = clip->GetMediaKind();
        if (kind == kMediaKind_Importer) {
          // Media without info is not waited for.
          BE::MediaInfoRef info = QueryOrThrow<BE::IMedia>(clip->GetMedia())->GetMediaInfo();
          while (info && info->GetIsPending()) sSleep.load()(kPendingPollMilliseconds);
        } else if (kind == kMediaKind_Sequence) {
          WaitForSequence(QueryOrThrow<BE::ISequenceMedia>(clip->GetMedia())->GetSequence(),
                          ioEntered);
        }
      }
    }
  }
}

}  // namespace

bool ConformUtils::NeedsConform(const BE::ClipRef& inClip, bool inConformNow,
                                const ZNK::ImmutableString& inStation, AbortRef inAbort) {
  return ConformWalk(inConformNow, inStation, std::move(inAbort)).Clip(inClip);
}

bool ConformUtils::NeedsConform(const BE::MasterClipRef& inMasterClip, bool inConformNow,
                                const ZNK::ImmutableString& inStation, AbortRef inAbort) {
  return ConformWalk(inConformNow, inStation, std::move(inAbort)).MasterClip(inMasterClip);
}

bool ConformUtils::NeedsConform(const ZNK::InterfaceRef<BE::IChildClip>& inChildClip,
                                bool inConformNow, const ZNK::ImmutableString& inStation,
                                AbortRef inAbort) {
  if (!inChildClip) throw ZNK::NullInterfaceException();
  BE::ClipRef clip = inChildClip->GetClip();
  return clip && ConformWalk(inConformNow, inStation, std::move(inAbort)).Clip(clip);
}

bool ConformUtils::NeedsConform(const ZNK::InterfaceRef<BE::IProjectItemSelection>& inSelection,
                                bool inConformNow, const ZNK::ImmutableString& inStation,
                                AbortRef inAbort) {
  PLV_INPUT_CONTRACT(inSelection != NULL);
  return ConformWalk(inConformNow, inStation, std::move(inAbort)).Items(inSelection->GetItems());
}

bool ConformUtils::NeedsConform(const BE::SequenceRef& inSequence, bool inConformNow,
                                const ZNK::ImmutableString& inStation, AbortRef inAbort) {
  return ConformWalk(inConformNow, inStation, std::move(inAbort)).Sequence(inSequence);
}

bool ConformUtils::NeedsConform(const ZNK::InterfaceRef<BE::ITrackItemSelection>& inSelection,
                                bool inConformNow, const ZNK::ImmutableString& inStation,
                                AbortRef inAbort) {
  PLV_INPUT_CONTRACT(inSelection != NULL);
  // One walk for the whole selection, so a sequence nested in two selected items is searched once.
  ConformWalk walk(inConformNow, inStation, std::move(inAbort));
  for (const BE::TrackItemRef& item : inSelection->GetTrackItems())
    if (walk.TrackItem(item)) return true;
  return false;
}

bool ConformUtils::NeedsConform(const BE::ProjectRef& inProject, bool inConformNow,
                                const ZNK::ImmutableString& inStation, AbortRef inAbort) {
  PLV_INPUT_CONTRACT(inProject != NULL);
  BE::ProjectItemRef root = inProject->GetRootItem();
  auto inItems = ZNK::InterfaceRef<BE::IProjectItemList>::Query(root.Get());
  PLV_INPUT_CONTRACT(inItems != NULL);
  // Goes through ItemList, not Items, so the root counts as entered too.
  return ConformWalk(inConformNow, inStation, std::move(inAbort)).ItemList(inItems);
}

void ConformUtils::WaitForPendingMedia(const BE::SequenceRef& inSequence) {
  std::set<const void*> entered;
  WaitForSequence(inSequence, entered);
}

// Returns the function in use before, so a test can put it back; null restores the real sleep.
ConformUtils::SleepFunction ConformUtils::SetSleepForTesting(SleepFunction inFunction) {
  return sSleep.exchange(inFunction ? inFunction : SleepFor);
}

}  // namespace ML
