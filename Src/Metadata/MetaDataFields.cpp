/*
 * Translates between media facts and the text stored in XMP, and applies one update rule to nearly
 * every field. Values become text first, then UpdateProperty or UpdateLocalizedText compares that
 * text with what is stored and writes only a real difference. The technical and descriptive
 * updates are sequences of such steps that gather one "changed" answer, which tells a caller
 * whether there is anything to save. ReadDescriptiveProperties goes the other way and leaves a
 * caller's value alone when the file has none. The functions keep no state of their own.
 */
#include "Metadata/MetaDataFields.h"

#include <cmath>
#include <ctime>
#include <locale>
#include <sstream>

#include "ChannelType.h"
#include "Importer/FileImporterMetaDataKeys.h"
#include "Importer/Importer.h"
#include "Metadata/TXMPUtils.h"
#include "Pilvart/Config.h"
#include "Pilvart/Strings.h"

namespace ML {
namespace {

using Keys = FileImporterMetaDataKeys;

const char kXDefault[] = "x-default";

std::string Localized(const char* inKey) {
  return Pilvart::UTF16to8(Pilvart::config::Localizer::Get(Pilvart::UTF8to16(inKey)));
}

// Days from 1970-01-01 of a proleptic Gregorian date; no time zone database is involved.
int64_t DaysFromCivil(int64_t inYear, int64_t inMonth, int64_t inDay) {
  // Years are counted from March, which puts the leap day last. January and February therefore
  // belong to the year before: 1970-01-01 is worked out in year 1969.
  inYear -= inMonth <= 2;
  // Rounds down for negative years too, since plain division rounds towards zero. Year -1 falls in
  // era -1 as its year 399.
  const int64_t era = (inYear >= 0 ? inYear : inYear - 399) / 400;
  const int64_t yearOfEra = inYear - era * 400;
  // Days before the month, with March as month 0: April gives (153 + 2) / 5 = 31, the length of
  // March.
  const int64_t dayOfYear = (153 * (inMonth + (inMonth > 2 ? -3 : 9)) + 2) / 5 + inDay - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146097 is the number of days in 400 years, and 719468 moves day zero to 1970-01-01. For that
  // date the sum is 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

const char* MetaDataFields::GetFieldOrderName(int32_t inFieldOrder) {
  switch (inFieldOrder) {
    case 0:
      return "Progressive";
    case 1:
      return "Upper";
    case 2:
      return "Lower";
    // The default field type of VideoFacts, 3, ends here, so an unknown order is not written.
    default:
      return nullptr;
  }
}

const char* MetaDataFields::GetLocalizedFieldOrderKey(int32_t inFieldOrder) {
  switch (inFieldOrder) {
    case 0:
      return "$$$/Lumbrix/MediaLayer/Importer/Progressive=Progressive";
    case 1:
      return "$$$/Lumbrix/MediaLayer/Importer/UpperField=Upper Field";
    case 2:
      return "$$$/Lumbrix/MediaLayer/Importer/LowerField=Lower Field";
    default:
      return nullptr;
  }
}

const char* MetaDataFields::GetAlphaModeName(int32_t inAlphaType) {
  switch (inAlphaType) {
    case 0:
    case 2:
      return "none";
    case 1:
      return "straight";
    case 3:
    case 4:
    case 5:
      return "pre-multiplied";
    default:
      return nullptr;
  }
}

// Unlike the other name functions this one has no null answer, so an unlisted code is stored as
// "Other" and may replace an earlier text when overwriting.
const char* MetaDataFields::GetAudioSampleTypeName(int32_t inSampleType) {
  switch (inSampleType) {
    case 1:
    case 2:
      return "8Int";
    case 3:
    case 11:
      return "16Int";
    case 4:
    case 12:
      return "24Int";
    case 5:
    case 13:
      return "32Int";
    case 6:
    case 14:
      return "32Float";
    case 7:
      return "Compressed";
    case 8:
      return "Packed";
    default:
      return "Other";
  }
}

int32_t MetaDataFields::FieldOrderFromText(const std::string& inText) {
  // The loop must stay within codes that have a name, because comparing a string with a null
  // pointer is undefined.
  for (int32_t order : {2, 1, 0})
    if (inText == GetFieldOrderName(order) || inText == Localized(GetLocalizedFieldOrderKey(order)))
      return order;
  return 3;
}

std::string MetaDataFields::UnsignedToText(uint64_t inValue) { return std::to_string(inValue); }

uint64_t MetaDataFields::TextToUnsigned(const std::string& inText) {
  std::istringstream stream(inText);
  stream.imbue(std::locale::classic());
  uint64_t value = 0;
  // The sign is tested by hand because stream extraction would accept "-1" and wrap it to a huge
  // number. Text left over, as in "12ab", and a value too large for 64 bits also give 0.
  if (inText.empty() || inText[0] == '-' || !(stream >> value) || stream.peek() != EOF) return 0;
  return value;
}

double MetaDataFields::TextToDouble(const std::string& inText) {
  std::istringstream stream(inText);
  stream.imbue(std::locale::classic());
  double value = 0;
  // The peek rejects trailing text such as the "/1" in "25/1", and anything not finite is turned
  // into 0.
  if (!(stream >> value) || stream.peek() != EOF || !std::isfinite(value)) return 0;
  return value;
}

std::string MetaDataFields::DoubleToText(double inValue, bool inFixed, int inPrecision) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  if (inFixed) stream << std::fixed;
  // Without fixed, the precision counts significant digits: 30000/1001 becomes "29.97", and
  // 1000000 becomes "1e+06". With fixed it counts decimals.
  stream.precision(inPrecision);
  stream << inValue;
  return stream.str();
}

std::string MetaDataFields::CalendarTimeToXMPDate(int64_t inTime) {
  const time_t time = static_cast<time_t>(inTime);
  std::tm fields{};
  // Uses UTC fields, so the machine's time zone has no influence. The tm structure counts years
  // from 1900 and months from 0, hence the additions below.
  gmtime_r(&time, &fields);
  XMP_DateTime date;
  date.year = fields.tm_year + 1900;
  date.month = fields.tm_mon + 1;
  date.day = fields.tm_mday;
  date.hour = fields.tm_hour;
  date.minute = fields.tm_min;
  date.second = fields.tm_sec;
  std::string text;
  SXMPUtils::ConvertFromDate(date, &text);
  return text;
}

bool MetaDataFields::XMPDateToCalendarTime(const std::string& inText, int64_t& outTime) {
  XMP_DateTime date;
  try {
    SXMPUtils::ConvertToDate(inText, &date);
  } catch (const XMP_Error&) {
    return false;
  }
  // DaysFromCivil does not check its input, so a month or day outside these ranges is refused
  // before it can turn into a plausible but false time.
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return false;
  int64_t seconds = DaysFromCivil(date.year, date.month, date.day) * 86400 +
                    int64_t{date.hour} * 3600 + int64_t{date.minute} * 60 + date.second;
  // The stored text names its own zone: the instant is the local time less the offset.
  seconds -= int64_t{date.tzSign} * (int64_t{date.tzHour} * 3600 + int64_t{date.tzMinute} * 60);
  // Set only on success, so a caller's earlier value survives bad text.
  outTime = seconds;
  return true;
}

bool MetaDataFields::UpdateProperty(SXMPMeta& ioMeta, const char* inSchema, const char* inName,
                                    const std::string& inValue, bool inOnlyWhenAbsent) {
  // Empty means "nothing known", not "erase", so a property cannot be cleared through this
  // function.
  if (inValue.empty()) return false;
  std::string stored;
  const bool present = ioMeta.GetProperty(inSchema, inName, &stored, nullptr);
  // Equality is by text, not by meaning: "25" and "25.0" differ and lead to a write.
  if ((present && inOnlyWhenAbsent) || (present && stored == inValue)) return false;
  ioMeta.SetProperty(inSchema, inName, inValue);
  return true;
}

bool MetaDataFields::UpdateLocalizedText(SXMPMeta& ioMeta, const char* inSchema, const char* inName,
                                         const std::string& inValue) {
  if (inValue.empty()) return false;
  std::string stored;
  // The comparison asks for the "x-default" text, the same item that is set below.
  if (ioMeta.GetLocalizedText(inSchema, inName, "", kXDefault, nullptr, &stored, nullptr) &&
      stored == inValue)
    return false;
  ioMeta.SetLocalizedText(inSchema, inName, "", kXDefault, inValue);
  return true;
}

bool MetaDataFields::UpdateTechnicalProperties(SXMPMeta& ioMeta, const TechnicalFacts& inFacts,
                                               bool inOverwrite) {
  const char* dm = XMPSchema::DynamicMedia();
  const bool onlyWhenAbsent = !inOverwrite;
  bool changed = false;
  auto update = [&](const char* inName, const std::string& inValue) {
    // The call stands left of the || so that it always runs. With "changed" first, the first
    // successful write would suppress all later ones.
    changed = UpdateProperty(ioMeta, dm, inName, inValue, onlyWhenAbsent) || changed;
  };
  // A code without a name gives null here, and the stored property is left alone.
  auto updateName = [&](const char* inName, const char* inText) {
    if (inText) update(inName, inText);
  };
  if (inFacts.mVideo) {
    const VideoFacts& video = *inFacts.mVideo;
    const char* dim = XMPSchema::Dimensions();
    // Width and height are compared one by one, so a file that has only one of them gets just the
    // other when overwriting is off.
    for (auto [field, value] : {std::pair{"w", video.mWidth}, std::pair{"h", video.mHeight}}) {
      const std::string text = std::to_string(value);
      std::string stored;
      const bool present =
          ioMeta.GetStructField(dm, Keys::kVideoFrameSize, dim, field, &stored, nullptr);
      if ((present && (onlyWhenAbsent || stored == text))) continue;
      ioMeta.SetStructField(dm, Keys::kVideoFrameSize, dim, field, text);
      changed = true;
    }
    // At this point "changed" can only mean that width or height was written. This must stay ahead
    // of the other updates, or a new field order alone would write the unit too.
    if (changed) ioMeta.SetStructField(dm, Keys::kVideoFrameSize, dim, "unit", "pixel");
    // Stored as a fraction in text, for example "10/11", so no precision is lost.
    update(Keys::kPixelAspectRatio, std::to_string(video.mPixelAspectNumerator) + "/" +
                                        std::to_string(video.mPixelAspectDenominator));
    updateName(Keys::kVideoFieldOrder, GetFieldOrderName(video.mFieldType));
    updateName(Keys::kVideoAlphaMode, GetAlphaModeName(video.mAlphaType));
  }
  if (inFacts.mAudio) {
    const AudioFacts& audio = *inFacts.mAudio;
    // Goes through the six-digit form, so 48000 is stored as "48000".
    update(Keys::kAudioSampleRate, DoubleToText(audio.mSampleRate));
    updateName(Keys::kAudioSampleType, GetAudioSampleTypeName(audio.mSampleType));
    update(Keys::kAudioChannelType, Pilvart::UTF16to8(GetAudioChannelTypeString(
                                        ChannelCountFromChannelType(audio.mChannelType))));
  }
  return changed;
}

bool MetaDataFields::UpdateDescriptiveProperties(SXMPMeta& ioMeta,
                                                 const DescriptiveSource& inSource,
                                                 const CompressorSource* inCompressors) {
  const char* dm = XMPSchema::DynamicMedia();
  bool changed = false;
  // An absent rate leaves the stored one untouched, just as empty texts do in the calls below.
  if (inSource.mFrameRate) {
    double stored = 0;
    bool present = false;
    try {
      present = ioMeta.GetProperty_Float(dm, Keys::kVideoFrameRate, &stored, nullptr);
    } catch (const XMP_Error&) {
      present = false;  // a stored text that is not a number is replaced
    }
    // The tolerance covers the rounding in DoubleToText. A rate of 30000/1001 is stored as
    // "29.97", about 0.00003 away, so the next update with the same rate writes nothing.
    if (!present || std::fabs(stored - *inSource.mFrameRate) > 0.0001) {
      ioMeta.SetProperty(dm, Keys::kVideoFrameRate, DoubleToText(*inSource.mFrameRate));
      changed = true;
    }
  }
  changed = UpdateLocalizedText(ioMeta, XMPSchema::DublinCore(), Keys::kDescription,
                                inSource.mDescription) ||
            changed;
  changed = UpdateProperty(ioMeta, dm, Keys::kAltTapeName, inSource.mAltTapeName) || changed;
  changed = UpdateProperty(ioMeta, dm, Keys::kScene, inSource.mScene) || changed;
  changed = UpdateProperty(ioMeta, dm, Keys::kShotName, inSource.mShotName) || changed;
  // The date is optional because every number is a valid time, 0 being the start of 1970, so no
  // value could stand for "unknown".
  if (inSource.mShotDate)
    changed =
        UpdateProperty(ioMeta, dm, Keys::kShotDate, CalendarTimeToXMPDate(*inSource.mShotDate)) ||
        changed;
  changed = UpdateProperty(ioMeta, dm, Keys::kLogComment, inSource.mLogComment) || changed;
  // A null pointer means the caller has no compressor names to offer, and both stored names stay.
  if (inCompressors) {
    changed = UpdateProperty(ioMeta, dm, Keys::kVideoCompressor, inCompressors->mVideoCompressor) ||
              changed;
    changed = UpdateProperty(ioMeta, dm, Keys::kAudioCompressor, inCompressors->mAudioCompressor) ||
              changed;
  }
  return changed;
}

void MetaDataFields::ReadDescriptiveProperties(const SXMPMeta& inMeta,
                                               DescriptiveFields& ioFields) {
  const char* dm = XMPSchema::DynamicMedia();
  const char* dc = XMPSchema::DublinCore();
  // Reads into a local first, so an absent or empty property leaves the caller's value in place.
  auto take = [&](const char* inName, std::string& outValue) {
    std::string value;
    if (inMeta.GetProperty(dm, inName, &value, nullptr) && !value.empty()) outValue = value;
  };
  auto takeText = [&](const char* inName, std::string& outValue) {
    std::string value;
    if (inMeta.GetLocalizedText(dc, inName, "", kXDefault, nullptr, &value, nullptr) &&
        !value.empty())
      outValue = value;
  };
  take(Keys::kTapeName, ioFields.mTapeName);
  takeText(Keys::kTitle, ioFields.mTitle);
  takeText(Keys::kDescription, ioFields.mDescription);
  take(Keys::kScene, ioFields.mScene);
  take(Keys::kShotName, ioFields.mShotName);
  take(Keys::kLogComment, ioFields.mLogComment);
  take(Keys::kComment, ioFields.mComment);
  take(Keys::kClient, ioFields.mClient);
  std::string shotDate;
  int64_t time = 0;
  // A shot date that does not parse is treated like a missing one: the caller's earlier date
  // stays.
  if (inMeta.GetProperty(dm, Keys::kShotDate, &shotDate, nullptr) && !shotDate.empty() &&
      XMPDateToCalendarTime(shotDate, time))
    ioFields.mShotDate = time;
  // Reset first, unlike the other fields, so a true left from an earlier read cannot survive a
  // file that lacks the property.
  ioFields.mGood = false;
  bool good = false;
  try {
    if (inMeta.GetProperty_Bool(dm, Keys::kGood, &good, nullptr)) ioFields.mGood = good;
  } catch (const XMP_Error&) {
    ioFields.mGood = false;  // a "good" that is not a boolean says nothing
  }
}

void MetaDataFields::RegisterPrefixes() {
  // Registration belongs to the toolkit as a whole, not to one metadata object.
  // WriteMediaFileMetaData does it before changing and serialising a packet, because the
  // serialised text uses the registered prefixes.
  SXMPMeta::RegisterNamespace(XMPSchema::DynamicMedia(), Keys::kXMP_NS_DM_Prefix, nullptr);
  SXMPMeta::RegisterNamespace(XMPSchema::Dimensions(), Keys::kXMP_NS_XMP_Prefix, nullptr);
  SXMPMeta::RegisterNamespace(XMPSchema::DublinCore(), Keys::kXMP_NS_DC_Prefix, nullptr);
}

}  // namespace ML
