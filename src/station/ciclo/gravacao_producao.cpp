#include "station/ciclo/gravacao_producao.h"

#include <chrono>
#include <stop_token>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/query.h"
#include "db/transaction.h"
#include "host/catalogo_erros.h"
#include "labels/numero_caixa.h"
#include "regional/regional.h"
#include "regional/texto_numerico.h"
#include "station/ciclo/consultas_ciclo.h"
#include "station/ciclo/eventos_producao.h"

namespace esteira::station {

namespace {

const QString kMascaraPadrao = QStringLiteral("00000000");
const QString kSequenciaNumeroCaixa = QStringLiteral("KESTO_PCP.SQ_NUMERO_CAIXA");
// How long a recording whose COMMIT lost its answer waits for the database to learn whether the
// box was kept; past it the box is rejected as in any outage.
constexpr std::chrono::seconds kPrazoConfirmacao{30};

double idPreEtiqueta(const QString& FNumeroCaixa) {
    return regional::TextoParaNumero(FNumeroCaixa, 0);
}

// A separation-lot rejection that keeps the lot's writes: the pre-label was filed into its lot
// (and possibly marked as a sample) before the box was refused.
bool mantemLote(const QString& erro) {
    return erro == host::MensagemErro(host::CodigoErro::Erro0018) ||
           erro == host::MensagemErro(host::CodigoErro::Erro0020);
}

}  // namespace

GravacaoProducao::GravacaoProducao(db::Connection& conexao) : conexao_(conexao) {}

bool GravacaoProducao::CaixaUtilizada(const QString& FNumeroCaixa) {
    db::Query q(consultas::CaixaUtilizada(), conexao_);
    q.bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta(FNumeroCaixa), db::ParamType::Float);
    q.open();
    return !q.isEmpty();
}

bool GravacaoProducao::gravadaSemResposta(double idLote) {
    if (!conexao_.aguardarConexao(std::stop_token{}, kPrazoConfirmacao)) return false;
    db::Query q(consultas::EventoDoLoteEntrada(), conexao_);
    q.bind(QStringLiteral("id_lote_entrada"), idLote, db::ParamType::Float);
    q.open();
    return !q.isEmpty();
}

bool GravacaoProducao::sequenciaExiste(const QString& sequencia) {
    db::Query q(consultas::SequenciaExiste(conexao_.engine(), sequencia), conexao_);
    q.open();
    return q.field(QStringLiteral("existe")).asInteger() == 1;
}

double GravacaoProducao::proximoValor(const QString& sequencia) {
    db::Query q(consultas::ProximoValor(conexao_.engine(), sequencia), conexao_);
    q.open();
    return q.field(QStringLiteral("valor")).asFloat();
}

QString GravacaoProducao::especieMovimento(const QString& tipoMovimento) {
    const std::optional<double> tipo = regional::parseNumber(tipoMovimento);
    if (!tipo) return {};
    db::Query q(consultas::EspecieMovimento(), conexao_);
    q.bind(QStringLiteral("codigo_tipo_movimentacao"), *tipo, db::ParamType::Float);
    q.open();
    return q.isEmpty() ? QString() : q.field(QStringLiteral("CODIGO_ESPECIE")).asString();
}

QString GravacaoProducao::GerarNumeroCaixaLinha(qint64 vLinhaProducao) {
    // Runs inside the recording's transaction, which a failing statement aborts on PostgreSQL:
    // a missing sequence is asked about rather than read, and any other database error raises.
    QString fabrica;
    QVariant empresa;
    db::Query linha(consultas::CodigoFabrica(), conexao_);
    linha.bind(QStringLiteral("id_linha_producao"), double(vLinhaProducao), db::ParamType::Float);
    linha.open();
    if (!linha.isEmpty()) {
        fabrica = linha.field(QStringLiteral("codigo_fabrica")).asString();
        empresa = linha.field(QStringLiteral("codigo_empresa")).value();
    }
    db::Query parametros(consultas::ParametroNumeroEtiqueta(), conexao_);
    parametros.bind(QStringLiteral("codigo_empresa"), empresa, db::ParamType::Float);
    parametros.open();
    if (!sequenciaExiste(kSequenciaNumeroCaixa)) return {};
    const double n = proximoValor(kSequenciaNumeroCaixa);
    QString mascara;
    bool imprimeEmpresa = false;
    if (!parametros.isEmpty()) {
        mascara = parametros.field(QStringLiteral("formato_numero_caixa")).asString();
        const db::Field imprime = parametros.field(QStringLiteral("imprime_empresa"));
        imprimeEmpresa = !imprime.isNull() && imprime.asInteger() == 1;
    }
    QString numero = labels::formatarNumeroPicture(n, mascara.isEmpty() ? kMascaraPadrao : mascara);
    if (imprimeEmpresa) {
        const std::optional<double> codigo = regional::parseNumber(fabrica);
        if (!codigo) return {};
        numero += labels::formatarNumeroPicture(*codigo, QStringLiteral("000"));
    }
    return numero;
}

