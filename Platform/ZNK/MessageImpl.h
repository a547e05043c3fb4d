#pragma once
// Base for concrete message classes:
//
//   class ProgressMessage : public ZNK::MessageImpl<ProgressMessage> {
//    public:
//     static constexpr char kMessageTypeName[] = "ML::ProgressMessage";
//     float mProgress = 0;
//   };
//
// The id is the hash of kMessageTypeName, computed at first use and kept. The name is
// spelled out rather than taken from the compiler's type information, whose text differs
// between compilers. Clone copies through the class's copy constructor, so every field
// (and every counted reference it holds) is copied.

#include <memory>
#include <string_view>

#include "ZNK/Message.h"

namespace ZNK {

template <class T>
class MessageImpl : public Message {
 public:
  static MessageID GetClassMessageID() {
    static const MessageID sID =
        HashMessageTypeNameToMessageID(std::string_view(T::kMessageTypeName));
    return sID;
  }

  std::unique_ptr<Message> Clone() const override {
    return std::make_unique<T>(static_cast<const T&>(*this));
  }

 protected:
  MessageImpl() : Message(GetClassMessageID()) {}
  MessageImpl(const MessageImpl&) = default;
  MessageImpl& operator=(const MessageImpl&) = default;
};

// The message as T when it is one, else null. The id decides; the type check guards
// against two names that hash alike.
template <class T>
const T* MessageCast(const Message& inMessage) {
  if (inMessage.GetMessageID() != T::GetClassMessageID()) return nullptr;
  return dynamic_cast<const T*>(&inMessage);
}

}  // namespace ZNK
