#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Importer/FindImporterByImporterID.h"
#include "Importer/IImporterPrivate.h"
#include "Importer/ImporterPool.h"
#include "Support/StubImporter.h"

namespace {

using OstravinTest::StubImporter;
using Preferences = ML::ImporterPool::Preferences;

const Pilvart::UTF16String kPath = u"/media/clip.mov";

MF::BinaryData Blob(std::string_view inText) {
  return inText.empty() ? MF::BinaryData() : MF::BinaryData(inText.data(), inText.size());
}

class ImporterPoolTest : public testing::Test {
 protected:
  void Add(const ZNK::InterfaceRef<StubImporter>& inImporter, std::string_view inPrivate,
           std::string_view inIncoming = {}, const Preferences& inPreferences = {},
           bool inFlag = false) {
    mPool->AddImporter(inImporter->AsMediaInfo(), Blob(inPrivate), Blob(inIncoming), inPreferences,
                       inFlag);
  }
  // The pooled importer for the path and private data, or null.
  BE::IMediaInfo* Find(const Pilvart::UTF16String& inPath, std::string_view inPrivate) {
    MF::BinaryData privateData = Blob(inPrivate);
    Preferences preferences;
    bool flag = false;
    return mPool->FindImporter(inPath, privateData, preferences, flag).Get();
  }
  static BE::IMediaInfo* Info(const ZNK::InterfaceRef<StubImporter>& inImporter) {
    return static_cast<BE::IMediaInfo*>(inImporter.Get());
  }
  void ExpectCounts(size_t inByPath, size_t inByID) {
    const auto counts = mPool->GetEntryCounts();
    EXPECT_EQ(counts.mByPath, inByPath);
    EXPECT_EQ(counts.mByID, inByID);
  }

