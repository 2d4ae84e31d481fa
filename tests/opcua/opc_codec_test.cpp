// The client's message codec and value translation, without a server.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "opc_values.h"
#include "ua_protocol.h"

using namespace esteira::opc;
using namespace esteira::opc::ua;

namespace {

// Runs the wire format and the value conversions entirely in memory. Writer output is read back
// through Reader, and hand-made bytes stand for bad peers. Above that, a body is cut by
// encodeChunks and received in a fixed order: chunk header, secure chunk, sequence check,
// assembler. The last tests take item names, tagged values, status codes and dates to and from
// their UA forms. Bad wire data shows up as DecodeError, a body too big to send as
// std::length_error, and an impossible conversion as an empty optional or false.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    // The list holds ints so that cases can mix hex, characters and expressions like 0x40 | 6
    // without casts.
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(OpcCodec, NodeIdsRoundTripInEveryEncoding) {
    // The numeric ids sit on different sides of the standard's encoding limits: 85 fits the
    // two-byte form, 2255 needs the four-byte one, 70000 exceeds its 16-bit identifier and
    // namespace 300 its one-byte namespace.
    const NodeId ids[] = {
        NodeId::numericId(85),
        NodeId::numericId(2255),
        NodeId::numericId(70000, 3),
        NodeId::numericId(5, 300),
        NodeId::stringId("PLC.Read[0]", 1),
        {2, NodeId::Kind::Guid, 0, std::string(16, '\x11')},
        {4, NodeId::Kind::Opaque, 0, "\x01\x02\x03"},
    };
    for (const auto& id : ids) {
        Writer w;
        w.nodeId(id);
        Reader r(w.buffer());
        EXPECT_EQ(r.nodeId(), id) << id.toString();
        // Leftover bytes would mean the reader and writer disagree on the length, even if the id
        // matched.
        EXPECT_TRUE(r.atEnd());
    }
    // In text form namespace 0 is left out, and opaque ids are written in base64.
    EXPECT_EQ(NodeId::stringId("PLC.Read[0]", 1).toString(), "ns=1;s=PLC.Read[0]");
    EXPECT_EQ(NodeId::numericId(85).toString(), "i=85");
    EXPECT_EQ((NodeId{4, NodeId::Kind::Opaque, 0, "abcd"}).toString(), "ns=4;b=YWJjZA==");
}

TEST(OpcCodec, HostileEncodingsAreRefused) {
    // The first byte holds the type in its low six bits, 0x80 for an array and 0x40 for
    // dimensions. Lengths are little-endian Int32: ff ff ff 7f is 2147483647 and fe ff ff ff is
    // -2, used because -1 is the legal null string. 0x86 is an Int32 array claiming 268435455
    // items with four bytes left.
    const std::vector<std::vector<uint8_t>> variants = {
        bytes({0x0c, 0xff, 0xff, 0xff, 0x7f}),              // string longer than the message
        bytes({0x0c, 0xfe, 0xff, 0xff, 0xff}),              // negative string length
        bytes({0x86, 0xff, 0xff, 0xff, 0x0f, 1, 0, 0, 0}),  // array longer than the message
        bytes({0x3f}),                                      // unknown built-in type
        bytes({0x40 | 6, 1, 0, 0, 0}),                      // dimensions on a scalar
        bytes({0x06, 1, 2}),                                // truncated Int32
    };
    for (const auto& v : variants) {
        Reader r(v);
        EXPECT_THROW(r.variant(), DecodeError);
    }
    // Variants inside Variants beyond the nesting limit.
    std::vector<uint8_t> deep(64, 0x18);
    // Each 0x18 announces another Variant inside, 64 deep. The final 0x00 is an empty Variant that
    // completes the message, so truncation cannot be the reason for the throw.
    deep.push_back(0x00);
    Reader r(deep);
    EXPECT_THROW(r.variant(), DecodeError);
}

TEST(OpcCodec, VariantsAndDataValuesDecode) {
    Writer w;
    w.u8(0x80 | 0x40 | 12);  // array of strings with dimensions
    w.i32(2);
    w.string("http://opcfoundation.org/UA/");
    w.string("urn:esteira:sim:opc");
    // Dimensions follow the items: one dimension, of length 2. The reader must consume them, or
    // the DataValue behind them would start at the wrong byte.
    w.i32(1);
    w.i32(2);
    w.u8(0x01 | 0x02 | 0x04 | 0x10 | 0x08);  // DataValue: value, status, both stamps, picos
    w.u8(4);
    // -5 travels as 0xFFFB and must be sign-extended when read, otherwise it would come back as
    // 65531.
    w.u16(static_cast<uint16_t>(-5));
    w.u32(0x40000000);
    w.i64(1234);
    // Source picoseconds lie between the two timestamps. Nothing checks their value, but unless
    // they are skipped the server timestamp is read from the wrong place.
    w.u16(7);
    w.i64(5678);
    Reader r(w.buffer());
    const Variant v = r.variant();
    ASSERT_TRUE(v.isArray);
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_EQ(v.items[1].text, "urn:esteira:sim:opc");
    const DataValue dv = r.dataValue();
    EXPECT_EQ(dv.value.integer, -5);
    EXPECT_EQ(dv.status, 0x40000000u);
    EXPECT_EQ(dv.sourceTimestamp, 1234);
    EXPECT_EQ(dv.serverTimestamp, 5678);
    EXPECT_TRUE(r.atEnd());
}

TEST(OpcCodec, ChunksSplitAndJoinBack) {
    std::vector<uint8_t> body(20000);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i * 7);
    // The counter is passed by reference and moves on once per chunk, from 41 to 44 for three
    // chunks, so the next message continues the numbering.
    uint32_t sequence = 41;
    // Channel 9, token 3 and request 77 must come back from every chunk below. The closing zeros
    // are the peer's limits, where zero means no limit.
    ChunkingParams p{MessageType::Message, 9, 3, 77, kMinBufferSize, 0, 0};
    const auto chunks = encodeChunks(p, body, sequence);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(sequence, 44u);

