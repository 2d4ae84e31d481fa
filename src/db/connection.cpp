/*
 * Keeps one database session behind a recursive mutex, opened by its own login or taken over from
 * a host, and tracks its outages. Statements go through run(), which calls ensureConnected(),
 * hands the work to the backend and passes ConnectionLost failures to lost(). An outage lasts
 * while lostSince_ is set: startOutage() sets it, scheduleRetry() spaces the logins, and
 * outageEnded() or close() clears it. aguardarConexao() loops over attempt() and sleeps on a
 * separate mutex, through which adopt() wakes it.
 */
#include "connection.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include "backend.h"
#include "database_error.h"
#include "locator.h"
#include "query.h"
#include "regional/regional.h"

Q_LOGGING_CATEGORY(lcConnection, "esteira.db.connection")

namespace esteira::db {

namespace {

const QString kServerName = QStringLiteral("SERVER NAME");
const QString kUserName = QStringLiteral("USER NAME");
const QString kPassword = QStringLiteral("PASSWORD");
const QString kDefaultCompany = QStringLiteral("DEFAULT COMPANY");
const QString kReadOnly = QStringLiteral("READ ONLY");

// The pauses after failed logins run 200, 400, 800, 1600, 3200 and then 5000 ms, since doubling
// 3200 gives 6400 and scheduleRetry() caps it.
constexpr std::chrono::milliseconds kFirstRetry{200};
constexpr std::chrono::milliseconds kLongestRetry{5000};

// The calling thread's statement time (benchmarks only); unset while nobody measures.
thread_local std::optional<TempoComandos> medicao;

DatabaseError lostError(const QString& message) {
    return DatabaseError(message, {}, DatabaseError::Kind::ConnectionLost);
}

// The database user of an embedded session: the configured user name, else the login name.
QString embeddedUser(const QString& configured) {
    QString name = configured.trimmed();
    if (name.isEmpty()) name = qEnvironmentVariable("USER");
    if (name.isEmpty()) name = qEnvironmentVariable("LOGNAME");
    // Reached when neither variable is set, so the name is never empty. The result is upper-cased:
    // a configured " caixa1 " becomes "CAIXA1".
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
            // Only the first '=' separates, so a value may contain more of them: "SERVER
            // NAME=a?b=c" gives the value "a?b=c".
            params_.append({trimmed.left(eq), trimmed.mid(eq + 1)});
        }
    }
}

// Walks the list in order, so of duplicate names the first one wins. A missing name and an empty
// value both give an empty string.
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
    // The host's new connection after the one adopted before was lost: the outage goes on until
    // the new one answers, so that its end is logged once with its whole duration.
    const std::optional<Clock::time_point> lostSince = adopted_ ? lostSince_ : std::nullopt;
    const QString lostReason = lostReason_;
    // The old connection goes first, so a null handle, an unknown engine or a failing adopt call
    // leaves this object unconnected.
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
    // A new number makes sessionAlive() answer false to a Transaction that began on the previous
    // session.
    ++session_;
    if (lostSince) {
        lostSince_ = lostSince;
        lostReason_ = lostReason;
    }
    {
        // The count changes under pauseMutex_, which the waiter holds while testing it, so the
        // wake-up cannot be missed. The lock order is mutex_ before pauseMutex_; aguardarConexao()
        // never holds both, so the two cannot deadlock.
        std::lock_guard pauseLock(pauseMutex_);
        ++adoptions_;
    }
    pause_.notify_all();
}

