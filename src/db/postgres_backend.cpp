#include <libpq-fe.h>
#include <poll.h>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <atomic>
#include <vector>

#include "backend.h"
#include "bound_value.h"
#include "database_error.h"
#include "locator.h"

Q_LOGGING_CATEGORY(lcPostgres, "esteira.db.postgres")

namespace esteira::db {

namespace {

// Type identifiers of the server's built-in types.
enum PgType : unsigned {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

FieldKind kindOf(unsigned oid) {
    switch (oid) {
        case kBool:
        case kInt8:
        case kInt2:
        case kInt4:
        case kOid:
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return FieldKind::Number;
        case kDate:
        case kTimestamp:
        case kTimestampTz:
            return FieldKind::DateTime;
        case kChar:
        case kName:
        case kText:
        case kBpchar:
        case kVarchar:
            return FieldKind::Text;
        default:
            return FieldKind::Other;
    }
}

// "2026-12-15 02:30:00.5+00" or "...-03:30" to local time.
QVariant parseTimestampTz(const QString& text) {
    const QDateTime local = parseIsoDateTime(QStringView(text).left(19));
    const qsizetype sign = std::max(text.lastIndexOf(u'+'), text.lastIndexOf(u'-'));
    if (!local.isValid() || sign < 19) return local.isValid() ? QVariant(local) : QVariant(text);
    const QStringList parts = text.mid(sign + 1).split(u':');
    int seconds =
        parts.value(0).toInt() * 3600 + parts.value(1).toInt() * 60 + parts.value(2).toInt();
    if (text[sign] == u'-') seconds = -seconds;
    QDateTime utc = local;
    utc.setOffsetFromUtc(seconds);
    return QVariant(utc.toLocalTime());
}

QVariant valueOf(unsigned oid, const char* text, int length) {
    const QByteArrayView raw(text, length);
    switch (oid) {
        case kBool:
            return QVariant(qlonglong(raw == "t" ? 1 : 0));
        case kInt8:
        case kInt2:
        case kInt4:
        case kOid:
            return QVariant(raw.toLongLong());
        case kFloat4:
        case kFloat8:
            return QVariant(raw.toDouble());
        case kNumeric: {
            if (!raw.contains('.') && !raw.contains('e') && raw.size() < 18) {
                return QVariant(raw.toLongLong());
            }
            return QVariant(raw.toDouble());
        }
        case kDate:
        case kTimestamp: {
            const QDateTime value = parseIsoDateTime(text, std::min(length, 19));
            return value.isValid() ? QVariant(value) : QVariant(QString::fromLatin1(raw));
        }
        case kTimestampTz:
            return QVariant(parseTimestampTz(QString::fromLatin1(raw)));
        case kBytea: {
            size_t size = 0;
            unsigned char* bytes =
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
            QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(size));
            PQfreemem(bytes);
            return QVariant(out);
        }
        default:
            return QVariant(QString::fromUtf8(raw));
    }
}

QString errorText(const PGresult* result, PGconn* conn) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString message =
        primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (result) {
        if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) {
            message += QStringLiteral(" (%1)").arg(QString::fromUtf8(detail));
        }
    }
    if (message.isEmpty())
        message = QStringLiteral("Falha de comunicação com o servidor de banco de dados");
    return message;
}

// The server ended the session or cannot serve it: SQLSTATE class 08 (connection exception),
// administrator shutdown, crash shutdown, terminated backend, server starting or stopping.
bool sessionEndedBy(const char* sqlState) {
    if (!sqlState) return false;
    const QByteArray state(sqlState);
    return state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03";
}

// The statement found no memory (no result at all on this side, or the server's class 53,
// insufficient resources, but for a full disk): it may succeed once some is freed.
bool resourcesExhausted(const PGresult* result, PGconn* conn) {
    if (!result) return PQstatus(conn) == CONNECTION_OK;
    const char* sqlState = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (!sqlState) return false;
    const QByteArray state(sqlState);
    return state.startsWith("53") && state != "53100";
}

// Names of prepared statements, unique in the process: the host's own connection and the
// library's adopted one are two backends on one server session.
std::atomic<quint64> preparados{0};

DatabaseError lostError(const QString& message, const QString& sql) {
    return DatabaseError(QStringLiteral("Conexão com o banco de dados perdida: %1").arg(message),
                         sql, DatabaseError::Kind::ConnectionLost);
}

class PostgresBackend final : public Backend {
public:
    PostgresBackend(PGconn* conn, bool owned) : conn_(conn), owned_(owned) {
        // The host's connection keeps the host's notice handling.
        if (owned_) PQsetNoticeReceiver(conn_, &PostgresBackend::receiveNotice, this);
    }
    ~PostgresBackend() override {
        if (owned_) PQfinish(conn_);
    }

    Engine engine() const override { return Engine::Postgres; }
    void* native() const override { return conn_; }
    bool inTransaction() const override {
        const PGTransactionStatusType status = PQtransactionStatus(conn_);
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    }
    bool transactionAborted() const override {
        return PQtransactionStatus(conn_) == PQTRANS_INERROR;
    }

