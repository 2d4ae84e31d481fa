#include "station/thread_leitura.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "db/connection.h"
#include "db/database_error.h"
#include "devices/abertura_porta.h"
#include "devices/deteccao_porta.h"
#include "devices/leitura_generica.h"
#include "devices/opc/ligacao_opc.h"
#include "devices/protocolos/aplipack.h"
#include "devices/protocolos/asuan.h"
#include "devices/protocolos/consulta_caixas.h"
#include "devices/protocolos/linha_generica.h"
#include "devices/protocolos/torfresma.h"
#include "host/canal_operador.h"
#include "host/catalogo_erros.h"
#include "host/guarda_evento.h"
#include "host/trabalhos_pendentes.h"
#include "station/consultas_estacao.h"
#include "station/estado_estacao.h"
#include "station/perifericos_linha.h"
#include "station/producao_automatizada.h"

namespace esteira::station {

namespace protocolos = devices::protocolos;
using namespace std::chrono_literals;

namespace {

const QString kAsuan = QStringLiteral("Asuan");
const QString kAplipack = QStringLiteral("Aplipack");
const QString kTorfresma = QStringLiteral("Torfresma");

// Between two looks at an Asuan controller without a box.
constexpr auto kIntervaloAsuan = 100ms;
// Before trying again after a failure that is not the box's (database, OPC link down).
constexpr auto kPausaFalha = 1000ms;

QString textoPorta(const db::Field& campo) {
    return campo.isNull() ? QStringLiteral("(vazio)") : campo.asString();
}

}  // namespace

// The thread's own statements (created on the UI thread, run on the reading thread) and its
// answers to the box readers' lookups.
class TThreadLeitura::Consultas : public protocolos::ConsultaCaixas {
public:
    explicit Consultas(db::Engine engine) {
        Q_PreEtiqueta.setSql(consultas::PreEtiquetaPorId());
        Q_PreEtiquetaAlfa.setSql(consultas::PreEtiquetaPorIdAlfa());
        Q_LinhaProducaoAtiva.setSql(consultas::LinhaAutomatica(engine));
        Q_LinhaProducao.setSql(consultas::LinhaProducao());
        Q_Balanca.setSql(consultas::Balanca());
        Q_ListaBalanca.setSql(consultas::ListaBalanca());
    }

    std::optional<protocolos::PreEtiqueta> preEtiquetaPorIdAlfa(const QString& idAlfa) override {
        Q_PreEtiquetaAlfa.close();
        Q_PreEtiquetaAlfa.bind(QStringLiteral("vIdAlfanumerico"),
                               idAlfa.isEmpty() ? QStringLiteral("0") : idAlfa,
                               db::ParamType::Text);
        Q_PreEtiquetaAlfa.open();
        return preEtiqueta(Q_PreEtiquetaAlfa);
    }
    std::optional<protocolos::PreEtiqueta> preEtiquetaPorId(qint64 id) override {
        Q_PreEtiqueta.close();
        Q_PreEtiqueta.bind(QStringLiteral("id_pre_etiqueta"), double(id), db::ParamType::Float);
        Q_PreEtiqueta.open();
        return preEtiqueta(Q_PreEtiqueta);
    }
    std::optional<protocolos::LinhaAutomatica> linhaAutomatica(qint64 idLinha) override {
        Q_LinhaProducaoAtiva.close();
        Q_LinhaProducaoAtiva.bind(QStringLiteral("id_linha_producao"), double(idLinha),
                                  db::ParamType::Float);
        Q_LinhaProducaoAtiva.open();
        if (Q_LinhaProducaoAtiva.isEmpty()) return std::nullopt;
        protocolos::LinhaAutomatica l;
        const db::Field imprime =
            Q_LinhaProducaoAtiva.field(QStringLiteral("IMPRIME_ETIQUETA_ERRO"));
        const db::Field timeout = Q_LinhaProducaoAtiva.field(QStringLiteral("timeout_pesagem"));
        l.imprimeEtiquetaErro = imprime.isNull() ? 0 : int(imprime.asInteger());
        l.timeoutPesagem = timeout.isNull() ? 0 : int(timeout.asInteger());
        return l;
    }

