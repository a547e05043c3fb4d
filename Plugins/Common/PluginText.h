#ifndef OSTRAVIN_PLUGINS_COMMON_PLUGIN_TEXT_H
#define OSTRAVIN_PLUGINS_COMMON_PLUGIN_TEXT_H
/*
 * Small helpers the importer plug-ins of this tree share (each plug-in compiles its own
 * copy): bounded text into record fields and extension lists, host paths as UTF-8, and
 * file references.
 */

#include <stdint.h>
#include <string.h>

#include "SDK/ImporterABI.h"

/* Copies inText into a field of inFieldSize bytes, cut short and NUL-terminated. */
static inline void CopyText(char* outField, size_t inFieldSize, const char* inText) {
  size_t length = strlen(inText);
  if (length >= inFieldSize) length = inFieldSize - 1;
  memcpy(outField, inText, length);
  outField[length] = '\0';
}

/* Up to inCount extensions (a NULL ends them sooner) into a format record's list, each
   NUL-terminated and an empty one last; those that do not fit are left out. */
static inline void CopyExtensions(char* outList, size_t inListSize, const char* const* inExtensions,
                                  int inCount) {
  size_t at = 0;
  for (int e = 0; e < inCount && inExtensions[e]; ++e) {
    size_t length = strlen(inExtensions[e]);
    if (at + length + 2 > inListSize) break;
    memcpy(outList + at, inExtensions[e], length + 1);
    at += length + 1;
  }
  outList[at] = '\0';
}

/* UTF-16 from the host as UTF-8; 0 for an unpaired surrogate or a path too long. */
static inline int ToUTF8(const ImpUTF16Char* inText, char* outText, size_t inCapacity) {
  size_t at = 0;
  if (!inText) return 0;
  for (size_t i = 0; inText[i]; ++i) {
    uint32_t c = inText[i];
    if (c >= 0xD800 && c < 0xDC00) {
      uint32_t low = inText[i + 1];
      if (low < 0xDC00 || low >= 0xE000) return 0;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return 0;
    }
    unsigned char bytes[4];
    size_t count = 0;
    if (c < 0x80) {
      bytes[count++] = (unsigned char)c;
    } else if (c < 0x800) {
      bytes[count++] = (unsigned char)(0xC0 | c >> 6);
      bytes[count++] = (unsigned char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes[count++] = (unsigned char)(0xE0 | c >> 12);
      bytes[count++] = (unsigned char)(0x80 | (c >> 6 & 0x3F));
      bytes[count++] = (unsigned char)(0x80 | (c & 0x3F));
    } else {
      bytes[count++] = (unsigned char)(0xF0 | c >> 18);
      bytes[count++] = (unsigned char)(0x80 | (c >> 12 & 0x3F));
      bytes[count++] = (unsigned char)(0x80 | (c >> 6 & 0x3F));
      bytes[count++] = (unsigned char)(0x80 | (c & 0x3F));
    }
    if (at + count >= inCapacity) return 0;
    memcpy(outText + at, bytes, count);
    at += count;
  }
  outText[at] = '\0';
  return at > 0;
}

/* A file reference no other file of this plug-in has. */
static inline intptr_t NewFileRef(void) {
  static intptr_t sNext = 1;
  return __atomic_fetch_add(&sNext, 1, __ATOMIC_RELAXED);
}

#endif /* OSTRAVIN_PLUGINS_COMMON_PLUGIN_TEXT_H */
