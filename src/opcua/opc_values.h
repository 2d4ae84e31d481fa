#pragma once

// What the library's entry points translate: item names to node ids, UA values to the small
// tagged value of the public header and back, status codes to DA qualities, file times to dates.

#include <optional>
#include <string>

#include "esteira/opc.h"
#include "ua_protocol.h"

namespace esteira::opc {

// An item name in standard NodeId text form, before its namespace is resolved.
struct ItemName {
    std::optional<uint16_t> nsIndex;  // "ns=<index>;" (absent: 0 unless a URI is given)
    std::string nsUri;                // "nsu=<uri>;"
    ua::NodeId id;                    // identifier with namespace 0
};
// Parses "[ns=<n>;|nsu=<uri>;](i=<n>|s=<text>)"; nullopt for anything else.
std::optional<ItemName> parseItemName(const std::string& text);
// The node id of `name` on a server with the given namespace array; nullopt when its URI is
// not among them.
std::optional<ua::NodeId> resolveItemName(const ItemName& name,
                                          const std::vector<std::string>& namespaces);

// The built-in type a write must carry for a node of data type `dataType`; Null when the data
// type is abstract or unknown.
ua::BuiltinType builtinTypeOf(const ua::NodeId& dataType);

// UA value -> tagged value. False when the value has no tagged form (arrays, byte strings ...);
// `out` is then empty.
bool toOpcValue(const ua::Variant& in, EsteiraOpcValue& out);
// Tagged value -> UA value of built-in type `target` (Null: the value's own kind). nullopt when
// the value does not convert (text that is not a number, out of range, ...).
std::optional<ua::Variant> fromOpcValue(const EsteiraOpcValue& in, ua::BuiltinType target);

int32_t qualityOf(uint32_t status);
double fileTimeToOleDate(int64_t fileTime);
void setText(EsteiraOpcValue& out, const std::string& text);
void clearValue(EsteiraOpcValue& out);

}  // namespace esteira::opc
