#include "sessao.h"

#include <QStringList>

#include "db/query.h"

namespace esteira::host {

namespace {

// The marker must stand at the start, compared case-sensitively; LIKE would be case-insensitive
// on the embedded engine and would read '_' and '%' in names as wildcards.
const QString kFiltro = QStringLiteral("substr(name, 1, 5) = '*BDE*'");

}  // namespace

QString LerParametrosSessao(db::Connection& conexao) {
    db::Query leitura(
        // Nulls last in n_value order on both engines, as the original server sorted them.
        QStringLiteral("select * from kesto.kesto_session where %1 order by CASE WHEN n_value IS "
                       "NULL THEN 1 ELSE 0 END, n_value")
            .arg(kFiltro),
        conexao);
    leitura.open();
    QStringList linhas;
    const QString marcador = QString::fromUtf16(kMarcadorSessao);
    for (leitura.first(); !leitura.eof(); leitura.next()) {
        QString nome = leitura.field(QStringLiteral("name")).asString();
        nome.remove(marcador, Qt::CaseSensitive);
        linhas.append(nome + u'=' + leitura.field(QStringLiteral("c_value")).asString());
    }
    db::Query exclusao(QStringLiteral("delete from kesto.kesto_session where %1").arg(kFiltro),
                       conexao);
    exclusao.execSql();
    return linhas.join(u'\n');
}

}  // namespace esteira::host
