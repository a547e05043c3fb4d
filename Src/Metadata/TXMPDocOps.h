#pragma once
// One counted reference to a document-operations object of the toolkit: document and
// instance IDs and the change IDs of document parts ("/metadata", "/content") of the tree it
// is attached to.

#include "Metadata/TXMPMeta.h"

template <class tStringObj>
class TXMPDocOps {
 public:
  // The application named in the history events that saves write.
  static void SetAppName(XMP_StringPtr inAppName);

  TXMPDocOps();
  TXMPDocOps(const TXMPDocOps&) = delete;
  TXMPDocOps& operator=(const TXMPDocOps&) = delete;
  virtual ~TXMPDocOps();

  // Attaches to a tree. A file modification time later than the tree's metadata date notes a
  // change of "/content".
  void OpenXMP(TXMPMeta<tStringObj>* ioXMPObj, XMP_StringPtr inMimeType, XMP_StringPtr inFilePath,
               const XMP_DateTime* inFileModTime, XMP_OptionBits inOptions);
  void OpenXMP(TXMPMeta<tStringObj>* ioXMPObj, XMP_StringPtr inMimeType, XMP_StringPtr inFilePath,
               XMP_OptionBits inOptions);
  void OpenXMP(TXMPMeta<tStringObj>* ioXMPObj, XMP_StringPtr inMimeType,
               XMP_OptionBits inOptions = 0);

  void NoteChange(XMP_StringPtr inPartName);
  // Afterwards the tree holds a document ID and a change ID for every part noted as changed.
  void PrepareForSave(XMP_StringPtr inMimeType, XMP_OptionBits inOptions = 0);
  // False for a null output (without asking the toolkit), and for a part changed since the
  // last save.
  bool GetPartChangeID(XMP_StringPtr inPartName, tStringObj* outChangeID) const;
  bool EnsureIDsExist(XMP_OptionBits inOptions = 0);
  // True while noted changes wait for PrepareForSave.
  bool IsDirty() const;

 private:
  __XMPDocOps__* mRef = nullptr;
};

using SXMPDocOps = TXMPDocOps<std::string>;
