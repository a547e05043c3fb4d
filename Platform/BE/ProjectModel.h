#pragma once
// The project model in memory: projects, bins, master and child clips, media, selections
// and the audio renderable of a sequence. The host application (or a test) builds it; the
// import host only walks it and renders from it.
//
// Threads: the item lists of tracks, bins and selections are guarded by their own lock and
// handed out as copies, so a render on a worker thread may walk a model that the builder
// still extends. Nothing here calls out while holding a lock.

#include <cstdint>
#include <mutex>
#include <vector>

#include "BE/IMediaInfo.h"
#include "BE/ISequence.h"
#include "MF/BinaryData.h"
#include "MF/PixelAspectRatio.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Object.h"
#include "ZNK/ParamRect.h"
#include "ZNK/Time.h"

namespace MF {
struct IAbort;
}

namespace BE {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// One stream of a media: its type and the object that serves it (an audio source answers
// AR::IAudioSource).
struct IMediaStream : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("5B7A1C3D-2E4F-4061-9273-84A5B6C7D8E9");

  virtual ZNK::Guid GetMediaType() { return {}; }
  virtual ZNK::InterfaceRef<ZNKUnknown> GetSource() { return {}; }
};
using MediaStreamRef = ZNK::InterfaceRef<IMediaStream>;

// A media backed by an importer (clip media kind 1).
struct IMedia : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("26C283B3-478F-40F8-8526-72D8154B77E9");

  // Empty for a media made from sources alone.
  virtual MediaInfoRef GetMediaInfo() { return {}; }
  virtual Pilvart::UTF16String GetFilePath() { return {}; }
  virtual int32_t GetStreamCount(const ZNK::Guid& inMediaType) { return 0; }
  // Empty for an index out of range.
  virtual MediaStreamRef GetStream(const ZNK::Guid& inMediaType, uint32_t inIndex) { return {}; }
  // The longest of its streams.
  virtual ZNK::Time GetDuration() { return {}; }
};
using MediaRef = ZNK::InterfaceRef<IMedia>;

// A nested sequence used as media (clip media kind 2).
struct ISequenceMedia : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("974F6731-3306-4C5E-B331-322F3CC53E3F");

  virtual SequenceRef GetSequence() { return {}; }
};

// Flags of SerializeState.
inline constexpr int32_t kSerializeState_Default = 0;

// What renders the audio of a sequence. The operations are in the order callers rely on.
struct IAudioRenderable : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("E2520795-ED7E-45F4-B5A7-AB94C457E375");

  // 0 mono, 1 stereo, 2 5.1, 3 sixteen channels.
  virtual int32_t GetChannelType() { return 1; }
  virtual ZNK::FrameRate GetFrameRate() { return {}; }
  virtual ZNK::Time GetDuration() { return {}; }
  virtual Pilvart::UTF16String GetName() { return {}; }
  // The sequence whose tracks are mixed.
  virtual SequenceRef GetSequence() { return {}; }
  // Frames by which the rendered audio lags the timeline.
  virtual int32_t GetLatencyFrames(const ZNK::FrameRate& inRate, int32_t inChannelType,
                                   bool inRealTime) {
    return 0;
  }
  // Prepares [inStart, inEnd) ahead of playback; stops early when inAbort says so.
  virtual void PreRender(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                         ZNK::InterfaceRef<MF::IAbort> inAbort) {}
  virtual bool IsPreRendered() { return false; }
  virtual void InvalidatePreRender() {}
  // Playback through the audio renderer; this model has none and answers so.
  virtual ZNK::Result CreateStreamRenderer(ZNK::InterfaceRef<ZNKUnknown> inContext,
                                           ZNK::InterfaceRef<ZNKUnknown>* outGenerator) {
    if (outGenerator) *outGenerator = nullptr;
    return ZNK::kGenericFailure;
  }
  // Appends bytes that change whenever what would be rendered changes.
  virtual void SerializeState(std::vector<uint8_t>& ioState, int32_t inFlags) {}
  virtual void NotifyChanged() {}
};
using AudioRenderableRef = ZNK::InterfaceRef<IAudioRenderable>;

