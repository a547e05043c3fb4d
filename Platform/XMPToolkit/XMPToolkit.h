#pragma once
// Entry points of the XMP toolkit: the metadata core (trees, parsing, serialising, properties,
// namespaces, dates), the document operations and the file handlers. Every entry point takes a
// result record as its last argument and never throws: on failure it sets the record's error
// message (never null then) and puts the error number into the 32-bit result.
//
// Text answers come back as (pointer, length) into storage the toolkit keeps for the calling
// thread; it stays valid until the caller releases it with the matching unlock entry point.
// Objects are counted: a create entry point hands out the first reference.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Opaque toolkit objects.
struct __XMPMeta__;
struct __XMPFiles__;
struct __XMPDocOps__;

using XMP_OptionBits = uint32_t;
using XMP_FileFormat = uint32_t;
using XMP_Int32 = int32_t;
using XMP_StringPtr = const char*;
using XMP_StringLen = size_t;

// A date and time: zone sign -1 (west of UTC), 0 (UTC) or +1 (east).
struct XMP_DateTime {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t tzSign = 0;
  int32_t tzHour = 0;
  int32_t tzMinute = 0;
  int32_t nanoSecond = 0;
};

// Where a file's packet lies: offset and length -1 when unknown.
struct XMP_PacketInfo {
  int64_t offset = -1;
  int32_t length = -1;
  int32_t padSize = 0;
  uint8_t charForm = 0;
  bool writeable = false;
  bool hasWrapper = false;
  uint8_t pad = 0;
};

