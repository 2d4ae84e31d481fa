/*
 * Runs an OPC UA client session over one TCP connection, with one request in flight at a time.
 * connect goes from the hello through secure channel, session creation and activation to reading
 * the namespace table. The services encode through call, which renews the channel token when due
 * and hands over to callOnce; that sends the chunks and has receiveMessage gather the answer.
 * Faults that leave the connection unusable go through fail, which drops it before throwing, so
 * connect must run again. A request the server merely refuses leaves it open.
 */
#include "ua_client.h"

#include <charconv>
#include <cstdlib>
#include <random>

namespace esteira::opc {

using namespace ua;

namespace {

// Numeric id, in namespace 0, of the server variable that lists the namespace URIs; connect reads
// it once the session is active.
constexpr uint32_t kServerNamespaceArray = 2255;

// Replaces value only when the variable holds a positive decimal number and nothing else: "5000"
// is taken, while "5s", "0", "-1" or an empty text leave the default in place without an error.
template <class T>
void overrideFromEnv(const char* name, T& value) {
    const char* text = std::getenv(name);
    if (!text || !*text) return;
    long long v = 0;
    auto [end, ec] = std::from_chars(text, text + std::char_traits<char>::length(text), v);
    // from_chars stops at the first non-digit, so the terminator check is what rejects trailing
    // text such as the "s" in "5s".
    if (ec == std::errc() && *end == '\0' && v > 0) value = static_cast<T>(v);
}

std::string hexStatus(uint32_t s) {
    char buf[16];
    // Takes 11 bytes: "0x", eight digits and the terminator.
    snprintf(buf, sizeof buf, "0x%08X", s);
    return buf;
}

// Returns raw bytes held in a string: zero bytes can occur, so the length must come from size().
std::string randomNonce() {
    std::random_device rd;
    std::string n(32, '\0');
    for (auto& c : n)
        c = static_cast<char>(rd() & 0xff);
    return n;
}

}  // namespace

ClientOptions ClientOptions::fromEnvironment() {
    ClientOptions o;
    long long ms = o.timeout.count();
    overrideFromEnv("ESTEIRA_OPC_TIMEOUT_MS", ms);
    o.timeout = std::chrono::milliseconds(ms);
    long long retry = o.retryDelay.count();
    overrideFromEnv("ESTEIRA_OPC_RETRY_MS", retry);
    o.retryDelay = std::chrono::milliseconds(retry);
    // Zero stands for "not set", since the override accepts only positive numbers. One variable
    // sets both directions, raised to kMinBufferSize when smaller.
    uint32_t buffer = 0;
    overrideFromEnv("ESTEIRA_OPC_BUFFER_SIZE", buffer);
    if (buffer) {
        buffer = std::max(buffer, kMinBufferSize);
        o.receiveBufferSize = o.sendBufferSize = buffer;
    }
    overrideFromEnv("ESTEIRA_OPC_CHANNEL_LIFETIME_MS", o.channelLifetimeMs);
    // The option is a double but the helper parses integers, hence the detour through long long.
    long long session = static_cast<long long>(o.sessionTimeoutMs);
    overrideFromEnv("ESTEIRA_OPC_SESSION_TIMEOUT_MS", session);
    o.sessionTimeoutMs = static_cast<double>(session);
    return o;
}

EndpointAddress parseEndpointUrl(const std::string& url) {
    const std::string scheme = "opc.tcp://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        throw std::invalid_argument("server name is not an opc.tcp:// URL");
    std::string rest = url.substr(scheme.size());
    rest = rest.substr(0, rest.find('/'));
    EndpointAddress a;
    std::string portText;
    // An IPv6 host contains colons itself, so brackets mark its end. For "[::1]:4841" close is 4,
    // the host is characters 1 to 3, "::1", and the port text starts at 6.
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) throw std::invalid_argument("bad IPv6 address in URL");
        a.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') throw std::invalid_argument("bad port in URL");
            portText = rest.substr(close + 2);
        }
    } else {
        const size_t colon = rest.rfind(':');
        a.host = rest.substr(0, colon);
        if (colon != std::string::npos) portText = rest.substr(colon + 1);
    }
    if (a.host.empty()) throw std::invalid_argument("URL without a host");
    if (!portText.empty()) {
        unsigned port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The end check refuses text such as "48x", which from_chars alone would read as 48.
        if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 ||
            port > 65535)
            throw std::invalid_argument("bad port in URL");
        a.port = static_cast<uint16_t>(port);
    }
    return a;
}

