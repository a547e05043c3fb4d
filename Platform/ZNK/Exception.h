/*
 * Carries a message in a string the exception owns, so the pointer from what() stays valid while
 * that object lives; the two derived types only fix the message.
 */
#pragma once
#include <exception>
#include <string>

namespace ZNK {

class Exception : public std::exception {
 public:
  explicit Exception(std::string inWhat) : mWhat(std::move(inWhat)) {}
  const char* what() const noexcept override { return mWhat.c_str(); }

 private:
  std::string mWhat;
};

class NullInterfaceException : public Exception {
 public:
  NullInterfaceException() : Exception("A NULL interface pointer has been dereferenced.") {}
};

class InterfaceNotFoundException : public Exception {
 public:
  InterfaceNotFoundException() : Exception("The requested interface has not been registered.") {}
};

}  // namespace ZNK
