#pragma once
// The object behind the timeline host suite: which sequence, track and calling context a
// plug-in asks about when it calls the suite with the object's callback instance id.

#include <cstdint>

#include "BE/ISequence.h"
#include "ZNK/Object.h"

namespace ML {

struct ITimelineSuiteObject : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("4961A1BD-88F2-4ADC-9EAD-C4A895269B40");
};

class TimelineSuiteObject final : public ZNK::Object<ITimelineSuiteObject> {
 public:
  static ZNK::InterfaceRef<TimelineSuiteObject> Create() {
    return ZNK::MakeObject<TimelineSuiteObject>();
  }
  TimelineSuiteObject() = default;

  void SetSequence(const BE::SequenceRef& inSequence) { mSequence = inSequence; }
  BE::SequenceRef GetSequence() const { return mSequence; }
  void SetCallingContext(int32_t inContext) { mCallingContext = inContext; }
  int32_t GetCallingContext() const { return mCallingContext; }
  void SetImporterTrackIndex(uint32_t inTrackIndex) { mTrackIndex = inTrackIndex; }
  uint32_t GetImporterTrackIndex() const { return mTrackIndex; }

 private:
  BE::SequenceRef mSequence;
  int32_t mCallingContext = 0;
  uint32_t mTrackIndex = 0;
};

}  // namespace ML
