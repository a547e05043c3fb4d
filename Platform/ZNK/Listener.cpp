/*
 * Ties a listener's destruction to its removal from the stations' lists.
 */
#include "ZNK/Listener.h"

#include "ZNK/Station.h"

namespace ZNK {

Listener::~Listener() { detail::RemoveListenerEverywhere(this); }

}  // namespace ZNK
