#pragma once
/* Class data: one pointer per class id that plug-ins store in the host and read back later
 * (for example state shared by every instance of a plug-in). The host hands both functions
 * to plug-ins in its callback table, so they have C linkage. The host never reads, copies or
 * frees the data; it only keeps the pointer. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Stores inClassData under inClassID, replacing an earlier value; a null pointer removes the
 * entry. Answers 0, or -1 when the entry could not be stored. */
int32_t SetClassData(uint32_t inClassID, void* inClassData);

/* The pointer stored under inClassID, or null when none is. */
void* GetClassData(uint32_t inClassID);

typedef int32_t (*SetClassDataFunc)(uint32_t inClassID, void* inClassData);
typedef void* (*GetClassDataFunc)(uint32_t inClassID);

#ifdef __cplusplus
}
#endif
