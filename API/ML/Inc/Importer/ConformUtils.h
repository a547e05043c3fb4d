#pragma once
// Whether the audio of some part of a project still has to be conformed, and conforming
// it at once when asked; waiting until no media of a sequence is still being produced.
//
// Threads: everything runs on the caller's thread. Conforming now pauses all background
// media work (PauseWorkerThreads) around each clip's synchronous conformation, so the
// queue cannot conform the same source meanwhile, and resumes it on every path, also when
// the conformation throws. The project model is read through its interfaces without locks
// of this code's own.
//
// Results of NeedsConform: true while some clip's audio is not conformed. Only clips of an
// importer's media whose audio stream 0 is served by a file-backed audio source take part;
// any other clip answers false. A source that failed (GetError a failure) counts as not
// conformed, so a failed conformation answers true; it is not conformed again, since a
// source keeps its failure. Collections answer true at the first
// member that does, and so stop there: with inConformNow, members are conformed in order
// until one is still not conformed afterwards (an abort, a failure); the rest are not
// visited. A sequence or bin that the walk has entered already is not entered again, so a
// sequence nested in itself ends.
//
// Errors: a null clip, master clip, child clip or sequence, or a model object that lacks an
// interface the walk needs (a clip item without its clip, a bin without its items), throws
// ZNK::NullInterfaceException. A null selection or project, or a project whose root item
// has no item list, fails the input contract ("inSelection != NULL", "inProject != NULL",
// "inItems != NULL"). Exceptions of the conformation itself reach the caller.

#include <cstdint>

#include "BE/ProjectModel.h"
#include "MF/IAbort.h"
#include "ZNK/ImmutableString.h"
#include "ZNK/InterfaceRef.h"

namespace ML {

class ConformUtils {
 public:
  using AbortRef = ZNK::InterfaceRef<MF::IAbort>;

  // The clip's own media.
  static bool NeedsConform(const BE::ClipRef& inClip, bool inConformNow,
                           const ZNK::ImmutableString& inStation, AbortRef inAbort);
  // The master clip's audio clip 0; false when it has none.
  static bool NeedsConform(const BE::MasterClipRef& inMasterClip, bool inConformNow,
                           const ZNK::ImmutableString& inStation, AbortRef inAbort);
  // The child clip's clip; false when it has none.
  static bool NeedsConform(const ZNK::InterfaceRef<BE::IChildClip>& inChildClip, bool inConformNow,
                           const ZNK::ImmutableString& inStation, AbortRef inAbort);
  // Every item: clip items through their master clips (a sequence's by its tracks), bins
  // with everything below them.
  static bool NeedsConform(const ZNK::InterfaceRef<BE::IProjectItemSelection>& inSelection,
                           bool inConformNow, const ZNK::ImmutableString& inStation,
                           AbortRef inAbort);
  // Every clip item of every audio track; nested sequences through their own tracks.
  static bool NeedsConform(const BE::SequenceRef& inSequence, bool inConformNow,
                           const ZNK::ImmutableString& inStation, AbortRef inAbort);
  // Every selected clip item, as for a sequence's; items of other kinds are skipped.
  static bool NeedsConform(const ZNK::InterfaceRef<BE::ITrackItemSelection>& inSelection,
                           bool inConformNow, const ZNK::ImmutableString& inStation,
                           AbortRef inAbort);
  // The root bin and every bin below it.
  static bool NeedsConform(const BE::ProjectRef& inProject, bool inConformNow,
                           const ZNK::ImmutableString& inStation, AbortRef inAbort);

  // Returns once no importer's media of the sequence's audio and video tracks (nested
  // sequences included) reports that it is pending; asks every 50 ms, without a time
  // limit. A null sequence throws ZNK::NullInterfaceException.
  static void WaitForPendingMedia(const BE::SequenceRef& inSequence);

  // The wait between two questions; tests replace it (null restores the real sleep).
  // Returns the previous one.
  using SleepFunction = void (*)(uint32_t inMilliseconds);
  static SleepFunction SetSleepForTesting(SleepFunction inFunction);
};

}  // namespace ML
