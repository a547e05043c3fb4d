/*
 * Builds the project model in memory: an importer's streams become a media object, clips refer to
 * that media or to a nested sequence, tracks keep the clips in time order, and master clips, bins
 * and a project hold them for the user. A sequence's audio renderable walks this tree down to
 * bytes that describe its audio content. What a media object is gets decided by asking for IMedia
 * first and ISequenceMedia second. Tracks, track groups, bins and the project's settings are
 * locked separately, so a walk over several of them is not one atomic snapshot.
 */
#include "BE/ProjectModel.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "MF/ISource.h"
#include "Pilvart/Contract.h"
#include "ZNK/PathUtils.h"

namespace BE {

namespace {

ZNK::Time Later(ZNK::Time inA, ZNK::Time inB) { return inA < inB ? inB : inA; }

// An object that is no MF::ISource counts as the default time, so it does not lengthen a FileMedia
// that measures its streams.
ZNK::Time SourceDuration(const ZNK::InterfaceRef<ZNKUnknown>& inSource) {
  auto source = ZNK::InterfaceRef<MF::ISource>::Query(inSource.Get());
  return source ? source->GetDuration() : ZNK::Time();
}

// The length of a media object as a clip sees it.
ZNK::Time MediaDuration(const ZNK::InterfaceRef<ZNKUnknown>& inMedia) {
  if (auto media = ZNK::InterfaceRef<IMedia>::Query(inMedia.Get())) return media->GetDuration();
  // A nested sequence is asked for its length at each call; a sequence media without a sequence
  // has the default time.
  if (auto nested = ZNK::InterfaceRef<ISequenceMedia>::Query(inMedia.Get())) {
    ZNK::Time duration;
    if (SequenceRef sequence = nested->GetSequence()) sequence->GetDuration(duration);
    return duration;
  }
  return {};
}

// Little-endian fixed-size fields and counted texts.
class StateWriter {
 public:
  // Keeps a reference and only appends: bytes already in the vector stay in front, and the vector
  // must outlive the writer.
  explicit StateWriter(std::vector<uint8_t>& ioBytes) : mBytes(ioBytes) {}
  void Int(int64_t inValue) {
    // Lowest byte first whatever the machine's own order: 258 gives 02 01 and six zero bytes. The
    // unsigned cast makes -1 eight bytes of FF.
    for (int i = 0; i < 8; ++i) mBytes.push_back(uint8_t(uint64_t(inValue) >> (8 * i)));
  }
  void Float(float inValue) {
    // The bit pattern is written, not a rounded number, so the smallest change of a gain changes
    // the state. 1.0f is 3F800000, which gives 00 00 80 3F and four zero bytes.
    uint32_t bits = 0;
    std::memcpy(&bits, &inValue, sizeof bits);
    Int(bits);
  }
  void Text(const Pilvart::UTF16String& inText) {
    // The count comes first so that neighbouring texts cannot run together: "ab" then "c" differs
    // from "a" then "bc". It counts 16-bit units, not bytes, so "ab" is a 2 followed by four
    // bytes.
    Int(int64_t(inText.size()));
    for (char16_t c : inText) {
      mBytes.push_back(uint8_t(c));
      mBytes.push_back(uint8_t(c >> 8));
    }
  }
  void Bytes(const MF::BinaryData& inData) {
    Int(int64_t(inData.Size()));
    mBytes.insert(mBytes.end(), inData.Bytes().begin(), inData.Bytes().end());
  }

