#include "sqlite_server.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>
#include <memory>
#include <optional>

namespace esteira::db::sqlite {

namespace {

// What the server keeps per session: the database user, an identifier for the per-session value
// lists, the current company, the formats and the variables of the entry-lot package.
struct SessionState {
    QByteArray user;     // upper case
    QByteArray session;  // unique per connection
    std::optional<double> company;
    QHash<QString, QString> nls;
    double cancellingPrint = 0;               // kesto_pcp.pkg_lote_entrada.v_cancelando_impressao
    std::optional<QByteArray> noPrintReason;  // kesto_pcp.pkg_lote_entrada.v_motivo_nao_impressao
};
using StatePtr = std::shared_ptr<SessionState>;

SessionState& stateOf(sqlite3_context* ctx) {
    return **static_cast<StatePtr*>(sqlite3_user_data(ctx));
}

void destroyState(void* data) {
    delete static_cast<StatePtr*>(data);
}

QString dateTimeText(const QDateTime& value) {
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime serverNow() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

// Reads 'YYYY-MM-DD[ HH:MM[:SS]]' and the regional 'dd/mm/yyyy[ hh:mm[:ss]]'.
QDateTime parseDateText(const QString& text) {
    static const QRegularExpression iso(QStringLiteral(
        R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?(?:\.\d*)?)?\s*$)"));
    static const QRegularExpression regional(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    int y, mo, d;
    QRegularExpressionMatch m = iso.match(text);
    if (m.hasMatch()) {
        y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
    } else {
        m = regional.match(text);
        if (!m.hasMatch()) return {};
        d = m.captured(1).toInt(), mo = m.captured(2).toInt(), y = m.captured(3).toInt();
    }
    const QDate date(y, mo, d);
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time);
}

bool isNull(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL;
}

QString textOf(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                             sqlite3_value_bytes(v));
}

// A numeric argument: numbers as they are, text read with a decimal point or comma.
std::optional<double> numberOf(sqlite3_value* v) {
    switch (sqlite3_value_numeric_type(v)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return sqlite3_value_double(v);
        case SQLITE_TEXT: {
            QString t = textOf(v).trimmed();
            t.replace(u',', u'.');
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (ok) return d;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

void resultText(sqlite3_context* ctx, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void resultNumber(sqlite3_context* ctx, double value) {
    const double rounded = std::round(value * 1e6) / 1e6;  // keeps 0.5 + 0.1 from reading 0.6000…1
    if (std::abs(rounded) < 9e15 && rounded == std::floor(rounded)) {
        sqlite3_result_int64(ctx, sqlite3_int64(rounded));
    } else {
        sqlite3_result_double(ctx, rounded);
    }
}

void resultError(sqlite3_context* ctx, const QString& message) {
    const QByteArray utf8 = message.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

// One statement run from inside a server routine on the routine's own connection.
class Statement {
public:
    Statement(sqlite3_context* ctx, const QString& sql) : db_(sqlite3_context_db_handle(ctx)) {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt_, nullptr) !=
            SQLITE_OK) {
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, sqlite3_value* value) {
        if (stmt_) sqlite3_bind_value(stmt_, index, value);
    }
    void bind(int index, const QString& text) {
        if (!stmt_) return;
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, std::optional<double> number) {
        if (!stmt_) return;
        if (number) {
            sqlite3_bind_double(stmt_, index, *number);
        } else {
            sqlite3_bind_null(stmt_, index);
        }
    }
    void bindInteger(int index, sqlite3_int64 number) {
        if (stmt_) sqlite3_bind_int64(stmt_, index, number);
    }

    // True when a row is available; false at the end or on failure (see failed()).
    bool step() {
        if (!stmt_) return false;
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    // Runs to the end; the number of rows the statement changed.
    int run() {
        while (step()) {
        }
        return failed() ? 0 : sqlite3_changes(db_);
    }

    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }
    bool isNullAt(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    QString textAt(int column) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)),
                                 sqlite3_column_bytes(stmt_, column));
    }
    double numberAt(int column) const { return sqlite3_column_double(stmt_, column); }
    sqlite3_int64 integerAt(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString error_;
};

// Steps to the first row; without one, makes the function's result the error or null.
bool firstRowOrResult(Statement& statement, sqlite3_context* ctx) {
    if (statement.step()) return true;
    if (statement.failed()) {
        resultError(ctx, statement.error());
    } else {
        sqlite3_result_null(ctx);
    }
    return false;
}

// ------------------------------------------------------------------ session and sequences

void fnUser(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray& user = stateOf(ctx).user;
    sqlite3_result_text(ctx, user.constData(), int(user.size()), SQLITE_TRANSIENT);
}

void fnSession(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray& session = stateOf(ctx).session;
    sqlite3_result_text(ctx, session.constData(), int(session.size()), SQLITE_TRANSIENT);
}

// A date given as text in either accepted form comes back as 'YYYY-MM-DD HH:MM:SS'; anything
// else comes back unchanged.
void fnDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const QDateTime parsed = parseDateText(textOf(argv[0]));
        if (parsed.isValid()) {
            resultText(ctx, dateTimeText(parsed));
            return;
        }
    }
    sqlite3_result_value(ctx, argv[0]);
}

// Next value of 'schema.name', kept in that schema's esteira_sequence table.
std::optional<sqlite3_int64> nextValue(sqlite3_context* ctx, const QString& sequence,
                                       QString* error) {
    const QString name = sequence.trimmed().toLower();
    const qsizetype dot = name.indexOf(u'.');
    const QString schema = dot > 0 ? name.left(dot) : QString();
    const QString local = dot > 0 ? name.mid(dot + 1) : QString();
    if (!schemaNames().contains(schema) || local.isEmpty()) {
        *error = QStringLiteral("sequência %1 não existe").arg(sequence.trimmed());
        return std::nullopt;
    }
    // The schema name is one of the fixed names checked above; the sequence name is bound.
    Statement update(ctx, QStringLiteral("UPDATE %1.esteira_sequence SET value = value + 1 "
                                         "WHERE name = ?1 RETURNING value")
                              .arg(schema));
    update.bind(1, local);
    std::optional<sqlite3_int64> value;
    if (update.step()) value = update.integerAt(0);
    while (update.step()) {
    }
    if (update.failed()) {
        *error = update.error();
        return std::nullopt;
    }
    if (!value) *error = QStringLiteral("sequência %1 não existe").arg(sequence.trimmed());
    return value;
}

void fnNextval(sqlite3_context* ctx, int, sqlite3_value** argv) {
    QString error;
    const auto value = nextValue(ctx, isNull(argv[0]) ? QString() : textOf(argv[0]), &error);
    if (!value) {
        resultError(ctx, error);
        return;
    }
    sqlite3_result_int64(ctx, *value);
}

// ------------------------------------------------------------------ kesto

void fnSetNlsParameters(sqlite3_context* ctx, int, sqlite3_value**) {
    auto& nls = stateOf(ctx).nls;
    nls.insert(QStringLiteral("NLS_LANGUAGE"), QStringLiteral("BRAZILIAN PORTUGUESE"));
    nls.insert(QStringLiteral("NLS_TERRITORY"), QStringLiteral("BRAZIL"));
    nls.insert(QStringLiteral("NLS_NUMERIC_CHARACTERS"), QStringLiteral(",."));
    nls.insert(QStringLiteral("NLS_DATE_FORMAT"), QStringLiteral("DD/MM/YYYY"));
    sqlite3_result_int(ctx, 1);
}

void fnSetEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv) {
    SessionState& state = stateOf(ctx);
    if (isNull(argv[0])) {
        state.company.reset();
        sqlite3_result_null(ctx);
        return;
    }
    const auto company = numberOf(argv[0]);
    if (!company) {
        resultError(ctx, QStringLiteral("Empresa inválida: %1").arg(textOf(argv[0])));
        return;
    }
    state.company = company;
    resultNumber(ctx, *company);
}

// Without a company set in the session: the lowest company the user may work for, else 1.
void fnGetEmpresa(sqlite3_context* ctx, int, sqlite3_value**) {
    const SessionState& state = stateOf(ctx);
    if (state.company) {
        resultNumber(ctx, *state.company);
        return;
    }
    Statement query(ctx,
                    QStringLiteral("SELECT min(codigo_empresa) FROM kesto.empresas_permitidas"));
    const bool row = query.step();
    if (query.failed()) {
        resultError(ctx, query.error());
        return;
    }
    resultNumber(ctx, row && !query.isNullAt(0) ? query.numberAt(0) : 1.0);
}

// Message for the user for a database error text: the registered message of the first known
// fragment the text holds, otherwise the text's first line without its technical prefix.
void fnMensagemErro(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const QString message = isNull(argv[0]) ? QString() : textOf(argv[0]).trimmed();
    if (message.isEmpty()) {
        resultText(ctx, QStringLiteral("Erro não identificado."));
        return;
    }
    Statement query(ctx, QStringLiteral("SELECT texto_erro, mensagem FROM kesto.mensagem_erro "
                                        "ORDER BY id_mensagem_erro"));
    while (query.step()) {
        const QString fragment = query.textAt(0);
        if (!fragment.isEmpty() && message.contains(fragment, Qt::CaseInsensitive)) {
            resultText(ctx, query.textAt(1));
            return;
        }
    }
    if (query.failed()) {
        resultError(ctx, query.error());
        return;
    }
    static const QRegularExpression prefix(
        QStringLiteral(R"(^((ERRO|ERROR|FATAL|ORA-[0-9]+)\s*:\s*)+)"));
    QString line = message.section(u'\n', 0, 0).trimmed();
    line.remove(prefix);
    line = line.trimmed();
    resultText(ctx, line.isEmpty() ? message : line);
}

// ------------------------------------------------------------------ kesto_ven

void fnSetarDataUtilizacao(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Statement update(
        ctx, QStringLiteral("UPDATE kesto_ven.layout_exp SET data_utilizacao = ?1, "
                            "quantidade_utilizacao = coalesce(quantidade_utilizacao, 0) + 1 "
                            "WHERE id_layout_exp = ?2"));
    update.bind(1, dateTimeText(serverNow()));
    update.bind(2, numberOf(argv[0]));
    const int changed = update.run();
    if (update.failed()) {
        resultError(ctx, update.error());
        return;
    }
    sqlite3_result_int(ctx, changed);
}

// Gross weight of a product: net weight + boxes × outer packaging (the order's tare when above
// zero, else the product's packaging weight) + pieces × the product's tare per piece. Null for an
// unknown product.
void fnPesoBrutoProduto(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto product = numberOf(argv[0]);
    const double net = numberOf(argv[1]).value_or(0);
    const double pieces = numberOf(argv[2]).value_or(0);
    const double boxes = numberOf(argv[3]).value_or(1);
    const double orderTare = numberOf(argv[4]).value_or(0);
    Statement query(ctx, QStringLiteral("SELECT coalesce(e.peso, 0), coalesce(p.tara_peca, 0) "
                                        "FROM kesto_ven.produto p LEFT JOIN kesto_ven.embalagem e "
                                        "ON e.id_embalagem = p.id_embalagem "
                                        "WHERE p.sequencial_produto = ?1"));
    query.bind(1, product);
    if (!firstRowOrResult(query, ctx)) return;
    const double box = orderTare > 0 ? orderTare : query.numberAt(0);
    resultNumber(ctx, net + boxes * box + pieces * query.numberAt(1));
}

// ------------------------------------------------------------------ kesto_pcp

void fnSetarPortaSerialBalanca(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const QString port = isNull(argv[1]) ? QString() : textOf(argv[1]).trimmed().toUpper();
    if (port.isEmpty()) {
        resultError(ctx, QStringLiteral("Porta serial não informada para o item de balança %1")
                             .arg(isNull(argv[0]) ? QString() : textOf(argv[0])));
        return;
    }
    Statement update(ctx, QStringLiteral("UPDATE kesto_pcp.parametro_balanca_item SET porta = ?1 "
                                         "WHERE id_parametro_balanca_item = ?2"));
    update.bind(1, port);
    update.bind(2, numberOf(argv[0]));
    const int changed = update.run();
    if (update.failed()) {
        resultError(ctx, update.error());
        return;
    }
    sqlite3_result_int(ctx, changed);
}

// State of the order's last history row ('A' started, 'S' resumed, 'P' stopped, 'F' finished).
std::optional<QString> historyState(sqlite3_context* ctx, sqlite3_value* order, QString* error) {
    Statement query(ctx,
                    QStringLiteral("SELECT situacao FROM kesto_pcp.historico_horas_tabela_pcp "
                                   "WHERE id_tabela_pcp = ?1 "
                                   "ORDER BY data_inicio DESC, id_historico_horas_tabela_pcp DESC "
                                   "LIMIT 1"));
    query.bind(1, numberOf(order));
    std::optional<QString> state;
    if (query.step() && !query.isNullAt(0)) state = query.textAt(0);
    if (query.failed()) *error = query.error();
    return state;
}

void fnSituacaoHistorico(sqlite3_context* ctx, int, sqlite3_value** argv) {
    QString error;
    const auto state = historyState(ctx, argv[0], &error);
    if (!error.isEmpty()) {
        resultError(ctx, error);
    } else if (state) {
        resultText(ctx, *state);
    } else {
        sqlite3_result_null(ctx);
    }
}

// 'Iniciada' while the order's last history row is running; null for an unknown order.
void fnSituacaoTabelaPcp(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Statement order(
        ctx, QStringLiteral("SELECT situacao FROM kesto_pcp.tabela_pcp WHERE id_tabela_pcp = ?1"));
    order.bind(1, numberOf(argv[0]));
    if (!firstRowOrResult(order, ctx)) return;
    if (order.textAt(0) == u"C") {
        resultText(ctx, QStringLiteral("Concluída"));
        return;
    }
    QString error;
    const auto state = historyState(ctx, argv[0], &error);
    if (!error.isEmpty()) {
        resultError(ctx, error);
        return;
    }
    QString text = QStringLiteral("Não Iniciada");
    if (state == u"A" || state == u"S") {
        text = QStringLiteral("Iniciada");
    } else if (state == u"P") {
        text = QStringLiteral("Parada");
    } else if (state == u"F") {
        text = QStringLiteral("Finalizada");
    }
    resultText(ctx, text);
}

// 1 when the order is offered on the line for the current shift, null otherwise. An order of
// another line is never offered; an order without a shift is offered when the kind is 'I'; an
// order with a shift is offered while the server time lies inside the shift (a shift ending
// before it starts runs past midnight).
void fnVisualizaOpTurno(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Statement order(ctx, QStringLiteral("SELECT t.id_linha_producao, t.id_turno, tu.hora_inicio, "
                                        "tu.hora_fim, tu.id_turno "
                                        "FROM kesto_pcp.tabela_pcp t LEFT JOIN kesto_pcp.turno tu "
                                        "ON tu.id_turno = t.id_turno WHERE t.id_tabela_pcp = ?1"));
    order.bind(1, numberOf(argv[0]));
    if (!firstRowOrResult(order, ctx)) return;
    const auto line = numberOf(argv[1]);
    if (line && !order.isNullAt(0) && order.numberAt(0) != *line) {
        sqlite3_result_null(ctx);
        return;
    }
    if (order.isNullAt(1)) {
        const QString kind = isNull(argv[2]) ? QString() : textOf(argv[2]).trimmed().toUpper();
        if (kind == u"I") {
            sqlite3_result_int(ctx, 1);
        } else {
            sqlite3_result_null(ctx);
        }
        return;
    }
    if (order.isNullAt(4)) {  // the order names a shift that does not exist
        sqlite3_result_null(ctx);
        return;
    }
    const QString start = order.textAt(2), end = order.textAt(3);
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    const bool inside = start <= end ? (now >= start && now < end) : (now >= start || now < end);
    if (inside) {
        sqlite3_result_int(ctx, 1);
    } else {
        sqlite3_result_null(ctx);
    }
}

// Printed code of a separation lot after the destination's format (default DDMMAA-SSS): D day,
// M month, A year (AA two digits, AAAA four), J day of the year, P product code, S lot sequence;
// each run of one letter pads its value with zeros on the left to the run's length; other
// characters are copied.
void fnEtiquetaLote(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QDateTime date = parseDateText(textOf(argv[0]));
    if (!date.isValid()) {
        resultError(ctx, QStringLiteral("Data do lote inválida: %1").arg(textOf(argv[0])));
        return;
    }
    QString format = isNull(argv[3]) ? QString() : textOf(argv[3]).trimmed();
    if (format.isEmpty()) format = QStringLiteral("DDMMAA-SSS");
    const QString product = isNull(argv[1]) ? QString() : textOf(argv[1]).trimmed();
    const auto sequence = numberOf(argv[2]);
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar letter = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == letter)
            ++run;
        QString value;
        switch (letter.unicode()) {
            case 'D':
                value = QString::number(date.date().day());
                break;
            case 'M':
                value = QString::number(date.date().month());
                break;
            case 'A':
                value = QString::number(date.date().year()).right(run);
                break;
            case 'J':
                value = QString::number(date.date().dayOfYear());
                break;
            case 'P':
                value = product;
                break;
            case 'S':
                value = sequence ? QString::number(qint64(std::trunc(*sequence))) : QString();
                break;
            default:
                value = QString(run, letter);
                break;
        }
        if (QStringLiteral("DMAJPS").contains(letter) && value.size() < run) {
            value = QString(run - value.size(), u'0') + value;
        }
        out += value;
        i += run;
    }
    resultText(ctx, out);
}

