/*
 * Reads a manifest's text into a PluginManifest or gives one reason for refusing it. ReadFile
 * loads a bounded amount of the file and passes it to Parse, which checks the text as a whole and
 * then goes through it line by line. The small helpers above them check single values and report
 * failure by their return value, and Parse adds the line number to the message. The first error
 * ends the work, so no partly filled manifest gets out.
 */
#include "PluginSupport/PluginManifest.h"

#include <unistd.h>

#include <charconv>
#include <fstream>

#include "Pilvart/Strings.h"

namespace ML {
namespace {

// Also strips '\r', so files with Windows line ends read the same. The result points into inText
// and must not outlive it.
std::string_view Trim(std::string_view inText) {
  const char* space = " \t\r";
  size_t first = inText.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return inText.substr(first, inText.find_last_not_of(space) - first + 1);
}

bool ParseInt(std::string_view inText, int32_t& outValue) {
  if (inText.empty()) return false;
  // from_chars stops at the first character it cannot use, so the end is compared too: "12x" is
  // refused. So are "+1", as it takes no plus sign, and 2147483648, which does not fit.
  auto [end, error] = std::from_chars(inText.data(), inText.data() + inText.size(), outValue);
  return error == std::errc() && end == inText.data() + inText.size();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "54 45 53 54": pairs of hexadecimal digits separated by blanks.
bool ParseBytes(std::string_view inText, std::vector<uint8_t>& outBytes) {
  size_t pos = 0;
  while (pos < inText.size()) {
    if (inText[pos] == ' ' || inText[pos] == '\t') {
      ++pos;
      continue;
    }
    if (pos + 1 >= inText.size()) return false;
    int high = HexValue(inText[pos]), low = HexValue(inText[pos + 1]);
    if (high < 0 || low < 0) return false;
    // A pair must be followed by a blank or the end, so "54 45" gives two bytes and "5445" is
    // refused. An empty value is valid and gives no bytes.
    if (pos + 2 < inText.size() && inText[pos + 2] != ' ' && inText[pos + 2] != '\t') return false;
    outBytes.push_back(uint8_t(high << 4 | low));
    pos += 2;
  }
  return true;
}

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "resource.TYPE.ID" with a type of one to four letters or digits.
bool ParseResourceKey(std::string_view inKey, std::string& outType, int32_t& outID) {
  constexpr std::string_view kPrefix = "resource.";
  if (inKey.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view rest = inKey.substr(kPrefix.size());
  // The dot's position is also the type's length: in "IMPT.1000" it is 4, the longest allowed.
  size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 4) return false;
  for (char c : rest.substr(0, dot))
    if (!IsAlnum(c)) return false;
  outType = std::string(rest.substr(0, dot));
  return ParseInt(rest.substr(dot + 1), outID);
}

}  // namespace

std::optional<PluginManifest> PluginManifest::Parse(std::string_view inText,
                                                    std::string* outError) {
  auto fail = [&](std::string inWhy) -> std::optional<PluginManifest> {
    if (outError) *outError = std::move(inWhy);
    return std::nullopt;
  };
  if (inText.size() > kMaxBytes) return fail("longer than " + std::to_string(kMaxBytes) + " bytes");
  if (!Pilvart::IsValidUTF8(inText)) return fail("not UTF-8 text");
  if (inText.find('\0') != std::string_view::npos) return fail("it holds a NUL byte");
  PluginManifest manifest;
  // Holds every key met, unknown ones included, so a repeated unknown key also rejects the
  // manifest.
  std::map<std::string, bool, std::less<>> seen;
  bool hasKind = false;
  size_t start = 0;
  int lineNumber = 0;
  while (start < inText.size()) {
    size_t end = inText.find('\n', start);
    // A last line without a newline runs to the end of the text; start then passes the size and
    // the loop ends.
    if (end == std::string_view::npos) end = inText.size();
    std::string_view line = Trim(inText.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    const std::string at = "line " + std::to_string(lineNumber) + ": ";
    if (line.empty() || line.front() == '#') continue;
    // Splits at the first '=', so a value may hold more of them: "title = a=b" gives the title
    // "a=b".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail(at + "not \"key = value\"");
    std::string_view key = Trim(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));
    if (key.empty()) return fail(at + "no key before '='");
    if (!seen.emplace(std::string(key), true).second)
      return fail(at + "\"" + std::string(key) + "\" given again");

    if (key == "kind") {
      // Counts bytes, not letters, so a letter outside ASCII takes up more than one of the four.
      // GetType packs these bytes into 32 bits.
      if (value.size() != 4) return fail(at + "the kind is not four characters");
      manifest.mKind = value;
      hasKind = true;
    } else if (key == "title") {
      manifest.mTitle = value;
    } else if (key == "match_name") {
      manifest.mMatchName = value;
    } else if (key == "version") {
      if (!ParseInt(value, manifest.mVersion)) return fail(at + "the version is not a number");
    } else if (key == "category") {
      manifest.mCategory = value;
    } else if (key == "entry") {
      manifest.mEntry = value;
    } else if (key.substr(0, 9) == "resource.") {
      std::string type;
      int32_t id = 0;
      std::vector<uint8_t> bytes;
      if (!ParseResourceKey(key, type, id)) return fail(at + "not \"resource.TYPE.ID\"");
      if (!ParseBytes(value, bytes)) return fail(at + "the resource is not hexadecimal bytes");
      manifest.mResources[{type, id}] = std::move(bytes);
    }
  }
  // The kind is the only key that must be present; the other fields keep their defaults.
  if (!hasKind) return fail("no \"kind\" line");
  return manifest;
}

std::optional<PluginManifest> PluginManifest::ReadFile(const std::string& inOSPath,
                                                       std::string* outError) {
  std::ifstream file(inOSPath, std::ios::binary);
  if (!file) {
    // Asks whether the file exists just to pick the message. GetDefect compares the text with
    // kMissing, so it must be passed on unchanged.
    if (outError)
      *outError = ::access(inOSPath.c_str(), F_OK) != 0 ? kMissing : "it cannot be read";
    return std::nullopt;
  }
  // One byte more than allowed: a file of 65536 bytes is accepted, while a longer one fills all
  // 65537 and Parse refuses it without the rest being read.
  std::string text(kMaxBytes + 1, '\0');
  file.read(text.data(), std::streamsize(text.size()));
  // Reaching the end early sets the stream's fail bit, which is normal for a short file, so only
  // bad() counts as an error.
  if (file.bad()) {
    if (outError) *outError = "it cannot be read";
    return std::nullopt;
  }
  // Cuts off the unused zero bytes, which Parse would refuse as NUL bytes.
  text.resize(size_t(file.gcount()));
  return Parse(text, outError);
}

}  // namespace ML
