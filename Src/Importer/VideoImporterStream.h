#pragma once
// The video stream of one stream group of an importer: what the plug-in's file-info record
// says of the video (frame size, rate, duration, fields, alpha, pixel aspect ratio,
// pulldown, start offset) and the pixel formats and frame sizes the plug-in offers.

#include <cstdint>
#include <map>
#include <vector>

#include "Importer/IImporterInstance.h"
#include "Importer/SDKFileInfoRecord.h"
#include "MF/BinaryData.h"
#include "MF/ISource.h"
#include "MF/PixelAspectRatio.h"
#include "VF/PixelFormatMaps.h"
#include "ZNK/FrameRate.h"
#include "ZNK/Object.h"
#include "ZNK/ParamRect.h"
#include "ZNK/Time.h"

namespace ML {

class VideoImporterStream final : public ZNK::Object<MF::ISource> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("9986FB57-E57D-4444-9ACF-1E2BDD7FB278");
  static constexpr int64_t kStillDurationSeconds = 43200;
  static constexpr int32_t kFileTypeRawCamera = 0x52334420;  // 'R3D '

  using FrameRect = ZNK::ParamRect<ZNK::CRect>;

  static ZNK::InterfaceRef<VideoImporterStream> Create();

  // Reads the record and asks the plug-in for its pixel formats and preferred frame sizes
  // (under the instance's lock). ZNK::NullInterfaceException without an instance or module.
  void Initialize(const SDKFileInfoRecord& inRecord,
                  const MF::PixelAspectRatio& inCorrectedPixelAspectRatio,
                  const ZNK::FrameRate& inVideoRate, const ZNK::FrameRate& inAudioRate,
                  const FrameRect& inFrameBounds, const MF::PixelAspectRatio& inPixelAspectRatio,
                  ImporterInstanceRef inInstance, const MF::BinaryData& inPrivateData,
                  const ZNK::Guid& inStreamGuid, int32_t inInstanceIndex, int32_t inStillCount);

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // MF::ISource
  ZNK::Time GetDuration() override { return mDuration; }
  int32_t GetMediaKind() override { return mMediaKind; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;

  ZNK::FrameRate GetFrameRate() const { return mFrameRate; }
  void SetFieldType(int32_t inFieldType) { mFieldType = inFieldType; }
  FrameRect GetFrameRect() const { return mFrameRect; }
  // Contract violations for a format without an entry or an index past its list.
  uint32_t GetPreferredFrameRectCount(MF::PixelFormat inFormat) const;
  FrameRect GetPreferredFrameRect(MF::PixelFormat inFormat, uint32_t inIndex) const;
  const std::vector<MF::PixelFormat>& GetPixelFormats() const { return mPixelFormats; }
  MF::PixelAspectRatio GetPixelAspectRatio() const { return mPixelAspectRatio; }
  bool GetFormatFlag0() const { return mFormatFlag0; }
  int32_t GetFieldType() const { return mFieldType; }
  bool GetFormatFlag1() const { return mFormatFlag1; }
  int32_t GetAlphaType() const { return mAlphaType; }
  bool GetInvertAlpha() const { return mInvertAlpha; }
  bool GetStraightAlphaFlag() const { return mStraightAlpha; }
  uint32_t GetMatteColor() const { return mMatteColor; }
  bool GetFormatFlag2() const { return mFormatFlag2; }
  bool IsNumberedStillSequence() const { return mStillCount > 1; }
  uint32_t GetSubtype() const { return mSubtype; }
  bool GetFormatFlag3() const { return mFormatFlag3; }
  bool HasPulldown() const { return mHasPulldown && mMediaKind != MF::kMediaKind_Still; }
  int32_t GetPulldownCadence() const { return mPulldownCadence; }
  ZNK::Time GetStartOffset() const { return mStartOffset; }
  bool IsRawCameraFile() const { return mRawCamera; }
  bool IsRollCrawl() const { return mRollCrawl; }
  bool SupportsAsyncIO() const { return mSupportsAsync; }
  bool SupportsSyncSourceVideo() const { return mSupportsSyncSourceVideo; }
  int32_t GetSampleSize() const { return mSampleSize; }
  int32_t GetStillCount() const { return mStillCount; }
  const ZNK::Guid& GetStreamGuid() const { return mStreamGuid; }
  int32_t GetInstanceIndex() const { return mInstanceIndex; }
  const ImporterInstanceRef& GetInstance() const { return mInstance; }

 private:
  void BuildPixelFormats(const MF::BinaryData& inPrivateData);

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
};

using VideoImporterStreamRef = ZNK::InterfaceRef<VideoImporterStream>;

}  // namespace ML
