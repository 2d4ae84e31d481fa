#include "station/ciclo/ciclo_producao.h"

#include <cmath>
#include <optional>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/transaction.h"
#include "host/catalogo_erros.h"
#include "host/rotinas_banco.h"
#include "labels/pecas_restantes.h"
#include "regional/regional.h"
#include "regional/texto_numerico.h"
#include "station/ciclo/consultas_ciclo.h"
#include "station/ciclo/entradas_caixa.h"
#include "station/ciclo/estado_estacao.h"
#include "station/ciclo/etiqueta_caixa.h"
#include "station/ciclo/eventos_producao.h"
#include "station/ciclo/peso_kg.h"
#include "station/comum/consultas_estacao.h"

namespace esteira::station {

namespace {

// A whole number of the reading in the workstation's format; nullopt for anything else (text,
// fractions, signs the field cannot have; the regional reader already refuses "nan", "inf" and
// exponents).
std::optional<qint64> inteiro(const QString& texto) {
    const std::optional<double> v = regional::parseNumber(texto);
    if (!v || *v < 0 || *v != std::floor(*v) || *v > 9.0e15) return std::nullopt;
    return qint64(*v);
}

}  // namespace

CicloProducao::CicloProducao(std::shared_ptr<EstadoEstacao> estado)
    : CicloProducao(std::move(estado), db::Data_Base()) {}

std::unique_ptr<ProcessadorLeitura> CicloProducao::criar(std::shared_ptr<EstadoEstacao> estado) {
    return std::make_unique<CicloProducao>(std::move(estado));
}

CicloProducao::CicloProducao(std::shared_ptr<EstadoEstacao> estado, db::Connection& conexao)
    : estado_(std::move(estado)),
      conexao_(conexao),
      buscaOrdem_(conexao.engine()),
      gravacao_(conexao),
      loteSeparacao_(conexao.engine(), conexao),
      Q_Aux(conexao),
      Q_PreEtiqueta(conexao),
      Q_LinhaProducao(conexao),
      Q_ValidarEtiqueta(conexao),
      Q_Agora(conexao) {
    const db::Engine engine = conexao.engine();
    Q_Aux.setSql(consultas::CaixaUtilizada());
    Q_PreEtiqueta.setSql(consultas::PreEtiquetaCiclo());
    Q_LinhaProducao.setSql(consultas::LinhaAutomatica(engine));
    Q_ValidarEtiqueta.setSql(labels::ConsultaPecasRestantes());
    Q_Agora.setSql(consultas::AgoraServidor(engine));
}

void CicloProducao::definirErro(int codigo) {
    if (caixa_.vERRO.isEmpty()) caixa_.vERRO = host::MensagemErro(codigo);
}

void CicloProducao::LimparDadosLeitura(const LeituraLinha& leitura) {
    caixa_ = CaixaDaLeitura(leitura);
    // The order value is kept between readings (the lookup keeps the lot fields and limits of an
    // earlier reading when the order item does not say otherwise); only what names this box's
    // order is cleared.
    ordem_.numero_op.clear();
    ordem_.data_producao = QVariant();
}

RespostaLeitura CicloProducao::processar(const LeituraLinha& leitura) {
    LimparDadosLeitura(leitura);
    estado_->Monitoragem(QStringLiteral("Leitura: ") + caixa_.FRetorno);
    if (leitura.falha) {
        registrarFalha();
        std::rethrow_exception(leitura.falha);
    }
    try {
        gravarPendentes();
        if (estacao_.isEmpty()) estacao_ = host::NomeTerminal();
        Q_Agora.close();
        Q_Agora.open();
        caixa_.agora = Q_Agora.field(QStringLiteral("agora")).asDateTime();
        if (caixa_.vERRO.isEmpty()) verificar();
        if (caixa_.vERRO.isEmpty()) gravar();
        if (caixa_.vERRO.isEmpty()) {
            estado_->Monitoragem(
                QStringLiteral("Caixa %1 gravada: lote de entrada %2")
                    .arg(caixa_.numeroCaixa, QString::number(qint64(caixa_.vIdLoteEntrada))));
            return RespostaLeitura::aceita();
        }
        return caminhoErro();
    } catch (const db::DatabaseError& e) {
        if (e.kind() == db::DatabaseError::Kind::ConnectionLost)
            return rejeitarSemBanco(e.message());
        registrarFalha();
        throw;
    } catch (...) {
        registrarFalha();
        throw;
    }
}

void CicloProducao::gravarPendentes() {
    const int gravados = estado_->eventosPendentes.gravar(conexao_);
    if (gravados > 0)
        estado_->Monitoragem(
            QStringLiteral("Eventos de leituras da queda do banco de dados gravados: %1")
                .arg(gravados));
}

RespostaLeitura CicloProducao::rejeitarSemBanco(const QString& motivo) {
    // The recording's transaction, if one was open, has been rolled back: nothing of the box
    // is recorded. A check that had already failed keeps its own text.
    if (caixa_.vERRO.isEmpty()) caixa_.vERRO = host::MensagemErroBancoInacessivel();
    // The pre-label as far as the reading gives it (the lookup may not have run).
    if (caixa_.FNumeroCaixa.isEmpty()) caixa_.FNumeroCaixa = caixa_.FRetorno.mid(9, 10);
    estado_->Monitoragem(QStringLiteral("Leitura rejeitada, banco de dados inacessível (") +
                         motivo + QStringLiteral("): ") + caixa_.vERRO);
    ValoresEvento evento = EventoErro(dadosEvento());
    evento.id_producao_automatica = caixa_.idEventoErro;
    guardarPendente(evento);
    RespostaLeitura r = RespostaLeitura::rejeitada(caixa_.vERRO);
    r.bancoInacessivel = true;
    return r;
}

void CicloProducao::guardarPendente(const ValoresEvento& evento) {
    if (!estado_->eventosPendentes.guardar(evento))
        estado_->Monitoragem(
            QStringLiteral("Evento não guardado, já há %1 eventos aguardando o banco de dados: ")
                .arg(estado_->eventosPendentes.quantidade()) +
            caixa_.FRetorno);
}

void CicloProducao::verificar() {
    // Product code.
    const std::optional<qint64> produto = inteiro(caixa_.FRetorno.mid(0, 9));
    caixa_.FCodigoProduto = produto ? QString::number(*produto) : QString();
    if (caixa_.FCodigoProduto.isEmpty() || caixa_.FCodigoProduto == u"0") {
        definirErro(int(host::CodigoErro::Erro0001));
        return;
    }
    // Pre-label identifier.
    caixa_.FNumeroCaixa = caixa_.FRetorno.mid(9, 10);
    const std::optional<qint64> idPre = inteiro(caixa_.FNumeroCaixa);
    if (caixa_.FNumeroCaixa.isEmpty() || caixa_.FNumeroCaixa == u"0000000000" || !idPre ||
        *idPre == 0) {
        definirErro(int(host::CodigoErro::Erro0001));
        return;
    }
    // Used box.
    Q_Aux.close();
    Q_Aux.bind(QStringLiteral("id_pre_etiqueta"), double(*idPre), db::ParamType::Float);
    Q_Aux.open();
    if (!Q_Aux.isEmpty()) definirErro(int(host::CodigoErro::Erro0005));

    verificarPreEtiqueta();

    // Weight in grams after the pre-label.
    QString FPeso = caixa_.FRetorno.mid(25);
    FPeso.remove(FPeso.indexOf(u'g'), FPeso.indexOf(u'g') < 0 ? 0 : 1);
    if (caixa_.vERRO.isEmpty()) {
        const std::optional<double> gramas = regional::parseNumber(FPeso);
        caixa_.Peso_Gravar = gramas ? ArredondarKg(*gramas / 1000.0) : 0;
        if (caixa_.Peso_Gravar <= 0) definirErro(int(host::CodigoErro::Erro0002));
    }
    // Pieces.
    caixa_.FPecas = caixa_.FRetorno.mid(22, 2);
    if (caixa_.vERRO.isEmpty()) {
        if ((caixa_.regras.exigePecas && (caixa_.FPecas.isEmpty() || caixa_.FPecas == u"00")) ||
            !inteiro(caixa_.FPecas))
            definirErro(int(host::CodigoErro::Erro0010));
    }
    if (!caixa_.vERRO.isEmpty()) return;

    definirContextoLinha();
    if (!caixa_.vERRO.isEmpty()) return;
    verificarLimites();
    if (!caixa_.vERRO.isEmpty()) return;
    verificarSaldoPecas();
}

// Also after ERROR_0005: the used box's event then names its line. Only the line check waits for
// an empty error.
void CicloProducao::verificarPreEtiqueta() {
    Q_PreEtiqueta.close();
    Q_PreEtiqueta.bind(QStringLiteral("id_pre_etiqueta"),
                       regional::TextoParaNumero(caixa_.FNumeroCaixa, 0), db::ParamType::Float);
    Q_PreEtiqueta.open();
    if (Q_PreEtiqueta.isEmpty()) {
        caixa_.vLinhaProducao = 0;
        definirErro(int(host::CodigoErro::Erro0004));
        return;
    }
    caixa_.vLinhaProducao = Q_PreEtiqueta.field(QStringLiteral("id_linha_producao")).asInteger();
    caixa_.codigo_empresa = Q_PreEtiqueta.field(QStringLiteral("codigo_empresa")).asFloat();

    if (caixa_.vERRO.isEmpty()) {
        Q_LinhaProducao.close();
        Q_LinhaProducao.bind(QStringLiteral("id_linha_producao"), double(caixa_.vLinhaProducao),
                             db::ParamType::Float);
        Q_LinhaProducao.open();
        if (Q_LinhaProducao.isEmpty())
            definirErro(int(host::CodigoErro::Erro0014));
        else
            caixa_.linha = Registro::daLinhaAtual(Q_LinhaProducao);
    }
    // An uncollected sample is reported even for a refused line.
    const bool amostra = Q_PreEtiqueta.field(QStringLiteral("amostra")).asString() == u"S" &&
                         Q_PreEtiqueta.field(QStringLiteral("data_coleta_amostra")).isNull();
    if (amostra &&
        (caixa_.vERRO.isEmpty() || caixa_.vERRO == host::MensagemErro(host::CodigoErro::Erro0014)))
        caixa_.vERRO = host::MensagemErro(host::CodigoErro::Erro0018);
}

Registro CicloProducao::processoAtual() const {
    const QList<Registro> processos = estado_->processos();
    return processos.isEmpty() ? Registro() : processos.first();
}

void CicloProducao::definirContextoLinha() {
    caixa_.Operacao = caixa_.linha.campo(QStringLiteral("tipo_processo")).asString();
    caixa_.v_origem = caixa_.Operacao;
    if (caixa_.Operacao == u"D")
        caixa_.Origem = QStringLiteral("P");
    else if (caixa_.Operacao == u"E" || caixa_.Operacao == u"M" || caixa_.Operacao == u"I" ||
             caixa_.Operacao == u"T")
        caixa_.Origem = caixa_.Operacao;

    const Registro processo = processoAtual();
    PedidoOrdem pedido;
    pedido.codigoProduto = caixa_.FCodigoProduto;
    pedido.agora = caixa_.agora;
    pedido.codigo_empresa = caixa_.codigo_empresa;
    pedido.vLinhaProducao = caixa_.vLinhaProducao;
    pedido.Origem = caixa_.Origem;
    pedido.v_origem = caixa_.v_origem;
    pedido.DESATIVAR_CONTROLE_PC_PRODUZ =
        int(caixa_.linha.campo(QStringLiteral("DESATIVAR_CONTROLE_PC_PRODUZ")).asFloat());
    pedido.id_processo =
        processo.vazio() ? 0.0 : processo.campo(QStringLiteral("ID_PROCESSO")).asFloat();
    pedido.FPecas = caixa_.FPecas;
    ordem_ = buscaOrdem_.CarregarProdutoOrdem(pedido);
    if (caixa_.vERRO.isEmpty()) caixa_.vERRO = ordem_.vERRO;

    // Warehouse: the process's, else the line's; a line without one takes the chosen order
    // item's (read after this reading's lookup, never the previous box's).
    const double doProcesso =
        processo.vazio() ? 0.0 : processo.campo(QStringLiteral("CODIGO_ALMOXARIFADO")).asFloat();
    const db::Field daLinha = caixa_.linha.campo(QStringLiteral("codigo_almoxarifado_producao"));
    if (doProcesso > 0)
        caixa_.codigo_almoxarifado = doProcesso;
    else if (!daLinha.isNull())
        caixa_.codigo_almoxarifado = daLinha.asFloat();
    else if (!ordem_.ordem.vazio())
        caixa_.codigo_almoxarifado =
            ordem_.ordem.campo(QStringLiteral("codigo_almoxarifado")).asFloat();
    else
        caixa_.codigo_almoxarifado = 0;
}

void CicloProducao::verificarLimites() {
    const double pecas = double(inteiro(caixa_.FPecas).value_or(0));
    if (pecas < ordem_.peca_minima) {
        definirErro(int(host::CodigoErro::Erro0011));
        return;
    }
    if (pecas > ordem_.peca_maxima) {
        definirErro(int(host::CodigoErro::Erro0012));
        return;
    }
    caixa_.Peso_Gravar = ArredondarKg(caixa_.Peso_Gravar - ordem_.p_tara);
    const Registro& d = ordem_.detalhes;
    const bool pesoPadrao = d.campo(QStringLiteral("permite_peso_padrao")).asFloat() == 1 &&
                            d.campo(QStringLiteral("tipo_peso_padrao")).asString() == u"V";
    if (pesoPadrao) {
        const double nominal = ArredondarKg(d.campo(QStringLiteral("peso_liquido")).asFloat());
        caixa_.vPesoPadraoReal = caixa_.Peso_Gravar;
        const double pesopadraoMinimo = ArredondarKg(
            nominal - d.campo(QStringLiteral("variacao_peso_padrao_minimo")).asFloat());
        const double pesopadraoMaximo = ArredondarKg(
            nominal + d.campo(QStringLiteral("variacao_peso_padrao_maximo")).asFloat());
        if (pesopadraoMinimo <= caixa_.Peso_Gravar && caixa_.Peso_Gravar <= pesopadraoMaximo)
            caixa_.Peso_Gravar = nominal;
        else
            definirErro(int(host::CodigoErro::Erro0015));
        return;
    }
    if (caixa_.Peso_Gravar < ordem_.peso_minimo)
        definirErro(int(host::CodigoErro::Erro0008));
    else if (caixa_.Peso_Gravar > ordem_.peso_maximo)
        definirErro(int(host::CodigoErro::Erro0009));
}

void CicloProducao::verificarSaldoPecas() {
    if (!ordem_.utilizaControlePC || caixa_.FCodigoProduto.trimmed().isEmpty()) return;
    Q_ValidarEtiqueta.close();
    Q_ValidarEtiqueta.bind(QStringLiteral("ID_ITEM_TABELA_PCP"),
                           ValorCampo(ordem_.detalhes.campo(QStringLiteral("id_item_tabela_pcp"))),
                           db::ParamType::Float);
    Q_ValidarEtiqueta.bind(QStringLiteral("CODIGO_PRODUTO"), caixa_.FCodigoProduto.trimmed(),
                           db::ParamType::Text);
    Q_ValidarEtiqueta.open();
    if (Q_ValidarEtiqueta.isEmpty()) return;
    const double restante =
        Q_ValidarEtiqueta.field(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
    if (double(inteiro(caixa_.FPecas).value_or(0)) > restante)
        definirErro(int(host::CodigoErro::Erro0017));
}

DadosGravacao CicloProducao::dadosGravacao() const {
    DadosGravacao g = DadosGravacaoDe(caixa_, ordem_);
    g.estacao = estacao_;
    g.idioma = idioma;
    return g;
}

DadosEvento CicloProducao::dadosEvento() const {
    DadosEvento e = DadosEventoDe(caixa_, ordem_);
    // The controller that reported the box belongs to the line the station runs.
    const Registro estacao = estado_->linhaAtual();
    e.vLinhaEstacao =
        estacao.vazio() ? 0 : estacao.campo(QStringLiteral("id_linha_producao")).asInteger();
    return e;
}

ContextoEtiqueta CicloProducao::contextoEtiqueta() const {
    ContextoEtiqueta c = ContextoEtiquetaDe(caixa_, ordem_);
    c.estado = estado_;
    c.processo = processoAtual();
    c.estacao = estacao_;
    c.utiliza_rendimento = utiliza_rendimento;
    c.idioma = idioma;
    return c;
}

void CicloProducao::gravar() {
    std::optional<double> layout;
    const ResultadoGravacao r = gravacao_.Gravar(
        dadosGravacao(), [this] { return loteSeparacao_.executar(LeituraLoteDe(caixa_, ordem_)); },
        [&] { layout = MarcarUsoLayoutCaixa(contextoEtiqueta(), conexao_); });
    caixa_.vIdLoteEntrada = r.vIdLoteEntrada;
    caixa_.numeroCaixa = r.numeroCaixa;
    caixa_.v_especieMovimento = r.v_especieMovimento;
    if (!r.vERRO.isEmpty()) {
        caixa_.vERRO = r.vERRO;
        return;
    }
    // The box is recorded (committed): a label that cannot be asked for leaves it recorded.
    const QString erroEtiqueta =
        ImprimirEtiquetaCaixa(contextoEtiqueta(), 1, caixa_.numeroCaixa, layout);
    if (erroEtiqueta.isEmpty()) return;
    caixa_.vERRO = erroEtiqueta;
    ValoresEvento falha = EventoFalhaEtiqueta(dadosEvento());
    try {
        falha.id_producao_automatica = ProximoIdEvento(conexao_);
        GravarEvento(conexao_, falha);
    } catch (const db::DatabaseError& e) {
        // Kept for the database's return, before the error event the outage adds.
        if (e.kind() == db::DatabaseError::Kind::ConnectionLost) guardarPendente(falha);
        throw;
    }
}

RespostaLeitura CicloProducao::caminhoErro() {
    estado_->Monitoragem(QStringLiteral("Leitura rejeitada: ") + caixa_.vERRO);
    const double evento = gravarEventoErro();
    // The error label is the reading's line's; a reading rejected before its line was known
    // (no pre-label read, an unknown one, a garbled message) takes the line the station runs,
    // so the operator finds every rejected box labelled. A failed error label is ignored: the
    // box is already rejected.
    ContextoEtiqueta c = contextoEtiqueta();
    if (caixa_.vLinhaProducao == 0) {
        c.linha = estado_->linhaAtual();
        c.vLinhaProducao =
            c.linha.vazio() ? 0 : c.linha.campo(QStringLiteral("id_linha_producao")).asInteger();
    }
    if (LinhaImprimeEtiquetaErro(c))
        ImpressaoErro(c, 1, QString::number(qint64(evento)), ordem_.idioma_padrao);
    return RespostaLeitura::rejeitada(caixa_.vERRO);
}

double CicloProducao::gravarEventoErro() {
    ValoresEvento valores = EventoErro(dadosEvento());
    try {
        // Numbered and written in one unit: one commit. Numbered first: an insert whose answer
        // is lost is kept with this number, never written twice.
        db::Transaction unidade(conexao_);
        caixa_.idEventoErro = ProximoIdEvento(conexao_);
        valores.id_producao_automatica = caixa_.idEventoErro;
        const double evento = GravarEvento(conexao_, valores);
        unidade.commit();
        return evento;
    } catch (const db::DatabaseError&) {
        // PostgreSQL's sequences keep a number drawn in a unit that is undone, so it stays this
        // reading's; the embedded engine gives it back with the unit (whose end it always knows),
        // and the kept event draws a new one.
        if (conexao_.engine() == db::Engine::Sqlite) caixa_.idEventoErro = 0;
        throw;
    }
}

void CicloProducao::registrarFalha() {
    // Written outside any transaction: the recording's own has been rolled back, so nothing of
    // the box stays but this event.
    try {
        GravarEvento(conexao_, EventoFalha(dadosEvento()));
    } catch (const std::exception& e) {
        estado_->Monitoragem(QStringLiteral("Evento de falha não gravado: ") +
                             QString::fromUtf8(e.what()));
    }
}

}  // namespace esteira::station
