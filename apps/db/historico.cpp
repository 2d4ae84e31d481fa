/*
 * Writes a made-up production history, day by day, up to a given date. Gerador loads lines and
 * products, takes starting ids, then splits a day's events among the lines; a line's share becomes
 * one order with two items. The rows for boxes and events come from INSERT ... SELECT over a
 * number series s.i, and parity and remainder by 20 decide the product and outcome of event i.
 * Several statements repeat these expressions, so rows in different tables agree without being
 * read back. Ids are counted in memory and the sequences are moved to match after the last day.
 */
#include "historico.h"

#include <QDateTime>
#include <QList>
#include <QVariantHash>
#include <algorithm>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/dialect.h"
#include "db/transaction.h"

namespace esteira::historico {

namespace {

using db::Engine;

// Events of a production order item are spread over the working hours from 05:00.
constexpr qint64 kInicioTurno = 5 * 3600;
// 5 + 19 hours end at midnight, so the events of a day stay on that day as long as their step fits
// in the window.
constexpr qint64 kJanelaTurno = 19 * 3600;
// Of every 20 events of a line, 18 are recorded boxes, one a box below the weight limit and one
// a reading without pre-label (as the controllers report a label they could not read).
constexpr int kCiclo = 20;
// The SQL fragments below write 20, 18 and 9 (half of 18) as plain numbers, and sqlEventos also
// tests the remainders 18 and 19. Change them together with these constants, or the counts in
// gerarOrdem no longer match the rows inserted.
constexpr int kGravadas = 18;

// Stored as the message of events with remainder 18, the light boxes; the next text goes to
// remainder 19, the readings without pre-label.
const QString kErroPeso = QStringLiteral("ERROR_0008: Peso abaixo do permitido");
const QString kErroSemEtiqueta =
    QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança");
const QString kLeituraRejeitada = QStringLiteral("00000000000000000000000000000g");

// carregarPlanta fills this by position from its query's columns, so the order of the fields must
// follow the order of the SELECT. Both weights are in kg.
struct Produto {
    qlonglong sequencial;
    QString codigo;
    double pesoLiquido, tara;
    qlonglong almoxarifado, diasValidade;
};

// Filled in steps by carregarPlanta: first id and empresa from the query, then the two products,
// and last produtoLote, once the products of the other lines are known.
struct Linha {
    qlonglong id, empresa;
    // Positions in the product list of the two products the line's orders make.
    qsizetype produtos[2] = {0, 0};
    // Which of the two ships to the order-controlled destination and is filed into separation
    // lots (-1: neither).
    int produtoLote = -1;
};

// Rows 0 .. :n - 1 as s(i); n is at least one.
QString serie(Engine engine) {
    // SQLite's recursive form gives row 0 before it tests :n, so n = 0 would still give one row;
    // the callers skip shares of zero. With n = 3 both forms give 0, 1 and 2.
    return engine == Engine::Postgres
               ? QStringLiteral(
                     "WITH s(i) AS (SELECT g FROM generate_series(CAST(0 AS bigint), "
                     "CAST(:n AS bigint) - 1) g)\n")
               : QStringLiteral(
                     "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s "
                     "WHERE i + 1 < :n)\n");
}

// :dia plus a number of seconds.
QString momento(Engine engine, const QString& segundos) {
    // PostgreSQL multiplies an interval, SQLite takes a text such as '18000 seconds' as a
    // modifier. The number may be negative: -21600 is 18:00 of the day before.
    return engine == Engine::Postgres
               ? QStringLiteral("(:dia + (%1) * interval '1 second')").arg(segundos)
               : QStringLiteral("datetime(:dia, (%1) || ' seconds')").arg(segundos);
}

// An integer as text with zeros in front up to largura characters.
QString zeros(Engine engine, const QString& expressao, int largura) {
    // The SQLite form puts largura zeros in front and keeps the last largura characters: 123 at
    // width 8 becomes 00000123. The value must fit in largura for both engines to give the same
    // text.
    return engine == Engine::Postgres
               ? QStringLiteral("lpad(CAST(%1 AS varchar), %2, '0')").arg(expressao).arg(largura)
               : QStringLiteral("substr('%1' || CAST(%2 AS varchar), -%3)")
                     .arg(QString(largura, u'0'), expressao)
                     .arg(largura);
}

// Per-event fields: even events are the order's first item, odd ones its second.
const QString kProduto = QStringLiteral("CASE WHEN s.i % 2 = 0 THEN :p0 ELSE :p1 END");
// The remainder operator in these fragments needs its space before the number. They are pasted
// into templates by QString::arg, some of which are scanned again by a second arg call, and "%2"
// without the space would be taken for a place marker.
const QString kCodigo = QStringLiteral("CASE WHEN s.i % 2 = 0 THEN :c0 ELSE :c1 END");
const QString kItem = QStringLiteral("CASE WHEN s.i % 2 = 0 THEN :it0 ELSE :it1 END");
const QString kTara = QStringLiteral("CASE WHEN s.i % 2 = 0 THEN :t0 ELSE :t1 END");
const QString kAlmoxarifado = QStringLiteral("CASE WHEN s.i % 2 = 0 THEN :a0 ELSE :a1 END");
const QString kValidade = QStringLiteral("CASE WHEN s.i % 2 = 0 THEN :v0 ELSE :v1 END");
// Nominal net weight with a repeatable spread of -0.40 to +0.40 kg. Event 3 gives 111 % 81 - 40 =
// -10, so a 20 kg product weighs 19.9 kg. As 37 and 81 share no factor, 81 events in a row get 81
// different offsets.
const QString kPeso = QStringLiteral(
    "round(CASE WHEN s.i % 2 = 0 THEN :w0 ELSE :w1 END + ((s.i * 37) % 81 - 40) / 100.0, 3)");
// 8 to 12 pieces, inside the limits 1 and 12 that gerarOrdem writes on the items.
const QString kPecas = QStringLiteral("(8 + s.i % 5)");
// Remainders 0 to 17 are recorded boxes, the same test as the counting loop in gerarOrdem.
const QString kGravada = QStringLiteral("s.i % 20 < 18");
// Dense numbering of the recorded boxes among the events.
const QString kOrdemGravada = QStringLiteral("((s.i / 20) * 18 + s.i % 20)");
// Seconds after midnight: with a step of 68, event 10 falls at 18000 + 680, which is 05:11:20.
const QString kInstante = QStringLiteral("%1 + s.i * :passo").arg(kInicioTurno);
// A recorded box of the item filed into a separation lot (:kl, -1 for none), and its position
// in the lot: of every 20 events, 9 of each item are recorded.
const QString kNoLote = QStringLiteral("(%1 AND s.i % 2 = :kl)").arg(kGravada);
// Counts from 1. Event 24 gives 9 + 2 + 1 = 12, and so does event 25, its neighbour of the other
// item, because the halves are whole-number divisions.
const QString kPosicaoLote = QStringLiteral("((s.i / 20) * 9 + (s.i % 20) / 2 + 1)");

// Gives event i the pre-label :pe + i, also when the event is not a recorded box; weight, pieces
// and order then stay NULL. The label is issued at 18:00 of the day before. The box whose position
// equals :nl is marked as the last of its lot. With :kl = -1 the lot test fails for both parities,
// so no row gets a lot.
QString sqlPreEtiquetasUsadas(Engine e) {
    const QString instante = momento(e, kInstante);
    return serie(e) +
           QStringLiteral(
               "INSERT INTO kesto_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao,\n"
               "    sequencial_produto, data_emissao, usuario_emissao, peso_liquido, tara, pecas,\n"
               "    data_criacao, amostra, amostra_automatica, ultima_etiqueta_lote, "
               "id_tabela_pcp,\n"
               "    id_lote_separacao, sequencia_etiqueta)\n"
               "SELECT :pe + s.i, CAST(:pe + s.i AS varchar(10)), :linha, %1, %2, 'PCP',\n"
               "       CASE WHEN %3 THEN %4 END, CASE WHEN %3 THEN %5 END,\n"
               "       CASE WHEN %3 THEN %6 END, CASE WHEN %3 THEN %7 END, 'N', 0,\n"
               "       CASE WHEN %8 AND %9 = :nl THEN 1 ELSE 0 END,\n"
               "       CASE WHEN %3 THEN :op END,\n"
               "       CASE WHEN %8 THEN :lote END, CASE WHEN %8 THEN %9 END\n"
               "  FROM s")
               .arg(kProduto, momento(e, QStringLiteral("-21600")), kGravada, kPeso, kTara, kPecas,
                    instante, kNoLote, kPosicaoLote);
}

// The lot of an order's item on its day, weighing what its pre-labels weigh; closed.
const QString kLoteSeparacao = QStringLiteral(
    "INSERT INTO kesto_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote,\n"
    "    sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido, total_amostras,\n"
    "    situacao)\n"
    "SELECT :lote, :empresa, :dia, :produto,\n"
    "       (SELECT COALESCE(MAX(l.sequencia_lote), 0) + 1 FROM kesto_pcp.lote_separacao l\n"
    "         WHERE l.data_lote = :dia),\n"
    "       :limite, COALESCE(SUM(p.peso_liquido), 0), 0, 'F'\n"
    "  FROM kesto_pcp.pre_etiqueta p WHERE p.id_lote_separacao = :lote");

// Pre-labels still to be used: weight and order are left out, and no event will name them, which
// is what the search in caixas_livres.cpp asks for. Their issue times run through the hour from
// 18:00 of the day before and start again after 3600 labels.
QString sqlPreEtiquetasLivres(Engine e) {
    return serie(e) +
           QStringLiteral(
               "INSERT INTO kesto_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao,\n"
               "    sequencial_produto, data_emissao, usuario_emissao, amostra, "
               "amostra_automatica,\n"
               "    ultima_etiqueta_lote)\n"
               "SELECT :pe + s.i, CAST(:pe + s.i AS varchar(10)), :linha, %1, %2, 'PCP', 'N', 0, "
               "0\n"
               "  FROM s")
               .arg(kProduto, momento(e, QStringLiteral("-21600 + s.i % 3600")));
}

// One stock entry for a recorded box, with id and box number counted without gaps. Event 25 gives
// 18 + 5 = 23, so it gets :le + 23 and :cx + 23. The filter on recorded events is needed for this:
// event 18 would give 18, the number that belongs to event 20.
QString sqlLotesEntrada(Engine e) {
    const QString instante = momento(e, kInstante);
    // The product's shelf life in days turned into seconds: 30 days are 2592000. The CASE ends
    // before the multiplication, so the factor applies to both products.
    const QString validade = momento(e, kValidade + QStringLiteral(" * 86400"));
    return serie(e) +
           QStringLiteral(
               "INSERT INTO kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
               "data_producao,\n"
               "    sequencial_produto, peso, tipo_movimento, especie_movimento, data_validade,\n"
               "    quantidade, tara_total, producao, codigo_almoxarifado, data_etiqueta,\n"
               "    usuario_criacao, data_criacao, id_idioma, origem, nome_terminal, "
               "id_tabela_pcp,\n"
               "    id_item_tabela_pcp, id_linha_producao)\n"
               "SELECT :le + %1, %2, :dia, %3, %4, 1, 'PRD', %5, %6, %7, 0, %8, %9, 'ESTEIRA', "
               "%9,\n"
               "       14, 'P', 'HISTORICO', :op, %10, :linha\n"
               "  FROM s\n"
               " WHERE %11")
               .arg(kOrdemGravada, zeros(e, QStringLiteral(":cx + ") + kOrdemGravada, 8), kProduto,
                    kPeso, validade, kPecas, kTara, kAlmoxarifado, instante)
               .arg(kItem, kGravada);
}

// Writes one event for each row of the series. A recorded one points to :le plus its dense number,
// the id that sqlLotesEntrada gave the same box, so both statements must be bound to the same :le.
// Remainder 18 keeps its pre-label but has no entry or order; remainder 19 has no pre-label
// either.
QString sqlEventos(Engine e) {
    // Gross weight, with the net part halved for the box that is too light. For a 20 kg product
    // with 0.5 kg of tare, event 18 gives 19.78 * 0.5 + 0.5 = 10.39 kg.
    const QString peso = QStringLiteral("(CASE WHEN s.i % 20 = 18 THEN %1 * 0.5 ELSE %1 END + %2)")
                             .arg(kPeso, kTara);
    // The 25 barcode characters, laid out as in caixas_livres.cpp, followed by the gross weight in
    // grams and 'g'. Event 0 of that same product has 8 pieces and 19.6 + 0.5 kg, so its text ends
    // in R1008%20100g.
    const QString leitura =
        QStringLiteral(
            "%1 || %2 || 'R1' || %3 || '%' || "
            "CAST(CAST(round(%4 * 1000) AS integer) AS varchar(10)) "
            "|| 'g'")
            .arg(zeros(e, kCodigo, 9), zeros(e, QStringLiteral(":pe + s.i"), 10),
                 zeros(e, kPecas, 3), peso);
    return serie(e) +
           QStringLiteral(
               "INSERT INTO kesto_pcp.producao_automatica (id_producao_automatica,\n"
               "    id_linha_producao, id_pre_etiqueta, id_lote_entrada, id_tabela_pcp,\n"
               "    data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro,\n"
               "    origem_automatica)\n"
               "SELECT :pa + s.i, :linha,\n"
               "       CASE WHEN s.i % 20 = 19 THEN NULL ELSE :pe + s.i END,\n"
               "       CASE WHEN %1 THEN :le + %2 END,\n"
               "       CASE WHEN %1 THEN :op END,\n"
               "       CASE WHEN %1 THEN :dia END,\n"
               "       %3, 'ESTEIRA',\n"
               "       CASE WHEN s.i % 20 = 19 THEN :rejeitada ELSE %4 END,\n"
               "       CASE WHEN %1 THEN 'Gerado Lote Entrada'\n"
               "            WHEN s.i % 20 = 18 THEN :erro_peso ELSE :erro_etiqueta END,\n"
               "       1\n"
               "  FROM s")
               .arg(kGravada, kOrdemGravada, momento(e, kInstante), leitura);
}

// Holds the plant data, the next free ids and the running totals of one run. executar adds to
// these lists and totals, so an object serves a single run. It keeps references to the connection
// and the options, which must outlive it.
class Gerador {
public:
    Gerador(db::Connection& banco, const Opcoes& opcoes) : banco_(banco), opcoes_(opcoes) {}

