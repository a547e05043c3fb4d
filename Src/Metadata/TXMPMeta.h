#pragma once
// One counted reference to an XMP metadata tree of the toolkit. All text is UTF-8. Objects
// are not shared between threads; copies share the tree.

#include <string>

#include "Metadata/XMP_Error.h"

template <class tStringObj>
class TXMPMeta {
 public:
  // Start and stop the core; true when it started.
  static bool Initialize();
  static void Terminate();
  // The answer is true when the suggested prefix was taken.
  static bool RegisterNamespace(XMP_StringPtr inNamespaceURI, XMP_StringPtr inSuggestedPrefix,
                                tStringObj* outRegisteredPrefix);

  TXMPMeta();
  explicit TXMPMeta(__XMPMeta__* inXMPRef);
  // A packet that does not parse throws, and no reference stays behind.
  TXMPMeta(XMP_StringPtr inBuffer, XMP_StringLen inLength);
  TXMPMeta(const TXMPMeta& inOriginal);
  TXMPMeta& operator=(const TXMPMeta& inOther);
  virtual ~TXMPMeta();

  // Look-ups answer whether the property is present; outputs may be null.
  bool GetProperty(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName, tStringObj* outValue,
                   XMP_OptionBits* outOptions) const;
  void SetProperty(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName, const tStringObj& inValue,
                   XMP_OptionBits inOptions = 0);
  bool GetStructField(XMP_StringPtr inSchemaNS, XMP_StringPtr inStructName, XMP_StringPtr inFieldNS,
                      XMP_StringPtr inFieldName, tStringObj* outValue,
                      XMP_OptionBits* outOptions) const;
  void SetStructField(XMP_StringPtr inSchemaNS, XMP_StringPtr inStructName, XMP_StringPtr inFieldNS,
                      XMP_StringPtr inFieldName, const tStringObj& inValue,
                      XMP_OptionBits inOptions = 0);

  // The value output is written only when the property is present.
  bool GetProperty_Bool(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName, bool* outValue,
                        XMP_OptionBits* outOptions) const;
  bool GetProperty_Int(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName, XMP_Int32* outValue,
                       XMP_OptionBits* outOptions) const;
  bool GetProperty_Float(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName, double* outValue,
                         XMP_OptionBits* outOptions) const;
  void SetProperty_Int(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName, XMP_Int32 inValue,
                       XMP_OptionBits inOptions = 0);
  void SetProperty_Float(XMP_StringPtr inSchemaNS, XMP_StringPtr inPropName, double inValue,
                         XMP_OptionBits inOptions = 0);

  bool GetLocalizedText(XMP_StringPtr inSchemaNS, XMP_StringPtr inAltTextName,
                        XMP_StringPtr inGenericLang, XMP_StringPtr inSpecificLang,
                        tStringObj* outActualLang, tStringObj* outItemValue,
                        XMP_OptionBits* outOptions) const;
  void SetLocalizedText(XMP_StringPtr inSchemaNS, XMP_StringPtr inAltTextName,
                        XMP_StringPtr inGenericLang, XMP_StringPtr inSpecificLang,
                        const tStringObj& inItemValue, XMP_OptionBits inOptions = 0);

  void SerializeToBuffer(tStringObj* outPacket, XMP_OptionBits inOptions, uint32_t inPadding,
                         XMP_StringPtr inNewline, XMP_StringPtr inIndent,
                         int32_t inBaseIndent) const;
  void SerializeToBuffer(tStringObj* outPacket, XMP_OptionBits inOptions = 0,
                         uint32_t inPadding = 0) const;

  __XMPMeta__* GetInternalRef() const { return mRef; }

 private:
  __XMPMeta__* mRef = nullptr;
};

using SXMPMeta = TXMPMeta<std::string>;

// The published schemas the host reads and writes, by the URIs the toolkit registers for
// them; empty until the toolkit is initialised.
namespace XMPSchema {
XMP_StringPtr XMPBasic();         // "xmp": CreateDate, CreatorTool, MetadataDate
XMP_StringPtr MediaManagement();  // "xmpMM": DocumentID, InstanceID, History
XMP_StringPtr DynamicMedia();     // "xmpDM"
XMP_StringPtr Dimensions();       // "stDim": the Dimensions structure type
XMP_StringPtr DublinCore();       // "dc"
}  // namespace XMPSchema
