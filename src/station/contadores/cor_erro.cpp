#include "station/contadores/cor_erro.h"

namespace esteira::station {

int CodigoErroMensagem(const QVariant& mensagem) {
    if (mensagem.isNull()) return 0;
    const QString texto = mensagem.toString().trimmed();
    if (!texto.contains(QStringLiteral("ERROR"))) return 0;
    const QString digitos = texto.mid(6, 4);
    // A code is four characters read as an integer; blanks or signs make it no number.
    for (const QChar c : digitos) {
        if (!c.isDigit()) return 0;
    }
    bool ok = false;
    const int codigo = digitos.toInt(&ok);
    return ok ? codigo : 0;
}

QColor CorCodigoErro(int codigo) {
    if (codigo == 5) return kCorErro0005;
    if (codigo >= 1 && codigo <= 9999) return kCorErro9999;
    return {};
}

}  // namespace esteira::station
