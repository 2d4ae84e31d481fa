#pragma once

// OPC UA messages of the client: UA-TCP framing (HEL/ACK/ERR), secure conversation chunks with
// security policy None (OPN/MSG/CLO), and the service requests and responses the client uses.
// Pure functions over byte buffers: what the peer sends is checked here, before anyone uses it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ua_binary.h"

namespace esteira::opc::ua {

inline constexpr const char* kSecurityPolicyNone =
    "http://opcfoundation.org/UA/SecurityPolicy#None";
inline constexpr uint32_t kHeaderSize = 8;
// Smallest buffer a UA-TCP peer may announce.
inline constexpr uint32_t kMinBufferSize = 8192;

// Binary encoding ids (namespace 0) of the structures the client sends and receives.
namespace type_id {
inline constexpr uint32_t AnonymousIdentityToken = 321;
inline constexpr uint32_t ServiceFault = 397;
inline constexpr uint32_t OpenSecureChannelRequest = 446;
inline constexpr uint32_t OpenSecureChannelResponse = 449;
inline constexpr uint32_t CloseSecureChannelRequest = 452;
inline constexpr uint32_t CreateSessionRequest = 461;
inline constexpr uint32_t CreateSessionResponse = 464;
inline constexpr uint32_t ActivateSessionRequest = 467;
inline constexpr uint32_t ActivateSessionResponse = 470;
inline constexpr uint32_t CloseSessionRequest = 473;
inline constexpr uint32_t CloseSessionResponse = 476;
inline constexpr uint32_t BrowseRequest = 527;
inline constexpr uint32_t BrowseResponse = 530;
inline constexpr uint32_t BrowseNextRequest = 533;
inline constexpr uint32_t BrowseNextResponse = 536;
inline constexpr uint32_t ReadRequest = 631;
inline constexpr uint32_t ReadResponse = 634;
inline constexpr uint32_t WriteRequest = 673;
inline constexpr uint32_t WriteResponse = 676;
}  // namespace type_id

namespace status {
inline constexpr uint32_t Good = 0;
inline constexpr uint32_t BadUnexpectedError = 0x80010000;
inline constexpr uint32_t BadCommunicationError = 0x80050000;
inline constexpr uint32_t BadDecodingError = 0x80070000;
inline constexpr uint32_t BadEncodingLimitsExceeded = 0x80080000;
inline constexpr uint32_t BadTimeout = 0x800a0000;
inline constexpr uint32_t BadIdentityTokenRejected = 0x80210000;
inline constexpr uint32_t BadSecureChannelIdInvalid = 0x80220000;
inline constexpr uint32_t BadSessionIdInvalid = 0x80250000;
inline constexpr uint32_t BadSessionClosed = 0x80260000;
inline constexpr uint32_t BadSessionNotActivated = 0x80270000;
inline constexpr uint32_t BadRequestHeaderInvalid = 0x802a0000;
inline constexpr uint32_t BadNodeIdUnknown = 0x80340000;
inline constexpr uint32_t BadNotSupported = 0x803d0000;
inline constexpr uint32_t BadTypeMismatch = 0x80740000;
inline constexpr uint32_t BadTcpMessageTypeInvalid = 0x807e0000;
inline constexpr uint32_t BadTcpMessageTooLarge = 0x80800000;
inline constexpr uint32_t BadSecureChannelTokenUnknown = 0x80870000;
inline constexpr uint32_t BadSequenceNumberInvalid = 0x80880000;
inline constexpr uint32_t BadNotConnected = 0x808a0000;
inline constexpr uint32_t BadInvalidArgument = 0x80ab0000;

inline bool isBad(uint32_t s) {
    return (s & 0x80000000u) != 0;
}
inline bool isUncertain(uint32_t s) {
    return (s & 0xc0000000u) == 0x40000000u;
}
// The session is gone on the server: a new one is needed.
inline bool isSessionLost(uint32_t s) {
    const uint32_t code = s & 0xffff0000u;
    return code == BadSessionIdInvalid || code == BadSessionClosed ||
           code == BadSessionNotActivated || code == BadSecureChannelIdInvalid ||
           code == BadSecureChannelTokenUnknown;
}
}  // namespace status

enum class MessageType { Hello, Acknowledge, Error, ReverseHello, Open, Message, Close };

struct ChunkHeader {
    MessageType type = MessageType::Message;
    char chunkType = 'F';  // 'F' final, 'C' intermediate, 'A' abort
    uint32_t size = 0;     // of the whole chunk, header included
};

// The first 8 bytes of every message. Refuses unknown types and sizes outside [8, maxSize].
ChunkHeader decodeChunkHeader(std::span<const uint8_t> header, uint32_t maxSize);

struct TransportLimits {
    uint32_t receiveBufferSize = 0;
    uint32_t sendBufferSize = 0;
    uint32_t maxMessageSize = 0;  // 0: no limit
    uint32_t maxChunkCount = 0;   // 0: no limit
};

std::vector<uint8_t> encodeHello(const TransportLimits& ours, const std::string& endpointUrl);
// ACK body after the header. Refuses buffers below the protocol's minimum.
TransportLimits decodeAcknowledge(std::span<const uint8_t> body);

struct ErrorMessage {
    uint32_t status = 0;
    std::string reason;
};
// ERR body, and the body of an abort chunk: status code and reason.
ErrorMessage decodeErrorMessage(std::span<const uint8_t> body);

// One OPN, MSG or CLO chunk after its header, with security policy None.
struct SecureChunk {
    MessageType type = MessageType::Message;
    char chunkType = 'F';
    uint32_t channelId = 0;
    uint32_t tokenId = 0;  // MSG and CLO
    uint32_t sequenceNumber = 0;
    uint32_t requestId = 0;
    std::span<const uint8_t> body;
};
SecureChunk decodeSecureChunk(const ChunkHeader& header, std::span<const uint8_t> afterHeader);

// Sequence of one secure channel: every chunk must carry the previous number plus one (wrapping
// below 1024 after 4294966271).
class SequenceCheck {
public:
    bool accept(uint32_t sequenceNumber);
    void reset() { started_ = false; }

private:
    bool started_ = false;
    uint32_t last_ = 0;
};

// Collects the chunks of one response into its body.
class MessageAssembler {
public:
    enum class Result { Incomplete, Complete, Aborted };

