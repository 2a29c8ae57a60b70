/*
 * Converts module text to file bytes and back under the encoding that a coding declaration in the
 * text itself names. encode and decode both find that name through declared, fold its spelling
 * with normal_name, then take one of four routes: UTF-8, Latin-1, ASCII or a Qt converter looked
 * up by name. Outside the UTF-8 route, encode decodes its own bytes again and compares the result
 * with the input. Both report trouble as a message for the caller to show.
 */
#include "codegen/SourceEncoding.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

// Python's own patterns (the tokenizer's cookie and blank-line tests).
bool blank_or_comment(QStringView line) {
    // The first character that is not a space, tab or form feed decides. Lines are split at the
    // line feed alone, so an empty CRLF line arrives here as a lone carriage return.
    for (QChar c : line) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f'))
            continue;
        return c == QLatin1Char('#') || c == QLatin1Char('\r');
    }
    return true;
}

QString cookie(QStringView line) {
    static thread_local const QRegularExpression re(
        QStringLiteral(R"(^[ \t\f]*#.*?coding[:=][ \t]*([-\w.]+))"));
    const QRegularExpressionMatch m = re.match(line.toString());
    return m.hasMatch() ? m.captured(1) : QString();
}

// Python's normal names: its decoder knows these families under many spellings.
QString normal_name(const QString& encoding) {
    // Only the first 12 characters decide the two families; any other name is returned at full
    // length. utf-8-sig becomes utf-8 and Latin_1 becomes iso-8859-1, while iso-8859-15 stays
    // itself because the prefix test wants a hyphen after the 1.
    QString name = encoding.left(12).toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (name == QLatin1String("utf-8") || name.startsWith(QLatin1String("utf-8-")))
        return QStringLiteral("utf-8");
    for (const char* latin : {"latin-1", "iso-8859-1", "iso-latin-1"})
        if (name == QLatin1String(latin) || name.startsWith(QLatin1String(latin) + QLatin1Char('-')))
            return QStringLiteral("iso-8859-1");
    return encoding.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

bool is_ascii_name(const QString& name) {
    return name == QLatin1String("ascii") || name == QLatin1String("us-ascii") ||
           name == QLatin1String("646");
}

// The first character of `text` that `bytes` does not give back, for the message.
QString first_lost(const QString& text, const QString& back, int* line) {
    // back can be shorter than text, as when the ASCII route cuts it, so the loop stops at the end
    // of either.
    qsizetype i = 0;
    while (i < text.size() && i < back.size() && text.at(i) == back.at(i))
        ++i;
    if (i >= text.size())
        return QString();
    *line = int(QStringView(text).left(i).count(QLatin1Char('\n'))) + 1;
    const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                           ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                           : char32_t(text.at(i).unicode());
    return QStringLiteral("'%1' (U+%2)")
        .arg(QString::fromUcs4(&c, 1),
             QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

} // namespace

QString SourceEncoding::declared(const QString& text) {
    const qsizetype end1 = text.indexOf(QLatin1Char('\n'));
    const QStringView first = end1 < 0 ? QStringView(text) : QStringView(text).left(end1);
    QString found = cookie(first);
    if (!found.isEmpty() || end1 < 0 || !blank_or_comment(first))
        return found;
    const qsizetype end2 = text.indexOf(QLatin1Char('\n'), end1 + 1);
    return cookie(QStringView(text).mid(end1 + 1, end2 < 0 ? -1 : end2 - end1 - 1));
}

bool SourceEncoding::is_utf8(const QString& encoding) {
    return encoding.isEmpty() || normal_name(encoding) == QLatin1String("utf-8");
}

SourceEncoding::Encoded SourceEncoding::encode(const QString& text) {
    Encoded out;
    out.encoding = declared(text);
    if (is_utf8(out.encoding)) {
        out.encoding.clear();
        out.bytes = text.toUtf8();
        return out;
    }
    const QString name = normal_name(out.encoding);
    QString back;
    if (is_ascii_name(name) || name == QLatin1String("iso-8859-1")) {
        out.bytes = text.toLatin1();
        back = QString::fromLatin1(out.bytes);
        // Latin-1 holds characters that ASCII lacks, so back is cut at the first one above 127 to
        // make the comparison below fail there: for aé it becomes a, and é is reported as U+00E9.
        if (is_ascii_name(name))
            for (qsizetype i = 0; i < back.size(); ++i)
                if (back.at(i).unicode() > 127) {
                    back.truncate(i);
                    break;
                }
    } else {
        // The probe below turns away a converter such as UTF-16, which spends two bytes on each of
        // these characters.
        QStringEncoder encoder(name.toLatin1().constData());
        QStringDecoder decoder(name.toLatin1().constData());
        // Python reads its source through an ASCII-compatible encoding only
        if (!encoder.isValid() || !decoder.isValid() ||
            QByteArray(encoder.encode(QStringLiteral("#:=\n az09"))) != QByteArrayLiteral("#:=\n az09")) {
            out.problem = QStringLiteral("this program cannot write the encoding %1").arg(out.encoding);
            return out;
        }
        out.bytes = encoder.encode(text);
        back = decoder.decode(out.bytes);
    }
    // toLatin1 and the encoder substitute what they cannot hold instead of stopping, so the round
    // trip is what reveals a loss.
    if (back != text)
        out.problem = QStringLiteral("the encoding %1 cannot hold the character %2")
                          .arg(out.encoding, first_lost(text, back, &out.problem_line));
    return out;
}

// problem is written only on failure, so the caller passes a valid pointer to a string it has
// cleared. The text comes back even with a problem, except when no decoder exists for the name.
QString SourceEncoding::decode(const QByteArray& bytes, QString* problem) {
    // a declaration is ASCII: reading the first lines byte for byte finds it in any encoding
    const qsizetype head = bytes.indexOf('\n', bytes.indexOf('\n') + 1);
    const QString encoding = declared(QString::fromLatin1(head < 0 ? bytes : bytes.left(head)));
    const QString name = normal_name(encoding);
    QString text;
    if (is_utf8(encoding)) {
        text = QString::fromUtf8(bytes);
        // fromUtf8 replaces malformed bytes with U+FFFD, which encodes back to different bytes, so
        // the comparison finds them.
        if (text.toUtf8() != bytes)
            *problem = QStringLiteral("the file is not UTF-8 text");
    } else if (name == QLatin1String("iso-8859-1")) {
        // Each byte value maps to a Latin-1 character, so this route has no failure to check.
        text = QString::fromLatin1(bytes);
    } else if (is_ascii_name(name)) {
        text = QString::fromLatin1(bytes);
        if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) > 127; }))
            *problem = QStringLiteral("the file declares the encoding %1 but is not %1 text").arg(encoding);
    } else {
        QStringDecoder decoder(name.toLatin1().constData());
        if (!decoder.isValid()) {
            *problem = QStringLiteral("the file declares the encoding %1, which this program cannot read")
                           .arg(encoding);
            return QString();
        }
        text = decoder.decode(bytes);
        if (decoder.hasError())
            *problem = QStringLiteral("the file declares the encoding %1 but is not %1 text").arg(encoding);
    }
    return text;
}
