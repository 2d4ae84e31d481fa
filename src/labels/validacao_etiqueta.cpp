/*
 * Decides whether a label may go ahead by running a chain of checks, most of them backed by a
 * query on the caller's connection. Each check returns an empty Falha when it passes, and
 * ValidarEtiqueta skips the remaining ones as soon as one is filled. The checks differ in what a
 * database error means: some refuse the label with the error text, some treat the record as
 * missing, and some log the error and let the label pass. The queries only read; completing a
 * generic order's item is left to the caller through a flag in the result.
 */
#include "labels/validacao_etiqueta.h"

#include <QLoggingCategory>

#include "db/connection.h"
#include "db/query.h"
#include "host/canal_operador.h"
#include "labels/pecas_restantes.h"
#include "regional/regional.h"

namespace esteira::labels {

namespace {

Q_LOGGING_CATEGORY(lcValidacao, "esteira.labels.validacao")

using db::ParamType;
using Falha = std::optional<FalhaValidacao>;

const QChar kQuebra = u'\r';

// Prepares a key for a Float parameter: null stays null, text such as "1234" becomes 1234.0, and a
// value that does not convert is passed on unchanged rather than turned into 0.
QVariant numero(const QVariant& valor) {
    if (valor.isNull()) return {};
    bool ok = false;
    const double v = valor.toDouble(&ok);
    return ok ? QVariant(v) : valor;
}

// A value written into a message: numbers in their shortest form, anything else as text.
QString texto(const QVariant& valor) {
    // An invalid variant does not convert to a number, so it comes out as empty text.
    bool ok = false;
    const double v = valor.toDouble(&ok);
    return ok ? regional::formatNumber(v) : valor.toString();
}

QString texto(double valor) {
    return regional::formatNumber(valor);
}

// Compares the pieces asked for with what the raw material still allows. With 80 pieces remaining,
// a request for 80 passes and one for 100 is refused with both numbers in the message. A failed
// query also refuses the label.
Falha pecasRastreabilidade(db::Connection& conexao, const TEtiqueta& e) {
    double restante = 0;
    try {
        db::Query consulta(ConsultaPecasRestantes(), conexao);
        consulta.bind(QStringLiteral("CODIGO_PRODUTO"), e.codigoProduto, ParamType::Text);
        consulta.bind(QStringLiteral("ID_ITEM_TABELA_PCP"), numero(e.idItemTabelaPcp),
                      ParamType::Float);
        consulta.open();
        // Without a row the remainder stays 0, so any positive piece count is refused.
        if (!consulta.isEmpty()) restante = consulta.field(0).asFloat();
    } catch (const std::exception& erro) {
        // The operator must learn why the box is held back.
        return FalhaValidacao{host::MensagemExcecao(erro), 12};
    }
    if (restante >= e.qtdPC) return {};
    return FalhaValidacao{
        QStringLiteral("Rastreabilidade Ativada para esta OP!") + kQuebra + kQuebra +
            QStringLiteral("Quantidade de Peças informada (") + QString::number(e.qtdPC) +
            QStringLiteral(") ultrapassou a quantidade restante possível(") + texto(restante) +
            QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!"),
        18};
}

// One key looked up in a table; false when missing or unreadable.
bool existe(db::Connection& conexao, const QString& sql, const QVariant& chave) {
    try {
        db::Query consulta(sql, conexao);
        consulta.bind(QStringLiteral("chave"), numero(chave), ParamType::Float);
        consulta.open();
        // A row whose first column is null counts as missing, just like no row.
        return !consulta.isEmpty() && !consulta.field(0).isNull();
    } catch (const std::exception& erro) {
        // The caller cannot tell a failed query from a missing record: grupoOrdem then reports the
        // order or lot as not given, and the real cause is found only in the log.
        qCInfo(lcValidacao) << "consulta de cadastro falhou:" << host::MensagemExcecao(erro);
        return false;
    }
}

// Looks at the state of the order's item for this product. Status is judged before quantity, so a
// paused item that already has production is reported as paused. A database error refuses the
// label with its own text.
Falha situacaoItem(db::Connection& conexao, const TEtiqueta& e) {
    try {
        db::Query item(QStringLiteral("SELECT i.situacao, i.quantidade_produzida FROM "
                                      "kesto_pcp.item_tabela_pcp i, kesto_ven.produto p WHERE "
                                      "i.sequencial_produto = p.sequencial_produto AND "
                                      "i.id_item_tabela_pcp = :id_item_tabela_pcp AND "
                                      "p.codigo_produto = :codigo_produto"),
                       conexao);
        item.bind(QStringLiteral("id_item_tabela_pcp"), numero(e.idItemTabelaPcp),
                  ParamType::Float);
        item.bind(QStringLiteral("codigo_produto"), e.codigoProduto, ParamType::Text);
        item.open();
        // The join needs both the item id and the product code to match; when no such pair exists
        // there is nothing to object to and the check passes.
        if (item.isEmpty()) return {};
        const QString situacao = item.field(QStringLiteral("situacao")).asString();
        if (situacao == QLatin1String("P"))
            return FalhaValidacao{QStringLiteral("Item em Pausa!"), 35};
        if (situacao == QLatin1String("C"))
            return FalhaValidacao{QStringLiteral("Item já concluído!"), 35};
        // Any status other than P and C gets here, where a produced quantity above zero blocks the
        // label.
        if (item.field(QStringLiteral("quantidade_produzida")).asFloat() > 0)
            return FalhaValidacao{
                QStringLiteral("Operação não permitida! Já existe lançamento de produção manual "
                               "para este produto ") +
                    e.codigoProduto + QStringLiteral(" e OP ") + texto(e.idTabelaPcp) +
                    QStringLiteral(" !"),
                18};
        return {};
    } catch (const std::exception& erro) {
        return FalhaValidacao{host::MensagemExcecao(erro), 12};
    }
}

// Requires a description of the product in the label's language. `cadastrado` starts as false and
// only a successful read can set it, so a failed query ends in the same refusal as a missing
// description, with the cause in the log.
Falha idiomaProduto(db::Connection& conexao, const TEtiqueta& e) {
    bool cadastrado = false;
    try {
        db::Query idioma(QStringLiteral("SELECT DESCRICAO FROM KESTO_VEN.PRODUTO_PCP WHERE "
                                        "SEQUENCIAL_PRODUTO = :sequencial_produto AND ID_IDIOMA "
                                        "= :id_idioma"),
                         conexao);
        idioma.bind(QStringLiteral("sequencial_produto"), e.sequencialProduto, ParamType::Float);
        idioma.bind(QStringLiteral("id_idioma"), numero(e.idIdioma), ParamType::Float);
        idioma.open();
        // A row with a null description does not count as registered.
        cadastrado = !idioma.isEmpty() && !idioma.field(0).isNull();
    } catch (const std::exception& erro) {
        qCInfo(lcValidacao) << "idioma do produto não lido:" << host::MensagemExcecao(erro);
    }
    if (cadastrado) return {};
    return FalhaValidacao{QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20};
}

// The order, product, pieces and weights of lines other than type "T".
Falha grupoOrdem(db::Connection& conexao, const TEtiqueta& e) {
    // Both lookups run before either result is judged, so a label lacking order and lot is told
    // about the order first.
    const bool ordem = existe(conexao,
                              QStringLiteral("SELECT ID_TABELA_PCP FROM KESTO_PCP.TABELA_PCP "
                                             "WHERE ID_TABELA_PCP = :chave"),
                              e.idTabelaPcp);
    const bool lote = existe(conexao,
                             QStringLiteral("SELECT Numero_Lote FROM KESTO_PCP.PARAMETRO_LOTE "
                                            "WHERE Numero_Lote = :chave"),
                             e.numeroLote);
    if (!ordem)
        return FalhaValidacao{QStringLiteral("Ordem de Produção não informada!") + kQuebra +
                                  QStringLiteral("É necessário Informar!"),
                              24};
    if (!lote) return FalhaValidacao{QStringLiteral("Informe o Lote!"), 35};
    // Trimming makes a code of nothing but blanks count as missing.
    if (e.codigoProduto.trimmed().isEmpty())
        return FalhaValidacao{QStringLiteral("Informe o Produto!"), 35};
    if (e.qtdPC == 0) return FalhaValidacao{QStringLiteral("Informe a Quantidade de Peças!"), 35};
    // Zero tare is accepted; only a value below it is refused.
    if (e.validaTara && e.tara < 0)
        return FalhaValidacao{QStringLiteral("Tara inválida, não pode ser negativa!"), 30};
    if (e.validaPeso && e.pesoLiquido == 0)
        return FalhaValidacao{
            QStringLiteral("Peso inválido!") + kQuebra + QStringLiteral("Peso 0(zerado)!"), 30};
    // The minimum itself is allowed: with a minimum of 50 pieces, 50 passes and 49 is refused. The
    // maximum below is inclusive in the same way.
    if (e.validaQtdMinima && e.qtdPC < e.qtdPcMinima)
        return FalhaValidacao{QStringLiteral("Quantidade inferior à quantidade mínima exigida "
                                             "para cada caixa!") +
                                  kQuebra + QStringLiteral("( Mínimo: ") +
                                  QString::number(e.qtdPcMinima) + QStringLiteral(" )"),
                              20};
    if (e.validaQtdMaxima && e.qtdPC > e.qtdPcMaxima)
        return FalhaValidacao{QStringLiteral("Quantidade superior à quantidade máxima permitida "
                                             "para cada caixa! ( Máximo: ") +
                                  QString::number(e.qtdPcMaxima) + QStringLiteral(" )"),
                              20};
    // An empty optional tests false, so a passed check falls through to the next one while a
    // failure is returned at once.
    if (Falha falha = situacaoItem(conexao, e)) return falha;
    if (e.validaIdiomaProduto)
        if (Falha falha = idiomaProduto(conexao, e)) return falha;
    // Both limits are allowed weights: between 9.5 and 10.5, a net weight of 10.5 passes and
    // 10.501 is refused. The message shows the limits with three decimals so that such small
    // differences stay visible.
    if (e.validaPesoMinimoMaximo && (e.pesoLiquido > e.pesoMaximo || e.pesoLiquido < e.pesoMinimo))
        return FalhaValidacao{QStringLiteral("Peso inválido!") + kQuebra +
                                  QStringLiteral("Deve estar entre ") +
                                  regional::formatNumber(e.pesoMinimo, QStringLiteral("0.000")) +
                                  QStringLiteral(" Kg e ") +
                                  regional::formatNumber(e.pesoMaximo, QStringLiteral("0.000")) +
                                  QStringLiteral(" Kg"),
                              23};
    return {};
}

// Limits how far ahead the production date may lie. The days allowed come from the materials
// parameters of the company that owns the product's warehouse; a null parameter is read as 0,
// which permits today at the latest.
Falha estoqueFuturo(db::Connection& conexao, const TEtiqueta& e, const QDateTime& hoje) {
    try {
        db::Query dias(
            QStringLiteral("SELECT COALESCE(dias_futuros_estoque, 0) dias_futuros_estoque FROM "
                           "kesto_ven.produto pr, kesto_mat.almoxarifado a, "
                           "kesto_mat.parametro_materiais p WHERE p.codigo_empresa = "
                           "a.codigo_empresa AND a.codigo_almoxarifado = pr.codigo_almoxarifado "
                           "AND pr.codigo_produto = :codigo_produto"),
            conexao);
        dias.bind(QStringLiteral("codigo_produto"), e.codigoProduto, ParamType::Text);
        dias.open();
        // A product that cannot be followed through warehouse and company to a parameter row has
        // no limit.
        if (dias.isEmpty()) return {};
        // Whole days are counted, without the time of day: on 10 March with 5 days allowed, 15
        // March passes and 16 March is refused.
        const QDate limite = hoje.date().addDays(dias.field(0).asInteger());
        if (e.dataProducao.date() <= limite) return {};
        return FalhaValidacao{
            QStringLiteral("Data de Produção(") + regional::formatDate(e.dataProducao.date()) +
                QStringLiteral(") inválida!!") + kQuebra +
                QStringLiteral("A maior data possível setada nos parâmetros de Materiais "
                               "(parâmetro \"Dias Futuro Estoque\") é ") +
                regional::formatDate(limite) + u'.' + kQuebra +
                QStringLiteral("Altere o parâmetro ou modifique a data de produção na Ordem de "
                               "Produção."),
            20};
    } catch (const std::exception& erro) {
        // An unreadable limit does not hold the label back; the error is only logged.
        qCInfo(lcValidacao) << "estoque futuro não lido:" << host::MensagemExcecao(erro);
        return {};
    }
}

// Asks a database function for the order's status and accepts only "Iniciada". Any other text, or
// no row, falls through to the refusal at the end, whereas a query that throws lets the label
// pass.
Falha ordemIniciada(db::Connection& conexao, const TEtiqueta& e) {
    try {
        db::Query situacao(QStringLiteral("SELECT substr(kesto_pcp_pkg_historico_horas_tabela_"
                                          "pcp_situacao_tabela_pcp(:id_tabela_pcp), 1, 30) "
                                          "situacao FROM dual"),
                           conexao);
        situacao.bind(QStringLiteral("id_tabela_pcp"), numero(e.idTabelaPcp), ParamType::Float);
        situacao.open();
        // The comparison is exact and case-sensitive, so it depends on the spelling the database
        // function returns.
        if (!situacao.isEmpty() && situacao.field(0).asString() == QLatin1String("Iniciada"))
            return {};
    } catch (const std::exception& erro) {
        qCInfo(lcValidacao) << "situação da OP não lida:" << host::MensagemExcecao(erro);
        return {};
    }
    return FalhaValidacao{
        QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25};
}

// Looks for at least one complete chain from the product through its group and family to a raw
// material that is itself linked to a product. The joins are all inner ones, so a gap at any link
// gives no row and refuses the label. A failed query is logged and lets it pass.
Falha parametroRendimento(db::Connection& conexao, const TEtiqueta& e) {
    try {
        db::Query rendimento(
            QStringLiteral(
                "SELECT 1 FROM kesto_ven.produto p, kesto_pcp.grupo g, kesto_pcp.familia f, "
                "kesto_pcp.familia_materia_prima mp, kesto_mat.material m, kesto_ven.produto pmp "
                "WHERE p.sequencial_produto = :sequencial_produto AND p.id_grupo = g.id_grupo "
                "AND g.id_familia = f.id_familia AND f.id_familia = mp.id_familia AND "
                "mp.codigo_material = m.codigo_material AND m.codigo_material = "
                "pmp.codigo_material"),
            conexao);
        rendimento.bind(QStringLiteral("sequencial_produto"), e.sequencialProduto,
                        ParamType::Float);
        rendimento.open();
        if (!rendimento.isEmpty()) return {};
    } catch (const std::exception& erro) {
        qCInfo(lcValidacao) << "rendimento não lido:" << host::MensagemExcecao(erro);
        return {};
    }
    return FalhaValidacao{QStringLiteral("Rendimento ativado!!!") + kQuebra +
                              QStringLiteral("Produto ") + e.codigoProduto.trimmed() +
                              QStringLiteral(" não possui \"parâmetro de rendimento\" "
                                             "cadastrado.") +
                              kQuebra + QStringLiteral("Processo abortado!"),
                          25};
}

// Refuses a label whose net weight exceeds what is left of the received raw material. With 1000 kg
// received and 900 kg produced, the balance is 100 kg: a label of 100 kg passes and one of 120 kg
// is refused.
Falha saldoRastreio(db::Connection& conexao, const TEtiqueta& e) {
    TRastreioOrigem b;
    try {
        b = ConsultarSaldoRastreio(conexao, e.idRastreioOrigem);
    } catch (const std::exception& erro) {
        // Without its balance the raw material cannot be vouched for.
        return FalhaValidacao{host::MensagemExcecao(erro), 12};
    }
    // Only products measured in KG, in either letter case, are held to the balance. An unknown or
    // ignored item comes back without a unit, so it passes here too.
    if (!(e.pesoLiquido > b.saldoProduzir) || b.unidadeMedida.toUpper() != QLatin1String("KG"))
        return {};
    const QString formato = QStringLiteral("#####0.00");
    return FalhaValidacao{
        QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ") +
            regional::formatNumber(b.pesoRecepcionado, formato) +
            QStringLiteral(" Kg, Quantidade Produzida ") +
            regional::formatNumber(b.pesoProduzido, formato) +
            QStringLiteral(" Kg. Ordem de Recebimento ") + texto(b.idOrdemRecebimento) +
            QStringLiteral(" de ") + regional::formatDate(b.dataRecebimento.date()) +
            QStringLiteral(" ID. Rastreio: ") + texto(b.idRastreioOrigem),
        18};
}

}  // namespace

// A lot linked to a reception item adds to the received weight. A lot without that link adds to
// the produced weight if it has an order and is not a return; other lots count in neither sum.
// Errors are not caught here, so callers must be ready for exceptions.
TRastreioOrigem ConsultarSaldoRastreio(db::Connection& conexao, const QVariant& idRastreio) {
    // Lots are joined outside the item, so an item nothing was made of yet still has a row.
    db::Query saldo(
        QStringLiteral(
            "SELECT r.id_recepcao_produto id_ordemRecebimento, i.id_recepcao_item_rastreado, "
            "r.data_recepcao, COALESCE(SUM(CASE WHEN l.id_item_recepcao_produto IS NOT NULL "
            "THEN l.peso END), 0) Recepcionado, COALESCE(SUM(CASE WHEN "
            "l.id_item_recepcao_produto IS NULL AND l.id_tabela_pcp IS NOT NULL AND "
            "l.id_item_lote_devolucao IS NULL THEN l.peso END), 0) Produzido, "
            "pr.codigo_unidade_medida FROM kesto_pcp.recepcao_item_rastreado i JOIN "
            "kesto_ven.recepcao_produto r ON r.id_recepcao_produto = i.id_recepcao_produto "
            "JOIN kesto_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto LEFT "
            "JOIN kesto_pcp.lote_entrada l ON l.id_rastreio_origem = "
            "i.id_recepcao_item_rastreado WHERE COALESCE(i.ignorar_recepcao, 0) = 0 AND "
            "i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado GROUP BY "
            "r.id_recepcao_produto, i.id_recepcao_item_rastreado, r.data_recepcao, "
            "pr.codigo_unidade_medida"),
        conexao);
    saldo.bind(QStringLiteral("id_recepcao_item_rastreado"), numero(idRastreio), ParamType::Float);
    saldo.open();
    TRastreioOrigem b;
    if (saldo.isEmpty()) return b;
    // Columns are read by position, so these indexes must follow any change in the order of the
    // SELECT list.
    b.idOrdemRecebimento = saldo.field(0).asFloat();
    b.idRastreioOrigem = saldo.field(1).asFloat();
    b.dataRecebimento = saldo.field(2).asDateTime();
    b.pesoRecepcionado = saldo.field(3).asFloat();
    b.pesoProduzido = saldo.field(4).asFloat();
    // Received lots of 600 and 400 with 250 produced leave 750. The result goes below zero when
    // more was produced than received.
    b.saldoProduzir = b.pesoRecepcionado - b.pesoProduzido;
    b.unidadeMedida = saldo.field(5).asString();
    return b;
}

// Runs the checks in sequence and returns the first failure. Each step is guarded by `!falha`, so
// a new check needs the same guard or it would overwrite an earlier message, and its place in the
// sequence decides which problem the operator sees first.
ResultadoValidacao ValidarEtiqueta(db::Connection& conexao, const TEtiqueta& e,
                                   const QDateTime& hoje) {
    ResultadoValidacao resultado;
    // An alias into the result: assigning to it is what fills the returned failure.
    Falha& falha = resultado.falha;
    const bool linhaT = e.origemProcessoLinha == QLatin1String("T");
    const bool reembalagem = e.operacaoProcessoTela == QLatin1String("RE");
    const bool reprocesso = e.operacaoProcessoTela == QLatin1String("RP");

    if (e.validaPcPrdRastreabilidade) falha = pecasRastreabilidade(conexao, e);
    if (!falha && linhaT && e.imprimeCodigoFabricaCodBar && e.codigoFabricaCodBar.isEmpty())
        falha = FalhaValidacao{
            QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas "
                           "de Produção! Linha código => ") +
                texto(e.idLinhaProducao),
            20};
    // Lines of type T and the operations RE and RP skip this whole group, including the weight and
    // piece limits and the item's status. The date and traceability checks below still apply to
    // them.
    if (!falha && !linhaT && !reembalagem && !reprocesso) {
        falha = grupoOrdem(conexao, e);
        // Set only after the order group has passed, so labels that skip the group never ask for
        // completion.
        resultado.encerrarItemGenerico = !falha && e.OrdemProducaoGenerica;
    }
    if (!falha && e.validarDataValidade) falha = estoqueFuturo(conexao, e, hoje);
    // The full date and time are compared here, unlike the production date check, which works in
    // whole days.
    if (!falha && e.dataValidade < hoje)
        falha = FalhaValidacao{QStringLiteral("Data de Validade(") +
                                   regional::formatDate(e.dataValidade.date()) +
                                   QStringLiteral(") inválida!!"),
                               20};
    // The yield checks apply only to lines of type D with yield in use. RE skips the started-order
    // check but not the parameter check, which depends on `producao` being 1.
    const bool rendimento = e.utilizaRendimento && e.origemProcessoLinha == QLatin1String("D");
    if (!falha && rendimento && !reembalagem) falha = ordemIniciada(conexao, e);
    if (!falha && rendimento && e.producao == 1) falha = parametroRendimento(conexao, e);
    // The balance is checked only when the label names a traced origin; a null id means there is
    // none to compare with.
    if (!falha && !e.idRastreioOrigem.isNull()) falha = saldoRastreio(conexao, e);
    // The flag was set before the date, yield and balance checks ran. If one of them failed it has
    // to be withdrawn, or the caller would be told to complete the item of a refused label.
    if (falha) resultado.encerrarItemGenerico = false;
    return resultado;
}

}  // namespace esteira::labels
