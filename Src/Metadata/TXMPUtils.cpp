#include "Metadata/TXMPUtils.h"

using XMPLayer::CopyText;
using XMPLayer::Invoke;
using XMPToolkit::ResultRecord;

namespace {

template <class tStringObj>
void TakeUtilityText(tStringObj* outText, XMP_StringPtr inText, XMP_StringLen inLength) {
  XMPLayer::ReleaseOnExit release([](ResultRecord* r) { XMPToolkit::Utils_Unlock(r); });
  CopyText(outText, inText, inLength);
}

}  // namespace

template <class tStringObj>
void TXMPUtils<tStringObj>::ComposeStructFieldPath(XMP_StringPtr inSchemaNS,
                                                   XMP_StringPtr inStructName,
                                                   XMP_StringPtr inFieldNS,
                                                   XMP_StringPtr inFieldName,
                                                   tStringObj* outFullPath) {
  XMP_StringPtr path = nullptr;
  XMP_StringLen length = 0;
  Invoke([&](ResultRecord* r) {
    XMPToolkit::Utils_ComposeStructFieldPath(inSchemaNS, inStructName, inFieldNS, inFieldName,
                                             &path, &length, r);
  });
  TakeUtilityText(outFullPath, path, length);
}

template <class tStringObj>
void TXMPUtils<tStringObj>::ConvertFromDate(const XMP_DateTime& inBinValue,
                                            tStringObj* outStrValue) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  Invoke(
      [&](ResultRecord* r) { XMPToolkit::Utils_ConvertFromDate(&inBinValue, &text, &length, r); });
  TakeUtilityText(outStrValue, text, length);
}

template <class tStringObj>
void TXMPUtils<tStringObj>::ConvertToDate(XMP_StringPtr inStrValue, XMP_DateTime* outBinValue) {
  Invoke([&](ResultRecord* r) { XMPToolkit::Utils_ConvertToDate(inStrValue, outBinValue, r); });
}

template <class tStringObj>
void TXMPUtils<tStringObj>::ConvertToDate(const tStringObj& inStrValue, XMP_DateTime* outBinValue) {
  ConvertToDate(inStrValue.c_str(), outBinValue);
}

template <class tStringObj>
void TXMPUtils<tStringObj>::CurrentDateTime(XMP_DateTime* outTime) {
  Invoke([&](ResultRecord* r) { XMPToolkit::Utils_CurrentDateTime(outTime, r); });
}

template <class tStringObj>
int TXMPUtils<tStringObj>::CompareDateTime(const XMP_DateTime& inLeft,
                                           const XMP_DateTime& inRight) {
  ResultRecord result =
      Invoke([&](ResultRecord* r) { XMPToolkit::Utils_CompareDateTime(&inLeft, &inRight, r); });
  return int(int32_t(result.mInt32Result));
}

template <class tStringObj>
void TXMPUtils<tStringObj>::RemoveProperties(TXMPMeta<tStringObj>* ioXMPObj,
                                             XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName,
                                             XMP_OptionBits inOptions) {
  if (!ioXMPObj) throw XMP_Error(XMPToolkit::kErrBadParam, "Null output SXMPMeta pointer");
  Invoke([&](ResultRecord* r) {
    XMPToolkit::Utils_RemoveProperties(ioXMPObj->GetInternalRef(), inSchemaNS, inPropName,
                                       inOptions, r);
  });
}

template class TXMPUtils<std::string>;
