// Document operations: document and instance IDs, and change IDs of document parts kept as
// events of the media-management history (each event names the parts it changed, separated by
// ";"; an event that names none changed every part).

#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "XMPToolkit/XMPToolkitInternal.h"

// Collects the names of changed parts for one attached XMP tree and turns them into a history
// event on save. DocOps_OpenXMP has to attach a tree first, because the operations that go through
// RequireOpen raise without one. DocOps_NoteChange adds names to mPendingParts, and
// DocOps_PrepareForSave writes them all as one event under a fresh instance ID and empties the
// list. DocOps_GetPartChangeID searches those events from the newest back and gives no ID for a
// part that is still pending.
struct __XMPDocOps__ {
  std::atomic<int32_t> mRefs{1};
  __XMPMeta__* mMeta = nullptr;  // one counted reference while attached
  // Holds no exact duplicates. No name contains ";", so the list can be joined into one "changed"
  // field.
  std::vector<std::string> mPendingParts;
};

namespace XMPToolkit {

using namespace Internal;

namespace {

// Shared by the whole process, not kept per object. While it is empty, saved events get no
// softwareAgent field.
std::string& AppName() {
  static std::string sAppName;
  return sAppName;
}

const char* Namespace(const char* inPrefix) {
  const char* uri = StandardNamespaceURI(inPrefix);
  if (!*uri) Raise(kErrUnavailable);
  return uri;
}

std::string NewUUID() {
  std::random_device device;
  uint32_t words[4] = {device(), device(), device(), device()};
  // Replaces the first digit of the third group with 4: 0x12345678 becomes 0x12344678, printed as
  // "1234-4678".
  words[1] = (words[1] & 0xFFFF0FFFu) | 0x00004000u;  // version 4
  // Forces the top two bits to binary 10, so the fourth group starts with 8, 9, a or b.
  words[2] = (words[2] & 0x3FFFFFFFu) | 0x80000000u;  // variant 1
  // The text takes 36 characters and a terminating null.
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", words[0], words[1] >> 16,
                words[1] & 0xFFFFu, words[2] >> 16, words[2] & 0xFFFFu, words[3]);
  return text;
}

__XMPDocOps__* RequireOpen(__XMPDocOps__* inDoc) {
  if (!inDoc) Raise(kErrBadObject, "Null document operations object");
  if (!inDoc->mMeta) Raise(kErrBadObject, "Document operations are not attached to XMP");
  return inDoc;
}

// The returned view points into the caller's string, so a name that is kept must be copied.
std::string_view RequirePart(const char* inPart) {
  RequireText(inPart);
  std::string_view part(inPart);
  bool valid = !part.empty() && part[0] == '/' && part.size() <= 256;
  // A ";" inside a name would split it in two when the history is read back. The cast keeps UTF-8
  // bytes above 0x7F from counting as negative and so as control characters.
  for (char c : part)
    if (c == ';' || static_cast<unsigned char>(c) < 0x20) valid = false;
  if (!valid) Raise(kErrBadParam, "Invalid document part name");
  return part;
}

// Two parts overlap when one contains the other ("/" contains every part).
bool Overlaps(std::string_view inLeft, std::string_view inRight) {
  // A match must end at a path boundary: "/a" contains "/a" and "/a/b" but not "/ab".
  auto contains = [](std::string_view outer, std::string_view inner) {
    // The root needs its own case, since the character after its slash is not another slash: in
    // "/content" it is "c".
    if (outer == "/") return true;
    return inner.substr(0, outer.size()) == outer &&
           (inner.size() == outer.size() || inner[outer.size()] == '/');
  };
  return contains(inLeft, inRight) || contains(inRight, inLeft);
}

// Spaces around a name are trimmed and empty entries, as in "/a;;/b", are skipped.
bool NamesOverlap(std::string_view inList, std::string_view inPart) {
  while (!inList.empty()) {
    size_t end = inList.find(';');
    std::string_view name = inList.substr(0, end);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty() && Overlaps(name, inPart)) return true;
    // The last name has no ";" after it. Going on would add 1 to npos, which wraps to 0, and the
    // loop would never advance.
    if (end == std::string_view::npos) break;
    inList.remove_prefix(end + 1);
  }
  return false;
}

std::string HistoryItem(int64_t inIndex) { return "History[" + std::to_string(inIndex) + "]"; }

