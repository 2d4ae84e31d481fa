#include "station/leitura/leitor_torfresma.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QThread>

#include "db/connection.h"
#include "db/database_error.h"
#include "host/canal_operador.h"
#include "protocolos/torfresma.h"
#include "station/ciclo/estado_estacao.h"
#include "station/leitura/perifericos_linha.h"
#include "station/leitura/resposta_gravada.h"
#include "station/leitura/thread_leitura_consultas.h"

namespace esteira::station {

namespace protocolos = devices::protocolos;

bool LeitorTorfresma::abrir(const JanelaLeitura&) {
    const std::optional<quint16> porta = PortaAutomatizacao(c_);
    if (!porta) return false;
    // Only the line's controller may hand in boxes when its address is set.
    const QString host = c_.consultas->Q_LinhaProducao.field(QStringLiteral("host_automatizacao"))
                             .asString()
                             .trimmed();
    QList<QHostAddress> permitidos;
    if (!host.isEmpty()) {
        QHostAddress endereco;
        if (endereco.setAddress(host))
            permitidos.append(endereco);
        else
            permitidos = QHostInfo::fromName(host).addresses();
        if (permitidos.isEmpty()) {
            host::mostrarAdvertencia(
                QStringLiteral("Não foi possível abrir a porta de comunicação \"") +
                QStringLiteral("host de automação da linha não encontrado: %1. O processo não foi "
                               "iniciado.")
                    .arg(host));
            return false;
        }
    }
    c_.perifericos->criarServidorAutomatizacao();
    devices::ServidorTcp* servidor = c_.perifericos->ssServerAutomatizacao;
    servidor->definirEnderecosPermitidos(permitidos);
    if (!servidor->ativo()) {
        servidor->fechar();
        QThread::msleep(250);
        servidor->definirPorta(*porta);
        if (!servidor->abrir()) {
            host::mostrarAdvertencia(
                QStringLiteral("Não foi possível abrir a porta de comunicação \"") +
                servidor->erro());
        }
    }
    return true;
}

void LeitorTorfresma::aguardando() {
    c_.mostrarStatus(QStringLiteral("ERP Disponível - Aguardando..."));
}

void LeitorTorfresma::sincronizar() {
    c_.mostrarStatus(QStringLiteral("Lendo Peso..."));
}

LeituraLinha LeitorTorfresma::lerCaixa(std::stop_token parar) {
    mensagem_ = {};
    const std::optional<MensagemCaixa> mensagem =
        c_.estado->vRetornossServerAutomatizacao.esperarTomarMensagem(parar);
    if (!mensagem) return {};
    c_.estado->vControleValor.escrever(mensagem->texto);
    // A resent reading of a box already recorded (the controller missed the reply) gets the
    // same reply again and is not processed: nothing is written twice.
    const protocolos::ResultadoLeitura r = protocolos::lerCaixaTorfresma(mensagem->texto);
    const QByteArray repetida = respostaCaixaGravada(mensagem->texto, r);
    if (!repetida.isEmpty()) {
        c_.log(QStringLiteral("Torfresma: leitura repetida de caixa gravada, mesma resposta: ") +
               protocolos::textoParaEvento(mensagem->texto));
        c_.responder(mensagem->origem, repetida);
        return {};
    }
    mensagem_ = *mensagem;
    return leituraDe(r);
}

void LeitorTorfresma::responder(const RespostaLeitura& resposta) {
    QByteArray bytes;
    if (resposta.tipo == RespostaLeitura::Tipo::Aceita)
        bytes = protocolos::respostaAceita();
    else if (resposta.tipo == RespostaLeitura::Tipo::Rejeitada)
        bytes = protocolos::respostaRejeitada(resposta.vERRO);
    const MensagemCaixa mensagem = std::exchange(mensagem_, {});
    // Only a recorded box's reply is given again to a resend: a rejected box is looked at again
    // (the plant may have fixed the cause meanwhile).
    if (respostaDeCaixaGravada(bytes))
        c_.estado->guardarRespostaGravada(c_.idLinha, mensagem.texto, bytes);
    c_.responder(mensagem.origem, bytes);
}

void LeitorTorfresma::esquecer() {
    mensagem_ = {};
}

QByteArray LeitorTorfresma::respostaCaixaGravada(const QString& mensagem,
                                                 const protocolos::ResultadoLeitura& r) {
    // The line's last recorded box first: it is known also while the database is away.
    const QByteArray ultima = c_.estado->respostaRepetida(c_.idLinha, mensagem);
    if (!ultima.isEmpty() || r.erro != protocolos::codigo::kNenhum) return ultima;
    // Then the journal: the box may have been recorded before the station restarted. While the
    // database is known to be away the cycle answers the reading at once.
    db::Connection& banco = db::Data_Base();
    if (banco.conexaoPerdida()) return {};
    try {
        return respostaGravada(banco, c_.idLinha, r.leitura);
    } catch (const db::DatabaseError& e) {
        // The cycle meets the same failure and answers the reading by its own rules.
        c_.log(QStringLiteral("Torfresma: leitura repetida não verificada: ") + e.message());
        return {};
    }
}

}  // namespace esteira::station
