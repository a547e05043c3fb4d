#include "Metadata/TXMPMeta.h"

using XMPLayer::CopyText;
using XMPLayer::Found;
using XMPLayer::Invoke;
using XMPToolkit::ResultRecord;

namespace {

// Copies a found text answer, then lets the tree's storage go.
template <class tStringObj>
void TakeText(__XMPMeta__* inRef, tStringObj* outValue, XMP_StringPtr inText,
              XMP_StringLen inLength) {
  XMPLayer::ReleaseOnExit release([inRef](ResultRecord* r) { XMPToolkit::Meta_Unlock(inRef, r); });
  CopyText(outValue, inText, inLength);
}

}  // namespace

template <class tStringObj>
bool TXMPMeta<tStringObj>::Initialize() {
  return Found(Invoke([](ResultRecord* r) { XMPToolkit::Meta_Initialize(0, 0, r); }));
}

template <class tStringObj>
void TXMPMeta<tStringObj>::Terminate() {
  Invoke([](ResultRecord* r) { XMPToolkit::Meta_Terminate(r); });
}

template <class tStringObj>
bool TXMPMeta<tStringObj>::RegisterNamespace(XMP_StringPtr inNamespaceURI,
                                             XMP_StringPtr inSuggestedPrefix,
                                             tStringObj* outRegisteredPrefix) {
  XMP_StringPtr prefix = nullptr;
  XMP_StringLen length = 0;
  ResultRecord result = Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_RegisterNamespace(inNamespaceURI, inSuggestedPrefix, &prefix, &length, r);
  });
  XMPLayer::ReleaseOnExit release([](ResultRecord* r) { XMPToolkit::Utils_Unlock(r); });
  CopyText(outRegisteredPrefix, prefix, length);
  return Found(result);
}

template <class tStringObj>
TXMPMeta<tStringObj>::TXMPMeta() {
  ResultRecord result = Invoke([](ResultRecord* r) { XMPToolkit::Meta_Create(r); });
  mRef = static_cast<__XMPMeta__*>(result.mPtrResult);
}

template <class tStringObj>
TXMPMeta<tStringObj>::TXMPMeta(__XMPMeta__* inXMPRef) : mRef(inXMPRef) {
  Invoke([this](ResultRecord* r) { XMPToolkit::Meta_IncrementRef(mRef, r); });
}

// When parsing throws, the destructor drops the fresh reference: the delegated constructor
// had completed.
template <class tStringObj>
TXMPMeta<tStringObj>::TXMPMeta(XMP_StringPtr inBuffer, XMP_StringLen inLength) : TXMPMeta() {
  Invoke(
      [&](ResultRecord* r) { XMPToolkit::Meta_ParseFromBuffer(mRef, inBuffer, inLength, 0, r); });
}

template <class tStringObj>
TXMPMeta<tStringObj>::TXMPMeta(const TXMPMeta& inOriginal) : mRef(inOriginal.mRef) {
  Invoke([this](ResultRecord* r) { XMPToolkit::Meta_IncrementRef(mRef, r); });
}

template <class tStringObj>
TXMPMeta<tStringObj>& TXMPMeta<tStringObj>::operator=(const TXMPMeta& inOther) {
  __XMPMeta__* old = mRef;
  Invoke([&](ResultRecord* r) { XMPToolkit::Meta_IncrementRef(inOther.mRef, r); });
  mRef = inOther.mRef;
  Invoke([old](ResultRecord* r) { XMPToolkit::Meta_DecrementRef(old, r); });
  return *this;
}

template <class tStringObj>
TXMPMeta<tStringObj>::~TXMPMeta() {
  ResultRecord ignored;
  XMPToolkit::Meta_DecrementRef(mRef, &ignored);
  mRef = nullptr;
}

template <class tStringObj>
bool TXMPMeta<tStringObj>::GetProperty(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName,
                                       tStringObj* outValue, XMP_OptionBits* outOptions) const {
  XMP_StringPtr value = nullptr;
  XMP_StringLen length = 0;
  ResultRecord result = Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_GetProperty(mRef, inSchemaNS, inPropName, &value, &length, outOptions, r);
  });
  if (!Found(result)) return false;
  TakeText(mRef, outValue, value, length);
  return true;
}

template <class tStringObj>
void TXMPMeta<tStringObj>::SetProperty(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName,
                                       const tStringObj& inValue, XMP_OptionBits inOptions) {
  Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_SetProperty(mRef, inSchemaNS, inPropName, inValue.data(), inValue.size(),
                                 inOptions, r);
  });
}

template <class tStringObj>
bool TXMPMeta<tStringObj>::GetStructField(XMP_StringPtr inSchemaNS, XMP_StringPtr inStructName,
                                          XMP_StringPtr inFieldNS, XMP_StringPtr inFieldName,
                                          tStringObj* outValue, XMP_OptionBits* outOptions) const {
  XMP_StringPtr value = nullptr;
  XMP_StringLen length = 0;
  ResultRecord result = Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_GetStructField(mRef, inSchemaNS, inStructName, inFieldNS, inFieldName, &value,
                                    &length, outOptions, r);
  });
  if (!Found(result)) return false;
  TakeText(mRef, outValue, value, length);
  return true;
}

