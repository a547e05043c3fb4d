#pragma once
// Tells a source's listeners that the waveform of one of its streams changed: its peaks
// were rebuilt or dropped.

#include <cstdint>

#include "ZNK/MessageImpl.h"

namespace AR {

class AudioWaveformChangedMessage : public ZNK::MessageImpl<AudioWaveformChangedMessage> {
 public:
  static constexpr char kMessageTypeName[] = "AR::AudioWaveformChangedMessage";
  explicit AudioWaveformChangedMessage(uint32_t inStreamIndex) : mStreamIndex(inStreamIndex) {}
  uint32_t mStreamIndex;
};

}  // namespace AR
