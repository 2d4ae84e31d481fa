/*
 * Finds the label layout for a box with up to two reads: first the order item's row, then the
 * product's material. The first read that yields a row settles the answer, so the second runs only
 * for operation "RE" or when the order item matches nothing. Inputs come from two records the
 * caller has already loaded, and both statements only select.
 */
#include "station/ciclo/layout_impressao.h"

#include "db/field.h"
#include "db/query.h"

namespace esteira::station {

namespace {

// A column the record lacks gives a default-built field, so an empty record is never asked for a
// column it does not hold.
db::Field campo(const Registro& registro, const char* nome) {
    const QString coluna = QString::fromLatin1(nome);
    return registro.contem(coluna) ? registro.campo(coluna) : db::Field();
}

// Q_Layout_Ordem: the layout of the chosen order item (an order may hold the product in several
// items), the reprocessing one when :layout_reprocesso is 'S', with whether that layout is
// active.
const char* const kLayoutOrdem =
    "select CASE WHEN :layout_reprocesso = 'S' THEN i.id_layout_exp_reprocesso\n"
    "            ELSE i.id_layout_exp END id_layout_exp,\n"
    "       i.id_idioma, i.id_layout_exp_reprocesso,\n"
    "       CASE WHEN :layout_reprocesso = 'S' THEN lr.ativo ELSE ln.ativo END ativo\n"
    "  from kesto_pcp.item_tabela_pcp i\n"
    "  left join kesto_ven.layout_exp ln on ln.id_layout_exp = i.id_layout_exp\n"
    "  left join kesto_ven.layout_exp lr on lr.id_layout_exp = i.id_layout_exp_reprocesso\n"
    " where i.id_item_tabela_pcp = :id_item_tabela_pcp";

// Q_Layout: the layout of the product's material.
const char* const kLayoutMaterial =
    "SELECT M.ID_LAYOUT_EXP, L.ID_IDIOMA, L.ATIVO\n"
    "  FROM KESTO_VEN.PRODUTO P\n"
    "  JOIN KESTO_MAT.MATERIAL M ON M.CODIGO_MATERIAL = P.CODIGO_MATERIAL\n"
    "  LEFT JOIN KESTO_VEN.LAYOUT_EXP L ON L.ID_LAYOUT_EXP = M.ID_LAYOUT_EXP\n"
    " WHERE P.CODIGO_PRODUTO = :CODIGO_PRODUTO";

// Both statements must keep exposing their result under this column name, since they share this
// read.
double idLayout(const db::Query& consulta) {
    return consulta.field(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
}

}  // namespace

double BuscarLayoutImpressao(const QString& Operacao, const Registro& detalhes,
                             const Registro& parametros) {
    const QString codigoProduto = campo(detalhes, "codigo_produto").asString();

    db::Query Q_Layout_Ordem(QString::fromLatin1(kLayoutOrdem));
    if (Operacao != u"RE") {
        // Both conditions are needed: "RP" with the parameter at 1 binds 'S', while "RP" with 0,
        // or another operation with 1, binds 'N'.
        const bool reprocesso =
            campo(parametros, "informar_layout_reprocesso").asInteger() == 1 && Operacao == u"RP";
        Q_Layout_Ordem.bind(QStringLiteral("layout_reprocesso"),
                            reprocesso ? QStringLiteral("S") : QStringLiteral("N"),
                            db::ParamType::Text);
        const db::Field item = campo(detalhes, "id_item_tabela_pcp");
        // An SQL equality with null matches no row, so a missing order item leads on to the
        // material's layout.
        Q_Layout_Ordem.bind(QStringLiteral("id_item_tabela_pcp"),
                            item.isNull() ? QVariant() : QVariant(item.asFloat()),
                            db::ParamType::Float);
        Q_Layout_Ordem.open();
        // Only the row's presence counts: a null layout in it still ends the search here.
        if (!Q_Layout_Ordem.isEmpty()) return idLayout(Q_Layout_Ordem);
    }

    db::Query Q_Layout(QString::fromLatin1(kLayoutMaterial));
    Q_Layout.bind(QStringLiteral("CODIGO_PRODUTO"), codigoProduto, db::ParamType::Text);
    Q_Layout.open();
    // Emptiness is tested first because an unknown product code leaves no row to read ATIVO from.
    if (Q_Layout.isEmpty() || Q_Layout.field(QStringLiteral("ATIVO")).asInteger() != 1) return 0;
    return idLayout(Q_Layout);
}

}  // namespace esteira::station
