/*
 * Reads a box in two steps: a code from the reader is checked with the line's queries, and if it
 * passes, the scale is listened to for a timed window whose result completes the reading. Opening
 * has to come first, because it loads the default scale item's parameters into
 * parametroPeriferico, which the port setup and the weighing both use. Codes and scale data arrive
 * through mailboxes in the shared state, while objBalanca holds the frame layout and the text
 * being framed.
 */
#include "station/leitura/leitor_generico.h"

#include <QDeadlineTimer>

#include "db/connection.h"
#include "db/database_error.h"
#include "devices/abertura_porta.h"
#include "devices/deteccao_porta.h"
#include "devices/leitura_generica.h"
#include "host/canal_operador.h"
#include "protocolos/linha_generica.h"
#include "station/ciclo/estado_estacao.h"
#include "station/leitura/perifericos_linha.h"
#include "station/leitura/thread_leitura_consultas.h"

namespace esteira::station {

namespace protocolos = devices::protocolos;

bool LeitorGenerico::abrir(const JanelaLeitura&) {
    PerifericosLinha& perifericos = *c_.perifericos;
    perifericos.criarLeitor();
    const QVariant empresa = c_.linha.valor(QStringLiteral("codigo_empresa"));
    db::Query& Q_Balanca = c_.consultas->Q_Balanca;
    Q_Balanca.close();
    Q_Balanca.bind(QStringLiteral("NOME_ESTACAO"), c_.estacao, db::ParamType::Text);
    Q_Balanca.bind(QStringLiteral("CODIGO_EMPRESA"), empresa, db::ParamType::Float);
    Q_Balanca.open();
    if (Q_Balanca.isEmpty()) {
        host::mostrarAdvertencia(
            QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
        return false;
    }
    perifericos.criarBalanca();
    objBalanca = devices::TBalanca();
    // Q_Balanca stays open on this row, because SetarConfiguracaoBalanca reads the same field from
    // it again.
    const int itemPadrao =
        int(Q_Balanca.field(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
    CriaListaBalanca();
    // The default scale item's record is the one in effect, whatever port the list saw last.
    parametroPeriferico = devices::CarregarParametrosPeriferico(
        int(c_.linha.campo(QStringLiteral("codigo_empresa")).asInteger()), c_.estacao, itemPadrao);
    SetarConfiguracaoLeitor();
    // The frame layout is filled in for routine "G" alone; with another routine objBalanca keeps
    // the defaults it was just reset to.
    if (parametroPeriferico.TipoRotinaBalanca == u"G") SetarConfiguracaoBalancaGenerica();
    pesagemAtiva_ = false;
    SetarConfiguracaoBalanca();
    return true;
}

void LeitorGenerico::CriaListaBalanca() {
    PerifericosLinha& perifericos = *c_.perifericos;
    // A list that already has entries is kept, so opening again does not add its ports twice.
    if (!perifericos.FListaDeBalanca.isEmpty()) return;
    db::Query& q = c_.consultas->Q_ListaBalanca;
    q.close();
    q.bind(QStringLiteral("CODIGO_EMPRESA"), c_.linha.valor(QStringLiteral("codigo_empresa")),
           db::ParamType::Integer);
    q.bind(QStringLiteral("NOME_ESTACAO"), c_.estacao, db::ParamType::Text);
    q.open();
    const int empresa = int(c_.linha.campo(QStringLiteral("codigo_empresa")).asInteger());
    for (q.first(); !q.eof(); q.next()) {
        const int item = int(q.field(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
        const devices::TParametrizacaoPeriferico p =
            devices::CarregarParametrosPeriferico(empresa, c_.estacao, item);
        // A network scale is identified by IP and port joined with a colon, a serial one by its
        // port name. Two items on COM3 therefore share one entry, while one IP with ports 4001 and
        // 4002 gets two.
        const QString porta = p.balancaComunicacao == u"I"
                                  ? p.balancaIP + u':' + QString::number(p.balancaIpPorta)
                                  : p.PortaComunicacao;
        // One entry per distinct port.
        if (perifericos.portaDaLista(porta)) continue;
        perifericos.adicionarPortaBalanca(p.balancaComunicacao, porta);
    }
}

void LeitorGenerico::SetarConfiguracaoLeitor() {
    devices::AbrirPortaLeitor(c_.perifericos->ComPortLeitor, c_.perifericos->DataPacketLeitor,
                              parametroPeriferico);
}

// Copies the frame layout from the parameters into objBalanca. The numbers pass through 16-bit
// casts, so each must lie between -32768 and 32767 to arrive unchanged.
void LeitorGenerico::SetarConfiguracaoBalancaGenerica() {
    const devices::TParametrizacaoPeriferico& p = parametroPeriferico;
    objBalanca.FPosicaoCaracterEstabilizacao = qint16(p.PosicoesInicioEstab);
    objBalanca.FCaracterPesoEstavel = p.CaracterEstab;
    objBalanca.FPosicaoInicioPeso = qint16(p.PosicoesInicioPeso);
    objBalanca.FTamanhoPeso = qint16(p.TamanhoString);
    objBalanca.FCasasDecimaisPeso = qint16(p.NumeroDecimais);
    objBalanca.FUtilizaEstabilizacaoBalanca = qint16(p.UtilizaEstabilizacaoBalanca);
    objBalanca.FQuantidadeVerificacoesPeso = qint16(p.QuantidadeVerificacaoPeso);
    objBalanca.FUtilizaProtocoloPrt1 = p.protocoloBalancaPrix == 1;
    objBalanca.FTamanhoBuffer = qint16(p.TamanhoBuffer);
    objBalanca.FCaracterInicioString = p.CaracterInicio;
}

// Opens the default item's scale by its link type and closes the device of the other type first. A
// network client that is already active is left as it is, and a type other than "S" or "I" changes
// nothing.
void LeitorGenerico::SetarConfiguracaoBalanca() {
    PerifericosLinha& perifericos = *c_.perifericos;
    devices::TParametrizacaoPeriferico& p = parametroPeriferico;
    if (p.balancaComunicacao == u"S") {
        devices::FecharDispositivo(perifericos.ssClientBalanca);
        // The list entry of the default item's port (found by the port, not by a row position).
        auto* porta =
            qobject_cast<devices::PortaSerial*>(perifericos.portaDaLista(p.PortaComunicacao));
        // A port not found as a serial entry is added and read back from the end of the list,
        // which relies on additions going last.
        if (!porta) {
            perifericos.adicionarPortaBalanca(QStringLiteral("S"), p.PortaComunicacao);
            porta = qobject_cast<devices::PortaSerial*>(perifericos.FListaDeBalanca.last());
        }
        perifericos.usarPortaBalanca(porta);
        // A delimiter code of 0 means no delimiter and gives an empty string; a code of 2 gives
        // the one-character string U+0002.
        perifericos.DataPacketBalanca->definirDelimitadores(
            p.CaracterInicio ? QString(QChar(char16_t(p.CaracterInicio))) : QString(),
            p.CaracterFim ? QString(QChar(char16_t(p.CaracterFim))) : QString());
        // An entry that is already open is closed first, so that it opens again with this item's
        // settings.
        if (porta->ativo()) porta->fechar();
        devices::AbrirPortaBalanca(porta, p);
        // The detection receives the whole record, so the item id has to be in it before that
        // call.
        p.id_parametro_balanca_item =
            c_.consultas->Q_Balanca.field(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).value();
        devices::DetectarPortaBalanca(p, *porta);
    } else if (p.balancaComunicacao == u"I" && !perifericos.ssClientBalanca->ativo()) {
        devices::FecharDispositivo(perifericos.ComPortBalanca);
        devices::AbrirPortaBalanca(perifericos.ssClientBalanca, p);
        devices::VerificarConexaoSocket(*perifericos.ssClientBalanca);
    }
}

void LeitorGenerico::aguardando() {
    c_.mostrarStatus(QStringLiteral("ERP Disponível - Aguardando..."));
}

void LeitorGenerico::sincronizar() {
    c_.mostrarStatus(QStringLiteral("Lendo Peso..."));
}

LeituraLinha LeitorGenerico::lerCaixa(std::stop_token parar) {
    const std::optional<QString> codigo = c_.estado->vRetornoComPortLeitor.esperarTomar(parar);
    if (!codigo) return {};
    const QString barras = codigo->trimmed();
    protocolos::ResultadoLeitura r;
    try {
        r = protocolos::verificarPreEtiquetaGenerica(barras, *c_.consultas);
    } catch (const db::DatabaseError& e) {
        // A lost connection is left to the caller; after another database error the code still
        // yields a reading, marked as failed.
        if (e.kind() == db::DatabaseError::Kind::ConnectionLost) throw;
        return leituraComFalha(barras);
    }
    // Set before the weighing, which takes it as the length of its window. A result without a line
    // leaves the previous value in place.
    if (r.linha) vLimite = r.linha->timeoutPesagem;
    if (r.erro == protocolos::codigo::kNenhum) {
        // No value means a stop, and the box is abandoned. A window that brought no weight gives
        // an empty string instead, which still goes on to concluirPesagemGenerica.
        const std::optional<QString> peso = pesar();
        if (!peso) return {};
        r = protocolos::concluirPesagemGenerica(r, *peso);
    }
    // The ports' buffers are not discarded here: codes the reader sent meanwhile are boxes too,
    // and frames outside a weighing window never count (pesar empties the scale's queue).
    return leituraDe(r, vLimite);
}

// Listens for the whole window instead of stopping at the first weight. Each frame overwrites the
// result, so the last one decides: with a limit of 3000 ms and frames at 500 and 1200 ms, the wait
// goes on to 3000 ms and the second frame's value is returned.
std::optional<QString> LeitorGenerico::pesar() {
    pesagemAtiva_ = true;
    sincronizar();
    const bool tcp = parametroPeriferico.balancaComunicacao == u"I";
    CaixaCorreio& caixa =
        tcp ? c_.estado->vRetornossClientBalanca : c_.estado->vRetornoComPortBalanca;
    // Only frames received inside this window count.
    caixa.limpar();
    // Text left from an earlier window would otherwise be joined to the first bytes of this one.
    objBalanca.FStringSerial.clear();
    double pesoGravar = 0;
    QString valor;
    // A negative limit is raised to 0, which makes the window expire at once.
    const QDeadlineTimer prazo(std::chrono::milliseconds(qMax(0, vLimite)));
    const auto ler = [&](const QString& quadro) {
        valor = devices::LeituraGenerica(
            {objBalanca, pesagemAtiva_.load(), parametroPeriferico.TempoEspera, pesoGravar},
            quadro);
    };
    bool recebeu = false;  // the scale sent anything within the window
    while (std::optional<QString> texto = caixa.esperarTomar(c_.parada, prazo)) {
        recebeu = true;
        if (tcp) {
            // Each received byte goes through the framer once.
            for (QString quadro = objBalanca.geraStringLeitura(*texto); !quadro.isEmpty();
                 quadro = objBalanca.geraStringLeitura(QString()))
                ler(quadro);
        } else {
            ler(texto->trimmed());
        }
    }
    // Cleared before the stop check, so a stopped weighing does not leave the flag set.
    pesagemAtiva_ = false;
    if (c_.parada.stop_requested()) return std::nullopt;
    // The alarm follows whether anything arrived, not whether a weight came out of it. With a
    // limit of 0 and nothing received it stays as it was, since the scale had no time to answer.
    if (recebeu)
        c_.estado->alarmes.encerrar(CausaAlarme::Balanca);
    else if (vLimite > 0)
        c_.estado->alarmes.abrir(CausaAlarme::Balanca,
                                 QStringLiteral("nada recebido em %1 ms de pesagem").arg(vLimite));
    return valor;
}

}  // namespace esteira::station
