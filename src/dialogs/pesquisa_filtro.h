#pragma once

#include <QString>
#include <QStringList>
#include <QVariantHash>

#include "db/types.h"

// The WHERE line of a search: one column, an operator, a case mode and the search word, plus the
// active-row filter. The word is always a bound parameter; wildcards typed in it are literal.
namespace esteira::dialogs::pesquisa {

enum class Operador {
    Iniciado,
    Finalizado,
    Contendo,
    Igual,
    Menor,
    MenorIgual,
    Maior,
    MaiorIgual,
    Diferente
};

enum class ModoCaixa { Maiusculas, Minusculas, Identico };

// Text of an operator in the operator list ("Iniciado", ..., "=", "<>").
QString TextoOperador(Operador operador);

// Name of the parameter that carries the search word.
extern const QString kParametroPalavra;  // "palavra_pesquisa"

// The word with LIKE's wildcards and the escape character itself escaped by a backslash, for a
// "LIKE ... ESCAPE '\'" both engines read the same way.
QString EscaparLike(const QString& palavra);
// The word with GLOB's wildcards ("*", "?", "[") each put in brackets.
QString EscaparGlob(const QString& palavra);

struct Condicao {
    QString texto;         // empty: no condition
    QVariantHash valores;  // parameter name -> value
};

// Condition on the column 'coluna' (an SQL expression, typically a quoted identifier) of kind
// 'tipo'. The word is trimmed; an empty word gives no condition.
Condicao CondicaoPesquisa(db::Engine engine, const QString& coluna, db::FieldKind tipo,
                          Operador operador, ModoCaixa modo, const QString& palavra);

// Condition of the active filter on 'coluna': "Ativos" alone keeps rows whose column is 1,
// "Inativos" alone rows whose column is 0; both (or none) give no condition.
QString CondicaoAtivo(const QString& coluna, bool ativos, bool inativos);

// "WHERE a AND b ..." of the non-empty conditions, or empty.
QString LinhaWhere(const QStringList& condicoes);

}  // namespace esteira::dialogs::pesquisa
