#include "labels/porta_impressora.h"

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
    if (porta.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive))
        return destinoTcp(porta);
    DestinoPorta destino;
    destino.caminho = host::caminhoPorta(porta);
    destino.valido = !destino.caminho.trimmed().isEmpty();
    return destino;
}

LimitesTempoImpressora limitesTempoImpressora() {
    return {valorInteiro("impressora/tempoLimiteConexaoMs", 5000),
            valorInteiro("impressora/tempoLimiteEnvioMs", 10000)};
}

}  // namespace esteira::labels