// Events in the history; 0 when there is none or it is not an array.
int64_t HistoryCount(XmpPtr inXmp, const char* inMM) {
  uint32_t options = 0;
  if (!GetText(inXmp, inMM, "History", nullptr, &options) || !(options & XMP_PROP_VALUE_IS_ARRAY))
    return 0;
  auto exists = [&](int64_t i) { return GetText(inXmp, inMM, HistoryItem(i).c_str(), nullptr); };
  if (!exists(1)) return 0;
  // Bounds the search: the limit itself is never probed, so the largest possible answer is kLimit
  // - 1.
  constexpr int64_t kLimit = int64_t(1) << 24;
  int64_t low = 1, high = 2;  // exists(low); high is past the end or the limit
  // Doubling and then halving finds the end in few lookups. With 5 events, 2 and 4 exist and 8
  // does not; then 6 fails, 5 exists, and 5 is returned.
  while (high < kLimit && exists(high)) {
    low = high;
    high *= 2;
  }
  while (high - low > 1) {
    int64_t mid = low + (high - low) / 2;
    (exists(mid) ? low : high) = mid;
  }
  return low;
}

// An empty value counts as missing. Returns true only if it wrote the value.
bool EnsureText(XmpPtr inXmp, const char* inSchema, const char* inName,
                const std::string& inValue) {
  std::string present;
  if (GetText(inXmp, inSchema, inName, &present) && !present.empty()) return false;
  SetText(inXmp, inSchema, inName, inValue);
  return true;
}

// Document and instance IDs, and the original document ID when missing.
bool EnsureIDs(XmpPtr inXmp) {
  const char* mm = Namespace("xmpMM");
  bool added = EnsureText(inXmp, mm, "DocumentID", "xmp.did:" + NewUUID());
  // The call stands left of "||" so that it runs even when the document ID was just added.
  added = EnsureText(inXmp, mm, "InstanceID", "xmp.iid:" + NewUUID()) || added;
  // Read back because an existing DocumentID is kept, and the original ID must match that one, not
  // the new UUID.
  std::string documentID;
  GetText(inXmp, mm, "DocumentID", &documentID);
  EnsureText(inXmp, mm, "OriginalDocumentID", documentID);
  return added;
}

}  // namespace

void DocOps_SetAppName(XMP_StringPtr inAppName, ResultRecord* outResult) {
  Run("DocOps_SetAppName", nullptr, outResult, [&] {
    RequireText(inAppName);
    AppName() = ValueText(inAppName, std::string_view(inAppName).size());
  });
}

void DocOps_Create(ResultRecord* outResult) {
  Run("DocOps_Create", nullptr, outResult, [&] {
    RequireCore();
    auto doc = std::make_unique<__XMPDocOps__>();
    HandOut(std::move(doc), outResult);
  });
}

void DocOps_IncrementRef(__XMPDocOps__* inDoc, ResultRecord*) {
  Notify("DocOps_IncrementRef", nullptr);
  AddRef(inDoc);
}

void DocOps_DecrementRef(__XMPDocOps__* inDoc, ResultRecord*) {
  Notify("DocOps_DecrementRef", nullptr);
  // Gives back the tree reference taken in DocOps_OpenXMP.
  DropRef(inDoc, [](__XMPDocOps__* doc) { DropMetaRef(doc->mMeta); });
}

void DocOps_Unlock(__XMPDocOps__*, ResultRecord*) {
  Notify("DocOps_Unlock", nullptr);
  ReleaseHeld();
}

void DocOps_OpenXMP(__XMPDocOps__* inDoc, __XMPMeta__* inMeta, XMP_StringPtr, XMP_StringPtr,
                    const XMP_DateTime* inFileModTime, XMP_OptionBits, ResultRecord* outResult) {
  Run("DocOps_OpenXMP", nullptr, outResult, [&] {
    if (!inDoc) Raise(kErrBadObject, "Null document operations object");
    RequireMeta(inMeta);
    // The new reference is taken before the old one is dropped, so reopening with the same tree
    // cannot free it in between.
    AddRef(inMeta);
    DropMetaRef(inDoc->mMeta);
    inDoc->mMeta = inMeta;
    // Names noted for the previous tree do not carry over, even if they were never saved.
    inDoc->mPendingParts.clear();
    if (!inFileModTime) return;
    // A file changed after its metadata was last saved has new content.
    std::string text;
    if (!GetText(inMeta->mXmp, Namespace("xmp"), "MetadataDate", &text)) return;
    try {
      // Equal dates do not count as a change.
      if (CompareDates(*inFileModTime, ParseDate(text)) > 0)
        inDoc->mPendingParts.push_back("/content");
    } catch (const ToolkitError&) {
      // An unreadable metadata date tells nothing.
    }
  });
}

void DocOps_NoteChange(__XMPDocOps__* inDoc, XMP_StringPtr inPartName, ResultRecord* outResult) {
  Run("DocOps_NoteChange", nullptr, outResult, [&] {
    RequireOpen(inDoc);
    std::string part(RequirePart(inPartName));
    // Only exact repeats are dropped; "/content" and "/content/a" can both be pending.
    for (const std::string& pending : inDoc->mPendingParts)
      if (pending == part) return;
    inDoc->mPendingParts.push_back(std::move(part));
  });
}

