#include "labels/modelo_zpl.h"

#include "db/field.h"
#include "host/rotinas_banco.h"
#include "labels/texto_zpl.h"

namespace esteira::labels {

namespace {

// Replaces every occurrence of the marker (any case), left to right, by the value made safe
// for the place it lands in; a value is never searched again by the same marker.
void substituir(QString& texto, const QString& marcador, const QString& valor) {
    qsizetype de = 0;
    while ((de = texto.indexOf(marcador, de, Qt::CaseInsensitive)) >= 0) {
        const QString seguro = TextoSeguroZpl(valor, IndicadorHexNaPosicao(texto, de));
        texto.replace(de, marcador.size(), seguro);
        de += seguro.size();
    }
}

}  // namespace

QString preencherModelo(const QString& modelo, const QList<db::Column>& colunas,
                        const QList<QVariant>& linha) {
    VerificarCodificacaoModelo(modelo);
    QString texto = modelo;
    for (qsizetype i = 0; i < colunas.size() && i < linha.size(); ++i) {
        const QString& nome = colunas[i].name;
        const QString marcador = QStringLiteral("<<") + nome + QStringLiteral(">>");
        const db::Field campo(linha[i], colunas[i].kind);
        if (texto.contains(marcador, Qt::CaseSensitive))
            substituir(texto, marcador, campo.asString());
        const QString marcadorUnicode = QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>");
        if (texto.contains(marcadorUnicode, Qt::CaseSensitive))
            substituir(texto, marcadorUnicode,
                       host::HexParaTextoUnicode(campo.asString().toLatin1()));
    }
    return texto;
}

}  // namespace esteira::labels