struct IMasterClip : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("7C9D0E1F-2A3B-4C5D-8E6F-708192A3B4C5");

  virtual Pilvart::UTF16String GetName() { return {}; }
  // IMedia or ISequenceMedia.
  virtual ZNK::InterfaceRef<ZNKUnknown> GetMediaObject() { return {}; }
  virtual int32_t GetClipCount(const ZNK::Guid& inMediaType) { return 0; }
  // Empty when the master clip has no such clip.
  virtual ClipRef GetClip(const ZNK::Guid& inMediaType, int32_t inIndex) { return {}; }
};
using MasterClipRef = ZNK::InterfaceRef<IMasterClip>;

// A stretch of a master clip used as a clip of its own.
struct IChildClip : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("A1B2C3D4-E5F6-4718-9A2B-3C4D5E6F7081");

  virtual ClipRef GetClip() { return {}; }
  virtual MasterClipRef GetMasterClip() { return {}; }
};

// Kinds of project item.
inline constexpr int32_t kProjectItemKind_Clip = 1;
inline constexpr int32_t kProjectItemKind_Bin = 2;

struct IProjectItem : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("B2C3D4E5-F607-4829-AB3C-4D5E6F708192");

  virtual int32_t GetKind() { return 0; }
  virtual Pilvart::UTF16String GetName() { return {}; }
};
using ProjectItemRef = ZNK::InterfaceRef<IProjectItem>;

// A project item that stands for a master clip.
struct IClipProjectItem : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("5F3E2582-307A-4AF4-ADCF-DEE65B0DF1E4");

  virtual MasterClipRef GetMasterClip() { return {}; }
};

// Items in their order.
struct IProjectItemList : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("C3D4E5F6-0718-493A-BC4D-5E6F708192A3");

  virtual std::vector<ProjectItemRef> GetItems() { return {}; }
};

// A folder of project items; it answers IProjectItemList for its items.
struct IBin : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("8E0DE2F1-A2F2-4F6B-9C4B-81F4AFB10CA0");
};

// What a project's new media and clips take: the video settings here, the audio settings
// by a query for IProjectAudioSettings.
struct IProjectSettings : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("3A7C5E91-0B2D-4F68-9E13-C4D5A6B7E8F9");

  // Handed to the master clip factory for the project's clips.
  virtual uint32_t GetMasterClipOptions() { return 0; }
  virtual ZNK::FrameRate GetVideoFrameRate() { return {}; }
  virtual ZNK::ParamRect<ZNK::CRect> GetVideoFrameBounds() { return {}; }
  virtual MF::PixelAspectRatio GetVideoPixelAspectRatio() { return MF::kPixelAspectRatio_Square; }
};
using ProjectSettingsRef = ZNK::InterfaceRef<IProjectSettings>;

struct IProjectAudioSettings : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("E8C7F78F-73EA-4E23-8E3F-5BBA59BBECBC");

  virtual ZNK::FrameRate GetSampleRate() { return {}; }
};

struct IProject : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("D4E5F607-1829-4A4B-8D5E-6F708192A3B4");

  virtual Pilvart::UTF16String GetName() { return {}; }
  // A bin.
  virtual ProjectItemRef GetRootItem() { return {}; }
  // Empty when the project has none.
  virtual ProjectSettingsRef GetSettings() { return {}; }
};
using ProjectRef = ZNK::InterfaceRef<IProject>;

struct IProjectItemSelection : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("E5F60718-293A-4B5C-9E6F-708192A3B4C5");

  virtual std::vector<ProjectItemRef> GetItems() { return {}; }
};

struct ITrackItemSelection : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("F6071829-3A4B-4C6D-AF70-8192A3B4C5D6");

  virtual std::vector<TrackItemRef> GetTrackItems() { return {}; }
};

#pragma GCC diagnostic pop

// --- the objects the builder makes ---

class MediaStream final : public ZNK::Object<IMediaStream> {
 public:
  MediaStream(const ZNK::Guid& inMediaType, ZNK::InterfaceRef<ZNKUnknown> inSource)
      : mMediaType(inMediaType), mSource(std::move(inSource)) {}
  ZNK::Guid GetMediaType() override { return mMediaType; }
  ZNK::InterfaceRef<ZNKUnknown> GetSource() override { return mSource; }

 private:
  const ZNK::Guid mMediaType;
  const ZNK::InterfaceRef<ZNKUnknown> mSource;
};

class FileMedia final : public ZNK::Object<IMedia> {
 public:
  // inAudio and inVideo: the stream objects in index order; inDuration of zero takes the
  // longest stream that answers MF::ISource.
  FileMedia(MediaInfoRef inMediaInfo, Pilvart::UTF16String inPath,
            std::vector<ZNK::InterfaceRef<ZNKUnknown>> inAudio,
            std::vector<ZNK::InterfaceRef<ZNKUnknown>> inVideo, ZNK::Time inDuration = {});