    MessageAssembler assembler(1 << 20, 16);
    SequenceCheck check;
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_LE(chunks[i].size(), kMinBufferSize);
        const ChunkHeader h = decodeChunkHeader(chunks[i], kMinBufferSize);
        EXPECT_EQ(h.size, chunks[i].size());
        // "C" says more chunks follow and "F" marks the last one, which is what completes the
        // message.
        EXPECT_EQ(h.chunkType, i + 1 == chunks.size() ? 'F' : 'C');
        const SecureChunk c = decodeSecureChunk(h, std::span(chunks[i]).subspan(kHeaderSize));
        EXPECT_EQ(c.channelId, 9u);
        EXPECT_EQ(c.tokenId, 3u);
        EXPECT_EQ(c.requestId, 77u);
        EXPECT_TRUE(check.accept(c.sequenceNumber));
        EXPECT_EQ(assembler.add(c), i + 1 == chunks.size() ? MessageAssembler::Result::Complete
                                                           : MessageAssembler::Result::Incomplete);
    }
    EXPECT_EQ(assembler.body(), body);

    // The peer's limits on what we send.
    p.maxChunkCount = 2;
    EXPECT_THROW(encodeChunks(p, body, sequence), std::length_error);
    // The chunk limit is lifted again so that only the message size can cause the next refusal.
    p.maxChunkCount = 0;
    p.maxMessageSize = 10000;
    EXPECT_THROW(encodeChunks(p, body, sequence), std::length_error);
    // An Open message has to fit in a single chunk, so this body is refused even without limits.
    p = {MessageType::Open, 0, 0, 1, kMinBufferSize, 0, 0};
    EXPECT_THROW(encodeChunks(p, body, sequence), std::length_error);
}

TEST(OpcCodec, AssemblerEnforcesOurLimits) {
    std::vector<uint8_t> part(100, 1);
    // One chunk is added repeatedly with the same sequence number, which the assembler accepts:
    // checking the order is left to SequenceCheck.
    SecureChunk c{MessageType::Message, 'C', 1, 1, 1, 5, part};
    {
        // At most two chunks, so the third throws although the size is far below the limit.
        MessageAssembler a(1 << 20, 2);
        EXPECT_EQ(a.add(c), MessageAssembler::Result::Incomplete);
        EXPECT_EQ(a.add(c), MessageAssembler::Result::Incomplete);
        EXPECT_THROW(a.add(c), DecodeError);
    }
    {
        // At most 150 bytes: the first 100 fit, the next would make 200. The zero lifts the chunk
        // limit.
        MessageAssembler a(150, 0);
        EXPECT_EQ(a.add(c), MessageAssembler::Result::Incomplete);
        EXPECT_THROW(a.add(c), DecodeError);
    }
    {
        MessageAssembler a(1 << 20, 0);
        a.add(c);
        SecureChunk other = c;
        other.requestId = 6;
        // An assembler collects one request's message at a time, so a chunk of request 6 cannot
        // join request 5.
        EXPECT_THROW(a.add(other), DecodeError);
        Writer err;
        err.u32(status::BadTimeout);
        err.string("gave up");
        // An abort chunk carries a status code and a reason in place of message data. It is still
        // accepted after the refused chunk above.
        SecureChunk abort{MessageType::Message, 'A', 1, 1, 2, 5, err.buffer()};
        EXPECT_EQ(a.add(abort), MessageAssembler::Result::Aborted);
        EXPECT_EQ(a.abortError().status, status::BadTimeout);
        EXPECT_EQ(a.abortError().reason, "gave up");
    }
}

