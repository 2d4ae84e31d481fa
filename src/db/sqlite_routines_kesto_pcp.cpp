// Server routines of the embedded database, schema kesto_pcp: scale ports, production orders, lots
// and the lot account.

#include "sqlite_routines.h"

#include <QTime>
#include <cmath>

namespace esteira::db::sqlite::routine {

namespace {

// Stores the port trimmed and in upper case, so ' com3 ' is saved as 'COM3'. An empty port is
// refused before the table is touched. The result is the number of rows updated: 0 when the item
// is unknown or its id is not a number, since a null id matches nothing.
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
        resultError(ctx, update.error(), update.code());
        return;
    }
    sqlite3_result_int(ctx, changed);
}

// State of the order's last history row ('A' started, 'S' resumed, 'P' stopped, 'F' finished).
std::optional<QString> historyState(sqlite3_context* ctx, sqlite3_value* order, QString* error) {
    // Rows that share a data_inicio are settled by the higher id, so the row added last counts as
    // the current one.
    Statement query(ctx,
                    QStringLiteral("SELECT situacao FROM kesto_pcp.historico_horas_tabela_pcp "
                                   "WHERE id_tabela_pcp = ?1 "
                                   "ORDER BY data_inicio DESC, id_historico_horas_tabela_pcp DESC "
                                   "LIMIT 1"));
    query.bind(1, numberOf(order));
    std::optional<QString> state;
    // An order without history and a last row with a null situacao both come back as an empty
    // optional. The caller tells them from a failure only by the error text.
    if (query.step() && !query.isNullAt(0)) state = query.textAt(0);
    if (query.failed()) *error = query.error();
    return state;
}

void fnSituacaoHistorico(sqlite3_context* ctx, int, sqlite3_value** argv) {
    QString error;
    const auto state = historyState(ctx, argv[0], &error);
    // The error is tested first because a failed query leaves the state empty too, which would
    // otherwise read as an order without history.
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
    // A closed order is answered from its own row; its history is not consulted, whatever its last
    // state was.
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
    // Stays the answer when there is no history or its state is none of the four letters. An empty
    // optional compares unequal to each of them, so no separate test is needed.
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
    // The left join keeps the order's row even when no shift matches. Column 1 then tells whether
    // the order names a shift and column 4 whether that shift exists.
    Statement order(ctx, QStringLiteral("SELECT t.id_linha_producao, t.id_turno, tu.hora_inicio, "
                                        "tu.hora_fim, tu.id_turno "
                                        "FROM kesto_pcp.tabela_pcp t LEFT JOIN kesto_pcp.turno tu "
                                        "ON tu.id_turno = t.id_turno WHERE t.id_tabela_pcp = ?1"));
    order.bind(1, numberOf(argv[0]));
    if (!firstRowOrResult(order, ctx)) return;
    const auto line = numberOf(argv[1]);
    // Lines are compared only when both are known: a null line argument, or an order without a
    // line, passes this test.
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
    // Times are compared as text, which gives the right order only while the shift hours are
    // zero-padded like 'HH:mm'. The start belongs to the shift and the end does not. For 22:00 to
    // 06:00 the second form applies: 23:15 passes by the start, 05:59 by the end, and 06:00 is
    // outside. A shift whose start equals its end takes the first form and is never inside.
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
    // Arguments are the lot date, product code, lot sequence and format. For 2024-03-05, sequence
    // 7 and the default format the runs DD, MM, AA, - and SSS give 050324-007. A null date gives
    // null, while an unreadable one is an error.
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
    // Each pass handles one run of equal characters and advances by its length, which is at least
    // 1, so the loop ends for any format. Letters are case-sensitive: a lower-case 'd' is copied
    // as it stands.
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
                // The year is cut to its last digits by the run's length: for 2024, AA gives 24
                // and AAA gives 024.
                value = QString::number(date.date().year()).right(run);
                break;
            case 'J':
                value = QString::number(date.date().dayOfYear());
                break;
            case 'P':
                value = product;
                break;
            case 'S':
                // A fraction is dropped, so 7.9 counts as 7. Without a readable sequence the value
                // is empty and the padding below turns SSS into 000.
                value = sequence ? QString::number(qint64(std::trunc(*sequence))) : QString();
                break;
            default:
                value = QString(run, letter);
                break;
        }
        // Only short values are changed; longer ones are kept whole, so sequence 1234 under SSS
        // prints 1234 and the label grows by one character. Product '12' under PPPP prints 0012.
        if (QStringLiteral("DMAJPS").contains(letter) && value.size() < run) {
            value = QString(run - value.size(), u'0') + value;
        }
        out += value;
        i += run;
    }
    resultText(ctx, out);
}

