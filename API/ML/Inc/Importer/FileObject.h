#pragma once
// BE::IFile over ZNK::File for code that works with a file through the project model's
// interface. Not shared between threads: one user at a time.

#include <atomic>

#include "BE/IFile.h"
#include "ZNK/File.h"

namespace ML {

class FileObject final : public BE::IFile {
 public:
  // The file is not opened; a path that does not exist is fine until Open.
  static ZNK::InterfaceRef<BE::IFile> Create(const Pilvart::UTF16String& inPath);

  int32_t AddRef() override;
  int32_t Release() override;
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // Share read, open existing, normal attributes.
  ZNK::Result Open(uint32_t inAccess) override;
  ZNK::Result OpenWith(uint32_t inAccess, uint32_t inDisposition, uint32_t inShare) override;
  // As OpenWith, with the unbuffered attribute.
  ZNK::Result OpenWithAttributes(uint32_t inAccess, uint32_t inDisposition,
                                 uint32_t inShare) override;
  ZNK::Result Move(const Pilvart::UTF16String& inNewPath) override;
  ZNK::Result Close() override;
  // Closes the file first.
  ZNK::Result Delete() override;
  Pilvart::UTF16String GetPath() override { return mPath; }
  // The open file's length.
  ZNK::Result GetSize(uint64_t& outBytes) override;
  int64_t GetReserved64() override { return 0; }
  int32_t GetReserved32() override { return 0; }
  void SetPath(const Pilvart::UTF16String& inPath) override { mPath = inPath; }
  int GetPlatformFileHandle() override { return mFile.GetPlatformFileHandle(); }
  ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;

 private:
  explicit FileObject(const Pilvart::UTF16String& inPath) : mPath(inPath) {}

  std::atomic<int32_t> mRefCount{0};
  Pilvart::UTF16String mPath;
  ZNK::File mFile;
};

}  // namespace ML
