// The project model as the host walks it: clips of master clips, media made from an
// importer, durations, and the state a render identity is made from.

#include <gtest/gtest.h>

#include "BE/ProjectModel.h"
#include "MF/ISource.h"
#include "Pilvart/Config.h"
#include "ZNK/Object.h"

namespace {

constexpr ZNK::FrameRate kRate = ZNK::kFrameRate_Audio48000;
ZNK::Time Frames(int64_t inFrames) {
  return ZNK::Time::FromTicks(inFrames * kRate.GetTicksPerFrame());
}

// Knows nothing but its duration; the tests tell streams apart by address.
class Stream final : public ZNK::Object<MF::ISource> {
 public:
  explicit Stream(ZNK::Time inDuration) : mDuration(inDuration) {}
  ZNK::Time GetDuration() override { return mDuration; }
  int32_t GetMediaKind() override { return 0; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(this);
  }

 private:
  const ZNK::Time mDuration;
};

// An importer with one audio and one video stream; it makes audio sources or refuses to.
class Importer final : public ZNK::Object<BE::IMediaInfo> {
 public:
  int32_t GetStreamCount(const ZNK::Guid& inType) override {
    return inType == BE::kMediaType_Audio || inType == BE::kMediaType_Video ? 1 : 0;
  }
  // Index 0 gives the audio stream for the audio type and the video stream for anything else;
  // other indexes give an empty reference.
  MF::SourceRef GetStream(const ZNK::Guid& inType, uint32_t inIndex) override {
    if (inIndex != 0) return {};
    return inType == BE::kMediaType_Audio ? MF::SourceRef(mAudio) : MF::SourceRef(mVideo);
  }
  Pilvart::UTF16String GetFilePath() override { return u"/media/take.wav"; }
  MF::BinaryData GetMediaStateData() override { return mState; }
  ZNK::Result CreateSource(const ZNK::Guid&, uint32_t, const MF::BinaryData&,
                           const ZNK::FrameRate& inRate, const Pilvart::UTF16String&,
                           MF::SourceRef& outSource) override {
    // The rate is noted before the refusal, so the test can check it whether or not a source is
    // made.
    mAskedRate = inRate;
    if (!mMakesSources) return ZNK::kGenericFailure;
    outSource = MF::SourceRef(mMade);
    return 0;
  }