    // Starting ids are fixed before the first day and then counted in memory, so nothing else
    // should insert into these tables during the run.
    Resumo executar(const std::function<void(int, int)>& progresso) {
        carregarPlanta();
        proximaPreEtiqueta_ =
            base(QStringLiteral("sq_pre_etiqueta"), QStringLiteral("pre_etiqueta"),
                 QStringLiteral("id_pre_etiqueta"));
        proximoLote_ = base(QStringLiteral("sq_lote_entrada"), QStringLiteral("lote_entrada"),
                            QStringLiteral("id_lote_entrada"));
        proximoEvento_ =
            base(QStringLiteral("sq_producao_automatica"), QStringLiteral("producao_automatica"),
                 QStringLiteral("id_producao_automatica"));
        // Box numbers start from the sequence alone; with no table named, base skips the
        // comparison with the largest id.
        proximaCaixa_ = base(QStringLiteral("sq_numero_caixa"), {}, {});
        proximoLoteSeparacao_ =
            base(QStringLiteral("sq_lote_separacao"), QStringLiteral("lote_separacao"),
                 QStringLiteral("id_lote_separacao"));
        proximoHistorico_ = base(QStringLiteral("sq_historico_horas_tabela_pcp"),
                                 QStringLiteral("historico_horas_tabela_pcp"),
                                 QStringLiteral("id_historico_horas_tabela_pcp"));
        // Orders and items are numbered from the largest id in their tables; no sequence is drawn
        // for them or moved at the end.
        proximaOrdem_ = maior(QStringLiteral("tabela_pcp"), QStringLiteral("id_tabela_pcp")) + 1;
        proximoItem_ =
            maior(QStringLiteral("item_tabela_pcp"), QStringLiteral("id_item_tabela_pcp")) + 1;

        // A negative number of days counts as zero, which leaves just the day opcoes_.hoje.
        const int dias = std::max(0, opcoes_.dias);
        const int total = dias + 1;
        for (int d = 0; d < total; ++d) {
            const QDate dia = opcoes_.hoje.addDays(d - dias);
            qint64 eventos = opcoes_.eventosHoje;
            // The first days take the remainder: 100 events over 30 days give 4 to the first ten
            // and 3 to the others. Testing d < dias also keeps the division away from dias = 0.
            if (d < dias) {
                eventos = opcoes_.eventos / dias + (d < opcoes_.eventos % dias ? 1 : 0);
            }
            // One transaction a day: progress is reported after the commit, and a failure on a
            // later day leaves the finished days stored.
            db::Transaction transacao(banco_);
            gerarDia(dia, eventos);
            transacao.commit();
            if (progresso) progresso(d + 1, total);
        }
        avancarSequencias();
        return resumo_;
    }

private:
    // Loads the active automated lines and the active products that have a weight and a code, then
    // gives a line two positions in produtos_. Throws when either list is empty, so the divisions
    // by their sizes further on are never by zero.
    void carregarPlanta() {
        const db::ResultSet linhas = banco_.execute(QStringLiteral(
            "SELECT id_linha_producao, codigo_empresa FROM kesto_pcp.linha_producao\n"
            " WHERE ativa = 1 AND utiliza_esteira_automatizada = 1 ORDER BY id_linha_producao"));
        for (const auto& l : linhas.rows)
            linhas_.append({l[0].toLongLong(), l[1].toLongLong()});
        const db::ResultSet produtos = banco_.execute(QStringLiteral(
            "SELECT p.sequencial_produto, p.codigo_produto, p.peso_liquido,\n"
            "       COALESCE(e.peso, 0), COALESCE(p.codigo_almoxarifado, 0),\n"
            "       COALESCE(p.dias_validade, 30)\n"
            "  FROM kesto_ven.produto p\n"
            "  LEFT JOIN kesto_ven.embalagem e ON e.id_embalagem = p.id_embalagem\n"
            " WHERE p.ativo = 1 AND p.peso_liquido IS NOT NULL AND p.codigo_produto IS NOT NULL\n"
            " ORDER BY p.sequencial_produto"));
        for (const auto& p : produtos.rows) {
            produtos_.append({p[0].toLongLong(), p[1].toString(), p[2].toDouble(), p[3].toDouble(),
                              p[4].toLongLong(), p[5].toLongLong()});
        }
        if (linhas_.isEmpty() || produtos_.isEmpty()) {
            throw db::DatabaseError(QStringLiteral(
                "O banco não tem linhas automatizadas ativas e produtos com peso: crie-o com "
                "esteira-db init --demo."));
        }
        // A line makes the products of its open orders (so today's unused pre-labels match
        // them); a line without one takes two products in turn.
        for (qsizetype l = 0; l < linhas_.size(); ++l) {
            const db::ResultSet itens = banco_.execute(
                QStringLiteral(
                    "SELECT i.sequencial_produto FROM kesto_pcp.tabela_pcp t\n"
                    "  JOIN kesto_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp\n"
                    " WHERE t.id_linha_producao = :linha AND t.situacao = 'A'\n"
                    " ORDER BY t.data_programacao, t.prioridade, i.prioridade_producao"),
                {{QStringLiteral("linha"), linhas_[l].id}});
            // Distinct positions in the order the items came; a product that was not loaded is
            // passed over.
            QList<qsizetype> escolhidos;
            for (const auto& item : itens.rows) {
                for (qsizetype p = 0; p < produtos_.size(); ++p) {
                    if (produtos_[p].sequencial == item.value(0).toLongLong() &&
                        !escolhidos.contains(p)) {
                        escolhidos.append(p);
                    }
                }
            }
            if (escolhidos.isEmpty()) escolhidos = {l % produtos_.size()};
            if (escolhidos.size() < 2)
                escolhidos.append(escolhidos.size() == 1 && itens.rows.empty()
                                      ? (l + 1) % produtos_.size()
                                      : escolhidos.front());
            linhas_[l].produtos[0] = escolhidos[0];
            linhas_[l].produtos[1] = escolhidos[1];
        }
        escolherProdutoLote();
    }

