#pragma once
// Static utilities of the XMP access layer: composed paths, dates and removing properties.

#include "Metadata/TXMPMeta.h"

template <class tStringObj>
class TXMPUtils {
 public:
  // "prefix:structure/prefix:field".
  static void ComposeStructFieldPath(XMP_StringPtr inSchemaNS, XMP_StringPtr inStructName,
                                     XMP_StringPtr inFieldNS, XMP_StringPtr inFieldName,
                                     tStringObj* outFullPath);
  static void ConvertFromDate(const XMP_DateTime& inBinValue, tStringObj* outStrValue);
  static void ConvertToDate(XMP_StringPtr inStrValue, XMP_DateTime* outBinValue);
  static void ConvertToDate(const tStringObj& inStrValue, XMP_DateTime* outBinValue);
  static void CurrentDateTime(XMP_DateTime* outTime);
  // -1, 0 or +1; +1 when the left date is later.
  static int CompareDateTime(const XMP_DateTime& inLeft, const XMP_DateTime& inRight);
  // Option 1 (XMPToolkit::kRemoveAllProperties) with no schema and no name removes everything.
  static void RemoveProperties(TXMPMeta<tStringObj>* ioXMPObj, XMP_StringPtr inSchemaNS = "",
                               XMP_StringPtr inPropName = "", XMP_OptionBits inOptions = 0);
};

using SXMPUtils = TXMPUtils<std::string>;
