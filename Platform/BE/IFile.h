#pragma once
// The project model's interface of a file on disk: open, move, delete and measure it by
// path. The access, share, disposition and attribute values are ZNK::File's.

#include <cstdint>

#include "Pilvart/Strings.h"
#include "ZNK/Guid.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Result.h"

namespace BE {

struct IFile : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("EEB95A78-8EF6-44B9-8994-F7AFBB8844D9");

  virtual ZNK::Result Open(uint32_t inAccess) = 0;
  virtual ZNK::Result OpenWith(uint32_t inAccess, uint32_t inDisposition, uint32_t inShare) = 0;
  virtual ZNK::Result OpenWithAttributes(uint32_t inAccess, uint32_t inDisposition,
                                         uint32_t inShare) = 0;
  // Non-zero when the file was moved; the path then is the new one.
  virtual ZNK::Result Move(const Pilvart::UTF16String& inNewPath) = 0;
  virtual ZNK::Result Close() = 0;
  virtual ZNK::Result Delete() = 0;
  virtual Pilvart::UTF16String GetPath() = 0;
  virtual ZNK::Result GetSize(uint64_t& outBytes) = 0;
  virtual int64_t GetReserved64() = 0;
  virtual int32_t GetReserved32() = 0;
  // The open file, if any, is not touched.
  virtual void SetPath(const Pilvart::UTF16String& inPath) = 0;
  // -1 while not open.
  virtual int GetPlatformFileHandle() = 0;
  virtual ZNK::Result GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) = 0;
};

}  // namespace BE
