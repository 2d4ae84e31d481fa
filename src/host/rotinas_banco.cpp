/*
 * Answers small questions to the database, mostly with one statement on a local Query that is
 * bound, run and read before the function returns. Queries built without a connection argument use
 * the shared one; where engines differ, the SQL fragment comes from db::dialect. textOf gives
 * values their text form for statements that bind text. NomeTerminal and HexParaTextoUnicode work
 * without the database.
 */
#include "rotinas_banco.h"

#include <QSysInfo>

#include "db/database_error.h"
#include "db/dialect.h"
#include "db/query.h"

namespace esteira::host {

using db::Connection;
using db::Data_Base;
using db::DatabaseError;
using db::ParamType;
using db::Query;

namespace {

// Fixes the text form of bound values independently of the locale. A date without a time becomes
// midnight, as in "2024-05-01 00:00:00".
QString textOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            // Whole numbers lose the decimal part, so 12.0 becomes "12" and can match a key stored
            // as text. Other values get 17 significant digits, enough to read the same double
            // back.
            return d == double(qint64(d)) ? QString::number(qint64(d))
                                          : QString::number(d, 'g', 17);
        }
        default:
            return value.toString();
    }
}

// No row is an ordinary answer here: the caller gets an invalid QVariant instead of an error.
QVariant firstValue(Query& q) {
    return q.isEmpty() ? QVariant() : q.field(0).value();
}

}  // namespace

