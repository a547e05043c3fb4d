/*
 * Turns a file-info record and the plug-in's answers to indexed queries into the description of a
 * video stream, and passes roll and crawl requests on to the plug-in. Create comes first, then
 * Initialize, which fills the fields behind the getters and ends with BuildPixelFormats. That step
 * fills the format list and the map of frame sizes, from which the format and size methods answer
 * without calling the plug-in again. The remaining queries reach the module through mInstance, so
 * they too need Initialize to have run.
 */
#include "Importer/VideoImporterStream.h"

#include <cstring>

#include "Importer/ResultCodes.h"
#include "Pilvart/Contract.h"
#include "PluginSupport/SDKConversions.h"
#include "SDK/ImporterEntry.h"
#include "SDK/ImporterMediaTypes.h"
#include "SDK/ImporterPixelFormats.h"
#include "SDK/ImporterVideo.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/Exception.h"

namespace ML {
namespace {

// Frame-size requests stop here even if a plug-in keeps answering "more".
constexpr int kMaxPreferredFrameSizes = 1024;
// Bounds the format loop in the same way, for a plug-in that never reports the end of its list.
constexpr int kMaxPixelFormats = 1024;

}  // namespace

// The frame cache is made here and not in Initialize, so it exists from the start; the description
// keeps its default values until Initialize runs.
ZNK::InterfaceRef<VideoImporterStream> VideoImporterStream::Create() {
  auto stream = ZNK::MakeObject<VideoImporterStream>();
  stream->mFrameCache = ZNK::MakeObject<VideoSourceFrameCache>();
  return stream;
}

// The order of steps matters. The still count decides the media kind, the media kind decides how
// rate and duration are found, and BuildPixelFormats needs mInstance to be set. A null instance
// throws before any field is changed.
void VideoImporterStream::Initialize(
    const SDKFileInfoRecord& inRecord, const MF::PixelAspectRatio& inCorrectedPixelAspectRatio,
    const ZNK::FrameRate& inVideoRate, const ZNK::FrameRate& inAudioRate,
    const FrameRect& inFrameBounds, const MF::PixelAspectRatio& inPixelAspectRatio,
    ImporterInstanceRef inInstance, const MF::BinaryData& inPrivateData,
    const ZNK::Guid& inStreamGuid, int32_t inInstanceIndex, int32_t inStillCount) {
  if (!inInstance) throw ZNK::NullInterfaceException();
  mInstance = std::move(inInstance);
  mRawCamera = mInstance->GetFileType() == kFileTypeRawCamera;

  mCreationVideoRate = inVideoRate;
  mCreationAudioRate = inAudioRate;
  mCreationFrameBounds = inFrameBounds;
  mCreationPixelAspectRatio = inPixelAspectRatio;
  mStreamGuid = inStreamGuid;
  mInstanceIndex = inInstanceIndex;

  mFrameRect = FrameRect(0, 0, inRecord.imageWidth, inRecord.imageHeight);

  mFieldType = SDKToBEFieldType(inRecord.fieldType);
  // Only a still is taken as progressive when its field type is unknown; moving video keeps the
  // unknown value.
  if (mFieldType == MF::kFieldType_Unknown && inRecord.isStill)
    mFieldType = MF::kFieldType_Progressive;

  mPixelAspectRatio = inCorrectedPixelAspectRatio;

  mStillCount = inStillCount;
  // The count is tested before isStill because a numbered sequence plays as ordinary media even
  // when its record describes a still. A count of 1 with isStill set gives a still, and a nonzero
  // duration mode matters only when neither applies.
  if (mStillCount > 1)
    mMediaKind = MF::kMediaKind_Ordinary;
  else if (inRecord.isStill)
    mMediaKind = MF::kMediaKind_Still;
  else if (inRecord.durationMode != 0)
    mMediaKind = MF::kMediaKind_OpenEnded;
  else
    mMediaKind = MF::kMediaKind_Ordinary;

  mSampleSize = inRecord.videoSampleSize;
  mRollCrawl = inRecord.isRollCrawl != 0;
  mSubtype = static_cast<uint32_t>(inRecord.subType);
  mInvertAlpha = inRecord.invertAlpha != 0;
  mHasPulldown = inRecord.hasPulldown != 0;
  if (mHasPulldown) mPulldownCadence = SDKToBEPulldownCadence(inRecord.pulldownCadence);
  mFormatFlag3 = inRecord.videoFlag3 != 0;

  // Defaults for the alpha types below that set no matte colour or straight flag.
  mMatteColor = 0;
  mStraightAlpha = false;
  // Premultiplied and straight alpha both become type 1, and mStraightAlpha alone tells them
  // apart. A type not listed becomes 0.
  switch (inRecord.alphaType) {
    case kSDKAlphaType_Premultiplied:
      mAlphaType = 1;
      break;
    case kSDKAlphaType_BlackMatte:
      mAlphaType = 3;
      mMatteColor = 0x000000;
      break;
    case kSDKAlphaType_WhiteMatte:
      mAlphaType = 4;
      mMatteColor = 0xFFFFFF;
      break;
    case kSDKAlphaType_ColorMatte:
      mAlphaType = 5;
      // Packs the three parts into one number: 0x12, 0x34 and 0x56, from the highest part to the
      // lowest, give 0x123456.
      mMatteColor = (uint32_t(inRecord.matteColor16_23) << 16) |
                    (uint32_t(inRecord.matteColor8_15) << 8) | uint32_t(inRecord.matteColor0_7);
      break;
    case kSDKAlphaType_Ignore:
      mAlphaType = 2;
      break;
    case kSDKAlphaType_Straight:
      mAlphaType = 1;
      mStraightAlpha = true;
      break;
    default:
      mAlphaType = 0;
      break;
  }

  // 43200 seconds are twelve hours. This nominal length serves single stills and records with
  // duration mode 2.
  const ZNK::Time stillDuration =
      ZNK::Time::FromTicks(kStillDurationSeconds * ZNK::kTicksPerSecond);
  // Each file of a numbered sequence is one frame at the rate the caller asked for, so 48 files at
  // 24 frames per second last two seconds. The record's own time scale and duration are not used.
  if (mStillCount > 1) {
    mFrameRate = inVideoRate;
    mDuration = ZNK::Time(mStillCount, mFrameRate);
  } else if (mMediaKind == MF::kMediaKind_Still) {
    mFrameRate = ZNK::kFrameRate_Zero;
    mDuration = stillDuration;
  } else {
    // The rate is the time scale over the sample size: 30000 and 1001 give about 29.97 frames per
    // second. The duration is in the same units, so 300300 / 1001 is 300 frames, about ten
    // seconds. The division is whole, so a partial last frame is dropped.
    mFrameRate = ConvertTDBToFrameRate({0, inRecord.videoTimeScale, inRecord.videoSampleSize});
    // Only mode 2 replaces the duration. Another nonzero mode also makes the stream open-ended,
    // but its duration is still counted from the record.
    if (inRecord.durationMode == 2) {
      mDuration = stillDuration;
    } else {
      // No sample size: no frames can be counted (and no division by zero).
      const int64_t frames = mSampleSize > 0 ? inRecord.videoDuration / mSampleSize : 0;
      mDuration = ZNK::Time(frames, mFrameRate);
    }
    // The offset is counted in frames of the rate just found: 12 at 24 frames per second is half a
    // second. Single stills and numbered sequences do not read it.
    if (inRecord.startOffsetFrames != 0)
      mStartOffset = ZNK::Time(inRecord.startOffsetFrames, mFrameRate);
  }

  mSupportsAsync = inRecord.asyncFrames != 0;
  mSupportsSyncSourceVideo = inRecord.syncSourceVideo != 0;
  const int32_t flags = inRecord.interpretationFlags;
  mFormatFlag0 = (flags & 0x1) != 0;
  mFormatFlag1 = (flags & 0x2) != 0;
  mFormatFlag2 = (flags & 0x4) != 0;

  BuildPixelFormats(inPrivateData);
}

// Asks in two rounds under the instance's critical section: first for the formats, then for the
// frame sizes of each format kept. Afterwards every format in mPixelFormats has a map entry with
// at least one rectangle, which the two frame-size getters rely on.
void VideoImporterStream::BuildPixelFormats(const MF::BinaryData& inPrivateData) {
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  mInstance->GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  ZNK::CriticalSectionLock lock(mInstance->GetCriticalSection(),
                                "VideoImporterStream::BuildPixelFormats");
  const intptr_t process = mInstance->GetImporterProcessHandle();

  mPixelFormats.clear();
  for (intptr_t index = 0; index < kMaxPixelFormats; ++index) {
    ImporterPixelFormatRequest request = {};
    request.privateData = mInstance->GetPrivateData();
    // Preset to the bad format so that a plug-in that answers 0 without writing a format ends the
    // loop instead of adding a made-up one.
    request.pixelFormat = static_cast<int32_t>(kImporterBadPixelFormat);
    // The index travels as the value of the pointer argument itself; it is not an address to read
    // from.
    const int32_t answer = module->CallInstanceSelector(
        process, &inPrivateData, kImporterSelectorGetIndexedPixelFormat,
        reinterpret_cast<void*>(index), &request, ZNK::Guid(), 0);
    const auto format = static_cast<uint32_t>(request.pixelFormat);
    if (answer != 0 || format == kImporterBadPixelFormat) break;
    // A format the host has no name for cannot be asked for; skip it.
    const MF::PixelFormat known = VF::SDKToBEPixelFormat(format);
    if (known != VF::kPixelFormat_Invalid) mPixelFormats.push_back(known);
  }
  // Keeps the list from being empty when the plug-in offers no format or none the host knows. The
  // size round below then asks about this format as well.
  if (mPixelFormats.empty()) mPixelFormats.push_back(VF::kPixelFormat_BGRA_4444_8u);

  mPreferredFrameRects.clear();
  for (const MF::PixelFormat format : mPixelFormats) {
    std::vector<FrameRect> rects;
    // The number of sizes kept so far is also the next index. An answer of "more" keeps the size
    // and asks again, 0 keeps it and stops, and another answer stops without keeping it. Answers
    // of more, more and 0 thus give three sizes, at indexes 0, 1 and 2.
    while (static_cast<int>(rects.size()) < kMaxPreferredFrameSizes) {
      ImporterPreferredFrameSizeRequest request = {};
      request.privateData = mInstance->GetPrivateData();
      // Empty private data is passed as null, so a non-null settings pointer means that there are
      // bytes behind it.
      request.settings = inPrivateData.IsEmpty() ? nullptr : inPrivateData.Data();
      request.pixelFormat = static_cast<int32_t>(VF::BEToSDKPixelFormat(format));
      request.index = static_cast<int32_t>(rects.size());
      const int32_t answer = module->CallInstanceSelector(
          process, &inPrivateData, kImporterSelectorGetIndexedPreferredFrameSize, &request, nullptr,
          ZNK::Guid(), 0);
      if (answer != 0 && answer != kImporterErrorMoreFrameSizes) break;
      rects.emplace_back(0, 0, request.width, request.height);
      if (answer == 0) break;
    }
    // One empty rectangle stands for "no preferred size", so that the count is at least 1 and
    // index 0 is valid.
    if (rects.empty()) rects.emplace_back(0, 0, 0, 0);
    mPreferredFrameRects[format] = std::move(rects);
  }
}

// The format must be one the stream offers, as listed in mPixelFormats; asking about another
// breaks the contract and does not answer 0.
uint32_t VideoImporterStream::GetPreferredFrameRectCount(MF::PixelFormat inFormat) {
  auto iter = mPreferredFrameRects.find(inFormat);
  PLV_OUTPUT_CONTRACT(iter != mPreferredFrameRects.end());
  return static_cast<uint32_t>(iter->second.size());
}

VideoImporterStream::FrameRect VideoImporterStream::GetPreferredFrameRect(MF::PixelFormat inFormat,
                                                                          uint32_t inIndex) {
  auto iter = mPreferredFrameRects.find(inFormat);
  PLV_OUTPUT_CONTRACT(iter != mPreferredFrameRects.end());
  PLV_OUTPUT_CONTRACT(inIndex < iter->second.size());
  return iter->second[inIndex];
}

// Appends in the order the plug-in gave and does not clear the caller's vector first.
void VideoImporterStream::GetNonCustomPixelFormats(std::vector<MF::PixelFormat>& outFormats) {
  for (const MF::PixelFormat format : mPixelFormats)
    if (!VF::IsCustomBEPixelFormat(format)) outFormats.push_back(format);
}

// The tests for custom and standard are separate, so a format that is neither appears in this list
// and in the non-custom one.
void VideoImporterStream::GetNonStandardPixelFormats(std::vector<MF::PixelFormat>& outFormats) {
  for (const MF::PixelFormat format : mPixelFormats)
    if (!VF::IsStandardBEPixelFormat(format)) outFormats.push_back(format);
}

bool VideoImporterStream::CanDoContinuousTime() {
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  mInstance->GetModule(module);
  return module->CanDoContinuousTime();
}

// Both sizes must reach their limit, which is itself included: 640 x 480 passes, 1920 x 400 does
// not. A numbered still sequence counts as ordinary media here.
bool VideoImporterStream::HostDeinterlaces() {
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  mInstance->GetModule(module);
  return !module->IsNoFile() && mMediaKind == MF::kMediaKind_Ordinary &&
         !module->CanDoContinuousTime() && mFrameRect.Width() >= 640 && mFrameRect.Height() >= 480;
}

// Refuses a stream that is not a roll or crawl before the plug-in is called. The outputs are
// written only after the plug-in answers 0, so on failure they keep the caller's values; its own
// error code is replaced by the general error.
ZNK::Result VideoImporterStream::GetRollCrawlInfo(const MF::BinaryData& inPrivateData,
                                                  bool& outFlag0, bool& outFlag3, bool& outFlag1,
                                                  bool& outFlag2, int32_t& outValue0,
                                                  int32_t& outValue1, int32_t& outValue2,
                                                  int32_t& outValue3, int32_t& outValue4) {
  if (!mRollCrawl) return kMLResult_ImporterGeneralError;
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  mInstance->GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  ImporterRollCrawlInfoRequest request = {};
  request.privateData = mInstance->GetPrivateData();
  request.settings = inPrivateData.IsEmpty() ? nullptr : inPrivateData.Data();
  const int32_t answer = module->CallInstanceSelector(
      mInstance->GetImporterProcessHandle(), &inPrivateData, kImporterSelectorGetRollCrawlInfo,
      &request, nullptr, ZNK::Guid(), 0);
  if (answer != 0) return kMLResult_ImporterGeneralError;
  // The flag parameters stand in the order 0, 3, 1, 2, but each takes the bit of its own number:
  // flags of 9 set outFlag0 and outFlag3.
  outFlag0 = (request.flags & 0x1) != 0;
  outFlag3 = (request.flags & 0x8) != 0;
  outFlag1 = (request.flags & 0x2) != 0;
  outFlag2 = (request.flags & 0x4) != 0;
  outValue0 = request.values[0];
  outValue1 = request.values[1];
  outValue2 = request.values[2];
  outValue3 = request.values[3];
  outValue4 = request.values[4];
  return kMLResult_Success;
}

// The plug-in draws straight into the buffer of the frame it is given, in that frame's size and
// pixel format; ioFrame is not replaced. This method does not test mRollCrawl, so callers ask
// IsRollCrawl themselves.
ZNK::Result VideoImporterStream::GetRollCrawlPage(const MF::BinaryData& inPrivateData,
                                                  MF::VideoFrameRef& ioFrame, int32_t inPage) {
  auto layout = ZNK::InterfaceRef<VF::IVideoFrameLayout>::Query(ioFrame.Get());
  auto buffer = ZNK::InterfaceRef<VF::IVideoFrameBuffer>::Query(ioFrame.Get());
  if (!layout || !buffer) throw ZNK::NullInterfaceException();
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  mInstance->GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  // The plug-in writes rows of the width it is told: the buffer must hold them.
  const ZNK::CRect bounds = ioFrame->GetBounds();
  const int64_t rowBytes = layout->GetRowBytes();
  // The product is taken in 64 bits so that a wide frame cannot overflow it. At 4 bytes per pixel,
  // 1920 pixels need at least 7680 bytes, and longer, padded rows pass. The upper limit is there
  // because the request holds rowBytes in 32 bits.
  if (bounds.Width() <= 0 || bounds.Height() <= 0 || !buffer->GetPixels() ||
      rowBytes < int64_t(bounds.Width()) * layout->GetBytesPerPixel() || rowBytes > INT32_MAX)
    return kMLResult_Failed;
  ImporterRollCrawlPageRequest request = {};
  request.privateData = mInstance->GetPrivateData();
  request.settings = inPrivateData.IsEmpty() ? nullptr : inPrivateData.Data();
  request.page = inPage;
  request.width = bounds.Width();
  request.height = bounds.Height();
  request.rowBytes = int32_t(rowBytes);
  request.pixels = buffer->GetPixels();
  request.pixelFormat = int32_t(VF::BEToSDKPixelFormat(ioFrame->GetPixelFormat()));
  const int32_t answer = module->CallInstanceSelector(
      mInstance->GetImporterProcessHandle(), &inPrivateData, kImporterSelectorGetRollCrawlPage,
      &request, nullptr, ZNK::Guid(), 0);
  return answer != 0 ? kMLResult_ImporterGeneralError : kMLResult_Success;
}

// Handles only the class ID, adding a reference that the caller must release. Other IDs, and a
// null outInterface, go to the base class.
ZNK::Result VideoImporterStream::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (outInterface && inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return Object::QueryInterface(inIID, outInterface);
}

void VideoImporterStream::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  // The class has four interface bases, so the reference is made from the single pointer that
  // GetUnknown picks.
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
}

}  // namespace ML
