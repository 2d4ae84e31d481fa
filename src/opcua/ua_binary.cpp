/*
 * Encodes and decodes the OPC UA binary format, in which numbers are little-endian and strings and
 * arrays carry an Int32 length. Writer appends fields to a growing buffer; Reader walks a message
 * with one position, so fields must be read in exactly the order they were sent, even those whose
 * content is discarded. Reader checks each length against the bytes left, limits nesting depth and
 * array elements, and throws DecodeError on malformed input.
 */
#include "ua_binary.h"

#include <bit>
#include <chrono>
#include <cstring>

namespace esteira::opc::ua {

namespace {

// Nested Variants, DataValues and DiagnosticInfos beyond this depth are refused: a hostile peer
// must not be able to exhaust the stack.
constexpr int kMaxDepth = 8;
// Ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

}  // namespace

int64_t nowDateTime() {
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // Nanoseconds become 100 ns ticks, then move to the 1601 epoch: one second after 1970-01-01 is
    // 116444736010000000.
    return ns / 100 + kUnixEpochTicks;
}

// The "i=" and "s=" results can be read back by parseItemName; the "g=" and "b=" forms cannot.
// Namespace 0 is left out.
std::string NodeId::toString() const {
    std::string out;
    if (ns != 0) out = "ns=" + std::to_string(ns) + ";";
    switch (kind) {
        case Kind::Numeric:
            return out + "i=" + std::to_string(numeric);
        case Kind::String:
            return out + "s=" + bytes;
        case Kind::Guid: {
            // Data1 (LE u32), Data2 (LE u16), Data3 (LE u16), Data4 (8 bytes) as 8-4-4-4-12 hex.
            static const char* hex = "0123456789ABCDEF";
            // Missing bytes count as 0, so a short identifier still prints in full length.
            auto b = [&](size_t i) {
                return static_cast<uint8_t>(i < bytes.size() ? bytes[i] : 0);
            };
            // Reverses the three little-endian groups for printing: the leading bytes 01 02 03 04
            // appear as 04030201.
            const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
            std::string g;
            for (int i = 0; i < 16; ++i) {
                if (i == 4 || i == 6 || i == 8 || i == 10) g += '-';
                g += hex[b(order[i]) >> 4];
                g += hex[b(order[i]) & 15];
            }
            return out + "g=" + g;
        }
        case Kind::Opaque: {
            static const char* b64 =
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::string s;
            size_t i = 0;
            // Three bytes form 24 bits, printed as four characters of 6 bits each. The casts to
            // uint8_t stop bytes of 0x80 and up from being sign-extended into the other bits.
            for (; i + 2 < bytes.size(); i += 3) {
                uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) |
                             uint8_t(bytes[i + 2]);
                s += b64[n >> 18], s += b64[(n >> 12) & 63], s += b64[(n >> 6) & 63],
                    s += b64[n & 63];
            }
            // One or two bytes left over are padded with "=": the single byte FF gives n =
            // 0xFF0000, sextets 63 and 48, and so "/w==".
            if (i + 1 == bytes.size()) {
                uint32_t n = uint8_t(bytes[i]) << 16;
                s += b64[n >> 18], s += b64[(n >> 12) & 63], s += "==";
            } else if (i + 2 == bytes.size()) {
                uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
                s += b64[n >> 18], s += b64[(n >> 12) & 63], s += b64[(n >> 6) & 63], s += '=';
            }
            return out + "b=" + s;
        }
    }
    return out;
}

// ---- Writer ----

void Writer::u16(uint16_t v) {
    // Low byte first: 0x1234 is written as 34 12.
    u8(v & 0xff);
    u8(v >> 8);
}

void Writer::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        u8((v >> (8 * i)) & 0xff);
}

void Writer::u64(uint64_t v) {
    for (int i = 0; i < 8; ++i)
        u8((v >> (8 * i)) & 0xff);
}

void Writer::f32(float v) {
    // Sends the bit pattern unchanged, so NaN and negative zero survive.
    u32(std::bit_cast<uint32_t>(v));
}
void Writer::f64(double v) {
    u64(std::bit_cast<uint64_t>(v));
}

