// Server routines of the embedded database, schema kesto_fis: accounting inconsistencies.

#include "sqlite_routines.h"

namespace esteira::db::sqlite::routine {

namespace {

// Records the user's pending accounting inconsistencies for display in this session only (the
// view kesto_fis.inconsistencia_contabilizacao shows each session its own rows).
void fnGravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
    const SessionState& state = stateOf(ctx);
    // Rows of connections gone for more than a day are nobody's any more.
    Statement cleanup(ctx,
                      QStringLiteral("DELETE FROM kesto_fis.inconsistencia_contabilizacao_sessao "
                                     "WHERE sessao <> ?1 "
                                     "AND data_criacao < datetime('now', 'localtime', '-1 day')"));
    cleanup.bind(1, QString::fromUtf8(state.session));
    cleanup.run();
    if (cleanup.failed()) {
        resultError(ctx, cleanup.error(), cleanup.code());
        return;
    }
    Statement insert(
        ctx, QStringLiteral("INSERT INTO kesto_fis.inconsistencia_contabilizacao_sessao "
                            "(sessao, codigo_empresa, data, chave, especie, documento, "
                            "descricao_erro) "
                            "SELECT ?2, p.codigo_empresa, p.data, p.chave, p.especie, p.documento, "
                            "p.descricao_erro FROM kesto_fis.inconsistencia_pendente p "
                            "WHERE upper(p.usuario) = ?1 ORDER BY p.id_inconsistencia_pendente"));
    insert.bind(1, QString::fromUtf8(state.user));
    insert.bind(2, QString::fromUtf8(state.session));
    const int changed = insert.run();
    if (insert.failed()) {
        resultError(ctx, insert.error(), insert.code());
        return;
    }
    sqlite3_result_int(ctx, changed);
}

// Discards the user's pending accounting inconsistencies.
void fnZeraInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
    Statement del(ctx, QStringLiteral("DELETE FROM kesto_fis.inconsistencia_pendente "
                                      "WHERE upper(usuario) = ?1"));
    del.bind(1, QString::fromUtf8(stateOf(ctx).user));
    const int changed = del.run();
    if (del.failed()) {
        resultError(ctx, del.error(), del.code());
        return;
    }
    sqlite3_result_int(ctx, changed);
}

const Routine kRoutines[] = {
    {"kesto_fis_pkg_inconsistencia_contabil_grava_inconsistencia", 0, fnGravaInconsistencia, 0},
    {"kesto_fis_pkg_inconsistencia_contabil_zera_inconsistencia", 0, fnZeraInconsistencia, 0},
};

}  // namespace

std::span<const Routine> kestoFisRoutines() {
    return kRoutines;
}

}  // namespace esteira::db::sqlite::routine