  MediaInfoRef GetMediaInfo() override { return mMediaInfo; }
  Pilvart::UTF16String GetFilePath() override { return mPath; }
  int32_t GetStreamCount(const ZNK::Guid& inMediaType) override;
  MediaStreamRef GetStream(const ZNK::Guid& inMediaType, uint32_t inIndex) override;
  ZNK::Time GetDuration() override { return mDuration; }

 private:
  const std::vector<MediaStreamRef>* Streams(const ZNK::Guid& inMediaType) const;

  const MediaInfoRef mMediaInfo;
  const Pilvart::UTF16String mPath;
  std::vector<MediaStreamRef> mAudio;
  std::vector<MediaStreamRef> mVideo;
  ZNK::Time mDuration;
};

class SequenceMedia final : public ZNK::Object<ISequenceMedia> {
 public:
  explicit SequenceMedia(SequenceRef inSequence) : mSequence(std::move(inSequence)) {}
  SequenceRef GetSequence() override { return mSequence; }

 private:
  const SequenceRef mSequence;
};

class Clip final : public ZNK::Object<IClip> {
 public:
  // inMedia answers IMedia or ISequenceMedia (or is empty); inOut is clamped to at least
  // inIn.
  Clip(const ZNK::Guid& inMediaType, ZNK::InterfaceRef<ZNKUnknown> inMedia, ZNK::Time inIn,
       ZNK::Time inOut, float inGain = 1.0f);

  ZNK::Guid GetMediaType() override { return mMediaType; }
  ZNK::InterfaceRef<ZNKUnknown> GetMedia() override { return mMedia; }
  int32_t GetMediaKind() override { return mKind; }
  ZNK::Time GetInPoint() override { return mIn; }
  ZNK::Time GetOutPoint() override { return mOut; }
  float GetGain() override { return mGain; }

 private:
  const ZNK::Guid mMediaType;
  const ZNK::InterfaceRef<ZNKUnknown> mMedia;
  int32_t mKind = 0;
  const ZNK::Time mIn;
  ZNK::Time mOut;
  const float mGain;
};

// Lasts as long as its clip: from inStart to inStart + (out - in).
class ClipTrackItem final : public ZNK::Object<ITrackItem, IClipTrackItem> {
 public:
  ClipTrackItem(ZNK::Time inStart, ClipRef inClip);
  int32_t GetKind() override { return kTrackItemKind_Clip; }
  ZNK::Time GetStart() override { return mStart; }
  ZNK::Time GetEnd() override { return mEnd; }
  ClipRef GetClip() override { return mClip; }

 private:
  const ZNK::Time mStart;
  const ClipRef mClip;
  ZNK::Time mEnd;
};

class Track final : public ZNK::Object<ITrack> {
 public:
  explicit Track(const ZNK::Guid& inMediaType) : mMediaType(inMediaType) {}

  ZNK::Guid GetMediaType() override { return mMediaType; }
  bool IsMuted() override;
  float GetGain() override;
  std::vector<TrackItemRef> GetTrackItems(int32_t inKind) override;

  void SetMuted(bool inMuted);
  void SetGain(float inGain);
  // Kept in start order; items may overlap (they are mixed).
  void AddItem(TrackItemRef inItem);
  // A clip track item for inClip at inStart.
  TrackItemRef AddClip(ZNK::Time inStart, ClipRef inClip);
  // Removes every item (a sequence nested in itself is freed only once its items go).
  void Clear();

 private:
  const ZNK::Guid mMediaType;
  std::mutex mLock;
  bool mMuted = false;
  float mGain = 1.0f;
  std::vector<TrackItemRef> mItems;
};

class TrackGroup final : public ZNK::Object<ITrackGroup> {
 public:
  int32_t GetTrackCount() override;
  TrackRef GetTrack(int32_t inIndex) override;
  void AddTrack(TrackRef inTrack);

 private:
  std::mutex mLock;
  std::vector<TrackRef> mTracks;
};

class Sequence final : public ZNK::Object<ISequence> {
 public:
  Sequence(Pilvart::UTF16String inName, ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
           int32_t inAudioChannelType = 1);

