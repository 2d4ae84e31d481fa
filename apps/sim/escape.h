#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace esteira::sim {

// Bytes written in a command line: "\r", "\n", "\t", "\0", "\\" and "\xHH" stand for the byte;
// other characters go out as single-byte text. nullopt for a broken escape or a character a
// single byte cannot hold.
std::optional<QByteArray> desfazerEscapes(const QString& texto);

// Bytes shown on one line: printable ASCII as is, "\\" doubled, "|" (which separates texts in
// replies) and everything else as an escape.
QString escapar(const QByteArray& bytes);

}  // namespace esteira::sim
