#pragma once
// The technical and descriptive XMP fields of a media file: their value vocabularies, the
// rule by which new values are taken, and the number texts, which are always written and
// read in the classic locale so that a file reads the same on every machine.
//
// Every operation works on one metadata object that the caller owns and locks; the toolkit
// must be running. Update operations answer whether they wrote anything.

#include <cstdint>
#include <optional>
#include <string>

#include "Metadata/TXMPMeta.h"

namespace ML {

class MetaDataFields {
 public:
  // Texts written into XMP for the codes of the stream or host; null: the code has none.
  static const char* GetFieldOrderName(int32_t inFieldOrder);
  // The localisation key of a field order, used only to recognise values on reading.
  static const char* GetLocalizedFieldOrderKey(int32_t inFieldOrder);
  static const char* GetAlphaModeName(int32_t inAlphaType);
  static const char* GetAudioSampleTypeName(int32_t inSampleType);
  // The field order named by a stored text: 2, then 1, then 0 by name or localised name;
  // 3 when none matches.
  static int32_t FieldOrderFromText(const std::string& inText);

  static std::string UnsignedToText(uint64_t inValue);
  // Decimal text to a number; text that does not parse entirely gives 0.
  static uint64_t TextToUnsigned(const std::string& inText);
  static double TextToDouble(const std::string& inText);
  // Shortest form (six significant digits) unless fixed, then inPrecision decimals.
  static std::string DoubleToText(double inValue, bool inFixed = false, int inPrecision = 6);

  // A calendar time (seconds since 1970, UTC) as an XMP date and back. A text with a zone
  // is read in that zone; one without is UTC. False for a text that is not a date.
  static std::string CalendarTimeToXMPDate(int64_t inTime);
  static bool XMPDateToCalendarTime(const std::string& inText, int64_t& outTime);

  // The first video and audio streams as the importer describes them.
  struct VideoFacts {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mPixelAspectNumerator = 0;
    int32_t mPixelAspectDenominator = 0;
    int32_t mFieldType = 3;
    int32_t mAlphaType = 7;
  };
  struct AudioFacts {
    double mSampleRate = 0;
    int32_t mSampleType = 0;
    int32_t mChannelType = -1;
  };
  struct TechnicalFacts {
    std::optional<VideoFacts> mVideo;
    std::optional<AudioFacts> mAudio;
  };
  // Without inOverwrite only absent properties are written.
  static bool UpdateTechnicalProperties(SXMPMeta& ioMeta, const TechnicalFacts& inFacts,
                                        bool inOverwrite);

  // What the host knows about the media. Empty texts never erase what is stored.
  struct DescriptiveSource {
    std::optional<double> mFrameRate;
    std::string mDescription;
    std::string mAltTapeName;
    std::string mScene;
    std::string mShotName;
    std::optional<int64_t> mShotDate;  // calendar time, UTC
    std::string mLogComment;
  };
  struct CompressorSource {
    std::string mVideoCompressor;
    std::string mAudioCompressor;
  };
  // A stored "videoFrameRate" that does not parse counts as different and is replaced.
  static bool UpdateDescriptiveProperties(SXMPMeta& ioMeta, const DescriptiveSource& inSource,
                                          const CompressorSource* inCompressors);

  // The descriptive fields the host reads back. Each output is written only when its
  // property is present and not empty; mGood is false unless "good" says true.
  struct DescriptiveFields {
    std::string mTapeName;
    std::string mTitle;
    std::string mDescription;
    std::string mScene;
    std::string mShotName;
    std::string mLogComment;
    std::string mComment;
    std::string mClient;
    std::optional<int64_t> mShotDate;
    bool mGood = false;
  };
  static void ReadDescriptiveProperties(const SXMPMeta& inMeta, DescriptiveFields& ioFields);

  // The prefixes the fields are written under.
  static void RegisterPrefixes();

  // One property by the update rule: written when inValue is not empty and differs from
  // the stored text, and (with inOnlyWhenAbsent) the property is absent.
  static bool UpdateProperty(SXMPMeta& ioMeta, const char* inSchema, const char* inName,
                             const std::string& inValue, bool inOnlyWhenAbsent = false);
  // The same for an alt-text item ("x-default").
  static bool UpdateLocalizedText(SXMPMeta& ioMeta, const char* inSchema, const char* inName,
                                  const std::string& inValue);
};

}  // namespace ML
