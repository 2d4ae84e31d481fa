#include <QDeadlineTimer>

#include "db/connection.h"
#include "devices/leitura_generica.h"
#include "devices/opc/ligacao_opc.h"
#include "devices/protocolos/aplipack.h"
#include "devices/protocolos/asuan.h"
#include "devices/protocolos/linha_generica.h"
#include "devices/protocolos/torfresma.h"
#include "host/catalogo_erros.h"
#include "station/ciclo/estado_estacao.h"
#include "station/leitura/resposta_gravada.h"
#include "station/leitura/thread_leitura.h"
#include "station/leitura/thread_leitura_consultas.h"

// LerCaixaLinha: the next box of the line, by supplier, brought to the line reading.
namespace esteira::station {

using namespace std::chrono_literals;

namespace {

// Between two looks at an Asuan controller without a box.
constexpr auto kIntervaloAsuan = 100ms;
// Before looking again at an OPC link that is down.
constexpr auto kPausaQueda = 1000ms;

}  // namespace

LeituraLinha TThreadLeitura::leituraDe(const protocolos::ResultadoLeitura& r) {
    LeituraLinha l;
    l.vEsteira = vEsteira;
    l.FRetorno = r.leitura;
    l.bruto = protocolos::textoParaEvento(r.bruto);
    if (r.erro == protocolos::codigo::kTamanhoEtiqueta)
        l.vERRO = host::MensagemErro0019(r.complemento);
    else if (r.erro != protocolos::codigo::kNenhum)
        l.vERRO = r.complemento.isEmpty()
                      ? host::MensagemErro(r.erro)
                      : host::MensagemErro(r.erro) + QStringLiteral(": ") + r.complemento;
    if (r.preEtiqueta) vLinhaProducao = r.preEtiqueta->idLinhaProducao;
    if (r.linha && vEsteira != kAplipack && vEsteira != kTorfresma && vEsteira != kAsuan)
        vLimite = r.linha->timeoutPesagem;
    l.vLinhaProducao = r.preEtiqueta ? r.preEtiqueta->idLinhaProducao : 0;
    l.vLimite = vLimite;
    return l;
}

LeituraLinha TThreadLeitura::leituraComFalha(const QString& texto) {
    LeituraLinha l;
    l.vEsteira = vEsteira;
    l.FRetorno = protocolos::textoParaEvento(texto);
    l.bruto = l.FRetorno;
    l.falha = std::current_exception();
    return l;
}

LeituraLinha TThreadLeitura::LerCaixaLinha(std::stop_token parar) {
    vERRO.clear();
    if (vEsteira == kAplipack) return lerAplipack();
    if (vEsteira == kTorfresma) return lerTorfresma(parar);
    if (vEsteira == kAsuan) return lerAsuan();
    return lerGenerica();
}

LeituraLinha TThreadLeitura::lerAplipack() {
    log(kAplipack);
    const QString anterior = estado_->vControleValor.ler();
    const std::optional<QString> mensagem =
        estado_->vRetornossClientAutomatizacao.esperarTomarNovo(anterior, pedidoParada());
    if (!mensagem) return {};
    log(QStringLiteral("Valor: ") + protocolos::textoParaEvento(*mensagem));
    log(QStringLiteral("vControleValor: ") + protocolos::textoParaEvento(anterior));
    estado_->vControleValor.escrever(*mensagem);
    if (Terminated()) return {};
    try {
        return leituraDe(protocolos::lerCaixaAplipack(*mensagem, *consultas_));
    } catch (const db::DatabaseError& e) {
        if (e.kind() == db::DatabaseError::Kind::ConnectionLost) throw;
        return leituraComFalha(*mensagem);
    }
}

LeituraLinha TThreadLeitura::lerTorfresma(std::stop_token parar) {
    const std::optional<QString> mensagem =
        estado_->vRetornossServerAutomatizacao.esperarTomar(parar);
    if (!mensagem) return {};
    estado_->vControleValor.escrever(*mensagem);
    // A resent reading of a box already recorded (the controller missed the reply) gets the
    // same reply again and is not processed: nothing is written twice. The reply finds its
    // connection by the message as it was queued.
    const protocolos::ResultadoLeitura r = protocolos::lerCaixaTorfresma(*mensagem);
    const QByteArray repetida = respostaCaixaGravada(*mensagem, r);
    if (!repetida.isEmpty()) {
        log(QStringLiteral("Torfresma: leitura repetida de caixa gravada, mesma resposta: ") +
            protocolos::textoParaEvento(*mensagem));
        emit respostaTorfresma(*mensagem, repetida);
        return {};
    }
    mensagemTorfresma_ = *mensagem;
    return leituraDe(r);
}

QByteArray TThreadLeitura::respostaCaixaGravada(const QString& mensagem,
                                                const protocolos::ResultadoLeitura& r) {
    // The line's last recorded box first: it is known also while the database is away.
    const QByteArray ultima = estado_->respostaRepetida(idLinha_, mensagem);
    if (!ultima.isEmpty() || r.erro != protocolos::codigo::kNenhum) return ultima;
    // Then the journal: the box may have been recorded before the station restarted. While the
    // database is known to be away the cycle answers the reading at once.
    db::Connection& banco = db::Data_Base();
    if (banco.conexaoPerdida()) return {};
    try {
        return respostaGravada(banco, idLinha_, r.leitura);
    } catch (const db::DatabaseError& e) {
        // The cycle meets the same failure and answers the reading by its own rules.
        log(QStringLiteral("Torfresma: leitura repetida não verificada: ") + e.message());
        return {};
    }
}

LeituraLinha TThreadLeitura::lerAsuan() {
    if (!ligacao_) return {};
    const auto ligacaoOk = [this] { return ligacao_->myquality() == ESTEIRA_OPC_QUALITY_GOOD; };
    // Slot 99 unreadable is the link down: one error event per outage, retried after a pause.
    std::optional<QString> identificador;
    try {
        identificador = ligacao_->LerTagOPC(devices::kSlotIdentificador);
    } catch (const std::exception&) {
    }
    if (pedidoParar()) return {};
    if (!identificador || !ligacaoOk()) {
        if (!ligacaoEmQueda_) {
            ligacaoEmQueda_ = true;
            log(QStringLiteral("Ligação OPC interrompida: ") + devices::kErro9996);
            devices::registrarErroProducao(db::Data_Base(), double(vLinhaProducao),
                                           devices::kErro9996);
            ExecutaBotaoAtualizar();
        }
        pausar(kPausaQueda);
        return {};
    }
    if (ligacaoEmQueda_) {
        ligacaoEmQueda_ = false;
        log(QStringLiteral("Ligação OPC restabelecida"));
        Aguardando();  // the controller may have lost the ready state
    }
    if (*identificador != u"1") {
        pausar(kIntervaloAsuan);
        return {};
    }
    const protocolos::ResultadoLeitura r =
        protocolos::lerCaixaAsuan([this, &ligacaoOk](int slot) -> std::optional<QString> {
            if (slot == protocolos::kSlotIdentificador) return QStringLiteral("1");
            try {
                const QString valor = ligacao_->LerTagOPC(slot);
                if (!ligacaoOk()) return std::nullopt;
                return valor;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    // Reads cut short by a stop are no box.
    if (pedidoParar() && r.erro != protocolos::codigo::kNenhum) return {};
    return leituraDe(r);
}

LeituraLinha TThreadLeitura::lerGenerica() {
    const std::optional<QString> codigo =
        estado_->vRetornoComPortLeitor.esperarTomar(pedidoParada());
    if (!codigo) return {};
    const QString barras = codigo->trimmed();
    protocolos::ResultadoLeitura r;
    try {
        r = protocolos::verificarPreEtiquetaGenerica(barras, *consultas_);
    } catch (const db::DatabaseError& e) {
        if (e.kind() == db::DatabaseError::Kind::ConnectionLost) throw;
        return leituraComFalha(barras);
    }
    if (r.linha) vLimite = r.linha->timeoutPesagem;
    if (r.erro == protocolos::codigo::kNenhum) {
        const std::optional<QString> peso = pesar();
        if (!peso) return {};
        r = protocolos::concluirPesagemGenerica(r, *peso);
    }
    // The ports' buffers are not discarded here: codes the reader sent meanwhile are boxes too,
    // and frames outside a weighing window never count (pesar empties the scale's queue).
    return leituraDe(r);
}

std::optional<QString> TThreadLeitura::pesar() {
    pesagemAtiva = true;
    Sincronizar();
    const bool tcp = parametroPeriferico.balancaComunicacao == u"I";
    TCaixaCorreio& caixa = tcp ? estado_->vRetornossClientBalanca : estado_->vRetornoComPortBalanca;
    // Only frames received inside this window count.
    caixa.limpar();
    objBalanca.FStringSerial.clear();
    double pesoGravar = 0;
    QString valor;
    const QDeadlineTimer prazo(std::chrono::milliseconds(qMax(0, vLimite)));
    const auto ler = [&](const QString& quadro) {
        valor = devices::LeituraGenerica(
            {objBalanca, pesagemAtiva.load(), parametroPeriferico.TempoEspera, pesoGravar}, quadro);
    };
    while (std::optional<QString> texto = caixa.esperarTomar(pedidoParada(), prazo)) {
        if (tcp) {
            // Each received byte goes through the framer once.
            for (QString quadro = objBalanca.geraStringLeitura(*texto); !quadro.isEmpty();
                 quadro = objBalanca.geraStringLeitura(QString()))
                ler(quadro);
        } else {
            ler(texto->trimmed());
        }
    }
    pesagemAtiva = false;
    if (Terminated()) return std::nullopt;
    return valor;
}

}  // namespace esteira::station
