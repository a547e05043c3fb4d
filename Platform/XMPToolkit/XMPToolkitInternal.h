#pragma once
// What the toolkit's entry points share: the one lock around the underlying library (which
// keeps process-wide state and is not safe to call from several threads at once), the
// start-up counts, error raising, per-thread text answers and the objects.

#include <exempi/xmp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "XMPToolkit/XMPToolkit.h"

struct __XMPMeta__ {
  std::atomic<int32_t> mRefs{1};
  XmpPtr mXmp = nullptr;
};

namespace XMPToolkit::Internal {

// Raised inside an entry point; the entry point turns it into the result record.
struct ToolkitError {
  int32_t mNumber;
  const char* mMessage;  // never null; static or interned
};

[[noreturn]] void Raise(int32_t inNumber);
[[noreturn]] void Raise(int32_t inNumber, const char* inStaticMessage);
// The underlying library's last error (it answers negative numbers without text).
[[noreturn]] void RaiseLibraryError(int32_t inFallbackNumber = kErrInternalFailure);
const char* StandardMessage(int32_t inNumber);

std::recursive_mutex& Lock();

// Start-up state; all under Lock().
bool CoreRunning();
bool FilesRunning();
void RequireCore();   // raises kErrUnavailable
void RequireFiles();  // likewise
void ObjectCreated();
void ObjectDestroyed();

// Counted objects (each holds mRefs, 1 when made). The last drop frees the object under the
// lock, letting inRelease give up what it holds first.
template <class Object>
void AddRef(Object* inObject) {
  if (inObject) inObject->mRefs.fetch_add(1, std::memory_order_relaxed);
}
template <class Object, class Release>
void DropRef(Object* inObject, Release&& inRelease) {
  if (!inObject || inObject->mRefs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  inRelease(inObject);
  delete inObject;
  ObjectDestroyed();
}
// Hands the first reference of a new object to the caller.
template <class Object>
void HandOut(std::unique_ptr<Object> inObject, ResultRecord* outResult) {
  ObjectCreated();
  outResult->mPtrResult = inObject.release();
}

// Text answered to the calling thread, kept until an unlock entry point.
const char* Hold(std::string inText, XMP_StringLen* outLength);
void ReleaseHeld();

// Runs one entry point: consults the fault hook (outside the lock), then the body under the
// lock, turning raised errors and exceptions into the result record.
template <class Body>
void Run(const char* inEntryPoint, const char* inPath, ResultRecord* outResult, Body&& inBody);

// The hook's answer for one call, the message kept for the life of the process.
bool ConsultHook(const char* inEntryPoint, const char* inPath, ToolkitError* outFault);
void Fail(ResultRecord* outResult, int32_t inNumber, const char* inMessage);

template <class Body>
void Run(const char* inEntryPoint, const char* inPath, ResultRecord* outResult, Body&& inBody) {
  if (!outResult) return;
  ToolkitError fault{};
  if (ConsultHook(inEntryPoint, inPath, &fault)) {
    Fail(outResult, fault.mNumber, fault.mMessage);
    return;
  }
  try {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    inBody();
  } catch (const ToolkitError& e) {
    Fail(outResult, e.mNumber, e.mMessage);
  } catch (const std::bad_alloc&) {
    Fail(outResult, kErrNoMemory, StandardMessage(kErrNoMemory));
  } catch (const std::exception&) {
    Fail(outResult, kErrStdException, StandardMessage(kErrStdException));
  } catch (...) {
    Fail(outResult, kErrUnknownException, StandardMessage(kErrUnknownException));
  }
}

// Entry points that cannot fail: they only tell the hook that they ran.
void Notify(const char* inEntryPoint, const char* inPath);

// ---- helpers over the underlying library (call under Lock())

// A string object of the library, freed on scope exit.
class LibString {
 public:
  LibString() : mString(xmp_string_new()) {
    if (!mString) Raise(kErrNoMemory);
  }
  ~LibString() { xmp_string_free(mString); }
  LibString(const LibString&) = delete;
  LibString& operator=(const LibString&) = delete;
  XmpStringPtr Get() const { return mString; }
  std::string Text() const {
    const char* text = xmp_string_cstr(mString);
    return text ? std::string(text, xmp_string_len(mString)) : std::string();
  }

 private:
  XmpStringPtr mString;
};

void RequireText(const char* inText);      // not null: else kErrBadParam
void RequireNonEmpty(const char* inText);  // not null, not empty
__XMPMeta__* RequireMeta(__XMPMeta__* inMeta);
// A new empty tree; a tree parsed from a packet (empty bytes give an empty tree), raising the
// parse error when the packet is not complete, well-formed XMP.
XmpPtr NewTree();
XmpPtr ParseTree(std::string_view inPacket);
// The library's parser recurses once per element and overflows the stack on a few tens of
// thousands of levels, which a crafted file holds in a megabyte or two: every packet from
// outside is held to this depth before the library parses it.
constexpr size_t kMaxElementDepth = 512;
// Raises kErrBadXMP when elements nest deeper than kMaxElementDepth. Reads packets in
// UTF-8, UTF-16 and UTF-32 of either byte order; what is not markup is not looked at.
void RequireBoundedNesting(std::string_view inPacket);
// Puts a tree in place of the object's one, which is freed.
void ReplaceTree(__XMPMeta__* inMeta, XmpPtr inTree);
// Drops one count of a tree (null is allowed), freeing it with the last.
void DropMetaRef(__XMPMeta__* inMeta);
// A value of a setter: no NUL inside (it would cut the text short).
std::string ValueText(const char* inValue, size_t inLength);

bool GetText(XmpPtr inXmp, const char* inSchema, const char* inPath, std::string* outValue,
             uint32_t* outOptions = nullptr);
void SetText(XmpPtr inXmp, const char* inSchema, const char* inPath, const std::string& inValue,
             uint32_t inOptions = 0);
void DeleteProperty(XmpPtr inXmp, const char* inSchema, const char* inPath);
// The registered prefix of a namespace URI, without its colon; raises kErrBadSchema when the
// namespace is not registered.
std::string PrefixOf(const char* inURI);
std::string ComposeStructFieldPath(const char* inSchema, const char* inStructName,
                                   const char* inFieldSchema, const char* inFieldName);

// ---- dates
std::string FormatDate(const XMP_DateTime& inDate);  // raises kErrBadParam on bad fields
XMP_DateTime ParseDate(std::string_view inText);     // raises kErrBadValue
int CompareDates(const XMP_DateTime& inLeft, const XMP_DateTime& inRight);
XMP_DateTime CurrentLocalDate();

}  // namespace XMPToolkit::Internal
