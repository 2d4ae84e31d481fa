/*
 * Formats numbers and dates as text by Oracle-style masks, with Portuguese names for months and
 * weekdays. A number is first rounded as a string of decimal digits, then laid over the mask read
 * into its parts, and the sign is added last. A date mask is read from left to right and each
 * element is written as it is met. Blank masks have a default form, and a mask that cannot be read
 * raises ErroMascara. The functions keep no state between calls.
 */
#include "labels/mascara_oracle.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace esteira::labels {

namespace {

// Builds the error without throwing it. Callers pass the mask as it was received, so the message
// shows what is stored and not the trimmed, upper-cased working copy.
ErroMascara mascaraInvalida(const QString& mascara) {
    return ErroMascara(QStringLiteral("Máscara de formato inválida: \"") + mascara +
                       QStringLiteral("\""));
}

// |valor| as decimal digits (15 significant, as the number was stored), rounded half away from
// zero to `casas` fraction digits. The integer part has no leading zeros (empty for zero).
struct Decimal {
    QString inteiro;
    QString fracao;
};

// Rounds on decimal digits instead of binary fractions. With two places, 1.005 is held in binary
// slightly below that value, but its 15 digits read 1.00500000000000, so the result is 1.01. The
// sign is dropped here and left to the callers.
Decimal decimalArredondado(double valor, int casas) {
    char texto[64];
    std::snprintf(texto, sizeof texto, "%.14e", std::fabs(valor));
    // texto: d.dddddddddddddde[+-]XX
    QString digitos;
    const char* p = texto;
    // Collects digits only, so the decimal separator printed by the current C locale does not
    // matter.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digitos.append(QLatin1Char(*p));
    const int expoente = *p == 'e' ? std::atoi(p + 1) : 0;
    const int pontos = expoente + 1;  // digits before the decimal point
    QString inteiro, fracao;
    // Below 1 the missing zeros are put back: 0.05 prints as 5.00000000000000e-02, pontos is -1,
    // and one zero before the digits gives the fraction 0500...
    if (pontos <= 0) {
        fracao = QString(-pontos, u'0') + digitos;
    } else if (pontos >= digitos.size()) {
        inteiro = digitos + QString(pontos - digitos.size(), u'0');
    } else {
        inteiro = digitos.left(pontos);
        fracao = digitos.mid(pontos);
    }
    if (fracao.size() < casas) fracao += QString(casas - fracao.size(), u'0');
    // The first dropped digit decides alone; this has to be read before the truncation removes it.
    const bool sobe = fracao.size() > casas && fracao[casas] >= u'5';
    fracao.truncate(casas);
    if (sobe) {
        // Integer and fraction are joined so that a carry can cross the decimal point. For 9.96
        // with one place, "99" turns into "00", the carry runs off the left end and "1" is put in
        // front: "100" splits into "10" and "0".
        QString tudo = inteiro + fracao;
        int i = int(tudo.size()) - 1;
        for (; i >= 0; --i) {
            if (tudo[i] == u'9') {
                tudo[i] = u'0';
                continue;
            }
            tudo[i] = QChar(tudo[i].unicode() + 1);
            break;
        }
        if (i < 0) tudo.prepend(u'1');
        inteiro = tudo.left(tudo.size() - casas);
        fracao = tudo.right(casas);
    }
    qsizetype zeros = 0;
    // Zero arrives as the integer digit "0" and leaves as empty text, which lets the mask decide
    // whether a zero is shown.
    while (zeros < inteiro.size() && inteiro[zeros] == u'0')
        ++zeros;
    inteiro.remove(0, zeros);
    return {inteiro, fracao};
}

// Where the sign goes: Nenhum puts a minus in front, SInicio and SFim write plus or minus at the
// start or end, MI puts a minus at the end, and PR encloses negatives in angle brackets.
enum class Sinal { Nenhum, SInicio, SFim, MI, PR };

struct MascaraNumero {
    bool fm = false;
    Sinal sinal = Sinal::Nenhum;
    std::vector<QChar> inteiro;  // '9', '0' or a group separator character
    bool temDecimal = false;
    QChar decimal;
    std::vector<QChar> fracao;  // '9' or '0'
};

// Takes the mask apart from the outside in: the FM prefix, the sign mark, then the digit
// positions. Upper-casing first makes letter case irrelevant.
MascaraNumero lerMascaraNumero(const QString& original) {
    QString m = original.trimmed().toUpper();
    MascaraNumero r;
    if (m.startsWith(QLatin1String("FM"))) {
        r.fm = true;
        m.remove(0, 2);
    }
    if (m.startsWith(u'S')) {
        r.sinal = Sinal::SInicio;
        m.remove(0, 1);
    }
    // Endings are looked for only when there is no leading S, so S999MI keeps its M in the body
    // and is refused.
    if (r.sinal == Sinal::Nenhum) {
        if (m.endsWith(QLatin1String("MI"))) {
            r.sinal = Sinal::MI;
            m.chop(2);
        } else if (m.endsWith(QLatin1String("PR"))) {
            r.sinal = Sinal::PR;
            m.chop(2);
        } else if (m.endsWith(u'S')) {
            r.sinal = Sinal::SFim;
            m.chop(1);
        }
    }
    int digitos = 0;
    for (const QChar c : std::as_const(m)) {
        if (c == u'9' || c == u'0') {
            (r.temDecimal ? r.fracao : r.inteiro).push_back(c);
            ++digitos;
        } else if ((c == u'D' || c == u'.') && !r.temDecimal) {
            r.temDecimal = true;
            // D and G give the Brazilian separators, while a point or comma written in the mask is
            // kept: 1234.5 gives 1.234,50 through 9G999D99 and 1,234.50 through 9,999.99.
            r.decimal = c == u'D' ? QChar(u',') : QChar(u'.');
        } else if ((c == u'G' || c == u',') && !r.temDecimal && !r.inteiro.empty()) {
            // A group separator is accepted only after the first integer position and before the
            // decimal mark.
            r.inteiro.push_back(c == u'G' ? QChar(u'.') : QChar(u','));
        } else {
            throw mascaraInvalida(original);
        }
    }
    if (digitos == 0) throw mascaraInvalida(original);
    return r;
}

// Used for blank masks. Trailing zeros are dropped and no zero is written before the comma: 1500
// gives "1500" and 0.5 gives ",5".
QString numeroSemMascara(double valor) {
    const Decimal d = decimalArredondado(valor, 14);
    QString fracao = d.fracao;
    while (fracao.endsWith(u'0'))
        fracao.chop(1);
    QString texto = fracao.isEmpty() ? (d.inteiro.isEmpty() ? QStringLiteral("0") : d.inteiro)
                                     : d.inteiro + u',' + fracao;
    if (valor < 0 && texto != u"0") texto.prepend(u'-');
    return texto;
}

}  // namespace