  Pilvart::UTF16String GetName() override { return mName; }
  ZNK::FrameRate GetVideoFrameRate() override { return mVideoRate; }
  ZNK::FrameRate GetAudioFrameRate() override { return mAudioRate; }
  // A new BE::IAudioRenderable for audio each time (it holds the sequence, not the
  // other way round).
  void GetRenderable(ZNK::InterfaceRef<ZNKUnknown>& outRenderable,
                     const ZNK::Guid& inMediaType) override;
  TrackGroupRef GetTrackGroup(const ZNK::Guid& inMediaType) override;
  int32_t GetAudioChannelType() override { return mChannelType; }
  // The latest end of any item of any track; nested sequences count by their clips.
  void GetDuration(ZNK::Time& outDuration) override;

  ZNK::InterfaceRef<Track> AddTrack(const ZNK::Guid& inMediaType);

 private:
  const Pilvart::UTF16String mName;
  const ZNK::FrameRate mVideoRate;
  const ZNK::FrameRate mAudioRate;
  const int32_t mChannelType;
  const ZNK::InterfaceRef<TrackGroup> mAudio;
  const ZNK::InterfaceRef<TrackGroup> mVideo;
};

// The audio of a sequence: its rate and channels, and a description of everything that
// is mixed (for render identities).
class SequenceAudioRenderable final : public ZNK::Object<IAudioRenderable> {
 public:
  explicit SequenceAudioRenderable(SequenceRef inSequence) : mSequence(std::move(inSequence)) {}

  int32_t GetChannelType() override { return mSequence->GetAudioChannelType(); }
  ZNK::FrameRate GetFrameRate() override { return mSequence->GetAudioFrameRate(); }
  ZNK::Time GetDuration() override;
  Pilvart::UTF16String GetName() override { return mSequence->GetName(); }
  SequenceRef GetSequence() override { return mSequence; }
  // The rates, channels and every audio track and clip item with their times and gains;
  // a media by its path and its media-state bytes; nested sequences inline (a sequence
  // nested in itself is written once, then named).
  void SerializeState(std::vector<uint8_t>& ioState, int32_t inFlags) override;

 private:
  const SequenceRef mSequence;
};

class MasterClip final : public ZNK::Object<IMasterClip> {
 public:
  // One clip per stream of the media over its whole duration; a sequence gives one audio
  // and one video clip.
  MasterClip(Pilvart::UTF16String inName, ZNK::InterfaceRef<ZNKUnknown> inMedia);

  Pilvart::UTF16String GetName() override { return mName; }
  ZNK::InterfaceRef<ZNKUnknown> GetMediaObject() override { return mMedia; }
  int32_t GetClipCount(const ZNK::Guid& inMediaType) override;
  ClipRef GetClip(const ZNK::Guid& inMediaType, int32_t inIndex) override;

 private:
  const Pilvart::UTF16String mName;
  const ZNK::InterfaceRef<ZNKUnknown> mMedia;
  std::vector<ClipRef> mAudio;
  std::vector<ClipRef> mVideo;
};

class ChildClip final : public ZNK::Object<IChildClip> {
 public:
  ChildClip(MasterClipRef inMasterClip, ClipRef inClip)
      : mMasterClip(std::move(inMasterClip)), mClip(std::move(inClip)) {}
  ClipRef GetClip() override { return mClip; }
  MasterClipRef GetMasterClip() override { return mMasterClip; }

 private:
  const MasterClipRef mMasterClip;
  const ClipRef mClip;
};

class ClipProjectItem final : public ZNK::Object<IProjectItem, IClipProjectItem> {
 public:
  explicit ClipProjectItem(MasterClipRef inMasterClip) : mMasterClip(std::move(inMasterClip)) {}
  int32_t GetKind() override { return kProjectItemKind_Clip; }
  Pilvart::UTF16String GetName() override;
  MasterClipRef GetMasterClip() override { return mMasterClip; }

 private:
  const MasterClipRef mMasterClip;
};

class Bin final : public ZNK::Object<IProjectItem, IBin, IProjectItemList> {
 public:
  explicit Bin(Pilvart::UTF16String inName) : mName(std::move(inName)) {}
  int32_t GetKind() override { return kProjectItemKind_Bin; }
  Pilvart::UTF16String GetName() override { return mName; }
  std::vector<ProjectItemRef> GetItems() override;
  void AddItem(ProjectItemRef inItem);
  // Removes every item (a bin inside itself is freed only once its items go).
  void Clear();

