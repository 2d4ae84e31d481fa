/*
 * Converts between OPC UA data and the plain tagged value of the public header, and turns textual
 * item names into node ids. A name goes through parseItemName and then resolveItemName, which
 * needs the server's namespace array. Values read from a server pass through toOpcValue; values to
 * be written pass through fromOpcValue, whose target type can come from builtinTypeOf. The
 * conversions keep no state between calls and report failure by nullopt or false.
 */
#include "opc_values.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace esteira::opc {

using ua::BuiltinType;
using ua::Variant;

namespace {

// One tick is 100 ns, so a day has 86400 * 10,000,000 ticks.
constexpr double kTicksPerDay = 864000000000.0;
// Shifts the 1601 epoch of file times to day 0 of OLE dates; both date conversions use it, so they
// stay inverse to each other.
constexpr double kDaysFrom1601To1899_12_30 = 109205.0;

// The whole text must be digits: from_chars takes no sign or blank for an unsigned type, and
// comparing `end` refuses "12a". A number too large for 32 bits fails through `ec`.
bool parseUnsigned(std::string_view s, uint32_t& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    // The cast matters because isspace is undefined for negative char values, which bytes of 0x80
    // and up can be.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// Decimal text with a point or a comma, independent of the process locale.
std::optional<double> parseNumber(const std::string& text) {
    std::string t = trim(text);
    // "3,5" becomes 3.5, but a comma is not a thousands separator: "1,234" reads as 1.234, and
    // "1,234.5" is refused because parsing stops at the second point.
    for (auto& c : t)
        if (c == ',') c = '.';
    // from_chars does not accept a leading plus sign.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars also understands "inf" and "nan", hence the isfinite test.
    if (ec != std::errc() || end != t.data() + t.size() || t.empty() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Tries an exact integer first and falls back to a rounded decimal, so "1e3" gives 1000 and "2,5"
// gives 3.
std::optional<int64_t> parseInteger(const std::string& text) {
    const std::string t = trim(text);
    int64_t v = 0;
    // Going through double at once would lose digits above 2^53: "9007199254740993" survives only
    // on this path.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) return v;
    // The limit of 9.2e18 lies just under 2^63 (about 9.223e18), so llround cannot overflow. An
    // integer text too long for int64_t also lands here and is refused, for example
    // "9300000000000000000".
    if (auto d = parseNumber(text); d && *d >= -9.2e18 && *d <= 9.2e18) return std::llround(*d);
    return std::nullopt;
}

// to_chars without a precision gives the shortest text that reads back as the same double, with a
// point in any locale; 64 bytes are ample for it.
std::string numberText(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

bool isIntegerType(BuiltinType t) {
    // Relies on the enumerators from SByte to UInt64 being contiguous, with no other type between
    // them.
    return t >= BuiltinType::SByte && t <= BuiltinType::UInt64;
}

bool inRange(BuiltinType t, int64_t v) {
    switch (t) {
        case BuiltinType::SByte:
            return v >= INT8_MIN && v <= INT8_MAX;
        case BuiltinType::Byte:
            return v >= 0 && v <= UINT8_MAX;
        case BuiltinType::Int16:
            return v >= INT16_MIN && v <= INT16_MAX;
        case BuiltinType::UInt16:
            return v >= 0 && v <= UINT16_MAX;
        case BuiltinType::Int32:
            return v >= INT32_MIN && v <= INT32_MAX;
        case BuiltinType::UInt32:
            return v >= 0 && v <= UINT32_MAX;
        case BuiltinType::UInt64:
            // No upper test is needed, since an int64_t cannot exceed the UInt64 range. For the
            // same reason Int64 falls to the default and accepts everything.
            return v >= 0;
        default:
            return true;
    }
}

// Gives nullopt for an empty value, so a write of "nothing" to an integer node fails instead of
// sending 0.
std::optional<int64_t> asInteger(const EsteiraOpcValue& in) {
    switch (in.kind) {
        case ESTEIRA_OPC_INTEGER:
            return in.integer;
        case ESTEIRA_OPC_FLOAT:
            // llround has no usable result for NaN, infinities or values outside int64_t, so they
            // are refused first. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
            if (!std::isfinite(in.real) || std::fabs(in.real) > 9.2e18) return std::nullopt;
            return std::llround(in.real);
        case ESTEIRA_OPC_BOOLEAN:
            return in.boolean ? 1 : 0;
        case ESTEIRA_OPC_TEXT:
            // strnlen bounds the read to the array, so text that fills it without a terminator is
            // still handled.
            return parseInteger(std::string(in.text, strnlen(in.text, sizeof in.text)));
        default:
            return std::nullopt;
    }
}

std::optional<double> asReal(const EsteiraOpcValue& in) {
    switch (in.kind) {
        case ESTEIRA_OPC_INTEGER:
            // Integers beyond 2^53 may be rounded to the nearest double here.
            return static_cast<double>(in.integer);
        case ESTEIRA_OPC_FLOAT:
            return in.real;
        case ESTEIRA_OPC_BOOLEAN:
            return in.boolean ? 1.0 : 0.0;
        case ESTEIRA_OPC_TEXT:
            return parseNumber(std::string(in.text, strnlen(in.text, sizeof in.text)));
        default:
            return std::nullopt;
    }
}

}  // namespace

// Consumes the optional namespace prefix from the front of `rest`, then expects the identifier.
// Without a prefix nsIndex stays absent and nsUri empty, which resolveItemName treats as namespace
// 0.
std::optional<ItemName> parseItemName(const std::string& text) {
    ItemName name;
    std::string_view rest(text);
    if (rest.starts_with("ns=")) {
        const size_t semi = rest.find(';');
        uint32_t ns = 0;
        // The index is parsed as 32 bits and then checked, so "ns=70000;i=1" is refused rather
        // than wrapped to 4464.
        if (semi == std::string_view::npos || !parseUnsigned(rest.substr(3, semi - 3), ns) ||
            ns > UINT16_MAX)
            return std::nullopt;
        name.nsIndex = static_cast<uint16_t>(ns);
        rest.remove_prefix(semi + 1);
    } else if (rest.starts_with("nsu=")) {
        // The URI runs to the first ";" followed by an identifier type.
        size_t at = 4;
        size_t semi = std::string_view::npos;
        // A URI may itself contain semicolons. In "nsu=urn:a;b;s=Tag" the first one is followed by
        // "b;", so the search goes on and the URI becomes "urn:a;b".
        while ((at = rest.find(';', at)) != std::string_view::npos) {
            const auto tail = rest.substr(at + 1);
            if (tail.starts_with("i=") || tail.starts_with("s=")) {
                semi = at;
                break;
            }
            ++at;
        }
        // `semi == 4` means an empty URI. It has to be refused here, because resolveItemName takes
        // an empty nsUri to mean that none was given.
        if (semi == std::string_view::npos || semi == 4) return std::nullopt;
        name.nsUri = std::string(rest.substr(4, semi - 4));
        rest.remove_prefix(semi + 1);
    }
    if (rest.starts_with("i=")) {
        uint32_t id = 0;
        if (!parseUnsigned(rest.substr(2), id)) return std::nullopt;
        name.id = ua::NodeId::numericId(id);
    } else if (rest.starts_with("s=")) {
        if (rest.size() == 2) return std::nullopt;
        // Everything after "s=" belongs to the identifier, further semicolons and blanks included.
        // Namespace 0 is a placeholder until resolveItemName sets it.
        name.id = ua::NodeId::stringId(std::string(rest.substr(2)), 0);
    } else {
        return std::nullopt;
    }
    return name;
}

// A URI is looked up by exact comparison and its position in the array becomes the index; the
// first match wins. A numeric index is taken as it is, without checking that the server has such a
// namespace.
std::optional<ua::NodeId> resolveItemName(const ItemName& name,
                                          const std::vector<std::string>& namespaces) {
    ua::NodeId id = name.id;
    if (!name.nsUri.empty()) {
        // The bound on `i` keeps the cast to 16 bits exact.
        for (size_t i = 0; i < namespaces.size() && i <= UINT16_MAX; ++i)
            if (namespaces[i] == name.nsUri) {
                id.ns = static_cast<uint16_t>(i);
                return id;
            }
        return std::nullopt;
    }
    id.ns = name.nsIndex.value_or(0);
    return id;
}

BuiltinType builtinTypeOf(const ua::NodeId& dataType) {
    if (dataType.ns != 0 || dataType.kind != ua::NodeId::Kind::Numeric) return BuiltinType::Null;
    const uint32_t id = dataType.numeric;
    // In namespace 0 the ids 1 to 21 are the built-in types themselves, so the enumerators must
    // keep these numeric values for the cast to hold.
    if (id >= 1 && id <= 21) return static_cast<BuiltinType>(id);
    switch (id) {
        case 290:  // Duration
            return BuiltinType::Double;
        case 294:  // UtcTime
            return BuiltinType::DateTime;
        case 288:  // IntegerId
        case 289:  // Counter
            return BuiltinType::UInt32;
        case 295:    // LocaleId
        case 12877:  // NormalizedString
        case 12878:  // DecimalString
            return BuiltinType::String;
        default:
            // With Null as its target, fromOpcValue chooses the type from the value's own kind.
            return BuiltinType::Null;
    }
}

void clearValue(EsteiraOpcValue& out) {
    // Zeroing the whole struct leaves nothing of an earlier value in the fields that the new kind
    // does not use.
    std::memset(&out, 0, sizeof out);
    out.kind = ESTEIRA_OPC_EMPTY;
}

// Cuts text that does not fit and always terminates it. The kind is left alone; the caller sets
// it.
void setText(EsteiraOpcValue& out, const std::string& text) {
    size_t n = std::min(text.size(), sizeof out.text - 1);
    // Cut at a character boundary: never leave half of a UTF-8 sequence.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
            --n;
    std::memcpy(out.text, text.data(), n);
    out.text[n] = '\0';
}

bool toOpcValue(const Variant& in, EsteiraOpcValue& out) {
    // Cleared before any test, so each false return leaves `out` empty. A Null variant gives the
    // same empty value but returns true.
    clearValue(out);
    if (in.isArray) return false;
    switch (in.type) {
        case BuiltinType::Null:
            return true;
        case BuiltinType::Boolean:
            out.kind = ESTEIRA_OPC_BOOLEAN;
            out.boolean = in.boolean ? 1 : 0;
            return true;
        case BuiltinType::SByte:
        case BuiltinType::Byte:
        case BuiltinType::Int16:
        case BuiltinType::UInt16:
        case BuiltinType::Int32:
        case BuiltinType::UInt32:
        case BuiltinType::Int64:
        case BuiltinType::StatusCode:
            out.kind = ESTEIRA_OPC_INTEGER;
            out.integer = in.integer;
            return true;
        case BuiltinType::UInt64:
            if (in.uinteger <= static_cast<uint64_t>(INT64_MAX)) {
                out.kind = ESTEIRA_OPC_INTEGER;
                out.integer = static_cast<int64_t>(in.uinteger);
            } else {
                // Above INT64_MAX the value keeps its magnitude but not all its digits:
                // 18446744073709551615 becomes about 1.8446744073709552e19.
                out.kind = ESTEIRA_OPC_FLOAT;
                out.real = static_cast<double>(in.uinteger);
            }
            return true;
        case BuiltinType::Float:
        case BuiltinType::Double:
            out.kind = ESTEIRA_OPC_FLOAT;
            out.real = in.real;
            return true;
        case BuiltinType::DateTime:
            out.kind = ESTEIRA_OPC_FLOAT;
            out.real = fileTimeToOleDate(in.integer);
            return true;
        case BuiltinType::String:
        case BuiltinType::XmlElement:
        case BuiltinType::LocalizedText:
        case BuiltinType::QualifiedName:
            out.kind = ESTEIRA_OPC_TEXT;
            setText(out, in.text);
            return true;
        default:
            return false;
    }
}

std::optional<Variant> fromOpcValue(const EsteiraOpcValue& in, BuiltinType target) {
    if (target == BuiltinType::Null) {
        switch (in.kind) {
            case ESTEIRA_OPC_EMPTY:
                return Variant::null();
            case ESTEIRA_OPC_INTEGER:
                // The narrowest fit of two: 5 goes out as Int32, 3000000000 as Int64.
                return Variant::ofInteger(inRange(BuiltinType::Int32, in.integer)
                                              ? BuiltinType::Int32
                                              : BuiltinType::Int64,
                                          in.integer);
            case ESTEIRA_OPC_FLOAT:
                return Variant::ofReal(BuiltinType::Double, in.real);
            case ESTEIRA_OPC_BOOLEAN:
                return Variant::ofBoolean(in.boolean != 0);
            case ESTEIRA_OPC_TEXT:
                return Variant::ofText(BuiltinType::String,
                                       std::string(in.text, strnlen(in.text, sizeof in.text)));
            default:
                return std::nullopt;
        }
    }
    if (target == BuiltinType::Boolean) {
        if (in.kind == ESTEIRA_OPC_TEXT) {
            std::string t = trim(std::string(in.text, strnlen(in.text, sizeof in.text)));
            for (auto& c : t)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The words are tried first; other text must be a number, so "TRUE" and "2" give true,
            // "0" gives false and "yes" is refused.
            if (t == "true") return Variant::ofBoolean(true);
            if (t == "false") return Variant::ofBoolean(false);
        }
        if (auto v = asReal(in)) return Variant::ofBoolean(*v != 0);
        return std::nullopt;
    }
    if (isIntegerType(target)) {
        // Writer::variant takes a UInt64 from `uinteger` and the other integer types from
        // `integer`, hence the separate factory. Input comes through int64_t, so values above
        // INT64_MAX cannot be written.
        if (target == BuiltinType::UInt64) {
            auto v = asInteger(in);
            if (!v || *v < 0) return std::nullopt;
            return Variant::ofUInt64(static_cast<uint64_t>(*v));
        }
        auto v = asInteger(in);
        if (!v || !inRange(target, *v)) return std::nullopt;
        return Variant::ofInteger(target, *v);
    }
    if (target == BuiltinType::Float || target == BuiltinType::Double) {
        auto v = asReal(in);
        if (!v) return std::nullopt;
        // Narrowing a double beyond the float range is undefined, and Writer::variant does narrow
        // it. So 1e39 is refused for Float but accepted for Double.
        if (target == BuiltinType::Float && std::fabs(*v) > std::numeric_limits<float>::max())
            return std::nullopt;
        return Variant::ofReal(target, *v);
    }
    if (target == BuiltinType::String || target == BuiltinType::LocalizedText ||
        target == BuiltinType::XmlElement) {
        switch (in.kind) {
            case ESTEIRA_OPC_EMPTY:
                return Variant::ofText(target, {});
            case ESTEIRA_OPC_INTEGER:
                return Variant::ofText(target, std::to_string(in.integer));
            case ESTEIRA_OPC_FLOAT:
                return Variant::ofText(target, numberText(in.real));
            case ESTEIRA_OPC_BOOLEAN:
                // The Boolean branch above lowers the case of text, so these words convert back.
                return Variant::ofText(target, in.boolean ? "True" : "False");
            case ESTEIRA_OPC_TEXT:
                return Variant::ofText(target,
                                       std::string(in.text, strnlen(in.text, sizeof in.text)));
            default:
                return std::nullopt;
        }
    }
    if (target == BuiltinType::DateTime) {
        auto days = asReal(in);
        // Numeric text and booleans would pass asReal but are not taken as dates; an integer
        // counts as whole days.
        if (!days || in.kind == ESTEIRA_OPC_TEXT || in.kind == ESTEIRA_OPC_BOOLEAN)
            return std::nullopt;
        // Before 1899-12-30 an OLE date counts whole days backwards but the time of day
        // forwards: -1.25 is 1899-12-29 06:00, 0.75 days before the start.
        const double linear = *days >= 0 ? *days : 2 * std::trunc(*days) - *days;
        // Day 0 gives 109205 * 864000000000 = 94353120000000000 ticks. Day -109205 gives 0, the
        // earliest date accepted.
        const double ticks = (linear + kDaysFrom1601To1899_12_30) * kTicksPerDay;
        // Written so that NaN (no date at all) is refused too.
        if (!(ticks >= 0 && ticks <= 9.2e18)) return std::nullopt;
        return Variant::ofInteger(BuiltinType::DateTime, static_cast<int64_t>(ticks));
    }
    return std::nullopt;
}

// Keeps only the severity; whatever is neither bad nor uncertain counts as good, and the detailed
// code is lost.
int32_t qualityOf(uint32_t status) {
    if (ua::status::isBad(status)) return ESTEIRA_OPC_QUALITY_BAD;
    if (ua::status::isUncertain(status)) return ESTEIRA_OPC_QUALITY_UNCERTAIN;
    return ESTEIRA_OPC_QUALITY_GOOD;
}

double fileTimeToOleDate(int64_t fileTime) {
    const double days = static_cast<double>(fileTime) / kTicksPerDay - kDaysFrom1601To1899_12_30;
    if (days >= 0) return days;
    // Before 1899-12-30 an OLE date counts whole days backwards but the time of day forwards.
    const double whole = std::floor(days);
    const double fraction = days - whole;
    return fraction == 0 ? whole : whole - fraction;
}

}  // namespace esteira::opc
