#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QTranslator;

// The active user-interface language (1 Portuguese, 2 Spanish, 3 English) and Qt's own
// translations of its standard buttons and dialogs for it. The station's own texts are
// Portuguese in every language.
namespace esteira::host {

class Idioma : public QObject {
    Q_OBJECT
public:
    explicit Idioma(QObject* parent = nullptr);
    ~Idioma() override;

    int idioma() const { return idioma_; }
    // Makes idioma active (values other than 1, 2, 3 count as 1) and installs Qt's translation
    // for it when the application object exists.
    void definirIdioma(int idioma);
    // Language number of a parameter text: its integer value, 1 when missing or not a number.
    static int idiomaDeTexto(const QString& texto);
    // Qt's translation file name for a language ("qtbase_pt_BR", ...).
    static QString arquivoTraducaoQt(int idioma);
    bool traducaoQtCarregada() const;

private:
    int idioma_ = 1;
    std::unique_ptr<QTranslator> traducaoQt_;
};

}  // namespace esteira::host
