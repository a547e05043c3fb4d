/*
 * Checks the pool that lets equal requests share one live audio source. Entries are found by a key
 * of six parts and refer to their source weakly, so a source lives only as long as someone outside
 * the pool holds it. The pooled sources here take themselves out in their destructor, with the key
 * they were added under. Several tests therefore look at removals that come late, during a lookup
 * or from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ScriptedSource.h"
#include "Source/AudioSourcePool.h"

namespace {

using SourceTest::ScriptedSource;

const ZNK::Guid kMedia = ZNK::Guid::Literal("AAAAAAAA-0000-0000-0000-000000000001");
const ZNK::Guid kContent = ZNK::Guid::Literal("CCCCCCCC-0000-0000-0000-000000000001");

struct Key {
  ZNK::Guid mMedia = kMedia;
  uint32_t mStream = 1;
  ZNK::FrameRate mRate = ZNK::kFrameRate_Audio48000;
  // 480000 frames at 48000 per second, that is ten seconds.
  ZNK::Time mDuration = ZNK::Time(480000, ZNK::kFrameRate_Audio48000);
  ZNK::Guid mContent = kContent;
  MF::BinaryData mPrivate = MF::BinaryData("\x01\x02\x03", 3);
};

// A source that, like the conformed and imported ones, leaves the pool when it goes.
class PooledSource : public ScriptedSource {
 public:
  explicit PooledSource(Key inKey) : mKey(std::move(inKey)) {}
  ~PooledSource() override {
    // The weak reference tells the pool which entry is meant when several share a key. mKey has to
    // equal the key given to Add, or the entry is not found and stays behind.
    ML::GetAudioSourcePool()->Remove(GetWeakReference(), mKey.mMedia, mKey.mStream, mKey.mRate,
                                     mKey.mDuration, mKey.mContent, mKey.mPrivate);
  }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override {
    // Stands for another thread dropping its reference while the pool resolves this one.
    if (inIID == ML::AudioSourceImpl::kClassID && mOnClassQuery) std::exchange(mOnClassQuery, {})();
    return ScriptedSource::QueryInterface(inIID, outInterface);
  }
  Key mKey;
  std::function<void()> mOnClassQuery;
};

// The returned reference is what keeps the source alive; the pool's entry alone does not.
ZNK::InterfaceRef<PooledSource> Pooled(const Key& inKey = {}) {
  auto s = ZNK::MakeWeakObject<PooledSource>(inKey);
  ML::GetAudioSourcePool()->Add(ML::AudioSourceImplRef(s), inKey.mMedia, inKey.mStream, inKey.mRate,
                                inKey.mDuration, inKey.mContent, inKey.mPrivate);
  return s;
}

ML::AudioSourceImplRef Find(const Key& inKey) {
  return ML::GetAudioSourcePool()->Find(inKey.mMedia, inKey.mStream, inKey.mRate, inKey.mDuration,
                                        inKey.mContent, inKey.mPrivate);
}

// The host holds the pool from start-up to shut-down; so does each test.
class AudioSourcePool : public ::testing::Test {
 protected:
  ZNK::InterfaceRef<ML::AudioSourcePool> mPool = ML::GetAudioSourcePool();
};

TEST_F(AudioSourcePool, EveryPartOfTheKeyCounts) {
  auto source = Pooled();
  EXPECT_EQ(Find({}).Get(), static_cast<ML::AudioSourceImpl*>(source.Get()));
  struct Case {
    const char* mName;
    std::function<void(Key&)> mChange;
  };
  // Each case alters one part of a fresh default key, often by the least amount: a duration one
  // frame longer, the third private byte 9 instead of 3, or a private length of 4 instead of 3. A
  // lookup that skipped that part would still find the source.
  const Case cases[] = {
      {"media", [](Key& k) { k.mMedia.mData1 = 2; }},
      {"stream", [](Key& k) { k.mStream = 11; }},
      {"rate", [](Key& k) { k.mRate = ZNK::kFrameRate_Audio44100; }},
      {"duration", [](Key& k) { k.mDuration = ZNK::Time(480001, k.mRate); }},
      {"content", [](Key& k) { k.mContent = ZNK::Guid(); }},
      {"one private byte", [](Key& k) { k.mPrivate.Data()[2] = 9; }},
      {"private length", [](Key& k) { k.mPrivate.Resize(4); }},
      {"no private data", [](Key& k) { k.mPrivate.Clear(); }},
  };
  for (const Case& c : cases) {
    Key k;
    c.mChange(k);
    EXPECT_FALSE(Find(k)) << c.mName;
  }
}

TEST_F(AudioSourcePool, ADeadEntryIsPassedOverAndANewSourceFound) {
  auto first = ZNK::MakeWeakObject<ScriptedSource>();  // does not remove itself
  Key k;
  ML::GetAudioSourcePool()->Add(ML::AudioSourceImplRef(first), k.mMedia, k.mStream, k.mRate,
                                k.mDuration, k.mContent, k.mPrivate);
  first.Reset();
  EXPECT_FALSE(Find(k));
  auto second = Pooled();
  EXPECT_EQ(Find(k).Get(), static_cast<ML::AudioSourceImpl*>(second.Get()));
  // The dead entry is still counted beside the live one: Find steps over it but does not clear it
  // away.
  EXPECT_EQ(ML::GetAudioSourcePool()->GetEntryCount(), 2u);
}

TEST_F(AudioSourcePool, ALateRemoveNeverDropsANewerLiveSource) {
  Key k;
  auto stopped = Pooled(k);
  // The stopped source left the pool; a newer one took its place.
  ML::GetAudioSourcePool()->Remove(stopped->GetWeakReference(), k.mMedia, k.mStream, k.mRate,
                                   k.mDuration, k.mContent, k.mPrivate);
  auto newer = Pooled(k);
  // The key matches the newer entry too, so only the comparison of weak references keeps that
  // entry in place.
  stopped.Reset();  // its destructor removes again
  EXPECT_EQ(Find(k).Get(), static_cast<ML::AudioSourceImpl*>(newer.Get()));

  // Two entries under one key: the owner's goes, the other stays.
  auto a = Pooled(k);
  // Here a is still alive, so its entry goes because of its identity and not because it is dead.
  ML::GetAudioSourcePool()->Remove(a->GetWeakReference(), k.mMedia, k.mStream, k.mRate, k.mDuration,
                                   k.mContent, k.mPrivate);
  EXPECT_EQ(ML::GetAudioSourcePool()->GetEntryCount(), 1u);
  EXPECT_EQ(Find(k).Get(), static_cast<ML::AudioSourceImpl*>(newer.Get()));
}

TEST_F(AudioSourcePool, ALastReleaseInsideFindRemovesTheEntryAfterTheWalk) {
  Key k;
  auto other = Pooled(k);
  auto dying = Pooled(k);
  other->mKey.mStream = 99;  // keeps its entry when it goes at the end
  // Adding the source again under stream 99 makes its entry newer than the one of dying. mKey was
  // changed as well, so that it matches the new entry.
  ML::GetAudioSourcePool()->Remove(other->GetWeakReference(), k.mMedia, k.mStream, k.mRate,
                                   k.mDuration, k.mContent, k.mPrivate);
  ML::GetAudioSourcePool()->Add(ML::AudioSourceImplRef(other), k.mMedia, 99, k.mRate, k.mDuration,
                                k.mContent, k.mPrivate);
  // A plain pointer, since another counted reference would keep the source alive when the hook
  // resets dying.
  PooledSource* raw = dying.Get();
  raw->mOnClassQuery = [&] { dying.Reset(); };  // the pool's reference becomes the last
  Key wanted = k;
  wanted.mStream = 99;
  // While looking for stream 99, Find also resolves dying, which is under stream 1. The hook drops
  // the test's reference, so the pool's temporary one is the last, and its release runs the
  // destructor, which calls Remove in the middle of Find. The lookup must still return other, and
  // one entry must remain.
  EXPECT_EQ(Find(wanted).Get(), static_cast<ML::AudioSourceImpl*>(other.Get()));
  EXPECT_FALSE(dying);
  EXPECT_EQ(ML::GetAudioSourcePool()->GetEntryCount(), 1u);
}

TEST_F(AudioSourcePool, ThreadsFindAddAndDropTogether) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      while (!stop) {
        // The reference found here may outlive the one in the main loop, so the destructor and its
        // Remove can run on this thread.
        if (auto s = Find({})) s->GetDuration();
      }
    });
  for (int i = 0; i < 2000; ++i) {
    auto s = Pooled();
    if (i % 3 == 0) Find({});
  }
  stop = true;
  // Joined before counting, because a finder may still hold the last reference to a source, whose
  // entry goes only with it.
  for (auto& t : threads) t.join();
  EXPECT_EQ(ML::GetAudioSourcePool()->GetEntryCount(), 0u);
}

}  // namespace
