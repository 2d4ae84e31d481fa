// libFuzzer target: the numeric picture of box labels. The input is a value (8 bytes) and a
// picture. Checks that a picture of digit marks only writes what the workstation's picture
// writer writes, and that in a one-section picture without quotes every literal character
// comes out once and in the order it stands.
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "labels/numero_caixa.h"
#include "regional/regional.h"

namespace {

void exigir(bool condicao) {
    if (!condicao) abort();
}

// The literal characters of a picture or of its output: all but digits, marks and the sign.
QString literais(const QString& texto) {
    QString resto;
    for (const QChar c : texto)
        if (!c.isDigit() && c != u'#' && c != u'.' && c != u',' && c != u'-') resto += c;
    return resto;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < sizeof(double)) return 0;
    double valor = 0;
    std::memcpy(&valor, dados, sizeof valor);
    const QString picture = QString::fromUtf8(reinterpret_cast<const char*>(dados + sizeof valor),
                                              qsizetype(tamanho - sizeof valor));
    const QString escrito = esteira::labels::formatarNumeroPicture(valor, picture);
    if (!std::isfinite(valor)) return 0;

    bool soMarcas = true;
    for (const QChar c : picture)
        soMarcas = soMarcas && (c == u'0' || c == u'#' || c == u'.' || c == u',');
    if (soMarcas && !picture.isEmpty())
        exigir(escrito == esteira::regional::formatNumber(valor, picture));

    if (!picture.contains(u';') && !picture.contains(u'\'') && !picture.contains(u'"'))
        exigir(literais(escrito) == literais(picture));
    return 0;
}