template <class tStringObj>
void TXMPMeta<tStringObj>::SetStructField(XMP_StringPtr inSchemaNS, XMP_StringPtr inStructName,
                                          XMP_StringPtr inFieldNS, XMP_StringPtr inFieldName,
                                          const tStringObj& inValue, XMP_OptionBits inOptions) {
  Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_SetStructField(mRef, inSchemaNS, inStructName, inFieldNS, inFieldName,
                                    inValue.data(), inValue.size(), inOptions, r);
  });
}

template <class tStringObj>
bool TXMPMeta<tStringObj>::GetProperty_Bool(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName,
                                            bool* outValue, XMP_OptionBits* outOptions) const {
  return Found(Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_GetProperty_Bool(mRef, inSchemaNS, inPropName, outValue, outOptions, r);
  }));
}

template <class tStringObj>
bool TXMPMeta<tStringObj>::GetProperty_Int(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName,
                                           XMP_Int32* outValue, XMP_OptionBits* outOptions) const {
  return Found(Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_GetProperty_Int(mRef, inSchemaNS, inPropName, outValue, outOptions, r);
  }));
}

template <class tStringObj>
bool TXMPMeta<tStringObj>::GetProperty_Float(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName,
                                             double* outValue, XMP_OptionBits* outOptions) const {
  return Found(Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_GetProperty_Float(mRef, inSchemaNS, inPropName, outValue, outOptions, r);
  }));
}

template <class tStringObj>
void TXMPMeta<tStringObj>::SetProperty_Int(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName,
                                           XMP_Int32 inValue, XMP_OptionBits inOptions) {
  Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_SetProperty_Int(mRef, inSchemaNS, inPropName, inValue, inOptions, r);
  });
}

template <class tStringObj>
void TXMPMeta<tStringObj>::SetProperty_Float(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName,
                                             double inValue, XMP_OptionBits inOptions) {
  Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_SetProperty_Float(mRef, inSchemaNS, inPropName, inValue, inOptions, r);
  });
}

template <class tStringObj>
bool TXMPMeta<tStringObj>::GetLocalizedText(XMP_StringPtr inSchemaNS, XMP_StringPtr inAltTextName,
                                            XMP_StringPtr inGenericLang,
                                            XMP_StringPtr inSpecificLang, tStringObj* outActualLang,
                                            tStringObj* outItemValue,
                                            XMP_OptionBits* outOptions) const {
  XMP_StringPtr language = nullptr, value = nullptr;
  XMP_StringLen languageLength = 0, valueLength = 0;
  ResultRecord result = Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_GetLocalizedText(mRef, inSchemaNS, inAltTextName, inGenericLang,
                                      inSpecificLang, &language, &languageLength, &value,
                                      &valueLength, outOptions, r);
  });
  if (!Found(result)) return false;
  XMPLayer::ReleaseOnExit release([this](ResultRecord* r) { XMPToolkit::Meta_Unlock(mRef, r); });
  CopyText(outActualLang, language, languageLength);
  CopyText(outItemValue, value, valueLength);
  return true;
}

template <class tStringObj>
void TXMPMeta<tStringObj>::SetLocalizedText(XMP_StringPtr inSchemaNS, XMP_StringPtr inAltTextName,
                                            XMP_StringPtr inGenericLang,
                                            XMP_StringPtr inSpecificLang,
                                            const tStringObj& inItemValue,
                                            XMP_OptionBits inOptions) {
  Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_SetLocalizedText(mRef, inSchemaNS, inAltTextName, inGenericLang,
                                      inSpecificLang, inItemValue.data(), inItemValue.size(),
                                      inOptions, r);
  });
}

template <class tStringObj>
void TXMPMeta<tStringObj>::SerializeToBuffer(tStringObj* outPacket, XMP_OptionBits inOptions,
                                             uint32_t inPadding, XMP_StringPtr inNewline,
                                             XMP_StringPtr inIndent, int32_t inBaseIndent) const {
  XMP_StringPtr packet = nullptr;
  XMP_StringLen length = 0;
  Invoke([&](ResultRecord* r) {
    XMPToolkit::Meta_SerializeToBuffer(mRef, inOptions, inPadding, inNewline, inIndent,
                                       inBaseIndent, &packet, &length, r);
  });
  TakeText(mRef, outPacket, packet, length);
}

template <class tStringObj>
void TXMPMeta<tStringObj>::SerializeToBuffer(tStringObj* outPacket, XMP_OptionBits inOptions,
                                             uint32_t inPadding) const {
  SerializeToBuffer(outPacket, inOptions, inPadding, "", "", 0);
}

template class TXMPMeta<std::string>;

namespace XMPSchema {

XMP_StringPtr XMPBasic() { return XMPToolkit::StandardNamespaceURI("xmp"); }
XMP_StringPtr MediaManagement() { return XMPToolkit::StandardNamespaceURI("xmpMM"); }
XMP_StringPtr DynamicMedia() { return XMPToolkit::StandardNamespaceURI("xmpDM"); }
XMP_StringPtr Dimensions() { return XMPToolkit::StandardNamespaceURI("stDim"); }
XMP_StringPtr DublinCore() { return XMPToolkit::StandardNamespaceURI("dc"); }

}  // namespace XMPSchema
