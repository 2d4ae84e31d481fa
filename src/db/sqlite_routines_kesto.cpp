// Server routines of the embedded database, schema kesto: session formats, current company and
// messages for database errors.

#include "sqlite_routines.h"

#include <QRegularExpression>

namespace esteira::db::sqlite::routine {

namespace {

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
        resultError(ctx, query.error(), query.code());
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
        resultError(ctx, query.error(), query.code());
        return;
    }
    static const QRegularExpression prefix(
        QStringLiteral(R"(^((ERRO|ERROR|FATAL|ORA-[0-9]+)\s*:\s*)+)"));
    QString line = message.section(u'\n', 0, 0).trimmed();
    line.remove(prefix);
    line = line.trimmed();
    resultText(ctx, line.isEmpty() ? message : line);
}

const Routine kRoutines[] = {
    {"kesto_set_nls_parameters", 0, fnSetNlsParameters, 0},
    {"kesto_pkg_kesto_set_empresa", 1, fnSetEmpresa, 0},
    {"kesto_pkg_kesto_get_empresa", 0, fnGetEmpresa, 0},
    {"kesto_pkg_erro_mensagem_erro", 1, fnMensagemErro, 0},
};

}  // namespace

std::span<const Routine> kestoRoutines() {
    return kRoutines;
}

}  // namespace esteira::db::sqlite::routine
