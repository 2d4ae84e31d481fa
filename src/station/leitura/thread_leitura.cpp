#include "station/leitura/thread_leitura.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "db/connection.h"

#include "host/canal_operador.h"
#include "host/catalogo_erros.h"
#include "host/trabalhos_pendentes.h"
#include "station/ciclo/estado_estacao.h"
#include "station/leitura/esgotamento_recursos.h"
#include "station/leitura/thread_leitura_consultas.h"

// The reading thread's run: status operations and the loop that hands each box to the cycle.
namespace esteira::station {

using namespace std::chrono_literals;

namespace {

// Before trying again after a failure that is not the box's (database, device).
constexpr auto kPausaFalha = 1000ms;

const QString kTextoSemBanco = QStringLiteral("Banco de dados inacessível - aguardando...");

}  // namespace

void TThreadLeitura::LimparDadosLeitura() {
    // The reader's queue is left alone: codes read while a box was processed are boxes too.
    estado_->vRetornoComPortBalanca.limpar();
}

void TThreadLeitura::ExecutaBotaoAtualizar() {
    emit registrosAlterados();
}

void TThreadLeitura::pararComFalha(const QString& motivo, bool reiniciar) {
    log(motivo);
    estado_->definirMotivoParada(motivo);
    estado_->vErroThread = true;
    estado_->vReiniciaThread = reiniciar;
}

void TThreadLeitura::log(const QString& texto) {
    estado_->Monitoragem(texto);
}

void TThreadLeitura::pausar(std::chrono::milliseconds tempo) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, pedidoParada(), tempo, [] { return false; });
}

void TThreadLeitura::run() {
    host::TrabalhoPendente trabalho = host::registrarTrabalho(
        QStringLiteral("thread de leitura da linha %1").arg(contexto_.vLinhaProducao));
    try {
        if (const std::optional<QString> falha = leitor_->falhaAbertura()) {
            // The line's devices did not come up: the station is left stopped.
            pararComFalha(*falha, false);
        } else {
            executarCiclo();
        }
    } catch (const std::exception& e) {
        pararComFalha(QStringLiteral("Erro na thread de leitura: ") + host::MensagemExcecao(e),
                      false);
        ExecutaBotaoAtualizar();
    } catch (...) {
        pararComFalha(QStringLiteral("Erro na thread de leitura."), false);
        ExecutaBotaoAtualizar();
    }
    emit fecharPerifericos();
    leitor_->encerrar();
    if (!Terminated()) Terminate();
}

void TThreadLeitura::executarCiclo() {
    log(QStringLiteral("Inicio do Execute "));
    Aguardando();
    while (!Terminated()) {
        switch (iteracao(pedidoParada())) {
            case Passo::Seguir:
                break;
            case Passo::Parar:
                return;
            case Passo::SemBanco:
                aguardarBanco();
                break;
        }
    }
}

TThreadLeitura::Passo TThreadLeitura::iteracao(std::stop_token parar) {
    try {
        LimparDadosLeitura();
        const LeituraLinha leitura = LerCaixaLinha(parar);
        if (leitura.FRetorno.isEmpty() && leitura.vERRO.isEmpty() && !leitura.falha)
            return Passo::Seguir;
        Sincronizar();
        RespostaLeitura resposta;
        try {
            resposta = processador_->processar(leitura);
        } catch (const std::exception& e) {
            if (esgotamentoRecursos(e)) return aguardarRecursos(e);
            // Unexpected failure (the cycle recorded it): the run ends, the window stops
            // the station and starts a new thread when the operator asked for that. The
            // controller gets no reply, so a resend is processed again.
            const QString falha =
                QStringLiteral("Erro ao processar a leitura: ") + host::MensagemExcecao(e);
            // A database file that cannot be written stays so for a new thread too.
            if (tipoFalhaBanco(e) == db::DatabaseError::Kind::Storage) {
                log(falha);
                pararComFalha(
                    QStringLiteral("O banco de dados não aceita gravações (disco cheio, somente "
                                   "leitura ou erro de E/S): a estação parou; o que já estava "
                                   "gravado está intacto."),
                    false);
            } else {
                pararComFalha(falha, estado_->cbReiniciaThread.load());
            }
            leitor_->esquecer();
            ExecutaBotaoAtualizar();
            return Passo::Parar;
        }
        leitor_->responder(resposta);
        Aguardando();
        // The grid is reloaded once the database is back.
        if (resposta.bancoInacessivel) return Passo::SemBanco;
        ExecutaBotaoAtualizar();
        return Passo::Seguir;
    } catch (const std::exception& e) {
        // A failure that is not the box's (the database, a device): logged, then the line
        // is read again after a pause, or once the database is back.
        log(QStringLiteral("Erro na leitura: ") + host::MensagemExcecao(e));
        leitor_->esquecer();
        if (tipoFalhaBanco(e) == db::DatabaseError::Kind::ConnectionLost) return Passo::SemBanco;
        pausar(kPausaFalha);
        if (!Terminated()) Aguardando();
        return Passo::Seguir;
    }
}