    ResultSet execute(const QString& sql, const SqlParameters& params,
                      const QList<BoundValue>& values) override {
        const int n = int(params.names.size());
        std::vector<::Oid> types(n, 0);
        std::vector<QByteArray> storage(n);
        std::vector<const char*> pointers(n, nullptr);
        std::vector<int> lengths(n, 0), formats(n, 0);
        for (int i = 0; i < n; ++i) {
            const CanonicalValue c =
                canonicalValue(i < values.size() ? values[i] : BoundValue{}, params.names[i]);
            types[i] = oidFor(c);
            if (c.value.isNull()) continue;
            if (c.isBlob) {
                storage[i] = c.value.toByteArray();
                formats[i] = 1;
                types[i] = kBytea;
            } else if (c.value.typeId() == QMetaType::QDateTime) {
                storage[i] = isoDateTime(c.value.toDateTime()).toUtf8();
            } else if (c.value.typeId() == QMetaType::Double) {
                storage[i] = exactNumberText(c.value.toDouble()).toLatin1();
            } else {
                storage[i] = c.value.toString().toUtf8();
            }
            pointers[i] = storage[i].constData();
            lengths[i] = int(storage[i].size());
        }
        requireSession(sql);
        PGresult* res = run(sql, params, types, pointers, lengths, formats);
        ResultSet result;
        const int columns = PQnfields(res);
        for (int c = 0; c < columns; ++c) {
            result.columns.append(
                {reportedColumnName(QString::fromUtf8(PQfname(res, c))), kindOf(PQftype(res, c))});
        }
        const int rows = PQntuples(res);
        result.rows.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            QList<QVariant> row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                row.append(PQgetisnull(res, r, c) ? QVariant()
                                                  : valueOf(PQftype(res, c), PQgetvalue(res, r, c),
                                                            PQgetlength(res, r, c)));
            }
            result.rows.push_back(std::move(row));
        }
        const char* affected = PQcmdTuples(res);
        result.rowsAffected = affected && *affected ? QByteArray(affected).toLongLong() : 0;
        PQclear(res);
        return result;
    }

    void executeScript(const QString& sql) override {
        requireSession(sql);
        PGresult* res = PQexec(conn_, sql.toUtf8().constData());
        failUnlessOk(res, sql);
        PQclear(res);
    }

    bool alive() override {
        if (PQstatus(conn_) != CONNECTION_OK || ended_) return false;
        // A backend that was terminated while idle has sent its last error and closed the
        // socket; libpq only notices when it next reads, so read now.
        pollfd fd{PQsocket(conn_), POLLIN, 0};
        for (int i = 0; i < 4 && fd.fd >= 0 && ::poll(&fd, 1, 0) > 0; ++i) {
            if (!PQconsumeInput(conn_)) break;
            PQisBusy(conn_);  // parses what arrived: a final error reaches receiveNotice
            while (PGnotify* notify = PQnotifies(conn_))
                PQfreemem(notify);
        }
        return PQstatus(conn_) == CONNECTION_OK && !ended_;
    }

    void probe() override { executeScript(QStringLiteral("SELECT 1")); }