  ZNK::InterfaceRef<ML::ImporterPool> mPool = ML::GetImporterPool();
};

TEST_F(ImporterPoolTest, SharesImportersByPathPrivateDataAndUniqueID) {
  auto first = StubImporter::Create(kPath, 11);
  auto second = StubImporter::Create(kPath, 12);
  auto twin = StubImporter::Create(kPath, 13);  // same key as first, pooled later
  auto other = StubImporter::Create(u"/media/other.mov", 14);
  Add(first, "A", {}, {{u"quality", u"draft"}}, false);
  Add(second, "B", {}, {{u"quality", u"full"}}, true);
  Add(twin, "A");
  Add(other, "");

  MF::BinaryData privateData = Blob("B");
  Preferences preferences{{u"asked", u"yes"}};
  bool flag = false;
  EXPECT_EQ(mPool->FindImporter(kPath, privateData, preferences, flag).Get(), Info(second));
  EXPECT_EQ(privateData, Blob("B"));
  EXPECT_EQ(preferences, (Preferences{{u"quality", u"full"}}));
  EXPECT_TRUE(flag);

  // The earliest of equal keys answers; paths compare exactly.
  EXPECT_EQ(mPool->FindImporter(kPath, privateData = Blob("A"), preferences, flag).Get(),
            Info(first));
  EXPECT_EQ(preferences, (Preferences{{u"quality", u"draft"}}));
  EXPECT_FALSE(flag);
  preferences = {{u"asked", u"yes"}};
  flag = true;
  EXPECT_FALSE(mPool->FindImporter(u"/media/CLIP.mov", privateData, preferences, flag));
  EXPECT_FALSE(mPool->FindImporter(u"/media/clip.mov ", privateData, preferences, flag));
  // A miss hands nothing back.
  EXPECT_EQ(preferences, (Preferences{{u"asked", u"yes"}}));
  EXPECT_TRUE(flag);
  EXPECT_EQ(Find(u"/media/other.mov", ""), Info(other));

  ML::ImporterPrivateRef byID = ML::FindImporterByImporterID(12);
  EXPECT_EQ(byID.Get(), static_cast<ML::IImporterPrivate*>(second.Get()));
  EXPECT_EQ(mPool->FindImporterByUniqueID(14).Get(), Info(other));
  EXPECT_FALSE(ML::FindImporterByImporterID(99));
  ExpectCounts(4, 4);
}

TEST_F(ImporterPoolTest, MatchesThroughPrivateDataOrTheIncomingPrivateData) {
  struct Case {
    const char* mEntryPrivate;
    const char* mEntryIncoming;
    const char* mRequest;
    bool mMatches;
    const char* mRequestAfter;
  };
  const Case kCases[] = {
      {"", "", "", true, ""},
      {"S", "", "S", true, "S"},
      {"S", "I", "I", true, "S"},  // the request gets what the setup made of its input
      {"", "I", "I", true, ""},
      {"S", "", "", false, ""},  // empty never matches through the incoming data
      {"S", "I", "X", false, "X"},
      {"", "", "X", false, "X"},
      {"AB", "", "A", false, "A"},
      {"A", "", "AB", false, "AB"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    const Pilvart::UTF16String path = u"/media/case" + Pilvart::AsciiToUTF16(std::to_string(n++));
    auto importer = StubImporter::Create(path);
    Add(importer, c.mEntryPrivate, c.mEntryIncoming, {{u"k", u"v"}}, true);
    MF::BinaryData request = Blob(c.mRequest);
    Preferences preferences;
    bool flag = false;
    BE::MediaInfoRef found = mPool->FindImporter(path, request, preferences, flag);
    EXPECT_EQ(found.Get(), c.mMatches ? Info(importer) : nullptr);
    EXPECT_EQ(request, Blob(c.mRequestAfter));
    EXPECT_EQ(flag, c.mMatches);
    EXPECT_EQ(preferences.size(), c.mMatches ? 1u : 0u);
  }
}

TEST_F(ImporterPoolTest, DeadEntriesAreDroppedWithTheirIDEntry) {
  const StubImporter::Options kStays{.mRemovesItself = false};
  auto first = StubImporter::Create(kPath, 21, kStays);
  auto second = StubImporter::Create(kPath, 22, kStays);
  Add(first, "");
  Add(second, "B");
  ExpectCounts(2, 2);

  first.Reset();
  EXPECT_EQ(Find(kPath, "B"), Info(second));  // meets the dead entry on the way
  ExpectCounts(1, 1);
  EXPECT_FALSE(mPool->FindImporterByUniqueID(21));

  second.Reset();
  EXPECT_FALSE(ML::FindImporterByImporterID(22));
  ExpectCounts(1, 0);
  EXPECT_EQ(Find(kPath, "B"), nullptr);
  ExpectCounts(0, 0);
}

TEST_F(ImporterPoolTest, RemovingAnImporterLeavesOtherImportersOfItsPath) {
  auto first = StubImporter::Create(kPath, 31);
  auto second = StubImporter::Create(kPath, 32);
  Add(first, "");
  Add(second, "");

  // The later importer takes out its own entry, not the earliest of the path.
  mPool->RemoveImporter(kPath, second->GetWeakReference());
  EXPECT_EQ(Find(kPath, ""), Info(first));
  EXPECT_EQ(mPool->FindImporterByUniqueID(31).Get(), Info(first));
  EXPECT_FALSE(mPool->FindImporterByUniqueID(32));
  ExpectCounts(1, 1);

  // Another path, an empty reference, or an importer already out, remove nothing.
  mPool->RemoveImporter(u"/media/other.mov", first->GetWeakReference());
  mPool->RemoveImporter(kPath, ZNK::ReferenceBrokerHandle());
  mPool->RemoveImporter(kPath, second->GetWeakReference());
  ExpectCounts(1, 1);

  // An importer that dies removes itself and no one else.
  auto third = StubImporter::Create(kPath, 33);
  Add(third, "");
  second.Reset();
  first.Reset();
  EXPECT_EQ(Find(kPath, ""), Info(third));
  EXPECT_EQ(ML::FindImporterByImporterID(33).Get(),
            static_cast<ML::IImporterPrivate*>(third.Get()));
  ExpectCounts(1, 1);

  // An id filed twice keeps its first importer; removing the second leaves the first's.
  auto sameID = StubImporter::Create(u"/media/other.mov", 33);
  Add(sameID, "");
  ExpectCounts(2, 1);
  sameID.Reset();
  EXPECT_EQ(mPool->FindImporterByUniqueID(33).Get(), Info(third));
  third.Reset();
  ExpectCounts(0, 0);
}

TEST_F(ImporterPoolTest, NoImporterIsDestroyedWhileThePoolLockIsHeld) {
  // The last outside holder lets go while a lookup holds the importer under the pool lock.
  for (bool byID : {false, true}) {
    SCOPED_TRACE(byID ? "by id" : "by path");
    auto holder = StubImporter::Create(kPath, 41);
    Add(holder, "A");
    bool destroyed = false;
    bool lockHeldAtDestruction = true;
    holder->SetOnQuery([&](const ZNK::Guid& inIID) {
      if (inIID == BE::IMediaInfo::kIID && ML::ImporterPool::GetLock().GetSite()) holder.Reset();
    });
    holder->SetOnDestroy([&] {
      destroyed = true;
      lockHeldAtDestruction = ML::ImporterPool::GetLock().GetSite() != nullptr;
    });
    if (byID)
      EXPECT_TRUE(ML::FindImporterByImporterID(41));  // the caller's is the last reference
    else
      EXPECT_EQ(Find(kPath, "other"), nullptr);
    EXPECT_FALSE(holder);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(lockHeldAtDestruction);
    ExpectCounts(0, 0);  // it took its entry out itself
  }
}

TEST_F(ImporterPoolTest, PoolsWhatItCanReferToWeakly) {
  mPool->AddImporter(BE::MediaInfoRef(), {}, {}, {}, false);
  auto strongOnly = StubImporter::Create(kPath, 51, {.mWeakCapable = false});
  Add(strongOnly, "");
  ExpectCounts(0, 0);
  EXPECT_EQ(Find(kPath, ""), nullptr);

  // Without the private interface, or without an id, an importer is found by path only.
  auto noPrivate = StubImporter::Create(kPath, 52, {.mHasPrivate = false});
  auto noID = StubImporter::Create(kPath, -1);
  auto zeroID = StubImporter::Create(kPath, 0);
  Add(noPrivate, "1");
  Add(noID, "2");
  Add(zeroID, "3");
  ExpectCounts(3, 0);
  EXPECT_EQ(Find(kPath, "1"), Info(noPrivate));
  EXPECT_EQ(Find(kPath, "2"), Info(noID));
  EXPECT_FALSE(ML::FindImporterByImporterID(52));
  EXPECT_FALSE(ML::FindImporterByImporterID(-1));
  EXPECT_FALSE(ML::FindImporterByImporterID(0));
}

TEST_F(ImporterPoolTest, IsOneObjectThatDiesWithItsLastHolderLeavingImportersAlone) {
  EXPECT_EQ(ML::GetImporterPool(), mPool);
  void* out = nullptr;
  ASSERT_EQ(mPool->QueryInterface(ML::ImporterPool::kClassID, &out), ZNK::kSuccess);
  EXPECT_EQ(out, mPool.Get());
  mPool->Release();
  ASSERT_EQ(mPool->QueryInterface(ZNKUnknown::kIID, &out), ZNK::kSuccess);
  EXPECT_EQ(out, mPool.Get());
  mPool->Release();
  EXPECT_EQ(mPool->QueryInterface(BE::IMediaInfo::kIID, &out), ZNK::kInterfaceNotSupported);
  EXPECT_EQ(out, nullptr);

  auto importer = StubImporter::Create(kPath, 61);
  Add(importer, "");
  mPool.Reset();
  EXPECT_LT(ML::OstravinSingleton<ML::ImporterPool>::GetCount(), 0);
  EXPECT_EQ(StubImporter::LiveCount(), 1);
  EXPECT_EQ(importer->GetFilePath(), kPath);

  mPool = ML::GetImporterPool();
  ExpectCounts(0, 0);
  EXPECT_EQ(Find(kPath, ""), nullptr);
  EXPECT_FALSE(ML::FindImporterByImporterID(61));
}

TEST_F(ImporterPoolTest, ConcurrentUseLosesNothingAndKeepsNothingAlive) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  const Pilvart::UTF16String kPaths[] = {u"/media/a.wav", u"/media/b.wav", u"/media/c.wav"};
  std::atomic<int32_t> nextID{100};
  std::atomic<int> misses{0};
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        const Pilvart::UTF16String& path = kPaths[(t + i) % 3];
        const int32_t id = nextID++;
        const std::string key = std::to_string(id);
        auto importer = StubImporter::Create(path, id, {.mRemovesItself = (i % 2) == 0});
        Add(importer, key);
        if (Find(path, key) != Info(importer)) ++misses;
        if (mPool->FindImporterByUniqueID(id).Get() != Info(importer)) ++misses;
        Find(path, "none");  // meets, and drops, other threads' dead entries
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(misses, 0);
  EXPECT_EQ(StubImporter::LiveCount(), 0);
  for (const auto& path : kPaths) Find(path, "none");
  ExpectCounts(0, 0);
}

}  // namespace
