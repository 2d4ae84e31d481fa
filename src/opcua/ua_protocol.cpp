/*
 * Turns service requests into byte buffers ready for the socket and turns received bytes back into
 * checked structs. Outgoing data takes two steps: a request encoder builds a complete message
 * body, then encodeChunks frames it with headers, token and sequence numbers. Incoming data runs
 * the other way: chunk header, secure chunk, sequence check, reassembly, then decodeResponseStart
 * and the matching response decoder on one shared Reader. Only the sequence check and the
 * assembler keep state between calls, while the sending sequence number belongs to the caller.
 * Encoders and decoders follow the wire order strictly, so fields that nobody needs are still
 * written or read.
 */
#include "ua_protocol.h"

#include <cstring>
#include <stdexcept>

namespace esteira::opc::ua {

namespace {

constexpr uint32_t kSequenceWrapLimit = 4294966271u;  // UInt32 max - 1024
constexpr int32_t kApplicationTypeClient = 1;
constexpr int32_t kSecurityModeNone = 1;
constexpr int32_t kTokenTypeAnonymous = 0;
constexpr uint32_t kHierarchicalReferences = 33;
constexpr uint32_t kBrowseResultMaskAll = 63;

// Leaves a zero in the size field, so whoever calls this must patch offset 4 once the message is
// complete. That offset is right only when the header is the first thing in the writer: three type
// bytes and one chunk type byte come before the size.
void putHeader(Writer& w, const char* type, char chunkType) {
    w.u8(static_cast<uint8_t>(type[0]));
    w.u8(static_cast<uint8_t>(type[1]));
    w.u8(static_cast<uint8_t>(type[2]));
    w.u8(static_cast<uint8_t>(chunkType));
    w.u32(0);  // size, patched once known
}

// Common prefix of every service request: the encoding id that names the structure, then the
// request header. Each request encoder calls it first and appends its own fields directly behind
// it.
void requestStart(Writer& w, uint32_t typeId, const RequestHeader& h) {
    w.nodeId(NodeId::numericId(typeId));
    w.nodeId(h.authenticationToken);
    w.i64(nowDateTime());
    w.u32(h.requestHandle);
    w.u32(0);        // return diagnostics: none
    w.nullString();  // audit entry id
    w.u32(h.timeoutHint);
    w.emptyExtensionObject();  // additional header
}

// A null signature still takes up both of its fields. Leaving one out would shift everything that
// follows it in the request.
void nullSignature(Writer& w) {
    w.nullString();  // algorithm
    w.i32(-1);       // signature
}

const char* typeName(MessageType t) {
    switch (t) {
        case MessageType::Open:
            return "OPN";
        case MessageType::Close:
            return "CLO";
        default:
            return "MSG";
    }
}

// Reads past the server's self-description field by field, because the structure carries no total
// length to jump over. The reads must stay in wire order or the rest of the endpoint is misread.
void skipApplicationDescription(Reader& r) {
    r.string();  // application uri
    r.string();  // product uri
    r.localizedText();
    r.i32();     // application type
    r.string();  // gateway server uri
    r.string();  // discovery profile uri
    r.stringArray();
}

}  // namespace

// Needs only the first 8 bytes, so a caller can learn the size of a chunk before reading the rest
// of it.
ChunkHeader decodeChunkHeader(std::span<const uint8_t> header, uint32_t maxSize) {
    if (header.size() < kHeaderSize) throw DecodeError("short message header");
    const std::string type(reinterpret_cast<const char*>(header.data()), 3);
    ChunkHeader h;
    if (type == "HEL")
        h.type = MessageType::Hello;
    else if (type == "ACK")
        h.type = MessageType::Acknowledge;
    else if (type == "ERR")
        h.type = MessageType::Error;
    else if (type == "RHE")
        h.type = MessageType::ReverseHello;
    else if (type == "OPN")
        h.type = MessageType::Open;
    else if (type == "MSG")
        h.type = MessageType::Message;
    else if (type == "CLO")
        h.type = MessageType::Close;
    else
        throw DecodeError("unknown message type");
    h.chunkType = static_cast<char>(header[3]);
    if (h.chunkType != 'F' && h.chunkType != 'C' && h.chunkType != 'A')
        throw DecodeError("unknown chunk type");
    // HEL, ACK, ERR, RHE, OPN and CLO must arrive whole, which leaves 'C' and 'A' to MSG alone.
    if (h.chunkType != 'F' && h.type != MessageType::Message)
        throw DecodeError("only MSG messages come in several chunks");
    Reader r(header.subspan(4, 4));
    h.size = r.u32();
    // The size counts the header itself, so 8 is the smallest legal value and subtracting the
    // header length from an accepted size cannot underflow.
    if (h.size < kHeaderSize || h.size > maxSize)
        throw DecodeError("message size outside the agreed limits");
    return h;
}

std::vector<uint8_t> encodeHello(const TransportLimits& ours, const std::string& endpointUrl) {
    Writer w;
    putHeader(w, "HEL", 'F');
    w.u32(0);  // protocol version
    w.u32(ours.receiveBufferSize);
    w.u32(ours.sendBufferSize);
    w.u32(ours.maxMessageSize);
    w.u32(ours.maxChunkCount);
    w.string(endpointUrl);
    // The size is known only after the variable-length URL is written, and it covers the whole
    // message including the 8 header bytes.
    w.patchU32(4, static_cast<uint32_t>(w.size()));
    return w.take();
}

// The limits are given from the server's side: its receive buffer bounds the chunks the client may
// send.
TransportLimits decodeAcknowledge(std::span<const uint8_t> body) {
    Reader r(body);
    r.u32();  // protocol version: the server answers with one it supports
    TransportLimits l;
    l.receiveBufferSize = r.u32();
    l.sendBufferSize = r.u32();
    l.maxMessageSize = r.u32();
    l.maxChunkCount = r.u32();
    if (l.receiveBufferSize < kMinBufferSize || l.sendBufferSize < kMinBufferSize)
        throw DecodeError("peer buffer below the protocol minimum");
    return l;
}

ErrorMessage decodeErrorMessage(std::span<const uint8_t> body) {
    Reader r(body);
    ErrorMessage e;
    e.status = r.u32();
    e.reason = r.string();
    return e;
}

// The returned body is a view into afterHeader, not a copy, so the caller's buffer must stay alive
// and unchanged until the chunk has been consumed.
SecureChunk decodeSecureChunk(const ChunkHeader& header, std::span<const uint8_t> afterHeader) {
    if (header.type != MessageType::Open && header.type != MessageType::Message &&
        header.type != MessageType::Close)
        throw DecodeError("not a secure conversation message");
    Reader r(afterHeader);
    SecureChunk c;
    c.type = header.type;
    c.chunkType = header.chunkType;
    c.channelId = r.u32();
    // OPN names its security policy where MSG and CLO carry a token id, so tokenId stays 0 for an
    // OPN chunk.
    if (header.type == MessageType::Open) {
        if (r.string() != kSecurityPolicyNone)
            throw DecodeError("secure channel offered with another security policy");
        r.bytes();  // sender certificate
        r.bytes();  // receiver thumbprint
    } else {
        c.tokenId = r.u32();
    }
    c.sequenceNumber = r.u32();
    c.requestId = r.u32();
    // Everything behind the sequence header is payload. The reader's position marks that point,
    // since the OPN security header has a variable length.
    c.body = afterHeader.subspan(r.position());
    return c;
}

// The first number after construction or reset is taken as it is, because the starting point is
// the peer's choice. A refused number leaves the state untouched.
bool SequenceCheck::accept(uint32_t n) {
    if (started_) {
        // At UINT32_MAX, last_ + 1 overflows to 0. That case is kept out here and left to the wrap
        // rule, which accepts any number below 1024.
        const bool next = n == last_ + 1 && last_ != UINT32_MAX;
        const bool wrapped = last_ > kSequenceWrapLimit && n < 1024;
        if (!next && !wrapped) return false;
    }
    started_ = true;
    last_ = n;
    return true;
}

// Chunks are appended in order of arrival. After Complete or Aborted the collected state stays in
// place for the accessors, so reset() is needed before the next message.
MessageAssembler::Result MessageAssembler::add(const SecureChunk& chunk) {
    // The first chunk fixes the request id that all later chunks of the message must repeat.
    if (chunks_ == 0)
        requestId_ = chunk.requestId;
    else if (chunk.requestId != requestId_)
        throw DecodeError("chunks of two messages interleaved");
    // An abort chunk's body is a status and a reason, not payload, so it is decoded separately and
    // never appended to body_ or counted.
    if (chunk.chunkType == 'A') {
        abort_ = decodeErrorMessage(chunk.body);
        return Result::Aborted;
    }
    ++chunks_;
    if (maxChunkCount_ && chunks_ > maxChunkCount_)
        throw DecodeError("message has more chunks than agreed");
    // Checked before the insert, so body_ never grows past a nonzero limit. With a limit of 10000
    // and 8168 bytes held, a chunk of 1832 bytes still fits and one of 1833 is refused.
    if (maxMessageSize_ && body_.size() + chunk.body.size() > maxMessageSize_)
        throw DecodeError("message larger than agreed");
    body_.insert(body_.end(), chunk.body.begin(), chunk.body.end());
    return chunk.chunkType == 'F' ? Result::Complete : Result::Incomplete;
}

void MessageAssembler::reset() {
    body_.clear();
    chunks_ = 0;
    requestId_ = 0;
    abort_ = {};
}

// The sequence number is updated in the caller's variable: starting at 7, three chunks carry 7, 8
// and 9 and leave 10 for the next call. All chunks share one channel id, token id and request id.
std::vector<std::vector<uint8_t>> encodeChunks(const ChunkingParams& p,
                                               std::span<const uint8_t> body,
                                               uint32_t& sequenceNumber) {
    // The limit applies to the body alone, without chunk headers, and is tested before any
    // sequence number is used.
    if (p.maxMessageSize && body.size() > p.maxMessageSize)
        throw std::length_error("request larger than the server accepts");
    // Security header: the asymmetric one of OPN is fixed for policy None.
    Writer security;
    security.u32(p.channelId);
    if (p.type == MessageType::Open) {
        security.string(kSecurityPolicyNone);
        security.i32(-1);
        security.i32(-1);
    } else {
        security.u32(p.tokenId);
    }
    // Header, security header and the 8 bytes of sequence number and request id. For MSG that is 8
    // + 8 + 8 = 24, so a chunk size of 8192 leaves room for 8168 body bytes.
    const size_t overhead = kHeaderSize + security.size() + 8;
    // Equality is refused too: with no room for payload the loop below would never advance.
    if (p.maxChunkSize <= overhead) throw std::length_error("chunk size too small");
    const size_t room = p.maxChunkSize - overhead;
    std::vector<std::vector<uint8_t>> chunks;
    size_t offset = 0;
    // The body runs at least once, so an empty message still yields one final chunk. With 8168
    // bytes of room, a body of 20000 bytes becomes chunks of 8168, 8168 and 3664 bytes, marked C,
    // C and F.
    do {
        const size_t n = std::min(room, body.size() - offset);
        const bool last = offset + n == body.size();
        // The same rule decodeChunkHeader applies to incoming data: OPN and CLO cannot be split.
        if (!last && p.type != MessageType::Message)
            throw std::length_error("request too large for one chunk");
        Writer w;
        putHeader(w, typeName(p.type), last ? 'F' : 'C');
        w.raw(security.buffer());
        w.u32(sequenceNumber);
        w.u32(p.requestId);
        w.raw(body.subspan(offset, n));
        w.patchU32(4, static_cast<uint32_t>(w.size()));
        chunks.push_back(w.take());
        sequenceNumber = sequenceNumber >= kSequenceWrapLimit ? 1 : sequenceNumber + 1;
        offset += n;
    } while (offset < body.size());
    if (p.maxChunkCount && chunks.size() > p.maxChunkCount)
        throw std::length_error("request needs more chunks than the server accepts");
    return chunks;
}

// Leaves the reader at the first byte of the service's own fields. It does not judge the service
// result or the type: the caller has to compare both before choosing a decoder, since a
// ServiceFault starts the same way.
ResponseStart decodeResponseStart(Reader& r) {
    ResponseStart s;
    const NodeId type = r.nodeId();
    // The type ids known here are numeric ids of namespace 0, so an id of another kind or
    // namespace cannot match one of them.
    if (type.ns != 0 || type.kind != NodeId::Kind::Numeric)
        throw DecodeError("response of an unknown type");
    s.typeId = type.numeric;
    s.header.timestamp = r.i64();
    s.header.requestHandle = r.u32();
    s.header.serviceResult = r.u32();
    r.skipDiagnosticInfo();
    r.stringArray();  // string table
    r.skipExtensionObject();
    return s;
}

std::vector<uint8_t> encodeOpenSecureChannelRequest(const RequestHeader& h,
                                                    SecurityTokenRequestType type,
                                                    uint32_t requestedLifetimeMs) {
    Writer w;
    requestStart(w, type_id::OpenSecureChannelRequest, h);
    w.u32(0);  // client protocol version
    w.i32(static_cast<int32_t>(type));
    w.i32(kSecurityModeNone);
    w.i32(-1);  // client nonce: none with policy None
    w.u32(requestedLifetimeMs);
    return w.take();
}

// The lifetime is the server's revised value, which may differ from the one requested, so renewal
// has to be timed from this result.
ChannelSecurityToken decodeOpenSecureChannelResponse(Reader& r) {
    r.u32();  // server protocol version
    ChannelSecurityToken t;
    t.channelId = r.u32();
    t.tokenId = r.u32();
    t.createdAt = r.i64();
    t.revisedLifetimeMs = r.u32();
    r.bytes();  // server nonce
    // A zero lifetime would leave no time in which the token could be used or renewed.
    if (t.revisedLifetimeMs == 0) throw DecodeError("security token without a lifetime");
    return t;
}

std::vector<uint8_t> encodeCloseSecureChannelRequest(const RequestHeader& h) {
    Writer w;
    requestStart(w, type_id::CloseSecureChannelRequest, h);
    return w.take();
}

std::vector<uint8_t> encodeCreateSessionRequest(
    const RequestHeader& h, const std::string& endpointUrl, const std::string& sessionName,
    const std::string& clientNonce, double requestedTimeoutMs, uint32_t maxResponseMessageSize) {
    Writer w;
    requestStart(w, type_id::CreateSessionRequest, h);
    // Client application description.
    w.string("urn:esteira:opc-client");
    w.string("urn:esteira");
    w.localizedText({{}, "esteira"});
    w.i32(kApplicationTypeClient);
    w.nullString();
    w.nullString();
    w.i32(-1);       // discovery urls
    w.nullString();  // server uri
    w.string(endpointUrl);
    w.string(sessionName);
    w.bytes(clientNonce);
    w.i32(-1);  // client certificate
    w.f64(requestedTimeoutMs);
    w.u32(maxResponseMessageSize);
    return w.take();
}

// The authentication token goes into the header of later requests, while the session id only
// identifies the session. The endpoint list is kept because anonymousPolicyId searches it.
CreateSessionResult decodeCreateSessionResponse(Reader& r) {
    CreateSessionResult s;
    s.sessionId = r.nodeId();
    s.authenticationToken = r.nodeId();
    s.revisedSessionTimeoutMs = r.f64();
    r.bytes();  // server nonce
    r.bytes();  // server certificate
    const size_t n = r.arrayLength(8);
    for (size_t i = 0; i < n; ++i) {
        EndpointDescription e;
        e.endpointUrl = r.string();
        skipApplicationDescription(r);
        r.bytes();  // server certificate
        e.securityMode = r.i32();
        e.securityPolicyUri = r.string();
        const size_t tokens = r.arrayLength(8);
        for (size_t k = 0; k < tokens; ++k) {
            UserTokenPolicy p;
            p.policyId = r.string();
            p.tokenType = r.i32();
            r.string();  // issued token type
            r.string();  // issuer endpoint url
            p.securityPolicyUri = r.string();
            e.userIdentityTokens.push_back(std::move(p));
        }
        e.transportProfileUri = r.string();
        r.u8();  // security level
        s.endpoints.push_back(std::move(e));
    }
    // Software certificates are read and dropped, two byte strings each, to reach the signature
    // and the request size limit behind them.
    const size_t certs = r.arrayLength(8);
    for (size_t i = 0; i < certs; ++i) {
        r.bytes();
        r.bytes();
    }
    r.string();  // server signature algorithm
    r.bytes();   // server signature
    s.maxRequestMessageSize = r.u32();
    return s;
}

// The server chooses the policy ids, so the id must come from its own list. An endpoint must match
// in both mode and policy: one that signs is skipped even if it offers anonymous tokens. The first
// nonempty id wins.
std::string anonymousPolicyId(const std::vector<EndpointDescription>& endpoints) {
    for (const auto& e : endpoints) {
        if (e.securityMode != kSecurityModeNone || e.securityPolicyUri != kSecurityPolicyNone)
            continue;
        for (const auto& t : e.userIdentityTokens)
            if (t.tokenType == kTokenTypeAnonymous && !t.policyId.empty()) return t.policyId;
    }
    return {};
}

std::vector<uint8_t> encodeActivateSessionRequest(const RequestHeader& h,
                                                  const std::string& policyId) {
    Writer w;
    requestStart(w, type_id::ActivateSessionRequest, h);
    nullSignature(w);  // client signature
    w.i32(0);          // client software certificates
    w.i32(0);          // locale ids
    // User identity token: AnonymousIdentityToken { policyId } as an ExtensionObject body.
    w.nodeId(NodeId::numericId(type_id::AnonymousIdentityToken));
    // Encoding byte 1 announces a byte string body, which is why the token is first built in its
    // own writer and then written with its length in front.
    w.u8(0x01);
    Writer token;
    token.string(policyId);
    w.bytes(token.buffer());
    nullSignature(w);  // user token signature
    return w.take();
}

// Nothing is returned: reading the fields only confirms that the response is well formed. Whether
// activation succeeded is told by the service result in the response header.
void decodeActivateSessionResponse(Reader& r) {
    r.bytes();  // server nonce
    r.statusArray();
    r.skipDiagnosticInfoArray();
}

std::vector<uint8_t> encodeCloseSessionRequest(const RequestHeader& h) {
    Writer w;
    requestStart(w, type_id::CloseSessionRequest, h);
    w.boolean(true);  // delete subscriptions
    return w.take();
}

std::vector<uint8_t> encodeReadRequest(const RequestHeader& h,
                                       const std::vector<ReadValueId>& nodes) {
    Writer w;
    requestStart(w, type_id::ReadRequest, h);
    w.f64(0);  // max age: always from the device
    w.i32(2);  // timestamps to return: both
    w.i32(static_cast<int32_t>(nodes.size()));
    // The server answers in the order of this list, so position is what links a result to its
    // node.
    for (const auto& n : nodes) {
        w.nodeId(n.node);
        w.u32(n.attribute);
        w.nullString();       // index range
        w.qualifiedName({});  // data encoding
    }
    return w.take();
}

std::vector<DataValue> decodeReadResponse(Reader& r) {
    const size_t n = r.arrayLength(1);
    std::vector<DataValue> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(r.dataValue());
    // Diagnostics follow the results on the wire and are read so that a malformed tail is noticed
    // too.
    r.skipDiagnosticInfoArray();
    return out;
}

// Writes the Value attribute only, always as a whole, since the index range is null.
std::vector<uint8_t> encodeWriteRequest(const RequestHeader& h,
                                        const std::vector<WriteValue>& nodes) {
    Writer w;
    requestStart(w, type_id::WriteRequest, h);
    w.i32(static_cast<int32_t>(nodes.size()));
    for (const auto& n : nodes) {
        w.nodeId(n.node);
        w.u32(kAttributeValue);
        w.nullString();
        // The flag and the value are set together; the other DataValue fields keep their defaults.
        DataValue dv;
        dv.hasValue = true;
        dv.value = n.value;
        w.dataValue(dv);
    }
    return w.take();
}

std::vector<uint32_t> decodeWriteResponse(Reader& r) {
    auto out = r.statusArray();
    r.skipDiagnosticInfoArray();
    return out;
}

// Every node gets the same filter. A node with many references may come back with a continuation
// point, which encodeBrowseNextRequest then takes.
std::vector<uint8_t> encodeBrowseRequest(const RequestHeader& h, const std::vector<NodeId>& nodes) {
    Writer w;
    requestStart(w, type_id::BrowseRequest, h);
    // View: the whole address space.
    w.nodeId(NodeId{});
    w.i64(0);
    w.u32(0);
    w.u32(0);  // max references per node: the server decides
    w.i32(static_cast<int32_t>(nodes.size()));
    for (const auto& n : nodes) {
        w.nodeId(n);
        w.i32(0);  // forward
        w.nodeId(NodeId::numericId(kHierarchicalReferences));
        // Include subtypes: servers normally use concrete reference types derived from the
        // hierarchical one, and these would not match without it.
        w.boolean(true);
        w.u32(kNodeClassObject | kNodeClassVariable);
        w.u32(kBrowseResultMaskAll);
    }
    return w.take();
}

std::vector<uint8_t> encodeBrowseNextRequest(const RequestHeader& h,
                                             const std::vector<std::string>& continuationPoints,
                                             bool release) {
    Writer w;
    requestStart(w, type_id::BrowseNextRequest, h);
    w.boolean(release);
    w.i32(static_cast<int32_t>(continuationPoints.size()));
    // Continuation points are opaque bytes and go back exactly as the server sent them.
    for (const auto& c : continuationPoints)
        w.bytes(c);
    return w.take();
}

// Each result has its own status, so one node can fail while the others succeed. A nonempty
// continuation point means that the references listed here are not all of them.
std::vector<BrowseResult> decodeBrowseResponse(Reader& r) {
    const size_t n = r.arrayLength(12);
    std::vector<BrowseResult> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        BrowseResult b;
        b.status = r.u32();
        b.continuationPoint = r.bytes();
        const size_t refs = r.arrayLength(16);
        b.references.reserve(refs);
        for (size_t k = 0; k < refs; ++k) {
            ReferenceDescription d;
            // The request asks for all result fields, so each reference carries its full set.
            // Those not kept are still read to reach the next one.
            r.nodeId();   // reference type
            r.boolean();  // is forward
            d.nodeId = r.expandedNodeId();
            d.browseName = r.qualifiedName();
            r.localizedText();
            d.nodeClass = r.u32();
            r.expandedNodeId();  // type definition
            b.references.push_back(std::move(d));
        }
        out.push_back(std::move(b));
    }
    r.skipDiagnosticInfoArray();
    return out;
}

}  // namespace esteira::opc::ua
