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
  if (dot == UTF16String::npos || dot <= start) return UTF16String::npos;  // none, or leading
  // "." and ".." are names, not extensions.
  std::u16string_view name(inPath.data() + start, inPath.size() - start);
  if (name == u"..") return UTF16String::npos;
  return dot;
}

bool StatPath(const UTF16String& inPath, struct stat& outStat) {
  std::string os;
  return PathUtils::ToOSPath(inPath, os) && ::stat(os.c_str(), &outStat) == 0;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUTF8(uint32_t inCodePoint, std::string& ioOut) {
  if (inCodePoint < 0x80) {
    ioOut += char(inCodePoint);
  } else if (inCodePoint < 0x800) {
    ioOut += char(0xC0 | (inCodePoint >> 6));
    ioOut += char(0x80 | (inCodePoint & 0x3F));
  } else if (inCodePoint < 0x10000) {
    ioOut += char(0xE0 | (inCodePoint >> 12));
    ioOut += char(0x80 | ((inCodePoint >> 6) & 0x3F));
    ioOut += char(0x80 | (inCodePoint & 0x3F));
  } else {
    ioOut += char(0xF0 | (inCodePoint >> 18));
    ioOut += char(0x80 | ((inCodePoint >> 12) & 0x3F));
    ioOut += char(0x80 | ((inCodePoint >> 6) & 0x3F));
    ioOut += char(0x80 | (inCodePoint & 0x3F));
  }
}

void AppendUTF16(uint32_t inCodePoint, UTF16String& ioOut) {
  if (inCodePoint < 0x10000) {
    ioOut += char16_t(inCodePoint);
  } else {
    inCodePoint -= 0x10000;
    ioOut += char16_t(0xD800 + (inCodePoint >> 10));
    ioOut += char16_t(0xDC00 + (inCodePoint & 0x3FF));
  }
}

// Length of the strictly valid UTF-8 sequence at p (shortest form, no surrogates, at
// most U+10FFFF), 0 when the bytes there are not one.
size_t ValidSequence(const unsigned char* p, const unsigned char* end, uint32_t& outCodePoint) {
  unsigned char c = *p;
  size_t extra;
  uint32_t cp;
  if (c < 0x80) {
    outCodePoint = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (size_t(end - p) <= extra) return 0;
  for (size_t i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  outCodePoint = cp;
  return extra + 1;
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
      if (errno != ERANGE || buffer.size() > (1u << 20)) return inPath;
      buffer.resize(buffer.size() * 2);
    }
    full = FromOSPath(buffer.data()) + kSeparator + inPath;
  }
  std::vector<std::u16string_view> parts;
  size_t pos = 0;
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
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  struct statvfs vfs;
  return ::statvfs(os.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

UTF16String PathUtils::MakeUniqueFilename(const UTF16String& inPath) {
  std::string os;
  struct stat st;
  auto isFree = [&](const UTF16String& inCandidate) {
    // lstat: a dangling link still occupies the name.
    return ToOSPath(inCandidate, os) && ::lstat(os.c_str(), &st) != 0 && errno == ENOENT;
  };
  if (isFree(inPath)) return inPath;
  UTF16String stem = GetFullDirectoryPart(inPath) + GetFilePart(inPath) + u'_';
  UTF16String extension = GetExtensionPart(inPath);
  for (int n = 1; n < 10000; ++n) {
    UTF16String candidate = stem + Pilvart::AsciiToUTF16(std::to_string(n)) + extension;
    if (isFree(candidate)) return candidate;
  }
  // Thousands of siblings: fall back to random suffixes rather than testing on and on.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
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
  if (inPath.empty()) return false;
  outPath.reserve(inPath.size() + inPath.size() / 2);
  for (size_t i = 0; i < inPath.size(); ++i) {
    char16_t c = inPath[i];
    if (c == 0) {
      outPath.clear();
      return false;
    }
    if (IsHighSurrogate(c) && i + 1 < inPath.size() && IsLowSurrogate(inPath[i + 1])) {
      AppendUTF8(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (inPath[++i] - 0xDC00), outPath);
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      outPath += char(c - 0xDC00);  // a byte of a name that is not UTF-8
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      outPath.clear();
      return false;
    } else {
      AppendUTF8(c, outPath);
    }
  }
  return true;
}

UTF16String PathUtils::FromOSPath(std::string_view inPath) {
  UTF16String out;
  out.reserve(inPath.size());
  const auto* p = reinterpret_cast<const unsigned char*>(inPath.data());
  const auto* end = p + inPath.size();
  while (p < end) {
    uint32_t cp;
    size_t length = ValidSequence(p, end, cp);
    if (length == 0) {
      out += char16_t(0xDC00 + *p);
      ++p;
    } else {
      AppendUTF16(cp, out);
      p += length;
    }
  }
  return out;
}

UTF16String PathUtils::Win::StripUNC(const UTF16String& inPath) { return inPath; }

}  // namespace ZNK
