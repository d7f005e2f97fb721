#include "http/id_exception.h"

#include "os/error_text.h"

namespace http {

namespace {

std::string SocketErrorMessage(int last_error) {
  return "Socket Error # " + std::to_string(last_error) + "\r\n" +
         os::SocketErrorText(os::Error(last_error));
}

}  // namespace

EIdException::EIdException(const std::string& message)
    : std::runtime_error(message), raise_address_(__builtin_return_address(0)) {}

EIdException::EIdException(const std::string& message, const void* raise_address)
    : std::runtime_error(message), raise_address_(raise_address) {}

EIdSocketError::EIdSocketError(int last_error)
    : EIdException(SocketErrorMessage(last_error), __builtin_return_address(0)),
      last_error_(last_error) {}

EIdCouldNotBindSocket::EIdCouldNotBindSocket()
    : EIdException("Could not bind socket. Address and port are already in use.",
                   __builtin_return_address(0)) {}

}  // namespace http
