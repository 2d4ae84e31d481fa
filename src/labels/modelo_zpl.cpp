#include "labels/modelo_zpl.h"

#include "db/field.h"
#include "host/rotinas_banco.h"

namespace esteira::labels {

QString preencherModelo(const QString& modelo, const QList<db::Column>& colunas,
                        const QList<QVariant>& linha) {
    QString texto = modelo;
    for (qsizetype i = 0; i < colunas.size() && i < linha.size(); ++i) {
        const QString& nome = colunas[i].name;
        const QString marcador = QStringLiteral("<<") + nome + QStringLiteral(">>");
        const db::Field campo(linha[i], colunas[i].kind);
        if (texto.contains(marcador, Qt::CaseSensitive))
            texto.replace(marcador, campo.asString(), Qt::CaseInsensitive);
        const QString marcadorUnicode = QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>");
        if (texto.contains(marcadorUnicode, Qt::CaseSensitive))
            texto.replace(marcadorUnicode, host::HexParaTextoUnicode(campo.asString().toLatin1()),
                          Qt::CaseInsensitive);
    }
    return texto;
}

}  // namespace esteira::labels
