#pragma once
// Messages posted to stations. A message is identified by a hash of its type name, so an
// id means the same type in every process and build; handlers dispatch on it.

#include <cstdint>
#include <memory>
#include <string_view>

namespace ZNK {

using MessageID = uint64_t;

// Deterministic and seedless (64-bit FNV-1a of the name's bytes): ids may be compared
// across processes and stored.
MessageID HashMessageTypeNameToMessageID(std::string_view inTypeName);

class Message {
 public:
  virtual ~Message() = default;

  MessageID GetMessageID() const { return mMessageID; }

  // A copy with every field of the concrete message; posting queues such a copy.
  virtual std::unique_ptr<Message> Clone() const = 0;

 protected:
  explicit Message(MessageID inMessageID) : mMessageID(inMessageID) {}
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;

 private:
  MessageID mMessageID;
};

}  // namespace ZNK