// Also ends an outage without logging it. session_ and units_ stay as they are, so open units
// still count and learn from sessionAlive() that their session is gone.
void Connection::close() {
    QMutexLocker lock(&mutex_);
    backend_.reset();
    adopted_ = false;
    lostSince_.reset();
    lostReason_.clear();
    retryDelay_ = std::chrono::milliseconds(0);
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

// The caller holds mutex_. A first login that fails throws its own error; during an outage a
// failed login is rethrown as ConnectionLost, whatever its kind, so callers keep treating it as
// something to wait out.
void Connection::ensureConnected() {
    if (backend_ && !backend_->alive()) {
        DatabaseError gone = lostError(
            QStringLiteral("Conexão com o banco de dados perdida: o servidor encerrou a sessão"));
        if (adopted_) throw gone;  // the host's connection is kept as it is
        // Sets nextAttempt_ to the present, so the check further down lets this same call log in
        // again unless a unit is open.
        startOutage(gone.message());
        backend_.reset();
    }
    if (backend_) return;
    if (!lostSince_) {
        login();
        return;
    }
    // A new session would not hold the unit's earlier changes, and the rest of its statements
    // would run outside its transaction.
    if (units_ > 0) {
        throw lostError(QStringLiteral(
            "Conexão com o banco de dados perdida durante uma transação; nada dela foi gravado"));
    }
    // Until the pause is over, statements fail here without a login, so threads do not queue
    // behind slow attempts.
    if (Clock::now() < nextAttempt_) {
        throw lostError(QStringLiteral("Banco de dados inacessível: %1").arg(lostReason_));
    }
    try {
        login();
    } catch (const DatabaseError& error) {
        lostReason_ = error.message();
        scheduleRetry();
        throw lostError(QStringLiteral("Banco de dados inacessível: %1").arg(error.message()));
    }
    outageEnded();
}

void Connection::startOutage(const QString& reason) {
    if (lostSince_) return;
    lostSince_ = Clock::now();
    lostReason_ = reason;
    retryDelay_ = std::chrono::milliseconds(0);
    nextAttempt_ = *lostSince_;  // the first new login is tried at once
    const QString where = adopted_ ? QStringLiteral("conexão do sistema hospedeiro")
                                   : maskLocator(param(kServerName).trimmed());
    qCWarning(lcConnection).noquote()
        << QStringLiteral("conexão perdida com o banco de dados %1 (%2): %3")
               .arg(databaseName_, where, reason);
}

// Called after every statement that succeeds, hence the early return. While connecting_ is set the
// statements are those of afterConnect(), and the outage must not end before that set-up is
// complete. A duration of 2.54 s is logged as "2,5".
void Connection::outageEnded() {
    if (!lostSince_ || connecting_) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - *lostSince_).count();
    qCWarning(lcConnection).noquote()
        << QStringLiteral("conexão com o banco de dados %1 restabelecida após %2 s")
               .arg(databaseName_, QString::number(seconds, 'f', 1).replace(u'.', u','));
    lostSince_.reset();
    lostReason_.clear();
    retryDelay_ = std::chrono::milliseconds(0);
}

void Connection::scheduleRetry() {
    retryDelay_ = retryDelay_.count() == 0 ? kFirstRetry : std::min(retryDelay_ * 2, kLongestRetry);
    nextAttempt_ = Clock::now() + retryDelay_;
}

// A ConnectionLost error does not prove the session dead: with a live backend only the outage
// starts. A dead own session is dropped so that the next statement logs in; a dead adopted one
// stays in backend_, because without it ensureConnected() would try a login of its own.
DatabaseError Connection::lost(const DatabaseError& error) {
    startOutage(error.message());
    if (!backend_ || backend_->alive()) return error;  // e.g. an embedded file still locked
    if (adopted_) {
        return DatabaseError(
            QStringLiteral("Conexão do sistema hospedeiro com o banco de dados perdida; ela "
                           "pertence ao sistema hospedeiro, que a refaz e a entrega de novo à "
                           "biblioteca: %1")
                .arg(error.message()),
            error.sql(), DatabaseError::Kind::ConnectionLost);
    }
    backend_.reset();
    return error;
}

bool Connection::conexaoPerdida() const {
    QMutexLocker lock(&mutex_);
    return lostSince_.has_value();
}

// Ignores nextAttempt_, because the caller decides when to try. Any DatabaseError caught here
// counts as an outage, including a refused login, and plans the next try.
Connection::Attempt Connection::attempt() {
    QMutexLocker lock(&mutex_);
    if (units_ > 0) {
        // No new session under an open unit of work: it has to fail to its end first.
        return backend_ && backend_->alive() ? Attempt::Usable : Attempt::Never;
    }
    try {
        if (backend_ && !backend_->alive() && !adopted_) {
            startOutage(QStringLiteral("o servidor encerrou a sessão"));
            backend_.reset();
        }
        if (!backend_) {
            login();
        } else {
            backend_->probe();
        }
        outageEnded();
        return Attempt::Usable;
    } catch (const DatabaseError& error) {
        if (error.kind() == DatabaseError::Kind::ConnectionLost) {
            lost(error);
        } else {
            startOutage(error.message());
        }
        lostReason_ = error.message();
        scheduleRetry();
        // A lost adopted handle is retried too: the host may hand over a new one meanwhile.
        return Attempt::Retry;
    }
}

bool Connection::tentarReconectar() {
    return attempt() == Attempt::Usable;
}

// Tries before it looks at the deadline, so a limit of zero still makes one attempt, while a stop
// already requested makes none.
bool Connection::aguardarConexao(std::stop_token stop, std::chrono::milliseconds limit) {
    // Adding milliseconds::max() to the present would overflow the clock, so "no limit" maps to
    // the largest time point.
    const Clock::time_point deadline =
        limit == std::chrono::milliseconds::max() ? Clock::time_point::max() : Clock::now() + limit;
    // A stop request or a newly adopted handle ends a pause at once.
    while (!stop.stop_requested()) {
        quint64 adoptions = 0;
        {
            // Read before the attempt: a handle adopted while it runs then differs from this
            // count, and the wait below ends at once instead of sleeping through it.
            std::lock_guard pauseLock(pauseMutex_);
            adoptions = adoptions_;
        }
        const Attempt result = attempt();
        if (result != Attempt::Retry) return result == Attempt::Usable;
        Clock::time_point wake;
        {
            QMutexLocker lock(&mutex_);
            wake = std::min(nextAttempt_, deadline);
        }
        if (Clock::now() >= deadline) return false;
        std::unique_lock pauseLock(pauseMutex_);
        pause_.wait_until(pauseLock, stop, wake, [&] { return adoptions_ != adoptions; });
    }
    return false;
}

