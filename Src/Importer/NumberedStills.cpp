#include "Importer/NumberedStills.h"

#include <cinttypes>
#include <cstdio>

#include "ZNK/PathUtils.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

// Paths are '/' separated here; a dot before the last separator belongs to a folder name
// and starts no extension.
size_t ExtensionStart(const UTF16String& inPath) {
  size_t slash = inPath.rfind(u'/');
  size_t dot = inPath.rfind(u'.');
  if (dot == UTF16String::npos || (slash != UTF16String::npos && dot < slash)) return inPath.size();
  return dot;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

UTF16String NumberText(int64_t inValue, size_t inWidth) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%" PRId64, inValue);
  UTF16String text = Pilvart::AsciiToUTF16(buffer);
  // The zeros go in front of the whole text, a sign included, as stored names expect.
  if (text.size() < inWidth) text.insert(0, inWidth - text.size(), u'0');
  return text;
}

// Longer digit runs could not be stepped without losing digits.
constexpr size_t kMaxDigits = 18;

}  // namespace

bool NumberedStills::IsIncrementalFilePath(const UTF16String& inPath) {
  size_t slash = inPath.rfind(u'/');
  size_t nameStart = slash == UTF16String::npos ? 0 : slash + 1;
  size_t dot = inPath.rfind(u'.');
  if (dot == UTF16String::npos || dot < nameStart) return false;  // no extension
  if (dot == nameStart) return false;                             // empty name
  return IsDigit(inPath[dot - 1]);
}

bool NumberedStills::IncrementFilePath(const UTF16String& inPath, UTF16String& outPath,
                                       int32_t inDelta) {
  if (inDelta == 0) {
    outPath = inPath;
    return false;
  }
  outPath.clear();
  size_t extStart = ExtensionStart(inPath);
  UTF16String base = inPath.substr(0, extStart);
  UTF16String extension = inPath.substr(extStart);
  if (base.size() < 2) return false;

  // Scan back over the trailing digits, never looking at the first character.
  size_t i = base.size() - 1;
  while (i > 0 && IsDigit(base[i])) --i;
  if (i == 0) return false;

  size_t digitCount = base.size() - 1 - i;
  if (digitCount > kMaxDigits) return false;
  int64_t value = 0;
  for (size_t k = i + 1; k < base.size(); ++k) value = value * 10 + (base[k] - u'0');
  value += inDelta;

  outPath = base.substr(0, i + 1) + NumberText(value, digitCount) + extension;
  return true;
}

void NumberedStills::GenerateNumberedFileName(const UTF16String& inPath, int32_t inNumber,
                                              int32_t inMaximum, UTF16String& outPath) {
  size_t width = 0;
  for (int64_t m = inMaximum < 0 ? -int64_t(inMaximum) : inMaximum; m != 0; m /= 10) ++width;
  outPath = ZNK::PathUtils::GetFullDirectoryPart(inPath) + ZNK::PathUtils::GetFilePart(inPath) +
            NumberText(inNumber, width) + ZNK::PathUtils::GetExtensionPart(inPath);
}

int32_t NumberedStills::CountNumberedStillsFrames(const UTF16String& inPath) {
  if (!ZNK::PathUtils::ExistsOnDisk(inPath)) return 0;
  if (!IsIncrementalFilePath(inPath)) return 1;
  int32_t count = 1;
  UTF16String next;
  // The walk ends at the first missing number; the count saturates rather than wraps.
  if (!IncrementFilePath(inPath, next, 1)) return count;
  while (ZNK::PathUtils::ExistsOnDisk(next) && count < INT32_MAX) {
    ++count;
    UTF16String current = std::move(next);
    if (!IncrementFilePath(current, next, 1)) break;
  }
  return count;
}

}  // namespace ML