  bool mMakesSources = false;
  ZNK::FrameRate mAskedRate;
  MF::BinaryData mState;
  // The video stream lasts two seconds and the audio stream one, so a duration taken from the
  // wrong stream shows. mMade is as long as mAudio, which leaves the address as the way to tell
  // them apart.
  ZNK::InterfaceRef<Stream> mAudio = ZNK::MakeObject<Stream>(Frames(48000));
  ZNK::InterfaceRef<Stream> mVideo = ZNK::MakeObject<Stream>(Frames(96000));
  ZNK::InterfaceRef<Stream> mMade = ZNK::MakeObject<Stream>(Frames(48000));
};

TEST(ProjectModel, FileMediaTakesTheImportersSourcesOrItsStreams) {
  // With a refusing importer CreateFileMedia still succeeds, and the media keeps the importer's
  // own stream in place of a made source.
  for (const bool makes : {true, false}) {
    auto importer = ZNK::MakeObject<Importer>();
    importer->mMakesSources = makes;
    BE::MediaRef media;
    ASSERT_EQ(BE::MediaFactory::CreateFileMedia(BE::MediaInfoRef(importer), {}, {},
                                                ZNK::kFrameRate_VideoNTSC, media,
                                                ZNK::kFrameRate_Audio32000),
              0);
    EXPECT_EQ(importer->mAskedRate, ZNK::kFrameRate_Audio32000);
    EXPECT_EQ(media->GetFilePath(), u"/media/take.wav");
    EXPECT_EQ(media->GetDuration(), Frames(96000));  // the longer, video, stream
    ASSERT_EQ(media->GetStreamCount(BE::kMediaType_Audio), 1);
    EXPECT_FALSE(media->GetStream(BE::kMediaType_Audio, 1));
    ZNKUnknown* audio = media->GetStream(BE::kMediaType_Audio, 0)->GetSource().Get();
    EXPECT_EQ(audio, makes ? static_cast<ZNKUnknown*>(importer->mMade.Get())
                           : static_cast<ZNKUnknown*>(importer->mAudio.Get()));
  }
  BE::MediaRef media;
  // A null importer is reported by an exception, not by a result code.
  EXPECT_THROW(BE::MediaFactory::CreateFileMedia(nullptr, {}, {}, ZNK::kFrameRate_VideoNTSC, media),
               Pilvart::config::Error);
}

TEST(ProjectModel, MasterClipsOfMediaAndSequences) {
  auto importer = ZNK::MakeObject<Importer>();
  BE::MediaRef media;
  ASSERT_EQ(BE::MediaFactory::CreateFileMedia(BE::MediaInfoRef(importer), {}, {},
                                              ZNK::kFrameRate_VideoNTSC, media),
            0);
  BE::MasterClipRef fromMedia =
      BE::MasterClipFactory::CreateMasterClip(ZNK::InterfaceRef<ZNKUnknown>(media.Get()), u"Take");
  ASSERT_EQ(fromMedia->GetClipCount(BE::kMediaType_Audio), 1);
  BE::ClipRef audio = fromMedia->GetClip(BE::kMediaType_Audio, 0);
  // The kind follows what the clip's media is: 1 here for file media, 2 further down for a
  // sequence, and 0 for a clip without media in the test after this one.
  EXPECT_EQ(audio->GetMediaKind(), 1);
  // An audio clip spans the whole media, 96000 frames, although the audio stream itself has 48000.
  EXPECT_EQ(audio->GetOutPoint(), Frames(96000));
  EXPECT_FALSE(fromMedia->GetClip(BE::kMediaType_Audio, 1));
  EXPECT_EQ(BE::MasterClipUtils::GetMedia(fromMedia), media);
  EXPECT_FALSE(BE::MasterClipUtils::GetSequence(fromMedia));

  auto sequence = ZNK::MakeObject<BE::Sequence>(u"Cut", ZNK::kFrameRate_VideoPAL, kRate);
  sequence->AddTrack(BE::kMediaType_Audio)->AddClip(Frames(100), audio);
  sequence->AddTrack(BE::kMediaType_Video)
      ->AddClip(Frames(0), fromMedia->GetClip(BE::kMediaType_Video, 0));
  ZNK::Time duration;
  // The sequence ends where its last clip ends: the audio clip covers 100 to 96100 and the video
  // clip 0 to 96000, so the duration is 96100.
  sequence->GetDuration(duration);
  EXPECT_EQ(duration, Frames(96100));

  auto nested = ZNK::InterfaceRef<ZNKUnknown>(
      ZNK::MakeObject<BE::SequenceMedia>(BE::SequenceRef(sequence)).Get());
  BE::MasterClipRef fromSequence = BE::MasterClipFactory::CreateMasterClip(nested, u"Nest");
  EXPECT_EQ(BE::MasterClipUtils::GetSequence(fromSequence), BE::SequenceRef(sequence));
  EXPECT_FALSE(BE::MasterClipUtils::GetMedia(fromSequence));
  EXPECT_EQ(fromSequence->GetClip(BE::kMediaType_Audio, 0)->GetMediaKind(), 2);
  // A clip of a nested sequence takes the length of that sequence, with the 100 empty frames at
  // the start of its audio track included.
  EXPECT_EQ(fromSequence->GetClip(BE::kMediaType_Audio, 0)->GetOutPoint(), Frames(96100));

  // Only audio has a renderable.
  ZNK::InterfaceRef<ZNKUnknown> renderable;
  // Asking for video is no error; the reference just stays empty.
  sequence->GetRenderable(renderable, BE::kMediaType_Video);
  EXPECT_FALSE(renderable);
  sequence->GetRenderable(renderable, BE::kMediaType_Audio);
  auto audioRenderable = BE::AudioRenderableRef::Query(renderable.Get());
  ASSERT_TRUE(audioRenderable);
  EXPECT_EQ(audioRenderable->GetSequence(), BE::SequenceRef(sequence));
  EXPECT_EQ(audioRenderable->GetFrameRate(), kRate);
  EXPECT_EQ(audioRenderable->GetDuration(), Frames(96100));
}

TEST(ProjectModel, TrackItemsStayInStartOrderAndClipsNeverRunBackwards) {
  BE::Track track(BE::kMediaType_Audio);
  track.AddRef();  // on the stack: never released to zero
  // The out point lies before the in point, so it is raised to the in point and the clip gets a
  // length of zero: 50 to 10 becomes 50 to 50.
  auto clip =
      BE::ClipRef(ZNK::MakeObject<BE::Clip>(BE::kMediaType_Audio, nullptr, Frames(50), Frames(10)));
  EXPECT_EQ(clip->GetOutPoint(), Frames(50));
  EXPECT_EQ(clip->GetMediaKind(), 0);
  // One clip is placed three times; each placement becomes an item of its own and is sorted in by
  // start, whatever the order of the calls.
  track.AddClip(Frames(300), clip);
  track.AddClip(Frames(100), clip);
  track.AddClip(Frames(200), clip);
  std::vector<int64_t> starts;
  for (const auto& item : track.GetTrackItems(BE::kTrackItemKind_Clip))
    starts.push_back(item->GetStart().GetTicks() / kRate.GetTicksPerFrame());
  EXPECT_EQ(starts, (std::vector<int64_t>{100, 200, 300}));
  EXPECT_TRUE(track.GetTrackItems(BE::kTrackItemKind_Gap).empty());
}

// A sequence with one clip of the importer's media; everything that changes the mix is a
// parameter.
struct Edit {
  // The defaults describe the base mix, and each case of the serialisation test changes one field
  // against it.
  int64_t mStart = 0, mIn = 0, mOut = 1000;
  float mClipGain = 1.0f, mTrackGain = 1.0f;
  bool mMuted = false;
  uint8_t mMediaState = 1;
};

// Builds importer, media, sequence and renderable from scratch on each call. Two equal edits
// therefore share none of these objects, and equal bytes show that the state comes from the
// content and not from addresses.
std::vector<uint8_t> StateOf(const Edit& inEdit) {
  auto importer = ZNK::MakeObject<Importer>();
  // This byte stands for the state of the media itself: when it changes, the serialised state has
  // to change even though path, times and gains stay the same.
  importer->mState = MF::BinaryData(&inEdit.mMediaState, 1);
  BE::MediaRef media;
  EXPECT_EQ(BE::MediaFactory::CreateFileMedia(BE::MediaInfoRef(importer), {}, {},
                                              ZNK::kFrameRate_VideoNTSC, media),
            0);
  auto sequence = ZNK::MakeObject<BE::Sequence>(u"State", ZNK::kFrameRate_VideoPAL, kRate);
  auto track = sequence->AddTrack(BE::kMediaType_Audio);
  track->SetGain(inEdit.mTrackGain);
  track->SetMuted(inEdit.mMuted);
  track->AddClip(Frames(inEdit.mStart),
                 BE::ClipRef(ZNK::MakeObject<BE::Clip>(
                     BE::kMediaType_Audio, ZNK::InterfaceRef<ZNKUnknown>(media.Get()),
                     Frames(inEdit.mIn), Frames(inEdit.mOut), inEdit.mClipGain)));
  BE::SequenceAudioRenderable renderable{BE::SequenceRef(sequence)};
  // The renderable lives on the stack; the extra reference keeps the count from reaching zero,
  // which would delete it, if a reference taken during SerializeState is released.
  renderable.AddRef();
  std::vector<uint8_t> state;
  renderable.SerializeState(state, BE::kSerializeState_Default);
  return state;
}

TEST(ProjectModel, SerialisedStateFollowsEveryChangeOfTheMix) {
  const std::vector<uint8_t> base = StateOf({});
  // Without this check the comparisons below would also pass for a state that differs on every
  // call.
  EXPECT_EQ(StateOf({}), base);
  const struct {
    const char* mWhat;
    Edit mEdit;
  } changes[] = {
      {"start", {.mStart = 1}},
      {"in point", {.mIn = 1}},
      {"out point", {.mOut = 999}},
      {"clip gain", {.mClipGain = 0.5f}},
      {"track gain", {.mTrackGain = 2.0f}},
      {"mute", {.mMuted = true}},
      {"media state", {.mMediaState = 2}},
  };
  for (const auto& change : changes) EXPECT_NE(StateOf(change.mEdit), base) << change.mWhat;
}

TEST(ProjectModel, SerialisingASequenceNestedInItselfEnds) {
  auto sequence = ZNK::MakeObject<BE::Sequence>(u"Loop", ZNK::kFrameRate_VideoPAL, kRate);
  auto self = ZNK::InterfaceRef<ZNKUnknown>(
      ZNK::MakeObject<BE::SequenceMedia>(BE::SequenceRef(sequence)).Get());
  auto track = sequence->AddTrack(BE::kMediaType_Audio);
  // The sequence contains a clip of itself, so a walk that followed every clip would not return.
  // Reaching the check on state is the main result here.
  track->AddClip(Frames(0), BE::ClipRef(ZNK::MakeObject<BE::Clip>(BE::kMediaType_Audio, self,
                                                                  Frames(0), Frames(10))));
  ZNK::InterfaceRef<ZNKUnknown> renderable;
  sequence->GetRenderable(renderable, BE::kMediaType_Audio);
  std::vector<uint8_t> state;
  BE::AudioRenderableRef::Query(renderable.Get())->SerializeState(state, 0);
  EXPECT_FALSE(state.empty());
  // The cycle holds the sequence: break it so that the test frees what it made.
  track->Clear();
}

TEST(ProjectModel, ProjectsBinsAndSelections) {
  auto project = ZNK::MakeObject<BE::Project>(u"Film");
  auto bin = ZNK::MakeObject<BE::Bin>(u"Sound");
  // The master clip has no media: it holds no clips, and the project item takes its name from it.
  auto item = BE::ProjectItemRef(ZNK::MakeObject<BE::ClipProjectItem>(
      BE::MasterClipFactory::CreateMasterClip(nullptr, u"Empty")));
  bin->AddItem(item);
  project->GetRootBin()->AddItem(BE::ProjectItemRef(bin));
  auto root = ZNK::InterfaceRef<BE::IProjectItemList>::Query(project->GetRootItem().Get());
  ASSERT_TRUE(root);
  const auto top = root->GetItems();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]->GetKind(), BE::kProjectItemKind_Bin);
  EXPECT_TRUE(ZNK::InterfaceRef<BE::IBin>::Query(top[0].Get()));
  // A bin shows its content through the item list interface, the same one the root answers to, so
  // one query serves at both levels.
  const auto inner = ZNK::InterfaceRef<BE::IProjectItemList>::Query(top[0].Get())->GetItems();
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0]->GetName(), u"Empty");
  auto clipItem = ZNK::InterfaceRef<BE::IClipProjectItem>::Query(inner[0].Get());
  ASSERT_TRUE(clipItem);
  EXPECT_EQ(clipItem->GetMasterClip()->GetClipCount(BE::kMediaType_Audio), 0);
  BE::ProjectItemSelection selection({item});
  selection.AddRef();
  EXPECT_EQ(selection.GetItems(), std::vector<BE::ProjectItemRef>{item});
}

}  // namespace
