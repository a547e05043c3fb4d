#ifndef OSTRAVIN_SDK_MEMORY_SHELL_H
#define OSTRAVIN_SDK_MEMORY_SHELL_H
/*
 * Blocks that cross the plug-in boundary: a plug-in allocates them, the host reads their
 * size and frees them (or the other way round). Both sides link the memory shell library.
 */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A new block of inSize bytes (contents undefined), or null when none can be had. */
__attribute__((visibility("default"))) void* DyNewPtr(size_t inSize);

/*
 * The size the block was allocated with; 0 for null. A pointer the shell did not hand out
 * is answered with 0 when the shell can tell (its block tag does not match).
 */
__attribute__((visibility("default"))) size_t DyGetPtrSize(const void* inPtr);

/* Frees a block from DyNewPtr; null, and pointers the shell can tell are not its own, are
 * ignored. */
__attribute__((visibility("default"))) void DyDisposePtr(void* inPtr);

#ifdef __cplusplus
}
#endif

#endif /* OSTRAVIN_SDK_MEMORY_SHELL_H */