void fnSetCancelandoImpressao(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Null or unreadable text counts as 0, so the session variable always holds a number.
    const double value = numberOf(argv[0]).value_or(0);
    stateOf(ctx).cancellingPrint = value;
    resultNumber(ctx, value);
}

void fnCancelandoImpressao(sqlite3_context* ctx, int, sqlite3_value**) {
    resultNumber(ctx, stateOf(ctx).cancellingPrint);
}

// Null clears the reason, which the getter then gives back as null. An empty text is kept as a
// reason of its own.
void fnSetMotivoNaoImpressao(sqlite3_context* ctx, int, sqlite3_value** argv) {
    SessionState& state = stateOf(ctx);
    if (isNull(argv[0])) {
        state.noPrintReason.reset();
        sqlite3_result_null(ctx);
        return;
    }
    state.noPrintReason = textOf(argv[0]).toUtf8();
    // Hands back the argument itself, so the caller gets its original type even though the session
    // keeps text.
    sqlite3_result_value(ctx, argv[0]);
}

void fnMotivoNaoImpressao(sqlite3_context* ctx, int, sqlite3_value**) {
    const SessionState& state = stateOf(ctx);
    if (!state.noPrintReason) {
        sqlite3_result_null(ctx);
        return;
    }
    // SQLite takes its own copy, because a later call may replace or clear the session's reason.
    sqlite3_result_text(ctx, state.noPrintReason->constData(), int(state.noPrintReason->size()),
                        SQLITE_TRANSIENT);
}

// Deletes an entry lot as a cancelled print: marks the package variables, deletes, and clears
// the mark again whatever the delete did. Gives the number of lots deleted.
void fnCancelarImpressao(sqlite3_context* ctx, int, sqlite3_value** argv) {
    SessionState& state = stateOf(ctx);
    // Both variables are set before the delete so that whatever it runs can read them through the
    // two getter routines.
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
    // Cleared before the failure check, so the error path cannot leave the mark set for later
    // deletes in the session. It becomes 0 even if it was set before the call. The reason is not
    // cleared and stays readable afterwards.
    state.cancellingPrint = 0;
    if (del.failed()) {
        resultError(ctx, del.error(), del.code());
        return;
    }
    sqlite3_result_int(ctx, changed);
}

// Entry of the lot's stock account; gives the entry's identifier.
void fnContaCorrenteIncluir(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Checked before a sequence number is requested, so a refused direction does not use one up. '
    // e ' is accepted and stored as 'E'.
    const QString direction = isNull(argv[15]) ? QString() : textOf(argv[15]).trimmed().toUpper();
    if (direction != u"E" && direction != u"S") {
        resultError(ctx, QStringLiteral("Lançamento da conta corrente do lote: entrada/saída "
                                        "inválida (%1)")
                             .arg(direction));
        return;
    }
    QString error;
    int code = SQLITE_ERROR;
    const auto id =
        nextValue(ctx, QStringLiteral("kesto_pcp.sq_conta_corrente_lote"), &error, &code);
    if (!id) {
        resultError(ctx, error, code);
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
    // Argument i goes to parameter i + 2 throughout; ?1 is the new id, and ?19 and ?20 come from
    // the server. Adding or moving an argument means changing the column list, these numbers and
    // the count in kRoutines together.
    insert.bindInteger(1, *id);
    for (int i = 0; i < 8; ++i)
        insert.bind(i + 2, numberOf(argv[i]));  // the ids, product, store
    // Bound with its own type instead of through numberOf, so a box number that is not numeric is
    // not turned into null.
    insert.bind(10, argv[8]);                   // box number
    // Read once, so an entry without a movement date gets exactly the same movement and creation
    // time.
    const QString now = dateTimeText(serverNow());
    if (isNull(argv[9])) {
        insert.bind(11, now);
    } else {
        const QDateTime when = parseDateText(textOf(argv[9]));
        if (!when.isValid()) {
            resultError(ctx, QStringLiteral("Data de movimento inválida: %1").arg(textOf(argv[9])));
            return;
        }
        // Rewritten in the one stored format: '5/3/2024 7:05' becomes '2024-03-05 07:05:00'.
        insert.bind(11, dateTimeText(when));
    }
    // Unreadable numbers are bound as null without an error here; refusing them is left to the
    // table's constraints.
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
        resultError(ctx, insert.error(), insert.code());
        return;
    }
    sqlite3_result_int64(ctx, *id);
}

// The argument counts are what allow the callbacks to index argv without checking its length. The
// label routine may be marked deterministic because its result depends on its arguments alone;
// reading the clock or the session there would break that promise. The two getters of session
// variables carry kSafe so that triggers and views can call them.
const Routine kRoutines[] = {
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
};

}  // namespace

// The span points into the static table, so it stays valid for the life of the program.
std::span<const Routine> kestoPcpRoutines() {
    return kRoutines;
}

}  // namespace esteira::db::sqlite::routine
