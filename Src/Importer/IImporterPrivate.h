#pragma once
// The host's own view of an importer, beside what the project model sees of it.

#include <cstdint>

#include "ZNK/InterfaceRef.h"

namespace ML {

struct IImporterPrivate : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("24A738C5-DFBB-4637-B175-FDB6A0065985");

  // The id the importer factory gave the importer; -1 until it has one. The importer pool
  // files the importer under it.
  virtual int32_t GetUniqueID() = 0;
};

using ImporterPrivateRef = ZNK::InterfaceRef<IImporterPrivate>;

}  // namespace ML
