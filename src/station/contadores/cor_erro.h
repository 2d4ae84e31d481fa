#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

// Colours of the record grid: a record whose message carries an error code is painted with the
// colour of its code.
namespace esteira::station {

inline const QColor kCorErro9999{255, 117, 117};  // general errors
inline const QColor kCorErro0005{255, 255, 128};  // box already used

// The code of a stored message: when the trimmed text contains "ERROR", the four characters at
// positions 7 to 10 as an integer; 0 when null, without "ERROR" or not a number.
int CodigoErroMensagem(const QVariant& mensagem);
// The background of a row with that code; invalid (default colour) for 0.
QColor CorCodigoErro(int codigo);

}  // namespace esteira::station
