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
    "   AND pe.peso_liquido IS NULL\n"
    "   AND COALESCE(pe.amostra, 'N') = 'N'\n"
    "   AND NOT EXISTS (SELECT 1 FROM kesto_pcp.producao_automatica pa\n"
    "                    WHERE pa.id_pre_etiqueta = pe.id_pre_etiqueta)\n"
    " ORDER BY pe.id_pre_etiqueta");

QString zeros(const QString& texto, int largura) {
    return texto.rightJustified(largura, u'0', true);
}

QList<CaixaLivre> ler(db::Connection& banco, qlonglong linha, int quantidade) {
    QList<CaixaLivre> caixas;
    const db::ResultSet r = banco.execute(kLivres, {{QStringLiteral("linha"), linha}});
    for (const auto& c : r.rows) {
        if (caixas.size() >= quantidade) break;
        CaixaLivre caixa;
        caixa.idAlfa = c[1].toString();
        caixa.codigoProduto = c[2].toString();
        caixa.pecas = int((c[3].toLongLong() + c[4].toLongLong()) / 2);
        caixa.gramasBrutos = std::llround((c[5].toDouble() + c[6].toDouble()) * 1000);
        caixa.codigoBarras = zeros(caixa.codigoProduto, 9) + zeros(c[0].toString(), 10) +
                             QStringLiteral("R1") + zeros(QString::number(caixa.pecas), 3) + u'%';
        caixas.append(caixa);
    }
    return caixas;
}

}  // namespace

QList<CaixaLivre> caixasLivres(db::Connection& banco, qlonglong linha, int quantidade) {
    QList<CaixaLivre> caixas = ler(banco, linha, quantidade);
    if (caixas.size() >= quantidade) return caixas;

    const db::ResultSet produto = banco.execute(
        QStringLiteral("SELECT i.sequencial_produto\n"
                       "  FROM kesto_pcp.tabela_pcp t\n"
                       "  JOIN kesto_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp\n"
                       " WHERE t.id_linha_producao = :linha AND t.situacao = 'A'\n"
                       "   AND i.situacao = 'A'\n"
                       " ORDER BY t.data_programacao, t.prioridade, i.prioridade_producao"),
        {{QStringLiteral("linha"), linha}});
    if (produto.rows.empty()) {
        throw db::DatabaseError(
            QStringLiteral("A linha %1 não tem ordem de produção aberta.").arg(linha));
    }
    const db::Engine engine = banco.engine();
    db::Transaction transacao(banco);
    const QString emitir =
        QStringLiteral(
            "INSERT INTO kesto_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao,\n"
            "    sequencial_produto, data_emissao, usuario_emissao, amostra, amostra_automatica,\n"
            "    ultima_etiqueta_lote)\n"
            "VALUES (:id, :alfa, :linha, :produto, %1, 'PCP', 'N', 0, 0)")
            .arg(db::dialect::now(engine));
    for (qsizetype i = caixas.size(); i < quantidade; ++i) {
        const db::ResultSet id = banco.execute(
            QStringLiteral("SELECT %1")
                .arg(db::dialect::nextValue(engine, QStringLiteral("kesto_pcp.sq_pre_etiqueta"))));
        // The demo's own pre-labels were written without the sequence: step over them.
        qlonglong numero = id.rows.front().value(0).toLongLong();
        const db::ResultSet maior = banco.execute(
            QStringLiteral("SELECT COALESCE(MAX(id_pre_etiqueta), 0) FROM kesto_pcp.pre_etiqueta"));
        const qlonglong acima = maior.rows.front().value(0).toLongLong() + 1;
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
        banco.execute(emitir, {{QStringLiteral("id"), numero},
                               {QStringLiteral("alfa"), QString::number(numero)},
                               {QStringLiteral("linha"), linha},
                               {QStringLiteral("produto"), produto.rows.front().value(0)}});
    }
    transacao.commit();
    return ler(banco, linha, quantidade);
}

}  // namespace esteira::historico
