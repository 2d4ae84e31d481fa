#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace esteira::test {

// The text of a PDF file as pdftotext (poppler-utils) reads it, one entry per page (empty when
// the file cannot be read).
inline QStringList paginasPdf(const QString& arquivo) {
    QProcess processo;
    processo.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), arquivo, QStringLiteral("-")});
    if (!processo.waitForFinished(-1) || processo.exitCode() != 0) return {};
    QStringList paginas = QString::fromUtf8(processo.readAllStandardOutput()).split(u'\f');
    // pdftotext ends every page with a form feed, so the last entry is what follows the last.
    if (!paginas.isEmpty() && paginas.last().trimmed().isEmpty()) paginas.removeLast();
    return paginas;
}

}  // namespace esteira::test