TEST(OpcCodec, SequenceNumbersMustFollowEachOther) {
    SequenceCheck s;
    EXPECT_TRUE(s.accept(10));
    EXPECT_TRUE(s.accept(11));
    // After the first number each must be exactly one higher: a repeat is refused, and so is 13
    // when 12 is due.
    EXPECT_FALSE(s.accept(11));
    EXPECT_FALSE(s.accept(13));
    SequenceCheck w;
    // The standard lets numbers restart below 1024 once they pass 4294966271. 4294966300 is past
    // that point, so 1 is a valid successor.
    EXPECT_TRUE(w.accept(4294966300u));
    EXPECT_TRUE(w.accept(1));  // wrapped
}

TEST(OpcCodec, TransportHeadersAreChecked) {
    // A header is three letters of type, a chunk letter and a little-endian size that includes
    // these 8 bytes. Refused in turn: an unknown type, an unknown chunk letter, an Open message in
    // several chunks, a size of 131072 over the 65536 limit, and a size of 7, smaller than the
    // header itself.
    EXPECT_THROW(decodeChunkHeader(bytes({'X', 'Y', 'Z', 'F', 8, 0, 0, 0}), 65536), DecodeError);
    EXPECT_THROW(decodeChunkHeader(bytes({'M', 'S', 'G', 'Q', 8, 0, 0, 0}), 65536), DecodeError);
    EXPECT_THROW(decodeChunkHeader(bytes({'O', 'P', 'N', 'C', 8, 0, 0, 0}), 65536), DecodeError);
    EXPECT_THROW(decodeChunkHeader(bytes({'M', 'S', 'G', 'F', 0, 0, 2, 0}), 65536), DecodeError);
    EXPECT_THROW(decodeChunkHeader(bytes({'M', 'S', 'G', 'F', 7, 0, 0, 0}), 65536), DecodeError);
    EXPECT_EQ(decodeChunkHeader(bytes({'E', 'R', 'R', 'F', 16, 0, 0, 0}), 65536).type,
              MessageType::Error);

    Writer ack;
    ack.u32(0);
    ack.u32(65536);
    ack.u32(4096);  // below the protocol minimum
    ack.u32(0);
    ack.u32(0);
    EXPECT_THROW(decodeAcknowledge(ack.buffer()), DecodeError);

    // An OPN answer with another security policy.
    Writer opn;
    opn.u32(1);
    opn.string("http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256");
    // Null certificate and thumbprint, then sequence and request numbers. The rest is well formed,
    // so the policy is what gets refused.
    opn.i32(-1);
    opn.i32(-1);
    opn.u32(1);
    opn.u32(1);
    ChunkHeader h{MessageType::Open, 'F', static_cast<uint32_t>(opn.size() + 8)};
    EXPECT_THROW(decodeSecureChunk(h, opn.buffer()), DecodeError);
}

TEST(OpcCodec, AnonymousPolicyComesFromAnEndpointWithoutSecurity) {
    std::vector<EndpointDescription> endpoints(2);
    // Mode 3 is sign and encrypt, mode 1 is no security; token type 0 is anonymous and 1 is user
    // name. The first endpoint also offers an anonymous token, which must be passed over because
    // its channel is secured.
    endpoints[0].securityMode = 3;
    endpoints[0].securityPolicyUri = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";
    endpoints[0].userIdentityTokens = {{"anon-secure", 0, {}}};
    endpoints[1].securityMode = 1;
    endpoints[1].securityPolicyUri = kSecurityPolicyNone;
    endpoints[1].userIdentityTokens = {{"user", 1, {}}, {"anonymous", 0, {}}};
    EXPECT_EQ(anonymousPolicyId(endpoints), "anonymous");
    // This removes the anonymous token. The secured endpoint's one still doesn't count, so no
    // policy is found.
    endpoints[1].userIdentityTokens.pop_back();
    EXPECT_EQ(anonymousPolicyId(endpoints), "");
}

