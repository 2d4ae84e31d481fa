#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace esteira::labels {

// The label file of a field-list layout: created exclusively in the per-user private folder,
// named "etiqueta_" + the box number (characters other than letters, digits, "-" and "_"
// become "_"), with the time and a counter appended while the name is taken. Removed when the
// object goes, whatever happened.
class ArquivoEtiqueta {
public:
    // Raises ErroEtiqueta when no file can be created.
    explicit ArquivoEtiqueta(const QString& numeroCaixa);
    ~ArquivoEtiqueta();
    ArquivoEtiqueta(const ArquivoEtiqueta&) = delete;
    ArquivoEtiqueta& operator=(const ArquivoEtiqueta&) = delete;

    QString caminho() const { return arquivo_.fileName(); }
    // Writes each line in the single-byte code page (characters outside it become "?"), ending
    // with CR LF, and closes the file. Raises ErroEtiqueta on a write error.
    void gravar(const QStringList& linhas);

private:
    QFile arquivo_;
};

}  // namespace esteira::labels
