#pragma once
// The creator atom (which application made a file, and edit original, which starts it on a
// document) and the project link (which project a file was rendered from), over a file's
// XMP for C++ callers and over the fixed records of SDK/ImporterMetaData.h for C callers.
// Records are in the host's byte order unless swapped.

#include <cstddef>
#include <cstdint>

#include "Pilvart/Strings.h"
#include "SDK/ImporterMetaData.h"
#include "XMPToolkit/XMPToolkit.h"

extern "C" {

// Creator-atom results.
enum {
  kCR8R_Success = 0,
  kCR8R_NullRecord = 1,
  kCR8R_PathTooLong = 2,
  kCR8R_LookUpFailed = 3,
  kCR8R_LaunchFailed = 4,
  kCR8R_BadVersion = 5,
  kCR8R_BadMagic = 6
};
// Project-link results.
enum {
  kEMBED_Success = 0,
  kEMBED_NullRecord = 201,
  kEMBED_BadVersion = 203,
  kEMBED_BadMagic = 204
};

// Magic, size and version 1.0; every other field stays as it was.
int32_t CR8R_InitializeCreatorAtom(CreatorAtomRecord* ioRecord);
// The magic and the major version; size and minor version are not looked at.
int32_t CR8R_ValidateCreatorAtom(const CreatorAtomRecord* inRecord);
// Swaps the integers; the texts stay as they are.
int32_t CR8R_SwapCreatorAtom(CreatorAtomRecord* ioRecord);
// Starts the application of a known atom on the document (null or empty: on nothing). An
// atom whose extension and flags are not those of a known creator, or whose fields are not
// terminated, is not looked up: kCR8R_LookUpFailed.
int32_t CR8R_InvokeCreator(const CreatorAtomRecord* inRecord, const char16_t* inDocumentPath);
// outInstalled becomes true when the atom is known and its application is registered.
// Answers the validation code, or 0; kCR8R_NullRecord for a null output.
int32_t CR8R_CreatorInstalled(const CreatorAtomRecord* inRecord, bool* outInstalled);
// A record from outside bytes: kCR8R_NullRecord for null pointers or fewer than 84 bytes,
// else the validation code of the copy (in the host's byte order).
int32_t CR8R_ReadCreatorAtom(const void* inBytes, size_t inSize, CreatorAtomRecord* outRecord);

// Magic, size, version 1.0, the two reserved fields 0 and an empty path; the project type
// stays as it was.
int32_t EMBED_InitializeProjectLinkAtom(ProjectLinkAtomRecord* ioRecord);
int32_t EMBED_ValidateProjectLinkAtom(const ProjectLinkAtomRecord* inRecord);
// Swaps every integer but the project type.
int32_t EMBED_SwapProjectLinkAtom(ProjectLinkAtomRecord* ioRecord);
// Swaps all six fields; a null record is left alone.
void EMBED_SwapPixelAspectRatioAtom(PixelAspectRatioAtomRecord* ioRecord);
// A record from outside bytes: kEMBED_NullRecord for null pointers or fewer than 282 bytes,
// else the validation code of the copy.
int32_t EMBED_ReadProjectLinkAtom(const void* inBytes, size_t inSize,
                                  ProjectLinkAtomRecord* outRecord);

}  // extern "C"

namespace ML {

// Writes the running application's atom (application types 1, 2 and 5); others write
// nothing, nor does a null object.
void EmbedCreatorAtom(__XMPMeta__* inXMP);
// 0 when the creator was started on the document, else 0xa00f0001; never throws.
int32_t InvokeEmbeddedCreator(__XMPMeta__* inXMP, const Pilvart::UTF16String& inDocumentPath);
// True for an atom that reads completely, is a known creator and whose application is
// registered. Toolkit errors are thrown (XMP_Error).
bool CanInvokeEmbeddedCreator(__XMPMeta__* inXMP);
// The creator tool under the same condition, else empty.
Pilvart::UTF16String GetEmbeddedCreatorName(__XMPMeta__* inXMP);

// Links the file to a project (always of type "movie").
void EmbedProjectPath(__XMPMeta__* inXMP, const Pilvart::UTF16String& inProjectPath);
// The linked project's path, or empty.
Pilvart::UTF16String GetEmbeddedProjectPath(__XMPMeta__* inXMP);
// The same for a media file, read through an importer of it (from the pool or made for the
// call, without setup); empty when no importer takes the file.
Pilvart::UTF16String GetEmbeddedProjectPath(const Pilvart::UTF16String& inMediaPath);

}  // namespace ML
