// libFuzzer target: the workstation's number and date texts. Arbitrary text through the readers;
// whatever they accept must come back from the writers and read again as the same value.
// Arbitrary values and pictures through the picture writer; its output is always a number the
// reader takes, within the picture's rounding.
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "regional/regional.h"

namespace regional = esteira::regional;

namespace {

void exigir(bool condicao) {
    if (!condicao) abort();
}

bool proximo(double a, double b, double tolerancia) {
    return std::fabs(a - b) <= tolerancia + std::fabs(b) * 1e-14;
}

void textoLivre(const QString& texto) {
    if (const auto valor = regional::parseNumber(texto)) {
        const QString escrito = regional::formatNumber(*valor);
        if (std::isfinite(*valor)) {
            const auto relido = regional::parseNumber(escrito);
            exigir(relido.has_value());
            // Fifteen significant digits, or six decimals for tiny values.
            exigir(proximo(*relido, *valor, 1e-6));
        }
    }
    const QDateTime data = regional::parseDateTime(texto);
    if (data.isValid()) {
        const QString escrito = regional::formatDateTime(data);
        exigir(regional::parseDateTime(escrito) == data);
        // The date part is the date alone (a year may be written with a sign: "-2026").
        exigir(regional::formatDate(data.date()) == escrito.section(u' ', 0, 0));
    }
}

void picture(double valor, const QString& picture) {
    const QString escrito = regional::formatNumber(valor, picture);
    if (!std::isfinite(valor)) return;
    static const QRegularExpression forma(QStringLiteral("^-?[0-9.]*(,[0-9]+)?$"));
    exigir(forma.match(escrito).hasMatch());
    const qsizetype ponto = picture.indexOf(u'.');
    const QString decimais = ponto < 0 ? QString() : picture.mid(ponto + 1);
    const qsizetype casas = decimais.count(u'0') + decimais.count(u'#');
    if (escrito.isEmpty() || casas > 15 || std::fabs(valor) >= 1e15) return;
    const auto relido = regional::parseNumber(escrito);
    exigir(relido.has_value());
    exigir(proximo(*relido, valor, 0.5 * std::pow(10.0, -double(casas)) + 1e-9));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    // First byte: free text to the readers, or a value (8 bytes) and a picture.
    if (tamanho < 1) return 0;
    if (dados[0] & 1) {
        textoLivre(
            QString::fromUtf8(reinterpret_cast<const char*>(dados + 1), qsizetype(tamanho - 1)));
        return 0;
    }
    if (tamanho < 9) return 0;
    double valor = 0;
    std::memcpy(&valor, dados + 1, sizeof valor);
    picture(valor,
            QString::fromLatin1(reinterpret_cast<const char*>(dados + 9), qsizetype(tamanho - 9)));
    return 0;
}