void Writer::bytes(std::span<const uint8_t> v) {
    // An empty span is written with length 0, which is not the same on the wire as a null string.
    i32(static_cast<int32_t>(v.size()));
    raw(v);
}

void Writer::bytes(const std::string& v) {
    bytes(std::span(reinterpret_cast<const uint8_t*>(v.data()), v.size()));
}

// Chooses the shortest form that holds the id: i=84 becomes 00 54, and ns=2;i=1001 becomes 01 02
// E9 03. The first form has no room for a namespace, so it is limited to namespace 0.
void Writer::nodeId(const NodeId& id) {
    switch (id.kind) {
        case NodeId::Kind::Numeric:
            if (id.ns == 0 && id.numeric <= 0xff) {
                u8(0x00);
                u8(static_cast<uint8_t>(id.numeric));
            } else if (id.ns <= 0xff && id.numeric <= 0xffff) {
                u8(0x01);
                u8(static_cast<uint8_t>(id.ns));
                u16(static_cast<uint16_t>(id.numeric));
            } else {
                u8(0x02);
                u16(id.ns);
                u32(id.numeric);
            }
            return;
        case NodeId::Kind::String:
            u8(0x03);
            u16(id.ns);
            string(id.bytes);
            return;
        case NodeId::Kind::Guid:
            u8(0x04);
            u16(id.ns);
            // This form has no length field, so exactly 16 bytes must go out; a shorter identifier
            // is filled with zeros.
            for (size_t i = 0; i < 16; ++i)
                u8(i < id.bytes.size() ? static_cast<uint8_t>(id.bytes[i]) : 0);
            return;
        case NodeId::Kind::Opaque:
            u8(0x05);
            u16(id.ns);
            bytes(id.bytes);
            return;
    }
}

void Writer::localizedText(const LocalizedText& t) {
    // The mask tells the reader which strings follow. Empty ones are omitted, so a wholly empty
    // text takes a single byte.
    uint8_t mask = (t.locale.empty() ? 0 : 0x01) | (t.text.empty() ? 0 : 0x02);
    u8(mask);
    if (mask & 0x01) string(t.locale);
    if (mask & 0x02) string(t.text);
}

void Writer::qualifiedName(const QualifiedName& q) {
    u16(q.ns);
    if (q.name.empty())
        nullString();
    else
        string(q.name);
}

// Writes the type byte and then the bare value. An unsupported type throws after its type byte has
// been appended, so the buffer is incomplete then.
void Writer::variant(const Variant& v) {
    if (v.isArray) throw std::invalid_argument("array values are not written");
    // The array and dimension flags, 0x80 and 0x40, stay clear because only scalars get this far.
    u8(static_cast<uint8_t>(v.type));
    switch (v.type) {
        case BuiltinType::Null:
            return;
        case BuiltinType::Boolean:
            return boolean(v.boolean);
        case BuiltinType::SByte:
        case BuiltinType::Byte:
            // The casts keep the low bits without a range check: -1 as SByte becomes FF.
            // fromOpcValue has refused values outside the target type before this point.
            return u8(static_cast<uint8_t>(v.integer));
        case BuiltinType::Int16:
        case BuiltinType::UInt16:
            return u16(static_cast<uint16_t>(v.integer));
        case BuiltinType::Int32:
        case BuiltinType::UInt32:
        case BuiltinType::StatusCode:
            return u32(static_cast<uint32_t>(v.integer));
        case BuiltinType::Int64:
        case BuiltinType::DateTime:
            return i64(v.integer);
        case BuiltinType::UInt64:
            return u64(v.uinteger);
        case BuiltinType::Float:
            return f32(static_cast<float>(v.real));
        case BuiltinType::Double:
            return f64(v.real);
        case BuiltinType::String:
        case BuiltinType::ByteString:
        case BuiltinType::XmlElement:
            return string(v.text);
        case BuiltinType::LocalizedText:
            // Variant holds just the text, so no locale is sent; likewise a QualifiedName goes out
            // with namespace 0.
            return localizedText({{}, v.text});
        case BuiltinType::QualifiedName:
            return qualifiedName({0, v.text});
        case BuiltinType::NodeId:
            return nodeId(v.nodeId);
        default:
            throw std::invalid_argument("value type not written by this client");
    }
}

