#include "Metadata/TXMPFiles.h"

#include "Metadata/TXMPUtils.h"

using XMPLayer::CopyText;
using XMPLayer::Found;
using XMPLayer::Invoke;
using XMPToolkit::ResultRecord;

template <class tStringObj>
bool TXMPFiles<tStringObj>::Initialize(XMP_OptionBits inOptions) {
  return Found(Invoke([&](ResultRecord* r) { XMPToolkit::Files_Initialize(inOptions, r); }));
}

template <class tStringObj>
void TXMPFiles<tStringObj>::Terminate() {
  Invoke([](ResultRecord* r) { XMPToolkit::Files_Terminate(r); });
}

template <class tStringObj>
XMP_FileFormat TXMPFiles<tStringObj>::CheckFileFormat(XMP_StringPtr inFilePath) {
  return XMP_FileFormat(Invoke([&](ResultRecord* r) {
                          XMPToolkit::Files_CheckFileFormat(inFilePath, r);
                        }).mInt32Result);
}

template <class tStringObj>
bool TXMPFiles<tStringObj>::GetFormatInfo(XMP_FileFormat inFormat,
                                          XMP_OptionBits* outHandlerFlags) {
  return Found(Invoke(
      [&](ResultRecord* r) { XMPToolkit::Files_GetFormatInfo(inFormat, outHandlerFlags, r); }));
}

template <class tStringObj>
TXMPFiles<tStringObj>::TXMPFiles() {
  ResultRecord result = Invoke([](ResultRecord* r) { XMPToolkit::Files_Create(r); });
  mRef = static_cast<__XMPFiles__*>(result.mPtrResult);
}

// When opening throws, the destructor drops the reference: the delegated constructor had
// completed.
template <class tStringObj>
TXMPFiles<tStringObj>::TXMPFiles(XMP_StringPtr inFilePath, XMP_FileFormat inFormat,
                                 XMP_OptionBits inOpenFlags)
    : TXMPFiles() {
  if (!OpenFile(inFilePath, inFormat, inOpenFlags))
    throw XMP_Error(XMPToolkit::kErrNoFileHandler, "OpenFile returned false");
}

template <class tStringObj>
TXMPFiles<tStringObj>::~TXMPFiles() {
  ResultRecord ignored;
  XMPToolkit::Files_DecrementRef(mRef, &ignored);
  mRef = nullptr;
}

template <class tStringObj>
bool TXMPFiles<tStringObj>::OpenFile(XMP_StringPtr inFilePath, XMP_FileFormat inFormat,
                                     XMP_OptionBits inOpenFlags) {
  return Found(Invoke([&](ResultRecord* r) {
    XMPToolkit::Files_OpenFile(mRef, inFilePath, inFormat, inOpenFlags, r);
  }));
}

template <class tStringObj>
void TXMPFiles<tStringObj>::CloseFile(XMP_OptionBits inCloseFlags) {
  Invoke([&](ResultRecord* r) { XMPToolkit::Files_CloseFile(mRef, inCloseFlags, r); });
}

template <class tStringObj>
bool TXMPFiles<tStringObj>::GetFileInfo(tStringObj* outFilePath, XMP_OptionBits* outOpenFlags,
                                        XMP_FileFormat* outFormat,
                                        XMP_OptionBits* outHandlerFlags) {
  XMP_StringPtr path = nullptr;
  XMP_StringLen length = 0;
  ResultRecord result = Invoke([&](ResultRecord* r) {
    XMPToolkit::Files_GetFileInfo(mRef, &path, &length, outOpenFlags, outFormat, outHandlerFlags,
                                  r);
  });
  if (!Found(result)) return false;
  XMPLayer::ReleaseOnExit release([this](ResultRecord* r) { XMPToolkit::Files_Unlock(mRef, r); });
  CopyText(outFilePath, path, length);
  return true;
}

template <class tStringObj>
bool TXMPFiles<tStringObj>::GetXMP(TXMPMeta<tStringObj>* ioXMPObj, tStringObj* outXMPPacket,
                                   XMP_PacketInfo* outPacketInfo) {
  if (ioXMPObj)
    TXMPUtils<tStringObj>::RemoveProperties(ioXMPObj, "", "", XMPToolkit::kRemoveAllProperties);
  XMP_StringPtr packet = nullptr;
  XMP_StringLen length = 0;
  ResultRecord result = Invoke([&](ResultRecord* r) {
    XMPToolkit::Files_GetXMP(mRef, ioXMPObj ? ioXMPObj->GetInternalRef() : nullptr, &packet,
                             &length, outPacketInfo, r);
  });
  if (!Found(result)) return false;
  XMPLayer::ReleaseOnExit release([this](ResultRecord* r) { XMPToolkit::Files_Unlock(mRef, r); });
  CopyText(outXMPPacket, packet, length);
  return true;
}

template <class tStringObj>
void TXMPFiles<tStringObj>::PutXMP(const TXMPMeta<tStringObj>& inXMPObj) {
  Invoke([&](ResultRecord* r) { XMPToolkit::Files_PutXMP(mRef, inXMPObj.GetInternalRef(), r); });
}

template class TXMPFiles<std::string>;
