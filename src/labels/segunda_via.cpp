/*
 * Marks a box as second copy in the database and can take that mark back. Marking saves the old
 * mark of each lot, sets the new one and inserts a row for the copy; the MarcaSegundaVia it
 * returns is all that undoing has to work from, so the caller must keep it until the copy has
 * printed. Each direction commits once, after its last statement.
 */
#include "labels/segunda_via.h"

#include "db/connection.h"
#include "db/query.h"
#include "db/transaction.h"

namespace esteira::labels {

namespace {

// Turns numeric text into a number for the Float parameters: "12" becomes 12.0. Null gives an
// empty QVariant, and text that is no number passes through unchanged.
QVariant numero(const QVariant& valor) {
    if (valor.isNull()) return {};
    bool ok = false;
    const double v = valor.toDouble(&ok);
    return ok ? QVariant(v) : valor;
}

}  // namespace

MarcaSegundaVia marcarSegundaVia(db::Connection& conexao, const QString& numeroCaixa,
                                 const QVariant& idLoteEntrada, const QVariant& idMotivo,
                                 const QString& estacao) {
    MarcaSegundaVia marca;
    db::Transaction unidade(conexao);
    // Must run before the update, which overwrites the marks read here. A box without lots leaves
    // the list empty, yet the copy's row is still inserted.
    db::Query anteriores(QStringLiteral("select id_lote_entrada, segunda_via from "
                                        "kesto_pcp.lote_entrada where numero_caixa = "
                                        ":numero_caixa"),
                         conexao);
    anteriores.bind(QStringLiteral("numero_caixa"), numeroCaixa, db::ParamType::Text);
    anteriores.open();
    for (; !anteriores.eof(); anteriores.next())
        marca.marcasAnteriores.append({anteriores.field(0).value(), anteriores.field(1).value()});

    // Works by box number, so every lot of the box is marked, while the row inserted below names
    // just the one lot in idLoteEntrada.
    db::Query marcar(QStringLiteral("update kesto_pcp.lote_entrada set segunda_via = 1 where "
                                    "numero_caixa = :numero_caixa"),
                     conexao);
    marcar.bind(QStringLiteral("numero_caixa"), numeroCaixa, db::ParamType::Text);
    marcar.execSql();

    db::Query registro(QStringLiteral("INSERT INTO KESTO_PCP.SEGUNDA_VIA (ID_LOTE_ENTRADA, "
                                      "ID_MOTIVO_SEGUNDA_VIA, ESTACAO) VALUES (:id_lote_entrada, "
                                      ":id_motivo_segunda_via, :estacao) RETURNING "
                                      "ID_SEGUNDA_VIA"),
                       conexao);
    registro.bind(QStringLiteral("id_lote_entrada"), numero(idLoteEntrada), db::ParamType::Float);
    registro.bind(QStringLiteral("id_motivo_segunda_via"), numero(idMotivo), db::ParamType::Float);
    registro.bind(QStringLiteral("estacao"), estacao, db::ParamType::Text);
    // Opened like a select and not run with execSql, because RETURNING hands back the new row's id
    // as field 0.
    registro.open();
    marca.idSegundaVia = registro.field(0).value();
    unidade.commit();
    return marca;
}

void desmarcarSegundaVia(db::Connection& conexao, const MarcaSegundaVia& marca) {
    db::Transaction unidade(conexao);
    db::Query restaurar(QStringLiteral("update kesto_pcp.lote_entrada set segunda_via = "
                                       ":segunda_via where id_lote_entrada = :id_lote_entrada"),
                        conexao);
    // Restores by lot id, since lots of one box can have had different marks: if lot 7 had null
    // and lot 8 had 1, both read 1 after marking and get null and 1 back here.
    for (const auto& [lote, anterior] : marca.marcasAnteriores) {
        restaurar.bind(QStringLiteral("segunda_via"), anterior, db::ParamType::Float);
        restaurar.bind(QStringLiteral("id_lote_entrada"), lote, db::ParamType::Float);
        restaurar.execSql();
    }
    // A default MarcaSegundaVia has a null id and no lots, so undoing it changes no row.
    if (!marca.idSegundaVia.isNull()) {
        db::Query remover(QStringLiteral("delete from kesto_pcp.segunda_via where "
                                         "id_segunda_via = :id_segunda_via"),
                          conexao);
        remover.bind(QStringLiteral("id_segunda_via"), marca.idSegundaVia, db::ParamType::Float);
        remover.execSql();
    }
    unidade.commit();
}

}  // namespace esteira::labels
