/*
 * A narrow front to the Qt and regional conversions: integers must be bare digits after one
 * optional sign, decimals go through the regional reader and writer.
 */
#include "protocolos/numeros.h"

#include <cmath>

#include "regional/regional.h"

namespace esteira::devices::protocolos {

bool somenteDigitos(const QString& texto) {
    if (texto.isEmpty()) return false;
    for (const QChar c : texto) {
        // Compared with "0" and "9" because QChar::isDigit also accepts the digits of other
        // scripts.
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

std::optional<qint64> lerInteiro(const QString& texto) {
    QString t = texto.trimmed();
    bool negativo = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negativo = t.front() == u'-';
        t.remove(0, 1);
    }
    // Only one sign was removed, so "--5" and "- 5" fail here.
    if (!somenteDigitos(t)) return std::nullopt;
    bool ok = false;
    const qint64 valor = t.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return negativo ? -valor : valor;
}

std::optional<double> lerNumeroRegional(const QString& texto) {
    // The regional reader takes digits, "." groups, one "," and a sign only.
    const std::optional<double> valor = regional::parseNumber(texto);
    if (!valor || !std::isfinite(*valor)) return std::nullopt;
    return valor;
}

QString escreverNumero(double valor) {
    return regional::formatNumber(valor);
}

}  // namespace esteira::devices::protocolos
