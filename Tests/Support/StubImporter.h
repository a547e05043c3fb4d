#pragma once
// A small importer for tests of the pool and the factory: a path, a unique id, weak
// references, and hooks that let a test act inside a query or a destruction. Which of its
// interfaces it answers can be chosen, to stand for importers that lack one.

#include <atomic>
#include <functional>

#include "Importer/Importer.h"
#include "Pilvart/Strings.h"
#include "ZNK/WeakReference.h"

namespace OstravinTest {

class StubImporter final : public ML::Importer, public ZNK::BrokeredReferenceCount {
 public:
  struct Options {
    bool mRemovesItself = true;  // takes its entry out of the pool when it dies
    bool mWeakCapable = true;    // answers ZNK::IWeakReferenceCapable
    bool mHasPrivate = true;     // answers ML::IImporterPrivate
  };

  static ZNK::InterfaceRef<StubImporter> Create(Pilvart::UTF16String inPath,
                                                int32_t inUniqueID = -1);
  static ZNK::InterfaceRef<StubImporter> Create(Pilvart::UTF16String inPath, int32_t inUniqueID,
                                                Options inOptions);

  StubImporter(Pilvart::UTF16String inPath, Options inOptions);
  ~StubImporter() override;

  int32_t AddRef() override { return BrokeredAddRef(); }
  int32_t Release() override { return BrokeredRelease(); }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;
  ZNK::ReferenceBrokerHandle GetWeakReference() override { return GetBrokerHandle(); }
  Pilvart::UTF16String GetFilePath() override { return mPath; }
  bool IsStillSequence() override { return mStillSequence; }
  void SetStillSequence(bool inStillSequence) { mStillSequence = inStillSequence; }

  ZNKUnknown* GetUnknown() { return static_cast<BE::IMediaInfo*>(this); }
  BE::MediaInfoRef AsMediaInfo() { return BE::MediaInfoRef(static_cast<BE::IMediaInfo*>(this)); }

  // Called with the interface ID at every query, before it is answered.
  void SetOnQuery(std::function<void(const ZNK::Guid&)> inHook) { mOnQuery = std::move(inHook); }
  // Called first thing in the destructor.
  void SetOnDestroy(std::function<void()> inHook) { mOnDestroy = std::move(inHook); }
  // Called for each deferred-indexing run, with the stream index.
  void SetOnDeferredIndexing(std::function<void(int32_t)> inHook) {
    mOnDeferredIndexing = std::move(inHook);
  }
  ZNK::Result RunDeferredIndexing(int32_t inStreamIndex) override {
    if (mOnDeferredIndexing) mOnDeferredIndexing(inStreamIndex);
    return 0;
  }

  // Stub importers alive in the process.
  static int LiveCount() { return sLive.load(); }

 private:
  Pilvart::UTF16String mPath;
  Options mOptions;
  bool mStillSequence = false;
  std::function<void(const ZNK::Guid&)> mOnQuery;
  std::function<void()> mOnDestroy;
  std::function<void(int32_t)> mOnDeferredIndexing;
  static std::atomic<int> sLive;
};

}  // namespace OstravinTest