// Integer digits are aligned to the right of the mask's integer positions. The leading blanks are
// then set aside so that the sign can stand next to the first digit.
QString formatarNumeroMascara(double valor, const QString& mascara) {
    if (mascara.trimmed().isEmpty()) return numeroSemMascara(valor);
    const MascaraNumero m = lerMascaraNumero(mascara);
    int posicoesInteiras = 0;
    for (const QChar c : m.inteiro)
        if (c == u'9' || c == u'0') ++posicoesInteiras;

    Decimal d{};
    const bool finito = std::isfinite(valor);
    if (finito) d = decimalArredondado(valor, int(m.fracao.size()));
    // An integer-only mask still shows a zero value as 0.
    if (finito && d.inteiro.isEmpty() && m.fracao.empty()) d.inteiro = QStringLiteral("0");
    // When the mask has decimals, a negative value that rounds to zeros loses its minus: -0.001
    // through 990.00 is printed as 0.00.
    const bool negativo =
        finito && valor < 0 && (!d.inteiro.isEmpty() || d.fracao.count(u'0') != d.fracao.size());

    QString corpo;
    int brancosIniciais = 0;
    // A value with more integer digits than positions, or one that is not finite, is not cut but
    // shown as a row of # characters.
    if (finito && d.inteiro.size() <= posicoesInteiras) {
        int primeiroZero = posicoesInteiras;
        // Finds the first "0" position, from which zeros are printed even before the value starts.
        // In 9900 it is position 2, so 5 gives two blanks and "05".
        for (int k = 0, i = 0; i < int(m.inteiro.size()); ++i) {
            if (m.inteiro[i] == u'0') {
                primeiroZero = k;
                break;
            }
            if (m.inteiro[i] == u'9') ++k;
        }
        const int inicioValor = posicoesInteiras - int(d.inteiro.size());
        bool iniciado = false;
        int k = 0;
        for (const QChar c : m.inteiro) {
            if (c == u'9' || c == u'0') {
                if (k >= inicioValor) {
                    corpo += d.inteiro[k - inicioValor];
                    iniciado = true;
                } else if (k >= primeiroZero) {
                    corpo += u'0';
                    iniciado = true;
                } else {
                    corpo += u' ';
                }
                ++k;
            } else {
                // A separator before the first printed digit becomes a blank, so 12 through 9G999
                // shows no stray point.
                corpo += iniciado ? c : QChar(u' ');
            }
        }
        while (brancosIniciais < corpo.size() && corpo[brancosIniciais] == u' ')
            ++brancosIniciais;
        corpo.remove(0, brancosIniciais);
        if (m.temDecimal) {
            QString fracao = d.fracao;
            // FM removes trailing zeros only where the mask has a 9; a 0 keeps its digit. The
            // decimal mark stays in either case, so 1 through FM990D99 gives "1,".
            if (m.fm) {
                int fim = int(fracao.size());
                while (fim > 0 && m.fracao[fim - 1] == u'9' && fracao[fim - 1] == u'0')
                    --fim;
                fracao.truncate(fim);
            }
            corpo += m.decimal + fracao;
        }
    } else {
        // As wide as a normal result: positions, separators, decimal mark and one place for the
        // sign, or two for PR. For example, 1000 through 999 gives four # characters.
        int largura = int(m.inteiro.size() + m.fracao.size()) + (m.temDecimal ? 1 : 0) + 1;
        if (m.sinal == Sinal::PR) ++largura;
        return QString(largura, u'#');
    }

    // The blanks go back in front of the sign, so -12 through 9G999 gives three blanks and "-12".
    // FM leaves them out.
    const QString brancos = m.fm ? QString() : QString(brancosIniciais, u' ');
    switch (m.sinal) {
        case Sinal::Nenhum:
            // A non-negative number gets a blank in the sign's place, so both signs give the same
            // width; FM drops it.
            return brancos +
                   (negativo ? QStringLiteral("-")
                    : m.fm   ? QString()
                             : QStringLiteral(" ")) +
                   corpo;
        case Sinal::SInicio:
            return brancos + (negativo ? u'-' : u'+') + corpo;
        case Sinal::SFim:
            return brancos + corpo + (negativo ? u'-' : u'+');
        case Sinal::MI:
            return brancos + corpo +
                   (negativo ? QStringLiteral("-")
                    : m.fm   ? QString()
                             : QStringLiteral(" "));
        case Sinal::PR:
            if (negativo) return brancos + u'<' + corpo + u'>';
            return m.fm ? corpo : brancos + u' ' + corpo + u' ';
    }
    return corpo;
}