 private:
  std::vector<uint8_t>& mBytes;
};

// Declared ahead because the two writers call each other: a sequence holds clips, and a clip's
// media may be another sequence.
void WriteSequence(StateWriter& ioWriter, const SequenceRef& inSequence,
                   std::set<ISequence*>& ioOpen);

void WriteMedia(StateWriter& ioWriter, const ZNK::InterfaceRef<ZNKUnknown>& inMedia,
                std::set<ISequence*>& ioOpen) {
  if (auto media = ZNK::InterfaceRef<IMedia>::Query(inMedia.Get())) {
    // The leading 1, 2 or 0 tells which kind of fields follows, as in IClip::GetMediaKind.
    ioWriter.Int(1);
    ioWriter.Text(media->GetFilePath());
    MediaInfoRef info = media->GetMediaInfo();
    // The path alone would not show that the file behind it has changed; these bytes do. Without
    // media info an empty block still leaves its zero count, so the fields after it keep their
    // place.
    ioWriter.Bytes(info ? info->GetMediaStateData() : MF::BinaryData());
    ioWriter.Int(media->GetDuration().GetTicks());
  } else if (auto nested = ZNK::InterfaceRef<ISequenceMedia>::Query(inMedia.Get())) {
    ioWriter.Int(2);
    WriteSequence(ioWriter, nested->GetSequence(), ioOpen);
  } else {
    ioWriter.Int(0);
  }
}

// Writes what shapes the audio: rate, channel type, and the audio tracks with their clips. Video
// tracks and the video rate are left out, so editing only those gives the same bytes. ioOpen holds
// the sequences being written at this moment, from the outermost down to this one.
void WriteSequence(StateWriter& ioWriter, const SequenceRef& inSequence,
                   std::set<ISequence*>& ioOpen) {
  if (!inSequence) {
    ioWriter.Int(0);
    return;
  }
  ioWriter.Text(inSequence->GetName());
  // A sequence inside itself would never end: the second time it is only named.
  if (!ioOpen.insert(inSequence.Get()).second) {
    // With A holding B and B holding A, both are written out once and the inner A ends here, as
    // its name and -1.
    ioWriter.Int(-1);
    return;
  }
  ioWriter.Int(inSequence->GetAudioFrameRate().GetTicksPerFrame());
  ioWriter.Int(inSequence->GetAudioChannelType());
  TrackGroupRef group = inSequence->GetTrackGroup(kMediaType_Audio);
  const int32_t trackCount = group ? group->GetTrackCount() : 0;
  ioWriter.Int(trackCount);
  for (int32_t t = 0; t < trackCount; ++t) {
    TrackRef track = group->GetTrack(t);
    if (!track) {
      // Each track counted above leaves an entry. A missing one is marked with -1, which cannot be
      // mistaken for the 0 or 1 of the mute state.
      ioWriter.Int(-1);
      continue;
    }
    ioWriter.Int(track->IsMuted());
    ioWriter.Float(track->GetGain());
    const std::vector<TrackItemRef> items = track->GetTrackItems(kTrackItemKind_Clip);
    // Gaps need no entry of their own, since the start and end times of the clips already show
    // them.
    ioWriter.Int(int64_t(items.size()));
    for (const TrackItemRef& item : items) {
      ioWriter.Int(item->GetStart().GetTicks());
      ioWriter.Int(item->GetEnd().GetTicks());
      auto placed = ZNK::InterfaceRef<IClipTrackItem>::Query(item.Get());
      ClipRef clip = placed ? placed->GetClip() : ClipRef();
      if (!clip) {
        // 0 or 1 tells whether clip fields follow; the item's start and end have been written in
        // either case.
        ioWriter.Int(0);
        continue;
      }
      ioWriter.Int(1);
      ioWriter.Int(clip->GetInPoint().GetTicks());
      ioWriter.Int(clip->GetOutPoint().GetTicks());
      ioWriter.Float(clip->GetGain());
      WriteMedia(ioWriter, clip->GetMedia(), ioOpen);
    }
  }
  // The set is for nesting only. Without this step, a sequence placed twice side by side would be
  // cut down to its name the second time, instead of being written in full again.
  ioOpen.erase(inSequence.Get());
}

}  // namespace

// --- media ---

FileMedia::FileMedia(MediaInfoRef inMediaInfo, Pilvart::UTF16String inPath,
                     std::vector<ZNK::InterfaceRef<ZNKUnknown>> inAudio,
                     std::vector<ZNK::InterfaceRef<ZNKUnknown>> inVideo, ZNK::Time inDuration)
    : mMediaInfo(std::move(inMediaInfo)), mPath(std::move(inPath)), mDuration(inDuration) {
  // A default inDuration means the media is as long as its longest stream: audio of 10 s and video
  // of 12 s give 12 s. Any other value is kept and the streams are not measured.
  const bool measure = inDuration == ZNK::Time();
  for (auto& source : inAudio) {
    // Has to come before the move below, which hands the source over to the stream.
    if (measure) mDuration = Later(mDuration, SourceDuration(source));
    mAudio.push_back(ZNK::MakeObject<MediaStream>(kMediaType_Audio, std::move(source)));
  }
  for (auto& source : inVideo) {
    if (measure) mDuration = Later(mDuration, SourceDuration(source));
    mVideo.push_back(ZNK::MakeObject<MediaStream>(kMediaType_Video, std::move(source)));
  }
}

const std::vector<MediaStreamRef>* FileMedia::Streams(const ZNK::Guid& inMediaType) const {
  if (inMediaType == kMediaType_Audio) return &mAudio;
  if (inMediaType == kMediaType_Video) return &mVideo;
  // Null stands for a media type without streams; both callers turn it into an answer of none.
  return nullptr;
}

int32_t FileMedia::GetStreamCount(const ZNK::Guid& inMediaType) {
  const auto* streams = Streams(inMediaType);
  return streams ? int32_t(streams->size()) : 0;
}

MediaStreamRef FileMedia::GetStream(const ZNK::Guid& inMediaType, uint32_t inIndex) {
  const auto* streams = Streams(inMediaType);
  if (!streams || inIndex >= streams->size()) return {};
  return (*streams)[inIndex];
}

// --- clips and tracks ---

Clip::Clip(const ZNK::Guid& inMediaType, ZNK::InterfaceRef<ZNKUnknown> inMedia, ZNK::Time inIn,
           ZNK::Time inOut, float inGain)
    : mMediaType(inMediaType),
      mMedia(std::move(inMedia)),
      mIn(inIn),
      mOut(Later(inIn, inOut)),
      mGain(inGain) {
  // The out point was raised to the in point above if it lay before it (in 5, out 3 becomes 5 to
  // 5), so a clip's length is never negative. The kind is settled once here and keeps its initial
  // value for media that answers neither interface.
  if (ZNK::InterfaceRef<IMedia>::Query(mMedia.Get()))
    mKind = 1;
  else if (ZNK::InterfaceRef<ISequenceMedia>::Query(mMedia.Get()))
    mKind = 2;
}

ClipTrackItem::ClipTrackItem(ZNK::Time inStart, ClipRef inClip)
    : mStart(inStart), mClip(std::move(inClip)), mEnd(inStart) {
  // A clip from 2 to 5 placed at 10 ends at 13. Without a clip the item is empty and ends where it
  // starts.
  if (mClip) mEnd = mStart + (mClip->GetOutPoint() - mClip->GetInPoint());
}

bool Track::IsMuted() {
  std::lock_guard lock(mLock);
  return mMuted;
}

float Track::GetGain() {
  std::lock_guard lock(mLock);
  return mGain;
}

void Track::SetMuted(bool inMuted) {
  std::lock_guard lock(mLock);
  mMuted = inMuted;
}

void Track::SetGain(float inGain) {
  std::lock_guard lock(mLock);
  mGain = inGain;
}

std::vector<TrackItemRef> Track::GetTrackItems(int32_t inKind) {
  std::vector<TrackItemRef> items;
  {
    // Only the copy is made under the lock; the items are asked for their kind afterwards. The
    // caller gets a snapshot that later edits do not touch, still in time order because filtering
    // keeps the order.
    std::lock_guard lock(mLock);
    items = mItems;
  }
  std::erase_if(items,
                [inKind](const TrackItemRef& inItem) { return inItem->GetKind() != inKind; });
  return items;
}

void Track::AddItem(TrackItemRef inItem) {
  PLV_INPUT_CONTRACT(inItem);
  const ZNK::Time start = inItem->GetStart();
  std::lock_guard lock(mLock);
  // The search needs the list sorted by start, so every insertion goes through here and an item's
  // start must not change once it is in. An item with an equal start goes behind the ones already
  // there: a new 5 among 0, 5, 5, 9 lands just before the 9. Ends are not compared.
  auto at = std::upper_bound(
      mItems.begin(), mItems.end(), start,
      [](ZNK::Time inStart, const TrackItemRef& inOther) { return inStart < inOther->GetStart(); });
  mItems.insert(at, std::move(inItem));
}

TrackItemRef Track::AddClip(ZNK::Time inStart, ClipRef inClip) {
  TrackItemRef item(ZNK::MakeObject<ClipTrackItem>(inStart, std::move(inClip)));
  AddItem(item);
  return item;
}

void Track::Clear() {
  // Declared outside the locked block so that the references are dropped after the lock is
  // released; an item destroyed by this does not run its destructor under the lock.
  std::vector<TrackItemRef> items;
  {
    std::lock_guard lock(mLock);
    items.swap(mItems);
  }
}

int32_t TrackGroup::GetTrackCount() {
  std::lock_guard lock(mLock);
  return int32_t(mTracks.size());
}

TrackRef TrackGroup::GetTrack(int32_t inIndex) {
  std::lock_guard lock(mLock);
  if (inIndex < 0 || size_t(inIndex) >= mTracks.size()) return {};
  return mTracks[size_t(inIndex)];
}

void TrackGroup::AddTrack(TrackRef inTrack) {
  std::lock_guard lock(mLock);
  // Tracks are appended, so the indexes of the earlier ones stay as they were.
  mTracks.push_back(std::move(inTrack));
}

// --- sequences ---

Sequence::Sequence(Pilvart::UTF16String inName, ZNK::FrameRate inVideoRate,
                   ZNK::FrameRate inAudioRate, int32_t inAudioChannelType)
    : mName(std::move(inName)),
      mVideoRate(inVideoRate),
      mAudioRate(inAudioRate),
      mChannelType(inAudioChannelType),
      mAudio(ZNK::MakeObject<TrackGroup>()),
      mVideo(ZNK::MakeObject<TrackGroup>()) {}

void Sequence::GetRenderable(ZNK::InterfaceRef<ZNKUnknown>& outRenderable,
                             const ZNK::Guid& inMediaType) {
  // Cleared first, so a media type other than audio leaves the caller with an empty reference.
  outRenderable = nullptr;
  if (inMediaType != kMediaType_Audio) return;
  // Each call makes a new renderable that refers to this sequence. The sequence keeps no reference
  // in return, so the two do not keep each other alive.
  outRenderable = ZNK::InterfaceRef<ZNKUnknown>(
      ZNK::MakeObject<SequenceAudioRenderable>(SequenceRef(this)).Get());
}

TrackGroupRef Sequence::GetTrackGroup(const ZNK::Guid& inMediaType) {
  if (inMediaType == kMediaType_Audio) return mAudio;
  if (inMediaType == kMediaType_Video) return mVideo;
  return {};
}

void Sequence::GetDuration(ZNK::Time& outDuration) {
  outDuration = {};
  // The latest clip end over audio and video together: audio ending at 8 and video at 12 give 12.
  // Muted tracks count as well, and a sequence without clips has the default time.
  for (const auto& group : {mAudio, mVideo})
    for (int32_t t = 0, count = group->GetTrackCount(); t < count; ++t)
      if (TrackRef track = group->GetTrack(t))
        for (const TrackItemRef& item : track->GetTrackItems(kTrackItemKind_Clip))
          outDuration = Later(outDuration, item->GetEnd());
}

ZNK::InterfaceRef<Track> Sequence::AddTrack(const ZNK::Guid& inMediaType) {
  // The choice below sends everything that is not audio to the video group, so other media types
  // have to be stopped here.
  PLV_INPUT_CONTRACT(inMediaType == kMediaType_Audio || inMediaType == kMediaType_Video);
  auto track = ZNK::MakeObject<Track>(inMediaType);
  (inMediaType == kMediaType_Audio ? mAudio : mVideo)->AddTrack(TrackRef(track));
  return track;
}

ZNK::Time SequenceAudioRenderable::GetDuration() {
  ZNK::Time duration;
  // Nothing is kept from an earlier call, so the length follows edits made after the renderable
  // was created.
  mSequence->GetDuration(duration);
  return duration;
}

void SequenceAudioRenderable::SerializeState(std::vector<uint8_t>& ioState, int32_t) {
  StateWriter writer(ioState);
  // Starts empty for each call, since it describes only the walk in progress. The unnamed second
  // parameter has no influence on the bytes.
  std::set<ISequence*> open;
  WriteSequence(writer, mSequence, open);
}

// --- master and child clips, project items ---

MasterClip::MasterClip(Pilvart::UTF16String inName, ZNK::InterfaceRef<ZNKUnknown> inMedia)
    : mName(std::move(inName)), mMedia(std::move(inMedia)) {
  // Read once, and every clip made below runs from zero to this length. A nested sequence that
  // grows later does not lengthen the clips of an existing master clip.
  const ZNK::Time duration = MediaDuration(mMedia);
  if (auto media = ZNK::InterfaceRef<IMedia>::Query(mMedia.Get())) {
    // One clip per stream, all sharing the same media object: two audio streams and one video
    // stream give two audio clips and one video clip.
    for (int32_t i = 0, n = media->GetStreamCount(kMediaType_Audio); i < n; ++i)
      mAudio.push_back(ZNK::MakeObject<Clip>(kMediaType_Audio, mMedia, ZNK::Time(), duration));
    for (int32_t i = 0, n = media->GetStreamCount(kMediaType_Video); i < n; ++i)
      mVideo.push_back(ZNK::MakeObject<Clip>(kMediaType_Video, mMedia, ZNK::Time(), duration));
  } else if (ZNK::InterfaceRef<ISequenceMedia>::Query(mMedia.Get())) {
    // A nested sequence gets exactly one clip of each media type, whatever tracks it has.
    mAudio.push_back(ZNK::MakeObject<Clip>(kMediaType_Audio, mMedia, ZNK::Time(), duration));
    mVideo.push_back(ZNK::MakeObject<Clip>(kMediaType_Video, mMedia, ZNK::Time(), duration));
  }
}

int32_t MasterClip::GetClipCount(const ZNK::Guid& inMediaType) {
  if (inMediaType == kMediaType_Audio) return int32_t(mAudio.size());
  if (inMediaType == kMediaType_Video) return int32_t(mVideo.size());
  return 0;
}

ClipRef MasterClip::GetClip(const ZNK::Guid& inMediaType, int32_t inIndex) {
  const std::vector<ClipRef>* clips = inMediaType == kMediaType_Audio   ? &mAudio
                                      : inMediaType == kMediaType_Video ? &mVideo
                                                                        : nullptr;
  if (!clips || inIndex < 0 || size_t(inIndex) >= clips->size()) return {};
  return (*clips)[size_t(inIndex)];
}

Pilvart::UTF16String ClipProjectItem::GetName() {
  return mMasterClip ? mMasterClip->GetName() : Pilvart::UTF16String();
}

std::vector<ProjectItemRef> Bin::GetItems() {
  std::lock_guard lock(mLock);
  // A copy, so the caller can walk it without the lock while others add items or clear the bin.
  return mItems;
}

void Bin::AddItem(ProjectItemRef inItem) {
  PLV_INPUT_CONTRACT(inItem);
  std::lock_guard lock(mLock);
  mItems.push_back(std::move(inItem));
}

void Bin::Clear() {
  // Outlives the lock as in Track::Clear; dropping the last reference to a nested bin also drops
  // its contents, and that happens unlocked.
  std::vector<ProjectItemRef> items;
  {
    std::lock_guard lock(mLock);
    items.swap(mItems);
  }
}

Project::Project(Pilvart::UTF16String inName)
    : mName(std::move(inName)), mRoot(ZNK::MakeObject<Bin>(u"")) {}

ProjectItemRef Project::GetRootItem() { return ProjectItemRef(mRoot); }

ProjectSettingsRef Project::GetSettings() {
  // Guards the reference only, not the settings object it leads to.
  std::lock_guard lock(mSettingsLock);
  return mSettings;
}

void Project::SetSettings(ProjectSettingsRef inSettings) {
  std::lock_guard lock(mSettingsLock);
  mSettings = std::move(inSettings);
}

// --- factories ---

namespace MediaFactory {

// All or nothing: outMedia is emptied first and set only when every stream has a source, so one
// missing source fails the whole media.
ZNK::Result CreateFileMedia(const MediaInfoRef& inMediaInfo, const MF::BinaryData& inPrivateData,
                            const MF::BinaryData&, const ZNK::FrameRate&, MediaRef& outMedia,
                            const ZNK::FrameRate& inAudioRate) {
  outMedia = nullptr;
  PLV_INPUT_CONTRACT(inMediaInfo);
  std::vector<ZNK::InterfaceRef<ZNKUnknown>> audio, video;
  for (int32_t i = 0, n = inMediaInfo->GetStreamCount(kMediaType_Audio); i < n; ++i) {
    MF::SourceRef source;
    // A negative result is a failure, and so is an empty source with a good result; both lead to
    // the stream itself.
    const ZNK::Result made = inMediaInfo->CreateSource(kMediaType_Audio, uint32_t(i), inPrivateData,
                                                       inAudioRate, u"", source);
    // An importer that makes no audio source of its own is read through its stream.
    if (made < 0 || !source) source = inMediaInfo->GetStream(kMediaType_Audio, uint32_t(i));
    if (!source) return ZNK::kGenericFailure;
    audio.emplace_back(source.Get());
  }
  for (int32_t i = 0, n = inMediaInfo->GetStreamCount(kMediaType_Video); i < n; ++i) {
    // Video is taken straight from the stream; neither the private data nor a rate plays a part in
    // it.
    MF::SourceRef source = inMediaInfo->GetStream(kMediaType_Video, uint32_t(i));
    if (!source) return ZNK::kGenericFailure;
    video.emplace_back(source.Get());
  }
  outMedia = MediaRef(ZNK::MakeObject<FileMedia>(inMediaInfo, inMediaInfo->GetFilePath(),
                                                 std::move(audio), std::move(video)));
  return ZNK::kSuccess;
}

}  // namespace MediaFactory

namespace MasterClipFactory {

MasterClipRef CreateMasterClip(ZNK::InterfaceRef<ZNKUnknown> inMedia, Pilvart::UTF16String inName) {
  return MasterClipRef(ZNK::MakeObject<MasterClip>(std::move(inName), std::move(inMedia)));
}

MasterClipRef CreateMasterClip(uint32_t, const std::vector<MediaRef>& inMedia) {
  // Only the first media is used, for the clip as well as for its name, which is the file part of
  // its path. An empty list or an empty first entry gives no master clip.
  if (inMedia.empty() || !inMedia.front()) return {};
  const MediaRef& media = inMedia.front();
  return CreateMasterClip(ZNK::InterfaceRef<ZNKUnknown>(media.Get()),
                          ZNK::PathUtils::GetFilePart(media->GetFilePath()));
}

}  // namespace MasterClipFactory

namespace MasterClipUtils {

MediaRef GetMedia(const MasterClipRef& inMasterClip) {
  // A missing master clip throws, while one that holds something other than an IMedia, such as a
  // nested sequence, gives an empty reference.
  if (!inMasterClip) throw ZNK::NullInterfaceException();
  return MediaRef::Query(inMasterClip->GetMediaObject().Get());
}

SequenceRef GetSequence(const MasterClipRef& inMasterClip) {
  if (!inMasterClip) throw ZNK::NullInterfaceException();
  auto nested = ZNK::InterfaceRef<ISequenceMedia>::Query(inMasterClip->GetMediaObject().Get());
  // Empty both for media that is no nested sequence and for a sequence media that has no sequence.
  return nested ? nested->GetSequence() : SequenceRef();
}

}  // namespace MasterClipUtils

}  // namespace BE
