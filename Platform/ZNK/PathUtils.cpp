/*
 * Splits, joins and cleans UTF-16 path texts, and carries them to and from the byte strings that
 * system calls take. The part functions rest on two index finders, NameStart and ExtensionDot, and
 * look at nothing but the text. The functions that ask the disk pass their path through ToOSPath
 * first, so a path it refuses counts as missing, and MakeUniqueFilename does not offer it.
 * FromOSPath brings the working folder's bytes back into text for ToNormalizedPath.
 */
#include "ZNK/PathUtils.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace ZNK {
namespace {

using UTF16String = Pilvart::UTF16String;

constexpr char16_t kSeparator = u'/';

// Index just past the last separator: where the name starts.
size_t NameStart(const UTF16String& inPath) {
  size_t slash = inPath.rfind(kSeparator);
  return slash == UTF16String::npos ? 0 : slash + 1;
}

// Index of the extension's dot inside the name, or npos.
size_t ExtensionDot(const UTF16String& inPath) {
  size_t start = NameStart(inPath);
  size_t dot = inPath.rfind(u'.');
  // The dot must lie inside the name: in "a.d/b" it is at 1 and the name starts at 4, so there is
  // no extension. In ".profile" both are 0, which makes it a leading dot.
  if (dot == UTF16String::npos || dot <= start) return UTF16String::npos;  // none, or leading
  // "." and ".." are names, not extensions.
  std::u16string_view name(inPath.data() + start, inPath.size() - start);
  // In ".." the last dot is at start + 1 and passes the test above, so this name needs its own
  // check; "." was already caught there.
  if (name == u"..") return UTF16String::npos;
  return dot;
}

// False also when stat fails for another reason than absence, such as a parent folder that may not
// be searched.
bool StatPath(const UTF16String& inPath, struct stat& outStat) {
  std::string os;
  return PathUtils::ToOSPath(inPath, os) && ::stat(os.c_str(), &outStat) == 0;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Bytes in a sequence that starts with inLead, by its form alone (0: cannot start one).
size_t SequenceLength(unsigned char inLead) {
  // Continuation bytes (0x80-0xBF) and leads from 0xF8 up give 0. A nonzero answer is only a
  // candidate length; FromOSPath still validates the whole sequence.
  if (inLead < 0x80) return 1;
  if ((inLead & 0xE0) == 0xC0) return 2;
  if ((inLead & 0xF0) == 0xE0) return 3;
  if ((inLead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

UTF16String PathUtils::GetDrivePart(const UTF16String&) { return {}; }

UTF16String PathUtils::GetDirectoryPart(const UTF16String& inPath) {
  return inPath.substr(0, NameStart(inPath));
}

UTF16String PathUtils::GetFullDirectoryPart(const UTF16String& inPath) {
  return GetDrivePart(inPath) + GetDirectoryPart(inPath);
}

UTF16String PathUtils::GetFilePart(const UTF16String& inPath) {
  size_t start = NameStart(inPath);
  size_t dot = ExtensionDot(inPath);
  return inPath.substr(start, dot == UTF16String::npos ? UTF16String::npos : dot - start);
}

UTF16String PathUtils::GetFullFilePart(const UTF16String& inPath) {
  return inPath.substr(NameStart(inPath));
}

UTF16String PathUtils::GetExtensionPart(const UTF16String& inPath) {
  size_t dot = ExtensionDot(inPath);
  return dot == UTF16String::npos ? UTF16String() : inPath.substr(dot);
}

UTF16String PathUtils::MakeFullPath(const UTF16String& inDrive, const UTF16String& inDirectory,
                                    const UTF16String& inName, const UTF16String& inExtension) {
  // An empty directory gets no slash, so name "a" with extension "txt" gives the relative "a.txt"
  // and not "/a.txt".
  UTF16String path = inDrive + AddTrailingSlash(inDirectory) + inName;
  if (!inExtension.empty()) {
    if (inExtension.front() != u'.') path += u'.';
    path += inExtension;
  }
  return path;
}

UTF16String PathUtils::AddTrailingSlash(const UTF16String& inPath) {
  if (inPath.empty() || inPath.back() == kSeparator) return inPath;
  return inPath + kSeparator;
}

UTF16String PathUtils::ToNormalizedPath(const UTF16String& inPath) {
  if (inPath.empty()) return {};
  UTF16String full = inPath;
  if (full.front() != kSeparator) {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
      // ERANGE means the buffer is too small, so it is doubled and tried again. After any other
      // error, or once the buffer has passed 1 MiB, the path comes back as it was given, still
      // relative.
      if (errno != ERANGE || buffer.size() > (1u << 20)) return inPath;
      buffer.resize(buffer.size() * 2);
    }
    full = FromOSPath(buffer.data()) + kSeparator + inPath;
  }
  // The parts are views into full, which must stay unchanged until out is built. "/a/./b//../c/"
  // leaves the parts a and c, and so "/a/c".
  std::vector<std::u16string_view> parts;
  size_t pos = 0;
  // The bound includes full.size(), where the part is empty and gets skipped; the last step sets
  // pos to size + 1 and ends the loop.
  while (pos <= full.size()) {
    size_t next = full.find(kSeparator, pos);
    if (next == UTF16String::npos) next = full.size();
    std::u16string_view part(full.data() + pos, next - pos);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();  // ".." above the root stays at the root
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  if (parts.empty()) return UTF16String(1, kSeparator);
  UTF16String out;
  for (auto part : parts) {
    out += kSeparator;
    out += part;
  }
  return out;
}

UTF16String PathUtils::GetDisplayStringFromPath(const UTF16String& inPath) { return inPath; }

bool PathUtils::ExistsOnDisk(const UTF16String& inPath) {
  struct stat st;
  return StatPath(inPath, st);
}

bool PathUtils::IsDirectory(const UTF16String& inPath) {
  struct stat st;
  return StatPath(inPath, st) && S_ISDIR(st.st_mode);
}

bool PathUtils::IsReadOnly(const UTF16String& inPath) {
  std::string os;
  struct stat st;
  if (!ToOSPath(inPath, os) || ::stat(os.c_str(), &st) != 0) return false;
  // A mode such as 0444 settles it here; with 0644 the mount's flags decide.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  struct statvfs vfs;
  return ::statvfs(os.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

UTF16String PathUtils::MakeUniqueFilename(const UTF16String& inPath) {
  std::string os;
  struct stat st;
  // Only ENOENT counts as free. Any other lstat failure leaves it unknown whether the name is
  // taken, so the candidate is passed over.
  auto isFree = [&](const UTF16String& inCandidate) {
    // lstat: a dangling link still occupies the name.
    return ToOSPath(inCandidate, os) && ::lstat(os.c_str(), &st) != 0 && errno == ENOENT;
  };
  if (isFree(inPath)) return inPath;
  // For an existing "d/a.txt" the stem is "d/a_" and the extension ".txt", so the first candidate
  // is "d/a_1.txt".
  UTF16String stem = GetFullDirectoryPart(inPath) + GetFilePart(inPath) + u'_';
  UTF16String extension = GetExtensionPart(inPath);
  for (int n = 1; n < 10000; ++n) {
    UTF16String candidate = stem + Pilvart::AsciiToUTF16(std::to_string(n)) + extension;
    if (isFree(candidate)) return candidate;
  }
  // Thousands of siblings: fall back to random suffixes rather than testing on and on.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Two 32-bit values as eight hex digits each, plus the closing NUL, make 17.
    char suffix[17];
    snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    UTF16String candidate = stem + Pilvart::AsciiToUTF16(suffix) + extension;
    if (isFree(candidate)) return candidate;
  }
  return {};
}

UTF16String PathUtils::RemoveIllegalFileNameCharacters(const UTF16String& inName) {
  static constexpr std::u16string_view kIllegal = u"/\\:*?\"<>|";
  UTF16String out;
  out.reserve(inName.size());
  for (size_t i = 0; i < inName.size(); ++i) {
    char16_t c = inName[i];
    if (c < 0x20 || c == 0x7F || kIllegal.find(c) != std::u16string_view::npos) continue;
    if (IsHighSurrogate(c)) {
      // A valid pair is copied whole and its second half skipped, so any low surrogate that
      // reaches the test further down is unpaired.
      if (i + 1 < inName.size() && IsLowSurrogate(inName[i + 1])) {
        out += c;
        out += inName[++i];
      }
      continue;
    }
    if (IsLowSurrogate(c)) continue;
    out += c;
  }
  return out;
}

bool PathUtils::ToOSPath(const UTF16String& inPath, std::string& outPath) {
  outPath.clear();
  // An embedded NUL would end the C string early, and the system would be asked about a shorter
  // path.
  if (inPath.empty() || inPath.find(u'\0') != UTF16String::npos) return false;
  // Runs of text between escaped bytes; each run must be proper UTF-16. A low surrogate
  // right after a high one belongs to the pair, never an escape.
  size_t start = 0;
  while (start < inPath.size()) {
    size_t end = start;
    // Stepping over a pair as one unit matters because its low half may itself lie in
    // U+DC80-U+DCFF and would otherwise be taken for an escaped byte.
    while (end < inPath.size() && !IsEscapedByte(inPath[end]))
      end +=
          IsHighSurrogate(inPath[end]) && end + 1 < inPath.size() && IsLowSurrogate(inPath[end + 1])
              ? 2
              : 1;
    std::u16string_view run(inPath.data() + start, end - start);
    // What fails here is a lone high surrogate or a lone low one outside the escape range. Output
    // from earlier runs is dropped, so the caller gets no partial path.
    if (!Pilvart::IsValidUTF16(run)) {
      outPath.clear();
      return false;
    }
    outPath += Pilvart::UTF16to8(run);
    // Undoes the mapping of FromOSPath: U+DCE9 becomes the byte 0xE9 again.
    for (; end < inPath.size() && IsEscapedByte(inPath[end]); ++end)
      outPath += char(inPath[end] - 0xDC00);
    start = end;
  }
  return true;
}

UTF16String PathUtils::FromOSPath(std::string_view inPath) {
  if (Pilvart::IsValidUTF8(inPath)) return Pilvart::UTF8to16(inPath);
  UTF16String out;
  out.reserve(inPath.size());
  size_t pos = 0;
  while (pos < inPath.size()) {
    size_t length = SequenceLength(static_cast<unsigned char>(inPath[pos]));
    // Near the end of the input substr may return fewer bytes than asked for; the size test below
    // then treats the lead byte as not UTF-8.
    std::string_view sequence = inPath.substr(pos, length);
    if (length > 0 && sequence.size() == length && Pilvart::IsValidUTF8(sequence)) {
      out += Pilvart::UTF8to16(sequence);
      pos += length;
    } else {
      // Just one byte is escaped before decoding resumes, so after a stray 0xC3 a following 'A' is
      // still read as 'A'.
      out += char16_t(0xDC00 + static_cast<unsigned char>(inPath[pos]));  // not UTF-8
      ++pos;
    }
  }
  return out;
}

UTF16String PathUtils::Win::StripUNC(const UTF16String& inPath) { return inPath; }

}  // namespace ZNK
