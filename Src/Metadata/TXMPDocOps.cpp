#include "Metadata/TXMPDocOps.h"

using XMPLayer::CopyText;
using XMPLayer::Found;
using XMPLayer::Invoke;
using XMPToolkit::ResultRecord;

template <class tStringObj>
void TXMPDocOps<tStringObj>::SetAppName(XMP_StringPtr inAppName) {
  Invoke([&](ResultRecord* r) { XMPToolkit::DocOps_SetAppName(inAppName, r); });
}

template <class tStringObj>
TXMPDocOps<tStringObj>::TXMPDocOps() {
  ResultRecord result = Invoke([](ResultRecord* r) { XMPToolkit::DocOps_Create(r); });
  mRef = static_cast<__XMPDocOps__*>(result.mPtrResult);
}

template <class tStringObj>
TXMPDocOps<tStringObj>::~TXMPDocOps() {
  ResultRecord ignored;
  XMPToolkit::DocOps_DecrementRef(mRef, &ignored);
  mRef = nullptr;
}

template <class tStringObj>
void TXMPDocOps<tStringObj>::OpenXMP(TXMPMeta<tStringObj>* ioXMPObj, XMP_StringPtr inMimeType,
                                     XMP_StringPtr inFilePath, const XMP_DateTime* inFileModTime,
                                     XMP_OptionBits inOptions) {
  Invoke([&](ResultRecord* r) {
    XMPToolkit::DocOps_OpenXMP(mRef, ioXMPObj ? ioXMPObj->GetInternalRef() : nullptr, inMimeType,
                               inFilePath, inFileModTime, inOptions, r);
  });
}

template <class tStringObj>
void TXMPDocOps<tStringObj>::OpenXMP(TXMPMeta<tStringObj>* ioXMPObj, XMP_StringPtr inMimeType,
                                     XMP_StringPtr inFilePath, XMP_OptionBits inOptions) {
  OpenXMP(ioXMPObj, inMimeType, inFilePath, nullptr, inOptions);
}

template <class tStringObj>
void TXMPDocOps<tStringObj>::OpenXMP(TXMPMeta<tStringObj>* ioXMPObj, XMP_StringPtr inMimeType,
                                     XMP_OptionBits inOptions) {
  OpenXMP(ioXMPObj, inMimeType, nullptr, nullptr, inOptions);
}

template <class tStringObj>
void TXMPDocOps<tStringObj>::NoteChange(XMP_StringPtr inPartName) {
  Invoke([&](ResultRecord* r) { XMPToolkit::DocOps_NoteChange(mRef, inPartName, r); });
}

template <class tStringObj>
void TXMPDocOps<tStringObj>::PrepareForSave(XMP_StringPtr inMimeType, XMP_OptionBits inOptions) {
  Invoke(
      [&](ResultRecord* r) { XMPToolkit::DocOps_PrepareForSave(mRef, inMimeType, inOptions, r); });
}

template <class tStringObj>
bool TXMPDocOps<tStringObj>::GetPartChangeID(XMP_StringPtr inPartName,
                                             tStringObj* outChangeID) const {
  if (!outChangeID) return false;
  XMP_StringPtr id = nullptr;
  XMP_StringLen length = 0;
  ResultRecord result = Invoke([&](ResultRecord* r) {
    XMPToolkit::DocOps_GetPartChangeID(mRef, inPartName, &id, &length, r);
  });
  if (!Found(result)) return false;
  XMPLayer::ReleaseOnExit release([this](ResultRecord* r) { XMPToolkit::DocOps_Unlock(mRef, r); });
  CopyText(outChangeID, id, length);
  return true;
}

template <class tStringObj>
bool TXMPDocOps<tStringObj>::EnsureIDsExist(XMP_OptionBits inOptions) {
  return Found(
      Invoke([&](ResultRecord* r) { XMPToolkit::DocOps_EnsureIDsExist(mRef, inOptions, r); }));
}

template <class tStringObj>
bool TXMPDocOps<tStringObj>::IsDirty() const {
  return Found(Invoke([&](ResultRecord* r) { XMPToolkit::DocOps_IsDirty(mRef, r); }));
}

template class TXMPDocOps<std::string>;