void GravacaoProducao::VerificaQuantidadeProduzida(const DadosGravacao& d) {
    db::Query q(consultas::QuantidadeProduzida(), conexao_);
    q.bind(QStringLiteral("tipo_unidade_medida"),
           d.tipo_unidade_medida.isEmpty() ? QStringLiteral("U") : d.tipo_unidade_medida,
           db::ParamType::Text);
    q.bind(QStringLiteral("id_item_tabela_pcp"), d.id_item_tabela_pcp, db::ParamType::Float);
    q.bind(QStringLiteral("codigo_produto"), d.FCodigoProduto, db::ParamType::Text);
    q.open();
    if (q.isEmpty()) return;
    const double planejada = q.field(QStringLiteral("quantidade_produzir")).asFloat();
    const db::Field produzida = q.field(QStringLiteral("quantidade_produzida"));
    if (planejada > (produzida.isNull() ? 0.0 : produzida.asFloat())) return;
    db::Query concluir(consultas::ConcluirItem(), conexao_);
    concluir.bind(QStringLiteral("id_item_tabela_pcp"), d.id_item_tabela_pcp, db::ParamType::Float);
    concluir.bind(QStringLiteral("sequencial_produto"), d.sequencial_produto, db::ParamType::Float);
    concluir.execSql();
}

double GravacaoProducao::inserirLoteEntrada(const DadosGravacao& d, ResultadoGravacao& r) {
    const double id = proximoValor(QStringLiteral("kesto_pcp.sq_lote_entrada"));
    r.v_especieMovimento = especieMovimento(d.tipo_movimento);
    r.numeroCaixa = GerarNumeroCaixaLinha(d.vLinhaProducao);

    // An empty movement type is written as null; anything else must be a number.
    QVariant tipoMovimento;
    if (!d.tipo_movimento.trimmed().isEmpty()) {
        const std::optional<double> tipo = regional::parseNumber(d.tipo_movimento);
        if (!tipo)
            throw db::DatabaseError(
                QStringLiteral("Tipo de movimento de produção inválido: %1").arg(d.tipo_movimento));
        tipoMovimento = *tipo;
    }
    db::Query q(consultas::InsereLoteEntrada(conexao_.engine()), conexao_);
    const auto f = [&q](const char* nome, const QVariant& v) {
        q.bind(QString::fromLatin1(nome), v, db::ParamType::Float);
    };
    const auto t = [&q](const char* nome, const QVariant& v) {
        q.bind(QString::fromLatin1(nome), v, db::ParamType::Text);
    };
    const auto dt = [&q](const char* nome, const QVariant& v) {
        q.bind(QString::fromLatin1(nome), v, db::ParamType::DateTime);
    };
    f("id_lote_entrada", id);
    t("numero_caixa", r.numeroCaixa);
    dt("data_producao", d.data_producao);
    f("sequencial_produto", regional::TextoParaNumero(d.FSequencialProduto, 0));
    f("peso", d.Peso_Gravar);
    f("tipo_movimento", tipoMovimento);
    t("especie_movimento", r.v_especieMovimento);
    dt("data_validade", d.data_Validade);
    f("quantidade", regional::TextoParaNumero(d.FPecas, 0));
    f("tipo_embalagem", 1.0);  // packaging type 1; the column is numeric
    f("tara_total", d.p_tara);
    f("reprocessamento", d.reprocessa ? 1.0 : 0.0);
    f("reimpressao", d.reimpressao ? 1.0 : 0.0);
    f("codigo_almoxarifado", d.codigo_almoxarifado);
    f("tara_embalagem", d.tara_embalagem);
    f("tara_caixa", d.peso_embalagem_externa);
    f("id_idioma", d.idioma != 0 ? d.idioma : d.idioma_padrao);
    dt("data_impressa", d.data_impressa);
    t("sexo", d.sexo);
    t("origem", d.Origem);
    t("nome_terminal", d.estacao);
    f("id_tabela_pcp", d.id_tabela_pcp);
    f("id_item_tabela_pcp", d.id_item_tabela_pcp);
    f("id_parametro_lote", d.id_parametro_lote);
    f("id_linha_producao", double(d.vLinhaProducao));
    f("codigo_sif", d.codigo_sif);
    f("id_ordem_venda", d.id_ordem_venda);
    q.bind(QStringLiteral("data_abate"),
           d.data_abate.isNull() ? QVariant() : QVariant(d.data_abate.toDateTime().date()),
           db::ParamType::Date);
    f("peso_padrao_real", d.vPesoPadraoReal);
    f("id_processo", d.vIdProcesso);
    q.execSql();
    return id;
}