// Parses the address but opens nothing; that is left to connect. A bad URL surfaces as a
// ClientError, the type the other methods throw.
Client::Client(std::string endpointUrl, ClientOptions options)
    : url_(std::move(endpointUrl)), options_(options) {
    try {
        address_ = parseEndpointUrl(url_);
    } catch (const std::invalid_argument& e) {
        throw ClientError(status::BadInvalidArgument, e.what(), false);
    }
}

// Closes the socket without telling the server; disconnect is what ends the session and the
// channel in order.
Client::~Client() {
    drop();
}

// Returns to the unconnected state. Clearing the channel id lets the next Open answer name a new
// channel, and clearing the authentication token keeps the old session's token out of the next
// CreateSession header.
void Client::drop() {
    socket_.close();
    sessionActive_ = false;
    authenticationToken_ = {};
    token_ = {};
    previousTokenId_ = 0;
}

// Does not return. It drops first, so whoever catches the error already finds the client
// disconnected; the true flag goes with errors that leave no connection, while refusals that keep
// it carry false.
void Client::fail(uint32_t status, const std::string& what) {
    drop();
    throw ClientError(status, what, true);
}

RequestHeader Client::nextHeader(Deadline deadline) {
    RequestHeader h;
    h.authenticationToken = authenticationToken_;
    h.requestHandle = ++requestHandle_;
    // When the counter wraps to 0, one more step makes the handle 1, so 0 is not sent.
    if (h.requestHandle == 0) h.requestHandle = ++requestHandle_;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A passed deadline gives a negative count, which the cast would turn into a huge hint; 1 ms
    // is the floor.
    h.timeoutHint = static_cast<uint32_t>(std::max<int64_t>(left.count(), 1));
    return h;
}

// One deadline covers all the steps, which build on each other: the acknowledged limits size the
// later chunks, the channel token goes on the session calls, and the authentication token goes
// into the headers after CreateSession.
void Client::connect(Deadline deadline) {
    drop();
    try {
        socket_.connect(address_.host, address_.port, deadline);

        TransportLimits ours{options_.receiveBufferSize, options_.sendBufferSize,
                             options_.maxMessageSize, options_.maxChunkCount};
        socket_.sendAll(encodeHello(ours, url_), deadline);
        uint8_t header[kHeaderSize];
        socket_.receiveExact(header, deadline);
        // The size in the header counts the header itself, so only the rest is still to be read.
        const ChunkHeader h = decodeChunkHeader(header, options_.receiveBufferSize);
        std::vector<uint8_t> body(h.size - kHeaderSize);
        socket_.receiveExact(body, deadline);
        if (h.type == MessageType::Error) {
            const ErrorMessage e = decodeErrorMessage(body);
            fail(e.status, "server refused the connection: " + e.reason);
        }
        if (h.type != MessageType::Acknowledge)
            fail(status::BadTcpMessageTypeInvalid, "server did not acknowledge the hello");
        peer_ = decodeAcknowledge(body);

        // The server numbers its chunks per channel, so the sequence seen on the last connection
        // must not be held against this one.
        receiveSequence_.reset();
        openChannel(SecurityTokenRequestType::Issue, deadline);

        const Response created = call(
            type_id::CreateSessionResponse,
            [&](const RequestHeader& rh) {
                return encodeCreateSessionRequest(rh, url_, "esteira", randomNonce(),
                                                  options_.sessionTimeoutMs,
                                                  options_.maxMessageSize);
            },
            deadline);
        Reader cr(created.body);
        cr.skip(created.offset);
        const CreateSessionResult session = decodeCreateSessionResponse(cr);
        // Zero means the session sets no limit; callOnce then uses the peer's limit alone.
        maxRequestSize_ = session.maxRequestMessageSize;
        const std::string policy = anonymousPolicyId(session.endpoints);
        if (policy.empty())
            fail(status::BadIdentityTokenRejected,
                 "server offers no anonymous login with security None");
        // Must be set before ActivateSession, since nextHeader copies it into that request.
        authenticationToken_ = session.authenticationToken;

        call(
            type_id::ActivateSessionResponse,
            [&](const RequestHeader& rh) { return encodeActivateSessionRequest(rh, policy); },
            deadline);
        // Set only after activation, because disconnect sends CloseSession only when this is true.
        sessionActive_ = true;
        ++sessionCount_;

        const auto ns =
            read({{NodeId::numericId(kServerNamespaceArray), kAttributeValue}}, deadline);
        // A position in this table is the namespace index used in node ids, so the order is kept.
        // An answer of another shape leaves the table empty without failing the connect.
        namespaces_.clear();
        if (ns.size() == 1 && ns[0].value.isArray && ns[0].value.type == BuiltinType::String)
            for (const auto& item : ns[0].value.items)
                namespaces_.push_back(item.text);
    } catch (const TransportError& e) {
        fail(e.timedOut() ? status::BadTimeout : status::BadCommunicationError, e.what());
    } catch (const DecodeError& e) {
        fail(status::BadDecodingError, e.what());
    } catch (const std::length_error& e) {
        // The server's acknowledged limits leave no room for our requests.
        fail(status::BadEncodingLimitsExceeded, e.what());
    } catch (const ClientError& e) {
        // Some errors from call, such as a refused ActivateSession, leave the socket open and
        // carry false. A half-built session is of no use, so here they drop the connection too and
        // go on with true.
        drop();
        throw ClientError(e.status(), e.what(), true);
    }
}

