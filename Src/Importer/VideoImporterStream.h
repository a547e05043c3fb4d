#pragma once
// The video stream of one stream group of an importer: what the plug-in's file-info record
// says of the video (frame size, rate, duration, fields, alpha, pixel aspect ratio,
// pulldown, start offset), the pixel formats and frame sizes the plug-in offers, and its
// frames. Clients reach it as MF::ISource and through the three video source interfaces.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "BE/FrameFormat.h"
#include "BE/IAsyncVideoSource.h"
#include "BE/IRollCrawlVideoSource.h"
#include "BE/IVideoSource.h"
#include "Importer/IImporterInstance.h"
#include "Importer/IMediaInfoFactory.h"
#include "Importer/SDKFileInfoRecord.h"
#include "Importer/VideoSourceFrameCache.h"
#include "MF/BinaryData.h"
#include "MF/ISource.h"
#include "MF/PixelAspectRatio.h"
#include "VF/IVideoFrame.h"
#include "VF/PixelFormatMaps.h"
#include "ZNK/FrameRate.h"
#include "ZNK/Object.h"
#include "ZNK/ParamRect.h"
#include "ZNK/Time.h"

namespace ML {

class VideoImporterStream final
    : public ZNK::Object<MF::ISource, BE::IVideoSource, BE::IRollCrawlVideoSource,
                         BE::IAsyncVideoSource> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("9986FB57-E57D-4444-9ACF-1E2BDD7FB278");
  // A reference to the class is asked for by its class ID (each interface has its own).
  static constexpr ZNK::Guid kIID = kClassID;
  static constexpr int64_t kStillDurationSeconds = 43200;
  static constexpr int32_t kFileTypeRawCamera = 0x52334420;  // 'R3D '

  using FrameRect = BE::IVideoSource::FrameRect;
  using FormatList = BE::FrameFormatList;
  using Matrix = BE::IVideoSource::Matrix;

  // Creates the stream with its frame cache.
  static ZNK::InterfaceRef<VideoImporterStream> Create();

  // Reads the record and asks the plug-in for its pixel formats and preferred frame sizes
  // (under the instance's lock). ZNK::NullInterfaceException without an instance or module.
  void Initialize(const SDKFileInfoRecord& inRecord,
                  const MF::PixelAspectRatio& inCorrectedPixelAspectRatio,
                  const ZNK::FrameRate& inVideoRate, const ZNK::FrameRate& inAudioRate,
                  const FrameRect& inFrameBounds, const MF::PixelAspectRatio& inPixelAspectRatio,
                  ImporterInstanceRef inInstance, const MF::BinaryData& inPrivateData,
                  const ZNK::Guid& inStreamGuid, int32_t inInstanceIndex, int32_t inStillCount);