    MessageAssembler(uint32_t maxMessageSize, uint32_t maxChunkCount)
        : maxMessageSize_(maxMessageSize), maxChunkCount_(maxChunkCount) {}

    // Adds a chunk; a chunk of another request, too many chunks or too large a body is refused
    // with DecodeError. An abort chunk ends the message with its error in abortError().
    Result add(const SecureChunk& chunk);
    const std::vector<uint8_t>& body() const { return body_; }
    uint32_t requestId() const { return requestId_; }
    const ErrorMessage& abortError() const { return abort_; }
    void reset();

private:
    uint32_t maxMessageSize_;
    uint32_t maxChunkCount_;
    std::vector<uint8_t> body_;
    uint32_t chunks_ = 0;
    uint32_t requestId_ = 0;
    ErrorMessage abort_;
};

// Splits a message body into chunks no larger than the peer's receive buffer. OPN carries the
// asymmetric header (policy None), MSG and CLO the token id. Each chunk takes the next sequence
// number. Throws std::length_error when the peer's message or chunk limits are exceeded.
struct ChunkingParams {
    MessageType type = MessageType::Message;
    uint32_t channelId = 0;
    uint32_t tokenId = 0;
    uint32_t requestId = 0;
    uint32_t maxChunkSize = kMinBufferSize;
    uint32_t maxMessageSize = 0;  // 0: no limit
    uint32_t maxChunkCount = 0;   // 0: no limit
};
std::vector<std::vector<uint8_t>> encodeChunks(const ChunkingParams& p,
                                               std::span<const uint8_t> body,
                                               uint32_t& sequenceNumber);

// ---- services ----

struct RequestHeader {
    NodeId authenticationToken;
    uint32_t requestHandle = 0;
    uint32_t timeoutHint = 0;
};

struct ResponseHeader {
    int64_t timestamp = 0;
    uint32_t requestHandle = 0;
    uint32_t serviceResult = 0;
};

// Type id and response header at the start of a response body (a ServiceFault included).
struct ResponseStart {
    uint32_t typeId = 0;
    ResponseHeader header;
};
ResponseStart decodeResponseStart(Reader& r);

enum class SecurityTokenRequestType : int32_t { Issue = 0, Renew = 1 };

std::vector<uint8_t> encodeOpenSecureChannelRequest(const RequestHeader& h,
                                                    SecurityTokenRequestType type,
                                                    uint32_t requestedLifetimeMs);
struct ChannelSecurityToken {
    uint32_t channelId = 0;
    uint32_t tokenId = 0;
    int64_t createdAt = 0;
    uint32_t revisedLifetimeMs = 0;
};
ChannelSecurityToken decodeOpenSecureChannelResponse(Reader& r);

std::vector<uint8_t> encodeCloseSecureChannelRequest(const RequestHeader& h);

struct UserTokenPolicy {
    std::string policyId;
    int32_t tokenType = 0;  // 0 anonymous
    std::string securityPolicyUri;
};
struct EndpointDescription {
    std::string endpointUrl;
    int32_t securityMode = 0;  // 1 None
    std::string securityPolicyUri;
    std::vector<UserTokenPolicy> userIdentityTokens;
    std::string transportProfileUri;
};

std::vector<uint8_t> encodeCreateSessionRequest(
    const RequestHeader& h, const std::string& endpointUrl, const std::string& sessionName,
    const std::string& clientNonce, double requestedTimeoutMs, uint32_t maxResponseMessageSize);
struct CreateSessionResult {
    NodeId sessionId;
    NodeId authenticationToken;
    double revisedSessionTimeoutMs = 0;
    std::vector<EndpointDescription> endpoints;
    uint32_t maxRequestMessageSize = 0;
};
CreateSessionResult decodeCreateSessionResponse(Reader& r);

// The anonymous policy id of an endpoint with security None; empty when none is offered.
std::string anonymousPolicyId(const std::vector<EndpointDescription>& endpoints);

std::vector<uint8_t> encodeActivateSessionRequest(const RequestHeader& h,
                                                  const std::string& anonymousPolicyId);
void decodeActivateSessionResponse(Reader& r);

std::vector<uint8_t> encodeCloseSessionRequest(const RequestHeader& h);

inline constexpr uint32_t kAttributeNodeClass = 2;
inline constexpr uint32_t kAttributeValue = 13;
inline constexpr uint32_t kAttributeDataType = 14;

struct ReadValueId {
    NodeId node;
    uint32_t attribute = kAttributeValue;
};
std::vector<uint8_t> encodeReadRequest(const RequestHeader& h,
                                       const std::vector<ReadValueId>& nodes);
std::vector<DataValue> decodeReadResponse(Reader& r);

struct WriteValue {
    NodeId node;
    Variant value;
};
std::vector<uint8_t> encodeWriteRequest(const RequestHeader& h,
                                        const std::vector<WriteValue>& nodes);
std::vector<uint32_t> decodeWriteResponse(Reader& r);

inline constexpr uint32_t kNodeClassObject = 1;
inline constexpr uint32_t kNodeClassVariable = 2;

struct ReferenceDescription {
    ExpandedNodeId nodeId;
    QualifiedName browseName;
    uint32_t nodeClass = 0;
};
struct BrowseResult {
    uint32_t status = 0;
    std::string continuationPoint;
    std::vector<ReferenceDescription> references;
};
// Forward hierarchical references to objects and variables.
std::vector<uint8_t> encodeBrowseRequest(const RequestHeader& h, const std::vector<NodeId>& nodes);
// `release`: the server frees the points and answers with no references.
std::vector<uint8_t> encodeBrowseNextRequest(const RequestHeader& h,
                                             const std::vector<std::string>& continuationPoints,
                                             bool release = false);
// Browse and BrowseNext responses share their layout.
std::vector<BrowseResult> decodeBrowseResponse(Reader& r);

}  // namespace esteira::opc::ua
