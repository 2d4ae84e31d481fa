#pragma once

// OPC UA binary encoding of the built-in types the client needs (little-endian, as on the wire).

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace esteira::opc::ua {

// A message from the peer that cannot be decoded: short, inconsistent or out of our limits.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class BuiltinType : uint8_t {
    Null = 0,
    Boolean = 1,
    SByte = 2,
    Byte = 3,
    Int16 = 4,
    UInt16 = 5,
    Int32 = 6,
    UInt32 = 7,
    Int64 = 8,
    UInt64 = 9,
    Float = 10,
    Double = 11,
    String = 12,
    DateTime = 13,
    Guid = 14,
    ByteString = 15,
    XmlElement = 16,
    NodeId = 17,
    ExpandedNodeId = 18,
    StatusCode = 19,
    QualifiedName = 20,
    LocalizedText = 21,
    ExtensionObject = 22,
    DataValue = 23,
    Variant = 24,
    DiagnosticInfo = 25,
};

struct NodeId {
    enum class Kind : uint8_t { Numeric, String, Guid, Opaque };
    uint16_t ns = 0;
    Kind kind = Kind::Numeric;
    uint32_t numeric = 0;
    std::string bytes;  // String: the identifier; Guid: 16 bytes as encoded; Opaque: the bytes

    static NodeId numericId(uint32_t id, uint16_t ns = 0) { return {ns, Kind::Numeric, id, {}}; }
    static NodeId stringId(std::string id, uint16_t ns) {
        return {ns, Kind::String, 0, std::move(id)};
    }
    bool isNull() const { return ns == 0 && kind == Kind::Numeric && numeric == 0; }
    bool operator==(const NodeId&) const = default;
    auto operator<=>(const NodeId&) const = default;
    // Standard text form without the namespace URI: "ns=1;s=PLC.Read[0]", "i=85".
    std::string toString() const;
};

struct ExpandedNodeId {
    NodeId id;
    std::string namespaceUri;  // empty when not given
    uint32_t serverIndex = 0;
};

// A Variant reduced to what the client uses; other types are decoded and kept as their type.
struct Variant {
    BuiltinType type = BuiltinType::Null;
    bool isArray = false;
    bool boolean = false;
    int64_t integer = 0;    // SByte .. Int64, StatusCode, DateTime (ticks)
    uint64_t uinteger = 0;  // UInt64
    double real = 0;        // Float, Double
    std::string text;       // String, XmlElement, ByteString, LocalizedText text, QualifiedName
    NodeId nodeId;          // NodeId, ExpandedNodeId
    std::vector<Variant> items;  // array elements

    static Variant null() { return {}; }
    static Variant ofBoolean(bool v) {
        Variant r;
        r.type = BuiltinType::Boolean, r.boolean = v;
        return r;
    }
    static Variant ofInteger(BuiltinType t, int64_t v) {
        Variant r;
        r.type = t, r.integer = v;
        return r;
    }
    static Variant ofUInt64(uint64_t v) {
        Variant r;
        r.type = BuiltinType::UInt64, r.uinteger = v;
        return r;
    }
    static Variant ofReal(BuiltinType t, double v) {
        Variant r;
        r.type = t, r.real = v;
        return r;
    }
    static Variant ofText(BuiltinType t, std::string v) {
        Variant r;
        r.type = t, r.text = std::move(v);
        return r;
    }
};

struct DataValue {
    bool hasValue = false;
    Variant value;
    uint32_t status = 0;  // Good when not given
    int64_t sourceTimestamp = 0;
    int64_t serverTimestamp = 0;
};

struct LocalizedText {
    std::string locale;
    std::string text;
};

struct QualifiedName {
    uint16_t ns = 0;
    std::string name;
};

// Current time as a UA DateTime: 100-ns ticks since 1601-01-01 UTC.
int64_t nowDateTime();

class Writer {
public:
    void u8(uint8_t v) { buf_.push_back(v); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v);
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    void string(const std::string& v) { bytes(v); }
    void nullString() { i32(-1); }
    void bytes(std::span<const uint8_t> v);
    void bytes(const std::string& v);
    void raw(std::span<const uint8_t> v) { buf_.insert(buf_.end(), v.begin(), v.end()); }
    void nodeId(const NodeId& id);
    void localizedText(const LocalizedText& t);
    void qualifiedName(const QualifiedName& q);
    void variant(const Variant& v);
    void dataValue(const DataValue& v);
    void emptyExtensionObject();

    // Overwrites a UInt32 already written at `offset`.
    void patchU32(size_t offset, uint32_t v);
    size_t size() const { return buf_.size(); }
    std::vector<uint8_t>& buffer() { return buf_; }
    std::vector<uint8_t> take() { return std::move(buf_); }

private:
    std::vector<uint8_t> buf_;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}

    uint8_t u8();
    bool boolean() { return u8() != 0; }
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32();
    double f64();
    std::string string();  // a null string reads as empty
    std::string bytes() { return string(); }
    std::span<const uint8_t> raw(size_t n);
    void skip(size_t n) { raw(n); }
    NodeId nodeId();
    ExpandedNodeId expandedNodeId();
    LocalizedText localizedText();
    QualifiedName qualifiedName();
    Variant variant();
    DataValue dataValue();
    void skipDiagnosticInfo();
    void skipExtensionObject();
    // Length of an array that follows; -1 (null) reads as 0. Refuses lengths the remaining bytes
    // cannot hold, given each element takes at least `minElementSize` bytes.
    size_t arrayLength(size_t minElementSize = 1);
    std::vector<std::string> stringArray();
    std::vector<uint32_t> statusArray();
    void skipDiagnosticInfoArray();

    size_t remaining() const { return data_.size() - pos_; }
    size_t position() const { return pos_; }
    bool atEnd() const { return pos_ == data_.size(); }

private:
    NodeId nodeIdBody(uint8_t encoding);
    Variant variantAt(int depth);
    DataValue dataValueAt(int depth);
    void skipDiagnosticInfoAt(int depth);
    Variant scalar(BuiltinType type, int depth);
    void need(size_t n) const;

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    // Array elements one message may hold in all, so that decoding stays small in memory.
    size_t elementBudget_ = size_t{1} << 18;
};

}  // namespace esteira::opc::ua
