/*
 * Reads boxes from a controller that the station reaches as a TCP client. Opening prepares the
 * client; each reading then waits on a mailbox in the shared state, remembers the message in
 * vControleValor and decodes it with the line's queries. The remembered message goes into the next
 * wait, which looks for a new one.
 */
#include "station/leitura/leitor_aplipack.h"

#include <QThread>

#include "db/database_error.h"
#include "devices/abertura_porta.h"
#include "host/canal_operador.h"
#include "protocolos/aplipack.h"
#include "station/ciclo/estado_estacao.h"
#include "station/leitura/perifericos_linha.h"
#include "station/leitura/thread_leitura_base.h"
#include "station/leitura/thread_leitura_consultas.h"

namespace esteira::station {

namespace protocolos = devices::protocolos;

bool LeitorAplipack::abrir(const JanelaLeitura& janela) {
    const std::optional<quint16> porta = PortaAutomatizacao(c_);
    // Without a port nothing has been touched yet: the connection counter and the client stay as
    // they were.
    if (!porta) return false;
    ++c_.estado->codControleConexao;
    c_.perifericos->criarClienteAutomatizacao();
    devices::ClienteTcp* cliente = c_.perifericos->ssClientAutomatizacao;
    if (janela.limparLog) janela.limparLog();
    c_.estado->Monitoragem(QStringLiteral("Inicio Periferico "));
    if (!cliente->ativo()) {
        cliente->fechar();
        QThread::msleep(250);
        cliente->definirHost(
            c_.consultas->Q_LinhaProducao.field(QStringLiteral("host_automatizacao")).asString());
        cliente->definirPorta(*porta);
        // A failed open only shows a warning and the method still returns true, so false means a
        // missing port.
        if (!cliente->abrir()) {
            host::mostrarAdvertencia(
                QStringLiteral("Não foi possível abrir a porta de comunicação \"") +
                cliente->erro());
        }
    }
    devices::VerificarConexaoSocket(*cliente);
    return true;
}

void LeitorAplipack::aguardando() {
    c_.mostrarStatus(QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
}

void LeitorAplipack::sincronizar() {
    c_.mostrarStatus(QStringLiteral("Executando Processo..."));
}

LeituraLinha LeitorAplipack::lerCaixa(std::stop_token parar) {
    c_.log(c_.fornecedor);
    const QString anterior = c_.estado->vControleValor.ler();
    const std::optional<QString> mensagem =
        c_.estado->vRetornossClientAutomatizacao.esperarTomarNovo(anterior, parar);
    if (!mensagem) return {};
    c_.log(QStringLiteral("Valor: ") + protocolos::textoParaEvento(*mensagem));
    c_.log(QStringLiteral("vControleValor: ") + protocolos::textoParaEvento(anterior));
    // Stored before the stop check and the decoding, so the message counts as seen even when a
    // stop or a failed query follows.
    c_.estado->vControleValor.escrever(*mensagem);
    if (c_.parada.stop_requested()) return {};
    try {
        return leituraDe(protocolos::lerCaixaAplipack(*mensagem, *c_.consultas));
    } catch (const db::DatabaseError& e) {
        // A lost connection goes to the caller; another database error costs only this message,
        // which becomes a failed reading.
        if (e.kind() == db::DatabaseError::Kind::ConnectionLost) throw;
        return leituraComFalha(*mensagem);
    }
}

}  // namespace esteira::station