 private:
  const Pilvart::UTF16String mName;
  std::mutex mLock;
  std::vector<ProjectItemRef> mItems;
};

class Project final : public ZNK::Object<IProject> {
 public:
  explicit Project(Pilvart::UTF16String inName);
  Pilvart::UTF16String GetName() override { return mName; }
  ProjectItemRef GetRootItem() override;
  const ZNK::InterfaceRef<Bin>& GetRootBin() const { return mRoot; }
  ProjectSettingsRef GetSettings() override;
  void SetSettings(ProjectSettingsRef inSettings);

 private:
  const Pilvart::UTF16String mName;
  const ZNK::InterfaceRef<Bin> mRoot;
  std::mutex mSettingsLock;
  ProjectSettingsRef mSettings;
};

class ProjectSettings final : public ZNK::Object<IProjectSettings, IProjectAudioSettings> {
 public:
  ProjectSettings(ZNK::FrameRate inVideoRate, ZNK::ParamRect<ZNK::CRect> inFrameBounds,
                  MF::PixelAspectRatio inPixelAspectRatio, ZNK::FrameRate inAudioRate,
                  uint32_t inMasterClipOptions = 0)
      : mVideoRate(inVideoRate),
        mFrameBounds(inFrameBounds),
        mPixelAspectRatio(inPixelAspectRatio),
        mAudioRate(inAudioRate),
        mMasterClipOptions(inMasterClipOptions) {}
  uint32_t GetMasterClipOptions() override { return mMasterClipOptions; }
  ZNK::FrameRate GetVideoFrameRate() override { return mVideoRate; }
  ZNK::ParamRect<ZNK::CRect> GetVideoFrameBounds() override { return mFrameBounds; }
  MF::PixelAspectRatio GetVideoPixelAspectRatio() override { return mPixelAspectRatio; }
  ZNK::FrameRate GetSampleRate() override { return mAudioRate; }

 private:
  const ZNK::FrameRate mVideoRate;
  const ZNK::ParamRect<ZNK::CRect> mFrameBounds;
  const MF::PixelAspectRatio mPixelAspectRatio;
  const ZNK::FrameRate mAudioRate;
  const uint32_t mMasterClipOptions;
};

class ProjectItemSelection final : public ZNK::Object<IProjectItemSelection> {
 public:
  explicit ProjectItemSelection(std::vector<ProjectItemRef> inItems) : mItems(std::move(inItems)) {}
  std::vector<ProjectItemRef> GetItems() override { return mItems; }

 private:
  const std::vector<ProjectItemRef> mItems;
};

class TrackItemSelection final : public ZNK::Object<ITrackItemSelection> {
 public:
  explicit TrackItemSelection(std::vector<TrackItemRef> inItems) : mItems(std::move(inItems)) {}
  std::vector<TrackItemRef> GetTrackItems() override { return mItems; }

 private:
  const std::vector<TrackItemRef> mItems;
};

namespace MediaFactory {

// The media of an opened importer: every audio stream's source made by the importer at
// inAudioRate (the importer's own stream where it makes none), every video stream as the
// importer serves it. inPreferences is kept for the caller's settings. A null media info
// fails the input contract.
ZNK::Result CreateFileMedia(const MediaInfoRef& inMediaInfo, const MF::BinaryData& inPrivateData,
                            const MF::BinaryData& inPreferences, const ZNK::FrameRate& inVideoRate,
                            MediaRef& outMedia,
                            const ZNK::FrameRate& inAudioRate = ZNK::kFrameRate_Audio48000);

}  // namespace MediaFactory

namespace MasterClipFactory {

// inMedia answers IMedia or ISequenceMedia.
MasterClipRef CreateMasterClip(ZNK::InterfaceRef<ZNKUnknown> inMedia, Pilvart::UTF16String inName);
// A master clip of the first media of the list, named after its file; empty for an empty
// list or an empty first media. This model makes every clip alike, whatever inOptions say.
MasterClipRef CreateMasterClip(uint32_t inOptions, const std::vector<MediaRef>& inMedia);

}  // namespace MasterClipFactory

namespace MasterClipUtils {

// Empty when the master clip's media is not of that kind.
MediaRef GetMedia(const MasterClipRef& inMasterClip);
SequenceRef GetSequence(const MasterClipRef& inMasterClip);

}  // namespace MasterClipUtils

}  // namespace BE