TThreadLeitura::Passo TThreadLeitura::aguardarRecursos(const std::exception& e) {
    log(QStringLiteral("Recursos do sistema esgotados (arquivos abertos ou memória): a leitura "
                       "foi rejeitada e a linha tenta de novo em instantes: ") +
        host::MensagemExcecao(e));
    leitor_->responder(
        RespostaLeitura::rejeitada(host::MensagemErro(host::CodigoErro::Erro9999) +
                                   QStringLiteral(" - Recursos do sistema esgotados")));
    ExecutaBotaoAtualizar();
    pausar(kPausaFalha);
    if (!Terminated()) Aguardando();
    return Passo::Seguir;
}

std::optional<db::DatabaseError::Kind> TThreadLeitura::tipoFalhaBanco(const std::exception& e) {
    const auto* erro = dynamic_cast<const db::DatabaseError*>(&e);
    return erro ? std::optional(erro->kind()) : std::nullopt;
}

void TThreadLeitura::aguardarBanco() {
    db::Connection& banco = db::Data_Base();
    const auto inicio = std::chrono::steady_clock::now();
    log(
        QStringLiteral("Banco de dados inacessível: a linha aguarda o banco de dados; as leituras "
                       "recebidas até lá são rejeitadas."));
    estado_->alarmes.abrir(CausaAlarme::Banco,
                           QStringLiteral("as leituras recebidas até que volte são rejeitadas"));
    bool voltou = false;
    while (!Terminated() && !voltou) {
        emit statusTexto(kTextoSemBanco);
        // Ends the wait: the database answers again, or the thread is told to stop.
        std::stop_source fim;
        std::stop_callback parar(pedidoParada(), [&fim] { fim.request_stop(); });
        std::atomic<bool> respondeu{false};
        {
            // The connection's own back-off runs on a helper thread, so that this thread keeps
            // answering the readings that arrive meanwhile.
            std::jthread vigia([&](std::stop_token s) {
                respondeu = banco.aguardarConexao(s);
                fim.request_stop();
            });
            std::stop_callback pararVigia(fim.get_token(), [&vigia] { vigia.request_stop(); });
            while (!fim.stop_requested()) {
                if (leitor_->respondeSemBanco()) {
                    // The controller waits for a verdict on every box it sends.
                    if (iteracao(fim.get_token()) == Passo::Parar) {
                        Terminate();
                        return;
                    }
                    if (!fim.stop_requested()) emit statusTexto(kTextoSemBanco);
                } else {
                    // The other controllers keep their boxes until the line reads again.
                    std::mutex m;
                    std::condition_variable_any cv;
                    std::unique_lock lock(m);
                    cv.wait(lock, fim.get_token(), [] { return false; });
                }
            }
        }
        if (!respondeu) {
            // Stopped, or the connection cannot be tried now (another thread's unit of work is
            // still failing to its end): tried again after a pause.
            pausar(kPausaFalha);
            continue;
        }
        // The events kept meanwhile go first, before any new reading's own.
        try {
            const int gravados = estado_->eventosPendentes.gravar(banco);
            if (gravados > 0)
                log(QStringLiteral("Eventos de leituras da queda do banco de dados gravados: %1")
                        .arg(gravados));
            voltou = true;
        } catch (const db::DatabaseError& e) {
            if (e.kind() == db::DatabaseError::Kind::ConnectionLost) continue;
            if (!esgotamentoRecursos(e)) throw;
            // The database answers but cannot take the events yet: tried again after a pause.
            log(QStringLiteral("Recursos do sistema esgotados ao gravar os eventos da queda: ") +
                e.message());
            pausar(kPausaFalha);
        }
    }
    if (!voltou) return;
    estado_->alarmes.encerrar(CausaAlarme::Banco);
    const double segundos =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    log(QStringLiteral("Banco de dados restabelecido após %1 s: a linha voltou a gravar.")
            .arg(QString::number(segundos, 'f', 1).replace(u'.', u',')));
    Aguardando();
    ExecutaBotaoAtualizar();
}

}  // namespace esteira::station