    // The first product two lines make ships, on every line that makes it, to a destination
    // whose separation lots are held to their order (one lot an order and day), as two lines
    // packing one product for two orders do; there is none without such a destination.
    void escolherProdutoLote() {
        // Sales orders whose destination does not collect by lot are preferred, then the lowest
        // id.
        const db::ResultSet venda = banco_.execute(QStringLiteral(
            "SELECT ov.id_ordem_venda FROM kesto_ven.ordem_venda ov\n"
            "  JOIN kesto_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate\n"
            " WHERE d.utiliza_separacao_lote = 1 AND d.controle_lote_por_op = 1\n"
            " ORDER BY COALESCE(d.utiliza_coleta_lote, 0), ov.id_ordem_venda"));
        if (venda.rows.empty()) return;
        ordemVendaLote_ = venda.rows.front().value(0).toLongLong();
        for (const Linha& linha : linhas_) {
            for (qsizetype produto : linha.produtos) {
                qsizetype linhas = 0;
                // A line that has the product in both places counts once. With lines making {0,1},
                // {1,2} and {2,0}, product 0 is found on two lines, and produtoLote becomes 0, -1
                // and 1.
                for (const Linha& outra : linhas_)
                    if (outra.produtos[0] == produto || outra.produtos[1] == produto) ++linhas;
                if (linhas < 2) continue;
                for (Linha& l : linhas_)
                    l.produtoLote = l.produtos[0] == produto   ? 0
                                    : l.produtos[1] == produto ? 1
                                                               : -1;
                // One product is enough; the search ends here. If no product is shared by two
                // lines, produtoLote stays -1 everywhere and no lots are written.
                return;
            }
        }
    }

