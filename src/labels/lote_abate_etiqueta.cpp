/*
 * Adds piece counts to the rows that link a box's lot to its slaughter lots. Two prepared
 * statements serve the whole list: the update is tried first, and the insert runs only when the
 * update finds no row. One transaction surrounds the loop, so the counts are committed together.
 */
#include "labels/lote_abate_etiqueta.h"

#include "db/connection.h"
#include "db/query.h"
#include "db/transaction.h"
#include "host/rotinas_banco.h"

namespace esteira::labels {

void gravarPecasLoteAbate(db::Connection& conexao, const ListaLoteAbate& lista,
                          const QVariant& idLoteEntrada) {
    db::Query somar(QStringLiteral("update kesto_pcp.lote_entrada_lote_abate set quantidade_peca "
                                   "= quantidade_peca + :quantidade_peca where id_lote_entrada = "
                                   ":id_lote_entrada and id_lote_abate = :id_lote_abate"),
                    conexao);
    db::Query incluir(QStringLiteral("insert into kesto_pcp.lote_entrada_lote_abate "
                                     "(quantidade_peca, id_lote_entrada_lote_abate, "
                                     "id_lote_entrada, id_lote_abate) values (:quantidade_peca, "
                                     ":id_lote_entrada_lote_abate, :id_lote_entrada, "
                                     ":id_lote_abate)"),
                      conexao);
    db::Transaction unidade(conexao);
    for (const auto& item : lista) {
        const TLoteAbate* lote = item.second.get();
        // Drawn for every slaughter lot, whether a row is created or not.
        const double id =
            host::ProximoValorSequencia(QStringLiteral("KESTO_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE"));
        // An entry without a lot uses up its sequence number but writes nothing.
        if (!lote) continue;
        // Both statements take the same three values; the new row's id exists only in the insert
        // and is bound just before it runs.
        for (db::Query* comando : {&somar, &incluir}) {
            comando->bind(QStringLiteral("quantidade_peca"), lote->quantidadePeca,
                          db::ParamType::Float);
            comando->bind(QStringLiteral("id_lote_entrada"), idLoteEntrada, db::ParamType::Float);
            comando->bind(QStringLiteral("id_lote_abate"), lote->idLoteAbate, db::ParamType::Float);
        }
        somar.execSql();
        // No affected row means the pair is not linked yet. A lot listed with 3 pieces and again
        // with 2 inserts 3, then updates to 5.
        if (somar.rowsAffected() > 0) continue;
        incluir.bind(QStringLiteral("id_lote_entrada_lote_abate"), id, db::ParamType::Float);
        incluir.execSql();
    }
    unidade.commit();
}

}  // namespace esteira::labels
