/*
 * Lists boxes that a simulated line can send, creating what is lacking in the database.
 * caixasLivres finds the product of the line's first open order item, reads its unused pre-labels,
 * issues new ones when there are too few, and reads again so that old and new boxes are built by
 * the same code. It then raises the item's planned quantity to cover the list. Reading, issuing
 * and raising share one transaction, and the steps must keep this order, because the quantity is
 * worked out from the final list.
 */
#include "caixas_livres.h"

#include <cmath>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/dialect.h"
#include "db/transaction.h"

namespace esteira::historico {

namespace {

// Net weight of a good box: the product's net weight, else the middle of its limits.
const QString kLivres = QStringLiteral(
    "SELECT pe.id_pre_etiqueta, pe.id_alfa, p.codigo_produto,\n"
    "       COALESCE(p.qtd_minima_pecas, 1), COALESCE(p.qtd_maxima_pecas, 12),\n"
    "       COALESCE(p.peso_liquido, (p.limite_minimo_peso + p.limite_maximo_peso) / 2, 20),\n"
    "       COALESCE(e.peso, 0)\n"
    "  FROM kesto_pcp.pre_etiqueta pe\n"
    "  JOIN kesto_ven.produto p ON p.sequencial_produto = pe.sequencial_produto\n"
    "  LEFT JOIN kesto_ven.embalagem e ON e.id_embalagem = p.id_embalagem\n"
    " WHERE pe.id_linha_producao = :linha\n"
    "   AND pe.sequencial_produto = :produto\n"
    "   AND pe.peso_liquido IS NULL\n"
    "   AND COALESCE(pe.amostra, 'N') = 'N'\n"
    "   AND NOT EXISTS (SELECT 1 FROM kesto_pcp.producao_automatica pa\n"
    "                    WHERE pa.id_pre_etiqueta = pe.id_pre_etiqueta)\n"
    " ORDER BY pe.id_pre_etiqueta");

// The last argument makes rightJustified cut a text longer than largura, keeping its first
// characters, so a field has a fixed width whatever comes in. The barcode built in ler depends on
// this for its length.
QString zeros(const QString& texto, int largura) {
    return texto.rightJustified(largura, u'0', true);
}

// Returns at most quantidade boxes, lowest pre-label id first, and an empty list when quantidade
// is zero or less. The query has no limit of its own; the loop stops the reading.
QList<CaixaLivre> ler(db::Connection& banco, qlonglong linha, const QVariant& produto,
                      int quantidade) {
    QList<CaixaLivre> caixas;
    const db::ResultSet r = banco.execute(
        kLivres, {{QStringLiteral("linha"), linha}, {QStringLiteral("produto"), produto}});
    for (const auto& c : r.rows) {
        if (caixas.size() >= quantidade) break;
        CaixaLivre caixa;
        caixa.idAlfa = c[1].toString();
        caixa.codigoProduto = c[2].toString();
        // Middle of the product's piece limits, rounded down: the defaults 1 and 12 give 13 / 2 =
        // 6.
        caixa.pecas = int((c[3].toLongLong() + c[4].toLongLong()) / 2);
        // Net weight plus packaging, from kg to whole grams: 20 kg and 0.5 kg give 20500.
        caixa.gramasBrutos = std::llround((c[5].toDouble() + c[6].toDouble()) * 1000);
        // Widths 9 + 10 + 2 + 3 + 1 make 25 characters: product 123, pre-label 45 and 6 pieces
        // give 000000123, 0000000045, R1, 006 and %.
        caixa.codigoBarras = zeros(caixa.codigoProduto, 9) + zeros(c[0].toString(), 10) +
                             QStringLiteral("R1") + zeros(QString::number(caixa.pecas), 3) + u'%';
        caixas.append(caixa);
    }
    return caixas;
}

// The line's first open order item: the one the line packs now.
struct ItemDaLinha {
    QVariant item;
    QVariant produto;
    bool emKg = true;  // planned in kg, else in boxes
};

ItemDaLinha itemDaLinha(db::Connection& banco, qlonglong linha) {
    const db::ResultSet r = banco.execute(
        QStringLiteral("SELECT i.id_item_tabela_pcp, i.sequencial_produto,\n"
                       "       COALESCE(i.tipo_unidade_medida, 'P')\n"
                       "  FROM kesto_pcp.tabela_pcp t\n"
                       "  JOIN kesto_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp\n"
                       " WHERE t.id_linha_producao = :linha AND t.situacao = 'A'\n"
                       "   AND i.situacao = 'A'\n"
                       " ORDER BY t.prioridade, i.prioridade_producao, t.data_programacao"),
        {{QStringLiteral("linha"), linha}});
    if (r.rows.empty()) {
        throw db::DatabaseError(
            QStringLiteral("A linha %1 não tem ordem de produção aberta.").arg(linha));
    }
    const auto& c = r.rows.front();
    // An item without a unit was read as 'P' by the query and so counts in kg; a unit other than
    // 'P' counts in boxes.
    return {c[0], c[1], c[2].toString() == u"P"};
}

// The item's planned quantity grows, as the planning office extends an order the line keeps
// packing, to what its boxes have weighed so far plus the listed boxes (at their gross weight);
// it never shrinks.
void estenderOrdem(db::Connection& banco, const ItemDaLinha& item,
                   const QList<CaixaLivre>& caixas) {
    // What the listed boxes will add, in the item's own unit: two boxes of 20500 g add 41 to an
    // item in kg and 2 to one in boxes.
    double adiante = 0;
    for (const CaixaLivre& c : caixas)
        adiante += item.emKg ? c.gramasBrutos / 1000.0 : 1;
    // The pre-label conditions stand in the join and not in WHERE, so an item with no weighed box
    // still gives its planned quantity, with 0 done. An aggregate without GROUP BY returns exactly
    // one row, which is why front() needs no test; MAX is there just to let the planned quantity
    // stand beside the sum.
    const db::ResultSet feito =
        banco.execute(QStringLiteral("SELECT %1, MAX(i.quantidade_produzir)\n"
                                     "  FROM kesto_pcp.item_tabela_pcp i\n"
                                     "  LEFT JOIN kesto_pcp.pre_etiqueta pe\n"
                                     "    ON pe.id_tabela_pcp = i.id_tabela_pcp\n"
                                     "   AND pe.sequencial_produto = i.sequencial_produto\n"
                                     "   AND pe.peso_liquido IS NOT NULL\n"
                                     " WHERE i.id_item_tabela_pcp = :item")
                          .arg(item.emKg ? QStringLiteral("COALESCE(SUM(pe.peso_liquido), 0)")
                                         : QStringLiteral("COUNT(pe.id_pre_etiqueta)")),
                      {{QStringLiteral("item"), item.item}});
    const auto& linha = feito.rows.front();
    // Rounded up to a whole unit: 100.2 kg done and 41 kg ahead need 142. A plan that already
    // reaches this is left as it is.
    const double preciso = std::ceil(linha[0].toDouble() + adiante);
    if (preciso <= linha[1].toDouble()) return;
    banco.execute(QStringLiteral("UPDATE kesto_pcp.item_tabela_pcp SET quantidade_produzir = :q"
                                 " WHERE id_item_tabela_pcp = :item"),
                  {{QStringLiteral("q"), preciso}, {QStringLiteral("item"), item.item}});
}

// New pre-labels of the product for the line, as the pre-label printer issues them.
void emitir(db::Connection& banco, qlonglong linha, const QVariant& produto, qsizetype quantas) {
    const db::Engine engine = banco.engine();
    const QString inserir =
        QStringLiteral(
            "INSERT INTO kesto_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao,\n"
            "    sequencial_produto, data_emissao, usuario_emissao, amostra, amostra_automatica,\n"
            "    ultima_etiqueta_lote)\n"
            "VALUES (:id, :alfa, :linha, :produto, %1, 'PCP', 'N', 0, 0)")
            .arg(db::dialect::now(engine));
    // The largest id is read again on each pass, so it takes in the row that the pass before has
    // inserted.
    for (qsizetype i = 0; i < quantas; ++i) {
        const db::ResultSet id = banco.execute(
            QStringLiteral("SELECT %1")
                .arg(db::dialect::nextValue(engine, QStringLiteral("kesto_pcp.sq_pre_etiqueta"))));
        // The demo's own pre-labels were written without the sequence: step over them.
        qlonglong numero = id.rows.front().value(0).toLongLong();
        const db::ResultSet maior = banco.execute(
            QStringLiteral("SELECT COALESCE(MAX(id_pre_etiqueta), 0) FROM kesto_pcp.pre_etiqueta"));
        const qlonglong acima = maior.rows.front().value(0).toLongLong() + 1;
        // With 5 from the sequence and 900 as the largest id, the new pre-label gets 901 and the
        // sequence is moved to 901 too. In PostgreSQL setval marks that value as used, so the next
        // pass draws 902 and needs no correction.
        if (numero < acima) {
            numero = acima;
            if (engine == db::Engine::Postgres) {
                banco.execute(QStringLiteral("SELECT setval('kesto_pcp.sq_pre_etiqueta', :v)"),
                              {{QStringLiteral("v"), numero}});
            } else {
                banco.execute(QStringLiteral("UPDATE kesto_pcp.esteira_sequence SET value = :v "
                                             "WHERE name = 'sq_pre_etiqueta'"),
                              {{QStringLiteral("v"), numero}});
            }
        }
        banco.execute(inserir, {{QStringLiteral("id"), numero},
                                {QStringLiteral("alfa"), QString::number(numero)},
                                {QStringLiteral("linha"), linha},
                                {QStringLiteral("produto"), produto}});
    }
}

}  // namespace

QList<CaixaLivre> caixasLivres(db::Connection& banco, qlonglong linha, int quantidade) {
    const ItemDaLinha item = itemDaLinha(banco, linha);
    const QVariant& produto = item.produto;
    // Opened after the order lookup, which throws when the line has no open order, so that case
    // ends before a transaction begins.
    db::Transaction transacao(banco);
    QList<CaixaLivre> caixas = ler(banco, linha, produto, quantidade);
    if (caixas.size() < quantidade) {
        emitir(banco, linha, produto, quantidade - caixas.size());
        caixas = ler(banco, linha, produto, quantidade);
    }
    // Runs even when no pre-label was issued, since the item's plan may still be too small for the
    // boxes found.
    estenderOrdem(banco, item, caixas);
    transacao.commit();
    return caixas;
}

}  // namespace esteira::historico
