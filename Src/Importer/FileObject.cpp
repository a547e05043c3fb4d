/*
 * A reference-counted file bound to one path. The open variants hand that path to a single
 * ZNK::File member and differ in share mode, disposition and attributes. A successful move
 * rewrites the stored path, so later opens and deletes follow the file, and deletion closes the
 * handle first. The object frees itself when its last reference is released.
 */
#include "Importer/FileObject.h"

namespace ML {

ZNK::InterfaceRef<BE::IFile> FileObject::Create(const Pilvart::UTF16String& inPath) {
  return ZNK::InterfaceRef<BE::IFile>(new FileObject(inPath));
}

int32_t FileObject::AddRef() { return ++mRefCount; }

int32_t FileObject::Release() {
  // The new count is kept in a local because the object may already be gone at the return, where
  // reading mRefCount would touch freed memory.
  const int32_t count = --mRefCount;
  if (count == 0) delete this;
  return count;
}

ZNK::Result FileObject::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  if (inIID != BE::IFile::kIID && inIID != ZNKUnknown::kIID) {
    *outInterface = nullptr;
    return ZNK::kInterfaceNotSupported;
  }
  // The reference is taken for the caller, who must release it. Both accepted ids get the same
  // BE::IFile pointer, since a void* carries no type to adjust it later.
  AddRef();
  *outInterface = static_cast<BE::IFile*>(this);
  return ZNK::kSuccess;
}

ZNK::Result FileObject::Open(uint32_t inAccess) {
  return mFile.Create(mPath, inAccess, ZNK::kFileShareMode_Read,
                      ZNK::kFileCreateDisposition_OpenExisting, ZNK::kFileAttributes_Normal, false);
}

ZNK::Result FileObject::OpenWith(uint32_t inAccess, uint32_t inDisposition, uint32_t inShare) {
  return mFile.Create(mPath, inAccess, inShare, inDisposition, ZNK::kFileAttributes_Normal, false);
}

ZNK::Result FileObject::OpenWithAttributes(uint32_t inAccess, uint32_t inDisposition,
                                           uint32_t inShare) {
  return mFile.Create(mPath, inAccess, inShare, inDisposition, ZNK::kFileAttributes_NoBuffering,
                      false);
}

ZNK::Result FileObject::Move(const Pilvart::UTF16String& inNewPath) {
  // Failures are negative here, so only a positive answer is a move.
  const ZNK::Result result = ZNK::File::Move(mPath, inNewPath);
  if (result > 0) mPath = inNewPath;
  return result;
}

ZNK::Result FileObject::Close() { return mFile.Close(); }

ZNK::Result FileObject::Delete() {
  Close();
  return ZNK::File::Delete(mPath);
}

ZNK::Result FileObject::GetSize(uint64_t& outBytes) { return mFile.SizeOnDisk(outBytes); }

ZNK::Result FileObject::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(static_cast<BE::IFile*>(this));
  return ZNK::kSuccess;
}

}  // namespace ML
