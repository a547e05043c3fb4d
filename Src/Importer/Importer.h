#pragma once
// The importer object of a media file: the base of the host's importer classes. It owns
// the importer instances (one per stream group, instance 0 first), the audio and video
// streams built from them, and a station of its own. The importer lock is instance 0's
// critical section; it is recursive, so operations that hold it call each other freely.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "BE/IMediaAnalysis.h"
#include "BE/IMediaInfo.h"
#include "BE/IMediaMetaData.h"
#include "BE/ISequence.h"
#include "Importer/AudioImporterStream.h"
#include "Importer/IDeferredProcessing.h"
#include "Importer/IImporterInstance.h"
#include "Importer/IImporterPrivate.h"
#include "Importer/ImporterRawFrameCache.h"
#include "Importer/MediaDate.h"
#include "Importer/ResultCodes.h"
#include "Importer/SDKFileInfoRecord.h"
#include "Importer/VideoImporterStream.h"
#include "MF/BinaryData.h"
#include "MF/PixelAspectRatio.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/ImmutableString.h"
#include "ZNK/Listener.h"
#include "ZNK/ParamRect.h"
#include "ZNK/WeakReference.h"

namespace ML {

// Reference counting and the weak-reference block come from the concrete classes.
class Importer : public BE::IMediaInfo,
                 public BE::IMediaAnalysis,
                 public ZNK::IWeakReferenceCapable,
                 public IImporterPrivate,
                 public IDeferredProcessing,
                 public ZNK::Listener {
 public:
  // The implementation ID: a query for it answers the object itself as an Importer.
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("BF7C0E58-488E-4211-9DAD-8A71D808748F");
  // The framework client name of the separate importer process, where refreshes wait.
  static constexpr char16_t kImporterProcessClientName[] = u"Lumbrix ImporterProcess";
  // More stream groups than this are taken as a plug-in that never stops reporting more.
  static constexpr int32_t kMaxStreamGroups = 1000;
  // The largest settings block a plug-in may ask for; a larger size fails the exchange.
  static constexpr int32_t kMaxSettingsBytes = 64 * 1024 * 1024;

  using FrameBounds = ZNK::ParamRect<ZNK::CRect>;

  struct StreamGroup {
    int32_t mAudioIndex = -1;
    int32_t mVideoIndex = -1;
  };

  int32_t AddRef() override = 0;
  int32_t Release() override = 0;
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // BE::IMediaInfo
  int32_t GetStreamCount(const ZNK::Guid& inMediaType) override;
  MF::SourceRef GetStream(const ZNK::Guid& inMediaType, uint32_t inIndex) override;
  int32_t GetInstanceStreamCount() override;
  void GetInstanceStreams(int32_t inIndex, int32_t& outAudioIndex, int32_t& outVideoIndex) override;
  Pilvart::UTF16String GetInstanceStringOf(int32_t inIndex) override;
  ZNK::ImmutableString GetStation() override { return mStation; }
  bool HasSetup() override;
  bool CanValidatePrefs() override;
  bool SetupOnDoubleClick() override;
  ZNK::Result ChangeSettings(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                             int32_t inStreamGroup, const BE::SequenceRef& inSequence,
                             ZNK::Time inTime, uint32_t inTrackIndex,
                             Pilvart::UTF16String& outText) override;
  bool GetIsPending() override { return mPending.load(); }
  Pilvart::UTF16String GetInstanceString(int32_t inIndex) override;
  void RefreshMediaInfo() override;
  ZNK::Result EditSettings(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                           int32_t inStreamGroup, int32_t inTimelineID, ZNK::Time inTime,
                           Pilvart::UTF16String& outText) override;
  bool IsStillSequence() override;
  // The recording date and time of day of instance inIndex's file (selector 55).
  ZNK::Result GetTimeInfo(int32_t inIndex, MediaDate& outDate, ZNK::Time& outTimeOfDay,
                          const MF::BinaryData& inPrivateData);

  // IImporterPrivate
  int16_t GetPixelDepth() override { return mPixelDepth; }
  void* GetInstanceData() override;
  bool GetStreamFlagA() override { return mStreamFlagA; }
  bool GetStreamFlagC() override { return mStreamFlagC; }
  bool GetMetaDataCapable() override { return mMetaDataCapable; }
  ImporterInstanceRef GetInstance(int32_t inIndex) override;
  int32_t GetProcessSideID() override { return mProcessSideID; }
  void PostRefreshMedia() override;
  void PostIndexingRefresh() override;
  // Read without a lock: the factory sets it once, before others can reach the importer.
  int32_t GetUniqueID() override;

  // IDeferredProcessing. Called from plug-in threads; takes the importer lock.
  void QueueDeferredProcessing(int32_t inIndex, int32_t inValue) override;

  // ZNK::Listener: messages posted to the importer's station.
  void HandleMessage(const Pilvart::UTF16String& inStation, const ZNK::Message& inMessage) override;

  void SetUniqueID(int32_t inUniqueID);
  // Instance 0's file type.
  int32_t GetFileType();
  // A change to true posts BE::MediaInfoChangedMessage to the station.
  void SetIsPending(bool inPending);
  bool GetHasAnalysisData() const { return mHasAnalysisData; }
  bool IsRefreshEnabled() const { return mRefreshEnabled; }

  ZNK::FrameRate GetVideoRate() const { return mVideoRate; }
  ZNK::FrameRate GetAudioRate() const { return mAudioRate; }
  FrameBounds GetFrameBounds() const { return mFrameBounds; }
  MF::PixelAspectRatio GetCreationPixelAspectRatio() const { return mPixelAspectRatio; }
  int32_t GetCallbackInstanceID() const { return mCallbackInstanceID; }

  // The importer lock. ZNK::NullInterfaceException before instance 0 exists.
  ZNK::CriticalSection& GetInstanceCriticalSection();

  // An id of the file's content: a hash of a fixed text and the file's modification time.
  static ZNK::Guid ComputeMediaStateID(const Pilvart::UTF16String& inPath);

  // The interpretation rules' pixel aspect ratio of a frame size (read anew for each
  // question), 1/1 when no rule names the size.
  static MF::PixelAspectRatio RatioForFrameSize(const FrameBounds& inFrameBounds);

  // Background indexing of stream group inStreamIndex for a plug-in that asked for it;
  // runs on the deferred-media-processing queue with the importer lock held throughout.
  // Only a deferred twin calls the plug-in (selector 48, again while it asks for more) and
  // posts the indexing messages; it answers the last call's result, kMLResult_Cancelled
  // once deferred processing was shut down, or kMLResult_Failed for a group it lacks.
  virtual ZNK::Result RunDeferredIndexing(int32_t inStreamIndex);

  // Frames a plug-in pushes into the host's caches (through the RPix cache suite) and
  // fetches again. Frames go to the stream group's video stream; raw frames to the
  // importer's raw-frame cache. Neither takes the importer lock.
  // kMLResult_FrameNotCached for a group out of range or without video.
  ZNK::Result AddFrameToCache(MF::VideoFrameRef inFrame, uint32_t inStreamGroup,
                              int32_t inFrameNumber, const MF::BinaryData& inPrivateData);
  ZNK::Result GetFrameFromCache(MF::VideoFrameRef& outFrame, uint32_t inStreamGroup,
                                int32_t inFrameNumber, std::vector<BE::FrameFormat> inFormats,
                                const MF::BinaryData& inPrivateData);
  // -1 for an instance index out of range, else the instance's SetFileCount.
  int32_t SetStreamFileCount(int32_t inStreamGroup, int32_t inCount);
  // kMLResult_Success, also when the key is cached already (the first frame stays).
  ZNK::Result AddRawFrameToCache(VF::VideoFrameMemoryRef inFrame, int32_t inKey);
  // kMLResult_FrameNotCached when the key is not cached; outFrame is then untouched.
  ZNK::Result GetRawFrameFromCache(VF::VideoFrameMemoryRef& outFrame, int32_t inKey);
  void ClearRawFrameCache();
  ImporterRawFrameCache& GetRawFrameCache() { return mRawFrames; }

  // BE::IMediaAnalysis (ImporterAnalysis.cpp). The lines of a stream group: the host's
  // own, then the plug-in's text (selector 12). Holds an unquiet period on the group's
  // instance (begun before the importer lock) and the importer lock; the period's failure
  // is answered, else kMLResult_Success, also when the plug-in gives no text. A group
  // the file does not have answers kMLResult_Failed, no lines, no plug-in call.
  ZNK::Result GetAnalysisLines(const MF::BinaryData& inPrivateData, int32_t inStreamGroup,
                               int32_t inUnused, double inProjectAudioRate,
                               std::vector<Pilvart::UTF16String>& outLines, bool inShowProjectRatio,
                               const MF::PixelAspectRatio& inProjectRatio,
                               int32_t inVideoDisplayFormat, int32_t inAudioDisplayFormat,
                               bool in24p) override;
  bool HasAnalysisData() override;
  // The plug-in's entries of the group's video stream (selector 13); a group without
  // video answers kMLResult_ImporterUnsupported without entries; a group the file does not
  // have, kMLResult_Failed.
  ZNK::Result GetAnalysisData(const MF::BinaryData& inPrivateData, int32_t inStreamGroup,
                              std::vector<BE::AnalysisEntry>& outEntries,
                              int32_t& outValue) override;
  // Appends the host's lines for a stream group: path, type, size, video and audio
  // formats, duration, data rate, pixel aspect ratio. Under the importer lock.
  void BuildAnalysisText(int32_t inStreamGroup, double inProjectAudioRate,
                         std::vector<Pilvart::UTF16String>& ioLines, bool inShowProjectRatio,
                         const MF::PixelAspectRatio& inProjectRatio,
                         const Pilvart::UTF16String& inPath, int32_t inVideoDisplayFormat,
                         int32_t inAudioDisplayFormat, bool in24p);
  // The host's lines that GetAnalysisLines shows: BuildAnalysisText over the file path.
  // Importers add lines of their own after those. Called under the importer lock.
  virtual void GetAnalysisText(int32_t inStreamGroup, double inProjectAudioRate,
                               std::vector<Pilvart::UTF16String>& ioLines, bool inShowProjectRatio,
                               const MF::PixelAspectRatio& inProjectRatio,
                               int32_t inVideoDisplayFormat, int32_t inAudioDisplayFormat,
                               bool in24p);
  // A plug-in's analysis text as lines: a line ends at a line feed, the text at a NUL or
  // after inSize bytes; carriage returns ending a line go, other control bytes become
  // spaces. Pure; the bytes are outside input.
  static std::vector<Pilvart::UTF16String> SplitAnalysisText(const char* inText, size_t inSize);
  // The most a plug-in is given for its analysis text and data, whatever size it asks for.
  static constexpr int32_t kMaxAnalysisTextBytes = 1 << 20;
  static constexpr int32_t kMaxAnalysisDataBytes = 16 << 20;

  // Translations between plug-in error numbers and result codes (exported as free functions
  // in Importer/ResultCodes.h for host applications).
  static std::int32_t ImporterErrorToZNKResult(std::int32_t inImporterError) {
    return ::ML::ImporterErrorToZNKResult(inImporterError);
  }
  static std::int32_t ImporterErrorFromZNKResult(std::int32_t inResult) {
    return ::ML::ImporterErrorFromZNKResult(inResult);
  }

 protected:
  Importer();
  ~Importer() override;
  Importer(const Importer&) = delete;
  Importer& operator=(const Importer&) = delete;

  // The creation settings; called once by the concrete class's Create.
  void InitializeSettings(const ZNK::FrameRate& inVideoRate, const ZNK::FrameRate& inAudioRate,
                          const FrameBounds& inFrameBounds,
                          const MF::PixelAspectRatio& inPixelAspectRatio);
  // Instance 0 first, then one per further stream group.
  void AppendInstance(ImporterInstanceRef inInstance);

  // Asks the plug-in about stream group inStreamGroup (selector 37) and builds its streams.
  // inKnownPixelAspectRatio is MF::kPixelAspectRatio_Unknown and *ioFieldType 3 when the
  // caller knows neither. inFlag and outText are OpenStreams' own and are not used here.
  ZNK::Result SetUpStreams(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                           int32_t inStreamGroup, const ZNK::FrameRate& inVideoRate,
                           const ZNK::FrameRate& inAudioRate, const FrameBounds& inFrameBounds,
                           const MF::PixelAspectRatio& inRequestedPixelAspectRatio,
                           const MF::PixelAspectRatio& inKnownPixelAspectRatio,
                           const int32_t* inFieldType, bool& outMoreGroups, bool& outMultipleGroups,
                           bool inFlag, bool inSynthetic, int32_t inStillCount,
                           Pilvart::UTF16String& outText);

  // Takes this importer's own entry out of the importer pool, leaving any other importer
  // of the same path pooled. Safe from the concrete class's destructor.
  void RemoveFromImporterPool(const Pilvart::UTF16String& inPath);

  void SetMetaDataCapable(bool inCapable) { mMetaDataCapable = inCapable; }
  void SetProcessSideID(int32_t inID) { mProcessSideID = inID; }

  // The stream vectors' own lock: frame-cache routing reads them from plug-in threads that
  // must not wait for the importer lock.
  std::mutex& GetStreamsLock() const { return mStreamsLock; }

  // Empties the streams, texts and groups, keeping instance 0 only.
  void ClearStreamGroups();
  bool HasDeferredTwin() const { return static_cast<bool>(mDeferredTwin); }
  void ReleaseDeferredTwin() { mDeferredTwin = nullptr; }
  void SetIsDeferredTwin(bool inTwin) { mIsDeferredTwin = inTwin; }
  bool IsDeferredTwin() const { return mIsDeferredTwin; }

 private:
  IImporterInstance& Instance0();
  void HandleIndexingRefresh(bool inClearPending);
  ZNK::InterfaceRef<IImporterModulePrivate> Module0();
  // The loop of refresh and settings changes: OpenStreams for every group, opening one
  // more instance whenever the plug-in reports more groups. On a failure the caller closes
  // every instance, once no period of its own keeps them in use.
  ZNK::Result RebuildStreamGroups(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies);
  ZNK::Result OpenFurtherInstance(const MF::BinaryData& inPrivateData);
  void CloseAllInstances();
  // What one stream group is set up with (the arguments of SetUpStreams).
  struct StreamGroupRequest {
    int32_t mStreamGroup = 0;
    ZNK::FrameRate mVideoRate;
    ZNK::FrameRate mAudioRate;
    FrameBounds mFrameBounds;
    MF::PixelAspectRatio mRequestedPixelAspectRatio;
    MF::PixelAspectRatio mKnownPixelAspectRatio;
    const int32_t* mFieldType = nullptr;
    bool mSynthetic = false;
    int32_t mStillCount = 0;
  };
  // The host's memory-shell copy of the settings that selector 37 may change in place;
  // freed by the host whatever the plug-in leaves in the record.
  class SettingsBlock {
   public:
    SettingsBlock() = default;
    ~SettingsBlock();
    SettingsBlock(const SettingsBlock&) = delete;
    SettingsBlock& operator=(const SettingsBlock&) = delete;
    // No block for empty settings; false when the block cannot be allocated.
    bool CopyFrom(const MF::BinaryData& inData);
    void* Get() const { return mBlock; }
    // The block's bytes, at its own size, replace ioData; nothing without a block.
    void CopyBackTo(MF::BinaryData& ioData) const;

   private:
    void* mBlock = nullptr;
  };

  // The steps of stream set-up, the instance's lock held and its period begun.
  ZNK::Result SetUpStreamsLocked(IImporterInstance& inInstance, const StreamGroupRequest& inRequest,
                                 MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                                 bool& outMoreGroups, bool& outMultipleGroups);
  // Seeds the record and hands the plug-in the settings; a failure ends the set-up.
  ZNK::Result PrepareFileInfoRecord(IImporterInstance& inInstance, IImporterModulePrivate& inModule,
                                    const StreamGroupRequest& inRequest,
                                    MF::BinaryData& ioPrivateData, SettingsBlock& ioSettings,
                                    SDKFileInfoRecord& outRecord);
  // Selector 37 under a dependency session of its own; the translated answer.
  ZNK::Result AskFileInfo(IImporterInstance& inInstance, BE::DependencyMap& ioDependencies,
                          MF::BinaryData& ioPrivateData, SDKFileInfoRecord& ioRecord);
  // Reads the answer about further groups; success, or the failure that ends the set-up.
  ZNK::Result ReadGroupAnswer(IImporterInstance& inInstance, int32_t inStreamGroup,
                              ZNK::Result inResult, SDKFileInfoRecord& ioRecord,
                              bool& outMoreGroups, bool& outMultipleGroups);
  void KeepGroupInfo(IImporterInstance& inInstance, const SDKFileInfoRecord& inRecord);
  // Each answers the new stream's index.
  int32_t AddAudioStream(const SDKFileInfoRecord& inRecord, const ImporterInstanceRef& inInstance,
                         bool inSynthetic);
  int32_t AddVideoStream(SDKFileInfoRecord& ioRecord, const ImporterInstanceRef& inInstance,
                         const StreamGroupRequest& inRequest, const MF::BinaryData& inPrivateData);
  // What the host completes of a video record: pixel aspect ratio, field type and alpha,
  // from the caller, the file's metadata or the host's own answers.
  void CompleteVideoRecord(SDKFileInfoRecord& ioRecord, const MF::BinaryData& inPrivateData,
                           const MF::PixelAspectRatio& inKnownPixelAspectRatio,
                           const int32_t* inFieldType, MF::PixelAspectRatio& outRatio);
  MF::PixelAspectRatio CompletePixelAspectRatio(const SDKFileInfoRecord& inRecord,
                                                const MF::BinaryData& inPrivateData,
                                                const MF::PixelAspectRatio& inKnownPixelAspectRatio,
                                                BE::IMediaMetaData* inMetadata, int32_t& ioFlags);
  void CompleteFieldType(SDKFileInfoRecord& ioRecord, const MF::BinaryData& inPrivateData,
                         const int32_t* inFieldType, BE::IMediaMetaData* inMetadata,
                         int32_t& ioFlags);
  void CompleteAlpha(SDKFileInfoRecord& ioRecord, const MF::BinaryData& inPrivateData,
                     int32_t& ioFlags);

  std::vector<ImporterInstanceRef> mInstances;
  std::vector<StreamGroup> mStreamGroups;
  std::vector<AudioImporterStreamRef> mAudioStreams;
  std::vector<VideoImporterStreamRef> mVideoStreams;
  ImporterRawFrameCache mRawFrames;

  // The video stream of a stream group, or null.
  VideoImporterStreamRef GetGroupVideoStream(uint32_t inStreamGroup);
  mutable std::mutex mStreamsLock;
  int32_t mCallbackInstanceID = 0;
  bool mMetaDataCapable = true;
  int16_t mPixelDepth = 0;
  bool mIsDeferredTwin = false;
  BE::MediaInfoRef mDeferredTwin;
  bool mStreamFlagA = false;
  int32_t mProcessSideID = 0;
  std::vector<Pilvart::UTF16String> mInstanceStrings;
  ZNK::FrameRate mVideoRate;
  ZNK::FrameRate mAudioRate;
  FrameBounds mFrameBounds;
  MF::PixelAspectRatio mPixelAspectRatio;
  bool mStillDurationFlag = false;
  ZNK::ImmutableString mStation;
  bool mHasAnalysisData = false;
  bool mStreamFlagC = false;
  std::atomic<int32_t> mUniqueID{-1};
  std::atomic<bool> mPending{false};
  ZNK::ImmutableString mNotifyStation;
  bool mIndexingActive = false;
  bool mRefreshEnabled = true;
  bool mRefreshWanted = false;
};

using ImporterRef = ZNK::InterfaceRef<Importer>;

ZNK::Guid GetImporterImplementationID();

// "Mono", "Stereo", or the count followed by " channels".
Pilvart::UTF16String GetAudioChannelTypeString(uint32_t inChannels);

}  // namespace ML
