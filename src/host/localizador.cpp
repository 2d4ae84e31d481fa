/*
 * Parses the translation file into one text table per language and answers Qt's lookups from the
 * selected table. A file has to be loaded before ativar has any effect; from then on Qt calls
 * translate until desativar or the destructor removes the object.
 */
#include "localizador.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>

namespace esteira::host {

Localizador::Localizador(QObject* parent) : QTranslator(parent) {}

Localizador::~Localizador() {
    desativar();
}

QString Localizador::nomeArquivo() {
    return QStringLiteral("traducaodevexpress.ini");
}

bool Localizador::carregarArquivo(const QString& caminho) {
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    // Filled apart from idiomas_, so a file that cannot be opened leaves the languages loaded
    // earlier in place.
    QList<Idioma> lidos;
    const QStringList linhas = QString::fromUtf8(arquivo.readAll()).split(u'\n');
    for (QString linha : linhas) {
        if (linha.endsWith(u'\r')) linha.chop(1);
        const QString aparada = linha.trimmed();
        if (aparada.isEmpty() || aparada.startsWith(u';') || aparada.startsWith(u'#')) continue;
        if (aparada.startsWith(u'[') && aparada.endsWith(u']')) {
            lidos.append({aparada.mid(1, aparada.size() - 2), {}});
            continue;
        }
        const qsizetype igual = linha.indexOf(u'=');
        // Lines before the first section are dropped. The cut is at the first '=' of the untrimmed
        // line: "A=B=C" maps "A" to "B=C".
        if (igual <= 0 || lidos.isEmpty()) continue;
        lidos.last().textos.insert(linha.left(igual), linha.mid(igual + 1));
    }
    idiomas_ = std::move(lidos);
    // The new file may hold fewer languages: index 2 becomes 1 when there are two sections.
    definirIndiceIdioma(indice_);
    return true;
}

void Localizador::definirIndiceIdioma(int indice) {
    indice_ = idiomas_.isEmpty() ? 0 : std::clamp(indice, 0, int(idiomas_.size()) - 1);
}

void Localizador::ativar() {
    if (ativo_ || idiomas_.isEmpty() || !QCoreApplication::instance()) return;
    QCoreApplication::installTranslator(this);
    ativo_ = true;
}

void Localizador::desativar() {
    if (!ativo_) return;
    if (QCoreApplication::instance()) QCoreApplication::removeTranslator(this);
    ativo_ = false;
}

QString Localizador::translate(const char*, const char* sourceText, const char*, int) const {
    if (idiomas_.isEmpty() || !sourceText) return {};
    // An unknown text gives a null string, which makes Qt ask the next translator.
    return idiomas_[indice_].textos.value(QString::fromUtf8(sourceText));
}

bool Localizador::isEmpty() const {
    return idiomas_.isEmpty();
}

}  // namespace esteira::host
