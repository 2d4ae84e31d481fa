/*
 * Files one weighed box into a separation lot and tells the caller whether the box must go aside
 * as a sample. executar reads the order's destination, takes the date lock on PostgreSQL, then
 * sends a box already in a lot to refazerAmostra. Other boxes go through the lot lookup, the order
 * check and the lot decision, and then the lot row is written. Both paths end in
 * gravarPreEtiqueta, which updates the pre-label. The rules come from the lote functions; this
 * code feeds them rows and stores their answers. The prepared queries are shared state between the
 * methods, so one object serves one reading at a time.
 */
#include "station/ciclo/passo_lote_separacao.h"

#include <QList>
#include <optional>

#include "host/catalogo_erros.h"
#include "station/ciclo/consultas_lote_separacao.h"
#include "station/ciclo/lote_separacao.h"

namespace esteira::station {

namespace {

using db::ParamType;

// Class of the advisory locks of separation lots; the production date's day number is the key.
constexpr int kClasseTravaLote = 0x4C4F5445;

// Keeps a null column apart from a stored 0, so the lote rules can tell a limit that is not set
// from a limit of zero. Use it wherever that difference matters; a plain asFloat() loses it.
std::optional<double> opcional(const db::Query& q, const QString& coluna) {
    const db::Field f = q.field(coluna);
    return f.isNull() ? std::nullopt : std::optional<double>(f.asFloat());
}

// Copies the open row into a plain value, so the rules work without the query. A switch is on only
// when its column is exactly 1; a 2 would read as off.
lote::DestinoLote lerDestino(const db::Query& q) {
    lote::DestinoLote d;
    d.UTILIZA_SEPARACAO_LOTE = q.field(QStringLiteral("UTILIZA_SEPARACAO_LOTE")).asFloat() == 1;
    d.CONTROLE_LOTE_POR_OP = q.field(QStringLiteral("CONTROLE_LOTE_POR_OP")).asFloat() == 1;
    d.QTDE_MAXIMA_KG_LOTE = opcional(q, QStringLiteral("QTDE_MAXIMA_KG_LOTE"));
    d.TEMPO_PARADA_LOTE = opcional(q, QStringLiteral("TEMPO_PARADA_LOTE"));
    d.UTILIZA_COLETA_LOTE = q.field(QStringLiteral("UTILIZA_COLETA_LOTE")).asFloat() == 1;
    // The numeric column is read as a double and int() cuts off any fraction, so 2.9 would become
    // 2.
    d.COLETA_PRIMEIRA_CAIXA_LOTE =
        int(q.field(QStringLiteral("COLETA_PRIMEIRA_CAIXA_LOTE")).asFloat());
    d.COLETA_ULTIMA_CAIXA_LOTE = int(q.field(QStringLiteral("COLETA_ULTIMA_CAIXA_LOTE")).asFloat());
    d.COLETA_ALEATORIA_CAIXA_LOTE =
        q.field(QStringLiteral("COLETA_ALEATORIA_CAIXA_LOTE")).asFloat() == 1;
    d.QTDE_CAIXA_COLETA_LOTE = int(q.field(QStringLiteral("QTDE_CAIXA_COLETA_LOTE")).asFloat());
    d.QUANTIDADE_PRODUZIR = q.field(QStringLiteral("QUANTIDADE_PRODUZIR")).asFloat();
    return d;
}

// Expects the query to stand on a row; executar checks isEmpty() first. The weight limit stays
// optional because a lot can be stored without one, as the insert below shows.
lote::LoteAtual lerLote(const db::Query& q) {
    lote::LoteAtual l;
    l.ID_LOTE_SEPARACAO = q.field(QStringLiteral("ID_LOTE_SEPARACAO")).asInteger();
    l.PESO_LIMITE_LOTE = opcional(q, QStringLiteral("PESO_LIMITE_LOTE"));
    l.PESO_PRODUZIDO = q.field(QStringLiteral("PESO_PRODUZIDO")).asFloat();
    l.TOTAL_AMOSTRAS = int(q.field(QStringLiteral("TOTAL_AMOSTRAS")).asFloat());
    return l;
}

// The lot's latest box with its lot's totals; none when the lot holds no box of the filter.
std::optional<lote::UltimaPreEtiqueta> lerUltima(const db::Query& q) {
    // The box count decides, not the totals: with CAIXAS at 0 there is no latest box, and its
    // sequence and creation time must not reach the rules as if there were one.
    if (q.field(QStringLiteral("CAIXAS")).asFloat() == 0) return std::nullopt;
    lote::UltimaPreEtiqueta p;
    p.TOTAL_PESO_LIQUIDO = q.field(QStringLiteral("TOTAL_PESO_LIQUIDO")).asFloat();
    p.ULTIMA_SEQUENCIA = int(q.field(QStringLiteral("ULTIMA_SEQUENCIA")).asFloat());
    p.TOTAL_AMOSTRA_AUTOMATICA = int(q.field(QStringLiteral("TOTAL_AMOSTRA_AUTOMATICA")).asFloat());
    p.MEDIA_PESO_LIQUIDO = q.field(QStringLiteral("MEDIA_PESO_LIQUIDO")).asFloat();
    p.DATA_CRIACAO = q.field(QStringLiteral("DATA_CRIACAO")).asDateTime();
    return p;
}

QVariant pecas(const QString& texto) {
    bool ok = false;
    const double valor = texto.trimmed().toDouble(&ok);
    return ok ? QVariant(valor) : QVariant();
}

}  // namespace

// What the step writes into the pre-label besides the reading's weight, tare and pieces.
struct PassoLoteSeparacao::ValoresPreEtiqueta {
    // The defaults describe an ordinary box: not a sample, with null user and date. executar
    // changes the sample fields only for a sample, while refazerAmostra fills them from the stored
    // row.
    qint64 idLote = 0;
    int sequencia = 0;
    QString amostra = QStringLiteral("N");
    int amostraAutomatica = 0;
    QVariant userSeparacao, dataSeparacao;
    int ultimaEtiquetaLote = 0;
};

// All the queries are built on the same connection, so their reads and writes belong to the
// transaction the caller has open there. Passing another connection moves the whole step, never a
// part of it.
PassoLoteSeparacao::PassoLoteSeparacao(db::Engine engine, db::Connection& conexao)
    : engine_(engine),
      Q_DestinoOP(consultas::DestinoOP(), conexao),
      Q_PreEtiquetaEmLote(consultas::PreEtiquetaEmLote(), conexao),
      Q_LoteSeparacao(consultas::LoteSeparacao(), conexao),
      Q_ResumoLote(consultas::ResumoLote(), conexao),
      Q_BuscaOPAtiva(consultas::BuscaOPAtiva(), conexao),
      Q_InsereLoteSeparacao(consultas::InsereLoteSeparacao(), conexao),
      Q_AlteraPreEtiqueta(consultas::AlteraPreEtiqueta(), conexao),
      Q_FechaLote(consultas::FechaLoteSeparacao(), conexao),
      Q_AtualizaLote(consultas::AtualizaLoteSeparacao(), conexao),
      Q_AcertaPesoLote(consultas::AcertaPesoLoteSeparacao(), conexao),
      Q_UltimaSequenciaLote(consultas::UltimaSequenciaLote(), conexao),
      Q_ProximoIdLote(consultas::ProximoIdLote(engine), conexao),
      Q_Usuario(consultas::UsuarioSessao(engine), conexao),
      Q_TravaData(consultas::TravaDataLote(), conexao) {}

// Reads come first and writes last: up to decidirLote nothing is changed, so an early return
// leaves the lot and the pre-label as they were. Keep new checks above the first execSql.
QString PassoLoteSeparacao::executar(const LeituraLote& leitura) {
    Q_DestinoOP.close();
    Q_DestinoOP.bind(QStringLiteral("id_item_tabela_pcp"), leitura.idItemTabelaPcp,
                     ParamType::Float);
    Q_DestinoOP.open();
    // An order item without a destination row is treated like a destination that does not use
    // lots: no error and nothing written.
    if (Q_DestinoOP.isEmpty()) return {};
    const lote::DestinoLote destino = lerDestino(Q_DestinoOP);
    if (!destino.UTILIZA_SEPARACAO_LOTE) return {};
    // Taken from the open row now, because the search for active orders further down filters by
    // it.
    const double idDestino = Q_DestinoOP.field(QStringLiteral("ID_DESTINO_ABATE")).asFloat();

    // Lot numbers are shared by all products of a production date: from here to the caller's
    // commit one station at a time files boxes of that date, so numbers, positions and the
    // lot's weight never collide.
    if (engine_ == db::Engine::Postgres) {
        // The lock comes after the destination check, so boxes that need no lot do not wait for
        // it, and before the lot reads. Taken later, two stations could both read position 7 as
        // the last and both file a box as 8.
        Q_TravaData.close();
        Q_TravaData.bind(QStringLiteral("classe"), kClasseTravaLote, ParamType::Integer);
        Q_TravaData.bind(QStringLiteral("dia"), leitura.dataProducao.toJulianDay(),
                         ParamType::Integer);
        Q_TravaData.open();
    }

    // A pre-label already in a lot, on whatever date, is a sample coming back.
    Q_PreEtiquetaEmLote.close();
    Q_PreEtiquetaEmLote.bind(QStringLiteral("id_pre_etiqueta"), double(leitura.idPreEtiqueta),
                             ParamType::Float);
    Q_PreEtiquetaEmLote.open();
    // Must return before the current lot is looked up. Going on would file the same box a second
    // time, adding its full weight again and giving it a new position.
    if (!Q_PreEtiquetaEmLote.isEmpty()) return refazerAmostra(leitura);

    // The current lot L: the latest of the product and date, or on an order-controlled
    // destination the order's own, so orders filed side by side (one a line) each keep theirs.
    const double ordemDoLote = destino.CONTROLE_LOTE_POR_OP ? leitura.idTabelaPcp : 0;
    Q_LoteSeparacao.close();
    Q_LoteSeparacao.bind(QStringLiteral("id_lote_separacao"), 0, ParamType::Float);
    Q_LoteSeparacao.bind(QStringLiteral("id_tabela_pcp"), ordemDoLote, ParamType::Float);
    Q_LoteSeparacao.bind(QStringLiteral("data_producao"), leitura.dataProducao, ParamType::Date);
    Q_LoteSeparacao.bind(QStringLiteral("sequencial_produto"), leitura.sequencialProduto,
                         ParamType::Float);
    Q_LoteSeparacao.open();
    // Stays empty for the first box of a product and date, or of an order. The code below takes
    // that as having no lot to close or continue.
    std::optional<lote::LoteAtual> atual;
    if (!Q_LoteSeparacao.isEmpty()) atual = lerLote(Q_LoteSeparacao);

    // Its samples and its latest box (of the order, on an order-controlled destination).
    int amostras = 0;
    std::optional<lote::UltimaPreEtiqueta> ultima;
    if (atual) {
        auto& q = Q_ResumoLote;
        q.close();
        q.bind(QStringLiteral("id_lote_separacao"), double(atual->ID_LOTE_SEPARACAO),
               ParamType::Float);
        q.bind(QStringLiteral("sequencial_produto"), leitura.sequencialProduto, ParamType::Float);
        q.bind(QStringLiteral("id_tabela_pcp"), ordemDoLote, ParamType::Float);
        q.bind(QStringLiteral("data_producao"), leitura.dataProducao, ParamType::Date);
        q.open();
        // The row is read without an isEmpty() test, so the summary query has to return one even
        // for a lot without boxes; lerUltima then recognises that case by the zero box count.
        amostras = int(q.field(QStringLiteral("QTD_AMOSTRAS")).asFloat());
        ultima = lerUltima(q);
    }

    if (destino.CONTROLE_LOTE_POR_OP) {
        Q_BuscaOPAtiva.close();
        Q_BuscaOPAtiva.bind(QStringLiteral("sequencial_produto"), leitura.sequencialProduto,
                            ParamType::Float);
        Q_BuscaOPAtiva.bind(QStringLiteral("id_linha_producao"), double(leitura.idLinhaProducao),
                            ParamType::Float);
        Q_BuscaOPAtiva.bind(QStringLiteral("data_producao"), leitura.dataProducao, ParamType::Date);
        Q_BuscaOPAtiva.bind(QStringLiteral("id_destino_abate"), idDestino, ParamType::Float);
        Q_BuscaOPAtiva.open();
        QList<lote::OrdemAtiva> ordens;
        for (Q_BuscaOPAtiva.first(); !Q_BuscaOPAtiva.eof(); Q_BuscaOPAtiva.next()) {
            lote::OrdemAtiva o;
            o.ID_TABELA_PCP = Q_BuscaOPAtiva.field(QStringLiteral("ID_TABELA_PCP")).asFloat();
            // Null and 0 stay different here: nothing known about what is left is not the same as
            // nothing left.
            o.RESTANTE = opcional(Q_BuscaOPAtiva, QStringLiteral("RESTANTE"));
            o.peso_liquido = Q_BuscaOPAtiva.field(QStringLiteral("peso_liquido")).asFloat();
            o.MEDIA_PESO_LIQUIDO =
                Q_BuscaOPAtiva.field(QStringLiteral("media_peso_liquido")).asFloat();
            ordens.append(o);
        }
        const QString erro = lote::verificarControleOrdem(
            destino, atual.has_value(), ultima, leitura.pesoLiquido, leitura.idTabelaPcp, ordens);
        // Returned before the first write, so the refused box changes neither its lot nor its
        // pre-label.
        if (!erro.isEmpty()) return erro;
    }

    const lote::DecisaoLote decisao =
        lote::decidirLote(destino, atual, amostras, ultima, leitura.pesoLiquido, leitura.agora);
    qint64 idLote = 0;
    if (decisao.novoLote) {
        // A new lot replaces the current one, which is closed first. When there is no current lot,
        // only the insert remains.
        if (atual) {
            Q_FechaLote.bind(QStringLiteral("id_lote_separacao"), double(atual->ID_LOTE_SEPARACAO),
                             ParamType::Float);
            Q_FechaLote.execSql();
        }
        Q_UltimaSequenciaLote.close();
        Q_UltimaSequenciaLote.bind(QStringLiteral("data_lote"), leitura.dataProducao,
                                   ParamType::Date);
        Q_UltimaSequenciaLote.open();
        // The search takes only the date, so the number runs on across products: if one product
        // opened lot 4, the next lot of that day is 5, whatever its product. Reading and adding
        // one is sound only while other stations cannot insert in between.
        const double sequenciaLote =
            Q_UltimaSequenciaLote.field(QStringLiteral("sequencia_lote")).asFloat() + 1;
        Q_ProximoIdLote.close();
        Q_ProximoIdLote.open();
        // The id is fetched before the insert because the pre-label needs it too; both rows must
        // carry the same one.
        idLote = Q_ProximoIdLote.field(QStringLiteral("ID")).asInteger();

        auto& q = Q_InsereLoteSeparacao;
        q.bind(QStringLiteral("id_lote_separacao"), double(idLote), ParamType::Float);
        q.bind(QStringLiteral("codigo_empresa"), leitura.codigoEmpresa, ParamType::Float);
        q.bind(QStringLiteral("data_lote"), leitura.dataProducao, ParamType::Date);
        q.bind(QStringLiteral("sequencial_produto"), leitura.sequencialProduto, ParamType::Float);
        q.bind(QStringLiteral("sequencia_lote"), sequenciaLote, ParamType::Float);
        // A decision without a limit is stored as null, which lerLote later gives back as an empty
        // optional rather than 0.
        q.bind(QStringLiteral("peso_limite_lote"),
               decisao.pesoLimiteNovo ? QVariant(*decisao.pesoLimiteNovo) : QVariant(),
               ParamType::Float);
        q.bind(QStringLiteral("peso_produzido"), decisao.pesoProduzido, ParamType::Float);
        q.bind(QStringLiteral("total_amostras"), double(decisao.totalAmostrasNovo),
               ParamType::Float);
        q.bind(QStringLiteral("situacao"), QStringLiteral("A"), ParamType::Text);
        q.execSql();
    } else {
        // Relies on decidirLote asking for a new lot whenever atual is empty; otherwise this would
        // read an empty optional.
        idLote = atual->ID_LOTE_SEPARACAO;
        // This is the weight of the box alone, not a new total for the lot.
        Q_AtualizaLote.bind(QStringLiteral("peso"), leitura.pesoLiquido, ParamType::Float);
        Q_AtualizaLote.bind(QStringLiteral("situacao"), QString(decisao.situacao), ParamType::Text);
        Q_AtualizaLote.bind(QStringLiteral("id_lote_separacao"), double(idLote), ParamType::Float);
        Q_AtualizaLote.execSql();
    }

    // atual still holds the figures read before this box was filed, since the writes above do not
    // refresh it. Both sampling tests below use this one lot and one reference weight, so they
    // cannot disagree about the basis.
    const lote::LoteAtual paraAmostragem = lote::loteParaAmostragem(decisao, atual);
    const double referencia = lote::pesoReferencia(paraAmostragem, ultima);
    const bool amostra = lote::ehAmostra(destino, paraAmostragem, decisao, referencia);

    ValoresPreEtiqueta v;
    v.idLote = idLote;
    v.sequencia = decisao.sequenciaEtiqueta;
    // The samples of the lot the box ends in: none yet in a lot it opens.
    v.ultimaEtiquetaLote = lote::ehUltimaEtiquetaLote(destino, paraAmostragem,
                                                      decisao.novoLote ? 0 : amostras, referencia)
                               ? 1
                               : 0;
    if (amostra) {
        // The session user is asked for only when the box is a sample; other boxes save the query.
        Q_Usuario.close();
        Q_Usuario.open();
        v.amostra = QStringLiteral("S");
        v.amostraAutomatica = 1;
        v.userSeparacao = Q_Usuario.field(QStringLiteral("USUARIO")).asString();
        v.dataSeparacao = leitura.agora;
    }
    gravarPreEtiqueta(leitura, v);
    return amostra ? host::MensagemErro(host::CodigoErro::Erro0020) : QString();
}

// Reads the row executar left open in Q_PreEtiquetaEmLote, so call it only after that query found
// the box, and do not reopen the query before the values are copied.
QString PassoLoteSeparacao::refazerAmostra(const LeituraLote& leitura) {
    const db::Query& p = Q_PreEtiquetaEmLote;
    const bool coletada = !p.field(QStringLiteral("DATA_COLETA_AMOSTRA")).isNull();
    // Only a box marked "S" without a collection date is stopped. A collected sample goes on, and
    // so does a box in a lot that was never a sample.
    if (p.field(QStringLiteral("AMOSTRA")).asString() == QStringLiteral("S") && !coletada)
        return host::MensagemErro(host::CodigoErro::Erro0018);

    // It keeps its lot, position and sample marks, also when it comes back on another
    // production date; the lot's weight takes the difference only. That lot may be of another
    // date, so only its weight is touched, added on the server.
    ValoresPreEtiqueta v;
    v.idLote = p.field(QStringLiteral("ID_LOTE_SEPARACAO")).asInteger();
    v.sequencia = int(p.field(QStringLiteral("SEQUENCIA_ETIQUETA")).asFloat());
    v.amostra = p.field(QStringLiteral("AMOSTRA")).asString();
    v.amostraAutomatica = int(p.field(QStringLiteral("AMOSTRA_AUTOMATICA")).asFloat());
    const db::Field user = p.field(QStringLiteral("USER_SEPARACAO_AMOSTRA"));
    const db::Field data = p.field(QStringLiteral("DATA_SEPARACAO_AMOSTRA"));
    // Nulls are passed on as nulls, so a box that was never set aside does not gain an empty user
    // or an invalid date.
    v.userSeparacao = user.isNull() ? QVariant() : QVariant(user.asString());
    v.dataSeparacao = data.isNull() ? QVariant() : QVariant(data.asDateTime());
    v.ultimaEtiquetaLote = int(p.field(QStringLiteral("ULTIMA_ETIQUETA_LOTE")).asFloat());
    // A box recorded at 20.5 kg that comes back at 20.2 gives -0.3, so the lot drops by 0.3. A
    // negative value is normal here.
    const double diferenca =
        leitura.pesoLiquido - p.field(QStringLiteral("PESO_LIQUIDO")).asFloat();

    Q_AcertaPesoLote.bind(QStringLiteral("peso"), diferenca, ParamType::Float);
    Q_AcertaPesoLote.bind(QStringLiteral("id_lote_separacao"), double(v.idLote), ParamType::Float);
    Q_AcertaPesoLote.execSql();

    gravarPreEtiqueta(leitura, v);
    return {};
}

// One update sets all these columns, so a field the caller leaves out of v is overwritten with its
// default rather than kept. That is why refazerAmostra copies the stored marks first.
void PassoLoteSeparacao::gravarPreEtiqueta(const LeituraLote& leitura,
                                           const ValoresPreEtiqueta& v) {
    auto& q = Q_AlteraPreEtiqueta;
    q.bind(QStringLiteral("peso_liquido"), leitura.pesoLiquido, ParamType::Float);
    q.bind(QStringLiteral("tara"), leitura.tara, ParamType::Float);
    q.bind(QStringLiteral("pecas"), pecas(leitura.pecas), ParamType::Float);
    q.bind(QStringLiteral("id_lote_separacao"), double(v.idLote), ParamType::Float);
    // Also renewed for a returning box. The same clock value marks the separation of a new sample,
    // so both times agree.
    q.bind(QStringLiteral("data_criacao"), leitura.agora, ParamType::DateTime);
    q.bind(QStringLiteral("sequencia_etiqueta"), double(v.sequencia), ParamType::Float);
    q.bind(QStringLiteral("amostra"), v.amostra, ParamType::Text);
    q.bind(QStringLiteral("amostra_automatica"), double(v.amostraAutomatica), ParamType::Float);
    q.bind(QStringLiteral("user_separacao_amostra"), v.userSeparacao, ParamType::Text);
    q.bind(QStringLiteral("data_separacao_amostra"), v.dataSeparacao, ParamType::DateTime);
    q.bind(QStringLiteral("ultima_etiqueta_lote"), double(v.ultimaEtiquetaLote), ParamType::Float);
    // Comes from the reading, not the stored row: a returning box keeps its lot but takes the
    // order it is now weighed under.
    q.bind(QStringLiteral("id_tabela_pcp"), leitura.idTabelaPcp, ParamType::Float);
    q.bind(QStringLiteral("id_pre_etiqueta"), double(leitura.idPreEtiqueta), ParamType::Float);
    q.execSql();
}

}  // namespace esteira::station
