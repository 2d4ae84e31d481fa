#include <QHostAddress>
#include <QHostInfo>
#include <QLineEdit>
#include <QThread>

#include "db/connection.h"
#include "db/database_error.h"
#include "devices/abertura_porta.h"
#include "devices/deteccao_porta.h"
#include "devices/opc/ligacao_opc.h"
#include "host/canal_operador.h"
#include "host/guarda_evento.h"
#include "station/ciclo/estado_estacao.h"
#include "station/leitura/perifericos_linha.h"
#include "station/leitura/thread_leitura.h"
#include "station/leitura/thread_leitura_consultas.h"

// The reading thread's set-up on the UI thread: the line's peripherals by supplier, and their
// disconnection.
namespace esteira::station {

namespace {

QString textoPorta(const db::Field& campo) {
    return campo.isNull() ? QStringLiteral("(vazio)") : campo.asString();
}

}  // namespace

TThreadLeitura::TThreadLeitura(const JanelaLeitura& janela) : estado_(janela.estado) {}

TThreadLeitura::~TThreadLeitura() {
    // Runs on the UI thread after the run has ended (or when the set-up was refused).
    if (ligacao_) ligacao_->Parar();
    delete perifericos_.data();
}

TThreadLeitura* TThreadLeitura::criar(const JanelaLeitura& janela,
                                      const FabricaProcessador& processador) {
    std::unique_ptr<TThreadLeitura> thread(new TThreadLeitura(janela));
    if (!thread->construir(janela, processador)) return nullptr;
    return thread.release();
}

FabricaThread TThreadLeitura::fabrica(FabricaProcessador processador) {
    return [processador = std::move(processador)](const JanelaLeitura& janela) {
        return criar(janela, processador);
    };
}

bool TThreadLeitura::construir(const JanelaLeitura& janela, const FabricaProcessador& processador) {
    FEdit = janela.status;
    estacao_ = janela.estacao;
    FRetorno.clear();

    linha_ = estado_->linhaAtual();
    if (linha_.vazio()) throw std::runtime_error("Nenhuma linha de produção selecionada.");
    vEsteira = linha_.campo(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).asString();
    // Rejected boxes of readings whose line is unknown get this line's error label.
    if (linha_.campo(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).isNull())
        throw db::DatabaseError(QStringLiteral("IMPRIME_ETIQUETA_ERRO da linha não definido."));
    vLinhaProducao = linha_.campo(QStringLiteral("id_linha_producao")).asInteger();
    idLinha_ = vLinhaProducao;

    consultas_ = std::make_unique<Consultas>(db::Data_Base().engine());
    processador_ = processador(estado_);
    perifericos_ = new TPerifericosLinha(estado_, janela.dono);

    // Status and device actions reach the UI thread by queued signals: a receiver that is gone
    // simply gets nothing.
    if (FEdit) connect(this, &TThreadLeitura::statusTexto, FEdit.data(), &QLineEdit::setText);
    connect(this, &TThreadLeitura::registrosAlterados, janela.dono,
            [atualizar = janela.atualizarRegistros] { host::ExecutarProtegido(atualizar); });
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

bool TThreadLeitura::VerificarPerifericos(const JanelaLeitura& janela) {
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

bool TThreadLeitura::abrirAplipack(const JanelaLeitura& janela) {
    const std::optional<quint16> porta = portaAutomatizacao();
    if (!porta) return false;
    ++estado_->codControleConexao;
    perifericos_->criarClienteAutomatizacao();
    devices::ClienteTcp* cliente = perifericos_->ssClientAutomatizacao;
    if (janela.limparLog) janela.limparLog();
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
    // A Torfresma box may be in the cycle: its controller keeps its connection until the reply
    // went out, and the run's end closes it.
    if (perifericos_) perifericos_->fecharDispositivos();
    if (vEsteira == kAsuan && ligacao_) ligacao_->Parar();
}

void TThreadLeitura::EscreverTagOPC(int item, const QString& valor) {
    if (ligacao_) ligacao_->EscreverTagOPC(item, valor);
}

}  // namespace esteira::station
