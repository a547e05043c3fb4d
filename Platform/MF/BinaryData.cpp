#include "MF/BinaryData.h"

#include <cstring>

#include "Pilvart/Contract.h"

namespace MF {

BinaryData::BinaryData(const void* inData, size_t inSize) {
  PLV_INPUT_CONTRACT_NAMED((inData == NULL) || (inSize > 0), "MFBinaryData");
  if (inData) {
    mBytes.resize(inSize);
    std::memcpy(mBytes.data(), inData, inSize);
  }
}

}  // namespace MF
