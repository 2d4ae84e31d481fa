/*
 * Builds one reading from numbered slots that hold character codes, once the identifier slot says
 * a box is there. It stops at the first bad slot and makes no lookups.
 */
#include "protocolos/asuan.h"

#include "protocolos/numeros.h"

namespace esteira::devices::protocolos {

ResultadoLeitura lerCaixaAsuan(const LerSlot& lerSlot) {
    const std::optional<QString> identificador = lerSlot(kSlotIdentificador);
    if (!identificador) return rejeitar(codigo::kTagIdentificador, {}, {});
    if (*identificador != u"1") return {};

    QString leitura;
    for (int slot = 0; slot < kSlotsLeitura; ++slot) {
        const std::optional<QString> valor = lerSlot(slot);
        // An empty value is skipped, but a failed read must go on to the rejection below.
        if (valor && valor->isEmpty()) continue;
        const std::optional<qint64> codigoCaractere = valor ? lerInteiro(*valor) : std::nullopt;
        // A surrogate alone is no character.
        const bool caractere = codigoCaractere && *codigoCaractere >= 0 &&
                               *codigoCaractere <= 0xFFFF &&
                               !QChar::isSurrogate(char16_t(*codigoCaractere));
        // The range is checked before the cast to 16 bits, where 65601 would wrap round to 65, an
        // "A".
        if (!caractere) return rejeitar(codigo::kTagBalanca, leitura, leitura);
        if (*codigoCaractere != 0) leitura += QChar(char16_t(*codigoCaractere));
    }
    ResultadoLeitura r;
    r.leitura = leitura;
    r.bruto = leitura;
    return r;
}

}  // namespace esteira::devices::protocolos