    // Table and column names cannot be bound as parameters, so they are pasted into the text; pass
    // fixed names, as executar does. An empty table gives 0, which makes the first id 1.
    qlonglong maior(const QString& tabela, const QString& coluna) {
        const db::ResultSet r = banco_.execute(
            QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM kesto_pcp.%2").arg(coluna, tabela));
        return r.rows.empty() ? 0 : r.rows.front().value(0).toLongLong();
    }

    // The next value of the sequence, or past the largest id of the table when that is higher.
    qlonglong base(const QString& sequencia, const QString& tabela, const QString& coluna) {
        const db::ResultSet r =
            banco_.execute(QStringLiteral("SELECT %1")
                               .arg(db::dialect::nextValue(
                                   banco_.engine(), QStringLiteral("kesto_pcp.") + sequencia)));
        // With 5 from the sequence and 900 as the largest id, numbering starts at 901. Reading the
        // sequence draws a value from it.
        qlonglong valor = r.rows.empty() ? 1 : r.rows.front().value(0).toLongLong();
        if (!tabela.isEmpty()) valor = std::max(valor, maior(tabela, coluna) + 1);
        return valor;
    }

    // The counters hold the next id to use, so the last one used is one less. This runs after the
    // days are written, so that later inserts through the sequences start past the generated rows.
    void avancarSequencias() {
        const std::pair<QString, qlonglong> ultimos[] = {
            {QStringLiteral("sq_pre_etiqueta"), proximaPreEtiqueta_ - 1},
            {QStringLiteral("sq_lote_entrada"), proximoLote_ - 1},
            {QStringLiteral("sq_producao_automatica"), proximoEvento_ - 1},
            {QStringLiteral("sq_numero_caixa"), proximaCaixa_ - 1},
            {QStringLiteral("sq_lote_separacao"), proximoLoteSeparacao_ - 1},
            {QStringLiteral("sq_historico_horas_tabela_pcp"), proximoHistorico_ - 1},
        };
        db::Transaction transacao(banco_);
        for (const auto& [nome, ultimo] : ultimos) {
            // Zero means that numbering began at 1 and nothing was written; PostgreSQL refuses
            // setval to 0 on a sequence whose minimum is 1.
            if (ultimo < 1) continue;
            if (banco_.engine() == Engine::Postgres) {
                // The name arrives as a bound text, so it is cast to the regclass that setval
                // expects. The next nextval then gives ultimo + 1.
                banco_.execute(QStringLiteral("SELECT setval(CAST(:nome AS regclass), :valor)"),
                               {{QStringLiteral("nome"), QStringLiteral("kesto_pcp.") + nome},
                                {QStringLiteral("valor"), ultimo}});
            } else {
                // The condition on value lets the stored number move up but not down.
                banco_.execute(QStringLiteral("UPDATE kesto_pcp.esteira_sequence SET value = "
                                              ":valor WHERE name = :nome AND value < :valor"),
                               {{QStringLiteral("nome"), nome}, {QStringLiteral("valor"), ultimo}});
            }
        }
        transacao.commit();
    }

    // Splits the day's events among the lines, the first ones taking the remainder: 100 events on
    // three lines give 34, 33 and 33. A line with no share gets no order, since the series and the
    // step both need n to be at least one.
    void gerarDia(const QDate& dia, qint64 eventos) {
        const qint64 nLinhas = linhas_.size();
        for (qint64 l = 0; l < nLinhas; ++l) {
            const qint64 n = eventos / nLinhas + (l < eventos % nLinhas ? 1 : 0);
            if (n > 0) gerarOrdem(dia, linhas_[l], l, n);
        }
        const qint64 diasRecentes = opcoes_.diasPreEtiquetas;
        // Today is at distance 0, so a value of 2 covers today and yesterday.
        if (dia.daysTo(opcoes_.hoje) < diasRecentes) {
            // The day's events already have a pre-label each, so they count towards the target:
            // 500 wanted and 400 events leave 100 free ones. More events than that leave none.
            const qint64 livres = std::max<qint64>(0, opcoes_.preEtiquetasDia - eventos);
            for (qint64 l = 0; l < nLinhas; ++l) {
                const qint64 n = livres / nLinhas + (l < livres % nLinhas ? 1 : 0);
                if (n > 0) gerarPreEtiquetasLivres(dia, linhas_[l], l, n);
            }
        }
    }

    // The two products an order of line (by position) produces.
    std::pair<const Produto&, const Produto&> produtosDaLinha(qint64 posicao) const {
        // The references point into produtos_, which does not change once carregarPlanta is done.
        const Linha& linha = linhas_[posicao];
        return {produtos_[linha.produtos[0]], produtos_[linha.produtos[1]]};
    }

    // Values for the parity fragments, with suffix 0 for even events and 1 for odd ones. The bulk
    // statements share this set, though a statement may name just part of it:
    // sqlPreEtiquetasLivres uses p0 and p1.
    QVariantHash valoresProdutos(qint64 posicao) const {
        const auto [a, b] = produtosDaLinha(posicao);
        return {{QStringLiteral("p0"), a.sequencial},   {QStringLiteral("p1"), b.sequencial},
                {QStringLiteral("c0"), a.codigo},       {QStringLiteral("c1"), b.codigo},
                {QStringLiteral("w0"), a.pesoLiquido},  {QStringLiteral("w1"), b.pesoLiquido},
                {QStringLiteral("t0"), a.tara},         {QStringLiteral("t1"), b.tara},
                {QStringLiteral("a0"), a.almoxarifado}, {QStringLiteral("a1"), b.almoxarifado},
                {QStringLiteral("v0"), a.diasValidade}, {QStringLiteral("v1"), b.diasValidade}};
    }

    // Writes one order of a line with what hangs on it: items, hours, pre-labels, an optional
    // separation lot, stock entries and events. posicao must be the index of linha in linhas_, as
    // the products are looked up by it. The id counters move on at the end, after the last
    // statement that reads them.
    void gerarOrdem(const QDate& dia, const Linha& linha, qint64 posicao, qint64 n) {
        const Engine e = banco_.engine();
        const QDateTime inicio = dia.startOfDay();
        const qlonglong op = proximaOrdem_++;
        const qlonglong item0 = proximoItem_++, item1 = proximoItem_++;
        const auto [a, b] = produtosDaLinha(posicao);

        // Boxes recorded per item: even events are the first item's, odd the second's.
        qlonglong gravadas[2] = {0, 0};
        // For n = 45, two full cycles give 18 and 18, and events 40 to 44 add 3 and 2, so the
        // items get 21 and 20 boxes. Ids advance by this count, so it must equal the number of
        // rows that the SQL filter lets through.
        for (qint64 i = 0; i < n; ++i)
            if (i % kCiclo < kGravadas) ++gravadas[i % 2];

        // The order is written with situation 'C', so the query for open orders in carregarPlanta,
        // which asks for 'A', does not pick it up. It is dated as created at 16:00 of the day
        // before.
        banco_.execute(
            QStringLiteral(
                "INSERT INTO kesto_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, "
                "id_linha_producao,\n"
                "    descricao, data_programacao, situacao, prioridade, operacao, origem,\n"
                "    data_criacao, usuario_criacao)\n"
                "VALUES (:op, :empresa, :linha, :descricao, :dia, 'C', 1, 'P', 'P', :criacao, "
                "'PCP')"),
            {{QStringLiteral("op"), op},
             {QStringLiteral("empresa"), linha.empresa},
             {QStringLiteral("linha"), linha.id},
             {QStringLiteral("descricao"),
              QStringLiteral("PRODUÇÃO DE %1").arg(dia.toString(QStringLiteral("dd/MM/yyyy")))},
             {QStringLiteral("dia"), inicio},
             {QStringLiteral("criacao"), inicio.addSecs(-8 * 3600)}});
        // One :qtd serves both as planned and as produced quantity, so an item ends exactly
        // fulfilled, counted in boxes.
        const QString item = QStringLiteral(
            "INSERT INTO kesto_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,\n"
            "    sequencial_produto, situacao, prioridade_producao, quantidade_produzir,\n"
            "    quantidade_produzida, tolerancia, tipo_unidade_medida, id_idioma,\n"
            "    codigo_almoxarifado, qtd_minima_pecas, qtd_maxima_pecas, id_ordem_venda)\n"
            "VALUES (:item, :op, :produto, 'C', :prioridade, :qtd, :qtd, 0, 'U', 14, :almox, 1, "
            "12, :venda)");
        const Produto* produtos[2] = {&a, &b};
        const qlonglong itens[2] = {item0, item1};
        // Priorities are 1 and 2. Just the item that goes into separation lots carries the sales
        // order; the other gets NULL.
        for (int k = 0; k < 2; ++k) {
            banco_.execute(item,
                           {{QStringLiteral("item"), itens[k]},
                            {QStringLiteral("op"), op},
                            {QStringLiteral("produto"), produtos[k]->sequencial},
                            {QStringLiteral("prioridade"), qlonglong(k + 1)},
                            {QStringLiteral("qtd"), gravadas[k]},
                            {QStringLiteral("almox"), produtos[k]->almoxarifado},
                            {QStringLiteral("venda"),
                             linha.produtoLote == k ? QVariant(ordemVendaLote_) : QVariant()}});
        }
        banco_.execute(
            QStringLiteral("INSERT INTO kesto_pcp.historico_horas_tabela_pcp\n"
                           "    (id_historico_horas_tabela_pcp, id_tabela_pcp, situacao, "
                           "data_inicio,\n"
                           "     data_fim, usuario)\n"
                           "VALUES (:id, :op, 'A', :inicio, :fim, 'PCP')"),
            {{QStringLiteral("id"), proximoHistorico_++},
             {QStringLiteral("op"), op},
             {QStringLiteral("inicio"), inicio.addSecs(kInicioTurno)},
             {QStringLiteral("fim"), inicio.addSecs(kInicioTurno + kJanelaTurno)}});

        QVariantHash valores = valoresProdutos(posicao);
        // The step spreads n events over the window: 68400 s / 1000 gives 68 s. Above 68400 events
        // the division gives 0, and the minimum of 1 keeps the times moving.
        valores.insert({{QStringLiteral("n"), qlonglong(n)},
                        {QStringLiteral("passo"), qlonglong(std::max<qint64>(1, kJanelaTurno / n))},
                        {QStringLiteral("dia"), inicio},
                        {QStringLiteral("linha"), linha.id},
                        {QStringLiteral("op"), op},
                        {QStringLiteral("pe"), proximaPreEtiqueta_}});
        const int k = linha.produtoLote;
        // A small share can leave the lot's item without boxes: n = 1 records one box of the first
        // item and none of the second. No lot is opened then.
        const bool comLote = k >= 0 && gravadas[k] > 0;
        // A copy, so the lot values stay out of the set used by the later statements. The lot id
        // is bound even without a lot, but -1 in kl keeps it from being stored.
        QVariantHash preEtiquetas = valores;
        preEtiquetas.insert({{QStringLiteral("kl"), qlonglong(comLote ? k : -1)},
                             {QStringLiteral("nl"), comLote ? gravadas[k] : 0},
                             {QStringLiteral("lote"), proximoLoteSeparacao_}});
        banco_.execute(sqlPreEtiquetasUsadas(e), preEtiquetas);
        // The lot comes after its pre-labels because its produced weight is summed from them. Its
        // id is the one bound above, and the counter moves just when a lot is written.
        if (comLote) {
            banco_.execute(kLoteSeparacao,
                           {{QStringLiteral("lote"), proximoLoteSeparacao_++},
                            {QStringLiteral("empresa"), linha.empresa},
                            {QStringLiteral("dia"), inicio},
                            {QStringLiteral("produto"), produtos[k]->sequencial},
                            {QStringLiteral("limite"), gravadas[k] * produtos[k]->pesoLiquido}});
            resumo_.lotesSeparacao += 1;
        }

        // proximoLote_ is bound here and again for the events without change in between, which
        // ties an event to its stock entry.
        QVariantHash lotes = valores;
        lotes.insert({{QStringLiteral("le"), proximoLote_},
                      {QStringLiteral("cx"), proximaCaixa_},
                      {QStringLiteral("it0"), item0},
                      {QStringLiteral("it1"), item1}});
        banco_.execute(sqlLotesEntrada(e), lotes);

        QVariantHash eventos = valores;
        eventos.insert({{QStringLiteral("pa"), proximoEvento_},
                        {QStringLiteral("le"), proximoLote_},
                        {QStringLiteral("rejeitada"), kLeituraRejeitada},
                        {QStringLiteral("erro_peso"), kErroPeso},
                        {QStringLiteral("erro_etiqueta"), kErroSemEtiqueta}});
        banco_.execute(sqlEventos(e), eventos);

        const qlonglong boxes = gravadas[0] + gravadas[1];
        // Pre-labels and events advance by n, entries and box numbers by the recorded boxes: 45
        // events move them by 45 and 41 and leave 4 events with an error.
        proximaPreEtiqueta_ += n;
        proximoLote_ += boxes;
        proximaCaixa_ += boxes;
        proximoEvento_ += n;
        resumo_.ordens += 1;
        resumo_.itens += 2;
        resumo_.preEtiquetas += n;
        resumo_.lotesEntrada += boxes;
        resumo_.eventos += n;
        resumo_.eventosErro += n - boxes;
    }

    // Numbers these labels after the ones the day's orders have used and belongs to no order; the
    // counter must advance here too, or the next day would reuse the ids.
    void gerarPreEtiquetasLivres(const QDate& dia, const Linha& linha, qint64 posicao, qint64 n) {
        QVariantHash valores = valoresProdutos(posicao);
        valores.insert({{QStringLiteral("n"), qlonglong(n)},
                        {QStringLiteral("dia"), dia.startOfDay()},
                        {QStringLiteral("linha"), linha.id},
                        {QStringLiteral("pe"), proximaPreEtiqueta_}});
        banco_.execute(sqlPreEtiquetasLivres(banco_.engine()), valores);
        proximaPreEtiqueta_ += n;
        resumo_.preEtiquetas += n;
    }

    db::Connection& banco_;
    const Opcoes& opcoes_;
    QList<Linha> linhas_;
    QList<Produto> produtos_;
    // Next ids to hand out, not the last ones used; executar sets them before the first day.
    // ordemVendaLote_ is no counter but the sales order found by escolherProdutoLote.
    qlonglong proximaPreEtiqueta_ = 0, proximoLote_ = 0, proximoEvento_ = 0, proximaCaixa_ = 0,
              proximoHistorico_ = 0, proximaOrdem_ = 0, proximoItem_ = 0, proximoLoteSeparacao_ = 0,
              ordemVendaLote_ = 0;
    Resumo resumo_;
};

}  // namespace

// The temporary Gerador lives until the call returns, so the references it holds stay valid. An
// empty progresso is accepted and not called.
Resumo gerar(db::Connection& connection, const Opcoes& opcoes,
             const std::function<void(int, int)>& progresso) {
    return Gerador(connection, opcoes).executar(progresso);
}

}  // namespace esteira::historico
