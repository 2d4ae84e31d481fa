/*
 * Translates COMn and LPTn names into device paths. The public functions share nomeLogico as their
 * one test of what a port name is; caminhoPorta then looks the name up in the local configuration,
 * with a built-in path as the default.
 */
#include "portas.h"

#include <QRegularExpression>
#include <optional>

#include "configuracao.h"

namespace esteira::host {

namespace {

const QString kPrefixoDispositivo = QStringLiteral("\\\\.\\");

struct NomeLogico {
    QString tipo;  // "COM" or "LPT"
    int numero = 0;
};

// "\\.\com12:" gives COM and 12. Numbers run from 1 to 9999 without leading zeros, so "COM0" is no
// port name.
std::optional<NomeLogico> nomeLogico(const QString& nome) {
    QString texto = nome.trimmed();
    if (texto.startsWith(kPrefixoDispositivo)) texto = texto.mid(kPrefixoDispositivo.size());
    static const QRegularExpression padrao(QStringLiteral("^(COM|LPT)([1-9][0-9]{0,3}):?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch achado = padrao.match(texto);
    if (!achado.hasMatch()) return std::nullopt;
    return NomeLogico{achado.captured(1).toUpper(), achado.captured(2).toInt()};
}

}  // namespace

QString chaveConfiguracaoPorta(const QString& nome) {
    const auto logico = nomeLogico(nome);
    if (!logico) return {};
    return QStringLiteral("portas/%1%2").arg(logico->tipo).arg(logico->numero);
}

QString normalizarNomePorta(const QString& nome) {
    return nomeLogico(nome) ? nome.toUpper() : nome;
}

QString caminhoPorta(const QString& nome) {
    const auto logico = nomeLogico(nome);
    if (!logico) return nome.trimmed();
    // Port names count from 1 and devices from 0: COM3 defaults to /dev/ttyS2.
    const QString padrao = logico->tipo == u"COM"
                               ? QStringLiteral("/dev/ttyS%1").arg(logico->numero - 1)
                               : QStringLiteral("/dev/usb/lp%1").arg(logico->numero - 1);
    const QString mapeado =
        valorConfiguracaoLocal(chaveConfiguracaoPorta(nome), padrao).toString().trimmed();
    // An entry that is present but blank counts as unmapped.
    return mapeado.isEmpty() ? padrao : mapeado;
}

}  // namespace esteira::host
