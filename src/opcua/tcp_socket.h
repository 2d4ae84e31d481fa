#pragma once

// A blocking-free TCP connection for the client: every operation waits at most until its
// deadline, so no call into the library can hang on a silent peer.

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace esteira::opc {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// The connection failed, was closed by the peer, or the deadline passed.
class TransportError : public std::runtime_error {
public:
    TransportError(const std::string& what, bool timedOut = false)
        : std::runtime_error(what), timedOut_(timedOut) {}
    bool timedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket() { close(); }
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    void connect(const std::string& host, uint16_t port, Deadline deadline);
    void sendAll(std::span<const uint8_t> data, Deadline deadline);
    void receiveExact(std::span<uint8_t> out, Deadline deadline);
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    void wait(short events, Deadline deadline);

    int fd_ = -1;
};

}  // namespace esteira::opc
