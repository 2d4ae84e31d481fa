/*
 * Keeps the active language number and swaps the QTranslator for Qt's own texts to match it.
 * definirIdioma narrows the number to 1..3, takes the previous translator off the application
 * before replacing it, and installs the new one only if its file loads.
 */
#include "idioma.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcIdioma, "esteira.host.idioma")

namespace esteira::host {

Idioma::Idioma(QObject* parent) : QObject(parent) {}

Idioma::~Idioma() {
    if (traducaoQt_ && QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(traducaoQt_.get());
    }
}

int Idioma::idiomaDeTexto(const QString& texto) {
    // Blanks around the number are ignored: " 3 " gives 3 and "x" gives 1. A number such as 9
    // passes through unchanged; definirIdioma is what narrows it.
    bool ok = false;
    const int valor = texto.trimmed().toInt(&ok);
    return ok ? valor : 1;
}

QString Idioma::arquivoTraducaoQt(int idioma) {
    switch (idioma) {
        case 2:
            return QStringLiteral("qtbase_es");
        case 3:
            return QStringLiteral("qtbase_en");
        default:
            return QStringLiteral("qtbase_pt_BR");
    }
}

bool Idioma::traducaoQtCarregada() const {
    return traducaoQt_ && !traducaoQt_->isEmpty();
}

void Idioma::definirIdioma(int idioma) {
    idioma_ = (idioma >= 1 && idioma <= 3) ? idioma : 1;
    if (QCoreApplication::instance()) {
        if (traducaoQt_) QCoreApplication::removeTranslator(traducaoQt_.get());
        traducaoQt_ = std::make_unique<QTranslator>();
        const QString arquivo = arquivoTraducaoQt(idioma_);
        if (traducaoQt_->load(arquivo, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(traducaoQt_.get());
        } else {
            qCWarning(lcIdioma).noquote() << "tradução do Qt não encontrada:" << arquivo;
        }
    }
}

}  // namespace esteira::host
