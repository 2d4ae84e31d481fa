#include "dialogs/pesquisa_caixa.h"

#include <sqlite3.h>

#include <QMutexLocker>

#include "db/connection.h"
#include "db/database_error.h"

namespace esteira::dialogs::pesquisa {

namespace {

constexpr const char* kMaiusculasSqlite = "esteira_maiusculas";
constexpr const char* kMinusculasSqlite = "esteira_minusculas";

// SQL function: the text argument in the case user data names; null stays null.
void funcaoCaixa(sqlite3_context* contexto, int, sqlite3_value** argumentos) {
    if (sqlite3_value_type(argumentos[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexto);
        return;
    }
    const auto* texto = reinterpret_cast<const char*>(sqlite3_value_text(argumentos[0]));
    const int tamanho = sqlite3_value_bytes(argumentos[0]);
    const QString valor = QString::fromUtf8(texto, tamanho);
    const auto modo =
        static_cast<ModoCaixa>(reinterpret_cast<quintptr>(sqlite3_user_data(contexto)));
    const QByteArray dobrado = DobrarCaixa(modo, valor).toUtf8();
    sqlite3_result_text(contexto, dobrado.constData(), int(dobrado.size()), SQLITE_TRANSIENT);
}

bool funcaoExiste(sqlite3* banco, const char* nome) {
    const QByteArray sql = QByteArray("SELECT ") + nome + "('')";
    sqlite3_stmt* comando = nullptr;
    const bool existe =
        sqlite3_prepare_v2(banco, sql.constData(), -1, &comando, nullptr) == SQLITE_OK;
    sqlite3_finalize(comando);
    return existe;
}

void registrar(sqlite3* banco, const char* nome, ModoCaixa modo) {
    if (funcaoExiste(banco, nome)) return;
    void* dados = reinterpret_cast<void*>(static_cast<quintptr>(modo));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (sqlite3_create_function_v2(banco, nome, 1, flags, dados, funcaoCaixa, nullptr, nullptr,
                                   nullptr) != SQLITE_OK) {
        throw db::DatabaseError(QString::fromUtf8(sqlite3_errmsg(banco)));
    }
}

}  // namespace

QString DobrarCaixa(ModoCaixa modo, const QString& texto) {
    switch (modo) {
        case ModoCaixa::Maiusculas:
            return texto.toUpper();
        case ModoCaixa::Minusculas:
            return texto.toLower();
        case ModoCaixa::Identico:
            break;
    }
    return texto;
}

QString ExpressaoCaixa(db::Engine engine, ModoCaixa modo, const QString& expr) {
    if (modo == ModoCaixa::Identico) return expr;
    const bool maiusculas = modo == ModoCaixa::Maiusculas;
    if (engine == db::Engine::Sqlite) {
        return QStringLiteral("%1(%2)").arg(
            QLatin1StringView(maiusculas ? kMaiusculasSqlite : kMinusculasSqlite), expr);
    }
    return QStringLiteral("%1(%2)").arg(
        maiusculas ? QStringLiteral("upper") : QStringLiteral("lower"), expr);
}

void PrepararCaixa(db::Connection& connection) {
    // Held so that no statement of another thread runs while the functions are registered.
    QMutexLocker lock(&connection.mutex());
    connection.open();
    const EsteiraDbHandle handle = connection.nativeHandle();
    if (handle.engine != ESTEIRA_ENGINE_SQLITE || !handle.native) return;
    auto* banco = static_cast<sqlite3*>(handle.native);
    registrar(banco, kMaiusculasSqlite, ModoCaixa::Maiusculas);
    registrar(banco, kMinusculasSqlite, ModoCaixa::Minusculas);
}

}  // namespace esteira::dialogs::pesquisa
