/*
 * Keeps the state shared by the toolkit's entry points and the helpers they are built on. Start
 * counts and a count of live objects decide together when the underlying library is started and
 * stopped. Helpers report trouble by throwing ToolkitError through Raise, while lookups answer
 * false for a property that is merely absent. Packets pass a nesting check before the library
 * parses them and a completeness check afterwards, and the finished tree then belongs to the
 * caller. Text answers are parked per thread until released, and a replaceable hook can observe
 * calls or inject faults.
 */
#include "XMPToolkit/XMPToolkitInternal.h"

#include <deque>
#include <map>
#include <memory>
#include <set>

namespace XMPToolkit::Internal {
namespace {

// One instance serves the whole process. The fields are plain integers and the helpers that touch
// them take no lock themselves, so callers must hold Lock().
struct State {
  int32_t mCoreCount = 0;
  int32_t mFilesCount = 0;
  int32_t mLiveObjects = 0;
  bool mLibraryUp = false;
};

State& TheState() {
  static State sState;
  return sState;
}

// The library goes down only when nobody started it any more and no object of it lives, so
// that a tree released after shut-down is still freed safely.
void MaybeStopLibrary() {
  State& s = TheState();
  // Both terminate calls and ObjectDestroyed end here, so whichever comes last stops the library.
  // With one tree alive, the last Meta_Terminate leaves mLiveObjects at 1 and nothing happens;
  // destroying that tree brings it to 0 and xmp_terminate runs.
  if (s.mLibraryUp && s.mCoreCount == 0 && s.mFilesCount == 0 && s.mLiveObjects == 0) {
    xmp_terminate();
    s.mLibraryUp = false;
  }
}

std::mutex& HookLock() {
  static std::mutex sLock;
  return sLock;
}

// Shared ownership lets a call that is still running the hook keep it alive while SetFaultHook
// puts another in its place.
std::shared_ptr<FaultHook>& HookSlot() {
  static std::shared_ptr<FaultHook> sHook;
  return sHook;
}

// Injected messages must outlive the call: keep each distinct text once.
const char* Intern(const std::string& inText) {
  static std::mutex sLock;
  static std::set<std::string> sTexts;
  std::lock_guard<std::mutex> lock(sLock);
  // Set nodes do not move and nothing is erased, so the pointer stays valid for later calls on any
  // thread.
  return sTexts.insert(inText).first->c_str();
}

std::deque<std::string>& HeldTexts() {
  thread_local std::deque<std::string> sHeld;
  return sHeld;
}

// Every byte from 0x80 up counts as a name character, so multi-byte UTF-8 names pass without
// decoding. The colon does not count, which leaves prefixes to the callers.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsValidUTF8(std::string_view inText) {
  size_t i = 0;
  while (i < inText.size()) {
    unsigned char lead = static_cast<unsigned char>(inText[i]);
    size_t extra = 4;  // not a lead byte
    if (lead < 0x80)
      extra = 0;
    else if (lead >= 0xC2 && lead <= 0xDF)
      extra = 1;
    else if ((lead & 0xF0) == 0xE0)
      extra = 2;
    else if (lead >= 0xF0 && lead <= 0xF4)
      extra = 3;
    // The lead byte and its continuation bytes must all fit. E2 82 at the end of the text leaves 2
    // bytes where extra is 2, so 2 <= 2 rejects it before the loop below could read past the end.
    if (extra == 4 || inText.size() - i <= extra) return false;
    // The shifted mask keeps just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2
    // or 3 extra bytes. For E2 82 AC the code goes 0x2, 0x82, 0x20AC.
    uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(inText[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point.
    if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

// Each answer is a string literal, so the pointer may be stored in a result record without any
// ownership. The default case keeps the answer from being null for an unlisted number.
const char* StandardMessage(int32_t inNumber) {
  switch (inNumber) {
    case kErrUnavailable:
      return "XMP toolkit is not initialized";
    case kErrBadObject:
      return "Bad XMP object";
    case kErrBadParam:
      return "Bad parameter";
    case kErrBadValue:
      return "Bad value";
    case 6:
      return "Assertion failure";
    case 7:
      return "Enforcement failure";
    case 8:
      return "Not implemented";
    case kErrInternalFailure:
      return "Internal failure";
    case 10:
      return "Deprecated";
    case kErrExternalFailure:
      return "External failure";
    case 12:
      return "User abort";
    case kErrStdException:
      return "Standard exception";
    case kErrUnknownException:
      return "Unknown exception";
    case kErrNoMemory:
      return "Out of memory";
    case kErrBadSchema:
      return "Unregistered schema namespace URI";
    case kErrBadXPath:
      return "Bad property path";
    case kErrBadOptions:
      return "Bad options";
    case 104:
      return "Bad index";
    case 105:
      return "Bad iteration position";
    case kErrBadParse:
      return "XMP parsing failure";
    case 107:
      return "XMP serialization failure";
    case kErrBadFileFormat:
      return "Bad file format";
    case kErrNoFileHandler:
      return "No file handler";
    case 110:
      return "XMP too large for JPEG";
    case kErrBadXML:
      return "XML parsing failure";
    case 202:
      return "Bad RDF";
    case kErrBadXMP:
      return "Bad XMP";
    case 204:
      return "Empty iterator";
    case kErrBadUnicode:
      return "Bad Unicode text";
    case 206:
      return "Bad TIFF structure";
    case 207:
      return "Bad JPEG structure";
    case 208:
      return "Bad PSD structure";
    case 209:
      return "Bad PSIR structure";
    case 210:
      return "Bad IPTC structure";
    case 211:
      return "Bad MPEG structure";
    case 213:
      return "Bad PNG structure";
    case kErrFilePermission:
      return "File permission error";
    case kErrFileIO:
      return "File I/O error";
    default:
      return "XMP toolkit error";
  }
}

void Raise(int32_t inNumber) { throw ToolkitError{inNumber, StandardMessage(inNumber)}; }

// The error carries the bare pointer, so the message must outlive the throw: a literal or an
// interned text, not the c_str() of a local string.
void Raise(int32_t inNumber, const char* inStaticMessage) {
  throw ToolkitError{inNumber, inStaticMessage};
}

void RaiseLibraryError(int32_t inFallbackNumber) {
  // Result records carry positive numbers, so a negative library error is turned round: -203
  // becomes 203, "Bad XMP". The fallback is used when the library recorded no error at all.
  int error = xmp_get_error();
  Raise(error < 0 ? -error : (error > 0 ? error : inFallbackNumber));
}

// Recursive, so that code already holding it can call StandardNamespaceURI, which takes it again.
std::recursive_mutex& Lock() {
  static std::recursive_mutex sLock;
  return sLock;
}

bool CoreRunning() { return TheState().mCoreCount > 0; }
bool FilesRunning() { return TheState().mFilesCount > 0; }

void RequireCore() {
  if (!CoreRunning()) Raise(kErrUnavailable);
}

void RequireFiles() {
  if (!FilesRunning()) Raise(kErrUnavailable);
}

void ObjectCreated() { ++TheState().mLiveObjects; }

void ObjectDestroyed() {
  --TheState().mLiveObjects;
  // This may shut the library down at once, so whatever the object got from the library has to be
  // freed before the count drops.
  MaybeStopLibrary();
}

// Answers pile up for the calling thread until ReleaseHeld, so one call can hand out several
// texts. The length leaves out the terminating zero and may be skipped by passing null.
const char* Hold(std::string inText, XMP_StringLen* outLength) {
  // A deque keeps earlier answers of the same call where they are.
  std::string& held = HeldTexts().emplace_back(std::move(inText));
  if (outLength) *outLength = held.size();
  return held.c_str();
}

// Drops all texts of the calling thread, not just the latest; pointers that Hold returned on this
// thread dangle afterwards. Other threads keep theirs.
void ReleaseHeld() { HeldTexts().clear(); }

bool ConsultHook(const char* inEntryPoint, const char* inPath, ToolkitError* outFault) {
  std::shared_ptr<FaultHook> hook;
  {
    // Only the pointer is copied under the lock. The hook itself runs after the lock is released,
    // so it may block or call SetFaultHook without a deadlock.
    std::lock_guard<std::mutex> lock(HookLock());
    hook = HookSlot();
  }
  if (!hook) return false;
  std::optional<Fault> fault;
  try {
    // An exception from the hook must not escape into the caller, so it is turned into an ordinary
    // fault with number 14.
    fault = (*hook)(FaultContext{inEntryPoint, inPath});
  } catch (...) {
    fault = Fault{kErrUnknownException, StandardMessage(kErrUnknownException)};
  }
  if (!fault) return false;
  *outFault = ToolkitError{fault->mNumber, Intern(fault->mMessage)};
  return true;
}

// For entry points that cannot fail: the hook still sees the call and may hold it up, but a fault
// it returns is dropped.
void Notify(const char* inEntryPoint, const char* inPath) {
  ToolkitError ignored{};
  (void)ConsultHook(inEntryPoint, inPath, &ignored);
}

void Fail(ResultRecord* outResult, int32_t inNumber, const char* inMessage) {
  // A non-null message is what marks a failure, so a null one is replaced by the standard text for
  // the number.
  outResult->mErrMessage = inMessage ? inMessage : StandardMessage(inNumber);
  outResult->mInt32Result = uint32_t(inNumber);
}

// ---- start-up

namespace {

// False when the library would not start: the caller answers that it did not start.
bool StartLibrary() {
  State& s = TheState();
  // xmp_init runs only while the library is down; after a failed start the flag stays false and
  // the next initialise call tries again.
  if (!s.mLibraryUp) s.mLibraryUp = xmp_init();
  return s.mLibraryUp;
}

}  // namespace

// Empty text passes here and only null is refused; RequireNonEmpty refuses both.
void RequireText(const char* inText) {
  if (!inText) Raise(kErrBadParam, "Null text argument");
}

void RequireNonEmpty(const char* inText) {
  if (!inText || !*inText) Raise(kErrBadParam, "Empty text argument");
}

__XMPMeta__* RequireMeta(__XMPMeta__* inMeta) {
  if (!inMeta || !inMeta->mXmp) Raise(kErrBadObject, "Null XMP metadata object");
  return inMeta;
}

// The caller owns the tree and must either free it with xmp_free or hand it to an object that
// will.
XmpPtr NewTree() {
  XmpPtr tree = xmp_new_empty();
  if (!tree) RaiseLibraryError(kErrNoMemory);
  return tree;
}

namespace {

// The library takes a packet cut off between two elements for a whole one (and reads what
// came before the cut, or nothing). A packet that opens the XMP wrapper or the RDF element
// must close it.
bool ClosesWhatItOpens(std::string_view inPacket, std::string_view inLocalName) {
  // The first occurrence that is a real start tag decides; mentions in text or in longer names are
  // passed over. For "<x:xmpmeta ...>" the scan backs up to "x:xmpmeta" and then wants
  // "</x:xmpmeta" further on. A packet without such an element passes.
  for (size_t at = inPacket.find(inLocalName); at != std::string_view::npos;
       at = inPacket.find(inLocalName, at + 1)) {
    size_t end = at + inLocalName.size();
    if (end >= inPacket.size() ||
        !(inPacket[end] == '>' || inPacket[end] == '/' || inPacket[end] == ' ' ||
          inPacket[end] == '\t' || inPacket[end] == '\r' || inPacket[end] == '\n'))
      continue;
    size_t start = at;  // back over a prefix to the '<'
    if (start > 0 && inPacket[start - 1] == ':') {
      --start;
      while (start > 0 && IsNameChar(static_cast<unsigned char>(inPacket[start - 1]))) --start;
    }
    if (start == 0 || inPacket[start - 1] != '<') continue;
    std::string_view name = inPacket.substr(start, end - start);
    size_t close = inPacket.find('>', end);
    if (close == std::string_view::npos) return false;
    if (inPacket[close - 1] == '/') return true;  // an empty element
    return inPacket.find("</" + std::string(name), close) != std::string_view::npos;
  }
  return true;
}

}  // namespace

namespace {

// A packet as code units of the width and byte order that its first bytes show (a byte-order
// mark, or where the zero bytes of its first character lie); markup characters are the same
// units in every form.
class CodeUnits {
 public:
  explicit CodeUnits(std::string_view inBytes) : mBytes(inBytes) {
    // Bytes past the end read as 1, which is neither zero nor part of a mark, so a packet of one
    // character such as "<" falls through to width 1.
    auto byte = [&](size_t i) { return i < inBytes.size() ? unsigned(uint8_t(inBytes[i])) : 1u; };
    const unsigned b0 = byte(0), b1 = byte(1), b2 = byte(2), b3 = byte(3);
    // The four-byte forms are tested first because FF FE 00 00 also begins with the two-byte mark
    // FF FE. Without a mark the zeros decide: 3C 00 3F 00 is two bytes wide, low byte first.
    if ((b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF) || (b0 == 0 && b1 == 0 && b2 == 0)) {
      mWidth = 4;
      mBigEndian = true;
    } else if ((b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0) ||
               (b0 != 0 && b1 == 0 && b2 == 0 && b3 == 0)) {
      mWidth = 4;
    } else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 != 0)) {
      mWidth = 2;
      mBigEndian = true;
    } else if ((b0 == 0xFF && b1 == 0xFE) || (b0 != 0 && b1 == 0)) {
      mWidth = 2;
    }
    // The division drops an incomplete last unit, so indexing below mCount stays inside the bytes.
    mCount = inBytes.size() / mWidth;
  }
  size_t Count() const { return mCount; }
  // Past the end: a value no markup character has.
  uint32_t operator[](size_t inIndex) const {
    if (inIndex >= mCount) return UINT32_MAX;
    uint32_t unit = 0;
    for (size_t k = 0; k < mWidth; ++k) {
      // Bytes are taken from the most significant down. For 3C 00 with the low byte first, k = 0
      // reads the 00 and k = 1 the 3C, giving 0x3C.
      size_t at = inIndex * mWidth + (mBigEndian ? k : mWidth - 1 - k);
      unit = unit << 8 | uint8_t(mBytes[at]);
    }
    return unit;
  }
  bool StartsWith(size_t inIndex, std::string_view inText) const {
    for (size_t k = 0; k < inText.size(); ++k)
      if ((*this)[inIndex + k] != uint8_t(inText[k])) return false;
    return true;
  }
  // The index just past the next inText from inIndex on; Count() when there is none.
  size_t After(size_t inIndex, std::string_view inText) const {
    for (size_t i = inIndex; i < mCount; ++i)
      if (StartsWith(i, inText)) return i + inText.size();
    return mCount;
  }

 private:
  // A view, not a copy: the packet must outlive this object.
  std::string_view mBytes;
  size_t mWidth = 1;
  bool mBigEndian = false;
  size_t mCount = 0;
};

// From the '<' of a tag or declaration to just past its '>', over quoted values (which may
// hold '>') and, in a declaration, over its bracketed internal subset. Sets outEmpty to
// whether the tag closes itself; leaves it alone when there is no '>'.
size_t AfterTag(const CodeUnits& inUnits, size_t inIndex, bool inDeclaration, bool& outEmpty) {
  uint32_t quote = 0, previous = 0;
  // In <!DOCTYPE a [<!ENTITY b "c">]> the inner '>' is met at bracket depth 1 and skipped, so the
  // declaration ends at the last one.
  size_t brackets = 0;
  for (size_t i = inIndex + 1; i < inUnits.Count(); ++i) {
    uint32_t c = inUnits[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[' && inDeclaration) {
      ++brackets;
    } else if (c == ']' && brackets > 0) {
      --brackets;
    } else if (c == '>' && brackets == 0) {
      outEmpty = previous == '/';
      return i + 1;
    }
    // Updated inside quotes too, so in <a b="/"> the unit before '>' is the closing quote and the
    // tag does not count as empty.
    previous = c;
  }
  return inUnits.Count();
}

}  // namespace

// A single loop without recursion, so the check itself needs no more stack for a deep packet.
// <a><b/><c> reaches depth 2, since the empty b adds nothing. A depth of exactly kMaxElementDepth
// is still accepted.
void RequireBoundedNesting(std::string_view inPacket) {
  CodeUnits units(inPacket);
  size_t depth = 0;
  size_t i = 0;
  while (i < units.Count()) {
    if (units[i] != '<') {
      ++i;
    } else if (units.StartsWith(i, "<!--")) {
      i = units.After(i + 4, "-->");
    } else if (units.StartsWith(i, "<![CDATA[")) {
      i = units.After(i + 9, "]]>");
    } else if (units.StartsWith(i, "<?")) {
      i = units.After(i + 2, "?>");
    } else if (units.StartsWith(i, "</")) {
      // A stray end tag must not wrap the unsigned depth round to a huge value.
      if (depth > 0) --depth;
      i = units.After(i + 2, ">");
    } else {
      const bool declaration = units.StartsWith(i, "<!");
      bool empty = true;  // an unterminated tag opens nothing: the parser rejects it
      i = AfterTag(units, i, declaration, empty);
      if (!declaration && !empty && ++depth > kMaxElementDepth)
        Raise(kErrBadXMP, "XMP elements nest too deeply");
    }
  }
}

XmpPtr ParseTree(std::string_view inPacket) {
  if (!inPacket.empty()) RequireBoundedNesting(inPacket);
  XmpPtr tree = NewTree();
  if (inPacket.empty()) return tree;
  if (!xmp_parse(tree, inPacket.data(), inPacket.size())) {
    // The error is read before xmp_free so that no other library call comes between. Both failure
    // paths free the new tree before raising, as nobody else owns it yet.
    int error = xmp_get_error();
    xmp_free(tree);
    Raise(error < 0 ? -error : kErrBadXML);
  }
  if (!ClosesWhatItOpens(inPacket, "xmpmeta") || !ClosesWhatItOpens(inPacket, "RDF")) {
    xmp_free(tree);
    Raise(kErrBadXML);
  }
  return tree;
}

// Takes ownership of inTree. Nothing here raises, so a caller that runs ParseTree first and swaps
// afterwards keeps its old tree when the packet is bad.
void ReplaceTree(__XMPMeta__* inMeta, XmpPtr inTree) {
  xmp_free(inMeta->mXmp);
  inMeta->mXmp = inTree;
}

void DropMetaRef(__XMPMeta__* inMeta) {
  DropRef(inMeta, [](__XMPMeta__* meta) {
    if (meta->mXmp) xmp_free(meta->mXmp);
  });
}

std::string ValueText(const char* inValue, size_t inLength) {
  if (!inValue) {
    if (inLength) Raise(kErrBadParam, "Null text argument");
    return {};
  }
  std::string value(inValue, inLength);
  // SetText passes the value on as a C string, so "ab", a NUL and "cd" would be stored as just
  // "ab".
  if (value.find('\0') != std::string::npos) Raise(kErrBadParam, "Text contains a NUL character");
  // Checked here: the library rejects bad text only after it made the property, which would
  // leave it emptied.
  if (!IsValidUTF8(value)) Raise(kErrBadParam, "Invalid UTF-8 text");
  return value;
}

bool GetText(XmpPtr inXmp, const char* inSchema, const char* inPath, std::string* outValue,
             uint32_t* outOptions) {
  LibString value;
  uint32_t options = 0;
  if (!xmp_get_property(inXmp, inSchema, inPath, value.Get(), &options)) {
    // A false return with no library error means the property is absent, which is a normal answer;
    // anything else is raised. The outputs stay untouched in both cases.
    if (xmp_get_error() != 0) RaiseLibraryError();
    return false;
  }
  if (outValue) *outValue = value.Text();
  if (outOptions) *outOptions = options;
  return true;
}

void SetText(XmpPtr inXmp, const char* inSchema, const char* inPath, const std::string& inValue,
             uint32_t inOptions) {
  if (!xmp_set_property(inXmp, inSchema, inPath, inValue.c_str(), inOptions)) RaiseLibraryError();
}

void DeleteProperty(XmpPtr inXmp, const char* inSchema, const char* inPath) {
  // Deleting a property that does not exist counts as success, because the library then reports no
  // error.
  if (!xmp_delete_property(inXmp, inSchema, inPath) && xmp_get_error() != 0) RaiseLibraryError();
}

std::string PrefixOf(const char* inURI) {
  RequireNonEmpty(inURI);
  LibString prefix;
  if (!xmp_namespace_prefix(inURI, prefix.Get())) Raise(kErrBadSchema);
  std::string text = prefix.Text();
  // The library may give the prefix with its colon: "dc:" becomes "dc", and callers add the
  // separator themselves.
  if (!text.empty() && text.back() == ':') text.pop_back();
  if (text.empty()) Raise(kErrBadSchema);
  return text;
}

namespace {

// With no colon, slash or bracket allowed, a field name such as "a/b" cannot add further steps to
// the path.
bool IsSimpleName(std::string_view inName) {
  if (inName.empty() || !IsNameStart(static_cast<unsigned char>(inName[0]))) return false;
  for (char c : inName)
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string ComposeStructFieldPath(const char* inSchema, const char* inStructName,
                                   const char* inFieldSchema, const char* inFieldName) {
  RequireNonEmpty(inStructName);
  RequireNonEmpty(inFieldName);
  // Both prefixes are looked up even when the structure name brings its own, so an unregistered
  // schema is refused either way.
  std::string schemaPrefix = PrefixOf(inSchema);
  std::string fieldPrefix = PrefixOf(inFieldSchema);
  if (!IsSimpleName(inFieldName)) Raise(kErrBadXPath, "Bad structure field name");
  std::string_view structName(inStructName);
  // Only the first step is examined, since a later step may have a colon of its own. "List[2]"
  // gives "List", so with prefixes xmpMM and stEvt and field "when" the path becomes
  // "xmpMM:List[2]/stEvt:when".
  std::string_view firstStep = structName.substr(0, structName.find_first_of("/["));
  std::string path;
  // A structure name without a prefix lives in the schema it is asked under.
  if (firstStep.find(':') == std::string_view::npos) path = schemaPrefix + ":";
  path.append(structName);
  path += "/" + fieldPrefix + ":" + inFieldName;
  return path;
}

}  // namespace XMPToolkit::Internal

// ---- entry points of start-up, the seam and namespaces

namespace XMPToolkit {

using namespace Internal;

void Meta_Initialize(XMP_OptionBits, XMP_OptionBits, ResultRecord* outResult) {
  Run("Meta_Initialize", nullptr, outResult, [&] {
    // A library that will not start is answered by this 0, not by an error message.
    outResult->mInt32Result = 0;
    if (!StartLibrary()) return;
    // Each successful start adds one, so it needs its own Meta_Terminate.
    ++TheState().mCoreCount;
    outResult->mInt32Result = 1;
  });
}

void Meta_Terminate(ResultRecord* outResult) {
  // Comes before the lock, so a hook that blocks here does not hold up other threads' toolkit
  // calls.
  Notify("Meta_Terminate", nullptr);
  (void)outResult;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  State& s = TheState();
  // A surplus terminate call leaves the count at 0 instead of driving it negative, which would
  // spoil the test for zero in MaybeStopLibrary.
  if (s.mCoreCount > 0) --s.mCoreCount;
  MaybeStopLibrary();
}

void Files_Initialize(XMP_OptionBits, ResultRecord* outResult) {
  Run("Files_Initialize", nullptr, outResult, [&] {
    // The file handlers need the core: without it they do not start.
    if (!CoreRunning()) {
      outResult->mInt32Result = 0;
      return;
    }
    // Counted apart from the core: while this is above 0 the library stays up even after the last
    // Meta_Terminate.
    ++TheState().mFilesCount;
    outResult->mInt32Result = 1;
  });
}

void Files_Terminate(ResultRecord* outResult) {
  Notify("Files_Terminate", nullptr);
  (void)outResult;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  State& s = TheState();
  if (s.mFilesCount > 0) --s.mFilesCount;
  // Matters when the core was terminated first: this call may then be the one that stops the
  // library.
  MaybeStopLibrary();
}

void SetFaultHook(FaultHook inHook) {
  // An empty function becomes a null pointer, which ConsultHook takes as no hook.
  auto hook = inHook ? std::make_shared<FaultHook>(std::move(inHook)) : nullptr;
  std::lock_guard<std::mutex> lock(HookLock());
  HookSlot() = std::move(hook);
}

// The pointer needs no unlock, unlike texts from Hold. There is no result record either, so every
// failure is answered with an empty string.
const char* StandardNamespaceURI(const char* inPrefix) {
  if (!inPrefix) return "";
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Published namespaces never change, so once seen a URI is kept (map nodes do not move).
  static std::map<std::string, std::string, std::less<>> sKnown;
  if (auto it = sKnown.find(inPrefix); it != sKnown.end()) return it->second.c_str();
  if (!TheState().mLibraryUp) return "";
  try {
    LibString uri;
    // An unknown prefix is not remembered, so it is found once it has been registered later.
    if (!xmp_prefix_namespace_uri(inPrefix, uri.Get())) return "";
    return sKnown.emplace(inPrefix, uri.Text()).first->second.c_str();
  } catch (...) {
    return "";
  }
}

}  // namespace XMPToolkit