ResultadoGravacao GravacaoProducao::Gravar(const DadosGravacao& d, const PassoLote& passoLote,
                                           const std::function<void()>& ultimoPasso) {
    ResultadoGravacao r;
    double idLote = 0;
    bool confirmando = false;  // the COMMIT is on its way
    try {
        db::Transaction transacao(conexao_);
        // Another station recording this pre-label waits here until it has committed, and then
        // finds the box used.
        db::Query bloqueio(consultas::BloquearPreEtiqueta(conexao_.engine()), conexao_);
        bloqueio.bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta(d.FNumeroCaixa),
                      db::ParamType::Float);
        bloqueio.open();
        if (CaixaUtilizada(d.FNumeroCaixa)) {
            transacao.rollback();
            r.vERRO = host::MensagemErro(host::CodigoErro::Erro0005);
            return r;
        }

        // Separation lot and sampling run here, inside this transaction and before the entry
        // lot, so a box is filed into its lot exactly when it is recorded. The step's own
        // rejections ERROR_0018/ERROR_0020 keep its writes (the pre-label stays in its lot):
        // the transaction commits without an entry lot and the reading takes the error path.
        // Any other rejection undoes the step's writes.
        if (passoLote) {
            r.vERRO = passoLote();
            if (!r.vERRO.isEmpty()) {
                if (mantemLote(r.vERRO))
                    transacao.commit();
                else
                    transacao.rollback();
                return r;
            }
        }

        idLote = inserirLoteEntrada(d, r);
        if (d.concluiItemOrdem) VerificaQuantidadeProduzida(d);
        DadosEvento evento;
        evento.vLinhaProducao = d.vLinhaProducao;
        evento.FNumeroCaixa = d.FNumeroCaixa;
        evento.vIdLoteEntrada = idLote;
        evento.data_producao = d.data_producao;
        evento.FRetorno = d.FRetorno;
        evento.numero_op = d.numero_op;
        GravarEvento(conexao_, EventoProducao(evento));
        if (ultimoPasso) ultimoPasso();
        confirmando = true;
        transacao.commit();
        r.vIdLoteEntrada = idLote;
        return r;
    } catch (const db::DatabaseError& e) {
        // The session died with the COMMIT on its way: the server may have kept the unit. Its
        // own production event says so; then the box is recorded, by this station.
        if (confirmando && e.kind() == db::DatabaseError::Kind::ConnectionLost &&
            gravadaSemResposta(idLote)) {
            r.vIdLoteEntrada = idLote;
            return r;
        }
        // Rolled back. A second production event for the pre-label is what the database
        // refuses when another station recorded the box meanwhile.
        if (CaixaUtilizada(d.FNumeroCaixa)) {
            ResultadoGravacao usada;
            usada.vERRO = host::MensagemErro(host::CodigoErro::Erro0005);
            return usada;
        }
        throw;
    }
}

}  // namespace esteira::station