    db::Query Q_PreEtiqueta, Q_PreEtiquetaAlfa, Q_LinhaProducaoAtiva, Q_LinhaProducao, Q_Balanca,
        Q_ListaBalanca;

private:
    static std::optional<protocolos::PreEtiqueta> preEtiqueta(const db::Query& q) {
        if (q.isEmpty()) return std::nullopt;
        protocolos::PreEtiqueta p;
        p.idPreEtiqueta = q.field(QStringLiteral("id_pre_etiqueta")).asInteger();
        const db::Field linha = q.field(QStringLiteral("id_linha_producao"));
        p.idLinhaProducao = linha.isNull() ? 0 : linha.asInteger();
        return p;
    }
};

TThreadLeitura::TThreadLeitura(TF_ProducaoAutomatizada& janela)
    : estado_(janela.estadoCompartilhado()) {}

TThreadLeitura::~TThreadLeitura() {
    // Runs on the UI thread after the run has ended (or when the set-up was refused).
    if (ligacao_) ligacao_->Parar();
    delete perifericos_.data();
}

TThreadLeitura* TThreadLeitura::criar(TF_ProducaoAutomatizada& janela) {
    std::unique_ptr<TThreadLeitura> thread(new TThreadLeitura(janela));
    if (!thread->construir(janela)) return nullptr;
    return thread.release();
}

bool TThreadLeitura::construir(TF_ProducaoAutomatizada& janela) {
    FEdit = janela.findChild<QLineEdit*>(QStringLiteral("edtprogresso"));
    if (auto* edtestacao = janela.findChild<QLineEdit*>(QStringLiteral("edtestacao")))
        estacao_ = edtestacao->text();
    FRetorno.clear();

    linha_ = estado_->linhaAtual();
    if (linha_.vazio()) throw std::runtime_error("Nenhuma linha de produção selecionada.");
    vEsteira = linha_.campo(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).asString();
    const db::Field imprime = linha_.campo(QStringLiteral("IMPRIME_ETIQUETA_ERRO"));
    if (imprime.isNull())
        throw db::DatabaseError(QStringLiteral("IMPRIME_ETIQUETA_ERRO da linha não definido."));
    vImprimiEtiquetaErro = int(imprime.asInteger());
    vLinhaProducao = linha_.campo(QStringLiteral("id_linha_producao")).asInteger();

    consultas_ = std::make_unique<Consultas>(db::Data_Base().engine());
    processador_ = criarProcessador(estado_);
    perifericos_ = new TPerifericosLinha(estado_, &janela);

    // Status and device actions reach the UI thread by queued signals: a receiver that is gone
    // simply gets nothing.
    if (FEdit) connect(this, &TThreadLeitura::statusTexto, FEdit.data(), &QLineEdit::setText);
    connect(this, &TThreadLeitura::registrosAlterados, &janela,
            [j = &janela] { host::ExecutarProtegido([j] { j->btnatualizarClick(); }); });
    connect(this, &TThreadLeitura::respostaTorfresma, perifericos_.data(),
            &TPerifericosLinha::responderTorfresma);
    connect(this, &TThreadLeitura::fecharPerifericos, perifericos_.data(),
            &TPerifericosLinha::fechar);

    if (vEsteira != kAsuan) return VerificarPerifericos(janela);
    iniciarLigacaoOpc();
    return true;
}

std::optional<quint16> TThreadLeitura::portaAutomatizacao() {
    const db::Field campo = consultas_->Q_LinhaProducao.field(QStringLiteral("port_automatizacao"));
    bool ok = false;
    const qint64 porta = campo.isNull() ? 0 : campo.asString().trimmed().toLongLong(&ok);
    if (ok && porta >= 1 && porta <= 65535) return quint16(porta);
    host::mostrarAdvertencia(
        QStringLiteral("Não foi possível abrir a porta de comunicação \"") +
        QStringLiteral("porta de automação da linha inválida: %1 (informe um número de 1 a "
                       "65535 em port_automatizacao). O processo não foi iniciado.")
            .arg(textoPorta(campo)));
    return std::nullopt;
}

bool TThreadLeitura::VerificarPerifericos(TF_ProducaoAutomatizada& janela) {
    consultas_->Q_LinhaProducao.close();
    consultas_->Q_LinhaProducao.bind(QStringLiteral("id_linha_producao"), double(vLinhaProducao),
                                     db::ParamType::Float);
    consultas_->Q_LinhaProducao.open();
    const Registro parametros = estado_->parametros();
    vHabilitado_UE = !parametros.vazio() && parametros.contem(QStringLiteral("Habilitado_UE")) &&
                     !parametros.campo(QStringLiteral("Habilitado_UE")).isNull() &&
                     parametros.campo(QStringLiteral("Habilitado_UE")).asInteger() == 1;

    if (vEsteira == kAplipack) return abrirAplipack(janela);
    if (vEsteira == kTorfresma) return abrirTorfresma();
    return prepararLinhaGenerica();
}

bool TThreadLeitura::abrirAplipack(TF_ProducaoAutomatizada& janela) {
    const std::optional<quint16> porta = portaAutomatizacao();
    if (!porta) return false;
    ++estado_->codControleConexao;
    perifericos_->criarClienteAutomatizacao();
    devices::ClienteTcp* cliente = perifericos_->ssClientAutomatizacao;
    if (auto* log = janela.findChild<QPlainTextEdit*>(QStringLiteral("mmMonitorar"))) log->clear();
    estado_->Monitoragem(QStringLiteral("Inicio Periferico "));
    if (!cliente->ativo()) {
        cliente->fechar();
        QThread::msleep(250);
        cliente->setHost(
            consultas_->Q_LinhaProducao.field(QStringLiteral("host_automatizacao")).asString());
        cliente->setPorta(*porta);
        if (!cliente->abrir()) {
            host::mostrarAdvertencia(
                QStringLiteral("Não foi possível abrir a porta de comunicação \"") +
                cliente->erro());
        }
    }
    devices::VerificarConexaoSocket(*cliente);
    return true;
}

bool TThreadLeitura::abrirTorfresma() {
    const std::optional<quint16> porta = portaAutomatizacao();
    if (!porta) return false;
    // Only the line's controller may hand in boxes when its address is set.
    const QString host = consultas_->Q_LinhaProducao.field(QStringLiteral("host_automatizacao"))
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
    perifericos_->criarServidorAutomatizacao();
    devices::ServidorTcp* servidor = perifericos_->ssServerAutomatizacao;
    servidor->definirEnderecosPermitidos(permitidos);
    if (!servidor->ativo()) {
        servidor->fechar();
        QThread::msleep(250);
        servidor->setPorta(*porta);
        if (!servidor->abrir()) {
            host::mostrarAdvertencia(
                QStringLiteral("Não foi possível abrir a porta de comunicação \"") +
                servidor->erro());
        }
    }
    return true;
}

bool TThreadLeitura::prepararLinhaGenerica() {
    perifericos_->criarLeitor();
    const QVariant empresa = linha_.valor(QStringLiteral("codigo_empresa"));
    db::Query& Q_Balanca = consultas_->Q_Balanca;
    Q_Balanca.close();
    Q_Balanca.bind(QStringLiteral("NOME_ESTACAO"), estacao_, db::ParamType::Text);
    Q_Balanca.bind(QStringLiteral("CODIGO_EMPRESA"), empresa, db::ParamType::Float);
    Q_Balanca.open();
    if (Q_Balanca.isEmpty()) {
        host::mostrarAdvertencia(
            QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
        return false;
    }
    perifericos_->criarBalanca();
    objBalanca = devices::TBalanca();
    parametrizado = true;
    const int itemPadrao =
        int(Q_Balanca.field(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
    CriaListaBalanca();
    // The default scale item's record is the one in effect, whatever port the list saw last.
    parametroPeriferico = devices::CarregarParametrosPeriferico(
        int(linha_.campo(QStringLiteral("codigo_empresa")).asInteger()), estacao_, itemPadrao);
    SetarConfiguracaoLeitor();
    if (parametroPeriferico.TipoRotinaBalanca == u"G") SetarConfiguracaoBalancaGenerica();
    pesagemAtiva = false;
    SetarConfiguracaoBalanca();
    return true;
}

void TThreadLeitura::CriaListaBalanca() {
    if (!perifericos_->FListaDeBalanca.isEmpty()) return;
    db::Query& q = consultas_->Q_ListaBalanca;
    q.close();
    q.bind(QStringLiteral("CODIGO_EMPRESA"), linha_.valor(QStringLiteral("codigo_empresa")),
           db::ParamType::Integer);
    q.bind(QStringLiteral("NOME_ESTACAO"), estacao_, db::ParamType::Text);
    q.open();
    const int empresa = int(linha_.campo(QStringLiteral("codigo_empresa")).asInteger());
    for (q.first(); !q.eof(); q.next()) {
        const int item = int(q.field(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
        const devices::TParametrizacaoPeriferico p =
            devices::CarregarParametrosPeriferico(empresa, estacao_, item);
        const QString porta = p.balancaComunicacao == u"I"
                                  ? p.balancaIP + u':' + QString::number(p.balancaIpPorta)
                                  : p.PortaComunicacao;
        // One entry per distinct port.
        if (perifericos_->portaDaLista(porta)) continue;
        perifericos_->adicionarPortaBalanca(p.balancaComunicacao, porta);
    }
}

void TThreadLeitura::SetarConfiguracaoLeitor() {
    devices::AbrirPortaLeitor(perifericos_->ComPortLeitor, perifericos_->DataPacketLeitor,
                              parametroPeriferico);
}

void TThreadLeitura::SetarConfiguracaoBalancaGenerica() {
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

void TThreadLeitura::SetarConfiguracaoBalanca() {
    devices::TParametrizacaoPeriferico& p = parametroPeriferico;
    if (p.balancaComunicacao == u"S") {
        devices::FecharDispositivo(perifericos_->ssClientBalanca);
        // The list entry of the default item's port (found by the port, not by a row position).
        auto* porta =
            qobject_cast<devices::PortaSerial*>(perifericos_->portaDaLista(p.PortaComunicacao));
        if (!porta) {
            perifericos_->adicionarPortaBalanca(QStringLiteral("S"), p.PortaComunicacao);
            porta = qobject_cast<devices::PortaSerial*>(perifericos_->FListaDeBalanca.last());
        }
        perifericos_->usarPortaBalanca(porta);
        perifericos_->DataPacketBalanca->definirDelimitadores(
            p.CaracterInicio ? QString(QChar(char16_t(p.CaracterInicio))) : QString(),
            p.CaracterFim ? QString(QChar(char16_t(p.CaracterFim))) : QString());
        if (porta->ativo()) porta->fechar();
        devices::AbrirPortaBalanca(porta, p);
        p.id_parametro_balanca_item =
            consultas_->Q_Balanca.field(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).value();
        devices::DetectarPortaBalanca(p, *porta);
    } else if (p.balancaComunicacao == u"I" && !perifericos_->ssClientBalanca->ativo()) {
        devices::FecharDispositivo(perifericos_->ComPortBalanca);
        devices::AbrirPortaBalanca(perifericos_->ssClientBalanca, p);
        devices::VerificarConexaoSocket(*perifericos_->ssClientBalanca);
    }
}

void TThreadLeitura::iniciarLigacaoOpc() {
    devices::AmbienteLigacaoOpc ambiente;
    ambiente.definirEstadoErro = [this](const QString& erro) {
        vERRO = erro;
        estado_->vErroThread = true;
        estado_->vReiniciaThread = false;
        falhaLigacao_ = true;
    };
    ambiente.registrarLinhaErro = [](const QVariant& idLinha, const QString& erro) {
        devices::registrarErroProducao(db::Data_Base(), idLinha, erro);
    };
    ambiente.mostrarAdvertencia = [](const QString& texto) { host::mostrarAdvertencia(texto); };
    // The window is not running yet: a failed link leaves it stopped when the run ends at once.
    ambiente.pararFormulario = [this] { falhaLigacao_ = true; };
    const QVariant empresa = linha_.valor(QStringLiteral("codigo_empresa"));
    const QString estacao = estacao_;
    ambiente.lerNomes = [empresa, estacao] {
        return devices::lerNomesTagOpc(db::Data_Base(), empresa, estacao);
    };
    ligacao_ = std::make_unique<devices::TLigacaoOpc>(vEsteira, std::move(ambiente));
    const QVariant idLinha = linha_.valor(QStringLiteral("id_linha_producao"));
    ligacao_->Iniciar(idLinha, idLinha);
}

void TThreadLeitura::DesconectarThread() {
    desconectado_ = true;
    pesagemAtiva = false;
    if (perifericos_) perifericos_->fechar();
    if (vEsteira == kAsuan && ligacao_) ligacao_->Parar();
}

void TThreadLeitura::EscreverTagOPC(int item, const QString& valor) {
    if (ligacao_) ligacao_->EscreverTagOPC(item, valor);
}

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
                log(QStringLiteral("Erro ao processar a leitura: ") + host::MensagemExcecao(e));
            }
            if (vEsteira == kTorfresma) {
                QByteArray bytes;
                if (resposta.tipo == RespostaLeitura::Tipo::Aceita)
                    bytes = protocolos::respostaAceita();
                else if (resposta.tipo == RespostaLeitura::Tipo::Rejeitada)
                    bytes = protocolos::respostaRejeitada(resposta.vERRO);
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
    if (r.linha) {
        vImprimiEtiquetaErro = r.linha->imprimeEtiquetaErro;
        if (vEsteira != kAplipack && vEsteira != kTorfresma && vEsteira != kAsuan)
            vLimite = r.linha->timeoutPesagem;
    }
    l.vLinhaProducao = r.preEtiqueta ? r.preEtiqueta->idLinhaProducao : 0;
    l.vLimite = vLimite;
    l.vImprimiEtiquetaErro = vImprimiEtiquetaErro;
    return l;
}

LeituraLinha TThreadLeitura::LerCaixaLinha() {
    vERRO.clear();
    if (vEsteira == kAplipack) return lerAplipack();
    if (vEsteira == kTorfresma) return lerTorfresma();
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
    return leituraDe(protocolos::lerCaixaAplipack(*mensagem, *consultas_));
}

LeituraLinha TThreadLeitura::lerTorfresma() {
    const std::optional<QString> mensagem = estado_->vRetornossServerAutomatizacao.esperarTomarNovo(
        estado_->vControleValor.ler(), pedidoParada());
    if (!mensagem) return {};
    estado_->vControleValor.escrever(*mensagem);
    // The reply finds its connection by the message as it was queued.
    mensagemTorfresma_ = *mensagem;
    return leituraDe(protocolos::lerCaixaTorfresma(*mensagem));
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
        pausar(kPausaFalha);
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
    protocolos::ResultadoLeitura r = protocolos::verificarPreEtiquetaGenerica(barras, *consultas_);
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
