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
    if (vERRO.isEmpty()) vERRO = host::MensagemErro(codigo);
}

void CicloProducao::LimparDadosLeitura(const LeituraLinha& leitura) {
    regras_ = leitura.regras;
    FRetorno = leitura.FRetorno;
    vERRO = leitura.vERRO;
    // The line is the one this reading's pre-label names, never the previous box's.
    vLinhaProducao = leitura.vLinhaProducao;
    FCodigoProduto.clear();
    FNumeroCaixa.clear();
    FPecas.clear();
    Peso_Gravar = 0;
    codigo_empresa = 0;
    linha_ = Registro();
    vPesoPadraoReal = 0;
    vIdLoteEntrada = 0;
    idEventoErro_ = 0;
    numeroCaixa_.clear();
    v_especieMovimento.clear();
    ordem_.numero_op.clear();
    ordem_.data_producao = QVariant();
}

RespostaLeitura CicloProducao::processar(const LeituraLinha& leitura) {
    LimparDadosLeitura(leitura);
    estado_->Monitoragem(QStringLiteral("Leitura: ") + FRetorno);
    if (leitura.falha) {
        registrarFalha();
        std::rethrow_exception(leitura.falha);
    }
    try {
        gravarPendentes();
        if (estacao_.isEmpty()) estacao_ = host::NomeTerminal();
        Q_Agora.close();
        Q_Agora.open();
        agora_ = Q_Agora.field(QStringLiteral("agora")).asDateTime();
        if (vERRO.isEmpty()) verificar();
        if (vERRO.isEmpty()) gravar();
        if (vERRO.isEmpty()) {
            estado_->Monitoragem(QStringLiteral("Caixa %1 gravada: lote de entrada %2")
                                     .arg(numeroCaixa_, QString::number(qint64(vIdLoteEntrada))));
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
    if (vERRO.isEmpty()) vERRO = host::MensagemErroBancoInacessivel();
    // The pre-label as far as the reading gives it (the lookup may not have run).
    if (FNumeroCaixa.isEmpty()) FNumeroCaixa = FRetorno.mid(9, 10);
    estado_->Monitoragem(QStringLiteral("Leitura rejeitada, banco de dados inacessível (") +
                         motivo + QStringLiteral("): ") + vERRO);
    ValoresEvento evento = EventoErro(dadosEvento());
    evento.id_producao_automatica = idEventoErro_;
    guardarPendente(evento);
    RespostaLeitura r = RespostaLeitura::rejeitada(vERRO);
    r.bancoInacessivel = true;
    return r;
}

void CicloProducao::guardarPendente(const ValoresEvento& evento) {
    if (!estado_->eventosPendentes.guardar(evento))
        estado_->Monitoragem(
            QStringLiteral("Evento não guardado, já há %1 eventos aguardando o banco de dados: ")
                .arg(estado_->eventosPendentes.quantidade()) +
            FRetorno);
}

void CicloProducao::verificar() {
    // Product code.
    const std::optional<qint64> produto = inteiro(FRetorno.mid(0, 9));
    FCodigoProduto = produto ? QString::number(*produto) : QString();
    if (FCodigoProduto.isEmpty() || FCodigoProduto == u"0") {
        definirErro(int(host::CodigoErro::Erro0001));
        return;
    }
    // Pre-label identifier.
    FNumeroCaixa = FRetorno.mid(9, 10);
    const std::optional<qint64> idPre = inteiro(FNumeroCaixa);
    if (FNumeroCaixa.isEmpty() || FNumeroCaixa == u"0000000000" || !idPre || *idPre == 0) {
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
    QString FPeso = FRetorno.mid(25);
    FPeso.remove(FPeso.indexOf(u'g'), FPeso.indexOf(u'g') < 0 ? 0 : 1);
    if (vERRO.isEmpty()) {
        const std::optional<double> gramas = regional::parseNumber(FPeso);
        Peso_Gravar = gramas ? ArredondarKg(*gramas / 1000.0) : 0;
        if (Peso_Gravar <= 0) definirErro(int(host::CodigoErro::Erro0002));
    }
    // Pieces.
    FPecas = FRetorno.mid(22, 2);
    if (vERRO.isEmpty()) {
        if ((regras_.exigePecas && (FPecas.isEmpty() || FPecas == u"00")) || !inteiro(FPecas))
            definirErro(int(host::CodigoErro::Erro0010));
    }
    if (!vERRO.isEmpty()) return;

    definirContextoLinha();
    if (!vERRO.isEmpty()) return;
    verificarLimites();
    if (!vERRO.isEmpty()) return;
    verificarSaldoPecas();
}

// Also after ERROR_0005: the used box's event then names its line. Only the line check waits for
// an empty error.
void CicloProducao::verificarPreEtiqueta() {
    Q_PreEtiqueta.close();
    Q_PreEtiqueta.bind(QStringLiteral("id_pre_etiqueta"),
                       regional::TextoParaNumero(FNumeroCaixa, 0), db::ParamType::Float);
    Q_PreEtiqueta.open();
    if (Q_PreEtiqueta.isEmpty()) {
        vLinhaProducao = 0;
        definirErro(int(host::CodigoErro::Erro0004));
        return;
    }
    vLinhaProducao = Q_PreEtiqueta.field(QStringLiteral("id_linha_producao")).asInteger();
    codigo_empresa = Q_PreEtiqueta.field(QStringLiteral("codigo_empresa")).asFloat();

    if (vERRO.isEmpty()) {
        Q_LinhaProducao.close();
        Q_LinhaProducao.bind(QStringLiteral("id_linha_producao"), double(vLinhaProducao),
                             db::ParamType::Float);
        Q_LinhaProducao.open();
        if (Q_LinhaProducao.isEmpty())
            definirErro(int(host::CodigoErro::Erro0014));
        else
            linha_ = Registro::daLinhaAtual(Q_LinhaProducao);
    }
    // An uncollected sample is reported even for a refused line.
    const bool amostra = Q_PreEtiqueta.field(QStringLiteral("amostra")).asString() == u"S" &&
                         Q_PreEtiqueta.field(QStringLiteral("data_coleta_amostra")).isNull();
    if (amostra && (vERRO.isEmpty() || vERRO == host::MensagemErro(host::CodigoErro::Erro0014)))
        vERRO = host::MensagemErro(host::CodigoErro::Erro0018);
}

Registro CicloProducao::processoAtual() const {
    const QList<Registro> processos = estado_->processos();
    return processos.isEmpty() ? Registro() : processos.first();
}

void CicloProducao::definirContextoLinha() {
    Operacao = linha_.campo(QStringLiteral("tipo_processo")).asString();
    v_origem = Operacao;
    if (Operacao == u"D")
        Origem = QStringLiteral("P");
    else if (Operacao == u"E" || Operacao == u"M" || Operacao == u"I" || Operacao == u"T")
        Origem = Operacao;

    const Registro processo = processoAtual();
    PedidoOrdem pedido;
    pedido.codigoProduto = FCodigoProduto;
    pedido.agora = agora_;
    pedido.codigo_empresa = codigo_empresa;
    pedido.vLinhaProducao = vLinhaProducao;
    pedido.Origem = Origem;
    pedido.v_origem = v_origem;
    pedido.DESATIVAR_CONTROLE_PC_PRODUZ =
        int(linha_.campo(QStringLiteral("DESATIVAR_CONTROLE_PC_PRODUZ")).asFloat());
    pedido.id_processo =
        processo.vazio() ? 0.0 : processo.campo(QStringLiteral("ID_PROCESSO")).asFloat();
    pedido.FPecas = FPecas;
    ordem_ = buscaOrdem_.CarregarProdutoOrdem(pedido);
    if (vERRO.isEmpty()) vERRO = ordem_.vERRO;

    // Warehouse: the process's, else the line's; a line without one takes the chosen order
    // item's (read after this reading's lookup, never the previous box's).
    const double doProcesso =
        processo.vazio() ? 0.0 : processo.campo(QStringLiteral("CODIGO_ALMOXARIFADO")).asFloat();
    const db::Field daLinha = linha_.campo(QStringLiteral("codigo_almoxarifado_producao"));
    if (doProcesso > 0)
        codigo_almoxarifado = doProcesso;
    else if (!daLinha.isNull())
        codigo_almoxarifado = daLinha.asFloat();
    else if (!ordem_.ordem.vazio())
        codigo_almoxarifado = ordem_.ordem.campo(QStringLiteral("codigo_almoxarifado")).asFloat();
    else
        codigo_almoxarifado = 0;
}

void CicloProducao::verificarLimites() {
    const double pecas = double(inteiro(FPecas).value_or(0));
    if (pecas < ordem_.peca_minima) {
        definirErro(int(host::CodigoErro::Erro0011));
        return;
    }
    if (pecas > ordem_.peca_maxima) {
        definirErro(int(host::CodigoErro::Erro0012));
        return;
    }
    Peso_Gravar = ArredondarKg(Peso_Gravar - ordem_.p_tara);
    const Registro& d = ordem_.detalhes;
    const bool pesoPadrao = d.campo(QStringLiteral("permite_peso_padrao")).asFloat() == 1 &&
                            d.campo(QStringLiteral("tipo_peso_padrao")).asString() == u"V";
    if (pesoPadrao) {
        const double nominal = ArredondarKg(d.campo(QStringLiteral("peso_liquido")).asFloat());
        vPesoPadraoReal = Peso_Gravar;
        const double pesopadraoMinimo = ArredondarKg(
            nominal - d.campo(QStringLiteral("variacao_peso_padrao_minimo")).asFloat());
        const double pesopadraoMaximo = ArredondarKg(
            nominal + d.campo(QStringLiteral("variacao_peso_padrao_maximo")).asFloat());
        if (pesopadraoMinimo <= Peso_Gravar && Peso_Gravar <= pesopadraoMaximo)
            Peso_Gravar = nominal;
        else
            definirErro(int(host::CodigoErro::Erro0015));
        return;
    }
    if (Peso_Gravar < ordem_.peso_minimo)
        definirErro(int(host::CodigoErro::Erro0008));
    else if (Peso_Gravar > ordem_.peso_maximo)
        definirErro(int(host::CodigoErro::Erro0009));
}

void CicloProducao::verificarSaldoPecas() {
    if (!ordem_.utilizaControlePC || FCodigoProduto.trimmed().isEmpty()) return;
    Q_ValidarEtiqueta.close();
    Q_ValidarEtiqueta.bind(QStringLiteral("ID_ITEM_TABELA_PCP"),
                           ValorCampo(ordem_.detalhes.campo(QStringLiteral("id_item_tabela_pcp"))),
                           db::ParamType::Float);
    Q_ValidarEtiqueta.bind(QStringLiteral("CODIGO_PRODUTO"), FCodigoProduto.trimmed(),
                           db::ParamType::Text);
    Q_ValidarEtiqueta.open();
    if (Q_ValidarEtiqueta.isEmpty()) return;
    const double restante =
        Q_ValidarEtiqueta.field(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
    if (double(inteiro(FPecas).value_or(0)) > restante)
        definirErro(int(host::CodigoErro::Erro0017));
}

DadosGravacao CicloProducao::dadosGravacao() const {
    DadosGravacao g;
    g.concluiItemOrdem = regras_.concluiItemOrdem;
    g.vLinhaProducao = vLinhaProducao;
    g.FNumeroCaixa = FNumeroCaixa;
    g.FCodigoProduto = FCodigoProduto;
    g.FSequencialProduto = ordem_.FSequencialProduto;
    g.FPecas = FPecas;
    g.FRetorno = FRetorno;
    g.numero_op = ordem_.numero_op;
    g.Peso_Gravar = Peso_Gravar;
    g.p_tara = ordem_.p_tara;
    g.vPesoPadraoReal = vPesoPadraoReal;
    g.vIdProcesso = ordem_.vIdProcesso;
    g.codigo_almoxarifado = codigo_almoxarifado;
    g.tara_embalagem = ordem_.tara_embalagem;
    g.peso_embalagem_externa = ordem_.peso_embalagem_externa;
    g.data_producao = ordem_.data_producao;
    g.data_Validade = ordem_.data_Validade;
    g.data_abate = ordem_.data_abate;
    g.data_impressa = ordem_.data_impressa;
    g.sexo = ordem_.sexo;
    g.Origem = Origem;
    g.estacao = estacao_;
    g.tipo_movimento = ordem_.tipo_movimento;
    const Registro& p = ordem_.parametros;
    g.codigo_sif = p.vazio() ? QVariant() : ValorCampo(p.campo(QStringLiteral("sif")));
    g.idioma = idioma;
    g.idioma_padrao = ordem_.idioma_padrao;
    const Registro& d = ordem_.detalhes;
    g.id_tabela_pcp = ValorCampo(d.campo(QStringLiteral("id_tabela_pcp")));
    g.id_item_tabela_pcp = ValorCampo(d.campo(QStringLiteral("id_item_tabela_pcp")));
    g.id_parametro_lote = ordem_.parametro_lote;
    g.id_ordem_venda = ValorCampo(d.campo(QStringLiteral("id_ordem_venda")));
    g.sequencial_produto = ValorCampo(d.campo(QStringLiteral("sequencial_produto")));
    g.tipo_unidade_medida = d.campo(QStringLiteral("tipo_unidade_medida")).asString();
    return g;
}

LeituraLote CicloProducao::leituraLote() const {
    const Registro& d = ordem_.detalhes;
    LeituraLote l;
    l.idPreEtiqueta = FNumeroCaixa.toLongLong();
    l.sequencialProduto = d.campo(QStringLiteral("sequencial_produto")).asFloat();
    l.codigoProduto = FCodigoProduto;
    l.idTabelaPcp = ordem_.numero_op.toDouble();
    l.idItemTabelaPcp = d.campo(QStringLiteral("id_item_tabela_pcp")).asFloat();
    l.codigoEmpresa = codigo_empresa;
    l.idLinhaProducao = vLinhaProducao;
    l.dataProducao = ordem_.data_producao.toDateTime().date();
    l.agora = agora_;
    l.pesoLiquido = Peso_Gravar;
    l.tara = ordem_.p_tara;
    l.pecas = FPecas;
    return l;
}

DadosEvento CicloProducao::dadosEvento() const {
    DadosEvento e;
    e.vLinhaProducao = vLinhaProducao;
    // The controller that reported the box belongs to the line the station runs.
    const Registro estacao = estado_->linhaAtual();
    e.vLinhaEstacao =
        estacao.vazio() ? 0 : estacao.campo(QStringLiteral("id_linha_producao")).asInteger();
    e.FNumeroCaixa = FNumeroCaixa;
    e.vIdLoteEntrada = vIdLoteEntrada;
    e.data_producao = ordem_.data_producao;
    e.FRetorno = FRetorno;
    e.vERRO = vERRO;
    e.numero_op = ordem_.numero_op;
    return e;
}

ContextoEtiqueta CicloProducao::contextoEtiqueta() const {
    ContextoEtiqueta c;
    c.estado = estado_;
    c.ordem = &ordem_;
    c.linha = linha_;
    c.processo = processoAtual();
    c.estacao = estacao_;
    c.FCodigoProduto = FCodigoProduto;
    c.FNumeroCaixa = FNumeroCaixa;
    c.FRetorno = FRetorno;
    c.Operacao = Operacao;
    c.v_origem = v_origem;
    c.Origem = Origem;
    c.v_especieMovimento = v_especieMovimento;
    c.Peso_Gravar = Peso_Gravar;
    c.vPesoPadraoReal = vPesoPadraoReal;
    c.vLinhaProducao = vLinhaProducao;
    c.utiliza_rendimento = utiliza_rendimento;
    c.idioma = idioma;
    return c;
}

void CicloProducao::gravar() {
    std::optional<double> layout;
    const ResultadoGravacao r = gravacao_.Gravar(
        dadosGravacao(), [this] { return loteSeparacao_.executar(leituraLote()); },
        [&] { layout = MarcarUsoLayoutCaixa(contextoEtiqueta(), conexao_); });
    vIdLoteEntrada = r.vIdLoteEntrada;
    numeroCaixa_ = r.numeroCaixa;
    v_especieMovimento = r.v_especieMovimento;
    if (!r.vERRO.isEmpty()) {
        vERRO = r.vERRO;
        return;
    }
    // The box is recorded (committed): a label that cannot be asked for leaves it recorded.
    const QString erroEtiqueta = ImprimirEtiquetaCaixa(contextoEtiqueta(), 1, numeroCaixa_, layout);
    if (erroEtiqueta.isEmpty()) return;
    vERRO = erroEtiqueta;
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
    estado_->Monitoragem(QStringLiteral("Leitura rejeitada: ") + vERRO);
    const double evento = gravarEventoErro();
    // The error label is the reading's line's; a reading rejected before its line was known
    // (no pre-label read, an unknown one, a garbled message) takes the line the station runs,
    // so the operator finds every rejected box labelled. A failed error label is ignored: the
    // box is already rejected.
    ContextoEtiqueta c = contextoEtiqueta();
    if (vLinhaProducao == 0) {
        c.linha = estado_->linhaAtual();
        c.vLinhaProducao =
            c.linha.vazio() ? 0 : c.linha.campo(QStringLiteral("id_linha_producao")).asInteger();
    }
    if (LinhaImprimeEtiquetaErro(c))
        ImpressaoErro(c, 1, QString::number(qint64(evento)), ordem_.idioma_padrao);
    return RespostaLeitura::rejeitada(vERRO);
}

double CicloProducao::gravarEventoErro() {
    ValoresEvento valores = EventoErro(dadosEvento());
    try {
        // Numbered and written in one unit: one commit. Numbered first: an insert whose answer
        // is lost is kept with this number, never written twice.
        db::Transaction unidade(conexao_);
        idEventoErro_ = ProximoIdEvento(conexao_);
        valores.id_producao_automatica = idEventoErro_;
        const double evento = GravarEvento(conexao_, valores);
        unidade.commit();
        return evento;
    } catch (const db::DatabaseError&) {
        // PostgreSQL's sequences keep a number drawn in a unit that is undone, so it stays this
        // reading's; the embedded engine gives it back with the unit (whose end it always knows),
        // and the kept event draws a new one.
        if (conexao_.engine() == db::Engine::Sqlite) idEventoErro_ = 0;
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