namespace XMPToolkit {

// What every entry point fills.
struct ResultRecord {
  const char* mErrMessage = nullptr;
  void* mPtrResult = nullptr;
  double mFloatResult = 0;
  uint64_t mInt64Result = 0;
  uint32_t mInt32Result = 0;
};

// Error numbers.
enum : int32_t {
  kErrUnknown = 0,
  kErrUnavailable = 2,  // the toolkit is not initialised
  kErrBadObject = 3,
  kErrBadParam = 4,
  kErrBadValue = 5,
  kErrInternalFailure = 9,
  kErrExternalFailure = 11,
  kErrStdException = 13,
  kErrUnknownException = 14,
  kErrNoMemory = 15,
  kErrBadSchema = 101,
  kErrBadXPath = 102,
  kErrBadOptions = 103,
  kErrBadParse = 106,
  kErrBadFileFormat = 108,
  kErrNoFileHandler = 109,
  kErrBadXML = 201,
  kErrBadXMP = 203,
  kErrBadUnicode = 205,
  kErrFilePermission = 301,
  kErrFileIO = 302,
};

// Formats, open and close flags, handler flags.
constexpr XMP_FileFormat kUnknownFileFormat = 0x20202020;     // "    ": let the toolkit choose
constexpr XMP_FileFormat kXMPSidecarFileFormat = 0x584D5020;  // "XMP ": a ".xmp" sidecar
constexpr XMP_OptionBits kOpenForRead = 0x01;
constexpr XMP_OptionBits kOpenForUpdate = 0x02;
constexpr XMP_OptionBits kOpenUseSmartHandler = 0x20;
constexpr XMP_OptionBits kOpenRepairFile = 0x100;  // update even when the present XMP is unreadable
constexpr XMP_OptionBits kCloseSafeUpdate = 0x01;  // write a copy, then replace the file with it
constexpr XMP_OptionBits kHandlerCanInjectXMP = 0x01;
constexpr XMP_OptionBits kHandlerCanExpand = 0x02;
constexpr XMP_OptionBits kHandlerCanRewrite = 0x04;
constexpr XMP_OptionBits kHandlerAllowsOnlyXMP = 0x20;
constexpr XMP_OptionBits kHandlerAllowSafeUpdate = 0x200;
// Removing properties: also the internal ones, and every schema when none is named.
constexpr XMP_OptionBits kRemoveAllProperties = 0x01;

// ---- core
void Meta_Initialize(XMP_OptionBits inOptions, XMP_OptionBits inReserved, ResultRecord* outResult);
void Meta_Terminate(ResultRecord* outResult);
void Meta_RegisterNamespace(XMP_StringPtr inURI, XMP_StringPtr inSuggestedPrefix,
                            XMP_StringPtr* outRegisteredPrefix, XMP_StringLen* outLength,
                            ResultRecord* outResult);
void Meta_Create(ResultRecord* outResult);  // the new reference in mPtrResult
void Meta_IncrementRef(__XMPMeta__* inMeta, ResultRecord* outResult);
void Meta_DecrementRef(__XMPMeta__* inMeta, ResultRecord* outResult);
void Meta_Unlock(__XMPMeta__* inMeta, ResultRecord* outResult);
// All or nothing: a buffer that does not parse leaves the tree as it was. An empty buffer is
// an empty tree.
void Meta_ParseFromBuffer(__XMPMeta__* inMeta, const char* inBuffer, size_t inLength,
                          XMP_OptionBits inOptions, ResultRecord* outResult);
void Meta_SerializeToBuffer(__XMPMeta__* inMeta, XMP_OptionBits inOptions, uint32_t inPadding,
                            XMP_StringPtr inNewline, XMP_StringPtr inIndent, int32_t inBaseIndent,
                            XMP_StringPtr* outPacket, XMP_StringLen* outLength,
                            ResultRecord* outResult);
// Look-ups answer found (1) or not (0) in mInt32Result; outputs are written only when found.
void Meta_GetProperty(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                      XMP_StringPtr* outValue, XMP_StringLen* outLength, XMP_OptionBits* outOptions,
                      ResultRecord* outResult);
void Meta_SetProperty(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                      const char* inValue, size_t inLength, XMP_OptionBits inOptions,
                      ResultRecord* outResult);
void Meta_GetStructField(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inStructName,
                         XMP_StringPtr inFieldSchema, XMP_StringPtr inFieldName,
                         XMP_StringPtr* outValue, XMP_StringLen* outLength,
                         XMP_OptionBits* outOptions, ResultRecord* outResult);
void Meta_SetStructField(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inStructName,
                         XMP_StringPtr inFieldSchema, XMP_StringPtr inFieldName,
                         const char* inValue, size_t inLength, XMP_OptionBits inOptions,
                         ResultRecord* outResult);
// Typed forms: numbers are written and read in the classic notation whatever the process
// locale; booleans as "True" and "False".
void Meta_GetProperty_Bool(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                           bool* outValue, XMP_OptionBits* outOptions, ResultRecord* outResult);
void Meta_GetProperty_Int(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                          XMP_Int32* outValue, XMP_OptionBits* outOptions, ResultRecord* outResult);
void Meta_GetProperty_Float(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                            double* outValue, XMP_OptionBits* outOptions, ResultRecord* outResult);
void Meta_SetProperty_Int(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                          XMP_Int32 inValue, XMP_OptionBits inOptions, ResultRecord* outResult);
void Meta_SetProperty_Float(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                            double inValue, XMP_OptionBits inOptions, ResultRecord* outResult);
void Meta_GetLocalizedText(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inAltName,
                           XMP_StringPtr inGenericLang, XMP_StringPtr inSpecificLang,
                           XMP_StringPtr* outActualLang, XMP_StringLen* outLangLength,
                           XMP_StringPtr* outValue, XMP_StringLen* outValueLength,
                           XMP_OptionBits* outOptions, ResultRecord* outResult);
void Meta_SetLocalizedText(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inAltName,
                           XMP_StringPtr inGenericLang, XMP_StringPtr inSpecificLang,
                           const char* inValue, size_t inLength, XMP_OptionBits inOptions,
                           ResultRecord* outResult);

// ---- utilities
void Utils_Unlock(ResultRecord* outResult);
// "prefix:struct/prefix:field"; both namespaces must be registered.
void Utils_ComposeStructFieldPath(XMP_StringPtr inSchema, XMP_StringPtr inStructName,
                                  XMP_StringPtr inFieldSchema, XMP_StringPtr inFieldName,
                                  XMP_StringPtr* outPath, XMP_StringLen* outLength,
                                  ResultRecord* outResult);
void Utils_ConvertFromDate(const XMP_DateTime* inDate, XMP_StringPtr* outText,
                           XMP_StringLen* outLength, ResultRecord* outResult);
void Utils_ConvertToDate(XMP_StringPtr inText, XMP_DateTime* outDate, ResultRecord* outResult);
void Utils_CurrentDateTime(XMP_DateTime* outDate, ResultRecord* outResult);
// -1, 0 or +1 in mInt32Result (as a signed value): +1 when the left date is later.
void Utils_CompareDateTime(const XMP_DateTime* inLeft, const XMP_DateTime* inRight,
                           ResultRecord* outResult);
void Utils_RemoveProperties(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                            XMP_OptionBits inOptions, ResultRecord* outResult);

// ---- document operations
void DocOps_SetAppName(XMP_StringPtr inAppName, ResultRecord* outResult);
void DocOps_Create(ResultRecord* outResult);
void DocOps_IncrementRef(__XMPDocOps__* inDoc, ResultRecord* outResult);
void DocOps_DecrementRef(__XMPDocOps__* inDoc, ResultRecord* outResult);
void DocOps_Unlock(__XMPDocOps__* inDoc, ResultRecord* outResult);
// Attaches to a tree (holding a reference to it). A modification date later than the tree's
// metadata date notes a change of the content.
void DocOps_OpenXMP(__XMPDocOps__* inDoc, __XMPMeta__* inMeta, XMP_StringPtr inMimeType,
                    XMP_StringPtr inFilePath, const XMP_DateTime* inFileModTime,
                    XMP_OptionBits inOptions, ResultRecord* outResult);
void DocOps_NoteChange(__XMPDocOps__* inDoc, XMP_StringPtr inPartName, ResultRecord* outResult);
// Writes the document ID, a new instance ID, a history event naming the changed parts and the
// metadata date; the document is clean afterwards.
void DocOps_PrepareForSave(__XMPDocOps__* inDoc, XMP_StringPtr inMimeType, XMP_OptionBits inOptions,
                           ResultRecord* outResult);
// Found when a saved event covers the part and no unsaved change does.
void DocOps_GetPartChangeID(__XMPDocOps__* inDoc, XMP_StringPtr inPartName,
                            XMP_StringPtr* outChangeID, XMP_StringLen* outLength,
                            ResultRecord* outResult);
void DocOps_EnsureIDsExist(__XMPDocOps__* inDoc, XMP_OptionBits inOptions, ResultRecord* outResult);
void DocOps_IsDirty(__XMPDocOps__* inDoc, ResultRecord* outResult);

// ---- file handlers
void Files_Initialize(XMP_OptionBits inOptions, ResultRecord* outResult);
void Files_Terminate(ResultRecord* outResult);
void Files_CheckFileFormat(XMP_StringPtr inPath, ResultRecord* outResult);
void Files_GetFormatInfo(XMP_FileFormat inFormat, XMP_OptionBits* outHandlerFlags,
                         ResultRecord* outResult);
void Files_Create(ResultRecord* outResult);
void Files_IncrementRef(__XMPFiles__* inFiles, ResultRecord* outResult);
void Files_DecrementRef(__XMPFiles__* inFiles, ResultRecord* outResult);
void Files_Unlock(__XMPFiles__* inFiles, ResultRecord* outResult);
// Opening for update first reads the file: a file that cannot be read, or whose XMP does not
// parse (unless kOpenRepairFile), is not opened.
void Files_OpenFile(__XMPFiles__* inFiles, XMP_StringPtr inPath, XMP_FileFormat inFormat,
                    XMP_OptionBits inOpenFlags, ResultRecord* outResult);
// Writes the XMP put since opening; releasing an open object without closing writes nothing.
void Files_CloseFile(__XMPFiles__* inFiles, XMP_OptionBits inCloseFlags, ResultRecord* outResult);
void Files_GetFileInfo(__XMPFiles__* inFiles, XMP_StringPtr* outPath, XMP_StringLen* outLength,
                       XMP_OptionBits* outOpenFlags, XMP_FileFormat* outFormat,
                       XMP_OptionBits* outHandlerFlags, ResultRecord* outResult);
// The file's XMP into inMeta (when not null; replacing its content) and its raw packet.
void Files_GetXMP(__XMPFiles__* inFiles, __XMPMeta__* inMeta, XMP_StringPtr* outPacket,
                  XMP_StringLen* outLength, XMP_PacketInfo* outPacketInfo, ResultRecord* outResult);
void Files_PutXMP(__XMPFiles__* inFiles, __XMPMeta__* inMeta, ResultRecord* outResult);

// ---- namespaces
// The URI that the toolkit registers for one of the published prefixes ("xmp", "xmpMM",
// "xmpDM", "stDim", "stEvt", "dc", ...); empty while the toolkit is not initialised or when the
// prefix is unknown.
const char* StandardNamespaceURI(const char* inPrefix);

// ---- test seam
// Called at the start of every entry point, outside the toolkit's lock, with the entry point's
// name ("Files_CloseFile", ...) and, for file operations, the file's path. A fault that comes
// back makes an entry point that can fail answer it instead of running; the hook may also
// block, to hold a caller inside a call.
struct FaultContext {
  const char* mEntryPoint;
  const char* mPath;  // null when the call has no file
};
struct Fault {
  int32_t mNumber;
  std::string mMessage;
};
using FaultHook = std::function<std::optional<Fault>(const FaultContext&)>;
void SetFaultHook(FaultHook inHook);  // an empty hook removes it

}  // namespace XMPToolkit
