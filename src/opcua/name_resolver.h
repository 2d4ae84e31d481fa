#pragma once

// Name resolution bounded by a call's deadline.

#include <netdb.h>

#include <memory>
#include <string>

#include "tcp_socket.h"

namespace esteira::opc {

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// The addresses of `host` for a TCP connection to `port`. A numeric address is taken as it is;
// a name goes to the system resolver, which the call leaves at the deadline (the lookup then
// finishes in the resolver's own time and is freed on a later call). Throws TransportError.
AddressList resolveAddress(const std::string& host, uint16_t port, Deadline deadline);

}  // namespace esteira::opc