void Writer::dataValue(const DataValue& v) {
    // Only the value is sent; status and timestamps have no bit in this mask even if the DataValue
    // carries them.
    u8(v.hasValue ? 0x01 : 0x00);
    if (v.hasValue) variant(v.value);
}

void Writer::emptyExtensionObject() {
    nodeId(NodeId{});
    // Encoding 0 means that no body follows, the same case in which skipExtensionObject stops.
    u8(0x00);
}

// Overwrites four bytes already in the buffer, as needed for a size known only after the rest is
// written. at() throws if they do not exist yet.
void Writer::patchU32(size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        buf_.at(offset + i) = (v >> (8 * i)) & 0xff;
}

// ---- Reader ----

void Reader::need(size_t n) const {
    // Comparing with what is left, rather than adding `n` to the position, cannot overflow for a
    // huge length.
    if (n > remaining()) throw DecodeError("message ends too early");
}

// Returns a view into the message, not a copy, so it must not outlive the message buffer. The
// position moves only if enough bytes are there.
std::span<const uint8_t> Reader::raw(size_t n) {
    need(n);
    auto r = data_.subspan(pos_, n);
    pos_ += n;
    return r;
}

uint8_t Reader::u8() {
    need(1);
    return data_[pos_++];
}

uint16_t Reader::u16() {
    auto b = raw(2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Reader::u32() {
    auto b = raw(4);
    // Each byte is widened to uint32_t first, as shifting a byte of 0x80 or more by 24 would not
    // fit a signed int.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint64_t Reader::u64() {
    // Two statements fix the order of the reads; within a single expression the halves could be
    // read in either order.
    uint64_t lo = u32();
    uint64_t hi = u32();
    return lo | (hi << 32);
}

float Reader::f32() {
    return std::bit_cast<float>(u32());
}
double Reader::f64() {
    return std::bit_cast<double>(u64());
}

std::string Reader::string() {
    const int32_t len = i32();
    if (len < -1) throw DecodeError("negative string length");
    // Null (-1) and empty (0) both become an empty string, so callers cannot tell them apart.
    if (len <= 0) return {};
    auto b = raw(static_cast<size_t>(len));
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Returns the element count after two checks, so callers may reserve memory for it.
// `minElementSize` is the fewest bytes one element can occupy: with 100 bytes left and 4 per
// element, a count of 26 is refused.
size_t Reader::arrayLength(size_t minElementSize) {
    const int32_t len = i32();
    if (len < -1) throw DecodeError("negative array length");
    if (len <= 0) return 0;
    if (static_cast<size_t>(len) > remaining() / (minElementSize ? minElementSize : 1))
        throw DecodeError("array longer than the message");
    // A one-byte element can become a much larger object in memory, so the message size alone is
    // too weak a limit. The budget is shared by all arrays of this Reader, nested ones included,
    // and is not given back.
    if (static_cast<size_t>(len) > elementBudget_)
        throw DecodeError("too many array elements in one message");
    elementBudget_ -= static_cast<size_t>(len);
    return static_cast<size_t>(len);
}

NodeId Reader::nodeId() {
    const uint8_t enc = u8();
    // The two high bits announce a namespace URI and a server index, which a plain NodeId cannot
    // carry.
    if (enc & 0xc0) throw DecodeError("expanded NodeId flags in a NodeId");
    return nodeIdBody(enc);
}

// Fields not set here keep their defaults, so the first form yields a numeric id in namespace 0.
// Guid bytes stay in wire order, as toString and Writer::nodeId expect.
NodeId Reader::nodeIdBody(uint8_t enc) {
    NodeId id;
    switch (enc & 0x0f) {
        case 0x00:
            id.numeric = u8();
            break;
        case 0x01:
            id.ns = u8();
            id.numeric = u16();
            break;
        case 0x02:
            id.ns = u16();
            id.numeric = u32();
            break;
        case 0x03:
            id.ns = u16();
            id.kind = NodeId::Kind::String;
            id.bytes = string();
            break;
        case 0x04: {
            id.ns = u16();
            id.kind = NodeId::Kind::Guid;
            auto b = raw(16);
            id.bytes.assign(reinterpret_cast<const char*>(b.data()), b.size());
            break;
        }
        case 0x05:
            id.ns = u16();
            id.kind = NodeId::Kind::Opaque;
            id.bytes = string();
            break;
        default:
            throw DecodeError("unknown NodeId encoding");
    }
    return id;
}

ExpandedNodeId Reader::expandedNodeId() {
    const uint8_t enc = u8();
    ExpandedNodeId out;
    // The flags are masked off because the optional fields come after the identifier, URI first.
    // Encoding 0x81 is thus the 0x01 form followed by a URI.
    out.id = nodeIdBody(enc & 0x3f);
    if (enc & 0x80) out.namespaceUri = string();
    if (enc & 0x40) out.serverIndex = u32();
    return out;
}

LocalizedText Reader::localizedText() {
    const uint8_t mask = u8();
    LocalizedText t;
    if (mask & 0x01) t.locale = string();
    if (mask & 0x02) t.text = string();
    return t;
}

QualifiedName Reader::qualifiedName() {
    QualifiedName q;
    q.ns = u16();
    q.name = string();
    return q;
}

void Reader::skipExtensionObject() {
    nodeId();
    const uint8_t enc = u8();
    if (enc == 0x00) return;
    // Both body kinds start with an Int32 length, so string() steps over either without
    // understanding it.
    if (enc == 0x01 || enc == 0x02) {
        string();
        return;
    }
    throw DecodeError("unknown ExtensionObject encoding");
}

// Reads one value without its type byte, for single Variants and for array elements alike. `depth`
// is that of the enclosing Variant and grows by one for each nested structure.
Variant Reader::scalar(BuiltinType type, int depth) {
    Variant v;
    v.type = type;
    switch (type) {
        case BuiltinType::Null:
            break;
        case BuiltinType::Boolean:
            v.boolean = boolean();
            break;
        case BuiltinType::SByte:
            // The cast to the signed type extends the sign: FF gives -1 here but 255 as Byte.
            v.integer = static_cast<int8_t>(u8());
            break;
        case BuiltinType::Byte:
            v.integer = u8();
            break;
        case BuiltinType::Int16:
            v.integer = static_cast<int16_t>(u16());
            break;
        case BuiltinType::UInt16:
            v.integer = u16();
            break;
        case BuiltinType::Int32:
            v.integer = i32();
            break;
        case BuiltinType::UInt32:
        case BuiltinType::StatusCode:
            v.integer = u32();
            break;
        case BuiltinType::Int64:
        case BuiltinType::DateTime:
            v.integer = i64();
            break;
        case BuiltinType::UInt64:
            v.uinteger = u64();
            break;
        case BuiltinType::Float:
            v.real = f32();
            break;
        case BuiltinType::Double:
            v.real = f64();
            break;
        case BuiltinType::String:
        case BuiltinType::ByteString:
        case BuiltinType::XmlElement:
            v.text = string();
            break;
        case BuiltinType::Guid: {
            auto b = raw(16);
            v.text.assign(reinterpret_cast<const char*>(b.data()), b.size());
            break;
        }
        case BuiltinType::NodeId:
            v.nodeId = nodeId();
            break;
        case BuiltinType::ExpandedNodeId:
            // Only the id is kept; a namespace URI or server index is read and dropped.
            v.nodeId = expandedNodeId().id;
            break;
        case BuiltinType::QualifiedName:
            v.text = qualifiedName().name;
            break;
        case BuiltinType::LocalizedText:
            v.text = localizedText().text;
            break;
        case BuiltinType::ExtensionObject:
            // The content is dropped, leaving a Variant that has a type but no value.
            skipExtensionObject();
            break;
        case BuiltinType::DataValue: {
            DataValue inner = dataValueAt(depth + 1);
            // A nested value goes into `items` as one element while isArray stays false; its
            // status and timestamps are dropped.
            v.items.push_back(std::move(inner.value));
            break;
        }
        case BuiltinType::Variant:
            v.items.push_back(variantAt(depth + 1));
            break;
        case BuiltinType::DiagnosticInfo:
            skipDiagnosticInfoAt(depth + 1);
            break;
        default:
            throw DecodeError("unknown Variant type");
    }
    return v;
}

// The first byte holds the type in its low six bits, 0x80 for an array and 0x40 for dimensions:
// 0x86 is an array of Int32. The type is checked before the cast so that only known enumerators
// result.
Variant Reader::variantAt(int depth) {
    if (depth > kMaxDepth) throw DecodeError("Variant nested too deeply");
    const uint8_t enc = u8();
    const uint8_t typeId = enc & 0x3f;
    if (typeId > static_cast<uint8_t>(BuiltinType::DiagnosticInfo))
        throw DecodeError("unknown Variant type");
    const auto type = static_cast<BuiltinType>(typeId);
    if (!(enc & 0x80)) {
        if (enc & 0x40) throw DecodeError("array dimensions on a scalar Variant");
        return scalar(type, depth);
    }
    Variant v;
    v.type = type;
    v.isArray = true;
    const size_t n = arrayLength(type == BuiltinType::Null ? 0 : 1);
    // Null elements occupy no bytes, so the message length could not bound their number.
    if (type == BuiltinType::Null && n > 0) throw DecodeError("array of nulls");
    v.items.reserve(n);
    for (size_t i = 0; i < n; ++i)
        v.items.push_back(scalar(type, depth));
    if (enc & 0x40) {
        // Dimensions are read only to reach the next field; a matrix is delivered as a flat list.
        const size_t dims = arrayLength(4);
        for (size_t i = 0; i < dims; ++i)
            i32();
    }
    return v;
}

Variant Reader::variant() {
    return variantAt(0);
}

DataValue Reader::dataValueAt(int depth) {
    if (depth > kMaxDepth) throw DecodeError("DataValue nested too deeply");
    const uint8_t mask = u8();
    DataValue v;
    if (mask & 0x01) {
        v.hasValue = true;
        // Variant and DataValue both add a level, so alternating nesting uses up two per round; a
        // Variant at depth 9 is refused.
        v.value = variantAt(depth + 1);
    }
    if (mask & 0x02) v.status = u32();
    if (mask & 0x04) v.sourceTimestamp = i64();
    // The fields do not follow the order of the mask bits: the source picoseconds (0x10) come
    // before the server timestamp (0x08).
    if (mask & 0x10) u16();
    if (mask & 0x08) v.serverTimestamp = i64();
    if (mask & 0x20) u16();
    return v;
}

DataValue Reader::dataValue() {
    return dataValueAt(0);
}

void Reader::skipDiagnosticInfoAt(int depth) {
    if (depth > kMaxDepth) throw DecodeError("DiagnosticInfo nested too deeply");
    const uint8_t mask = u8();
    // Four optional Int32 fields of equal width, so only their number matters for skipping.
    for (uint8_t bit : {0x01, 0x02, 0x04, 0x08})
        if (mask & bit) i32();
    if (mask & 0x10) string();
    if (mask & 0x20) u32();
    if (mask & 0x40) skipDiagnosticInfoAt(depth + 1);
}

void Reader::skipDiagnosticInfo() {
    skipDiagnosticInfoAt(0);
}

void Reader::skipDiagnosticInfoArray() {
    // Each element has at least its mask byte, hence a minimum size of 1.
    const size_t n = arrayLength(1);
    for (size_t i = 0; i < n; ++i)
        skipDiagnosticInfo();
}

std::vector<std::string> Reader::stringArray() {
    // Each string has at least its four-byte length. Null strings become empty entries, so
    // positions in the array are preserved.
    const size_t n = arrayLength(4);
    std::vector<std::string> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(string());
    return out;
}

std::vector<uint32_t> Reader::statusArray() {
    const size_t n = arrayLength(4);
    std::vector<uint32_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(u32());
    return out;
}

}  // namespace esteira::opc::ua
