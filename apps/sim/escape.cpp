/*
 * Turns command text into raw bytes and raw bytes into one-line text, without shared state;
 * whatever escapar writes, desfazerEscapes reads back to the same bytes.
 */
#include "escape.h"

namespace esteira::sim {

std::optional<QByteArray> desfazerEscapes(const QString& texto) {
    QByteArray bytes;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c != u'\\') {
            if (c.unicode() > 0xFF) return std::nullopt;
            bytes.append(char(c.unicode()));
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the text has none,
        // so the escape is broken.
        if (++i >= texto.size()) return std::nullopt;
        switch (texto.at(i).unicode()) {
            case u'r':
                bytes.append('\r');
                break;
            case u'n':
                bytes.append('\n');
                break;
            case u't':
                bytes.append('\t');
                break;
            case u'0':
                bytes.append('\0');
                break;
            case u'\\':
                bytes.append('\\');
                break;
            case u'x': {
                bool ok = false;
                const int valor = texto.mid(i + 1, 2).toInt(&ok, 16);
                // toInt alone would accept a lone digit at the end of the text, such as \x4, so
                // the length is checked too.
                if (!ok || texto.mid(i + 1, 2).size() != 2) return std::nullopt;
                bytes.append(char(valor));
                // For \x41, i stands on the x here: adding 2 reaches the 1, and the loop's own
                // step moves past it.
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return bytes;
}

// A tab has no short form here and comes out as \x09; byte 0xE9 comes out as \xe9.
QString escapar(const QByteArray& bytes) {
    QString texto;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\')
            texto += u"\\\\"_qs;
        else if (c == '|')
            texto += u"\\x7c"_qs;
        else if (c == '\r')
            texto += u"\\r"_qs;
        else if (c == '\n')
            texto += u"\\n"_qs;
        else if (c == '\0')
            texto += u"\\0"_qs;
        else if (b >= 0x20 && b < 0x7F)
            texto += QChar(b);
        else
            texto += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return texto;
}

}  // namespace esteira::sim
