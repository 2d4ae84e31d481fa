/*
 * Splits a ZPL stream into commands, each running from its prefix to the next ^ or ~, and splits
 * parameter text at its commas. Line breaks are dropped from names and parameters.
 */
#include "labels/zpl_comandos.h"

namespace esteira::labels {

namespace {

bool prefixo(char c) {
    return c == '^' || c == '~';
}

}  // namespace

QList<ComandoZpl> LerComandosZpl(const QByteArray& zpl) {
    QList<ComandoZpl> comandos;
    qsizetype i = zpl.indexOf('^');
    const qsizetype til = zpl.indexOf('~');
    // Reading starts at whichever prefix comes first; text before it is ignored.
    if (i < 0 || (til >= 0 && til < i)) i = til;
    if (i < 0) return comandos;
    while (i < zpl.size()) {
        ComandoZpl comando;
        comando.prefixo = zpl[i];
        comando.posicao = i;
        qsizetype j = i + 1;
        // The name: two characters, or one for the font command, line breaks skipped.
        const qsizetype tamanhoNome =
            (j < zpl.size() && (zpl[j] == 'A' || zpl[j] == 'a') && comando.prefixo == '^') ? 1 : 2;
        // "^A0N,30" gives the name "A" and parameters "0N,30"; a new prefix ends a name early.
        while (j < zpl.size() && comando.nome.size() < tamanhoNome && !prefixo(zpl[j])) {
            if (zpl[j] != '\r' && zpl[j] != '\n') comando.nome.append(zpl[j]);
            ++j;
        }
        comando.nome = comando.nome.toUpper();
        qsizetype fim = j;
        while (fim < zpl.size() && !prefixo(zpl[fim]))
            ++fim;
        for (qsizetype k = j; k < fim; ++k)
            if (zpl[k] != '\r' && zpl[k] != '\n') comando.parametros.append(zpl[k]);
        comandos.append(comando);
        i = fim;
    }
    return comandos;
}

QList<QByteArray> ParametrosZpl(const QByteArray& parametros) {
    QList<QByteArray> lista;
    if (parametros.trimmed().isEmpty()) return lista;
    // Empty entries are kept so that positions hold: "10,,5" gives three parameters.
    for (const QByteArray& p : parametros.split(','))
        lista.append(p.trimmed());
    return lista;
}

}  // namespace esteira::labels
