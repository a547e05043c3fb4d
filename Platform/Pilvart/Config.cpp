/*
 * Resolves keyed texts, raises errors that carry them and keeps the client name. An Error builds
 * its message when constructed: Localizer::Get cuts the default text out of the key and
 * FillPlaceholders inserts the values. The client name is separate state behind its own mutex.
 */
#include "Pilvart/Config.h"

#include <errno.h>

#include <algorithm>
#include <mutex>

namespace Pilvart::config {
namespace {

std::mutex sClientNameMutex;
UTF16String& ClientName() {
  static UTF16String sName = UTF8to16(program_invocation_short_name);
  return sName;
}

// Position of the first "^index" that no further digit follows, or npos.
size_t FindPlaceholder(const UTF16String& inText, size_t inIndex) {
  UTF16String mark = u"^" + UTF8to16(std::to_string(inIndex));
  // A rejected match moves the search on by one. For index 1 in "^12 ^1", the match at 0 is
  // followed by a digit, so the result is 4.
  for (size_t at = inText.find(mark); at != UTF16String::npos; at = inText.find(mark, at + 1)) {
    size_t after = at + mark.size();
    if (after >= inText.size() || inText[after] < u'0' || inText[after] > u'9') return at;
  }
  return UTF16String::npos;
}

}  // namespace

// mWhat is built from mKey and mReplacements, so it must stay declared after them. Building it
// here lets what() return a stable pointer without doing any work that could throw.
Error::Error(UTF16String inKey, int32_t inLevel, int32_t inMajor, int32_t inMinor,
             std::vector<UTF16String> inReplacements)
    : mKey(std::move(inKey)),
      mLevel(inLevel),
      mMajor(inMajor),
      mMinor(inMinor),
      mReplacements(std::move(inReplacements)),
      mWhat(UTF16to8(Localizer::Get(mKey, mReplacements))) {}

void ThrowError(const UTF16String& inKey, int32_t inLevel, int32_t inMajor, int32_t inMinor,
                const std::vector<UTF16String>& inReplacements) {
  throw Error(inKey, inLevel, inMajor, inMinor, inReplacements);
}

UTF16String Localizer::Get(const UTF16String& inKey) {
  if (inKey.rfind(u"$$$/", 0) != 0) return inKey;
  // Splits at the first "=", so "$$$/a/b=x=y" gives "x=y". A key without one gives an empty text.
  auto eq = inKey.find(u'=');
  return eq == UTF16String::npos ? UTF16String() : inKey.substr(eq + 1);
}

UTF16String Localizer::Get(const UTF16String& inKey, const std::vector<UTF16String>& inValues) {
  return FillPlaceholders(Get(inKey), inValues);
}

UTF16String FillPlaceholders(const UTF16String& inText, const std::vector<UTF16String>& inValues) {
  struct Slot {
    size_t position;
    size_t value;
  };
  // Positions are all found in the original text before anything is inserted, so values are never
  // scanned. With "^1 of ^0" and the values "5" and "2", the slots are found at 6 and 0, sorted to
  // 0 and 6, and give "2 of 5".
  std::vector<Slot> slots;
  UTF16String appended;
  for (size_t i = 0; i < inValues.size(); ++i) {
    size_t at = FindPlaceholder(inText, i);
    if (at == UTF16String::npos)
      appended += inValues[i];
    else
      slots.push_back({at, i});
  }
  std::sort(slots.begin(), slots.end(),
            [](const Slot& a, const Slot& b) { return a.position < b.position; });
  UTF16String out;
  size_t from = 0;
  for (const Slot& slot : slots) {
    out.append(inText, from, slot.position - from);
    out += inValues[slot.value];
    // Steps over the "^" and the digits of the index, so three characters for value 12.
    from = slot.position + 1 + std::to_string(slot.value).size();
  }
  out.append(inText, from, UTF16String::npos);
  return out + appended;
}

UTF16String GetClientName() {
  std::lock_guard<std::mutex> lock(sClientNameMutex);
  return ClientName();
}

void SetClientName(const UTF16String& inName) {
  std::lock_guard<std::mutex> lock(sClientNameMutex);
  ClientName() = inName;
}

}  // namespace Pilvart::config
