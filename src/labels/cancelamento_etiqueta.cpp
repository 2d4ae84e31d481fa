/*
 * Reverses the database records of a cancelled label. The flags and ids in RegistrosEtiqueta
 * select up to three independent steps: freeing the shelf, deleting the lot and restoring the
 * replaced lot. They run in that order inside one transaction, and an exception leaves before the
 * commit is reached.
 */
#include "labels/cancelamento_etiqueta.h"

#include "db/connection.h"
#include "db/query.h"
#include "db/transaction.h"

namespace esteira::labels {

namespace {

void executar(db::Connection& conexao, const QString& sql, const QString& nome,
              const QVariant& valor) {
    db::Query comando(sql, conexao);
    comando.bind(nome, valor, db::ParamType::Float);
    comando.execSql();
}

}  // namespace

bool cancelarRegistros(db::Connection& conexao, const RegistrosEtiqueta& r, const QString& motivo) {
    // Shelf and lot steps need both the request's flag and a lot id. With prateleira set,
    // loteEntrada unset and a lot id present, only the shelf is freed; with a null lot id, just
    // the reprocessing step can remain.
    const bool lote = !r.idLoteEntrada.isNull();
    const bool liberarPrateleira = r.prateleira && lote;
    const bool excluirLote = r.loteEntrada && lote;
    const bool devolverAnterior = !r.idContaCorrenteReprocesso.isNull();
    // Returning before the transaction is opened keeps a label without records from touching the
    // database.
    if (!liberarPrateleira && !excluirLote && !devolverAnterior) return false;

    db::Transaction unidade(conexao);
    const QString id = QStringLiteral("id_lote_entrada");
    if (liberarPrateleira)
        executar(conexao,
                 QStringLiteral("UPDATE kesto_pcp.item_prateleira SET id_lote_entrada = null "
                                "WHERE id_lote_entrada = :id_lote_entrada"),
                 id, r.idLoteEntrada);
    if (excluirLote) {
        // Rows that refer to the lot go first: internal labels are kept but unlinked, while the
        // slaughter-lot pieces are deleted. The lot itself follows, so nothing handled here still
        // points to it.
        executar(conexao,
                 QStringLiteral("UPDATE kesto_pcp.etiqueta_interna SET id_lote_entrada = null "
                                "WHERE id_lote_entrada = :id_lote_entrada"),
                 id, r.idLoteEntrada);
        executar(conexao,
                 QStringLiteral("DELETE FROM kesto_pcp.lote_entrada_lote_abate WHERE "
                                "id_lote_entrada = :id_lote_entrada"),
                 id, r.idLoteEntrada);
        // One server call sets the reason and deletes, so no other session's reason gets in.
        db::Query excluir(QStringLiteral("select kesto_pcp_pkg_lote_entrada_cancelar_impressao("
                                         ":id_lote_entrada, :motivo) from dual"),
                          conexao);
        excluir.bind(id, r.idLoteEntrada, db::ParamType::Float);
        excluir.bind(QStringLiteral("motivo"), motivo, db::ParamType::Text);
        // The function is called through a select, so it is opened as a query instead of going
        // through executar().
        excluir.open();
    }
    if (devolverAnterior) {
        // This step hangs on the stock-account id alone, so it also runs when the label has no lot
        // of its own.
        executar(conexao,
                 QStringLiteral("UPDATE KESTO_PCP.LOTE_ENTRADA SET REPROCESSAMENTO = 0, "
                                "CANCELADO = 0 WHERE ID_LOTE_ENTRADA = :id_lote_entrada"),
                 id, r.idLoteAnteriorRep);
        executar(conexao,
                 QStringLiteral("DELETE FROM kesto_pcp.conta_corrente_lote WHERE "
                                "id_conta_corrente_lote = :id_conta_corrente_lote"),
                 QStringLiteral("id_conta_corrente_lote"), r.idContaCorrenteReprocesso);
    }
    unidade.commit();
    return true;
}

}  // namespace esteira::labels
