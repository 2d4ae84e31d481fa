/*
 * Cleans text bound for ZPL templates and works out, by searching a template backwards, how a
 * given position in it has to be escaped. The indicator that IndicadorHexNaPosicao returns is the
 * one TextoSeguroZpl takes for text placed there. Separately, VerificarCodificacaoModelo asks
 * ModeloSelecionaUtf8 about a template and logs a warning, remembering hashes under a mutex.
 */
#include "labels/texto_zpl.h"

#include <QLoggingCategory>
#include <QSet>
#include <mutex>

namespace esteira::labels {

Q_LOGGING_CATEGORY(lcZpl, "esteira.labels.zpl")

namespace {

bool controle(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Position of the last occurrence of any of the commands before `ate`, or -1.
qsizetype ultimoComando(const QString& modelo, qsizetype ate,
                        std::initializer_list<QLatin1String> comandos) {
    qsizetype ultimo = -1;
    for (QLatin1String comando : comandos) {
        if (ate < comando.size()) continue;
        // The search starts far enough back for the match to end at or before `ate`, so a command
        // cut by that position does not count.
        ultimo = std::max(ultimo,
                          modelo.lastIndexOf(comando, ate - comando.size(), Qt::CaseInsensitive));
    }
    return ultimo;
}

}  // namespace

QString TextoSeguroZpl(const QString& texto, std::optional<QChar> indicadorHex) {
    QString seguro;
    seguro.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (controle(u)) {
            seguro.append(u' ');
        } else if (u == u'^' || u == u'~' || (indicadorHex && c == *indicadorHex)) {
            // With "_" as the indicator, "A^B_C" becomes "A_5EB_5FC"; with none it becomes "AB_C".
            if (indicadorHex) {
                seguro.append(*indicadorHex);
                seguro.append(QString::number(u, 16).toUpper().rightJustified(2, u'0'));
            }
        } else {
            seguro.append(c);
        }
    }
    return seguro;
}

std::optional<QChar> IndicadorHexNaPosicao(const QString& modelo, qsizetype posicao) {
    posicao = std::clamp<qsizetype>(posicao, 0, modelo.size());
    const qsizetype inicio =
        ultimoComando(modelo, posicao, {QLatin1String("^FS"), QLatin1String("^XA")});
    const qsizetype fh = ultimoComando(modelo, posicao, {QLatin1String("^FH")});
    // An ^FH before the last ^FS or ^XA belongs to an earlier field. In "^XA^FH\^FD" at position
    // 10, `inicio` is 0 and `fh` is 3, so the indicator is the backslash at 6.
    if (fh < 0 || fh < inicio) return std::nullopt;
    const qsizetype aposFh = fh + 3;
    if (aposFh >= posicao) return QChar(u'_');
    const QChar indicador = modelo.at(aposFh);
    // ^FH without its parameter keeps the default indicator.
    if (indicador == u'^' || indicador == u'~' || controle(indicador.unicode()) ||
        indicador == u' ')
        return QChar(u'_');
    return indicador;
}

bool ModeloSelecionaUtf8(const QString& modelo) {
    const qsizetype ci = modelo.lastIndexOf(QLatin1String("^CI"), -1, Qt::CaseInsensitive);
    if (ci < 0) return false;
    qsizetype fim = ci + 3;
    while (fim < modelo.size() && modelo.at(fim).isDigit())
        ++fim;
    // The whole run of digits is compared, so "^CI280" does not count as 28.
    return QStringView(modelo).mid(ci + 3, fim - ci - 3) == QLatin1String("28");
}

void VerificarCodificacaoModelo(const QString& modelo) {
    if (ModeloSelecionaUtf8(modelo)) return;
    // Label jobs fill templates on their own threads.
    static std::mutex guarda;
    static QSet<size_t> avisados;  // guarded by guarda: hashes of the templates already logged
    {
        // Lookup and insertion share one lock, so two threads with the same template cannot both
        // log it; the logging runs after the lock is released.
        const std::lock_guard<std::mutex> trava(guarda);
        const size_t chave = qHash(modelo);
        if (avisados.contains(chave)) return;
        avisados.insert(chave);
    }
    qCWarning(lcZpl).noquote()
        << "modelo ZPL sem ^CI28: a etiqueta é enviada em UTF-8 e textos acentuados podem sair "
           "errados; início do modelo:"
        << modelo.left(40).simplified();
}

}  // namespace esteira::labels
