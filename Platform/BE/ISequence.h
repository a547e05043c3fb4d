#pragma once
// A sequence of the project model (a timeline) and what it is made of: track groups of a
// media type, tracks, track items and the clips they place. Every operation has an answer
// for an object that lacks it (nothing, zero), so an interface can grow without breaking
// the objects that implement it.

#include <cstdint>
#include <vector>

#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Time.h"

namespace BE {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// A clip: a stretch [in, out) of one media's time, with its own linear gain.
struct IClip : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("3C8D2E5B-6F41-4A8B-9E07-5B1C2D3E4F60");

  virtual ZNK::Guid GetMediaType() { return {}; }
  // The media object: it answers BE::IMedia (kind 1, an importer's media) or
  // BE::ISequenceMedia (kind 2, a nested sequence); empty for a clip without media.
  virtual ZNK::InterfaceRef<ZNKUnknown> GetMedia() { return {}; }
  // 1 for an importer's media, 2 for a nested sequence, 0 for none.
  virtual int32_t GetMediaKind() { return 0; }
  virtual ZNK::Time GetInPoint() { return {}; }
  virtual ZNK::Time GetOutPoint() { return {}; }
  virtual float GetGain() { return 1.0f; }
};
using ClipRef = ZNK::InterfaceRef<IClip>;

// Kinds of track item.
inline constexpr int32_t kTrackItemKind_Clip = 1;
inline constexpr int32_t kTrackItemKind_Gap = 2;

// An item of a track: [start, end) in the sequence's time.
struct ITrackItem : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("9A4B7C21-3D5E-4F60-8172-93A4B5C6D7E8");

  virtual int32_t GetKind() { return 0; }
  virtual ZNK::Time GetStart() { return {}; }
  virtual ZNK::Time GetEnd() { return {}; }
};
using TrackItemRef = ZNK::InterfaceRef<ITrackItem>;

// A track item that places a clip.
struct IClipTrackItem : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("E8035A1F-A95C-40F6-AD36-065DDF89F4D2");

  virtual ClipRef GetClip() { return {}; }
};

struct ITrack : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("6E1F2A3B-4C5D-4E6F-8091-A2B3C4D5E6F7");

  virtual ZNK::Guid GetMediaType() { return {}; }
  virtual bool IsMuted() { return false; }
  virtual float GetGain() { return 1.0f; }
  // The items of one kind (kTrackItemKind_Clip and the like), in time order.
  virtual std::vector<TrackItemRef> GetTrackItems(int32_t inKind) { return {}; }
};
using TrackRef = ZNK::InterfaceRef<ITrack>;

struct ITrackGroup : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0");

  virtual int32_t GetTrackCount() { return 0; }
  // Empty for an index out of range.
  virtual TrackRef GetTrack(int32_t inIndex) { return {}; }
};
using TrackGroupRef = ZNK::InterfaceRef<ITrackGroup>;

struct ISequence : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("8418959C-08BE-41B7-B8F9-F54EAAFEB180");

  virtual Pilvart::UTF16String GetName() { return {}; }
  virtual ZNK::FrameRate GetVideoFrameRate() { return {}; }
  virtual ZNK::FrameRate GetAudioFrameRate() { return {}; }
  // The renderable of a media type; only audio has one (BE::IAudioRenderable).
  virtual void GetRenderable(ZNK::InterfaceRef<ZNKUnknown>& outRenderable,
                             const ZNK::Guid& inMediaType) {
    outRenderable = nullptr;
  }
  // Empty for a media type the sequence has no tracks of.
  virtual TrackGroupRef GetTrackGroup(const ZNK::Guid& inMediaType) { return {}; }
  // 0 mono, 1 stereo, 2 5.1, 3 sixteen channels: the audio the sequence mixes to.
  virtual int32_t GetAudioChannelType() { return 1; }
  // The end of its last item.
  virtual void GetDuration(ZNK::Time& outDuration) { outDuration = {}; }
};

#pragma GCC diagnostic pop

using SequenceRef = ZNK::InterfaceRef<ISequence>;

}  // namespace BE