QString NomeEmpresa(double codigoEmpresa) {
    if (codigoEmpresa <= 0) return QStringLiteral("<Todas>");
    Query q(QStringLiteral(
        "select RAZAO_SOCIAL NOME from KESTO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.bind(QStringLiteral("empresa"), codigoEmpresa, ParamType::Float);
    q.open();
    return q.field(QStringLiteral("NOME")).asString().toUpper();
}

// No row, a null logo, bytes QImage cannot decode and any exception, a lost connection included,
// all give the same empty result, so the caller cannot tell them apart.
std::optional<QImage> LogotipoEmpresa() {
    try {
        Query q(
            QStringLiteral("SELECT LOGOTIPO FROM KESTO_FIS.EMPRESA\n"
                           " WHERE CODIGO_EMPRESA = kesto_pkg_kesto_get_empresa()"));
        q.open();
        if (q.isEmpty() || q.field(0).isNull()) return std::nullopt;
        QImage image;
        if (!image.loadFromData(q.field(0).asBytes())) return std::nullopt;
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

QString UsuarioAtual() {
    // The alias is quoted because USER is a reserved word in SQL.
    Query q(QStringLiteral("select %1 \"USER\" from dual")
                .arg(db::dialect::currentUser(Data_Base().engine())));
    q.open();
    return q.field(QStringLiteral("USER")).asString();
}

QVariant EmpresaAtual() {
    Query q(QStringLiteral("select kesto_pkg_kesto_get_empresa() EMPRESA from dual"));
    q.open();
    return QVariant(q.field(QStringLiteral("EMPRESA")).asInteger());
}

QDateTime DataServidor() {
    Query q(
        QStringLiteral("SELECT %1 \"Data\" FROM DUAL").arg(db::dialect::now(Data_Base().engine())));
    q.open();
    return q.field(QStringLiteral("Data")).asDateTime();
}

double ProximoValorSequencia(const QString& nomeSequencia) {
    const QString nome = nomeSequencia.trimmed();
    try {
        Query q(QStringLiteral("SELECT %1 SEQUENCIAL FROM DUAL")
                    .arg(db::dialect::nextValue(Data_Base().engine(), nome)));
        q.open();
        // Turns an empty or null answer into an exception, so that it takes the same path as a
        // failing statement.
        if (q.isEmpty() || q.field(0).isNull()) throw DatabaseError(QString());
        return q.field(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const DatabaseError& error) {
        // An unreachable database is no missing sequence: its caller waits for the database.
        if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
        throw DatabaseError(QStringLiteral("Sequence %1 não existe!").arg(nome));
    } catch (...) {
        throw DatabaseError(QStringLiteral("Sequence %1 não existe!").arg(nome));
    }
}

QVariant BuscaValor(const QString& tabela, const QString& coluna, const QString& colunaChave,
                    const QVariant& valorChave, const QString& condicao) {
    // Identifiers cannot be bound, so table and column names become part of the statement text;
    // only the key travels as a value.
    QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :1").arg(coluna, tabela, colunaChave);
    // The parentheses keep an OR inside the condition from escaping the key test: "A = 1 OR B = 2"
    // still applies only to rows with the given key.
    if (!condicao.isEmpty()) sql += QStringLiteral("\nAND (%1)").arg(condicao);
    Query q(sql);
    // A null key is bound as null, and since an SQL comparison with null is not true, it finds no
    // row.
    q.bind(QStringLiteral("1"), valorChave.isNull() ? QVariant() : QVariant(textOf(valorChave)));
    q.open();
    return firstValue(q);
}

QVariant ValorConfiguracao(const QString& coluna) {
    Query q(QStringLiteral("SELECT %1 FROM KESTO.CONFIG_KESTO").arg(coluna));
    q.open();
    return firstValue(q);
}

void LimpaClausulaIn(int chave) {
    Query q(QStringLiteral("DELETE FROM KESTO.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.bind(QStringLiteral("Chave"), chave, ParamType::Integer);
    q.execSql();
}

void InsereClausulaIn(int chave, const QVariant& valor) {
    QString coluna;
    // The value's type picks the column that receives it. The list is exact: a 64-bit integer is
    // not in it and raises, as does a null value, before any statement is run.
    switch (valor.isNull() ? QMetaType::UnknownType : valor.typeId()) {
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Float:
        case QMetaType::Double:
        case QMetaType::UChar:
            coluna = QStringLiteral("NUMERO ) ");
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            coluna = QStringLiteral("DATA )");
            break;
        case QMetaType::QString:
        case QMetaType::QByteArray:
            coluna = QStringLiteral("CARACTER ) ");
            break;
        default:
            throw DatabaseError(QStringLiteral("Tipo de dado inválido!"));
    }
    // coluna already carries the parenthesis that closes the column list.
    Query q(QStringLiteral("INSERT INTO KESTO.CLAUSULA_IN ( CHAVE , ") + coluna +
            QStringLiteral("VALUES ( :CHAVE , :DADOS )"));
    q.bind(QStringLiteral("CHAVE"), chave, ParamType::Integer);
    q.bind(QStringLiteral("DADOS"), textOf(valor));
    q.execSql();
}

QString NomeTerminal() {
    const QString cliente = QString::fromLocal8Bit(qgetenv("ClientName"));
    const QString aparado = cliente.trimmed();
    // Names shorter than 4 characters are refused, so "PC1" falls back to the host name, where
    // "ESTACAO-PRODUCAO-07" is cut to "ESTACAO-PRODUCAO". The 0xFF byte is looked for in the raw
    // variable too, because decoding may turn it into another character.
    const bool invalido = aparado.isEmpty() || aparado == u"Console" ||
                          aparado == u"MS Sans Serif" || aparado.size() < 4 ||
                          cliente.contains(u'?') || cliente.contains(QChar(0xFF)) ||
                          qgetenv("ClientName").contains('\xFF');
    if (!invalido) return cliente.toUpper();
    // The computer name is read into room for 16 characters.
    return QSysInfo::machineHostName().left(16).toUpper();
}

void MarcaUsoLayout(const QString& banco, double idLayout) {
    // Only the database of the shared connection can be named, in any letter case; another name
    // raises before a statement runs.
    if (banco.compare(Data_Base().databaseName(), Qt::CaseInsensitive) != 0) {
        throw DatabaseError(QStringLiteral("Banco de dados %1 não encontrado").arg(banco));
    }
    MarcaUsoLayout(Data_Base(), idLayout);
}

void MarcaUsoLayout(Connection& conexao, double idLayout) {
    Query q(QStringLiteral("SELECT kesto_ven_pkg_layout_exp_setar_data_utilizacao(:id_layout_exp)"),
            conexao);
    q.bind(QStringLiteral("ID_LAYOUT_EXP"), idLayout, ParamType::Float);
    q.execSql();
}

QString HexParaTextoUnicode(const QByteArray& texto) {
    // Two digits make a byte and two bytes a character, low byte first: "41004200" gives "AB".
    // Digits left over at the end are ignored.
    QByteArray bytes(texto.size() / 2, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bool ok = false;
        const int value = texto.mid(i * 2, 2).toInt(&ok, 16);
        // toInt alone would accept a sign, as in "+1", so both characters are tested as well.
        // Reading stops at the first bad pair, but the length stays: "4100ZZ00" gives "A" followed
        // by a null character.
        if (!ok || !isxdigit(uchar(texto[i * 2])) || !isxdigit(uchar(texto[i * 2 + 1]))) break;
        bytes[i] = char(value);
    }
    QString out(bytes.size() / 2, QChar());
    for (qsizetype i = 0; i < out.size(); ++i) {
        out[i] = QChar(ushort(uchar(bytes[i * 2]) | (uchar(bytes[i * 2 + 1]) << 8)));
    }
    return out;
}

}  // namespace esteira::host
