// The reading follows QSettings' INI reader (Qt 6) rule for rule, and the
// store's tests hold the two side by side: a file that some other program
// reads through QSettings must give the same values here. In short:
// - A file may start with a UTF-8 byte-order mark.
// - A line runs to a newline or a ';' that is neither inside double quotes
//   nor escaped by a backslash: a backslash before a newline continues the
//   line, a quoted value may span lines, and ';' starts a comment anywhere.
// - A line that starts with '[' names a section, up to the first ']' (or the
//   end of the line); "[General]" is the part before the first section.
// - Other lines without '=' are skipped; '#' starts no comment.
// - Keys and section names are taken as written, "%xx" and "%Uxxxx" escapes
//   decoded and a backslash read as '/', so "Sub\Key" is no key of the
//   section; case counts.
// - A value loses its surrounding blanks, its quotes and its escapes (\n,
//   \x41, \101, ...); an unquoted comma makes a list; '@' marks a typed value.
// - The last entry of a key in a section counts, also across repeated
//   sections of the same name.

#include "IniFile.h"

#include <QStringList>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isSpecial(char c) { return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\'; }

bool isNewline(char c) { return c == '\n' || c == '\r'; }

// One logical line: from its first character that is not a blank to its end
// (a newline, the ';' of a comment, or the end of the text).
struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype equals = -1;  // the first '=' outside quotes
    bool open = false;      // cut off by the end of the text inside quotes or an escape
};

// The next logical line from pos on; false when only blanks and comments are
// left. Comments are passed over on the way.
bool nextLine(const QByteArray& data, qsizetype& pos, Line& line)
{
    const qsizetype size = data.size();
    line = Line{};
    bool inQuotes = false;
    bool escapeAtEnd = false;  // what follows would belong to the escape ("\\\r" + "\n")
    qsizetype begin = pos;
    while (begin < size && isSpace(data[begin]))
        ++begin;
    qsizetype i = begin;
    while (i < size) {
        const char ch = data[i++];
        if (!isSpecial(ch))
            continue;
        if (ch == '=') {
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
        } else if (isNewline(ch)) {
            if (i == begin + 1) {
                ++begin;  // a newline that a comment left at the start
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                // "\r\n" and "\n\r" are one line break
                if (i < size && isNewline(escaped) && isNewline(data[i]) && data[i] != escaped)
                    ++i;
            }
            escapeAtEnd = i == size;
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == begin + 1) {  // ';' at the start: a comment to the end of the line
            while (i < size && !isNewline(data[i]))
                ++i;
            begin = i;
        } else if (!inQuotes) {  // ';' after something: ends the line, the rest is a comment
            --i;
            break;
        }
    }
    pos = i;
    line.begin = begin;
    line.end = i;
    line.open = i == size && (inQuotes || escapeAtEnd);
    return line.end > line.begin;
}

// A key or section name as written: "%xx" and "%Uxxxx" escapes decoded, a
// backslash read as the '/' of a subkey.
QString unescapedKey(const QByteArray& text)
{
    if (!text.contains('%') && !text.contains('\\'))
        return QString::fromLatin1(text);
    QString result;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        const char ch = text[i];
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == size - 1) {
            result += QLatin1Char(ch);
            ++i;
            continue;
        }
        const bool wide = text[i + 1] == 'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype first = i + (wide ? 2 : 1);
        bool ok = false;
        const ushort code = first + digits <= size ? text.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(char16_t(code));
        i = first + digits;
    }
    return result;
}

// A key or section name as QSettings writes it.
QByteArray escapedKey(const QString& key)
{
    QByteArray result;
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == '/')
            result += '\\';
        else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                 || ch == '-' || ch == '.')
            result += char(ch);
        else if (ch <= 0xFF)
            result += '%' + QByteArray::number(ch, 16).rightJustified(2, '0').toUpper();
        else
            result += "%U" + QByteArray::number(ch, 16).rightJustified(4, '0').toUpper();
    }
    return result;
}

