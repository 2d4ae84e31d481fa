/*
 * Finds the serial port on which a scale is sending, by opening candidate ports in turn and
 * waiting briefly for any text on each. The port's current name is tried before the numbered ones.
 * A port found among the numbered ones is recorded through a database function if it differs from
 * the configured one.
 */
#include "deteccao_porta.h"

#include "db/query.h"
#include "host/canal_operador.h"

namespace esteira::devices {

QString TestarPortaBalanca(PortaSerial& porta, const QString& nome) {
    // abrir() closes the port first without storing PORT.INI: a probe is not a station close.
    porta.definirNome(nome);
    if (!porta.abrir()) return {};
    // A port that opens but stays silent costs about 31 x 4 = 124 ms before the search moves on.
    for (int leitura = 0; leitura < 31; ++leitura) {
        const QString texto = porta.lerDireto(1024, 4);
        if (!texto.isEmpty()) return texto;
    }
    return {};
}

void DetectarPortaBalanca(TParametrizacaoPeriferico parametros, PortaSerial& porta) {
    if (parametros.detectar_porta_serial != 1) return;
    QString texto = TestarPortaBalanca(porta, porta.nome());
    QString encontrada;
    // Does not run when the current name already answered; encontrada then stays empty and nothing
    // is stored.
    for (int numero = 1; texto.isEmpty() && numero <= 20; ++numero) {
        const QString nome = QStringLiteral("COM%1").arg(numero);
        texto = TestarPortaBalanca(porta, nome);
        if (!texto.isEmpty()) encontrada = nome;
    }
    if (texto.isEmpty()) {
        host::mostrarAdvertencia(
            QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança "
                           "está ligada e conectada na Estação de Trabalho!!"));
        return;
    }
    // Case is ignored, so "com3" in the record and COM3 found count as the same port.
    if (!encontrada.isEmpty() &&
        encontrada.compare(parametros.PortaComunicacao, Qt::CaseInsensitive) != 0) {
        GravarPortaBalancaServidor(parametros, encontrada);
    }
}

void GravarPortaBalancaServidor(const TParametrizacaoPeriferico& parametros, const QString& porta) {
    if (porta.trimmed().isEmpty()) return;
    db::Query chamada(
        QStringLiteral("SELECT kesto_pcp_pkg_parametro_balanca_item_setar_porta_serial_balanca("
                       ":p_id_parametro_balanca_item, :p_porta)"));
    chamada.bind(QStringLiteral("p_id_parametro_balanca_item"),
                 parametros.id_parametro_balanca_item.toDouble(), db::ParamType::Float);
    chamada.bind(QStringLiteral("p_porta"), porta, db::ParamType::Text);
    chamada.open();
}

}  // namespace esteira::devices