void fnSetCancelandoImpressao(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const double value = numberOf(argv[0]).value_or(0);
    stateOf(ctx).cancellingPrint = value;
    resultNumber(ctx, value);
}

void fnCancelandoImpressao(sqlite3_context* ctx, int, sqlite3_value**) {
    resultNumber(ctx, stateOf(ctx).cancellingPrint);
}

void fnSetMotivoNaoImpressao(sqlite3_context* ctx, int, sqlite3_value** argv) {
    SessionState& state = stateOf(ctx);
    if (isNull(argv[0])) {
        state.noPrintReason.reset();
        sqlite3_result_null(ctx);
        return;
    }
    state.noPrintReason = textOf(argv[0]).toUtf8();
    sqlite3_result_value(ctx, argv[0]);
}

void fnMotivoNaoImpressao(sqlite3_context* ctx, int, sqlite3_value**) {
    const SessionState& state = stateOf(ctx);
    if (!state.noPrintReason) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_text(ctx, state.noPrintReason->constData(), int(state.noPrintReason->size()),
                        SQLITE_TRANSIENT);
}

// Deletes an entry lot as a cancelled print: marks the package variables, deletes, and clears
// the mark again whatever the delete did. Gives the number of lots deleted.
void fnCancelarImpressao(sqlite3_context* ctx, int, sqlite3_value** argv) {
    SessionState& state = stateOf(ctx);
    state.cancellingPrint = 1;
    if (isNull(argv[1])) {
        state.noPrintReason.reset();
    } else {
        state.noPrintReason = textOf(argv[1]).toUtf8();
    }
    Statement del(ctx,
                  QStringLiteral("DELETE FROM kesto_pcp.lote_entrada WHERE id_lote_entrada = ?1"));
    del.bind(1, numberOf(argv[0]));
    const int changed = del.run();
    state.cancellingPrint = 0;
    if (del.failed()) {
        resultError(ctx, del.error());
        return;
    }
    sqlite3_result_int(ctx, changed);
}

