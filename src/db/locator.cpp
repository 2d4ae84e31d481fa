#include "locator.h"

#include <libpq-fe.h>

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace esteira::db {

namespace {

const QString kMask = QStringLiteral("***");
const QString kSqlitePrefix = QStringLiteral("sqlite:");

enum class Hide { Mask, Remove };

bool hasScheme(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

bool isPostgresUri(const QString& text) {
    const QString t = text.trimmed();
    return t.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
           t.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

bool isKey(QStringView key, const char16_t* name) {
    return key.trimmed().compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

// A dbname may itself be a whole locator; libpq expands it.
bool nestsLocator(const QString& value) {
    return hasScheme(value) || value.contains(u'=');
}

QString hide(const QString& locator, Hide how);

// user:password@ of the authority (libpq: the user info ends at the first '@' before any '/'),
// then password= among the query parameters.
QString hideInUri(const QString& uri, Hide how) {
    QString out = uri;
    const qsizetype start = out.indexOf(QStringLiteral("://")) + 3;
    qsizetype slash = out.indexOf(u'/', start);
    if (slash < 0) slash = out.size();
    qsizetype at = slash > start ? out.lastIndexOf(u'@', slash - 1) : -1;
    if (at < start) {
        // No user info before the path as libpq reads it: a mistyped authority may still carry
        // a password ("u:pa/ss@host"); hide up to the last '@' before the query.
        const qsizetype query = out.indexOf(u'?', start);
        at = out.lastIndexOf(u'@', query < 0 ? -1 : query - 1);
    }
    if (at >= start) {
        const qsizetype colon = out.indexOf(u':', start);
        if (colon >= 0 && colon < at) {
            if (how == Hide::Mask) {
                out.replace(colon + 1, at - colon - 1, kMask);
            } else {
                out.remove(colon, at - colon);
            }
        }
    }
    const qsizetype query = out.indexOf(u'?', start);
    if (query < 0) return out;
    QStringList kept;
    for (QString pair : out.mid(query + 1).split(u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString key =
            QUrl::fromPercentEncoding(pair.left(eq < 0 ? pair.size() : eq).toUtf8());
        if (isKey(key, u"password")) {
            if (how == Hide::Remove) continue;
            pair = pair.left(eq < 0 ? pair.size() : eq) + u'=' + kMask;
        } else if (eq >= 0 && isKey(key, u"dbname")) {
            const QString value = QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
            if (nestsLocator(value)) {
                pair = pair.left(eq + 1) +
                       QString::fromLatin1(QUrl::toPercentEncoding(hide(value, how)));
            }
        }
        kept.append(pair);
    }
    if (kept.isEmpty()) return out.left(query);
    return out.left(query + 1) + kept.join(u'&');
}

// libpq's keyword string: keyword [ws] = [ws] value; the value is quoted ('...', with \ escaping
// the next character) or bare up to white space (\ escaping there too).
QString hideInKeywords(const QString& text, Hide how) {
    QString out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&](QString& to) {
        while (i < n && text[i].isSpace())
            to += text[i++];
    };
    while (i < n) {
        QString piece;
        skipSpace(out);
        const qsizetype keyStart = i;
        while (i < n && text[i] != u'=' && !text[i].isSpace())
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        piece += key;
        skipSpace(piece);
        if (i >= n || text[i] != u'=') {
            out += piece;
            continue;
        }
        piece += text[i++];
        skipSpace(piece);
        QString value;
        const bool quoted = i < n && text[i] == u'\'';
        if (quoted) {
            ++i;
            while (i < n && text[i] != u'\'') {
                if (text[i] == u'\\' && i + 1 < n) ++i;
                value += text[i++];
            }
            if (i < n) ++i;  // the closing quote
        } else {
            while (i < n && !text[i].isSpace()) {
                if (text[i] == u'\\' && i + 1 < n) ++i;
                value += text[i++];
            }
        }
        if (isKey(key, u"password")) {
            if (how == Hide::Mask) out += piece + (quoted ? u'\'' + kMask + u'\'' : kMask);
            continue;
        }
        if (isKey(key, u"dbname") && nestsLocator(value)) value = hide(value, how);
        if (quoted || value.contains(u' ') || value.isEmpty()) {
            QString escaped = value;
            escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
            out += piece + u'\'' + escaped + u'\'';
        } else {
            out += piece + value;
        }
    }
    return how == Hide::Remove ? out.trimmed() : out;
}

QString hide(const QString& locator, Hide how) {
    if (locator.trimmed().startsWith(kSqlitePrefix, Qt::CaseInsensitive)) return locator;
    if (hasScheme(locator)) return hideInUri(locator, how);
    if (locator.contains(u'=')) return hideInKeywords(locator, how);
    // Neither shape: hide what could be user info ("user:secret@host").
    const qsizetype at = locator.lastIndexOf(u'@');
    if (at <= 0) return locator;
    const qsizetype colon = locator.indexOf(u':');
    const qsizetype from = colon >= 0 && colon < at ? colon + 1 : 0;
    return locator.left(from) + (how == Hide::Mask ? kMask : QString()) + locator.mid(at);
}

}  // namespace

Engine engineOfLocator(const QString& locator) {
    const QString t = locator.trimmed();
    if (t.startsWith(kSqlitePrefix, Qt::CaseInsensitive)) return Engine::Sqlite;
    if (isPostgresUri(t)) return Engine::Postgres;
    if (!hasScheme(t) && t.contains(u'=')) return Engine::Postgres;
    return Engine::None;
}

QString sqliteFolder(const QString& locator) {
    QString folder = locator.trimmed().mid(kSqlitePrefix.size());
    if (folder == u"~") return QDir::homePath();
    if (folder.startsWith(QStringLiteral("~/"))) return QDir::homePath() + folder.mid(1);
    return folder;
}

QString maskLocator(const QString& locator) {
    return hide(locator, Hide::Mask);
}

QString removePasswords(const QString& locator) {
    return hide(locator, Hide::Remove);
}

QString unknownServerMessage(const QString& locator) {
    return QStringLiteral("Servidor de banco de dados não reconhecido: %1")
        .arg(maskLocator(locator));
}

QString scrubMessage(const QString& message, const QString& locator) {
    static const QRegularExpression separators(QStringLiteral("[\\s:/@?&=',;]+"));
    const QString masked = maskLocator(locator);
    QString out = message;
    for (const QString& piece : locator.split(separators, Qt::SkipEmptyParts)) {
        if (!masked.contains(piece)) out.replace(piece, kMask);
    }
    return out;
}

QString postgresLocatorError(const QString& locator) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(locator.toUtf8().constData(), &error);
    PQfreemem(error);  // may quote the locator, password included
    if (options) {
        PQconninfoFree(options);
        return {};
    }
    return QStringLiteral("Localizador do banco de dados inválido: %1").arg(maskLocator(locator));
}

}  // namespace esteira::db
