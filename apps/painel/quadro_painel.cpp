/*
 * Reads a company's automated lines from the database and turns them into the plain values the
 * panel shows, either for all lines or for the page of one. LerQuadro fetches the lines first,
 * hangs the station rows on them, reduces those rows to one summary per line and adds the
 * counters. One server time runs through the whole round and decides both which rows are stale and
 * which day is counted. LerDetalhe starts from the same line query but takes its records from the
 * station grid's statement and model. No database error is caught here; callers catch it and can
 * word it with TextoFalhaBanco.
 */
#include "quadro_painel.h"

#include <QColor>
#include <QHash>
#include <algorithm>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/dialect.h"
#include "db/query.h"
#include "station/comum/consultas_estacao.h"
#include "station/contadores/modelo_registros.h"

namespace esteira::painel {

namespace {

// Asks the database for the time, so staleness and the counters' day do not depend on the clock of
// the machine running the panel.
QDateTime AgoraServidor(db::Connection& conexao) {
    db::Query q(QStringLiteral("select %1 agora from dual").arg(db::dialect::now(conexao.engine())),
                conexao);
    q.open();
    return q.field(QStringLiteral("agora")).asDateTime();
}

// The company's automated active lines, or the one of them named by :id_linha_producao (0: all).
const QString kLinhas = QStringLiteral(
    "select l.id_linha_producao, l.descricao, l.fornecedor_esteira_automat fornecedor\n"
    "  from kesto_pcp.linha_producao l\n"
    " where l.codigo_empresa = :codigo_empresa\n"
    "   and l.ativa = 1\n"
    "   and l.utiliza_esteira_automatizada = 1\n"
    "   and (:id_linha_producao = 0 or l.id_linha_producao = :id_linha_producao)\n"
    " order by l.descricao, l.id_linha_producao");

// Takes the rows of all the company's lines, including ones kLinhas leaves out; LerEstados drops
// those. The order by station gives each line its stations by name.
const QString kEstados = QStringLiteral(
    "select e.id_linha_producao, e.estacao, e.executando, e.desde, e.alarme, e.alarme_desde,\n"
    "       e.ultima_etiqueta, e.ultima_etiqueta_caixa, e.ultima_etiqueta_em, e.atualizado_em\n"
    "  from kesto_pcp.estado_linha_automatizada e\n"
    "  join kesto_pcp.linha_producao l on l.id_linha_producao = e.id_linha_producao\n"
    " where l.codigo_empresa = :codigo_empresa\n"
    " order by e.id_linha_producao, e.estacao");

// An idLinha of 0 switches the line filter off. The ids are bound as doubles, which hold whole
// numbers exactly up to 2^53.
QList<LinhaPainel> LerLinhas(db::Connection& conexao, qint64 empresa, qint64 idLinha) {
    db::Query q(kLinhas, conexao);
    q.bind(QStringLiteral("codigo_empresa"), double(empresa), db::ParamType::Float);
    q.bind(QStringLiteral("id_linha_producao"), double(idLinha), db::ParamType::Float);
    q.open();
    QList<LinhaPainel> linhas;
    for (; !q.eof(); q.next()) {
        LinhaPainel l;
        l.id = q.field(QStringLiteral("id_linha_producao")).asInteger();
        l.descricao = q.field(QStringLiteral("descricao")).asString();
        l.fornecedor = q.field(QStringLiteral("fornecedor")).asString();
        linhas.append(l);
    }
    return linhas;
}

void LerEstados(db::Connection& conexao, qint64 empresa, const QDateTime& agora,
                QList<LinhaPainel>& linhas) {
    // The map points into the elements of linhas, so nothing may be added to or removed from that
    // list until the rows are read.
    QHash<qint64, LinhaPainel*> porId;
    for (LinhaPainel& l : linhas)
        porId.insert(l.id, &l);
    db::Query q(kEstados, conexao);
    q.bind(QStringLiteral("codigo_empresa"), double(empresa), db::ParamType::Float);
    q.open();
    // With agora at 10:00:00 the limit is 09:58:30: a row updated at 09:58:30 still counts as
    // news, one from 09:58:29 is stale.
    const QDateTime limite = agora.addSecs(-kSemNoticiaSegundos);
    for (; !q.eof(); q.next()) {
        LinhaPainel* linha = porId.value(q.field(QStringLiteral("id_linha_producao")).asInteger());
        if (!linha) continue;  // an inactive line or one without automation
        EstadoEstacao e;
        e.estacao = q.field(QStringLiteral("estacao")).asString();
        e.executando = q.field(QStringLiteral("executando")).asInteger() == 1;
        e.desde = q.field(QStringLiteral("desde")).asDateTime();
        e.alarme = q.field(QStringLiteral("alarme")).asString();
        e.alarmeDesde = q.field(QStringLiteral("alarme_desde")).asDateTime();
        e.ultimaEtiqueta = q.field(QStringLiteral("ultima_etiqueta")).asString().toUtf8();
        e.ultimaEtiquetaCaixa = q.field(QStringLiteral("ultima_etiqueta_caixa")).asString();
        e.ultimaEtiquetaEm = q.field(QStringLiteral("ultima_etiqueta_em")).asDateTime();
        e.atualizadoEm = q.field(QStringLiteral("atualizado_em")).asDateTime();
        // A row without a valid update time counts as stale too.
        e.semNoticia = !e.atualizadoEm.isValid() || e.atualizadoEm < limite;
        linha->estacoes.append(e);
    }
    // Runs over all lines after the last row, so a line without any row also gets its summary,
    // SemEstacao.
    for (LinhaPainel& l : linhas)
        l.resumo = ResumirEstacoes(l.estacoes);
}

}  // namespace

// Reduces the stations in one pass. Label and last news consider stale stations too; running state
// and alarm only those with news. Two stations running since 08:00 and 07:30 give Executando since
// 07:30; if they stopped at 09:00 and 09:20 instead, the result is Parada since 09:20.
ResumoLinha ResumirEstacoes(const QList<EstadoEstacao>& estacoes) {
    ResumoLinha r;
    QDateTime inicio, parada, noticia;
    bool comNoticia = false;
    for (qsizetype i = 0; i < estacoes.size(); ++i) {
        const EstadoEstacao& e = estacoes[i];
        // The negative index is tested first, so the list is never read at -1. On equal times the
        // earlier station keeps the label.
        if (!e.ultimaEtiqueta.isEmpty() &&
            (r.estacaoEtiqueta < 0 ||
             e.ultimaEtiquetaEm > estacoes[r.estacaoEtiqueta].ultimaEtiquetaEm))
            r.estacaoEtiqueta = int(i);
        if (!noticia.isValid() || e.atualizadoEm > noticia) noticia = e.atualizadoEm;
        // A station gone without a word says nothing about the line now.
        if (e.semNoticia) continue;
        comNoticia = true;
        // The earliest start and the latest stop are collected separately, because which one
        // counts is known only after all the stations are seen.
        if (e.executando) {
            if (!inicio.isValid() || e.desde < inicio) inicio = e.desde;
        } else if (!parada.isValid() || e.desde > parada) {
            parada = e.desde;
        }
        // The strict comparison keeps the first station in list order when two alarms opened at
        // the same moment.
        if (!e.alarme.isEmpty() && (r.alarme.isEmpty() || e.alarmeDesde < r.alarmeDesde)) {
            r.alarme = e.alarme;
            r.alarmeDesde = e.alarmeDesde;
            r.alarmeEstacao = e.estacao;
        }
    }
    // The order matters: an empty list also leaves comNoticia false and must not pass for stale
    // stations. A valid inicio then wins over any stopped station.
    if (estacoes.isEmpty()) {
        r.situacao = Situacao::SemEstacao;
    } else if (!comNoticia) {
        r.situacao = Situacao::SemNoticia;
        r.desde = noticia;
    } else if (inicio.isValid()) {
        r.situacao = Situacao::Executando;
        r.desde = inicio;
    } else {
        r.situacao = Situacao::Parada;
        r.desde = parada;
    }
    return r;
}

Quadro LerQuadro(db::Connection& conexao, qint64 empresa) {
    return LerQuadro(conexao, empresa, AgoraServidor(conexao));
}

// The lines must be read before the states, which are attached to them. The counters then take one
// call per line, all with the same instant.
Quadro LerQuadro(db::Connection& conexao, qint64 empresa, const QDateTime& agora) {
    Quadro quadro;
    quadro.agora = agora;
    quadro.linhas = LerLinhas(conexao, empresa, 0);
    LerEstados(conexao, empresa, quadro.agora, quadro.linhas);
    for (LinhaPainel& l : quadro.linhas)
        l.contadores =
            station::LerContadoresLinha(conexao, l.id, quadro.agora.date(), quadro.agora);
    return quadro;
}

DetalheLinha LerDetalhe(db::Connection& conexao, qint64 empresa, qint64 idLinha) {
    DetalheLinha d;
    const QList<LinhaPainel> linhas = LerLinhas(conexao, empresa, idLinha);
    // An id of 0 makes kLinhas return all lines, so without the second test the first of them
    // would be taken for the one asked for. The default id of 0 tells the caller there is no such
    // line.
    if (linhas.isEmpty() || idLinha <= 0) return d;
    d.id = idLinha;
    d.descricao = linhas.constFirst().descricao;
    d.agora = AgoraServidor(conexao);

    // The station grid's statement and model: the same records, columns and colours.
    db::Query q(station::consultas::MainTable(conexao.engine()), conexao);
    q.bind(QStringLiteral("data_criacao"), d.agora.date(), db::ParamType::Date);
    q.bind(QStringLiteral("id_linha_producao"), double(idLinha), db::ParamType::Float);
    // The grid's statement also takes a code and a previous id; the page has neither, so both are
    // bound to null variants.
    q.bind(QStringLiteral("codigo"), QVariant(), db::ParamType::Text);
    q.bind(QStringLiteral("id_anterior"), QVariant(), db::ParamType::Float);
    q.open();
    station::ModeloRegistros modelo;
    const db::ResultSet resultado = q.result();
    // The callback ignores its argument and hands back the one result already read. It holds
    // resultado by reference, so modelo must not be used beyond this function.
    modelo.definirPaginas([&resultado](const QVariant&) { return resultado; },
                          station::consultas::kLinhasPaginaMainTable);
    for (int c = 0; c < modelo.columnCount(); ++c)
        d.colunas << modelo.headerData(c, Qt::Horizontal).toString();
    const int linhasDetalhe = std::min(modelo.rowCount(), kRegistrosDetalhe);
    for (int r = 0; r < linhasDetalhe; ++r) {
        RegistroPainel registro;
        for (int c = 0; c < modelo.columnCount(); ++c)
            registro.celulas << modelo.data(modelo.index(r, c)).toString();
        // The background of the first column stands for the whole row.
        const QVariant cor = modelo.data(modelo.index(r, 0), Qt::BackgroundRole);
        if (cor.isValid()) registro.cor = cor.value<QColor>().name();
        d.registros.append(registro);
    }
    d.contadores = station::LerContadoresLinha(conexao, idLinha, d.agora.date(), d.agora);
    return d;
}

// Either sign is enough: an error of another kind still reads as unreachable when the connection
// is down.
QString TextoFalhaBanco(const db::DatabaseError& erro, const db::Connection& conexao) {
    return erro.kind() == db::DatabaseError::Kind::ConnectionLost || !conexao.isConnected()
               ? QStringLiteral("Banco de dados inacessível")
               : QStringLiteral("Erro ao ler o banco de dados");
}

}  // namespace esteira::painel
