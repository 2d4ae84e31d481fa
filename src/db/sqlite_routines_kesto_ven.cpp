// Server routines of the embedded database, schema kesto_ven: label layout use and gross weight of
// a product.

#include "sqlite_routines.h"

namespace esteira::db::sqlite::routine {

namespace {

void fnSetarDataUtilizacao(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Statement update(
        ctx, QStringLiteral("UPDATE kesto_ven.layout_exp SET data_utilizacao = ?1, "
                            "quantidade_utilizacao = coalesce(quantidade_utilizacao, 0) + 1 "
                            "WHERE id_layout_exp = ?2"));
    update.bind(1, dateTimeText(serverNow()));
    update.bind(2, numberOf(argv[0]));
    const int changed = update.run();
    if (update.failed()) {
        resultError(ctx, update.error(), update.code());
        return;
    }
    sqlite3_result_int(ctx, changed);
}

// Gross weight of a product: net weight + boxes × outer packaging (the order's tare when above
// zero, else the product's packaging weight) + pieces × the product's tare per piece. Null for an
// unknown product.
void fnPesoBrutoProduto(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto product = numberOf(argv[0]);
    const double net = numberOf(argv[1]).value_or(0);
    const double pieces = numberOf(argv[2]).value_or(0);
    const double boxes = numberOf(argv[3]).value_or(1);
    const double orderTare = numberOf(argv[4]).value_or(0);
    Statement query(ctx, QStringLiteral("SELECT coalesce(e.peso, 0), coalesce(p.tara_peca, 0) "
                                        "FROM kesto_ven.produto p LEFT JOIN kesto_ven.embalagem e "
                                        "ON e.id_embalagem = p.id_embalagem "
                                        "WHERE p.sequencial_produto = ?1"));
    query.bind(1, product);
    if (!firstRowOrResult(query, ctx)) return;
    const double box = orderTare > 0 ? orderTare : query.numberAt(0);
    resultNumber(ctx, net + boxes * box + pieces * query.numberAt(1));
}

const Routine kRoutines[] = {
    {"kesto_ven_pkg_layout_exp_setar_data_utilizacao", 1, fnSetarDataUtilizacao, 0},
    {"kesto_ven_peso_bruto_produto", 5, fnPesoBrutoProduto, 0},
};

}  // namespace

std::span<const Routine> kestoVenRoutines() {
    return kRoutines;
}

}  // namespace esteira::db::sqlite::routine
