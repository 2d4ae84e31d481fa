#pragma once

// OPC UA client session over UA-TCP, security None, anonymous identity. Not thread-safe: the
// caller serialises calls (one request is in flight at a time on the channel).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tcp_socket.h"
#include "ua_protocol.h"

namespace esteira::opc {

struct ClientOptions {
    std::chrono::milliseconds timeout{3000};     // bound of every library call
    std::chrono::milliseconds retryDelay{1000};  // pause after a failed connection attempt
    uint32_t receiveBufferSize = 65536;
    uint32_t sendBufferSize = 65536;
    uint32_t maxMessageSize = 4u << 20;
    uint32_t maxChunkCount = 1024;
    uint32_t channelLifetimeMs = 600000;
    double sessionTimeoutMs = 600000;

    // Defaults, overridden by ESTEIRA_OPC_TIMEOUT_MS, ESTEIRA_OPC_RETRY_MS,
    // ESTEIRA_OPC_BUFFER_SIZE (both buffers), ESTEIRA_OPC_CHANNEL_LIFETIME_MS and
    // ESTEIRA_OPC_SESSION_TIMEOUT_MS.
    static ClientOptions fromEnvironment();
};

// A failed client operation, with the UA status code that explains it. `connectionLost` says
// the channel was dropped and the next call must connect again.
class ClientError : public std::runtime_error {
public:
    ClientError(uint32_t status, const std::string& what, bool connectionLost)
        : std::runtime_error(what), status_(status), connectionLost_(connectionLost) {}
    uint32_t status() const { return status_; }
    bool connectionLost() const { return connectionLost_; }

private:
    uint32_t status_;
    bool connectionLost_;
};

struct EndpointAddress {
    std::string host;
    uint16_t port = 4840;
};
// "opc.tcp://host:port[/path]"; throws std::invalid_argument for anything else.
EndpointAddress parseEndpointUrl(const std::string& url);

class Client {
public:
    explicit Client(std::string endpointUrl, ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const std::string& endpointUrl() const { return url_; }
    const ClientOptions& options() const { return options_; }

    // Opens the channel and an activated session. Throws ClientError.
    void connect(Deadline deadline);
    // Closes the session and the channel, as far as the peer still answers.
    void disconnect(Deadline deadline);
    bool isConnected() const { return sessionActive_ && socket_.isOpen(); }
    // Counts the sessions opened so far; a change means node ids must be resolved again.
    uint64_t sessionCount() const { return sessionCount_; }
    const std::vector<std::string>& namespaceArray() const { return namespaces_; }
    uint32_t tokenId() const { return token_.tokenId; }

    std::vector<ua::DataValue> read(const std::vector<ua::ReadValueId>& nodes, Deadline deadline);
    std::vector<uint32_t> write(const std::vector<ua::WriteValue>& nodes, Deadline deadline);
    std::vector<ua::BrowseResult> browse(const std::vector<ua::NodeId>& nodes, Deadline deadline);
    // `release` hands the points back instead of asking for more.
    std::vector<ua::BrowseResult> browseNext(const std::vector<std::string>& continuationPoints,
                                             Deadline deadline, bool release = false);

private:
    struct Response {
        std::vector<uint8_t> body;
        size_t offset = 0;  // first byte after the response header
    };
    template <class Encode>
    Response call(uint32_t responseType, Encode encode, Deadline deadline);
    Response callOnce(uint32_t responseType, const std::vector<uint8_t>& body,
                      uint32_t requestHandle, ua::MessageType type, Deadline deadline);
    std::vector<uint8_t> receiveMessage(ua::MessageType expected, uint32_t requestId,
                                        Deadline deadline);
    void openChannel(ua::SecurityTokenRequestType type, Deadline deadline);
    void renewIfDue(Deadline deadline);
    ua::RequestHeader nextHeader(Deadline deadline);
    [[noreturn]] void fail(uint32_t status, const std::string& what);
    void drop();

    std::string url_;
    EndpointAddress address_;
    ClientOptions options_;
    TcpSocket socket_;
    ua::TransportLimits peer_;  // what the server's ACK allows us to send
    uint32_t maxRequestSize_ = 0;
    ua::ChannelSecurityToken token_;
    uint32_t previousTokenId_ = 0;
    Clock::time_point tokenObtained_;
    ua::SequenceCheck receiveSequence_;
    uint32_t sendSequence_ = 1;
    uint32_t requestId_ = 0;
    uint32_t requestHandle_ = 0;
    ua::NodeId authenticationToken_;
    bool sessionActive_ = false;
    uint64_t sessionCount_ = 0;
    std::vector<std::string> namespaces_;
};

}  // namespace esteira::opc
