// How a video stream delivers frames: the cache first, then the plug-in's asynchronous
// importer, then selector 47, or a render through selector 5 into the caller's frame.

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "Importer/ImporterFactorySingleton.h"
#include "Importer/NumberedStills.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "Importer/UnquietPeriodGuard.h"
#include "Importer/VideoImporterStream.h"
#include "MLFoundation/PulldownUtils.h"
#include "Pilvart/Contract.h"
#include "SDK/ImporterAsync.h"
#include "SDK/ImporterEntry.h"
#include "SDK/ImporterVideo.h"
#include "VF/RPix.h"
#include "VF/VideoFrame.h"
#include "VF/VideoFrameManipulators.h"
#include "Win/Threads.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/Exception.h"
#include "ZNK/PathUtils.h"

namespace ML {
namespace {

namespace Manip = VF::VideoFrameManipulators;

// Stands for "any format" in a request. ReadSourceVideo accepts whatever pixel format arrives
// against it, and RenderCore offers it as its second choice after the target's own format.
constexpr MF::PixelFormat kAnyPixelFormat = VF::kSDKPixelFormat_Bad;

// Raises a below-normal calling thread to normal for a scope.
class ScopedNormalPriority {
 public:
  ScopedNormalPriority() : mPrevious(Win::GetThreadPriority(Win::GetCurrentThread())) {
    // The destructor repeats this same test on the saved value, so a thread that was already at
    // normal or above is neither changed nor reset.
    if (mPrevious < Win::kThreadPriorityNormal)
      Win::SetThreadPriority(Win::GetCurrentThread(), Win::kThreadPriorityNormal);
  }
  ~ScopedNormalPriority() {
    if (mPrevious < Win::kThreadPriorityNormal)
      Win::SetThreadPriority(Win::GetCurrentThread(), mPrevious);
  }
  ScopedNormalPriority(const ScopedNormalPriority&) = delete;
  ScopedNormalPriority& operator=(const ScopedNormalPriority&) = delete;