// Entry of the lot's stock account; gives the entry's identifier.
void fnContaCorrenteIncluir(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const QString direction = isNull(argv[15]) ? QString() : textOf(argv[15]).trimmed().toUpper();
    if (direction != u"E" && direction != u"S") {
        resultError(ctx, QStringLiteral("Lançamento da conta corrente do lote: entrada/saída "
                                        "inválida (%1)")
                             .arg(direction));
        return;
    }
    QString error;
    const auto id = nextValue(ctx, QStringLiteral("kesto_pcp.sq_conta_corrente_lote"), &error);
    if (!id) {
        resultError(ctx, error);
        return;
    }
    Statement insert(
        ctx, QStringLiteral("INSERT INTO kesto_pcp.conta_corrente_lote ("
                            "id_conta_corrente_lote, id_lote_entrada, id_nota_fiscal, "
                            "id_item_nota_fiscal, id_ordem_venda, id_item_ordem_venda, "
                            "id_requisicao, sequencial_produto, codigo_almoxarifado, "
                            "numero_caixa, data_movimento, peso, id_lote_origem, "
                            "tipo_movimento, especie_movimento, observacao, entrada_saida, "
                            "quantidade, data_criacao, usuario_criacao) VALUES ("
                            "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                            "?16, ?17, ?18, ?19, ?20)"));
    insert.bindInteger(1, *id);
    for (int i = 0; i < 8; ++i)
        insert.bind(i + 2, numberOf(argv[i]));  // the ids, product, store
    insert.bind(10, argv[8]);                   // box number
    const QString now = dateTimeText(serverNow());
    if (isNull(argv[9])) {
        insert.bind(11, now);
    } else {
        const QDateTime when = parseDateText(textOf(argv[9]));
        if (!when.isValid()) {
            resultError(ctx, QStringLiteral("Data de movimento inválida: %1").arg(textOf(argv[9])));
            return;
        }
        insert.bind(11, dateTimeText(when));
    }
    insert.bind(12, numberOf(argv[10]));
    insert.bind(13, numberOf(argv[11]));
    insert.bind(14, numberOf(argv[12]));
    insert.bind(15, argv[13]);
    insert.bind(16, argv[14]);
    insert.bind(17, direction);
    insert.bind(18, numberOf(argv[16]));
    insert.bind(19, now);
    insert.bind(20, QString::fromUtf8(stateOf(ctx).user));
    insert.run();
    if (insert.failed()) {
        resultError(ctx, insert.error());
        return;
    }
    sqlite3_result_int64(ctx, *id);
}

// ------------------------------------------------------------------ kesto_fis

// Records the user's pending accounting inconsistencies for display in this session only (the
// view kesto_fis.inconsistencia_contabilizacao shows each session its own rows).
void fnGravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
    const SessionState& state = stateOf(ctx);
    // Rows of connections gone for more than a day are nobody's any more.
    Statement cleanup(ctx,
                      QStringLiteral("DELETE FROM kesto_fis.inconsistencia_contabilizacao_sessao "
                                     "WHERE sessao <> ?1 "
                                     "AND data_criacao < datetime('now', 'localtime', '-1 day')"));
    cleanup.bind(1, QString::fromUtf8(state.session));
    cleanup.run();
    if (cleanup.failed()) {
        resultError(ctx, cleanup.error());
        return;
    }
    Statement insert(
        ctx, QStringLiteral("INSERT INTO kesto_fis.inconsistencia_contabilizacao_sessao "
                            "(sessao, codigo_empresa, data, chave, especie, documento, "
                            "descricao_erro) "
                            "SELECT ?2, p.codigo_empresa, p.data, p.chave, p.especie, p.documento, "
                            "p.descricao_erro FROM kesto_fis.inconsistencia_pendente p "
                            "WHERE upper(p.usuario) = ?1 ORDER BY p.id_inconsistencia_pendente"));
    insert.bind(1, QString::fromUtf8(state.user));
    insert.bind(2, QString::fromUtf8(state.session));
    const int changed = insert.run();
    if (insert.failed()) {
        resultError(ctx, insert.error());
        return;
    }
    sqlite3_result_int(ctx, changed);
}

