#include "station/thread_leitura.h"

#include <condition_variable>
#include <mutex>

#include "devices/opc/ligacao_opc.h"
#include "devices/protocolos/torfresma.h"
#include "host/canal_operador.h"
#include "host/trabalhos_pendentes.h"
#include "station/estado_estacao.h"
#include "station/thread_leitura_consultas.h"

// The reading thread's run: status operations and the loop that hands each box to the cycle.
namespace esteira::station {

using namespace std::chrono_literals;

namespace {

// Before trying again after a failure that is not the box's (database, device).
constexpr auto kPausaFalha = 1000ms;

}  // namespace

void TThreadLeitura::LimparDadosLeitura() {
    // The reader's queue is left alone: codes read while a box was processed are boxes too.
    estado_->vRetornoComPortBalanca.limpar();
    vERRO.clear();
    FCodigoProduto.clear();
    FNumeroCaixa.clear();
    FTemperatura.clear();
    FTipoLinha.clear();
    FPecas.clear();
    FPeso.clear();
    FPesoUN.clear();
    FSequencialProduto.clear();
    FRetorno.clear();
    layout_padrao = true;
    data_producao = QVariant();
    data_Validade = QVariant();
    data_abate = QVariant();
    numero_op.clear();
    vIdLoteEntrada = 0;
    vPesoPadraoReal = 0;
    vIdProcesso = 0;
}

QString TThreadLeitura::textoAguardando(const QString& fornecedor) {
    return fornecedor == kAplipack
               ? QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...")
               : QStringLiteral("ERP Disponível - Aguardando...");
}

QString TThreadLeitura::textoSincronizar(const QString& fornecedor) {
    return fornecedor == kAplipack ? QStringLiteral("Executando Processo...")
                                   : QStringLiteral("Lendo Peso...");
}

void TThreadLeitura::Aguardando() {
    if (vEsteira == kAsuan) {
        if (ligacao_) ligacao_->EscreverTagOPC(devices::kSlotEscrita, QStringLiteral("1"));
        return;
    }
    emit statusTexto(textoAguardando(vEsteira));
}

void TThreadLeitura::Sincronizar() {
    if (vEsteira == kAsuan) {
        // The controller sees "busy" before the box is processed, so it clears its identifier
        // before the station can look at it again.
        if (ligacao_) {
            ligacao_->EscreverTagOPC(devices::kSlotEscrita, QStringLiteral("0"));
            ligacao_->aguardarEscritas();
        }
        return;
    }
    emit statusTexto(textoSincronizar(vEsteira));
}

void TThreadLeitura::ExecutaBotaoAtualizar() {
    emit registrosAlterados();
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
        QStringLiteral("thread de leitura da linha %1").arg(vLinhaProducao));
    try {
        if (falhaLigacao_) {
            // The link did not come up: the station is left stopped (the rows are recorded).
            estado_->vErroThread = true;
            estado_->vReiniciaThread = false;
            log(QStringLiteral("Ligação OPC não iniciada: ") + vERRO);
        } else {
            executarCiclo();
        }
    } catch (const std::exception& e) {
        estado_->vErroThread = true;
        estado_->vReiniciaThread = false;
        log(QStringLiteral("Erro na thread de leitura: ") + host::MensagemExcecao(e));
        ExecutaBotaoAtualizar();
    } catch (...) {
        estado_->vErroThread = true;
        estado_->vReiniciaThread = false;
        log(QStringLiteral("Erro na thread de leitura."));
        ExecutaBotaoAtualizar();
    }
    pesagemAtiva = false;
    emit fecharPerifericos();
    if (ligacao_) ligacao_->Parar();
    if (!Terminated()) Terminate();
}

void TThreadLeitura::executarCiclo() {
    log(QStringLiteral("Inicio do Execute "));
    Aguardando();
    while (!Terminated()) {
        mensagemTorfresma_.clear();
        try {
            LimparDadosLeitura();
            const LeituraLinha leitura = LerCaixaLinha();
            FRetorno = leitura.FRetorno;
            vERRO = leitura.vERRO;
            if (FRetorno.isEmpty() && vERRO.isEmpty()) continue;
            Sincronizar();
            RespostaLeitura resposta;
            try {
                resposta = processador_->processar(leitura);
            } catch (const std::exception& e) {
                // Unexpected failure (the cycle recorded it): the run ends, the window stops
                // the station and starts a new thread when the operator asked for that. The
                // controller gets no reply, so a resend is processed again.
                log(QStringLiteral("Erro ao processar a leitura: ") + host::MensagemExcecao(e));
                estado_->vErroThread = true;
                estado_->vReiniciaThread = estado_->cbReiniciaThread.load();
                if (vEsteira == kTorfresma)
                    emit respostaTorfresma(std::exchange(mensagemTorfresma_, {}), {});
                ExecutaBotaoAtualizar();
                return;
            }
            if (vEsteira == kTorfresma) {
                QByteArray bytes;
                if (resposta.tipo == RespostaLeitura::Tipo::Aceita)
                    bytes = protocolos::respostaAceita();
                else if (resposta.tipo == RespostaLeitura::Tipo::Rejeitada)
                    bytes = protocolos::respostaRejeitada(resposta.vERRO);
                if (!bytes.isEmpty())
                    estado_->guardarRespostaTorfresma(idLinha_, mensagemTorfresma_, bytes);
                emit respostaTorfresma(std::exchange(mensagemTorfresma_, {}), bytes);
            }
            Aguardando();
            ExecutaBotaoAtualizar();
        } catch (const std::exception& e) {
            // A failure that is not the box's (the database, a device): logged, then the line
            // is read again after a pause.
            log(QStringLiteral("Erro na leitura: ") + host::MensagemExcecao(e));
            if (!mensagemTorfresma_.isEmpty())
                emit respostaTorfresma(std::exchange(mensagemTorfresma_, {}), {});
            pesagemAtiva = false;
            pausar(kPausaFalha);
            if (!Terminated()) Aguardando();
        }
    }
}

}  // namespace esteira::station
