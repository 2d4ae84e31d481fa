/*
 * Puts the search word and the column's SQL expression in the same case, so that both sides of a
 * comparison agree: the word is folded in memory, the column by the engine.
 */
#include "dialogs/pesquisa_caixa.h"

#include "db/text_case.h"

namespace esteira::dialogs::pesquisa {

QString DobrarCaixa(ModoCaixa modo, const QString& texto) {
    switch (modo) {
        case ModoCaixa::Maiusculas:
            return texto.toUpper();
        case ModoCaixa::Minusculas:
            return texto.toLower();
        case ModoCaixa::Identico:
            break;
    }
    return texto;
}

QString ExpressaoCaixa(db::Engine engine, ModoCaixa modo, const QString& expr) {
    if (modo == ModoCaixa::Identico) return expr;
    return db::caseExpression(engine, modo == ModoCaixa::Maiusculas, expr);
}

}  // namespace esteira::dialogs::pesquisa
