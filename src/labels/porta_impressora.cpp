/*
 * Turns a configured printer port name into a DestinoPorta without opening anything, and reads the
 * printer time limits. The tests in resolverPorta run from special names to general ones, and the
 * first match decides.
 */
#include "labels/porta_impressora.h"

#include <QDir>
#include <QUrl>

#include "host/configuracao.h"
#include "host/portas.h"

namespace esteira::labels {

namespace {

constexpr quint16 kPortaTcpPadrao = 9100;

DestinoPorta destinoTcp(const QString& porta) {
    DestinoPorta destino;
    destino.tipo = DestinoPorta::Tipo::Tcp;
    const QUrl url(porta, QUrl::StrictMode);
    const int numero = url.port(kPortaTcpPadrao);
    destino.host = url.host();
    destino.valido = url.isValid() && !destino.host.isEmpty() && numero > 0 && numero <= 65535 &&
                     url.path().isEmpty() && url.query().isEmpty() && url.userInfo().isEmpty();
    destino.portaTcp = destino.valido ? quint16(numero) : 0;
    return destino;
}

// Text that is not a number, zero and negative values all fall back to padrao, so a limit of "0"
// yields the default and not an endless or instant timeout.
int valorInteiro(const char* chave, int padrao) {
    bool ok = false;
    const int valor = host::valorConfiguracaoLocal(QString::fromLatin1(chave), padrao).toInt(&ok);
    return ok && valor > 0 ? valor : padrao;
}

}  // namespace

DestinoPorta resolverPorta(const QString& porta, bool prnEhImpressoraPadrao) {
    if (porta == QLatin1String("TSPRN") ||
        (prnEhImpressoraPadrao && porta == QLatin1String("PRN"))) {
        DestinoPorta destino;
        destino.tipo = DestinoPorta::Tipo::ImpressoraPadrao;
        return destino;
    }
    if (porta.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) return destinoTcp(porta);
    DestinoPorta destino;
    if (porta.trimmed().isEmpty()) {
        destino.valido = false;
        return destino;
    }
    // "PRN" is the name the system gives the first parallel port.
    const QString nome = porta.trimmed().compare(QLatin1String("PRN"), Qt::CaseInsensitive) == 0
                             ? QStringLiteral("LPT1")
                             : porta;
    if (!host::chaveConfiguracaoPorta(nome).isEmpty()) {
        destino.caminho = host::caminhoPorta(nome);
        return destino;
    }
    const QString caminho = porta.trimmed();
    if (caminho.startsWith(u'/')) {
        destino.caminho = caminho;
        // The path is cleaned for this test only, so "/tmp/../dev/lp0" still counts as a device
        // and is not created; caminho keeps the spelling given.
        destino.criar = !QDir::cleanPath(caminho).startsWith(QLatin1String("/dev/"));
        return destino;
    }
    // valido stays true here, so a caller has to look at both flags.
    destino.reconhecido = false;
    return destino;
}

LimitesTempoImpressora limitesTempoImpressora() {
    return {valorInteiro("impressora/tempoLimiteConexaoMs", 5000),
            valorInteiro("impressora/tempoLimiteEnvioMs", 10000)};
}

}  // namespace esteira::labels
