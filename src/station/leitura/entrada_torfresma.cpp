/*
 * Carries messages from the controller's TCP connections into the cycle's mailbox, and replies
 * back to the connection they belong to. Received bytes are cut into messages per connection,
 * queued in its pendentes and handed to the mailbox in order. When the mailbox is full the
 * connection stops being read, and a message leaving the mailbox brings retomar, which continues
 * the delivery. Two timers work beside this path: one ends messages left open by silence, the
 * other raises the controller alarm when nobody is connected.
 */
#include "station/leitura/entrada_torfresma.h"

#include <algorithm>

#include "host/configuracao.h"
#include "protocolos/leitura_linha.h"
#include "protocolos/torfresma.h"
#include "station/ciclo/estado_estacao.h"

namespace esteira::station {

namespace protocolos = devices::protocolos;

namespace {

constexpr qint64 kJanelaInvalidasMs = 1000;

// Text that is not a number, zero and negative values all give the default.
qint64 valorPositivo(const char* chave, qint64 padrao) {
    bool ok = false;
    const qint64 valor =
        host::valorConfiguracaoLocal(QLatin1String("torfresma/") + QLatin1String(chave), padrao)
            .toLongLong(&ok);
    return ok && valor > 0 ? valor : padrao;
}

// Mailbox origins are unique in the process: a message left in the mailbox by a connection of a
// server that has been closed never finds a connection of a later server.
quint64 novaOrigem() {
    // Counts from 1. Being atomic, it gives distinct numbers even to callers on different threads.
    static std::atomic<quint64> ultima{0};
    return ++ultima;
}

}  // namespace

// Limits are applied in 64 bits before the cast to int, so a huge setting becomes 1024 or 1000
// instead of wrapping. Two settings are given in seconds and kept in milliseconds: 90 becomes
// 90000. Their defaults pass through the same division, so they must be whole seconds to come out
// unchanged.
LimitesTorfresma LimitesTorfresma::daConfiguracao() {
    LimitesTorfresma l;
    l.maximoConexoes = int(qMin<qint64>(valorPositivo("maximoConexoes", l.maximoConexoes), 1024));
    l.tempoOciosoMs = valorPositivo("conexaoOciosaS", l.tempoOciosoMs / 1000) * 1000;
    l.invalidasPorSegundo = int(
        qMin<qint64>(valorPositivo("mensagensInvalidasPorSegundo", l.invalidasPorSegundo), 1000));
    l.silencioMs = valorPositivo("silencioMs", l.silencioMs);
    l.semConexaoMs = valorPositivo("alarmeSemConexaoS", l.semConexaoMs / 1000) * 1000;
    return l;
}

// The server is held by reference and must stay alive while this object handles its signals.
EntradaTorfresma::EntradaTorfresma(devices::ServidorTcp& servidor,
                                   std::shared_ptr<EstadoEstacao> estado,
                                   const LimitesTorfresma& limites, QObject* dono)
    : QObject(dono), servidor_(servidor), estado_(std::move(estado)), limites_(limites) {
    relogio_.start();
    silencio_.setSingleShot(true);
    connect(&silencio_, &QTimer::timeout, this, &EntradaTorfresma::aoSilenciar);
    semConexao_.setSingleShot(true);
    // A QTimer interval is an int; the cap of 24 hours, 86,400,000 ms, fits in one.
    semConexao_.setInterval(int(qMin<qint64>(limites_.semConexaoMs, 24 * 3600 * 1000)));
    connect(&semConexao_, &QTimer::timeout, this, [this] {
        estado_->alarmes.abrir(
            CausaAlarme::Controlador,
            QStringLiteral("nenhuma conexão do controlador Torfresma na porta %1")
                .arg(servidor_.portaEscuta()));
    });
    // Started at once, so a controller that never connects raises the alarm as well as one that
    // leaves.
    semConexao_.start();
    servidor_.definirMaximoConexoes(limites_.maximoConexoes);
    servidor_.definirTempoOciosoMs(limites_.tempoOciosoMs);
    connect(&servidor_, &devices::ServidorTcp::conectou, this, &EntradaTorfresma::conectou);
    connect(&servidor_, &devices::ServidorTcp::desconectou, this, &EntradaTorfresma::desconectou);
    connect(&servidor_, &devices::ServidorTcp::recebidoDe, this, &EntradaTorfresma::receber);
    connect(&servidor_, &devices::ServidorTcp::recusado, this, [this](const QString& par) {
        log(QStringLiteral("Torfresma: conexão recusada de ") + par +
            QStringLiteral(" (endereço diferente do host de automação da linha)"));
    });
    connect(&servidor_, &devices::ServidorTcp::encerrou, this,
            [this](const QString& par, const QString& motivo) {
                // Both texts are put in by a single arg call, so a percent sign inside the first
                // cannot be taken for a place marker.
                log(QStringLiteral("Torfresma: conexão de %1 encerrada: %2").arg(par, motivo));
            });
    connect(&servidor_, &devices::ServidorTcp::aceitacaoFalhou, this, [this](const QString& e) {
        log(QStringLiteral("Torfresma: novas conexões não puderam ser aceitas (%1); nova "
                           "tentativa a cada %2 s")
                .arg(e)
                .arg(devices::ServidorTcp::kEsperaAceitarMs / 1000));
    });
    connect(&servidor_, &devices::ServidorTcp::aceitacaoRetomada, this,
            [this] { log(QStringLiteral("Torfresma: novas conexões aceitas de novo")); });
    connect(&servidor_, &devices::Dispositivo::falha, this,
            [this](const QString& m) { log(QStringLiteral("Torfresma: ") + m); });
    // Runs on the reading thread: only a queued call, and only while someone waits for room.
    estado_->vRetornossServerAutomatizacao.observarSaidas(this, [this] {
        // The call is queued because the connections are handled on this object's thread.
        if (pausadas_.load())
            QMetaObject::invokeMethod(this, &EntradaTorfresma::retomar, Qt::QueuedConnection);
    });
}

EntradaTorfresma::~EntradaTorfresma() {
    // Withdrawn first, because the observer captures this object.
    estado_->vRetornossServerAutomatizacao.deixarDeObservar(this);
    // The line stops with readings still waiting for room: their controller has no reply for
    // them and sends them again on its next connection.
    for (const auto& entrada : conexoes_)
        avisarNaoProcessadas(entrada.second);
}

void EntradaTorfresma::avisarNaoProcessadas(const Conexao& conexao) {
    if (conexao.pendentes.empty()) return;
    log(QStringLiteral("Torfresma: conexão de %1 encerrada com %2 leituras ainda não processadas")
            .arg(conexao.par)
            .arg(conexao.pendentes.size()));
}

void EntradaTorfresma::log(const QString& texto) {
    estado_->Monitoragem(texto);
}

// A clock for one connection that stands still while its reading is paused, so that a pause is not
// taken for silence in the middle of a message. With 10000 ms elapsed and 2000 ms of earlier
// pauses it gives 8000; if paused since 9000, it stays at 7000 until reading resumes.
qint64 EntradaTorfresma::relogio(const Conexao& conexao) const {
    const qint64 agora = conexao.pausadaDesde.value_or(relogio_.elapsed());
    return agora - conexao.tempoPausada;
}

void EntradaTorfresma::conectou(quint64 numero, const QString& par) {
    Conexao& conexao = conexoes_.try_emplace(numero, limites_.silencioMs).first->second;
    conexao.par = par;
    // Replies are matched by this number and not by the server's connection number.
    conexao.origem = novaOrigem();
    log(QStringLiteral("Torfresma: conexão de ") + par);
    semConexao_.stop();
    estado_->alarmes.encerrar(CausaAlarme::Controlador);
}

void EntradaTorfresma::desconectou(quint64 numero) {
    const auto i = conexoes_.find(numero);
    if (i == conexoes_.end()) return;
    // Nobody is left to answer: the controller sends these again on its next connection.
    avisarNaoProcessadas(i->second);
    conexoes_.erase(i);
    // The alarm does not open at once: the controller has the whole semConexaoMs to come back.
    if (conexoes_.empty() && !semConexao_.isActive()) semConexao_.start();
    agendarSilencio();
}

void EntradaTorfresma::receber(quint64 numero, const QString& texto) {
    const auto i = conexoes_.find(numero);
    if (i == conexoes_.end()) return;
    Conexao& conexao = i->second;
    // When colocar closed the connection the timer is left as it was; at worst it fires with
    // nothing due, and aoSilenciar then sets it again.
    if (colocar(numero, conexao,
                conexao.quadros.receber(protocolos::bytesParaControlador(texto), relogio(conexao))))
        agendarSilencio();
}

void EntradaTorfresma::aoSilenciar() {
    for (auto i = conexoes_.begin(); i != conexoes_.end();) {
        const quint64 numero = i->first;
        Conexao& conexao = i->second;
        ++i;  // colocar may close this connection
        // Its clock stands still, so no deadline can pass until it resumes.
        if (conexao.pausadaDesde) continue;
        colocar(numero, conexao, conexao.quadros.expirar(relogio(conexao)));
    }
    agendarSilencio();
}

void EntradaTorfresma::agendarSilencio() {
    // A paused connection's open message waits for the rest, which waits in the network.
    std::optional<qint64> proximo;
    for (const auto& [numero, conexao] : conexoes_) {
        if (conexao.pausadaDesde) continue;
        if (const auto prazo = conexao.quadros.proximoPrazo()) {
            // The deadline is on the connection's own clock; adding the paused time turns it into
            // the shared one. A deadline of 8500 with 2000 ms of pauses falls at 10500, so at
            // 10000 the timer is set to 500 ms.
            const qint64 real = *prazo + conexao.tempoPausada;
            if (!proximo || real < *proximo) proximo = real;
        }
    }
    if (!proximo) {
        silencio_.stop();
        return;
    }
    // A deadline already passed gives 0, which fires on the next turn of the event loop.
    silencio_.start(int(qMax<qint64>(0, *proximo - relogio_.elapsed())));
}

// Returns false when it closed the connection. The reference passed in is then dangling, and the
// caller must not use it again.
bool EntradaTorfresma::colocar(quint64 numero, Conexao& conexao,
                               const protocolos::Quadros& quadros) {
    for (const QString& descarte : quadros.descartes)
        log(QStringLiteral("Torfresma: ") + descarte);
    for (const QString& mensagem : quadros.mensagens) {
        // The order of the tests matters: excedeuInvalidas records a time at each call, so it may
        // run only for messages that are not readings. Below the limit such a message is still
        // handed to the mailbox like the others.
        if (protocolos::lerCaixaTorfresma(mensagem).erro != protocolos::codigo::kNenhum &&
            excedeuInvalidas(conexao)) {
            log(QStringLiteral("Torfresma: conexão de %1 encerrada: mais de %2 mensagens que "
                               "não são leituras em um segundo")
                    .arg(conexao.par)
                    .arg(limites_.invalidasPorSegundo));
            // What came before the limit was passed is handed in; the rest goes with it.
            entregar(numero, conexao);
            conexoes_.erase(numero);
            servidor_.encerrar(numero);
            return false;
        }
        conexao.pendentes.push_back(mensagem);
    }
    entregar(numero, conexao);
    return true;
}

// Keeps the times of the last second's invalid messages, this one included. With a limit of 3, the
// fourth within 1000 ms returns true; an entry exactly 1000 ms old no longer counts.
bool EntradaTorfresma::excedeuInvalidas(Conexao& conexao) {
    const qint64 agora = relogio_.elapsed();
    while (!conexao.invalidas.empty() && agora - conexao.invalidas.front() >= kJanelaInvalidasMs)
        conexao.invalidas.pop_front();
    conexao.invalidas.push_back(agora);
    return qsizetype(conexao.invalidas.size()) > limites_.invalidasPorSegundo;
}

// Hands over messages in arrival order until none is left or the mailbox is full. A message leaves
// pendentes only after the mailbox has taken it, so a refusal loses nothing. If room appears
// between the refusal and the second look, the loop tries again instead of waiting for a call.
void EntradaTorfresma::entregar(quint64 numero, Conexao& conexao) {
    CaixaCorreio& caixa = estado_->vRetornossServerAutomatizacao;
    for (;;) {
        while (!conexao.pendentes.empty() &&
               caixa.colocar(conexao.pendentes.front(), conexao.origem))
            conexao.pendentes.pop_front();
        if (conexao.pendentes.empty()) {
            if (conexao.pausadaDesde) {
                // The pause is added to the total before it is cleared, so the connection's clock
                // continues from where it stood.
                conexao.tempoPausada += relogio_.elapsed() - *conexao.pausadaDesde;
                conexao.pausadaDesde.reset();
                servidor_.retomarLeitura(numero);
            }
            return;
        }
        // Only the first refusal marks the start; a later pass must not move it, or part of the
        // pause would count as silence.
        if (!conexao.pausadaDesde) {
            conexao.pausadaDesde = relogio_.elapsed();
            servidor_.pausarLeitura(numero);
        }
        // Set before the mailbox is looked at again: a message taken after this look calls
        // retomar, one taken before it left the room seen here.
        pausadas_ = true;
        if (caixa.quantidade() >= caixa.capacidade()) return;
    }
}

void EntradaTorfresma::retomar() {
    // Cleared before the loop, since entregar sets it again for a connection that still finds no
    // room; clearing it afterwards would stop further wake-ups.
    pausadas_ = false;
    for (auto& [numero, conexao] : conexoes_)
        if (conexao.pausadaDesde) entregar(numero, conexao);
    agendarSilencio();
}

// Searches by origin, which is not reused, so a reply to a closed connection cannot reach a newer
// one. When the connection is gone or the sending fails, the reply is only logged and not kept for
// later.
void EntradaTorfresma::responder(quint64 origem, const QByteArray& resposta) {
    if (resposta.isEmpty()) return;  // the cycle had no reply for this box
    const QString texto = protocolos::textoDoControlador(resposta);
    const auto conexao =
        std::find_if(conexoes_.cbegin(), conexoes_.cend(),
                     [origem](const auto& c) { return c.second.origem == origem; });
    if (conexao == conexoes_.cend() || servidor_.enviarPara(conexao->first, texto) < 0)
        log(QStringLiteral("Torfresma: conexão encerrada; resposta não enviada: ") + texto);
}

}  // namespace esteira::station
