/*
 * Puts a concrete importer on top of the importer base and answers from plain data what the base
 * asks its host. A test gets one from MakeImporter, may change mAnswers between calls, and starts
 * set-up through the base or SetUpGroup. Set-up runs through OpenStreams into the base, whose
 * questions come back to the overrides here; these reply from mAnswers and note themselves in
 * mCalls, so a test can check both outcome and order. Messages take another path: a MessageCounter
 * has to exist before they are delivered, and the UI thread must be pumped before counting.
 */
#pragma once
// An importer over the build's test importer for tests of the importer base: instance 0 is
// opened on a media path, OpenStreams runs the base's stream set-up, and the host answers
// (pixel aspect ratio, field type, alpha) and the file's metadata are scripted.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BE/IMediaMetaData.h"
#include "BE/VideoTypes.h"
#include "Importer/Importer.h"
#include "InstanceFixture.h"
#include "MF/MediaTypes.h"
#include "ZNK/Listener.h"
#include "ZNK/StationUtils.h"

namespace OstravinTest {

// The defaults describe an ordinary file: nothing known beforehand, no metadata, square pixels
// from the host and no alpha support. A test sets just the fields that matter to it.
struct HostAnswers {
  bool mSynthetic = false;
  int32_t mStillCount = 0;
  MF::PixelAspectRatio mKnownRatio = MF::kPixelAspectRatio_Unknown;
  int32_t mKnownField = MF::kFieldType_Unknown;
  // BE::IMediaMetaData is answered only with mHasMetadata.
  bool mHasMetadata = false;
  // These two count only when mHasMetadata is set, because otherwise the query for the metadata
  // interface fails and they cannot be asked for.
  MF::PixelAspectRatio mMetadataRatio = MF::kPixelAspectRatio_Unknown;
  int32_t mMetadataField = MF::kFieldType_Unknown;
  MF::PixelAspectRatio mHostRatio = MF::kPixelAspectRatio_Square;
  bool mHostRatioFromHost = true;
  int32_t mHostField = MF::kFieldType_Unknown;
  bool mHostFieldFromHost = true;
  ZNK::Result mAlphaAnswer = ML::kMLResult_ImporterUnsupported;
  int32_t mAlphaType = 0;
  uint32_t mMatte = 0;
};

class TestFileImporter final : public ML::Importer,
                               public BE::IMediaMetaData,
                               public ZNK::BrokeredReferenceCount {
 public:
  static ZNK::InterfaceRef<TestFileImporter> Create(
      const ZNK::InterfaceRef<ML::LocalImporterModule>& inModule,
      const Pilvart::UTF16String& inPath, HostAnswers inAnswers = {},
      ZNK::FrameRate inVideoRate = ZNK::kFrameRate_VideoPAL) {
    // The order matters: the settings come first, the instance needs the importer's callback id,
    // and its path has to be set before it is opened.
    auto importer = ZNK::MakeWeakObject<TestFileImporter>(inAnswers);
    importer->InitializeSettings(inVideoRate, ZNK::kFrameRate_Audio48000,
                                 ZNK::ParamRect<ZNK::CRect>(0, 0, 720, 576),
                                 MF::kPixelAspectRatio_Square);
    auto instance = ML::ImporterInstance::Create();
    instance->Initialize(ZNK::InterfaceRef<ML::IImporterModulePrivate>(inModule), kTestFileType,
                         inAnswers.mSynthetic, importer->GetCallbackInstanceID());
    instance->SetFilePath(inPath);
    importer->AppendInstance(ML::ImporterInstanceRef(instance));
    intptr_t handle = 0;
    // A failed open is stored, not reported, so a test that wants the failure can call Create
    // itself and still gets an importer.
    importer->mOpenResult = instance->Open(ML::ImporterOpenValues{}, &handle);
    return importer;
  }

  explicit TestFileImporter(HostAnswers inAnswers) : mAnswers(inAnswers) {}
  // A test may have pooled this importer, so the entry under its path is removed here. The base
  // part still exists at this point, so instance 0 can be asked for the path; without an instance
  // there is no path to remove.
  ~TestFileImporter() override {
    if (ML::ImporterInstanceRef first = GetInstance(0)) {
      Pilvart::UTF16String path;
      first->GetFilePath(path);
      RemoveFromImporterPool(path);
    }
  }

  int32_t AddRef() override { return BrokeredAddRef(); }
  int32_t Release() override { return BrokeredRelease(); }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override {
    if (inIID == BE::IMediaMetaData::kIID) {
      if (!outInterface) return ZNK::kInterfaceNotSupported;
      *outInterface = mAnswers.mHasMetadata ? static_cast<BE::IMediaMetaData*>(this) : nullptr;
      // Without metadata the caller gets a null pointer and a refusal, just as from an object that
      // lacks the interface. The reference is added only after this check.
      if (!*outInterface) return ZNK::kInterfaceNotSupported;
      AddRef();
      return ZNK::kSuccess;
    }
    return Importer::QueryInterface(inIID, outInterface);
  }
  ZNK::ReferenceBrokerHandle GetWeakReference() override { return GetBrokerHandle(); }
  ZNKUnknown* GetUnknown() { return static_cast<BE::IMediaInfo*>(this); }

  Pilvart::UTF16String GetFilePath() override {
    Pilvart::UTF16String path;
    if (ML::ImporterInstanceRef first = GetInstance(0)) first->GetFilePath(path);
    return path;
  }
  MF::BinaryData GetMediaStateData() override { return MF::BinaryData("state", 5); }

  ZNK::Result OpenStreams(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                          const ZNK::FrameRate& inVideoRate, const ZNK::FrameRate& inAudioRate,
                          const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
                          const MF::PixelAspectRatio& inPixelAspectRatio, int32_t inStreamGroup,
                          bool& outMoreGroups, bool& outMultipleGroups, bool inFlag,
                          Pilvart::UTF16String& outText) override {
    // Noted before the base runs, so this entry comes ahead of the questions that the set-up asks.
    mCalls.push_back("OpenStreams " + std::to_string(inStreamGroup));
    return SetUpStreams(ioPrivateData, ioDependencies, inStreamGroup, inVideoRate, inAudioRate,
                        inFrameBounds, inPixelAspectRatio, mAnswers.mKnownRatio,
                        &mAnswers.mKnownField, outMoreGroups, outMultipleGroups, inFlag,
                        mAnswers.mSynthetic, mAnswers.mStillCount, outText);
  }
  // One group with the creation settings.
  ZNK::Result SetUpGroup(int32_t inGroup, bool& outMore, bool& outMultiple,
                         MF::BinaryData& ioPrivateData) {
    // The dependencies and the text are dropped after the call; the caller sees the private data,
    // the two group flags and the result.
    BE::DependencyMap dependencies;
    Pilvart::UTF16String text;
    return OpenStreams(ioPrivateData, dependencies, GetVideoRate(), GetAudioRate(),
                       GetFrameBounds(), GetCreationPixelAspectRatio(), inGroup, outMore,
                       outMultiple, false, text);
  }

  ZNK::Result GetPixelAspectRatio(const MF::BinaryData&, const ZNK::ParamRect<ZNK::CRect>& inFrame,
                                  MF::PixelAspectRatio& outRatio, bool& outFromHost) override {
    // The frame size is part of the entry, so a test can check which bounds were passed, for
    // example "GetPixelAspectRatio 720x576".
    mCalls.push_back("GetPixelAspectRatio " + std::to_string(inFrame.Width()) + "x" +
                     std::to_string(inFrame.Height()));
    outRatio = mAnswers.mHostRatio;
    outFromHost = mAnswers.mHostRatioFromHost;
    return 0;
  }
  ZNK::Result GetFieldType(const MF::BinaryData&, int32_t& outFieldType,
                           bool& outFromHost) override {
    // The flag is read before it is overwritten below, so the entry shows the value the caller
    // came in with.
    mCalls.push_back("GetFieldType " + std::string(outFromHost ? "preset" : "unset"));
    outFieldType = mAnswers.mHostField;
    outFromHost = mAnswers.mHostFieldFromHost;
    return 0;
  }
  ZNK::Result GetAlphaInfo(const MF::BinaryData&, int32_t& outAlphaType, uint32_t& outMatteColor,
                           bool& outAlphaFlag, bool& outStraight, bool& outFromHost) override {
    mCalls.push_back("GetAlphaInfo");
    outAlphaType = mAnswers.mAlphaType;
    outMatteColor = mAnswers.mMatte;
    outAlphaFlag = false;
    outStraight = false;
    outFromHost = true;
    // The outputs are filled in even when the answer is a failure, so a test can check that the
    // caller goes by the result.
    return mAnswers.mAlphaAnswer;
  }

  // BE::IMediaMetaData
  MF::PixelAspectRatio GetPixelAspectRatio() override {
    // The prefix keeps this entry apart from the host question of the same name.
    mCalls.push_back("metadata.GetPixelAspectRatio");
    return mAnswers.mMetadataRatio;
  }
  int32_t GetFieldOrder() override {
    mCalls.push_back("metadata.GetFieldOrder");
    return mAnswers.mMetadataField;
  }

  using ML::Importer::SetProcessSideID;

  HostAnswers mAnswers;
  ZNK::Result mOpenResult = 0;
  std::vector<std::string> mCalls;
};

using TestFileImporterRef = ZNK::InterfaceRef<TestFileImporter>;

// Counts the messages posted to a station, by type, as the UI thread delivers them.
class MessageCounter final : public ZNK::Listener {
 public:
  explicit MessageCounter(const Pilvart::UTF16String& inStation) : mStation(inStation) {
    // The station gets a plain pointer to this object, so the destructor has to remove it under
    // the same station name.
    ZNK::StationUtils::AddListener(mStation, this);
  }
  ~MessageCounter() override { ZNK::StationUtils::RemoveListener(mStation, this); }
  void HandleMessage(const Pilvart::UTF16String&, const ZNK::Message& inMessage) override {
    // Ids of all types are kept, so one counter can be asked about several message types.
    mIDs.push_back(inMessage.GetMessageID());
  }
  template <class T>
  int Count() const {
    int count = 0;
    for (ZNK::MessageID id : mIDs) count += id == T::GetClassMessageID();
    return count;
  }

 private:
  Pilvart::UTF16String mStation;
  std::vector<ZNK::MessageID> mIDs;
};

class ImporterTest : public InstanceTest {
 protected:
  TestFileImporterRef MakeImporter(HostAnswers inAnswers = {},
                                   const std::string& inName = "clip.mov") {
    auto importer = TestFileImporter::Create(mModule, MediaPath(inName), inAnswers);
    // Not an ASSERT, since those need a function that returns void. After a failed open the test
    // is marked as failed but goes on with the importer.
    EXPECT_EQ(0, importer->mOpenResult);
    return importer;
  }
};

}  // namespace OstravinTest