// Ends the session, then the channel, then the socket. Failures on the way are swallowed, since
// the final drop clears the local state in either case.
void Client::disconnect(Deadline deadline) {
    if (!socket_.isOpen()) return drop();
    try {
        if (sessionActive_)
            call(
                type_id::CloseSessionResponse,
                [&](const RequestHeader& rh) { return encodeCloseSessionRequest(rh); }, deadline);
    } catch (const ClientError&) {
        // The session may already be gone on the server; the channel is closed below anyway.
    }
    try {
        // Checked again because a failed CloseSession may have gone through fail, which closes the
        // socket.
        if (socket_.isOpen()) {
            const RequestHeader rh = nextHeader(deadline);
            const auto body = encodeCloseSecureChannelRequest(rh);
            ChunkingParams p{MessageType::Close,
                             token_.channelId,
                             token_.tokenId,
                             ++requestId_,
                             std::min(options_.sendBufferSize, peer_.receiveBufferSize),
                             peer_.maxMessageSize,
                             peer_.maxChunkCount};
            for (const auto& chunk : encodeChunks(p, body, sendSequence_))
                socket_.sendAll(chunk, deadline);
        }
    } catch (const std::exception&) {
        // Nothing answers a close; a failed send means the peer is gone already.
    }
    drop();
}

// Sends its request itself rather than through call, because call checks for renewal first and
// would come back here. Transport, decoding and length errors leave unconverted; connect and call
// turn them into ClientError.
void Client::openChannel(SecurityTokenRequestType type, Deadline deadline) {
    const RequestHeader rh = nextHeader(deadline);
    const auto body = encodeOpenSecureChannelRequest(rh, type, options_.channelLifetimeMs);
    const uint32_t requestId = ++requestId_;
    // A new channel has no id yet, so Issue sends 0, while Renew names the current channel.
    ChunkingParams p{MessageType::Open,
                     type == SecurityTokenRequestType::Renew ? token_.channelId : 0,
                     0,
                     requestId,
                     std::min(options_.sendBufferSize, peer_.receiveBufferSize),
                     peer_.maxMessageSize,
                     peer_.maxChunkCount};
    for (const auto& chunk : encodeChunks(p, body, sendSequence_))
        socket_.sendAll(chunk, deadline);
    const auto response = receiveMessage(MessageType::Open, requestId, deadline);
    Reader r(response);
    const ResponseStart start = decodeResponseStart(r);
    if (start.header.requestHandle != rh.requestHandle)
        fail(status::BadRequestHeaderInvalid, "response handle does not match the request");
    if (start.typeId == type_id::ServiceFault || status::isBad(start.header.serviceResult))
        fail(start.header.serviceResult,
             "server refused the secure channel: " + hexStatus(start.header.serviceResult));
    if (start.typeId != type_id::OpenSecureChannelResponse)
        fail(status::BadDecodingError, "unexpected answer to OpenSecureChannel");
    const ChannelSecurityToken t = decodeOpenSecureChannelResponse(r);
    if (type == SecurityTokenRequestType::Renew && t.channelId != token_.channelId)
        fail(status::BadSecureChannelIdInvalid, "renewed token names another channel");
    // Answers may still come under the old token just after a renewal, so receiveMessage accepts
    // both. On a first issue drop has cleared token_, which makes this 0.
    previousTokenId_ = token_.tokenId;
    token_ = t;
    tokenObtained_ = Clock::now();
}

void Client::renewIfDue(Deadline deadline) {
    const auto age = Clock::now() - tokenObtained_;
    // Due at three quarters of the granted lifetime: 3600000 ms gives 2700000 ms. The 64-bit
    // product avoids overflow for lifetimes above 1431655765 ms.
    const auto due = std::chrono::milliseconds(uint64_t(token_.revisedLifetimeMs) * 3 / 4);
    if (age >= due) openChannel(SecurityTokenRequestType::Renew, deadline);
}