private:
    // A statement this session has run: its text with the server's placeholders and, from its
    // second run on, the name it is prepared under, so the server parses it once and may keep
    // its plan (it plans each run anew while a generic plan would cost more than the run's own,
    // as with a filter such as "(:x = 0 or col = :x)" that only a known value lets use an index).
    struct Comando {
        QByteArray texto;
        QByteArray nome;  // empty until prepared
        std::vector<::Oid> tipos;
    };
    // Statements prepared on a session at most; beyond it, new texts run unprepared.
    static constexpr qsizetype kMaximoPreparados = 256;

    // Runs the statement, prepared when this session runs it again with the same parameter
    // types. A host's handle may have been reset to a new server session meanwhile: what was
    // prepared is then gone, and is prepared anew.
    PGresult* run(const QString& sql, const SqlParameters& params, const std::vector<::Oid>& types,
                  const std::vector<const char*>& values, const std::vector<int>& lengths,
                  const std::vector<int>& formats) {
        const int n = int(types.size());
        const auto direto = [&](const QByteArray& texto) {
            return PQexecParams(conn_, texto.constData(), n, types.data(), values.data(),
                                lengths.data(), formats.data(), 0);
        };
        if (const int sessao = PQbackendPID(conn_); sessao != sessao_) {
            comandos_.clear();
            sessao_ = sessao;
        }
        auto it = comandos_.find(sql);
        if (it == comandos_.end()) {
            const QByteArray texto = replaceParameters(sql, params, [](int index) {
                                         return QStringLiteral("$%1").arg(index + 1);
                                     }).toUtf8();
            if (comandos_.size() < kMaximoPreparados)
                comandos_.insert(sql, Comando{texto, {}, types});
            return checked(direto(texto), sql);
        }
        if (it->tipos != types) return checked(direto(it->texto), sql);
        if (it->nome.isEmpty()) {
            const QByteArray nome = "esteira_" + QByteArray::number(++preparados);
            PQclear(checked(
                PQprepare(conn_, nome.constData(), it->texto.constData(), n, types.data()), sql));
            it->nome = nome;
        }
        const bool foraDeUnidade = !inTransaction();
        PGresult* res = PQexecPrepared(conn_, it->nome.constData(), n, values.data(),
                                       lengths.data(), formats.data(), 0);
        const char* estado = resultOk(res) ? nullptr : PQresultErrorField(res, PG_DIAG_SQLSTATE);
        if (estado && (qstrcmp(estado, "26000") == 0 || qstrcmp(estado, "0A000") == 0)) {
            // The server no longer has the statement, or its result's columns changed with its
            // tables: it is prepared again on its next run, and outside a unit it runs now.
            it->nome.clear();
            if (foraDeUnidade) {
                PQclear(res);
                res = direto(it->texto);
            }
        }
        return checked(res, sql);
    }

    // res when it succeeded; else its failure is raised (res freed).
    PGresult* checked(PGresult* res, const QString& sql) {
        failUnlessOk(res, sql);
        return res;
    }

    void requireSession(const QString& sql) const {
        if (PQstatus(conn_) != CONNECTION_OK || ended_) {
            throw lostError(QString::fromUtf8(PQerrorMessage(conn_)).trimmed(), sql);
        }
    }

    static bool resultOk(const PGresult* res) {
        const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
    }

    // Raises the failure of res (freed here) unless it succeeded.
    void failUnlessOk(PGresult* res, const QString& sql) {
        if (resultOk(res)) return;
        const QString message = errorText(res, conn_);
        const bool lost = PQstatus(conn_) != CONNECTION_OK ||
                          sessionEndedBy(res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr);
        const bool exhausted = !lost && resourcesExhausted(res, conn_);
        PQclear(res);
        if (lost) {
            ended_ = true;
            throw lostError(message, sql);
        }
        if (exhausted) throw DatabaseError(message, sql, DatabaseError::Kind::Exhausted);
        throw DatabaseError(message, sql);
    }

    // Messages the server sends outside a statement: a terminated idle backend's last words
    // come this way, and mean the session is over even before the socket reports its end.
    static void receiveNotice(void* self, const PGresult* notice) {
        const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
        const QByteArray text = QByteArray(PQresultErrorMessage(notice)).trimmed();
        if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0)) {
            static_cast<PostgresBackend*>(self)->ended_ = true;
            qCInfo(lcPostgres).noquote() << QString::fromUtf8(text);
            return;
        }
        qCDebug(lcPostgres).noquote() << QString::fromUtf8(text);
    }

    static unsigned oidFor(const CanonicalValue& c) {
        switch (c.type) {
            case ParamType::Integer:
                return kInt8;
            case ParamType::Float:
                // numeric, not float8: a numeric key compared with float8 is cast to float8 on
                // every row and its index is never used; numeric also keeps 0.1 exact.
                return kNumeric;
            case ParamType::Date:
            case ParamType::DateTime:
                return kTimestamp;
            case ParamType::Text:
                return kText;
            case ParamType::Unknown:
                return 0;  // the statement's context decides, as with a literal
        }
        return 0;
    }

    PGconn* conn_;
    bool owned_;
    QHash<QString, Comando> comandos_;
    int sessao_ = 0;      // the server process comandos_ were prepared on
    bool ended_ = false;  // the server said the session is over; callers hold the mutex
};

}  // namespace

std::unique_ptr<Backend> openPostgres(const QString& locator, const QString& user,
                                      const QString& password) {
    if (const QString error = postgresLocatorError(locator); !error.isEmpty()) {
        throw DatabaseError(error);
    }
    const QByteArray dbname = locator.toUtf8(), userBytes = user.toUtf8(),
                     passwordBytes = password.toUtf8();
    // A network that drops without a word would leave a statement waiting for many minutes:
    // keepalives find a silent server and unacknowledged data gives up after 30 s, so the
    // statement fails as an outage instead. Given before dbname, so the locator may change them.
    std::vector<const char*> keys{"keepalives",       "keepalives_idle",  "keepalives_interval",
                                  "keepalives_count", "tcp_user_timeout", "dbname",
                                  "client_encoding",  "connect_timeout"};
    std::vector<const char*> vals{"1", "30", "10", "3", "30000", dbname.constData(), "UTF8", "10"};
    if (!user.isEmpty()) keys.push_back("user"), vals.push_back(userBytes.constData());
    if (!password.isEmpty()) keys.push_back("password"), vals.push_back(passwordBytes.constData());
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), vals.data(), 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString message =
            conn ? scrubMessage(QString::fromUtf8(PQerrorMessage(conn)).trimmed(), locator)
                 : QStringLiteral("sem memória");
        PQfinish(conn);
        throw DatabaseError(
            QStringLiteral("Não foi possível conectar ao banco de dados: %1").arg(message));
    }
    return std::make_unique<PostgresBackend>(conn, true);
}

std::unique_ptr<Backend> adoptPostgres(void* handle) {
    return std::make_unique<PostgresBackend>(static_cast<PGconn*>(handle), false);
}

}  // namespace esteira::db
