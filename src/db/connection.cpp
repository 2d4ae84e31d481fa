#include "connection.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include "backend.h"
#include "database_error.h"
#include "locator.h"
#include "query.h"
#include "regional.h"

Q_LOGGING_CATEGORY(lcConnection, "esteira.db.connection")

namespace esteira::db {

namespace {

const QString kServerName = QStringLiteral("SERVER NAME");
const QString kUserName = QStringLiteral("USER NAME");
const QString kPassword = QStringLiteral("PASSWORD");
const QString kDefaultCompany = QStringLiteral("DEFAULT COMPANY");

// The database user of an embedded session: the configured user name, else the login name.
QString embeddedUser(const QString& configured) {
    QString name = configured.trimmed();
    if (name.isEmpty()) name = qEnvironmentVariable("USER");
    if (name.isEmpty()) name = qEnvironmentVariable("LOGNAME");
    if (name.isEmpty()) name = QStringLiteral("ESTEIRA");
    return name.toUpper();
}

}  // namespace

Connection::Connection(QString databaseName) : databaseName_(std::move(databaseName)) {}

Connection::~Connection() {
    close();
}

QString Connection::params() const {
    QMutexLocker lock(&mutex_);
    QStringList lines;
    for (const auto& [name, value] : params_)
        lines.append(name + u'=' + value);
    return lines.join(u'\n');
}

void Connection::setParams(const QString& text) {
    QMutexLocker lock(&mutex_);
    if (backend_) {
        throw DatabaseError(
            QStringLiteral("Não é possível alterar os parâmetros de uma conexão ativa"));
    }
    params_.clear();
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.endsWith(u'\r') ? line.chopped(1) : line;
        if (trimmed.isEmpty()) continue;
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq < 0) {
            params_.append({trimmed, QString()});
        } else {
            params_.append({trimmed.left(eq), trimmed.mid(eq + 1)});
        }
    }
}

QString Connection::param(const QString& name) const {
    QMutexLocker lock(&mutex_);
    for (const auto& [key, value] : params_) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

void Connection::setRole(const QString& role) {
    QMutexLocker lock(&mutex_);
    role_ = role;
}

void Connection::adopt(const EsteiraDbHandle* handle) {
    QMutexLocker lock(&mutex_);
    close();
    if (!handle || !handle->native) return;
    switch (handle->engine) {
        case ESTEIRA_ENGINE_SQLITE:
            backend_ = adoptSqlite(handle->native, embeddedUser(param(kUserName)));
            break;
        case ESTEIRA_ENGINE_POSTGRES:
            backend_ = adoptPostgres(handle->native);
            break;
        default:
            throw DatabaseError(
                QStringLiteral("Tipo de conexão de banco de dados desconhecido (%1)")
                    .arg(handle->engine));
    }
    adopted_ = true;
}

void Connection::close() {
    QMutexLocker lock(&mutex_);
    backend_.reset();
    adopted_ = false;
}

bool Connection::isConnected() const {
    QMutexLocker lock(&mutex_);
    return backend_ != nullptr;
}

bool Connection::isAdopted() const {
    QMutexLocker lock(&mutex_);
    return adopted_;
}

void Connection::open() {
    QMutexLocker lock(&mutex_);
    ensureConnected();
}

EsteiraDbHandle Connection::nativeHandle() const {
    QMutexLocker lock(&mutex_);
    if (!backend_) return {0, nullptr};
    return {backend_->engine() == Engine::Sqlite ? ESTEIRA_ENGINE_SQLITE : ESTEIRA_ENGINE_POSTGRES,
            backend_->native()};
}

Engine Connection::engine() const {
    QMutexLocker lock(&mutex_);
    if (backend_) return backend_->engine();
    return engineOfLocator(param(kServerName).trimmed());
}

void Connection::ensureConnected() {
    if (!backend_) login();
}

void Connection::login() {
    const QString locator = param(kServerName).trimmed();
    switch (engineOfLocator(locator)) {
        case Engine::Sqlite:
            backend_ = openSqlite(sqliteFolder(locator), embeddedUser(param(kUserName)));
            break;
        case Engine::Postgres:
            backend_ = openPostgres(locator, param(kUserName), param(kPassword));
            break;
        case Engine::None:
            throw DatabaseError(
                locator.isEmpty()
                    ? QStringLiteral("Conexão %1 sem servidor de banco de dados (SERVER NAME)")
                          .arg(databaseName_)
                    : unknownServerMessage(locator));
    }
    qCDebug(lcConnection) << databaseName_ << "logged in";
    try {
        afterConnect();
    } catch (...) {
        backend_.reset();
        throw;
    }
}

// Session set-up of an own login: the station's role, the session formats and the company.
void Connection::afterConnect() {
    if (backend_->engine() == Engine::Postgres && !role_.isEmpty()) {
        // The server checks membership of the role; it has no role passwords.
        QString role = role_.toLower();
        role.replace(u'"', QStringLiteral("\"\""));
        backend_->executeScript(QStringLiteral("SET ROLE \"%1\"").arg(role));
    }
    execute(QStringLiteral("SELECT kesto_set_nls_parameters()"));
    const auto company = regional::parseNumber(param(kDefaultCompany));
    execute(QStringLiteral("SELECT kesto_pkg_kesto_set_empresa(:empresa)"),
            {{QStringLiteral("empresa"), company ? *company : 1.0}});
}

ResultSet Connection::execute(const QString& sql, const SqlParameters& params,
                              const QList<BoundValue>& values) {
    QMutexLocker lock(&mutex_);
    ensureConnected();
    try {
        return backend_->execute(sql, params, values);
    } catch (const DatabaseError& error) {
        qCWarning(lcConnection).noquote() << "statement failed:" << error.message() << "|" << sql;
        throw;
    }
}

ResultSet Connection::execute(const QString& sql, const QVariantHash& values) {
    const SqlParameters params = scanParameters(sql);
    QList<BoundValue> bound;
    for (const QString& name : params.names) {
        QVariant value;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) value = it.value();
        }
        bound.append({value, ParamType::Unknown});
    }
    return execute(sql, params, bound);
}

void Connection::executeScript(const QString& sql) {
    QMutexLocker lock(&mutex_);
    ensureConnected();
    backend_->executeScript(sql);
}

bool Connection::inTransaction() {
    QMutexLocker lock(&mutex_);
    return backend_ && backend_->inTransaction();
}

bool Connection::transactionAborted() {
    QMutexLocker lock(&mutex_);
    return backend_ && backend_->transactionAborted();
}

void Connection::registerQuery(Query* query) {
    QMutexLocker lock(&queriesMutex_);
    queries_.insert(query);
}

void Connection::unregisterQuery(Query* query) {
    QMutexLocker lock(&queriesMutex_);
    queries_.remove(query);
}

void Connection::closeDatasets() {
    QMutexLocker lock(&queriesMutex_);
    for (Query* query : std::as_const(queries_))
        query->close();
}

Connection& Data_Base() {
    static Connection connection;
    return connection;
}

}  // namespace esteira::db