// Discards the user's pending accounting inconsistencies.
void fnZeraInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
    Statement del(ctx, QStringLiteral("DELETE FROM kesto_fis.inconsistencia_pendente "
                                      "WHERE upper(usuario) = ?1"));
    del.bind(1, QString::fromUtf8(stateOf(ctx).user));
    const int changed = del.run();
    if (del.failed()) {
        resultError(ctx, del.error());
        return;
    }
    sqlite3_result_int(ctx, changed);
}

// ------------------------------------------------------------------ registration

using Callback = void (*)(sqlite3_context*, int, sqlite3_value**);

struct Routine {
    const char* name;
    int arguments;
    Callback callback;
    int flags;  // beyond SQLITE_UTF8
};

// Routines used inside views and triggers are marked innocuous so that they also run there when
// the library runs with untrusted schemas.
constexpr int kSafe = SQLITE_INNOCUOUS;

const Routine kRoutines[] = {
    {"esteira_user", 0, fnUser, kSafe},
    {"esteira_sessao", 0, fnSession, kSafe},
    {"esteira_data", 1, fnDate, kSafe | SQLITE_DETERMINISTIC},
    {"nextval", 1, fnNextval, 0},
    {"kesto_set_nls_parameters", 0, fnSetNlsParameters, 0},
    {"kesto_pkg_kesto_set_empresa", 1, fnSetEmpresa, 0},
    {"kesto_pkg_kesto_get_empresa", 0, fnGetEmpresa, 0},
    {"kesto_pkg_erro_mensagem_erro", 1, fnMensagemErro, 0},
    {"kesto_ven_pkg_layout_exp_setar_data_utilizacao", 1, fnSetarDataUtilizacao, 0},
    {"kesto_ven_peso_bruto_produto", 5, fnPesoBrutoProduto, 0},
    {"kesto_pcp_pkg_parametro_balanca_item_setar_porta_serial_balanca", 2,
     fnSetarPortaSerialBalanca, 0},
    {"kesto_pcp_pkg_historico_horas_tabela_pcp_situacao_historico", 1, fnSituacaoHistorico, 0},
    {"kesto_pcp_pkg_historico_horas_tabela_pcp_situacao_tabela_pcp", 1, fnSituacaoTabelaPcp, 0},
    {"kesto_pcp_pkg_linha_producao_visualizaopturno", 3, fnVisualizaOpTurno, 0},
    {"kesto_pcp_pkg_lote_separacao_etiqueta_lote", 4, fnEtiquetaLote, SQLITE_DETERMINISTIC},
    {"kesto_pcp_pkg_lote_entrada_set_v_cancelando_impressao", 1, fnSetCancelandoImpressao, 0},
    {"kesto_pcp_pkg_lote_entrada_v_cancelando_impressao", 0, fnCancelandoImpressao, kSafe},
    {"kesto_pcp_pkg_lote_entrada_set_v_motivo_nao_impressao", 1, fnSetMotivoNaoImpressao, 0},
    {"kesto_pcp_pkg_lote_entrada_v_motivo_nao_impressao", 0, fnMotivoNaoImpressao, kSafe},
    {"kesto_pcp_pkg_lote_entrada_cancelar_impressao", 2, fnCancelarImpressao, 0},
    {"kesto_pcp_pkg_conta_corrente_lote_incluir", 17, fnContaCorrenteIncluir, 0},
    {"kesto_fis_pkg_inconsistencia_contabil_grava_inconsistencia", 0, fnGravaInconsistencia, 0},
    {"kesto_fis_pkg_inconsistencia_contabil_zera_inconsistencia", 0, fnZeraInconsistencia, 0},
};

