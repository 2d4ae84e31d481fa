/*
 * Turns an operator, a case mode and a typed word into SQL text plus a bound value, and joins such
 * conditions into a WHERE line. CondicaoPesquisa chooses between a pattern match, a comparison in
 * the column's own type and a comparison of case-folded text. An empty text stands for "no
 * condition" throughout, and LinhaWhere drops it.
 */
#include "dialogs/pesquisa_filtro.h"

#include <QDateTime>

#include "dialogs/pesquisa_caixa.h"
#include "regional/regional.h"

namespace esteira::dialogs::pesquisa {

const QString kParametroPalavra = QStringLiteral("palavra_pesquisa");

// Besides naming the operators for the list, the texts from "=" onwards are inserted into the SQL
// as they stand, so they must remain valid SQL operators.
QString TextoOperador(Operador operador) {
    switch (operador) {
        case Operador::Iniciado:
            return QStringLiteral("Iniciado");
        case Operador::Finalizado:
            return QStringLiteral("Finalizado");
        case Operador::Contendo:
            return QStringLiteral("Contendo");
        case Operador::Igual:
            return QStringLiteral("=");
        case Operador::Menor:
            return QStringLiteral("<");
        case Operador::MenorIgual:
            return QStringLiteral("<=");
        case Operador::Maior:
            return QStringLiteral(">");
        case Operador::MaiorIgual:
            return QStringLiteral(">=");
        case Operador::Diferente:
            return QStringLiteral("<>");
    }
    return {};
}

// For example, 50%_a becomes 50\%\_a. The backslash must be escaped too, or a typed one would act
// on the character after it. The reserve covers a word in which every character doubles.
QString EscaparLike(const QString& palavra) {
    QString escapada;
    escapada.reserve(palavra.size() * 2);
    for (const QChar c : palavra) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escapada += QLatin1Char('\\');
        escapada += c;
    }
    return escapada;
}

// GLOB has no ESCAPE clause, so a wildcard is made literal as a set of one character: a*[b becomes
// a[*][[]b. A lone closing bracket needs no treatment.
QString EscaparGlob(const QString& palavra) {
    QString escapada;
    escapada.reserve(palavra.size() * 3);
    for (const QChar c : palavra) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')) {
            escapada += QLatin1Char('[');
            escapada += c;
            escapada += QLatin1Char(']');
        } else {
            escapada += c;
        }
    }
    return escapada;
}

namespace {

bool ehSemelhanca(Operador operador) {
    return operador == Operador::Iniciado || operador == Operador::Finalizado ||
           operador == Operador::Contendo;
}

// The word typed for a number or date column, as a value of that kind when it reads as one;
// otherwise the text, for the engine to judge.
QVariant valorTipado(db::FieldKind tipo, const QString& palavra) {
    if (tipo == db::FieldKind::Number) {
        // The regional notation is tried first and the plain one with a decimal point only when
        // that fails, so a word readable both ways takes its regional value.
        if (const auto numero = regional::parseNumber(palavra)) return *numero;
        bool ok = false;
        const double numero = palavra.toDouble(&ok);
        if (ok) return numero;
    } else if (tipo == db::FieldKind::DateTime) {
        const QDateTime data = regional::parseDateTime(palavra);
        if (data.isValid()) return data;
    }
    return palavra;
}

}  // namespace

Condicao CondicaoPesquisa(db::Engine engine, const QString& coluna, db::FieldKind tipo,
                          Operador operador, ModoCaixa modo, const QString& palavraDigitada) {
    const QString palavra = palavraDigitada.trimmed();
    // A word of blanks alone counts as empty and leaves the search unrestricted.
    if (palavra.isEmpty()) return {};
    const QString parametro = QLatin1Char(':') + kParametroPalavra;
    // Text operators and folded comparisons read the column as text, whatever its type.
    const QString texto = QStringLiteral("CAST(%1 AS VARCHAR)").arg(coluna);
    Condicao condicao;

    if (ehSemelhanca(operador)) {
        // For the word abc, Iniciado gives abc%, Finalizado gives %abc and Contendo gives %abc%.
        const QString antes = operador == Operador::Iniciado ? QString() : QStringLiteral("%");
        const QString depois = operador == Operador::Finalizado ? QString() : QStringLiteral("%");
        if (modo == ModoCaixa::Identico && engine == db::Engine::Sqlite) {
            // SQLite's LIKE ignores ASCII case; GLOB is its case-sensitive match.
            const QString globAntes = antes.isEmpty() ? QString() : QStringLiteral("*");
            const QString globDepois = depois.isEmpty() ? QString() : QStringLiteral("*");
            // Both values go through a single arg() call, so a "%2" inside the column's name is
            // not mistaken for a placeholder.
            condicao.texto = QStringLiteral("%1 GLOB %2").arg(texto, parametro);
            condicao.valores.insert(kParametroPalavra,
                                    globAntes + EscaparGlob(palavra) + globDepois);
            return condicao;
        }
        const QString palavraCaixa = DobrarCaixa(modo, palavra);
        condicao.texto = QStringLiteral("%1 LIKE %2 ESCAPE '\\'")
                             .arg(ExpressaoCaixa(engine, modo, texto), parametro);
        // The added wildcards stay outside EscaparLike, which would make them literal. With
        // Maiusculas and Iniciado, ab_ is bound as AB\_%.
        condicao.valores.insert(kParametroPalavra, antes + EscaparLike(palavraCaixa) + depois);
        return condicao;
    }

    // Compares the bare column without the CAST, so that numbers and dates keep their own order: 9
    // is below 10, whereas as text "9" sorts after "10".
    if (modo == ModoCaixa::Identico) {
        condicao.texto = QStringLiteral("%1 %2 %3").arg(coluna, TextoOperador(operador), parametro);
        condicao.valores.insert(kParametroPalavra, valorTipado(tipo, palavra));
        return condicao;
    }
    condicao.texto =
        QStringLiteral("%1 %2 %3")
            .arg(ExpressaoCaixa(engine, modo, texto), TextoOperador(operador), parametro);
    // Bound as text to match the CAST on the left; tipo plays no part in this form.
    condicao.valores.insert(kParametroPalavra, DobrarCaixa(modo, palavra));
    return condicao;
}

QString CondicaoAtivo(const QString& coluna, bool ativos, bool inativos) {
    // Past this line exactly one flag is true, so testing ativos alone decides between 1 and 0.
    if (ativos == inativos) return {};
    // The flag may be stored as a number, a Boolean or a digit in text.
    return QStringLiteral("CAST(%1 AS INTEGER) = %2")
        .arg(coluna, ativos ? QStringLiteral("1") : QStringLiteral("0"));
}

// The conditions are joined without parentheses, so one that contains an OR must bring its own.
QString LinhaWhere(const QStringList& condicoes) {
    QStringList partes;
    for (const QString& c : condicoes) {
        if (!c.isEmpty()) partes.append(c);
    }
    if (partes.isEmpty()) return {};
    return QStringLiteral("WHERE ") + partes.join(QStringLiteral(" AND "));
}

}  // namespace esteira::dialogs::pesquisa
