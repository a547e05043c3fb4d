/*
 * Reads pixel aspect rules from a text file in the plug-in folder and answers which ratio applies
 * to a frame size. The constructor loads the file, ParseRules can append more, and both go through
 * ParseRuleText, which splits the text into lines and reduces each ratio to whole numbers of at
 * most 65535. Lookups take the first rule that fits, so the file's rules win over those appended
 * later.
 */
#include "Importer/InterpretationRules.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Importer/FileObject.h"
#include "ZNK/DirectoryRegistry.h"
#include "ZNK/PathUtils.h"

namespace ML {
namespace {

// A rules file is a few lines; anything this large is not one.
constexpr uint64_t kMaxRulesBytes = 16 * 1024 * 1024;

// Accepts ratios from 0.1 to 10 and leaves the outputs alone when it refuses. A denominator of 0
// counts as 1.
bool Normalize(double inNumerator, double inDenominator, unsigned long& outNumerator,
               unsigned long& outDenominator) {
  double n = inNumerator, d = inDenominator;
  if (n == 0) return false;
  if (d == 0) d = 1;
  const double ratio = n / d;
  if (!(ratio >= 0.1 && ratio <= 10)) return false;  // also refuses NaN
  if (n == std::floor(n) && d == std::floor(d)) {
    // Halving in floating point is the integer shift for whole numbers, without the
    // overflow of converting a huge one first.
    while (n > 65535 || d > 65535) {
      // Both terms are halved together to keep the ratio: 100000/90000 becomes 50000/45000.
      n = std::floor(n / 2);
      d = std::floor(d / 2);
    }
  } else if (ratio == 1) {
    n = d = 1;
  } else if (ratio < 1) {
    // The larger term is put near 65535 to lose little precision: 0.9091/1 gives 59577/65534.
    n = std::trunc(ratio * 65535);
    d = std::trunc(n / ratio);
  } else {
    // The same with the denominator as the smaller term: 1.5/1 gives 65535/43690.
    d = std::trunc(65535 / ratio);
    n = std::trunc(ratio * d);
  }
  if (n <= 0 || d <= 0) return false;
  outNumerator = static_cast<unsigned long>(n);
  outDenominator = static_cast<unsigned long>(d);
  return true;
}

// One line, NUL-terminated, leading white space skipped; the name buffer holds at least as
// many bytes as the line.
bool ParseLine(const char* inLine, std::string& ioName, InterpretationRules::Rule& outRule) {
  long width = 0, height = 0;
  double numerator = 0, denominator = 0;
  char* name = ioName.data();
  // Reads a line such as 720, 480 = 10/11/"Name" and skips any text between the height and the
  // equals sign. That skip must match at least one character, so "480=" stops after two fields and
  // is tried again with the second pattern.
  int fields = std::sscanf(inLine, "%ld, %ld%*[^=]= %lf/%lf/\"%[^\"]\"", &width, &height,
                           &numerator, &denominator, name);
  if (fields == 2)
    fields = std::sscanf(inLine, "%ld, %ld = %lf/%lf/\"%[^\"]\"", &width, &height, &numerator,
                         &denominator, name);
  // Four fields are enough: the quoted name is optional and is not kept in the rule.
  if (fields < 4 || !(numerator > 0) || denominator < 0) return false;
  outRule.mWidth = width;
  outRule.mHeight = height;
  return Normalize(numerator, denominator, outRule.mNumerator, outRule.mDenominator);
}

}  // namespace

InterpretationRules::InterpretationRules() {
  const Pilvart::UTF16String folder = ZNK::DirectoryRegistry::FindDirectory(u"plugins.localized");
  if (folder.empty()) return;
  ZNK::InterfaceRef<BE::IFile> file =
      FileObject::Create(ZNK::PathUtils::AddTrailingSlash(folder) + u"Interpretation Rules.txt");
  if (file->Open(ZNK::kFileAccess_Read) < 0) return;
  uint64_t size = 0;
  if (file->GetSize(size) < 0) size = 0;
  const uint64_t bytes = size & 0xFFFFFFFFu;
  if (bytes == 0 || bytes == 0xFFFFFFFFu || bytes > kMaxRulesBytes) {
    file->Close();
    return;
  }
  std::string text(size_t(bytes), '\0');
  size_t got = 0;
  const int descriptor = file->GetPlatformFileHandle();
  // A read may return fewer bytes than asked, so it goes on from where it stopped. An error or an
  // early end leaves got short, and the text is then not parsed.
  while (got < text.size()) {
    const ssize_t count = ::pread(descriptor, text.data() + got, text.size() - got, off_t(got));
    if (count <= 0) break;
    got += size_t(count);
  }
  file->Close();
  // Only a whole file is parsed.
  if (got == text.size()) mRules = ParseRuleText(text.data(), text.size());
}

InterpretationRules::~InterpretationRules() = default;

// The outputs are left untouched when no rule has exactly this width and height.
bool InterpretationRules::LookupAspect(int inWidth, int inHeight, unsigned long& outNumerator,
                                       unsigned long& outDenominator) const {
  for (const Rule& rule : mRules) {
    if (rule.mWidth != inWidth || rule.mHeight != inHeight) continue;
    outNumerator = rule.mNumerator;
    outDenominator = rule.mDenominator;
    return true;
  }
  return false;
}

void InterpretationRules::ParseRules(const char* inText) {
  if (!inText) return;
  const std::vector<Rule> rules = ParseRuleText(inText, std::strlen(inText));
  mRules.insert(mRules.end(), rules.begin(), rules.end());
}

std::vector<InterpretationRules::Rule> InterpretationRules::ParseRuleText(const char* inBytes,
                                                                          size_t inSize) {
  std::vector<Rule> rules;
  if (!inBytes) return rules;
  // Text after a NUL byte is ignored.
  const size_t size = ::strnlen(inBytes, inSize);
  std::string line;
  std::string name;
  for (size_t at = 0; at < size;) {
    // A line ends at the first carriage return or line feed, whichever comes first.
    size_t end = at;
    while (end < size && inBytes[end] != '\r' && inBytes[end] != '\n') ++end;
    size_t start = at;
    while (start < end && (inBytes[start] == ' ' || inBytes[start] == '\t' ||
                           inBytes[start] == '\v' || inBytes[start] == '\f'))
      ++start;
    // Steps over one line end character. The line feed of a CR LF pair then gives an empty line,
    // which the length check below drops.
    at = end + 1;
    if (end - start <= 6 || inBytes[start] == '#') continue;
    line.assign(inBytes + start, end - start);
    // The name can be no longer than its line, so this size bounds the unlimited text field in the
    // scan.
    name.assign(line.size() + 1, '\0');
    Rule rule;
    if (ParseLine(line.c_str(), name, rule)) rules.push_back(rule);
  }
  return rules;
}

}  // namespace ML
