// UTF-8/16 conversion and path texts. The input is taken both as bytes (UTF-8 text, an
// operating-system path) and as UTF-16 units; the checks are the promises of the two
// headers, so a broken promise aborts.

#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "Pilvart/Strings.h"
#include "ZNK/PathUtils.h"

namespace {

using OstravinFuzz::Check;
using Pilvart::UTF16String;
using ZNK::PathUtils;

// Names what a cleaned file name may not hold: control units below 0x20, 0x7f and nine punctuation
// marks, both slashes among them.
bool IsIllegalInName(char16_t c) {
  return c < 0x20 || c == 0x7f || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
         c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

void CheckBytes(std::string_view inBytes) {
  const UTF16String wide = Pilvart::UTF8to16(inBytes);
  Check(Pilvart::IsValidUTF16(wide));
  // Malformed input owes valid UTF-16 and nothing more; getting the same bytes back is asked of
  // valid UTF-8 alone.
  if (Pilvart::IsValidUTF8(inBytes)) Check(Pilvart::UTF16to8(wide) == inBytes);

  // Every byte string but the empty one and those with a NUL names a file.
  const UTF16String path = PathUtils::FromOSPath(inBytes);
  // Paths are held to more than plain text: malformed bytes such as 0xff must also come back
  // unchanged from FromOSPath and ToOSPath.
  std::string back;
  const bool named = PathUtils::ToOSPath(path, back);
  Check(named == (!inBytes.empty() && inBytes.find('\0') == std::string_view::npos));
  if (named) Check(back == inBytes);
}

void CheckPath(const UTF16String& inPath) {
  Check(PathUtils::GetFullDirectoryPart(inPath) + PathUtils::GetFilePart(inPath) +
            PathUtils::GetExtensionPart(inPath) ==
        inPath);

  const UTF16String normal = PathUtils::ToNormalizedPath(inPath);
  Check(normal.empty() == inPath.empty());
  // Guards front() and back(), which need at least one unit. The root "/" is the one result that
  // may end in a slash.
  if (!normal.empty()) {
    Check(normal.front() == u'/');
    Check(normal == u"/" || normal.back() != u'/');
    for (const char16_t* piece : {u"//", u"/./", u"/../"})
      Check(normal.find(piece) == UTF16String::npos);
    Check(!normal.ends_with(u"/.") && !normal.ends_with(u"/.."));
    // Normalizing a normal path must change nothing, so the result can be compared or normalized
    // again freely.
    Check(PathUtils::ToNormalizedPath(normal) == normal);
  }

  const UTF16String name = PathUtils::RemoveIllegalFileNameCharacters(inPath);
  for (char16_t c : name) Check(!IsIllegalInName(c));
  Check(Pilvart::IsValidUTF16(name));
  Check(PathUtils::RemoveIllegalFileNameCharacters(name) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  const std::string_view bytes(reinterpret_cast<const char*>(inData), inSize);
  CheckBytes(bytes);

  UTF16String units(inSize / 2, u'\0');
  // Each pair of bytes makes one unit, low byte first, as Units() writes them. An odd last byte is
  // dropped: five bytes give two units.
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = char16_t(inData[2 * i] | inData[2 * i + 1] << 8);
  const std::string narrow = Pilvart::UTF16to8(units);
  Check(Pilvart::IsValidUTF8(narrow));
  // Units with a lone surrogate are left out here, because the UTF-8 checked above has no form for
  // one.
  if (Pilvart::IsValidUTF16(units)) Check(Pilvart::UTF8to16(narrow) == units);

  // The raw units go in unfiltered, so CheckPath also meets lone surrogates and NULs.
  CheckPath(units);
  CheckPath(PathUtils::FromOSPath(bytes));
  return 0;
}

std::vector<std::string> OstravinFuzz::Seeds() {
  return {
      "/media/clips/take 1.mov",
      "relative/../a/./b//c/",
      "caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x8e\xac.wav",
      "bad\xff\xfe\xc3/\xed\xa0\x80name",
      Units(u"/Volumes/Media/clip.0001.dpx"),
      Units(u"../../\u00e9t\u00e9/.hidden"),
      Units(u"pair \xd83c\xdfac lone \xd800 end"),
      Units(u"a:b*c?d\"e<f>g|h\\i"),
  };
}
