#pragma once

#include <QChar>
#include <QString>
#include <optional>

// Outside text in ZPL templates: the data filled into a label must never become printer
// commands, and accented text prints right only when the template selects UTF-8.
namespace esteira::labels {

// The text made safe for its place in a ZPL template. Control characters become blanks in
// every case. In a field whose ^FH gave the hexadecimal indicator `indicadorHex`, the command
// prefixes ^ and ~ and the indicator itself are written as the indicator and two hexadecimal
// digits, so they print as they are; elsewhere ^ and ~ are left out.
QString TextoSeguroZpl(const QString& texto, std::optional<QChar> indicadorHex = std::nullopt);

// The hexadecimal indicator in effect at `posicao` of the template: the one of the ^FH of the
// field that position belongs to ("_" when ^FH names none); none when the field has no ^FH.
// A field starts after the previous ^FS or ^XA.
std::optional<QChar> IndicadorHexNaPosicao(const QString& modelo, qsizetype posicao);

// Whether the template's last ^CI selects UTF-8 (^CI28), the encoding labels are sent in.
bool ModeloSelecionaUtf8(const QString& modelo);

// Logs, once per distinct template text in the process, that a template does not select UTF-8.
void VerificarCodificacaoModelo(const QString& modelo);

}  // namespace esteira::labels