TEST(OpcValues, ItemNamesParseAndResolve) {
    const std::vector<std::string> namespaces = {"http://opcfoundation.org/UA/",
                                                 "urn:esteira:sim:opc", "urn:x;y"};
    struct Case {
        const char* text;
        std::optional<std::string> resolved;
    };
    // A namespace URI resolves to its position in the list, and without a prefix the namespace is
    // 0. Everything after "s=" belongs to the identifier, including ";" and "=". A URI may hold a
    // ";" too: in "nsu=urn:x;y;i=7" it ends only before "i=". An unknown URI still parses and
    // fails only when resolved.
    const Case cases[] = {
        {"ns=1;s=PLC.Read[0]", "ns=1;s=PLC.Read[0]"},
        {"ns=1;s=a;b=c", "ns=1;s=a;b=c"},
        {"nsu=urn:esteira:sim:opc;s=PLC.Ident", "ns=1;s=PLC.Ident"},
        {"nsu=urn:x;y;i=7", "ns=2;i=7"},
        {"i=2255", "i=2255"},
        {"s=Top", "s=Top"},
        {"nsu=urn:unknown;s=X", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto name = parseItemName(c.text);
        ASSERT_TRUE(name) << c.text;
        const auto id = resolveItemName(*name, namespaces);
        EXPECT_EQ(id ? std::optional(id->toString()) : std::nullopt, c.resolved) << c.text;
    }
    for (const char* bad :
         {"", "PLC.Read", "ns=;s=X", "ns=70000;s=X", "ns=1;s=", "ns=1;i=x", "nsu=;s=X", "ns=1;g=X"})
        EXPECT_FALSE(parseItemName(bad)) << bad;
}

EsteiraOpcValue opcText(const char* t) {
    EsteiraOpcValue v{};
    v.kind = ESTEIRA_OPC_TEXT;
    // Copying at most size - 1 bytes into a zeroed value keeps the text terminated.
    std::strncpy(v.text, t, sizeof v.text - 1);
    return v;
}

TEST(OpcValues, WritesConvertToTheTargetType) {
    EsteiraOpcValue real{};
    real.kind = ESTEIRA_OPC_FLOAT;
    real.real = 2.5;
    struct Case {
        EsteiraOpcValue in;
        BuiltinType target;
        std::optional<std::string> out;  // value as text, nullopt: refused
    };
    auto show = [](const Variant& v) {
        switch (v.type) {
            case BuiltinType::Boolean:
                return std::string(v.boolean ? "true" : "false");
            case BuiltinType::Float:
            case BuiltinType::Double:
                return std::to_string(v.real);
            case BuiltinType::String:
                return "'" + v.text + "'";
            default:
                return std::to_string(v.integer);
        }
    };
    // Text may have spaces around it and a decimal comma. Fractions round to the nearest integer,
    // halves away from zero here: "2,6" and 2.5 both give 3. Values outside the target's range are
    // refused, not clipped: 40000 exceeds Int16's 32767. A Null target means the type is unknown,
    // so the value keeps its own.
    const Case cases[] = {
        {opcText("1"), BuiltinType::Int16, "1"},
        {opcText(" -7 "), BuiltinType::Int32, "-7"},
        {opcText("2,6"), BuiltinType::Int16, "3"},
        {opcText("40000"), BuiltinType::Int16, std::nullopt},
        {opcText("-1"), BuiltinType::UInt16, std::nullopt},
        {opcText("x"), BuiltinType::Byte, std::nullopt},
        {opcText("1,5"), BuiltinType::Double, std::to_string(1.5)},
        {opcText("true"), BuiltinType::Boolean, "true"},
        {opcText("0"), BuiltinType::Boolean, "false"},
        {opcText("1"), BuiltinType::String, "'1'"},
        {real, BuiltinType::String, "'2.5'"},
        {real, BuiltinType::Int32, "3"},
        {opcText("1"), BuiltinType::Null, "'1'"},
        {EsteiraOpcValue{}, BuiltinType::Int16, std::nullopt},
        {opcText("1"), BuiltinType::ByteString, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = fromOpcValue(c.in, c.target);
        EXPECT_EQ(v ? std::optional(show(*v)) : std::nullopt, c.out)
            << c.in.text << " -> " << int(c.target);
        if (v) {
            EXPECT_EQ(v->type, c.target == BuiltinType::Null ? BuiltinType::String : c.target);
        }
    }
}

TEST(OpcValues, ReadValuesBecomeTaggedValues) {
    EsteiraOpcValue out;
    ASSERT_TRUE(toOpcValue(Variant::ofInteger(BuiltinType::Int16, 49), out));
    EXPECT_EQ(out.kind, ESTEIRA_OPC_INTEGER);
    EXPECT_EQ(out.integer, 49);
    ASSERT_TRUE(toOpcValue(Variant::ofBoolean(true), out));
    EXPECT_EQ(out.kind, ESTEIRA_OPC_BOOLEAN);
    ASSERT_TRUE(toOpcValue(Variant::null(), out));
    EXPECT_EQ(out.kind, ESTEIRA_OPC_EMPTY);
    Variant array = Variant::ofInteger(BuiltinType::Int16, 0);
    array.isArray = true;
    EXPECT_FALSE(toOpcValue(array, out));
    EXPECT_EQ(out.kind, ESTEIRA_OPC_EMPTY);

    // A long text is cut before the character that does not fit whole.
    std::string text(ESTEIRA_OPC_TEXT_SIZE - 2, 'a');
    text += "\xc3\xa7\xc3\xa7";  // "çç"
    // The buffer holds SIZE - 1 bytes plus the terminator. After SIZE - 2 letters one byte is
    // free, but "ç" takes two, so it is dropped whole rather than split.
    ASSERT_TRUE(toOpcValue(Variant::ofText(BuiltinType::String, text), out));
    EXPECT_EQ(std::strlen(out.text), ESTEIRA_OPC_TEXT_SIZE - 2);

    EXPECT_EQ(qualityOf(0), ESTEIRA_OPC_QUALITY_GOOD);
    // The top two bits of a status code give its quality: 00 good, 01 uncertain, 10 bad.
    // 0x40920000 starts with 01.
    EXPECT_EQ(qualityOf(0x40920000), ESTEIRA_OPC_QUALITY_UNCERTAIN);
    EXPECT_EQ(qualityOf(status::BadNodeIdUnknown), ESTEIRA_OPC_QUALITY_BAD);
}

TEST(OpcValues, FileTimesBecomeOleDates) {
    // File times count 100 ns steps from 1601-01-01: 86400 s x 10,000,000 = 864000000000 a day.
    // The OLE zero date is 109205 days later.
    constexpr int64_t kDay = 864000000000LL;
    const int64_t oleZero = 109205 * kDay;  // 1899-12-30 00:00
    EXPECT_DOUBLE_EQ(fileTimeToOleDate(oleZero), 0.0);
    EXPECT_DOUBLE_EQ(fileTimeToOleDate(oleZero + 36526 * kDay + kDay / 2),
                     36526.5);  // 2000-01-01 12:00
    // 1899-12-29 06:00: one day back, a quarter day forward.
    EXPECT_DOUBLE_EQ(fileTimeToOleDate(oleZero - kDay + kDay / 4), -1.25);

    // A date written to a DateTime node is the same instant read back.
    for (const double ole : {36526.5, 0.0, -1.25, -400.75}) {
        EsteiraOpcValue in{};
        in.kind = ESTEIRA_OPC_FLOAT;
        in.real = ole;
        const auto ua = fromOpcValue(in, BuiltinType::DateTime);
        ASSERT_TRUE(ua) << ole;
        EXPECT_DOUBLE_EQ(fileTimeToOleDate(ua->integer), ole) << ole;
    }
    EsteiraOpcValue quarter{};
    quarter.kind = ESTEIRA_OPC_FLOAT;
    quarter.real = -1.25;
    // The round trip above would also pass if both directions made the same mistake, so this pins
    // the stored count itself.
    EXPECT_EQ(fromOpcValue(quarter, BuiltinType::DateTime)->integer, oleZero - kDay + kDay / 4);
    // Values that name no date are refused, not converted.
    for (const double none : {std::nan(""), HUGE_VAL, -HUGE_VAL, -200000.0}) {
        EsteiraOpcValue in{};
        in.kind = ESTEIRA_OPC_FLOAT;
        in.real = none;
        EXPECT_FALSE(fromOpcValue(in, BuiltinType::DateTime)) << none;
    }
}

}  // namespace