quint64 Connection::beginUnit() {
    QMutexLocker lock(&mutex_);
    ++units_;
    return session_;
}

void Connection::endUnit() {
    QMutexLocker lock(&mutex_);
    --units_;
}

bool Connection::sessionAlive(quint64 session) {
    QMutexLocker lock(&mutex_);
    if (!backend_ || session != session_) return false;
    if (backend_->alive()) return true;
    startOutage(QStringLiteral("o servidor encerrou a sessão"));
    if (!adopted_) backend_.reset();
    return false;
}

void Connection::login() {
    const QString locator = param(kServerName).trimmed();
    switch (engineOfLocator(locator)) {
        case Engine::Sqlite:
            backend_ = openSqlite(sqliteFolder(locator), embeddedUser(param(kUserName)),
                                  param(kReadOnly).trimmed() == u"1");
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
    ++session_;
    qCDebug(lcConnection) << databaseName_ << "logged in";
    // The statements of afterConnect() pass through run() and ensureConnected() again; backend_ is
    // already set, so they do not start a second login, and connecting_ holds back outageEnded().
    connecting_ = true;
    try {
        afterConnect();
    } catch (...) {
        connecting_ = false;
        // A session without its role or company must not stay in backend_, where the next
        // statement would take it as ready.
        backend_.reset();
        throw;
    }
    connecting_ = false;
}

// Session set-up of an own login: the station's role, the session formats and the company.
void Connection::afterConnect() {
    if (backend_->engine() == Engine::Postgres && !role_.isEmpty()) {
        // The server checks membership of the role; it has no role passwords.
        QString role = role_.toLower();
        // Lower case because PostgreSQL folds unquoted names but keeps quoted ones as they are.
        // Doubled quotes keep the name one identifier: a"B is sent as "a""b".
        role.replace(u'"', QStringLiteral("\"\""));
        backend_->executeScript(QStringLiteral("SET ROLE \"%1\"").arg(role));
    }
    if (backend_->engine() == Engine::Postgres && param(kReadOnly).trimmed() == u"1") {
        backend_->executeScript(
            QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    }
    execute(QStringLiteral("SELECT kesto_set_nls_parameters()"));
    const auto company = regional::parseNumber(param(kDefaultCompany));
    execute(QStringLiteral("SELECT kesto_pkg_kesto_set_empresa(:empresa)"),
            {{QStringLiteral("empresa"), company ? *company : 1.0}});
}

template <typename Run>
auto Connection::run(const QString& sql, Run&& statement) {
    QMutexLocker lock(&mutex_);
    try {
        ensureConnected();
        auto result = statement();
        outageEnded();
        return result;
    } catch (const DatabaseError& error) {
        // An outage is logged once, when it starts, not with every statement it fails.
        if (error.kind() == DatabaseError::Kind::ConnectionLost) throw lost(error);
        qCWarning(lcConnection).noquote() << "statement failed:" << error.message() << "|" << sql;
        throw;
    }
}

ResultSet Connection::execute(const QString& sql, const SqlParameters& params,
                              const QList<BoundValue>& values) {
    return run(sql, [&] {
        // ensureConnected() runs before this lambda, so the time to connect is not measured,
        // although the two SELECT statements of afterConnect() are counted for the thread that
        // triggers a login. A statement that throws adds nothing.
        if (!medicao) return backend_->execute(sql, params, values);
        const auto inicio = Clock::now();
        ResultSet result = backend_->execute(sql, params, values);
        medicao->tempo += Clock::now() - inicio;
        ++medicao->comandos;
        return result;
    });
}

void iniciarMedicaoComandos() {
    medicao.emplace();
}

TempoComandos encerrarMedicaoComandos() {
    const TempoComandos t = medicao.value_or(TempoComandos{});
    medicao.reset();
    return t;
}

TempoComandos medicaoComandos() {
    return medicao.value_or(TempoComandos{});
}

// The hash is searched by hand because its own lookup is case-sensitive: the key "de" also serves
// the name "DE". Values are appended in the order of params.names, and a name without a key is
// bound as null.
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
    run(sql, [&] {
        const auto inicio = medicao ? Clock::now() : Clock::time_point{};
        backend_->executeScript(sql);
        if (medicao) {
            medicao->tempo += Clock::now() - inicio;
            ++medicao->comandos;
        }
        // run() stores the result in a variable, so the lambda has to return something.
        return true;
    });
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

// Each close() runs with queriesMutex_ held, and that mutex is not recursive: a Query that
// registered or unregistered itself from close() would deadlock.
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
