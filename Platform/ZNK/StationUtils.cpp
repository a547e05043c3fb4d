#include "ZNK/StationUtils.h"

#include "ZNK/Station.h"

namespace ZNK::StationUtils {

Result PostMessageToUIThread(const Pilvart::UTF16String& inStation, const Message& inMessage,
                             bool inImmediate) {
  StationPtr station = detail::FindStation(inStation);
  if (!station) return kGenericFailure;
  detail::QueueForUIThread(std::move(station), inMessage.Clone(), inImmediate);
  return kSuccess;
}

Result AddListener(const Pilvart::UTF16String& inStation, Listener* inListener) {
  return detail::AddListener(inStation, inListener);
}

Result RemoveListener(const Pilvart::UTF16String& inStation, Listener* inListener) {
  return detail::RemoveListener(inStation, inListener);
}

}  // namespace ZNK::StationUtils
