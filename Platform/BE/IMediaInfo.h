#pragma once
// The project model's view of one opened media source (an importer). Operations are added
// as the host's importers come to supply them; sources that lack one answer as here (no
// streams, nothing known, failure).

#include <cstdint>
#include <map>

#include "BE/ISequence.h"
#include "MF/BinaryData.h"
#include "MF/ISource.h"
#include "MF/PixelAspectRatio.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/ImmutableString.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/ParamRect.h"
#include "ZNK/Time.h"

namespace BE {

inline constexpr ZNK::Guid kMediaType_Video =
    ZNK::Guid::Literal("47FA308D-DCFF-4E13-BB6B-DC5ACF615638");
inline constexpr ZNK::Guid kMediaType_Audio =
    ZNK::Guid::Literal("48B31E76-2B73-4156-BC1E-49A6B1DD0F38");

// Keys and values a plug-in records for its settings (files they refer to and the like).
using DependencyMap = std::map<Pilvart::UTF16String, Pilvart::UTF16String>;

// The default answers name their parameters for the reader.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

struct IMediaInfo : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("44223F44-5A92-4FD9-8D08-2A9599CC5531");

  // Streams of a media type (kMediaType_Video or kMediaType_Audio; any other has none).
  virtual int32_t GetStreamCount(const ZNK::Guid& inMediaType) { return 0; }
  // Empty for an index out of range.
  virtual MF::SourceRef GetStream(const ZNK::Guid& inMediaType, uint32_t inIndex) { return {}; }
  // Stream groups: each has at most one audio and one video stream (-1 for none).
  virtual int32_t GetInstanceStreamCount() { return 0; }
  // The outputs are left alone for an index out of range.
  virtual void GetInstanceStreams(int32_t inIndex, int32_t& outAudioIndex, int32_t& outVideoIndex) {
  }

  // The path of the media this source was opened from (for a file-less source, its
  // instance text).
  virtual Pilvart::UTF16String GetFilePath() = 0;
  // The instance string of the group's importer instance.
  virtual Pilvart::UTF16String GetInstanceStringOf(int32_t inIndex) { return {}; }
  // The station the source posts its messages to.
  virtual ZNK::ImmutableString GetStation() { return {}; }
  // Bytes that change whenever the media changes.
  virtual MF::BinaryData GetMediaStateData() { return {}; }

  virtual bool HasSetup() { return false; }
  virtual bool CanValidatePrefs() { return false; }
  virtual bool SetupOnDoubleClick() { return false; }
  // The plug-in's setup for a sequence's track; the source is opened again with the new
  // settings.
  virtual ZNK::Result ChangeSettings(MF::BinaryData& ioPrivateData, DependencyMap& ioDependencies,
                                     int32_t inStreamGroup, const SequenceRef& inSequence,
                                     ZNK::Time inTime, uint32_t inTrackIndex,
                                     Pilvart::UTF16String& outText) {
    return ZNK::kGenericFailure;
  }
  // The media is still being produced.
  virtual bool GetIsPending() { return false; }
  // The text of a stream group, from the plug-in; empty for an index out of range.
  virtual Pilvart::UTF16String GetInstanceString(int32_t inIndex) { return {}; }
  // Builds the streams again from what the plug-in now says of the media.
  virtual void RefreshMediaInfo() {}
  // The plug-in's setup: exchanges its settings block (the private data).
  virtual ZNK::Result EditSettings(MF::BinaryData& ioPrivateData, DependencyMap& ioDependencies,
                                   int32_t inStreamGroup, int32_t inTimelineID, ZNK::Time inTime,
                                   Pilvart::UTF16String& outText) {
    return ZNK::kGenericFailure;
  }
  // Whether the first video stream is a numbered still sequence of more than one file.
  // A source without video streams answers false, as here.
  virtual bool IsStillSequence() { return false; }

  // What the host knows of a frame size, field order and alpha when the plug-in asks.
  // outFromHost tells that the value came from the host's rules rather than the media.
  virtual ZNK::Result GetPixelAspectRatio(const MF::BinaryData& inPrivateData,
                                          const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
                                          MF::PixelAspectRatio& outRatio, bool& outFromHost) {
    return ZNK::kGenericFailure;
  }
  virtual ZNK::Result GetFieldType(const MF::BinaryData& inPrivateData, int32_t& outFieldType,
                                   bool& outFromHost) {
    return ZNK::kGenericFailure;
  }
  virtual ZNK::Result GetAlphaInfo(const MF::BinaryData& inPrivateData, int32_t& outAlphaType,
                                   uint32_t& outMatteColor, bool& outAlphaFlag, bool& outStraight,
                                   bool& outFromHost) {
    return ZNK::kGenericFailure;
  }
  // Sets up stream group inStreamGroup; outMoreGroups tells that the media has another.
  virtual ZNK::Result OpenStreams(MF::BinaryData& ioPrivateData, DependencyMap& ioDependencies,
                                  const ZNK::FrameRate& inVideoRate,
                                  const ZNK::FrameRate& inAudioRate,
                                  const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
                                  const MF::PixelAspectRatio& inPixelAspectRatio,
                                  int32_t inStreamGroup, bool& outMoreGroups,
                                  bool& outMultipleGroups, bool inFlag,
                                  Pilvart::UTF16String& outText) {
    return ZNK::kGenericFailure;
  }
  // The source that serves stream inIndex of a media type at inRate; inExistingFilePath
  // names a conformed file the caller already knows (may be empty).
  virtual ZNK::Result CreateSource(const ZNK::Guid& inMediaType, uint32_t inIndex,
                                   const MF::BinaryData& inPrivateData,
                                   const ZNK::FrameRate& inRate,
                                   const Pilvart::UTF16String& inExistingFilePath,
                                   MF::SourceRef& outSource) {
    return ZNK::kGenericFailure;
  }
  // A second importer of the same file for background work; empty when there is none.
  virtual void GetDeferredTwin(ZNK::InterfaceRef<IMediaInfo>& outTwin) { outTwin = nullptr; }
};

#pragma GCC diagnostic pop

using MediaInfoRef = ZNK::InterfaceRef<IMediaInfo>;

}  // namespace BE
