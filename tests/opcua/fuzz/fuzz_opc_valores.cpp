// libFuzzer target: what the OPC library's entry points translate from the station's strings and
// values. The first byte picks the parser: item names, endpoint URLs or tagged values. Whatever
// an item name or URL parser accepts must read back the same from its written form; a value
// that converts must come back from the UA side as the same value, within the target type.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "opc_values.h"
#include "ua_client.h"

using namespace esteira::opc;
using ua::BuiltinType;

namespace {

void exigir(bool condicao) {
    if (!condicao) abort();
}

void nomeItem(const std::string& texto) {
    const auto nome = parseItemName(texto);
    if (!nome) return;
    exigir(nome->id.ns == 0);
    exigir(!nome->nsIndex || nome->nsUri.empty());
    std::string escrito;
    if (nome->nsIndex)
        escrito = "ns=" + std::to_string(*nome->nsIndex) + ";";
    else if (!nome->nsUri.empty())
        escrito = "nsu=" + nome->nsUri + ";";
    escrito += nome->id.kind == ua::NodeId::Kind::Numeric ? "i=" + std::to_string(nome->id.numeric)
                                                          : "s=" + nome->id.bytes;
    const auto relido = parseItemName(escrito);
    exigir(relido && relido->nsIndex == nome->nsIndex && relido->nsUri == nome->nsUri &&
           relido->id == nome->id);

    // Resolved, the node id's own text form names it again.
    const auto id = resolveItemName(*nome, {"http://opcfoundation.org/UA/", nome->nsUri});
    exigir(id.has_value());
    const auto deNovo = parseItemName(id->toString());
    exigir(deNovo && resolveItemName(*deNovo, {}) == id);
}

void endereco(const std::string& url) {
    EndpointAddress a;
    try {
        a = parseEndpointUrl(url);
    } catch (const std::invalid_argument&) {
        return;
    }
    exigir(!a.host.empty() && a.port != 0);
    const bool colchetes = a.host.find(':') != std::string::npos || a.host.front() == '[';
    // A host with both ":" and "]" has no written form to compare with (nor a resolver that
    // takes it).
    if (colchetes && a.host.find(']') != std::string::npos) return;
    const std::string escrito = "opc.tcp://" + (colchetes ? "[" + a.host + "]" : a.host) + ":" +
                                std::to_string(a.port) + "/caminho";
    const EndpointAddress b = parseEndpointUrl(escrito);
    exigir(b.host == a.host && b.port == a.port);
}

// An OLE date as days from 1899-12-30 on a straight line: before it, whole days count
// backwards and the time of day forwards (-0.5 and 0.5 are the same noon).
double instante(double ole) {
    return ole >= 0 ? ole : 2 * std::trunc(ole) - ole;
}

bool tipoInteiro(BuiltinType t) {
    return t >= BuiltinType::SByte && t <= BuiltinType::UInt64;
}

void valor(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 19) return;
    EsteiraOpcValue v;
    clearValue(v);
    v.kind = int32_t(dados[0] % 6);
    v.boolean = int32_t(dados[1]) - 128;
    std::memcpy(&v.integer, dados + 2, 8);
    std::memcpy(&v.real, dados + 10, 8);
    const auto alvo = BuiltinType(dados[18] % 26);
    std::memcpy(v.text, dados + 19, std::min(tamanho - 19, sizeof v.text));
    const size_t tamanhoTexto = strnlen(v.text, sizeof v.text);

    const auto ua = fromOpcValue(v, alvo);
    if (!ua) return;
    exigir(ua->type == alvo || alvo == BuiltinType::Null);
    EsteiraOpcValue volta;
    const bool temForma = toOpcValue(*ua, volta);
    exigir(temForma && volta.text[sizeof volta.text - 1] == '\0');
    if (tipoInteiro(alvo) && alvo != BuiltinType::UInt64) {
        exigir(volta.kind == ESTEIRA_OPC_INTEGER);
        if (v.kind == ESTEIRA_OPC_INTEGER) exigir(volta.integer == v.integer);
    }
    // A Float node takes no value beyond its range (NaN is a float too).
    if (alvo == BuiltinType::Float) exigir(!(std::fabs(ua->real) > FLT_MAX));
    if (alvo == BuiltinType::String && v.kind == ESTEIRA_OPC_TEXT && tamanhoTexto < sizeof v.text)
        exigir(std::strcmp(volta.text, v.text) == 0);
    if (alvo == BuiltinType::Null && v.kind == ESTEIRA_OPC_FLOAT)
        exigir(std::memcmp(&volta.real, &v.real, sizeof v.real) == 0);
    if (alvo == BuiltinType::DateTime && v.kind == ESTEIRA_OPC_FLOAT) {
        // A date written and read again is the same date (to the millisecond or so).
        exigir(volta.kind == ESTEIRA_OPC_FLOAT);
        exigir(std::fabs(instante(volta.real) - instante(v.real)) <=
               1e-8 + std::fabs(v.real) * 1e-12);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 1) return 0;
    const std::string resto(reinterpret_cast<const char*>(dados + 1), tamanho - 1);
    switch (dados[0] % 3) {
        case 0:
            nomeItem(resto);
            break;
        case 1:
            endereco(resto);
            break;
        default:
            valor(dados + 1, tamanho - 1);
            break;
    }
    return 0;
}
