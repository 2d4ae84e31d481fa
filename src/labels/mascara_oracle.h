#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>

// Number and date masks of field-list layouts, written in the database's format-model language
// and rendered here, the same on every engine, with comma as decimal and period as group
// separator.
namespace esteira::labels {

// A mask this formatter does not understand; the message names the mask.
class ErroMascara : public std::runtime_error {
public:
    explicit ErroMascara(const QString& mensagem)
        : std::runtime_error(mensagem.toStdString()), mensagem_(mensagem) {}
    const QString& mensagem() const { return mensagem_; }

private:
    QString mensagem_;
};

// The number through a number mask (case-insensitive): 9 (digit, leading zero blank), 0 (digit,
// leading zero kept), D (decimal comma), G (group period), "." and "," (themselves as decimal
// point and group separator), FM (no padding blanks, no trailing zeros at 9 positions), S at
// either end (+ or -), MI at the end (- or blank), PR (<n> or blanks around). Without a sign
// element the text starts with a place for the sign. Rounds halves away from zero; a number
// with more integer digits than the mask holds prints as '#' over the mask's width. A blank
// mask prints the number as it is. Raises ErroMascara for any other mask.
QString formatarNumeroMascara(double valor, const QString& mascara);

// The date-time through a date mask: DD MM YYYY YY RR HH HH12 HH24 MI SS AM PM, MON MONTH DY DAY
// (Portuguese names, upper, capitalised or lower as the element is written; MONTH and DAY are
// padded to their longest name), FM (toggles padding off and on for the elements after it),
// the separators / - , . ; : and blank, and text in double quotes. A blank mask prints
// DD/MM/YYYY. Raises ErroMascara for any other mask.
QString formatarDataMascara(const QDateTime& valor, const QString& mascara);

}  // namespace esteira::labels
