// libFuzzer target: a template layout filled with the markers of one data row, and the
// hexadecimal UTF-16LE decoding of "<<UNICODE NAME>>" values. The input is the template, then
// column names and values, separated by NUL bytes. Checks that a template without markers comes
// back unchanged, that filling never adds a "<" the values did not bring, and that the decoder
// reads back what was encoded and never returns more than the hexadecimal holds.
//
// A field may choose "<" itself as its hexadecimal indicator (^FH<): a value's "^" then comes
// out as "<5E", so that template is left out of the "<" count.
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "db/result_set.h"
#include "host/rotinas_banco.h"
#include "labels/modelo_zpl.h"

namespace {

// A broken property names its line before the abort that libFuzzer reports.
#define exigir(condicao) \
    ((condicao) ? void() \
                : (std::fprintf(stderr, "falhou: %s (linha %d)\n", #condicao, __LINE__), abort()))

QByteArray hexUtf16(const QString& texto) {
    QByteArray bytes;
    for (const QChar c : texto) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes.toHex();
}

}  // namespace

// Every new template without ^CI28 would be logged once: thousands of lines a second.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("esteira.labels.zpl.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QList<QByteArray> partes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(dados), qsizetype(tamanho))
            .split('\0');
    const QString modelo = QString::fromUtf8(partes[0]);

    QList<esteira::db::Column> colunas;
    QList<QVariant> linha;
    bool valoresSemSinal = true;
    for (qsizetype i = 1; i + 1 < partes.size() && colunas.size() < 4; i += 2) {
        const QString valor = QString::fromUtf8(partes[i + 1]);
        colunas.append({QString::fromUtf8(partes[i]), esteira::db::FieldKind::Text});
        linha.append(valor);
        const QString unicode = esteira::host::HexParaTextoUnicode(valor.toLatin1());
        exigir(unicode.size() <= valor.size() / 4);
        valoresSemSinal = valoresSemSinal && !valor.contains(u'<') && !unicode.contains(u'<');
    }

    const QString etiqueta = esteira::labels::preencherModelo(modelo, colunas, linha);
    if (!modelo.contains(QStringLiteral("<<"))) exigir(etiqueta == modelo);
    if (valoresSemSinal && !modelo.contains(QStringLiteral("^FH<"), Qt::CaseInsensitive))
        exigir(etiqueta.count(u'<') <= modelo.count(u'<'));

    // Any text survives the hexadecimal round trip, upper or lower case digits alike.
    const QByteArray hex = hexUtf16(modelo);
    exigir(esteira::host::HexParaTextoUnicode(hex) == modelo);
    exigir(esteira::host::HexParaTextoUnicode(hex.toUpper()) == modelo);
    // A decoding stops at the first pair that is not hexadecimal: what came before is kept.
    const QString inicio = esteira::host::HexParaTextoUnicode(hex + partes[0]);
    exigir(inicio.startsWith(modelo));
    return 0;
}