// Gathers chunks until one message is complete, all under the same deadline. As only one request
// is outstanding, a chunk for any other is an error. After a DecodeError the stream cannot be
// relied on, and the callers drop the connection.
std::vector<uint8_t> Client::receiveMessage(MessageType expected, uint32_t requestId,
                                            Deadline deadline) {
    MessageAssembler assembler(options_.maxMessageSize, options_.maxChunkCount);
    std::vector<uint8_t> chunk;
    for (;;) {
        uint8_t header[kHeaderSize];
        socket_.receiveExact(header, deadline);
        const ChunkHeader h = decodeChunkHeader(header, options_.receiveBufferSize);
        chunk.resize(h.size - kHeaderSize);
        socket_.receiveExact(chunk, deadline);
        if (h.type == MessageType::Error) {
            const ErrorMessage e = decodeErrorMessage(chunk);
            fail(e.status, "server closed the channel: " + e.reason);
        }
        if (h.type != expected) throw DecodeError("unexpected message type from the server");
        const SecureChunk c = decodeSecureChunk(h, chunk);
        if (expected == MessageType::Open) {
            // On a first issue the stored id is still 0 and the server's new channel id is
            // accepted; a renewal must be answered on the current channel.
            if (token_.channelId != 0 && c.channelId != token_.channelId)
                throw DecodeError("answer on another secure channel");
        } else {
            if (c.channelId != token_.channelId)
                throw DecodeError("answer on another secure channel");
            if (c.tokenId != token_.tokenId && c.tokenId != previousTokenId_)
                throw DecodeError("answer with an unknown security token");
        }
        // The sequence state lives on across messages, so each secure chunk has to pass here
        // exactly once, in the order received.
        if (!receiveSequence_.accept(c.sequenceNumber))
            throw DecodeError("sequence number out of order");
        if (c.requestId != requestId) throw DecodeError("answer to another request");
        switch (assembler.add(c)) {
            case MessageAssembler::Result::Complete:
                return assembler.body();
            case MessageAssembler::Result::Aborted:
                // The server gave up on this message; the channel itself is still good.
                throw ClientError(assembler.abortError().status,
                                  "server aborted the answer: " + assembler.abortError().reason,
                                  false);
            case MessageAssembler::Result::Incomplete:
                break;
        }
    }
}

// Two numbers pair answer and request: the request id is checked on each chunk, the request handle
// in the decoded response header.
Client::Response Client::callOnce(uint32_t responseType, const std::vector<uint8_t>& body,
                                  uint32_t requestHandle, MessageType type, Deadline deadline) {
    const uint32_t requestId = ++requestId_;
    uint32_t maxMessage = peer_.maxMessageSize;
    // Picks the smaller limit, with 0 meaning none: peer 0 and session 65536 give 65536, peer
    // 16384 and session 65536 give 16384, peer 65536 and session 0 give 65536.
    if (maxRequestSize_ && (!maxMessage || maxRequestSize_ < maxMessage))
        maxMessage = maxRequestSize_;
    ChunkingParams p{type,
                     token_.channelId,
                     token_.tokenId,
                     requestId,
                     std::min(options_.sendBufferSize, peer_.receiveBufferSize),
                     maxMessage,
                     peer_.maxChunkCount};
    std::vector<std::vector<uint8_t>> chunks;
    try {
        // All chunks are built before the first send, so a message over the limits fails before
        // any byte is on the wire.
        chunks = encodeChunks(p, body, sendSequence_);
    } catch (const std::length_error& e) {
        // Nothing was sent: the channel stays usable.
        throw ClientError(status::BadEncodingLimitsExceeded, e.what(), false);
    }
    for (const auto& chunk : chunks)
        socket_.sendAll(chunk, deadline);

    Response out;
    out.body = receiveMessage(MessageType::Message, requestId, deadline);
    Reader r(out.body);
    const ResponseStart start = decodeResponseStart(r);
    if (start.header.requestHandle != requestHandle)
        fail(status::BadRequestHeaderInvalid, "response handle does not match the request");
    const uint32_t result = start.header.serviceResult;
    if (start.typeId == type_id::ServiceFault || status::isBad(result)) {
        // A ServiceFault may come with a result that is not bad; the substitute keeps the thrown
        // error from looking like a success.
        const uint32_t s = status::isBad(result) ? result : status::BadUnexpectedError;
        // Without its session no later request could succeed, so the connection is dropped; other
        // refusals keep it.
        if (status::isSessionLost(s)) fail(s, "session lost: " + hexStatus(s));
        throw ClientError(s, "server refused the request: " + hexStatus(s), false);
    }
    if (start.typeId != responseType)
        fail(status::BadDecodingError, "answer of another type than the request");
    // The service's own result starts here, behind the response header. An offset is kept instead
    // of a Reader because a Reader only views the bytes, while Response owns them.
    out.offset = r.position();
    return out;
}

