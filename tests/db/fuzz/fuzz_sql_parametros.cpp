// libFuzzer target: arbitrary statement text through the named-parameter scanner. Checks that
// every occurrence is a ":name" in order and apart, that names are distinct and point back at
// their occurrences, and that replacing the occurrences by themselves gives the text back while
// replacing them by digits (which change no quote, comment or cast around them) leaves no
// parameter behind.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "db/sql_parameters.h"

using esteira::db::replaceParameters;
using esteira::db::scanParameters;
using esteira::db::SqlParameters;

namespace {

void exigir(bool condicao) {
    if (!condicao) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    // UTF-8, so letters outside ASCII reach the name rules too.
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    const SqlParameters p = scanParameters(sql);

    qsizetype fim = 0;
    for (const auto& o : p.occurrences) {
        exigir(o.position >= fim && o.length >= 2 && o.position + o.length <= sql.size());
        exigir(sql[o.position] == u':');
        exigir(o.position == 0 || sql[o.position - 1] != u':');
        exigir(o.index >= 0 && o.index < p.names.size());
        exigir(
            sql.mid(o.position + 1, o.length - 1).compare(p.names[o.index], Qt::CaseInsensitive) ==
            0);
        fim = o.position + o.length;
    }
    for (int i = 0; i < p.names.size(); ++i)
        exigir(p.indexOf(p.names[i]) == i);

    const QString mesmo =
        replaceParameters(sql, p, [&](int i) { return QStringLiteral(":") + p.names[i]; });
    exigir(mesmo.size() == sql.size() && mesmo.compare(sql, Qt::CaseInsensitive) == 0);

    const QString semNomes =
        replaceParameters(sql, p, [&](int i) { return QString(p.names[i].size() + 1, u'0'); });
    exigir(scanParameters(semNomes).occurrences.isEmpty());
    return 0;
}
