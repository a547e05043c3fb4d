#pragma once
// One counted reference to a file object of the toolkit's file handlers: finds the XMP packet
// inside a media file or sidecar, and rewrites it. Paths are UTF-8.

#include "Metadata/TXMPMeta.h"

template <class tStringObj>
class TXMPFiles {
 public:
  // The file handlers start only after the core did.
  static bool Initialize(XMP_OptionBits inOptions = 0);
  static void Terminate();
  // XMPToolkit::kUnknownFileFormat when no handler knows the file.
  static XMP_FileFormat CheckFileFormat(XMP_StringPtr inFilePath);
  static bool GetFormatInfo(XMP_FileFormat inFormat, XMP_OptionBits* outHandlerFlags = nullptr);

  TXMPFiles();
  // Opens the file; throws 109 "OpenFile returned false" when it did not open.
  TXMPFiles(XMP_StringPtr inFilePath, XMP_FileFormat inFormat = XMPToolkit::kUnknownFileFormat,
            XMP_OptionBits inOpenFlags = 0);
  TXMPFiles(const TXMPFiles&) = delete;
  TXMPFiles& operator=(const TXMPFiles&) = delete;
  virtual ~TXMPFiles();

  bool OpenFile(XMP_StringPtr inFilePath, XMP_FileFormat inFormat = XMPToolkit::kUnknownFileFormat,
                XMP_OptionBits inOpenFlags = 0);
  // Writes what was put when the file was opened for update.
  void CloseFile(XMP_OptionBits inCloseFlags = 0);
  bool GetFileInfo(tStringObj* outFilePath = nullptr, XMP_OptionBits* outOpenFlags = nullptr,
                   XMP_FileFormat* outFormat = nullptr, XMP_OptionBits* outHandlerFlags = nullptr);
  // A target is emptied first, then receives the file's XMP.
  bool GetXMP(TXMPMeta<tStringObj>* ioXMPObj = nullptr, tStringObj* outXMPPacket = nullptr,
              XMP_PacketInfo* outPacketInfo = nullptr);
  void PutXMP(const TXMPMeta<tStringObj>& inXMPObj);

 private:
  __XMPFiles__* mRef = nullptr;
};

using SXMPFiles = TXMPFiles<std::string>;
