#ifndef OSTRAVIN_SDK_IMPORTER_ABI_H
#define OSTRAVIN_SDK_IMPORTER_ABI_H
/*
 * Building blocks of the importer plug-in ABI, shared by the host and by plug-ins written
 * in C or C++.
 *
 * Every record that crosses the plug-in boundary is a packed little-endian struct. Fields
 * that hold a pointer, a handle or private data are pointer-sized; every other field keeps
 * its 32-bit width on every build. Each record states its layout twice: the exact offsets
 * of a 32-bit build, and the widened offsets of a 64-bit build.
 */

#include <stddef.h>
#include <stdint.h>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the importer plug-in records are little-endian"
#endif

#ifdef __cplusplus
#define IMP_EXTERN_C_BEGIN extern "C" {
#define IMP_EXTERN_C_END }
#define IMP_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define IMP_EXTERN_C_BEGIN
#define IMP_EXTERN_C_END
#define IMP_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* Symbols a plug-in exports: plug-ins are built with hidden visibility otherwise. */
#define IMP_EXPORT __attribute__((visibility("default")))

/* UTF-16 code unit of texts in records: 2 bytes on every build, never wchar_t. */
#ifdef __cplusplus
typedef char16_t ImpUTF16Char;
#else
typedef uint16_t ImpUTF16Char;
#endif
IMP_STATIC_ASSERT(sizeof(ImpUTF16Char) == 2, "UTF-16 code units are 2 bytes");

/* Pointer-sized build? Chooses which of the two stated layouts is checked. */
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
#define IMP_LAYOUT_PICK(off32, off64) (off32)
#elif defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 8
#define IMP_LAYOUT_PICK(off32, off64) (off64)
#else
#error "the importer plug-in ABI knows 32-bit and 64-bit builds only"
#endif

/* Layout checks: offset of a field and size of a record on a 32-bit and a 64-bit build. */
#define IMP_ASSERT_OFFSET(type, field, off32, off64)                        \
  IMP_STATIC_ASSERT(offsetof(type, field) == IMP_LAYOUT_PICK(off32, off64), \
                    #type "." #field " has moved")
#define IMP_ASSERT_SIZE(type, size32, size64) \
  IMP_STATIC_ASSERT(sizeof(type) == IMP_LAYOUT_PICK(size32, size64), #type " changed size")

#endif /* OSTRAVIN_SDK_IMPORTER_ABI_H */