  // Each interface's ID gives its base, the class ID and ZNKUnknown the MF::ISource base.
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // MF::ISource
  ZNK::Time GetDuration() override { return mDuration; }
  int32_t GetMediaKind() override { return mMediaKind; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;

  void SetFieldType(int32_t inFieldType) { mFieldType = inFieldType; }

  // BE::IVideoSource
  ZNK::FrameRate GetFrameRate() override { return mFrameRate; }
  FrameRect GetFrameRect() override { return mFrameRect; }
  uint32_t GetPreferredFrameRectCount(MF::PixelFormat inFormat) override;
  FrameRect GetPreferredFrameRect(MF::PixelFormat inFormat, uint32_t inIndex) override;
  MF::PixelAspectRatio GetPixelAspectRatio() override { return mPixelAspectRatio; }
  bool GetFormatFlag0() override { return mFormatFlag0; }
  int32_t GetFieldType() override { return mFieldType; }
  bool GetFormatFlag1() override { return mFormatFlag1; }
  int32_t GetAlphaType() override { return mAlphaType; }
  bool GetInvertAlpha() override { return mInvertAlpha; }
  bool GetStraightAlphaFlag() override { return mStraightAlpha; }
  uint32_t GetMatteColor() override { return mMatteColor; }
  bool GetFormatFlag2() override { return mFormatFlag2; }
  void GetNonCustomPixelFormats(std::vector<MF::PixelFormat>& outFormats) override;
  void GetNonStandardPixelFormats(std::vector<MF::PixelFormat>& outFormats) override;
  bool IsNumberedStillSequence() override { return mStillCount > 1; }
  uint32_t GetSubtype() override { return mSubtype; }
  bool CanDoContinuousTime() override;
  // Holds the instance's lock throughout. kMLResult_Failed for a destination without
  // pixels, or one whose buffer a render request cannot describe; kMLResult_OutOfMemory when
  // a buffer handle cannot be made; kMLResult_ImporterGeneralError for times past the
  // request's 32-bit range.
  ZNK::Result RenderFrame(const ZNK::Time& inTime, const MF::BinaryData& inPrivateData,
                          const ZNK::Time& inInTime, const ZNK::Time& inOutTime,
                          MF::VideoFrameRef inDestination, int32_t inQuality, bool inDeinterlace,
                          bool inOpaqueAlpha, bool inInvertAlpha, bool inPulldown,
                          double inSpeed) override;
  bool GetFormatFlag3() override { return mFormatFlag3; }
  ZNK::Result RenderFrameTransformed(const ZNK::Time& inTime, const MF::BinaryData& inPrivateData,
                                     const ZNK::Time& inInTime, const ZNK::Time& inOutTime,
                                     MF::VideoFrameRef inDestination, int32_t inQuality,
                                     bool inDeinterlace, bool inOpaqueAlpha, bool inInvertAlpha,
                                     bool inPulldown, double inSpeed, const Matrix& inMatrix,
                                     const ZNK::CRect& inRect) override;
  // From the cache, the asynchronous importer or selector 47, corrected for alpha, fields
  // and pixel aspect ratio. kMLResult_Success in a requested format; the plug-in's
  // non-negative answer for a frame in none of them; kMLResult_ImporterUnsupported when the
  // stream cannot read frames; kMLResult_ImporterGeneralError for an asynchronous frame in
  // no acceptable format, or a plug-in that answers success without a usable frame;
  // kMLResult_ImporterFrameCacheMiss for a still sequence with no file at or before the
  // frame. A below-normal calling thread runs at normal priority meanwhile.
  ZNK::Result GetFrame(const ZNK::Time& inTime, const FormatList& inFormats, int32_t inQuality,
                       int32_t inFieldType, const MF::BinaryData& inPrivateData,
                       bool inSkipSyncRead, MF::VideoFrameRef& outFrame) override;
  void PrefetchFrame(const ZNK::Time& inTime, const MF::BinaryData& inPrivateData,
                     const BE::FrameFormat& inFormat, int32_t inQuality,
                     int32_t inFieldType) override;
  // A file module that cannot render continuous time, ordinary media, frames of at least
  // 640 x 480.
  bool HostDeinterlaces() override;
  bool HasPulldown() override { return mHasPulldown && mMediaKind != MF::kMediaKind_Still; }
  int32_t GetPulldownCadence() override { return mPulldownCadence; }
  ZNK::Time GetStartOffset() override { return mStartOffset; }
  bool IsRawCameraFile() override { return mRawCamera; }

  // BE::IRollCrawlVideoSource (selectors 32 and 33)
  bool IsRollCrawl() override { return mRollCrawl; }
  ZNK::Result GetRollCrawlInfo(const MF::BinaryData& inPrivateData, bool& outFlag0, bool& outFlag3,
                               bool& outFlag1, bool& outFlag2, int32_t& outValue0,
                               int32_t& outValue1, int32_t& outValue2, int32_t& outValue3,
                               int32_t& outValue4) override;
  ZNK::Result GetRollCrawlPage(const MF::BinaryData& inPrivateData, MF::VideoFrameRef& ioFrame,
                               int32_t inPage) override;

  // BE::IAsyncVideoSource
  bool SupportsAsyncIO() override { return mSupportsAsync; }
  ZNK::Result RequestFrameAsync(const ZNK::Time& inTime, const FormatList& inFormats,
                                int32_t inValue1, int32_t inValue2,
                                const MF::BinaryData& inPrivateData) override;
  ZNK::Result CancelFrameRequestAsync(const ZNK::Time& inTime, const FormatList& inFormats,
                                      int32_t inValue1, int32_t inValue2,
                                      const MF::BinaryData& inPrivateData) override;
  ZNK::Guid GetFrameRequestOperationGuid(const ZNK::Time& inTime, const FormatList& inFormats,
                                         int32_t inValue1, int32_t inValue2,
                                         const MF::BinaryData& inData) override;

  // What the host's own code reads beyond the interfaces.
  const std::vector<MF::PixelFormat>& GetPixelFormats() const { return mPixelFormats; }
  bool SupportsSyncSourceVideo() const { return mSupportsSyncSourceVideo; }
  int32_t GetSampleSize() const { return mSampleSize; }
  // Frames per second times the sample size, as a whole number.
  static int64_t TimeScale(double inRate, int32_t inSampleSize);
  int32_t GetStillCount() const { return mStillCount; }
  const ZNK::Guid& GetStreamGuid() const { return mStreamGuid; }
  int32_t GetInstanceIndex() const { return mInstanceIndex; }
  const ImporterInstanceRef& GetInstance() const { return mInstance; }
  const VideoSourceFrameCacheRef& GetFrameCache() const { return mFrameCache; }

  // The time a frame request means: a single still is always at zero, other times stay
  // within [0, the last frame].
  ZNK::Time ClampTime(const ZNK::Time& inTime) const;

  // Frames a plug-in pushes: corrected once (then marked) and cached. kMLResult_Success.
  ZNK::Result AddFrameToCache(MF::VideoFrameRef inFrame, uint32_t inFrameNumber,
                              const MF::BinaryData& inPrivateData);
  // kMLResult_Success with the frame, or kMLResult_ImporterFrameCacheMiss.
  ZNK::Result GetFrameFromCache(MF::VideoFrameRef& outFrame, uint32_t inFrameNumber,
                                FormatList inFormats, const MF::BinaryData& inPrivateData);

  // Where the files of a numbered still sequence after the first are opened: the importer
  // factory, unless a test puts another in. Answers the previous one.
  static ZNK::InterfaceRef<IMediaInfoFactory> SetStillFactoryForTesting(
      ZNK::InterfaceRef<IMediaInfoFactory> inFactory);

 private:
  void BuildPixelFormats(const MF::BinaryData& inPrivateData);

  struct RenderOptions;
  ZNK::Result RenderPulldown(const RenderOptions& inOptions);
  ZNK::Result RenderCore(const RenderOptions& inOptions, const ZNK::Time& inTime,
                         const MF::VideoFrameRef& inTarget);
  ZNK::Result RenderStillOfSequence(const RenderOptions& inOptions, const ZNK::Time& inTime,
                                    const MF::VideoFrameRef& inTarget);
  ZNK::Result ReadNumberedStill(const ZNK::Time& inTime, const FormatList& inFormats,
                                int32_t inFieldType, const MF::BinaryData& inPrivateData,
                                bool inSkipSyncRead, MF::VideoFrameRef& outFrame);
  ZNK::Result OpenStillStream(int64_t inFile, BE::VideoSourceRef& outStream);
  ZNK::Result ReadSourceVideo(const ZNK::Time& inTime, const FormatList& inFormats,
                              const MF::BinaryData& inPrivateData, MF::VideoFrameRef& outFrame);
  ZNK::Result ReadAsync(const ZNK::Time& inTime, const FormatList& inFormats,
                        const MF::BinaryData& inPrivateData, MF::VideoFrameRef& outFrame);
  ZNK::Result CallAsyncFrameRequest(int32_t inCode, const ZNK::Time& inTime,
                                    const FormatList& inFormats,
                                    const MF::BinaryData& inPrivateData);
  void FixAlpha(MF::VideoFrameRef& ioFrame, bool inInPlace);
  void FixAlphaBounds(MF::VideoFrameRef& ioFrame, bool inInPlace);
  void FixFieldType(MF::VideoFrameRef& ioFrame);
  void FixPixelAspectRatio(MF::VideoFrameRef& ioFrame);
  void ApplyDeliveredFrameFixes(MF::VideoFrameRef& ioFrame);
  int64_t DurationFrames() const;

  ImporterInstanceRef mInstance;
  ZNK::FrameRate mCreationVideoRate;
  ZNK::FrameRate mCreationAudioRate;
  FrameRect mCreationFrameBounds;
  MF::PixelAspectRatio mCreationPixelAspectRatio;
  ZNK::FrameRate mFrameRate;
  ZNK::Time mDuration;
  int32_t mFieldType = 0;
  bool mFormatFlag1 = false;
  int32_t mAlphaType = 0;
  bool mStraightAlpha = false;
  bool mInvertAlpha = false;
  uint32_t mMatteColor = 0;
  bool mFormatFlag2 = false;
  FrameRect mFrameRect;
  MF::PixelAspectRatio mPixelAspectRatio = MF::kPixelAspectRatio_Unknown;
  bool mFormatFlag0 = false;
  int32_t mSampleSize = 0;
  ZNK::Time mStartOffset = ZNK::kTime_Zero;
  int32_t mMediaKind = 0;
  bool mSupportsAsync = false;
  bool mRollCrawl = false;
  uint32_t mSubtype = 0;
  bool mHasPulldown = false;
  bool mFormatFlag3 = false;
  int32_t mPulldownCadence = 0;
  std::vector<MF::PixelFormat> mPixelFormats;
  bool mSupportsSyncSourceVideo = false;
  bool mRawCamera = false;
  int32_t mStillCount = 0;
  ZNK::Guid mStreamGuid;
  int32_t mInstanceIndex = 0;
  std::map<MF::PixelFormat, std::vector<FrameRect>> mPreferredFrameRects;
  VideoSourceFrameCacheRef mFrameCache;
};

using VideoImporterStreamRef = ZNK::InterfaceRef<VideoImporterStream>;

}  // namespace ML