void chopBlanks(QString& text, qsizetype limit)
{
    while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The escape after a backslash at text[i - 1]; appends what it stands for and
// moves i past it. False when the text ends within it, where QSettings
// leaves the value's trailing blanks.
bool unescape(const QByteArray& text, qsizetype& i, QString& out)
{
    const qsizetype size = text.size();
    if (i >= size)
        return false;
    const char ch = text[i++];
    static const char simple[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                     {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    for (const auto& pair : simple) {
        if (ch == pair[0]) {
            out += QLatin1Char(pair[1]);
            return true;
        }
    }
    if (ch == 'x' && i >= size)
        return false;
    if (ch == 'x' && hexValue(text[i]) >= 0) {
        uint code = 0;
        while (i < size && hexValue(text[i]) >= 0)
            code = (code << 4) + uint(hexValue(text[i++]));
        out += QChar(char16_t(code));
    } else if (ch >= '0' && ch <= '7') {
        uint code = uint(ch - '0');
        while (i < size && text[i] >= '0' && text[i] <= '7')
            code = (code << 3) + uint(text[i++] - '0');
        out += QChar(char16_t(code));
    } else if (isNewline(ch)) {
        if (i < size && isNewline(text[i]) && text[i] != ch)
            ++i;  // an escaped line break continues the value
    }
    // any other escaped character is dropped, as QSettings does
    return true;
}

// The text of a value, or a list when it holds an unquoted comma and commas
// make lists.
QVariant unescapedValue(const QByteArray& text, IniFile::Commas commas)
{
    const bool lists = commas == IniFile::Commas::MakeLists;
    QString current;
    QStringList list;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    const qsizetype size = text.size();
    auto skipBlanks = [&] {
        while (i < size && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipBlanks();
    qsizetype chopLimit = 0;
    while (i < size) {
        const char ch = text[i];
        if (ch == '\\') {
            ++i;
            if (!unescape(text, i, current))
                return isList ? QVariant() : QVariant(current);
            chopLimit = current.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = current.size();
            }
        } else if (ch == ',' && !inQuotes && lists) {
            if (!quoted)
                chopBlanks(current, chopLimit);
            isList = true;
            list << current;
            current.clear();
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            qsizetype j = i + 1;
            while (j < size && text[j] != '\\' && text[j] != '"' && text[j] != ',')
                ++j;
            current += QString::fromUtf8(text.constData() + i, j - i);
            i = j;
        }
    }
    if (!quoted)
        chopBlanks(current, chopLimit);
    if (isList)
        return QVariant();
    return current;
}

// What QSettings makes of a value's text: '@' marks a type, "@@" a text
// that starts with '@'.
QVariant typedValue(const QString& text)
{
    if (!text.startsWith(u'@'))
        return text;
    if (text.startsWith(u"@ByteArray(") && text.endsWith(u')'))
        return text.mid(11, text.size() - 12).toLatin1();
    if (text.startsWith(u"@@"))
        return text.mid(1);
    if (!text.endsWith(u')'))
        return text;
    // A rectangle, size or point with the wrong number of numbers stays a text.
    const qsizetype numbers = text.count(u' ') + 1;
    const bool typed = text.startsWith(u"@Variant(") || text.startsWith(u"@DateTime(") || text == u"@Invalid()"
        || (text.startsWith(u"@Rect(") && numbers == 4)
        || ((text.startsWith(u"@Size(") || text.startsWith(u"@Point(")) && numbers == 2);
    return typed ? QVariant() : QVariant(text);
}

// A section header's name: up to the first ']', or all of the line after
// the '[' when there is none.
QString sectionName(const QByteArray& data, const Line& line)
{
    qsizetype close = data.indexOf(']', line.begin);
    if (close < 0 || close >= line.end)
        close = line.end;
    const QByteArray name = data.mid(line.begin + 1, close - line.begin - 1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1));
    return unescapedKey(name);
}

// Where the line after a header begins: past its comment and its line break.
qsizetype lineAfter(const QByteArray& data, qsizetype end)
{
    const qsizetype size = data.size();
    while (end < size && !isNewline(data[end]))
        ++end;
    if (end == size)
        return size;
    return end + (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1);
}

} // namespace

IniFile::IniFile(QByteArray text)
    : m_text(std::move(text))
{
    parse();
}

void IniFile::parse()
{
    m_headers.clear();
    m_entries.clear();
    m_bodyStart = m_text.startsWith("\xef\xbb\xbf") ? 3 : 0;
    m_openEnd = false;
    QString section;
    qsizetype pos = m_bodyStart;
    for (Line line; nextLine(m_text, pos, line);) {
        m_openEnd = line.open;
        if (m_text[line.begin] == '[') {
            section = sectionName(m_text, line);
            m_headers.append({section, line.begin, line.open ? -1 : lineAfter(m_text, line.end)});
        } else if (line.equals >= 0) {
            qsizetype keyEnd = line.equals;
            while (keyEnd > line.begin && (m_text[keyEnd - 1] == ' ' || m_text[keyEnd - 1] == '\t'))
                --keyEnd;
            const QString key = unescapedKey(m_text.mid(line.begin, keyEnd - line.begin));
            m_entries.append({section, key, line.equals + 1, line.end});
        }
    }
}

QList<std::pair<QString, QVariant>> IniFile::section(const QString& name, Commas commas) const
{
    QList<std::pair<QString, QVariant>> values;
    for (const Entry& entry : m_entries) {
        if (entry.section != name)
            continue;
        const QVariant value = unescapedValue(m_text.mid(entry.valueBegin, entry.valueEnd - entry.valueBegin), commas);
        values.append({entry.key, value.isValid() ? typedValue(value.toString()) : value});
    }
    return values;
}

void IniFile::insert(qsizetype at, const QByteArray& text)
{
    m_text.insert(at, text);
    parse();
}

void IniFile::setValue(const QString& section, const QString& key, const QByteArray& plainValue)
{
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        const Entry& entry = m_entries[i];
        if (entry.section != section || entry.key != key)
            continue;
        // The blanks around the old value stay, and whatever ended its line.
        qsizetype begin = entry.valueBegin;
        qsizetype end = entry.valueEnd;
        while (begin < end && (m_text[begin] == ' ' || m_text[begin] == '\t'))
            ++begin;
        while (end > begin && (m_text[end - 1] == ' ' || m_text[end - 1] == '\t'))
            --end;
        m_text.replace(begin, end - begin, plainValue);
        parse();
        return;
    }
    const QByteArray entry = escapedKey(key) + '=' + plainValue + '\n';
    for (qsizetype i = m_headers.size() - 1; i >= 0; --i) {
        const qsizetype at = m_headers[i].lineAfter;
        if (m_headers[i].section == section && at >= 0) {
            const bool unfinished = at == m_text.size() && !isNewline(m_text.back());
            insert(at, unfinished ? '\n' + entry : entry);
            return;
        }
    }
    addSection(section, entry);
}

// At the end of the file, after a blank line; where the file ends inside
// an unfinished line, before its first section instead, or at its start
// ahead of a "[General]" that keeps what was there where it was.
void IniFile::addSection(const QString& section, const QByteArray& entry)
{
    const QByteArray header = section.isEmpty() ? QByteArray("[General]") : '[' + escapedKey(section) + ']';
    const QByteArray block = header + '\n' + entry;
    if (!m_openEnd) {
        QByteArray separator;
        if (m_text.size() > m_bodyStart)
            separator = isNewline(m_text.back()) ? "\n" : "\n\n";
        insert(m_text.size(), separator + block);
    } else if (!m_headers.isEmpty()) {
        insert(m_headers.first().begin, block);
    } else {
        insert(m_bodyStart, block + "[General]\n");
    }
}
