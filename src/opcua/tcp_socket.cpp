/*
 * Runs a non-blocking TCP socket behind calls that look blocking. Each operation tries the system
 * call first and, when the kernel is not ready, sleeps in wait() until it is or the deadline
 * passes. connect() must succeed before data can be sent or received, and failures surface as
 * TransportError.
 */
#include "tcp_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "name_resolver.h"

namespace esteira::opc {

namespace {

std::string systemError(const char* what) {
    return std::string(what) + ": " + strerror(errno);
}

}  // namespace

void TcpSocket::wait(short events, Deadline deadline) {
    for (;;) {
        // Recomputed on each pass, so interrupted or shortened polls do not extend the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) throw TransportError("time-out waiting for the server", true);
        pollfd p{fd_, events, 0};
        // The cap of 60 seconds keeps the value within int; a longer wait simply loops.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 60000)));
        // Also true for an error or hang-up on the socket; the caller's next system call then
        // reports the cause.
        if (r > 0) return;
        if (r < 0 && errno != EINTR) throw TransportError(systemError("poll"));
    }
}

void TcpSocket::connect(const std::string& host, uint16_t port, Deadline deadline) {
    // Drops an earlier connection, so reconnecting does not leak its descriptor.
    close();
    const AddressList found = resolveAddress(host, port, deadline);
    const std::string service = std::to_string(port);

    std::string lastError = "no address for " + host;
    // Tries the addresses in order under one shared deadline. A refused address leads to the next
    // one, but a failure in wait() ends the whole attempt.
    for (addrinfo* a = found.get(); a; a = a->ai_next) {
        fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd_ < 0) {
            lastError = systemError("socket");
            continue;
        }
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) return;
        if (errno == EINPROGRESS) {
            try {
                wait(POLLOUT, deadline);
            } catch (const TransportError&) {
                close();
                throw;
            }
            // Becoming writable means only that the attempt has finished; SO_ERROR tells whether
            // it succeeded. Its code is put into errno so that systemError can describe it.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err == 0) return;
            errno = err;
        }
        // Must come before close(), which may change errno.
        lastError = systemError(("connect to " + host + ":" + service).c_str());
        close();
    }
    throw TransportError(lastError);
}

void TcpSocket::sendAll(std::span<const uint8_t> data, Deadline deadline) {
    if (fd_ < 0) throw TransportError("not connected");
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE that could end the process. send may take only part of the data, hence the loop.
        const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait(POLLOUT, deadline);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            throw TransportError(systemError("send"));
        }
    }
}

// Fills `out` completely or throws; bytes read before a throw are already gone from the stream, so
// the call cannot simply be repeated.
void TcpSocket::receiveExact(std::span<uint8_t> out, Deadline deadline) {
    if (fd_ < 0) throw TransportError("not connected");
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::recv(fd_, out.data() + got, out.size() - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0) {
            throw TransportError("connection closed by the server");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait(POLLIN, deadline);
        } else if (errno != EINTR) {
            throw TransportError(systemError("recv"));
        }
    }
}

void TcpSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close harmless, which matters as connect() and the destructor both call
        // it.
        fd_ = -1;
    }
}

}  // namespace esteira::opc