namespace {

const char* const kMeses[] = {"JANEIRO",  "FEVEREIRO", "MARÇO",    "ABRIL",
                              "MAIO",     "JUNHO",     "JULHO",    "AGOSTO",
                              "SETEMBRO", "OUTUBRO",   "NOVEMBRO", "DEZEMBRO"};
const char* const kMesesAbreviados[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                        "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
// Monday first, as QDate::dayOfWeek counts.
const char* const kDias[] = {"SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA", "QUINTA-FEIRA",
                             "SEXTA-FEIRA",   "SÁBADO",      "DOMINGO"};
const char* const kDiasAbreviados[] = {"SEG", "TER", "QUA", "QUI", "SEX", "SÁB", "DOM"};
// Full names are padded to these widths, which must equal the longest name in the tables above for
// columns to line up.
constexpr int kLarguraMes = 9;   // FEVEREIRO
constexpr int kLarguraDia = 13;  // SEGUNDA-FEIRA

// The name in the case the element was written: "MON" upper, "Mon" capitalised, "mon" lower.
QString comCaixa(const QString& nome, const QString& elemento) {
    // Only the first two letters of the element are examined: "Month" gives "Março", "MONTH" gives
    // "MARÇO", and a lower-case first letter gives "março".
    if (elemento.size() >= 2 && elemento[0].isUpper() && elemento[1].isLower())
        return nome.left(1) + nome.mid(1).toLower();
    if (elemento[0].isUpper()) return nome;
    return nome.toLower();
}

QString numeroData(int valor, int digitos, bool fm) {
    return fm ? QString::number(valor) : QStringLiteral("%1").arg(valor, digitos, 10, QChar(u'0'));
}

}  // namespace

QString formatarDataMascara(const QDateTime& valor, const QString& mascara) {
    const QString m = mascara.trimmed().isEmpty() ? QStringLiteral("DD/MM/YYYY") : mascara;
    const QDate data = valor.date();
    const QTime hora = valor.time();
    // The first match wins, so longer elements must come before their own beginnings: HH24 and
    // HH12 before HH, YYYY before YY, MONTH before MON. With YY first, YYYY would print the
    // two-digit year twice.
    static const char* const elementos[] = {"HH24",  "HH12", "HH", "YYYY", "YY", "RR",
                                            "MONTH", "MON",  "MM", "MI",   "DD", "DAY",
                                            "DY",    "SS",   "AM", "PM",   "FM"};
    QString saida;
    bool fm = false;
    qsizetype i = 0;
    while (i < m.size()) {
        const QChar c = m[i];
        if (QStringLiteral("/-,.;: ").contains(c)) {
            saida += c;
            ++i;
            continue;
        }
        // Quoted text is copied without its quotes and is not searched for elements. A quote that
        // is never closed makes the mask invalid.
        if (c == u'"') {
            const qsizetype fim = m.indexOf(u'"', i + 1);
            if (fim < 0) throw mascaraInvalida(mascara);
            saida += m.mid(i + 1, fim - i - 1);
            i = fim + 1;
            continue;
        }
        QString achado;
        for (const char* e : elementos) {
            const QString elemento = QLatin1String(e);
            if (m.mid(i, elemento.size()).toUpper() == elemento) {
                achado = elemento;
                break;
            }
        }
        if (achado.isEmpty()) throw mascaraInvalida(mascara);
        // Keeps the spelling used in the mask, since its letter case sets the case of names and of
        // AM or PM.
        const QString escrito = m.mid(i, achado.size());
        i += achado.size();
        // Hours 0 and 12 both read 12 on the 12-hour clock, and 13 reads 1.
        const int hora12 = hora.hour() % 12 == 0 ? 12 : hora.hour() % 12;
        if (achado == u"FM") {
            // Each FM switches the mode for the elements after it: the fifth of March through
            // FMDD/FMMM gives "5/03".
            fm = !fm;
        } else if (achado == u"DD") {
            saida += numeroData(data.day(), 2, fm);
        } else if (achado == u"MM") {
            saida += numeroData(data.month(), 2, fm);
        } else if (achado == u"YYYY") {
            saida += numeroData(data.year(), 4, fm);
        } else if (achado == u"YY" || achado == u"RR") {
            saida += numeroData(data.year() % 100, 2, fm);
        } else if (achado == u"HH24") {
            saida += numeroData(hora.hour(), 2, fm);
        } else if (achado == u"HH" || achado == u"HH12") {
            saida += numeroData(hora12, 2, fm);
        } else if (achado == u"MI") {
            saida += numeroData(hora.minute(), 2, fm);
        } else if (achado == u"SS") {
            saida += numeroData(hora.second(), 2, fm);
        } else if (achado == u"AM" || achado == u"PM") {
            // The hour decides which half of the day is written, whichever of the two the mask
            // names.
            saida +=
                comCaixa(hora.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"), escrito);
        } else if (achado == u"MONTH") {
            const QString nome = comCaixa(QString::fromUtf8(kMeses[data.month() - 1]), escrito);
            saida += fm ? nome : nome.leftJustified(kLarguraMes);
        } else if (achado == u"MON") {
            saida += comCaixa(QString::fromUtf8(kMesesAbreviados[data.month() - 1]), escrito);
        } else if (achado == u"DAY") {
            const QString nome = comCaixa(QString::fromUtf8(kDias[data.dayOfWeek() - 1]), escrito);
            saida += fm ? nome : nome.leftJustified(kLarguraDia);
        } else if (achado == u"DY") {
            saida += comCaixa(QString::fromUtf8(kDiasAbreviados[data.dayOfWeek() - 1]), escrito);
        }
    }
    return saida;
}

}  // namespace esteira::labels
