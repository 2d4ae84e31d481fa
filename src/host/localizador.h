#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QTranslator>

// The UI localizer: replacement texts for the UI toolkit's own texts (button captions, dialog
// texts), read from a translation file beside the host program. Inactive until a file is loaded.
//
// File format (UTF-8): one section per language, in file order, "[Language name]", followed by
// lines "original text=replacement" (blank lines and lines starting with ';' or '#' are skipped).
namespace esteira::host {

class Localizador : public QTranslator {
    Q_OBJECT
public:
    explicit Localizador(QObject* parent = nullptr);
    ~Localizador() override;

    // Name of the translation file looked for in the host program's folder.
    static QString nomeArquivo();

    // Reads a translation file; false (and nothing loaded) when it cannot be read.
    bool carregarArquivo(const QString& caminho);
    // Selects a language by its index in the file, clamped to the languages it holds.
    void definirIndiceIdioma(int indice);
    // Installs itself as a translator of the application (only once a file was loaded).
    void ativar();
    void desativar();
    bool ativo() const { return ativo_; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override;

private:
    struct Idioma {
        QString nome;
        QHash<QString, QString> textos;
    };
    QList<Idioma> idiomas_;
    int indice_ = 0;
    bool ativo_ = false;
};

}  // namespace esteira::host