 private:
  int32_t mPrevious;
};

// The plug-in's format list. With inClearBad, a format the plug-in has no code for is
// sent as 0 (any).
std::vector<ImporterFrameFormatEntry> MakeEntries(const VideoImporterStream::FormatList& inFormats,
                                                  bool inClearBad) {
  // The requests built from this list hold a raw pointer into it, so a caller has to keep the
  // returned vector alive until its call into the plug-in is over.
  std::vector<ImporterFrameFormatEntry> entries;
  entries.reserve(inFormats.size());
  for (const BE::FrameFormat& format : inFormats) {
    ImporterFrameFormatEntry entry = {};
    entry.width = format.mFrameRect.Width();
    entry.height = format.mFrameRect.Height();
    // A pixel format of 0 is not translated: the entry keeps the 0 it was initialised with, which
    // the plug-in reads as any format.
    if (format.mPixelFormat != 0) {
      const uint32_t code = VF::BEToSDKPixelFormat(format.mPixelFormat);
      entry.pixelFormat = inClearBad && code == VF::kSDKPixelFormat_Bad ? 0 : int32_t(code);
    }
    entries.push_back(entry);
  }
  return entries;
}

bool IsZero(const ZNK::CRect& inRect) { return inRect == ZNK::CRect{}; }

// A 32-bit field of a render request; false when the value does not fit.
bool Fits32(int64_t inValue) {
  return inValue >= std::numeric_limits<int32_t>::min() &&
         inValue <= std::numeric_limits<int32_t>::max();
}

// The reference lives on the heap and is not deleted, so no static destructor can take it away
// from code that still runs while the process shuts down. The mutex below is kept the same way.
// Hold that mutex for every access to this reference.
ZNK::InterfaceRef<IMediaInfoFactory>& StillFactoryOverride() {
  static auto* sFactory = new ZNK::InterfaceRef<IMediaInfoFactory>;
  return *sFactory;
}

std::mutex& StillFactoryMutex() {
  static auto* sMutex = new std::mutex;
  return *sMutex;
}

}  // namespace

// A product within 1e-6 of an integer is that integer (29.97 x 1001 is 30000, not 29999).
int64_t VideoImporterStream::TimeScale(double inRate, int32_t inSampleSize) {
  // Gives the time units per second that go with inSampleSize units per frame. A rate of
  // 30000/1001 with a sample size of 1001 may come out a hair under 30000 in floating point and is
  // still taken as 30000. A product of 12.5 is not near an integer and is cut to 12.
  const double scale = inRate * double(inSampleSize);
  const double nearest = std::round(scale);
  return std::fabs(scale - nearest) < 1e-6 ? int64_t(nearest) : int64_t(scale);
}

// The arguments of both render entry points, carried as one value through RenderPulldown and
// RenderCore. Both callers fill it by position, so a new or moved member means changing both
// initialiser lists.
struct VideoImporterStream::RenderOptions {
  ZNK::Time time;
  // Borrowed from the caller for the length of the render. RenderCore dereferences it without a
  // check, so it must be set; both entry points pass the address of their own argument.
  const MF::BinaryData* privateData = nullptr;
  ZNK::Time inTime;
  ZNK::Time outTime;
  MF::VideoFrameRef destination;
  int32_t quality = 0;
  bool deinterlace = false;
  bool opaqueAlpha = false;
  bool invertAlpha = false;
  bool pulldown = false;
  double speed = 0.0;
  bool hasTransform = false;
  // The matrix and the rectangle are read only when hasTransform is true.
  Matrix matrix{};
  ZNK::CRect rect;
};

ZNK::InterfaceRef<IMediaInfoFactory> VideoImporterStream::SetStillFactoryForTesting(
    ZNK::InterfaceRef<IMediaInfoFactory> inFactory) {
  // The previous override is returned so that a test can put it back. An empty reference makes
  // OpenStillStream use GetImporterFactory again.
  std::lock_guard lock(StillFactoryMutex());
  return std::exchange(StillFactoryOverride(), std::move(inFactory));
}

int64_t VideoImporterStream::DurationFrames() const {
  return mFrameRate.IsZero() ? 0 : mDuration.ToFrame64(mFrameRate);
}

// Brings a time into the range from zero to the start of the last frame. With 100 frames, a time
// at frame 150 becomes the time of frame 99, and a negative time becomes zero. A single still has
// one picture, so its time is zero whatever was asked. Without a frame rate there are no frames to
// count, and the time passes through unchanged.
ZNK::Time VideoImporterStream::ClampTime(const ZNK::Time& inTime) const {
  if (mMediaKind == MF::kMediaKind_Still && mStillCount <= 1) return ZNK::kTime_Zero;
  if (mFrameRate.IsZero()) return inTime;
  // A duration under one frame has no last frame before zero: frame 0 stands in.
  const int64_t last = std::max<int64_t>(DurationFrames() - 1, 0);
  const ZNK::Time lastTime(last, mFrameRate);
  if (inTime > lastTime) return lastTime;
  return inTime < ZNK::kTime_Zero ? ZNK::kTime_Zero : inTime;
}

// --- corrections of delivered frames ---

void VideoImporterStream::FixAlpha(MF::VideoFrameRef& ioFrame, bool inInPlace) {
  // There is work in three cases: the alpha type differs, the stream inverts alpha, or its type is
  // 0 while the frame carries an alpha channel. In other cases the frame is left alone and need
  // not be made writeable.
  const bool hasAlpha = ioFrame->HasAlpha();
  if (ioFrame->GetAlphaType() == mAlphaType && !(mInvertAlpha && hasAlpha) &&
      !(mAlphaType == 0 && hasAlpha))
    return;
  // With inInPlace the changes go into the very frame passed in. RenderCore depends on that,
  // because its caller holds the destination and looks for the result there.
  if (!inInPlace && ZNK::Failed(VF::MakeWriteableVideoFrame(ioFrame))) return;
  ioFrame->SetAlphaType(mAlphaType);
  if (mInvertAlpha && hasAlpha) Manip::InvertAlpha(ioFrame.Get());
  // Opaque comes after the inversion on purpose: with alpha type 0 the result has to end opaque,
  // and inverting afterwards would turn it transparent.
  if (mAlphaType == 0 && hasAlpha) Manip::OpaqueAlpha(ioFrame.Get());
}

void VideoImporterStream::FixAlphaBounds(MF::VideoFrameRef& ioFrame, bool inInPlace) {
  ZNK::CRect bounds = ioFrame->GetBounds();
  ZNK::CRect alpha;
  // A frame that reports no alpha bounds counts as covering its whole area. Unless the calculation
  // below finds something smaller, the comparison then sees no difference and the frame is not
  // touched.
  if (!ioFrame->GetAlphaBounds(alpha)) alpha = bounds;
  // Four times -1 marks alpha bounds nobody has worked out, the same mark RenderCore puts into its
  // render request. It can't equal the bounds of a real frame, so it gets replaced further down.
  const bool unknown = alpha == ZNK::CRect{-1, -1, -1, -1};
  // The pixels are searched only for stills of alpha type 1 whose bounds say nothing useful, being
  // unknown or simply the whole frame. Frames of moving video skip this search.
  if (mAlphaType == 1 && ioFrame->GetAlphaType() == 1 && ioFrame->HasAlpha() &&
      (unknown || alpha == bounds) && mMediaKind == MF::kMediaKind_Still)
    Manip::CalculateAlphaBounds(ioFrame.Get(), bounds);
  if (bounds == alpha) return;
  if (!inInPlace && ZNK::Failed(VF::MakeWriteableVideoFrame(ioFrame))) return;
  ioFrame->SetAlphaBounds(bounds);
}

void VideoImporterStream::FixFieldType(MF::VideoFrameRef& ioFrame) {
  // Both field types must agree with the stream before the frame may be left as it is, since the
  // call below sets the two together.
  if (ioFrame->GetFieldType() == mFieldType && ioFrame->GetSecondFieldType() == mFieldType) return;
  if (ZNK::Failed(VF::MakeWriteableVideoFrame(ioFrame))) return;
  ioFrame->SetFieldTypes(mFieldType, mFieldType);
}

void VideoImporterStream::FixPixelAspectRatio(MF::VideoFrameRef& ioFrame) {
  if (!(ioFrame->GetPixelAspectRatio() != mPixelAspectRatio)) return;
  if (ZNK::Failed(VF::MakeWriteableVideoFrame(ioFrame))) return;
  ioFrame->SetPixelAspectRatio(mPixelAspectRatio);
}

void VideoImporterStream::ApplyDeliveredFrameFixes(MF::VideoFrameRef& ioFrame) {
  // Alpha goes first because FixAlphaBounds reads the alpha type and may search the alpha values,
  // both of which FixAlpha can change.
  FixAlpha(ioFrame, false);
  FixAlphaBounds(ioFrame, false);
  FixFieldType(ioFrame);
  FixPixelAspectRatio(ioFrame);
}

// --- reading frames ---

ZNK::Result VideoImporterStream::GetFrame(const ZNK::Time& inTime, const FormatList& inFormats,
                                          int32_t, int32_t inFieldType,
                                          const MF::BinaryData& inPrivateData, bool inSkipSyncRead,
                                          MF::VideoFrameRef& outFrame) {
  // Reading runs at normal priority at least, and the old priority returns on every way out,
  // exceptions included.
  ScopedNormalPriority priority;
  const ZNK::Time time = ClampTime(inTime);
  // With a frame rate set, the clamped time lies between the first and the last frame, so the
  // number is not negative and the conversion to unsigned keeps its value.
  const uint32_t frame = uint32_t(time.ToFrame32(mFrameRate));

  // Each later picture of a numbered sequence is a file of its own. Frame 0 is the file this
  // instance was opened on, so it takes the normal route through the cache and the plug-in. With
  // importers in a separate process this branch is not taken at all.
  if (!Ostravin::GetLoadImportersInSeparateProcess() && mStillCount > 1 &&
      time >= ZNK::Time(1, mFrameRate))
    return ReadNumberedStill(time, inFormats, inFieldType, inPrivateData, inSkipSyncRead, outFrame);

  if (!mFrameCache) throw ZNK::NullInterfaceException();
  if (MF::VideoFrameRef cached =
          mFrameCache->FindFrame(frame, inFormats, inPrivateData, mStreamGuid)) {
    // AddFrameToCache has already seen to alpha and pixel aspect ratio, so a cached frame needs
    // just its field type matched to the stream.
    FixFieldType(cached);
    outFrame = std::move(cached);
    return kMLResult_Success;
  }

  // This is the answer when the stream has neither way of reading. If the asynchronous read was
  // tried and failed, its error takes this place, and it is what the caller gets when the
  // synchronous read is missing or was to be skipped.
  ZNK::Result result = kMLResult_ImporterUnsupported;
  if (mSupportsAsync) {
    MF::VideoFrameRef read;
    result = ReadAsync(time, inFormats, inPrivateData, read);
    if (ZNK::Succeeded(result)) {
      ApplyDeliveredFrameFixes(read);
      outFrame = std::move(read);
      return result;
    }
  }
  if (mSupportsSyncSourceVideo && !inSkipSyncRead)
    return ReadSourceVideo(time, inFormats, inPrivateData, outFrame);
  return result;
}

// Reads one frame through selector 47. The plug-in writes a frame handle through rpixSlot, the
// handle is turned into a host frame, and the stream's corrections are applied before the frame
// goes out.
ZNK::Result VideoImporterStream::ReadSourceVideo(const ZNK::Time& inTime,
                                                 const FormatList& inFormats,
                                                 const MF::BinaryData& inPrivateData,
                                                 MF::VideoFrameRef& outFrame) {
  // A file that cannot be reopened is not read.
  UnquietPeriodGuard period(mInstance, 0);
  if (!period.Succeeded()) return period.GetResult();
  // A format the plug-in has no code for is sent as any, so it may answer with something else.
  // That is why the delivered frame is compared with the requested formats at the end.
  const std::vector<ImporterFrameFormatEntry> entries = MakeEntries(inFormats, true);
  void* handle = nullptr;
  ImporterSourceVideoRequest request = {};
  request.privateData = mInstance->GetPrivateData();
  request.time = inTime.GetTicks();
  request.formats = entries.empty() ? nullptr : entries.data();
  request.formatCount = int32_t(entries.size());
  request.rpixSlot = &handle;
  request.privateSettings = inPrivateData.IsEmpty() ? nullptr : inPrivateData.Data();
  request.privateSettingsSize = int32_t(inPrivateData.Size());

  ZNK::Result result;
  if (Ostravin::GetLoadImportersInSeparateProcess()) {
    result = mInstance->CallModuleSelector(inPrivateData, kImporterSelectorGetSourceVideo, &request,
                                           mStreamGuid, mInstanceIndex);
  } else {
    // Calls into a plug-in in this process are made one at a time under the instance's lock.
    // RenderCore and PrefetchFrame already hold this lock when they get here through GetFrame, so
    // it must allow the same thread to enter again.
    ZNK::CriticalSectionLock lock(mInstance->GetCriticalSection(), "VideoImporterStream::GetFrame");
    result = mInstance->CallModuleSelector(inPrivateData, kImporterSelectorGetSourceVideo, &request,
                                           mStreamGuid, mInstanceIndex);
  }
  if (ZNK::Failed(result)) {
    VF::rpixDispose(handle);  // a plug-in may fail after handing a frame over
    return result;
  }
  // Success without a frame, or a frame the host cannot read, delivers nothing.
  MF::VideoFrameRef frame;
  const ZNK::Result adopted = VF::TakeVideoFrameFromRPix(handle, frame);
  // The handle is given up whether or not it became a frame; from here on the frame reference is
  // what holds the picture.
  VF::rpixDispose(handle);
  if (ZNK::Failed(adopted)) return kMLResult_ImporterGeneralError;

  ApplyDeliveredFrameFixes(frame);
  outFrame = frame;
  if (inFormats.empty()) return kMLResult_Success;
  for (const BE::FrameFormat& format : inFormats) {
    const bool pixelsMatch =
        format.mPixelFormat == frame->GetPixelFormat() || format.mPixelFormat == kAnyPixelFormat;
    // An empty rectangle in the request accepts any size. Otherwise the whole rectangle has to
    // agree, position as well as width and height.
    const bool sizeMatches = format.mFrameRect == frame->GetBounds() || IsZero(format.mFrameRect);
    if (pixelsMatch && sizeMatches) return kMLResult_Success;
  }
  // A frame that fits none of the formats is still delivered. The caller then gets the plug-in's
  // own success code in place of kMLResult_Success.
  return result;
}

// Reads one frame through the asynchronous importer. Unlike ReadSourceVideo it hands over only a
// frame that fits a requested format, and it leaves the corrections to GetFrame.
ZNK::Result VideoImporterStream::ReadAsync(const ZNK::Time& inTime, const FormatList& inFormats,
                                           const MF::BinaryData& inPrivateData,
                                           MF::VideoFrameRef& outFrame) {
  PLV_INPUT_CONTRACT_NAMED(SupportsAsyncIO(), "VideoImporterStream");
  const std::vector<ImporterFrameFormatEntry> entries = MakeEntries(inFormats, false);
  void* handle = nullptr;
  ImporterSourceVideoRequest request = {};
  request.time = inTime.GetTicks();
  request.formats = entries.empty() ? nullptr : entries.data();
  request.formatCount = int32_t(entries.size());
  request.rpixSlot = &handle;
  const ZNK::Result result = mInstance->CallAsyncModule(
      kImporterAsyncSourceVideo, &request, &inPrivateData, mStreamGuid, mInstanceIndex);
  if (ZNK::Failed(result)) {
    VF::rpixDispose(handle);
    return result;
  }
  MF::VideoFrameRef frame;
  const ZNK::Result adopted = VF::TakeVideoFrameFromRPix(handle, frame);
  VF::rpixDispose(handle);
  if (ZNK::Failed(adopted)) return kMLResult_ImporterGeneralError;
  const ZNK::CRect bounds = frame->GetBounds();
  for (const BE::FrameFormat& format : inFormats) {
    // A pixel format of 0 accepts the frame as it is, without looking at its size. Otherwise
    // width, height and pixel format must all agree: a 960x540 frame does not answer a request for
    // 1920x1080. The refusal below is a failure, so GetFrame can go on to selector 47.
    if (format.mPixelFormat == 0 || (bounds.Width() == format.mFrameRect.Width() &&
                                     bounds.Height() == format.mFrameRect.Height() &&
                                     frame->GetPixelFormat() == format.mPixelFormat)) {
      outFrame = frame;
      return result;
    }
  }
  return kMLResult_ImporterGeneralError;
}

// Opens file number inFile of a numbered sequence as a stream of its own, counted from the file of
// this instance, which is number 0. The two early failures mean different things to
// ReadNumberedStill: a missing file makes it try an earlier one, while a name that can't be
// stepped ends the search.
ZNK::Result VideoImporterStream::OpenStillStream(int64_t inFile, BE::VideoSourceRef& outStream) {
  Pilvart::UTF16String path, filePath;
  mInstance->GetFilePath(filePath);
  // A name without a number to step has no further files.
  if (inFile == 0)
    path = filePath;
  else if (!NumberedStills::IncrementFilePath(filePath, path, int32_t(inFile)))
    return kMLResult_ImporterFrameCacheMiss;
  if (!ZNK::PathUtils::ExistsOnDisk(path)) return kMLResult_FileNotFound;

  ZNK::InterfaceRef<IMediaInfoFactory> factory;
  {
    // The lock covers just the copying of the reference. The file is opened outside it, and the
    // local reference keeps the factory alive even if the override is exchanged meanwhile.
    std::lock_guard lock(StillFactoryMutex());
    factory = StillFactoryOverride();
  }
  if (!factory) factory = GetImporterFactory();
  if (!factory) throw ZNK::NullInterfaceException();
  bool flag = false;
  BE::MediaInfoRef media;
  MF::BinaryData privateData;
  ImporterPreferences preferences;
  // The still is opened with the creation settings this stream holds, so that rates, frame bounds
  // and pixel aspect ratio are handled alike across the sequence.
  const ZNK::Result created = factory->CreateMediaInfo(
      path, mCreationVideoRate, mCreationAudioRate, mCreationFrameBounds, mCreationPixelAspectRatio,
      false, flag, media, privateData, preferences, true);
  if (ZNK::Failed(created)) return created;
  if (!media) return kMLResult_ImporterGeneralError;
  MF::SourceRef source = media->GetStream(BE::kMediaType_Video, 0);
  outStream = BE::VideoSourceRef::Query(source.Get());
  return outStream ? kMLResult_Success : kMLResult_ImporterGeneralError;
}

ZNK::Result VideoImporterStream::ReadNumberedStill(const ZNK::Time& inTime,
                                                   const FormatList& inFormats, int32_t inFieldType,
                                                   const MF::BinaryData& inPrivateData,
                                                   bool inSkipSyncRead,
                                                   MF::VideoFrameRef& outFrame) {
  ZNK::CriticalSectionLock lock(mInstance->GetCriticalSection(), "VideoImporterStream::GetFrame");
  // A missing file is stood in for by the nearest earlier one.
  for (int64_t n = std::min<int64_t>(inTime.ToFrame64(mFrameRate), mStillCount); n >= 0; --n) {
    BE::VideoSourceRef stream;
    const ZNK::Result opened = OpenStillStream(n, stream);
    if (opened == kMLResult_FileNotFound) continue;
    if (ZNK::Failed(opened)) return opened;
    // The opened file is a stream with a single picture, so it is asked for time zero and not for
    // the time within the sequence.
    return stream->GetFrame(ZNK::kTime_Zero, inFormats, 4, inFieldType, inPrivateData,
                            inSkipSyncRead, outFrame);
  }
  return kMLResult_ImporterFrameCacheMiss;
}

// --- rendering into the caller's frame ---

ZNK::Result VideoImporterStream::RenderFrame(const ZNK::Time& inTime,
                                             const MF::BinaryData& inPrivateData,
                                             const ZNK::Time& inInTime, const ZNK::Time& inOutTime,
                                             MF::VideoFrameRef inDestination, int32_t inQuality,
                                             bool inDeinterlace, bool inOpaqueAlpha,
                                             bool inInvertAlpha, bool inPulldown, double inSpeed) {
  RenderOptions options{inTime,    &inPrivateData, inInTime,      inOutTime,     inDestination,
                        inQuality, inDeinterlace,  inOpaqueAlpha, inInvertAlpha, inPulldown,
                        inSpeed,   false,          Matrix{},      ZNK::CRect{}};
  return RenderPulldown(options);
}

ZNK::Result VideoImporterStream::RenderFrameTransformed(
    const ZNK::Time& inTime, const MF::BinaryData& inPrivateData, const ZNK::Time& inInTime,
    const ZNK::Time& inOutTime, MF::VideoFrameRef inDestination, int32_t inQuality,
    bool inDeinterlace, bool inOpaqueAlpha, bool inInvertAlpha, bool inPulldown, double inSpeed,
    const Matrix& inMatrix, const ZNK::CRect& inRect) {
  RenderOptions options{inTime,    &inPrivateData, inInTime,      inOutTime,     inDestination,
                        inQuality, inDeinterlace,  inOpaqueAlpha, inInvertAlpha, inPulldown,
                        inSpeed,   true,           inMatrix,      inRect};
  return RenderPulldown(options);
}

// Works out which film frame or frames make up the requested picture, renders them through
// RenderCore, and scales the result into the caller's frame when a frame of another size had to be
// used on the way. Without pulldown it is one render straight into the destination.
ZNK::Result VideoImporterStream::RenderPulldown(const RenderOptions& inOptions) {
  if (!inOptions.destination) throw ZNK::NullInterfaceException();
  ZNK::Time time = ClampTime(inOptions.time);
  MF::VideoFrameRef target = inOptions.destination;
  const ZNK::CRect destBounds = inOptions.destination->GetBounds();
  bool merge = false;
  int64_t film = 0;
  if (inOptions.pulldown) {
    // Pulldown spreads four film frames over five video frames, so the video rate is 5/4 of the
    // film rate: 24 gives 24 x 5 x 0.25 = 30. The time is counted in frames of that rate and then
    // mapped back to a film frame.
    const ZNK::FrameRate pulldownRate(mFrameRate.GetValue() * 5.0 * 0.25);
    film = PulldownUtils::MapPulldownFrameTo2997Frame(time.ToFrame64(pulldownRate),
                                                      mPulldownCadence, merge);
    time = ZNK::Time(film, mFrameRate);
    // The second film frame is made at the stream's size, so the first must have that size too
    // before they can be merged. Scaling waits until after the merge, because it would mix lines
    // that belong to different fields.
    if (destBounds.Width() != mFrameRect.Width() || destBounds.Height() != mFrameRect.Height()) {
      const ZNK::Result created = VF::CreateVideoFrame(
          inOptions.destination->GetPixelFormat(), mFrameRect.Width(), mFrameRect.Height(),
          inOptions.destination->GetPixelAspectRatio(), false, false, target);
      if (ZNK::Failed(created)) return created;
    }
  }
  ZNK::Result result = RenderCore(inOptions, time, target);
  if (ZNK::Failed(result)) return result;
  // The first film frame has nothing before it to merge with.
  if (merge && film > 0) {
    MF::VideoFrameRef second;
    result = VF::CreateVideoFrame(target->GetPixelFormat(), mFrameRect.Width(), mFrameRect.Height(),
                                  target->GetPixelAspectRatio(), false, false, second);
    if (ZNK::Failed(result)) return result;
    // The picture mixes this film frame with the one before it, so the previous frame is rendered
    // with the same options into a frame of its own.
    result = RenderCore(inOptions, ZNK::Time(film - 1, mFrameRate), second);
    if (ZNK::Failed(result)) return result;
    Manip::MergePulldownFrames(target.Get(), second.Get());
  }
  if (target.Get() != inOptions.destination.Get())
    result = Manip::CopyRect(target.Get(), target->GetBounds(), inOptions.destination.Get(),
                             destBounds, 4, 3);
  return result;
}

ZNK::Result VideoImporterStream::RenderStillOfSequence(const RenderOptions& inOptions,
                                                       const ZNK::Time& inTime,
                                                       const MF::VideoFrameRef& inTarget) {
  // The last file has number mStillCount - 1: a time at frame 12 in a sequence of 10 uses file 9.
  // A missing file fails the render here; no earlier one is tried.
  const int64_t n = std::min<int64_t>(mStillCount - 1, inTime.ToFrame64(mFrameRate));
  BE::VideoSourceRef stream;
  ZNK::Result result = OpenStillStream(n, stream);
  if (ZNK::Failed(result)) return result;
  // The inner stream is told neither to make alpha opaque nor to invert it. Both are done below on
  // the finished picture, so an inversion happens once and not twice.
  result = stream->RenderFrame(inTime, *inOptions.privateData, inTime, inTime, inTarget,
                               inOptions.quality, false, false, false, false, 0.0);
  if (ZNK::Failed(result)) return result;
  if (inOptions.opaqueAlpha) Manip::OpaqueAlpha(inTarget.Get());
  if (inOptions.invertAlpha) Manip::InvertAlpha(inTarget.Get());
  return kMLResult_Success;
}

// Renders one frame of the stream into inTarget. It checks everything the plug-in will be told,
// tries GetFrame first and falls back to selector 5, then applies deinterlacing, scaling and alpha
// corrections. The instance's lock is held throughout. The time must not be negative, which
// RenderPulldown ensures by clamping.
ZNK::Result VideoImporterStream::RenderCore(const RenderOptions& inOptions, const ZNK::Time& inTime,
                                            const MF::VideoFrameRef& inTarget) {
  ZNK::CriticalSectionLock lock(mInstance->GetCriticalSection(),
                                "VideoImporterStream::RenderFrame");
  PLV_INPUT_CONTRACT_NAMED(inTime >= ZNK::kTime_Zero, "VideoImporterStream");
  const MF::BinaryData& privateData = *inOptions.privateData;
  const bool separate = Ostravin::GetLoadImportersInSeparateProcess();
  if (mStillCount > 1 && inTime >= ZNK::Time(1, mFrameRate) && !separate)
    return RenderStillOfSequence(inOptions, inTime, inTarget);

  const MF::VideoFrameRef& destination = inTarget;
  // The plug-in draws into target, and the caller looks at destination. They are the same frame
  // unless host deinterlacing needs a full-size one in between.
  MF::VideoFrameRef target = inTarget;
  const bool hostDeinterlaces = inOptions.deinterlace && HostDeinterlaces();
  if (hostDeinterlaces) {
    if (!ZNK::InterfaceRef<VF::IVideoFrameBuffer>::Query(target.Get())) return kMLResult_Failed;
    const ZNK::CRect bounds = target->GetBounds();
    // Deinterlacing works on the lines of the source, so the picture is first drawn at the
    // stream's own height and scaled down or up afterwards.
    if (bounds.Width() != mFrameRect.Width() || bounds.Height() != mFrameRect.Height()) {
      const ZNK::Result created =
          VF::CreateVideoFrame(target->GetPixelFormat(), mFrameRect.Width(), mFrameRect.Height(),
                               target->GetPixelAspectRatio(), false, false, target);
      if (ZNK::Failed(created)) return created;
    }
  }

  const ZNK::CRect bounds = target->GetBounds();
  ImporterRenderRequest request = {};
  request.destWidth = request.srcWidth = bounds.Width();
  request.destHeight = request.srcHeight = bounds.Height();
  request.destLeft = request.srcLeft = bounds.left;
  request.destTop = request.srcTop = bounds.top;
  if (inOptions.quality < 3) request.flags |= kImporterRenderDraft;
  // A position divided by the time scale is a time in seconds. At 30000/1001 with a sample size of
  // 1001 the scale is 30000, and frame 10 has position 10010, a third of a second in.
  int64_t timeScale = TimeScale(mFrameRate.GetValue(), mSampleSize);
  request.sampleSize = mSampleSize;

  if (inOptions.hasTransform) {
    request.hasTransform = 1;
    std::memcpy(request.transform, inOptions.matrix.data(), sizeof request.transform);
    request.transformRect[0] = inOptions.rect.left;
    request.transformRect[1] = inOptions.rect.top;
    request.transformRect[2] = inOptions.rect.right;
    request.transformRect[3] = inOptions.rect.bottom;
  }

  // Positions in the plug-in's time base, in 64 bits: they are checked before they are
  // narrowed into the request.
  int64_t inPoint = 0, outPoint = 0, position = 0;
  // In and out points past the end stop at the last frame: with 100 frames and a sample size of
  // 1001, an out time at frame 100 gives 99 x 1001 = 99099. For a still all three positions stay
  // 0.
  const int64_t last = std::max<int64_t>(DurationFrames() - 1, 0);
  if (mMediaKind != MF::kMediaKind_Still) {
    inPoint = std::min(inOptions.inTime.ToFrame64(mFrameRate), last) * mSampleSize;
    outPoint = std::min(inOptions.outTime.ToFrame64(mFrameRate), last) * mSampleSize;
    position = std::min(inTime.ToFrame64(mFrameRate), last) * mSampleSize;
  }

  ZNK::InterfaceRef<IImporterModulePrivate> module;
  mInstance->GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  const int32_t secondFieldType = destination->GetSecondFieldType();
  // Rendering in two fields costs two calls to the plug-in. It is done when the destination has a
  // field order of 1 or 2, nobody deinterlaces, the quality is at least 4, and the plug-in can
  // render times between frames of moving video.
  const bool fields = (secondFieldType == 1 || secondFieldType == 2) && !inOptions.deinterlace &&
                      inOptions.quality >= 4 && module->CanDoContinuousTime() &&
                      mMediaKind != MF::kMediaKind_Still;
  bool reverse = false;
  MF::VideoFrameRef second;
  VF::RPixHandle secondRPix = nullptr;
  int16_t secondWorld = 0;
  VF::RPixHandle targetRPix = nullptr;
  int16_t targetWorld = 0;
  // Every handle made below is gone when the render returns.
  struct Handles {
    VF::RPixHandle& rpix1;
    int16_t& world1;
    VF::RPixHandle& rpix2;
    int16_t& world2;
    ~Handles() {
      if (world1) VF::pwDispose(world1, 1);
      if (world2) VF::pwDispose(world2, 1);
      VF::DisposeRPixFromVideoFrame(rpix1);
      VF::DisposeRPixFromVideoFrame(rpix2);
    }
  } handles{targetRPix, targetWorld, secondRPix, secondWorld};

  if (fields) {
    target->GetSecondFrame(second);
    if (second) secondRPix = VF::NewRPixFromVideoFrame(second, false, 0);
    if (secondRPix) secondWorld = VF::pwNew(secondRPix);
    if (!second || !secondRPix || !secondWorld) return kMLResult_OutOfMemory;
    request.flags |= kImporterRenderFields;
    // Doubling positions and scale together keeps the times but makes room for half frames. Frame
    // 10 goes from 10010/30000 to 20020/60000, and one more sample size, 21021/60000, is the time
    // of the second field.
    inPoint *= 2, outPoint *= 2, position *= 2, timeScale *= 2;
    if (inOptions.speed != 0.0) {
      reverse = inOptions.speed < 0;
      const double speed = std::fabs(inOptions.speed);
      if (speed != 1.0) {
        // Dividing the rate by the speed stretches the gap between the two fields. At 30 frames
        // per second, speed 2 and sample size 1, a time of 2 seconds becomes position 60 at scale
        // 30: still 2 seconds, but the next field is 1/30 of a second away and not 1/60.
        const ZNK::FrameRate rate(mFrameRate.GetValue() / speed);
        inPoint = std::min(inOptions.inTime.ToFrame64(rate), last) * mSampleSize * 2;
        outPoint = std::min(inOptions.outTime.ToFrame64(rate), last) * mSampleSize * 2;
        position = inTime.ToFrame64(rate) * mSampleSize * 2;
        timeScale = TimeScale(rate.GetValue(), mSampleSize) * 2;
      }
    }
  }
  // When the clip plays backwards, the second field shows an earlier moment than the first, so the
  // step is negative.
  const int64_t nextPosition = position + (reverse ? -mSampleSize : mSampleSize);
  // The limit is within reach of long clips: at a scale of 60000 units per second a 32-bit
  // position runs out after roughly 9.9 hours. Such a render is refused before a wrapped value can
  // reach the plug-in.
  if (!Fits32(inPoint) || !Fits32(outPoint) || !Fits32(position) || !Fits32(timeScale) ||
      (fields && !Fits32(nextPosition)))
    return kMLResult_ImporterGeneralError;
  request.inPoint = int32_t(inPoint);
  request.outPoint = int32_t(outPoint);
  request.position = int32_t(position);
  request.timeScale = int32_t(timeScale);

  auto layout = ZNK::InterfaceRef<VF::IVideoFrameLayout>::Query(target.Get());
  auto buffer = ZNK::InterfaceRef<VF::IVideoFrameBuffer>::Query(target.Get());
  if (!buffer || !buffer->GetPixels()) return kMLResult_Failed;
  const int32_t bytesPerPixel = layout ? layout->GetBytesPerPixel() : 4;
  // A frame without a layout counts as having rows of 0 bytes, which the check below refuses,
  // since a row of at least one pixel needs more.
  const int64_t rowBytes = layout ? layout->GetRowBytes() : 0;
  // The plug-in writes whole rows of the width it is told, and the buffer's size travels
  // in 32 bits: a buffer the request cannot describe is refused.
  const int64_t bufferSize = rowBytes * bounds.Height();
  // A row must hold the full width: 1920 pixels of 4 bytes need at least 7680. The products are
  // formed in 64 bits, so they can't wrap before they are compared. Negative row lengths fail the
  // same test.
  if (bounds.Width() <= 0 || bounds.Height() <= 0 ||
      rowBytes < int64_t(bounds.Width()) * bytesPerPixel || !Fits32(rowBytes) ||
      !Fits32(bufferSize) || bounds.left < 0 || bounds.top < 0)
    return kMLResult_Failed;
  request.settings = privateData.IsEmpty() ? nullptr : privateData.Data();
  request.fieldOrder = secondFieldType == 1 || secondFieldType == 2 ? secondFieldType : 0;
  request.pixelFormat = int32_t(VF::BEToSDKPixelFormat(target->GetPixelFormat()));
  targetRPix = VF::NewRPixFromVideoFrame(target, false, 0);
  if (targetRPix) targetWorld = VF::pwNew(targetRPix);
  if (!targetRPix || !targetWorld) return kMLResult_OutOfMemory;
  request.world = targetWorld;
  request.rpix = targetRPix;
  // The address is that of the first pixel inside the bounds. With left 8, top 2, 4 bytes per
  // pixel and rows of 7680 bytes it lies 32 + 15360 = 15392 bytes into the buffer.
  request.pixels = VF::rpixGetPixels(targetRPix) + int64_t(bounds.left) * bytesPerPixel +
                   int64_t(bounds.top) * VF::rpixGetRowbytes(targetRPix);
  request.bufferSize = int32_t(bufferSize);
  request.rowBytes = int32_t(rowBytes);
  for (int32_t& value : request.alphaBounds) value = -1;

  ZNK::Result result;
  {
    // The guard stays in place for the read and for both selector calls, so the file has to be
    // available through the whole render and not just at its start.
    UnquietPeriodGuard period(mInstance, 0);
    if (!period.Succeeded()) return period.GetResult();
    request.privateData = mInstance->GetPrivateData();

    // A frame the stream can read is copied in; else the plug-in draws into the target.
    const FormatList formats = {{target->GetPixelFormat(), {0, 0, bounds.Width(), bounds.Height()}},
                                {kAnyPixelFormat, {}}};
    MF::VideoFrameRef read;
    result = GetFrame(inTime, formats, inOptions.quality, target->GetFieldType(), privateData,
                      false, read);
    // Success without a frame is not enough to copy from, so the plug-in is asked to draw in that
    // case too.
    if (ZNK::Succeeded(result) && read)
      result = Manip::CopyFrame(read.Get(), target.Get(), inOptions.quality);
    else
      result = mInstance->CallModuleSelector(privateData, kImporterSelectorGetFrame, &request,
                                             ZNK::Guid(), 0);

    if (fields && ZNK::Succeeded(result)) {
      // The same request goes out again for the second field. Position, frame handles and buffer
      // description change; in and out points, time scale and flags stay as they were.
      request.position = int32_t(nextPosition);
      request.world = secondWorld;
      request.rpix = secondRPix;
      request.pixels = VF::rpixLockPixels(secondRPix);
      auto secondLayout = ZNK::InterfaceRef<VF::IVideoFrameLayout>::Query(second.Get());
      const int64_t secondRowBytes = secondLayout ? secondLayout->GetRowBytes() : 0;
      if (!Fits32(secondRowBytes * bounds.Height())) return kMLResult_Failed;
      request.rowBytes = int32_t(secondRowBytes);
      request.bufferSize = int32_t(secondRowBytes * bounds.Height());
      result = mInstance->CallModuleSelector(privateData, kImporterSelectorGetFrame, &request,
                                             ZNK::Guid(), 0);
      if (ZNK::Succeeded(result)) {
        const int32_t height = bounds.Height();
        const bool startOdd =
            (height % 2 == 1 && secondFieldType == 1) || (height % 2 == 0 && secondFieldType != 1);
        Manip::InterleaveFields(target.Get(), second.Get(), startOdd ? 1 : 0);
        destination->SetFieldTypes(secondFieldType, secondFieldType);
      }
    }
  }

  if (ZNK::Failed(result)) {
    // A target that wants to hear about failed renders is told before the error goes back to the
    // caller.
    if (auto sink = ZNK::InterfaceRef<VF::IRenderFailureSink>::Query(target.Get()))
      sink->RenderFailed();
    return result;
  }
  // Deinterlacing comes before the copy, because scaling a picture that still has two fields would
  // blend their lines together.
  if (hostDeinterlaces) Manip::DeinterlaceVideoFrame(target.Get(), 0);
  if (target.Get() != destination.Get())
    Manip::CopyRect(target.Get(), target->GetBounds(), destination.Get(), destination->GetBounds(),
                    4, 3);
  // The corrections take a reference they may change, while destination is const here, so they get
  // a second reference to the same frame.
  MF::VideoFrameRef fixed = destination;
  FixAlpha(fixed, true);
  // A field render has already set both field types above. Otherwise the first takes the stream's
  // type and the second keeps what the caller put there.
  if (!fields) destination->SetFieldTypes(mFieldType, destination->GetSecondFieldType());
  if (inOptions.opaqueAlpha) Manip::OpaqueAlpha(destination.Get());
  if (inOptions.invertAlpha) Manip::InvertAlpha(destination.Get());
  // The bounds come last, once every change to the alpha values is made, because they may be
  // calculated from those values.
  FixAlphaBounds(fixed, true);
  return result;
}

// --- prefetch, asynchronous requests and the importer's cache hooks ---

void VideoImporterStream::PrefetchFrame(const ZNK::Time& inTime,
                                        const MF::BinaryData& inPrivateData,
                                        const BE::FrameFormat& inFormat, int32_t inQuality,
                                        int32_t inFieldType) {
  // The lock is held over reading, rendering and storing. The calls below take it again on the
  // same thread.
  ZNK::CriticalSectionLock lock(mInstance->GetCriticalSection(),
                                "VideoImporterStream::PrefetchFrame");
  MF::VideoFrameRef frame;
  ZNK::Result result;
  // A stream with selector 47 reads the frame. Others have one rendered, which first needs a
  // format and a size to create the frame with.
  if (mSupportsSyncSourceVideo) {
    result = GetFrame(inTime, {inFormat}, inQuality, inFieldType, inPrivateData, false, frame);
  } else {
    MF::PixelFormat format = inFormat.mPixelFormat;
    // Any format is no help when creating a frame, so the first non-custom format of the stream is
    // taken. With none on offer, nothing is prefetched.
    if (format == 0) {
      std::vector<MF::PixelFormat> formats;
      GetNonCustomPixelFormats(formats);
      if (formats.empty()) return;
      format = formats.front();
    }
    ZNK::CRect rect = inFormat.mFrameRect;
    // The lookup by format comes first, so a preferred size is asked for only when the plug-in
    // named one for this format.
    if (IsZero(rect) && mPreferredFrameRects.count(format)) rect = GetPreferredFrameRect(format, 0);
    // A plug-in that names no size renders at the stream's own.
    if (IsZero(rect)) rect = mFrameRect;
    result = VF::CreateVideoFrame(format, rect.Width(), rect.Height(), mPixelAspectRatio, false,
                                  false, frame);
    if (ZNK::Succeeded(result))
      result = RenderFrame(inTime, inPrivateData, ZNK::kTime_Zero, mDuration, frame, 4, false,
                           false, false, false, 0.0);
  }
  // Failures stay silent: nothing is stored, and a later GetFrame simply has to read the frame
  // itself.
  if (ZNK::Succeeded(result) && frame)
    AddFrameToCache(frame, uint32_t(inTime.ToFrame32(mFrameRate)), inPrivateData);
}

// Requesting and cancelling send the same structure to the asynchronous importer. They differ in
// the code and in whether the time was clamped beforehand.
ZNK::Result VideoImporterStream::CallAsyncFrameRequest(int32_t inCode, const ZNK::Time& inTime,
                                                       const FormatList& inFormats,
                                                       const MF::BinaryData& inPrivateData) {
  PLV_INPUT_CONTRACT_NAMED(SupportsAsyncIO(), "VideoImporterStream");
  const std::vector<ImporterFrameFormatEntry> entries = MakeEntries(inFormats, true);
  ImporterAsyncFrameRequest request = {};
  request.privateData = mInstance->GetPrivateData();
  request.time = inTime.GetTicks();
  request.formats = entries.empty() ? nullptr : entries.data();
  request.formatCount = int32_t(entries.size());
  return mInstance->CallAsyncModule(inCode, &request, &inPrivateData, mStreamGuid, mInstanceIndex);
}

ZNK::Result VideoImporterStream::RequestFrameAsync(const ZNK::Time& inTime,
                                                   const FormatList& inFormats, int32_t, int32_t,
                                                   const MF::BinaryData& inPrivateData) {
  // Clamped as in GetFrame, so a request past the end asks for the last frame, which is the one a
  // later read would want.
  return CallAsyncFrameRequest(kImporterAsyncRequestFrame, ClampTime(inTime), inFormats,
                               inPrivateData);
}

// The time of a cancel goes as it was asked: it names the request, not a frame.
ZNK::Result VideoImporterStream::CancelFrameRequestAsync(const ZNK::Time& inTime,
                                                         const FormatList& inFormats, int32_t,
                                                         int32_t,
                                                         const MF::BinaryData& inPrivateData) {
  return CallAsyncFrameRequest(kImporterAsyncCancelFrameRequest, inTime, inFormats, inPrivateData);
}

ZNK::Guid VideoImporterStream::GetFrameRequestOperationGuid(const ZNK::Time& inTime,
                                                            const FormatList& inFormats, int32_t,
                                                            int32_t, const MF::BinaryData& inData) {
  const std::vector<ImporterFrameFormatEntry> entries = MakeEntries(inFormats, true);
  ImporterSourceVideoRequest request = {};
  request.privateData = mInstance->GetPrivateData();
  // Clamped like the time in RequestFrameAsync, so both describe the same frame. In a clip of 100
  // frames, times at frames 120 and 150 both become that of frame 99.
  request.time = ClampTime(inTime).GetTicks();
  request.formats = entries.empty() ? nullptr : entries.data();
  request.formatCount = int32_t(entries.size());
  ZNK::Guid guid;
  mInstance->GetOperationGuid(guid, inData, mStreamGuid, mInstanceIndex, &request);
  return guid;
}

ZNK::Result VideoImporterStream::AddFrameToCache(MF::VideoFrameRef inFrame, uint32_t inFrameNumber,
                                                 const MF::BinaryData& inPrivateData) {
  if (!inFrame) throw ZNK::NullInterfaceException();
  // The flag marks a frame that already has the stream's corrections, so storing it again skips
  // them. This matters for alpha, where a second inversion would undo the first.
  if (!inFrame->GetHostProcessed()) {
    FixAlpha(inFrame, false);
    FixAlphaBounds(inFrame, false);
    // If the frame can't be made writeable, it is stored without these values and without the
    // flag, so the corrections are tried again should it be added later.
    if (ZNK::Succeeded(VF::MakeWriteableVideoFrame(inFrame))) {
      inFrame->SetPixelAspectRatio(mPixelAspectRatio);
      inFrame->SetFieldTypes(mFieldType, mFieldType);
      inFrame->SetHostProcessed(true);
    }
  }
  Pilvart::UTF16String name;
  mInstance->GetInstanceString(name);
  if (!mFrameCache) throw ZNK::NullInterfaceException();
  // Frame number, private data and stream id are also what FindFrame is given, so a frame stored
  // under other settings is not mistaken for this one.
  mFrameCache->CacheFrame(inFrameNumber, inFrame, name, inPrivateData, mStreamGuid);
  return kMLResult_Success;
}

ZNK::Result VideoImporterStream::GetFrameFromCache(MF::VideoFrameRef& outFrame,
                                                   uint32_t inFrameNumber, FormatList inFormats,
                                                   const MF::BinaryData& inPrivateData) {
  if (!mFrameCache) throw ZNK::NullInterfaceException();
  MF::VideoFrameRef frame =
      mFrameCache->FindFrame(inFrameNumber, inFormats, inPrivateData, mStreamGuid);
  // On a miss outFrame keeps what it held. A hit is handed out as it was stored, without the field
  // type correction that GetFrame makes.
  if (!frame) return kMLResult_ImporterFrameCacheMiss;
  outFrame = std::move(frame);
  return kMLResult_Success;
}

}  // namespace ML
