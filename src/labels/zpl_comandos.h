#pragma once

#include <QByteArray>
#include <QList>

// ZPL text cut into its commands, before any meaning is given to them.
namespace esteira::labels {

// One command of a ZPL text: "^FO40,30" gives nome "FO" and parametros "40,30". The font
// command keeps its font name in front of its parameters ("^A0N,34,34": nome "A", parametros
// "0N,34,34"). Line breaks are dropped everywhere, field data included, as the printer does.
struct ComandoZpl {
    char prefixo = '^';  // '^' format command, '~' control command
    QByteArray nome;     // upper case
    QByteArray parametros;
    qsizetype posicao = 0;  // of the prefix in the text
};

// The commands of `zpl` in order. Text before the first prefix is skipped; a prefix at the end
// gives a command with an empty name.
QList<ComandoZpl> LerComandosZpl(const QByteArray& zpl);

// The comma-separated parameters of a command, blanks around them removed; "a,,c" keeps the
// empty middle one (the printer's default).
QList<QByteArray> ParametrosZpl(const QByteArray& parametros);

}  // namespace esteira::labels