bool registered(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    const bool known =
        sqlite3_prepare_v2(db, "SELECT esteira_user()", -1, &stmt, nullptr) == SQLITE_OK;
    sqlite3_finalize(stmt);
    return known;
}

}  // namespace

const QStringList& schemaNames() {
    static const QStringList names{QStringLiteral("kesto"),     QStringLiteral("kesto_pcp"),
                                   QStringLiteral("kesto_ven"), QStringLiteral("kesto_fis"),
                                   QStringLiteral("kesto_mat"), QStringLiteral("kesto_pec")};
    return names;
}

QString mainFile(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("esteira.db"));
}

QString attachSchemas(sqlite3* db, const QString& folder, bool create) {
    for (const QString& schema : schemaNames()) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_database_list WHERE name = ?1", -1, &stmt,
                           nullptr);
        const QByteArray name = schema.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const bool attached = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        if (attached) continue;

        const QString file = QDir(folder).filePath(schema + QStringLiteral(".db"));
        if (!create && !QFileInfo::exists(file)) {
            return QStringLiteral("Arquivo do esquema %1 não encontrado: %2")
                .arg(schema, QDir::toNativeSeparators(file));
        }
        // The schema name is one of the fixed names above; the file name is bound.
        const QByteArray sql = QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            return QString::fromUtf8(sqlite3_errmsg(db));
        }
        const QByteArray path = QFile::encodeName(file);
        sqlite3_bind_text(stmt, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            return QStringLiteral("Não foi possível anexar o esquema %1 (%2): %3")
                .arg(schema, QDir::toNativeSeparators(file), QString::fromUtf8(sqlite3_errmsg(db)));
        }
    }
    return {};
}

bool installServerFunctions(sqlite3* db, const QString& userName) {
    if (registered(db)) return false;
    auto state = std::make_shared<SessionState>();
    QString user = userName.trimmed();
    if (user.isEmpty()) user = qEnvironmentVariable("USER").trimmed();
    if (user.isEmpty()) user = QStringLiteral("ESTEIRA");
    state->user = user.toUpper().toUtf8();
    state->session = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
    for (const Routine& routine : kRoutines) {
        // Each registration holds its own reference; the state goes with the last of them.
        auto* data = new StatePtr(state);
        if (sqlite3_create_function_v2(db, routine.name, routine.arguments,
                                       SQLITE_UTF8 | routine.flags, data, routine.callback, nullptr,
                                       nullptr, destroyState) != SQLITE_OK) {
            removeServerFunctions(db);
            return false;
        }
    }
    return true;
}

void removeServerFunctions(sqlite3* db) {
    for (const Routine& routine : kRoutines) {
        sqlite3_create_function_v2(db, routine.name, routine.arguments, SQLITE_UTF8, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace esteira::db::sqlite