// encode receives the header made here and returns the request body, so the handle sent is the one
// callOnce checks. A ClientError from callOnce passes the handlers with its own flag.
template <class Encode>
Client::Response Client::call(uint32_t responseType, Encode encode, Deadline deadline) {
    if (!socket_.isOpen()) throw ClientError(status::BadNotConnected, "not connected", true);
    try {
        // Comes before the request is built, so callOnce already sends it under the renewed token.
        renewIfDue(deadline);
        const RequestHeader rh = nextHeader(deadline);
        return callOnce(responseType, encode(rh), rh.requestHandle, MessageType::Message, deadline);
    } catch (const TransportError& e) {
        // A timeout also drops the connection: the late answer would otherwise be read in place of
        // the next request's answer.
        fail(e.timedOut() ? status::BadTimeout : status::BadCommunicationError, e.what());
    } catch (const DecodeError& e) {
        fail(status::BadDecodingError, e.what());
    } catch (const std::length_error& e) {
        // A channel renewal the server's limits do not let through: the channel cannot last.
        fail(status::BadEncodingLimitsExceeded, e.what());
    }
}

// Values pair with nodes by index, so a different count makes the whole answer unusable. A node
// the server could not read does not throw; its DataValue carries the status, which the caller
// must check.
std::vector<DataValue> Client::read(const std::vector<ReadValueId>& nodes, Deadline deadline) {
    const Response resp = call(
        type_id::ReadResponse,
        [&](const RequestHeader& rh) { return encodeReadRequest(rh, nodes); }, deadline);
    // Decoding runs after call has returned, outside its handlers, so a DecodeError has to be
    // converted here.
    try {
        Reader r(resp.body);
        r.skip(resp.offset);
        auto values = decodeReadResponse(r);
        if (values.size() != nodes.size())
            fail(status::BadDecodingError, "read answer with a different number of values");
        return values;
    } catch (const DecodeError& e) {
        fail(status::BadDecodingError, e.what());
    }
}

// Returns one status per node, in the order of nodes. A refused write of a single node does not
// throw, so callers must look at each status.
std::vector<uint32_t> Client::write(const std::vector<WriteValue>& nodes, Deadline deadline) {
    const Response resp = call(
        type_id::WriteResponse,
        [&](const RequestHeader& rh) { return encodeWriteRequest(rh, nodes); }, deadline);
    try {
        Reader r(resp.body);
        r.skip(resp.offset);
        auto results = decodeWriteResponse(r);
        if (results.size() != nodes.size())
            fail(status::BadDecodingError, "write answer with a different number of results");
        return results;
    } catch (const DecodeError& e) {
        fail(status::BadDecodingError, e.what());
    }
}

// Results pair with nodes by index. A node with more references than the server returns at once is
// continued through browseNext.
std::vector<BrowseResult> Client::browse(const std::vector<NodeId>& nodes, Deadline deadline) {
    const Response resp = call(
        type_id::BrowseResponse,
        [&](const RequestHeader& rh) { return encodeBrowseRequest(rh, nodes); }, deadline);
    try {
        Reader r(resp.body);
        r.skip(resp.offset);
        auto results = decodeBrowseResponse(r);
        if (results.size() != nodes.size())
            fail(status::BadDecodingError, "browse answer with a different number of results");
        return results;
    } catch (const DecodeError& e) {
        fail(status::BadDecodingError, e.what());
    }
}

// Each result belongs to the point at the same index. BrowseNext answers are laid out like Browse
// answers, so both share one decoder.
std::vector<BrowseResult> Client::browseNext(const std::vector<std::string>& points,
                                             Deadline deadline, bool release) {
    const Response resp = call(
        type_id::BrowseNextResponse,
        [&](const RequestHeader& rh) { return encodeBrowseNextRequest(rh, points, release); },
        deadline);
    try {
        Reader r(resp.body);
        r.skip(resp.offset);
        auto results = decodeBrowseResponse(r);
        if (results.size() != points.size())
            fail(status::BadDecodingError, "browse answer with a different number of results");
        return results;
    } catch (const DecodeError& e) {
        fail(status::BadDecodingError, e.what());
    }
}

}  // namespace esteira::opc
