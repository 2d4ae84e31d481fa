/*
 * Counts a line's boxes for one production day and renders the result as a log-style text. The
 * database groups events into classes, LerContadoresLinha folds those few rows into totals, a
 * per-code list, a rate and the time of the last box, and TextoContadores formats them. The class
 * strings link the SQL to the C++ and must change together.
 */
#include "station/contadores/contadores_linha.h"

#include <algorithm>

#include "db/connection.h"
#include "db/dialect.h"
#include "db/query.h"
#include "host/catalogo_erros.h"
#include "regional/regional.h"

namespace esteira::station {

namespace {

const QString kGravada = QStringLiteral("G");

// The day's events of one line grouped by what they were: recorded boxes ("G"), rejections by
// catalogue code ("ERROR_nnnn") and other failures ("F"). The filter matches the index on
// (line, day) of the events.
QString ConsultaContadores(db::Engine engine) {
    // Ten characters cover ERROR_ and four digits, so messages with the same code and different
    // details fall into one group. A null message matches neither test and becomes 'F'. The recent
    // window excludes :desde and includes :agora.
    return QStringLiteral(
               "select CASE WHEN pa.mensagem_erro = 'Gerado Lote Entrada' THEN 'G'\n"
               "            WHEN pa.mensagem_erro like 'ERROR_%' THEN substr(pa.mensagem_erro, 1, "
               "10)\n"
               "            ELSE 'F' END classe,\n"
               "       count(*) caixas,\n"
               "       sum(CASE WHEN pa.mensagem_erro = 'Gerado Lote Entrada' THEN le.peso\n"
               "                ELSE 0 END) peso,\n"
               "       sum(CASE WHEN pa.data_criacao > :desde and pa.data_criacao <= :agora\n"
               "                THEN 1 ELSE 0 END) recentes,\n"
               "       max(pa.data_criacao) ultima\n"
               "  from kesto_pcp.producao_automatica pa\n"
               "  left join kesto_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
               " where pa.id_linha_producao = :id_linha_producao\n"
               "   and %1 = :data_criacao\n"
               " group by 1")
        .arg(db::dialect::truncDate(engine, QStringLiteral("pa.data_criacao")));
}

// The catalogue's text of "ERROR_nnnn" (what follows "ERROR_nnnn: ").
QString TextoCodigo(const QString& codigo) {
    // For ERROR_0012 the text after the sixth character is 0012, which toInt reads as 12.
    const QString mensagem = host::MensagemErro(codigo.mid(6).toInt());
    const qsizetype dois = mensagem.indexOf(QStringLiteral(": "));
    return dois < 0 ? mensagem : mensagem.mid(dois + 2);
}

}  // namespace

ContadoresLinha LerContadoresLinha(db::Connection& conexao, qint64 idLinha,
                                   const QDate& dataProducao, const QDateTime& agora) {
    db::Query q(ConsultaContadores(conexao.engine()), conexao);
    q.bind(QStringLiteral("id_linha_producao"), double(idLinha), db::ParamType::Float);
    q.bind(QStringLiteral("data_criacao"), dataProducao, db::ParamType::Date);
    // The day filter applies as well, so the window does not reach events from before
    // dataProducao.
    q.bind(QStringLiteral("desde"), agora.addSecs(-60 * kJanelaRitmoMinutos),
           db::ParamType::DateTime);
    q.bind(QStringLiteral("agora"), agora, db::ParamType::DateTime);
    q.open();
    ContadoresLinha c;
    int recentes = 0;
    for (; !q.eof(); q.next()) {
        const QString classe = q.field(QStringLiteral("classe")).asString();
        const bool gravada = classe == kGravada;
        const bool rejeitada = classe.startsWith(QStringLiteral("ERROR_"));
        // Leaving the loop step here also keeps failures out of the rate and the last-box time,
        // not just out of the totals.
        if (!gravada && !rejeitada) continue;  // failures are no boxes of the line's count
        const int caixas = int(q.field(QStringLiteral("caixas")).asInteger());
        if (gravada) {
            c.gravadas = caixas;
            c.pesoLiquidoKg = q.field(QStringLiteral("peso")).asFloat();
        } else {
            c.rejeitadas += caixas;
            c.porCodigo.append({classe, TextoCodigo(classe), caixas});
        }
        recentes += int(q.field(QStringLiteral("recentes")).asInteger());
        const QDateTime ultima = q.field(QStringLiteral("ultima")).asDateTime();
        if (ultima.isValid() && (!c.ultimaCaixa.isValid() || ultima > c.ultimaCaixa))
            c.ultimaCaixa = ultima;
    }
    // The query sets no order. Sorting by count, with ties settled by the code, which is unique
    // per group, gives the same list for the same data.
    std::sort(c.porCodigo.begin(), c.porCodigo.end(), [](const auto& a, const auto& b) {
        return a.caixas != b.caixas ? a.caixas > b.caixas : a.codigo < b.codigo;
    });
    // The divisor is the full window even when the line has just started: 10 boxes in a
    // five-minute window would give 2.0.
    c.caixasPorMinuto = double(recentes) / kJanelaRitmoMinutos;
    return c;
}

// Codes appear in the order already sorted, for example "gravadas 120, rejeitadas 5 (ERROR_0012 3,
// ERROR_0007 2)"; without rejections the parentheses are left out, and without any box the last
// time is a dash.
QString TextoContadores(const ContadoresLinha& c) {
    QStringList codigos;
    for (const RejeicoesCodigo& r : c.porCodigo)
        codigos << QStringLiteral("%1 %2").arg(r.codigo).arg(r.caixas);
    QString texto =
        QStringLiteral("Contadores: gravadas %1, rejeitadas %2").arg(c.gravadas).arg(c.rejeitadas);
    if (!codigos.isEmpty())
        texto += QStringLiteral(" (") + codigos.join(QStringLiteral(", ")) + u')';
    texto += QStringLiteral(", peso líquido %1 kg, %2 caixas/min, última %3")
                 .arg(regional::formatNumber(c.pesoLiquidoKg, QStringLiteral("#,##0.000")),
                      regional::formatNumber(c.caixasPorMinuto, QStringLiteral("0.0")),
                      c.ultimaCaixa.isValid() ? c.ultimaCaixa.toString(QStringLiteral("HH:mm:ss"))
                                              : QStringLiteral("-"));
    return texto;
}

}  // namespace esteira::station
