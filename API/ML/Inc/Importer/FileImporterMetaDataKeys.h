/*
 * Supplies compile-time C strings and holds no state, so the values are usable from static
 * initializers and need no object of the struct. Property names are stored without a schema
 * prefix, so code using one must supply its namespace separately. XMP names are case-sensitive:
 * changing a value's spelling, even one letter's case, means properties already stored under the
 * old name are no longer found.
 */
#pragma once
// The XMP property names the file importer keeps in step with its media, shared with the
// host so that both use one vocabulary. ML::FileImporter takes them as its own members.

namespace ML {

struct FileImporterMetaDataKeys {
  static constexpr char const* const kXMP_NS_DM_Prefix = "xmpDM";
  // The prefix of the Dimensions structure type, not of the XMP basic schema.
  static constexpr char const* const kXMP_NS_XMP_Prefix = "stDim";
  // In XMP, description and title belong to this schema and are language alternatives, not plain
  // text values.
  static constexpr char const* const kXMP_NS_DC_Prefix = "dc";
  static constexpr char const* const kDescription = "description";
  static constexpr char const* const kTitle = "title";
  // A structure in XMP: width and height are separate fields in the Dimensions namespace, not one
  // string.
  static constexpr char const* const kVideoFrameSize = "videoFrameSize";
  static constexpr char const* const kVideoFrameRate = "videoFrameRate";
  static constexpr char const* const kVideoPixelDepth = "videoPixelDepth";
  static constexpr char const* const kVideoCompressor = "videoCompressor";
  static constexpr char const* const kPixelAspectRatio = "videoPixelAspectRatio";
  // Belongs to the XMP basic schema, hence the capital C; looking it up under xmpDM would miss it.
  static constexpr char const* const kCreateDate = "CreateDate";
  static constexpr char const* const kVideoFieldOrder = "videoFieldOrder";
  static constexpr char const* const kVideoAlphaMode = "videoAlphaMode";
  static constexpr char const* const kAudioSampleRate = "audioSampleRate";
  static constexpr char const* const kAudioSampleType = "audioSampleType";
  static constexpr char const* const kAudioChannelType = "audioChannelType";
  static constexpr char const* const kAudioCompressor = "audioCompressor";
  // A field inside a timecode structure such as startTimecode or altTimecode, paired with
  // timeFormat, which tells how to read its digits.
  static constexpr char const* const kTimeValue = "timeValue";
  static constexpr char const* const kTimeFormat = "timeFormat";
  static constexpr char const* const kStartTimecode = "startTimecode";
  static constexpr char const* const kStartTimeScale = "startTimeScale";
  static constexpr char const* const kStartTimeSampleSize = "startTimeSampleSize";
  static constexpr char const* const kAltTimecode = "altTimecode";
  static constexpr char const* const kTapeName = "tapeName";
  static constexpr char const* const kAltTapeName = "altTapeName";
  static constexpr char const* const kLogComment = "logComment";
  static constexpr char const* const kShotName = "shotName";
  static constexpr char const* const kShotDate = "shotDate";
  static constexpr char const* const kScene = "scene";
  static constexpr char const* const kComment = "comment";
  static constexpr char const* const kClient = "client";
  static constexpr char const* const kGood = "good";
  // The leading slash is part of the value, as in the XMP toolkit's part identifiers.
  static constexpr char const* const kXMPPartID_Metadata = "/metadata";
  static constexpr char const* const kXMPPartID_Content = "/content";
  static constexpr char const* const kPreviewRenderOriginalHadNoAlpha =
      "previewRenderOriginalHadNoAlpha";
};

}  // namespace ML