void DocOps_PrepareForSave(__XMPDocOps__* inDoc, XMP_StringPtr, XMP_OptionBits,
                           ResultRecord* outResult) {
  Run("DocOps_PrepareForSave", nullptr, outResult, [&] {
    RequireOpen(inDoc);
    // With nothing pending the tree stays untouched, IDs included.
    if (inDoc->mPendingParts.empty()) return;
    XmpPtr xmp = inDoc->mMeta->mXmp;
    const char* mm = Namespace("xmpMM");
    std::string event = PrefixOf(Namespace("stEvt")) + ":";

    // Checked before the first write, so a history of the wrong kind raises with the tree
    // unchanged. A missing history passes, and the append below creates it.
    uint32_t options = 0;
    if (GetText(xmp, mm, "History", nullptr, &options) && !(options & XMP_PROP_VALUE_IS_ARRAY))
      Raise(kErrBadXMP, "The document history is not an array");

    EnsureIDs(xmp);
    // The same ID goes into the tree and the event, so a part's change ID names the instance that
    // saved it.
    std::string instanceID = "xmp.iid:" + NewUUID();
    SetText(xmp, mm, "InstanceID", instanceID);
    std::string when = FormatDate(CurrentLocalDate());
    std::string changed;
    for (const std::string& part : inDoc->mPendingParts)
      changed += (changed.empty() ? "" : ";") + part;

    if (!xmp_append_array_item(xmp, mm, "History", XMP_PROP_ARRAY_IS_ORDERED, nullptr,
                               XMP_PROP_VALUE_IS_STRUCT))
      RaiseLibraryError();
    // The struct appended above is now the last item, so the fields below land in the new event.
    std::string item = "History[last()]/" + event;
    SetText(xmp, mm, (item + "action").c_str(), "saved");
    SetText(xmp, mm, (item + "instanceID").c_str(), instanceID);
    SetText(xmp, mm, (item + "when").c_str(), when);
    if (!AppName().empty()) SetText(xmp, mm, (item + "softwareAgent").c_str(), AppName());
    SetText(xmp, mm, (item + "changed").c_str(), changed);
    SetText(xmp, Namespace("xmp"), "MetadataDate", when);
    // Cleared last: if a step above raises, the parts stay pending.
    inDoc->mPendingParts.clear();
  });
}

void DocOps_GetPartChangeID(__XMPDocOps__* inDoc, XMP_StringPtr inPartName,
                            XMP_StringPtr* outChangeID, XMP_StringLen* outLength,
                            ResultRecord* outResult) {
  Run("DocOps_GetPartChangeID", nullptr, outResult, [&] {
    RequireOpen(inDoc);
    std::string_view part = RequirePart(inPartName);
    outResult->mInt32Result = 0;
    // A part changed since the last save has no valid change ID yet.
    for (const std::string& pending : inDoc->mPendingParts)
      if (Overlaps(pending, part)) return;
    XmpPtr xmp = inDoc->mMeta->mXmp;
    const char* mm = Namespace("xmpMM");
    std::string event = PrefixOf(Namespace("stEvt")) + ":";
    // Events are appended, so the highest index is the newest. For "/content/a", a newest event
    // naming "/metadata" is skipped and an older one naming "/content" decides.
    for (int64_t i = HistoryCount(xmp, mm); i >= 1; --i) {
      std::string item = HistoryItem(i) + "/" + event;
      std::string changed;
      // An event without a "changed" field is not skipped, since it stands for every part.
      if (GetText(xmp, mm, (item + "changed").c_str(), &changed) && !NamesOverlap(changed, part))
        continue;
      // The newest event that changed the part decides, even when it carries no ID.
      std::string instanceID;
      if (!GetText(xmp, mm, (item + "instanceID").c_str(), &instanceID) || instanceID.empty())
        return;
      const char* held = Hold(std::move(instanceID), outLength);
      if (outChangeID) *outChangeID = held;
      outResult->mInt32Result = 1;
      return;
    }
  });
}

void DocOps_EnsureIDsExist(__XMPDocOps__* inDoc, XMP_OptionBits, ResultRecord* outResult) {
  Run("DocOps_EnsureIDsExist", nullptr, outResult, [&] {
    RequireOpen(inDoc);
    outResult->mInt32Result = EnsureIDs(inDoc->mMeta->mXmp) ? 1 : 0;
  });
}

void DocOps_IsDirty(__XMPDocOps__* inDoc, ResultRecord* outResult) {
  Run("DocOps_IsDirty", nullptr, outResult, [&] {
    RequireOpen(inDoc);
    // Looks only at pending names; IDs added by DocOps_EnsureIDsExist do not make the document
    // dirty.
    outResult->mInt32Result = inDoc->mPendingParts.empty() ? 0 : 1;
  });
}

}  // namespace XMPToolkit
