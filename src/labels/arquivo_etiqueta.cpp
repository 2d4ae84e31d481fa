/*
 * Gives one label's text lines a temporary file on disk. The constructor derives a name from the
 * box number and creates the file, gravar() writes and closes it, and the destructor deletes it.
 * The object must therefore outlive any printing that reads caminho(), and gravar() works only
 * once, since it leaves the file closed.
 */
#include "labels/arquivo_etiqueta.h"

#include <QDateTime>

#include "host/pasta_usuario.h"
#include "labels/erro_etiqueta.h"

namespace esteira::labels {

namespace {

QString nomeSeguro(const QString& numeroCaixa) {
    // The cut to 40 characters comes first and bounds the name's length; each replacement keeps
    // that length, so "AB/12 3" gives "AB_12_3".
    QString nome = numeroCaixa.left(40);
    for (QChar& c : nome) {
        const bool permitido = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                               (c >= u'A' && c <= u'Z') || c == u'-' || c == u'_';
        if (!permitido) c = u'_';
    }
    return nome;
}

}  // namespace

ArquivoEtiqueta::ArquivoEtiqueta(const QString& numeroCaixa) {
    const QString pasta = host::PastaTemporaria();
    if (pasta.isEmpty())
        throw ErroEtiqueta(
            QStringLiteral("Pasta temporária do usuário indisponível para o arquivo da etiqueta."));
    const QString base = pasta + QStringLiteral("etiqueta_") + nomeSeguro(numeroCaixa);
    const QString hora = QDateTime::currentDateTime().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
    // Attempt 0 uses the plain name; attempts 1 to 10 add the time, read once above, and the
    // counter, so the counter alone tells them apart.
    for (int tentativa = 0; tentativa <= 10; ++tentativa) {
        arquivo_.setFileName(tentativa == 0 ? base
                                            : base + hora + u'_' + QString::number(tentativa));
        // NewOnly: an existing file (or a link planted under the name) is never opened.
        if (arquivo_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
    }
    arquivo_.setFileName(QString());
    throw ErroEtiqueta(QStringLiteral("Não foi possível criar o arquivo da etiqueta ") + base +
                       QStringLiteral("."));
}

ArquivoEtiqueta::~ArquivoEtiqueta() {
    if (arquivo_.fileName().isEmpty()) return;
    arquivo_.close();
    arquivo_.remove();
}

void ArquivoEtiqueta::gravar(const QStringList& linhas) {
    for (const QString& linha : linhas) {
        // Latin-1 takes one byte per character, so "ABC" must write 5 bytes with its CR LF; a
        // smaller count is an error.
        const QByteArray bytes = linha.toLatin1() + QByteArrayLiteral("\r\n");
        if (arquivo_.write(bytes) != bytes.size())
            throw ErroEtiqueta(QStringLiteral("Erro ao gravar o arquivo da etiqueta: ") +
                               arquivo_.errorString());
    }
    // QFile buffers writes, so a full disk may show only here; close() returns no result to check.
    if (!arquivo_.flush())
        throw ErroEtiqueta(QStringLiteral("Erro ao gravar o arquivo da etiqueta: ") +
                           arquivo_.errorString());
    arquivo_.close();
}

}  // namespace esteira::labels
