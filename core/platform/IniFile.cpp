#include "core/platform/IniFile.h"

#include "core/platform/ReplaceFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringConverter>

#include <utility>

namespace
{

// Delphi's TIniFile reads through GetPrivateProfileString into a 2048-byte buffer.
constexpr qsizetype kMaxValueBytes = 2047;
constexpr char kGb18030[] = "GB18030";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr qsizetype kUtf8BomSize = 3;

enum class Encoding { Utf8, Gb18030 };

// The profile code's blanks; Ctrl-Z is the old end-of-file mark.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r') || u == 0x1A;
}

QStringView trimmed(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode()))
            return false;
    return true;
}

bool fitsOnOneLine(QStringView s)
{
    for (QChar c : s)
        if (c == u'\n' || c == u'\r' || c.isNull())
            return false;
    return true;
}

// Converts between text and the file's bytes. GB18030 comes from ICU, by name.
class Codec
{
public:
    explicit Codec(Encoding e)
        : m_gb(e == Encoding::Gb18030),
          m_decoder(m_gb ? QStringDecoder(kGb18030) : QStringDecoder()),
          m_encoder(m_gb ? QStringEncoder(kGb18030) : QStringEncoder())
    {
    }

    bool isValid() const { return !m_gb || (m_decoder.isValid() && m_encoder.isValid()); }

    // Each line is decoded on its own: a broken character never reaches into the next line.
    QString decode(QByteArrayView bytes)
    {
        if (!m_gb || !m_decoder.isValid())
            return QString::fromUtf8(bytes);
        m_decoder.resetState();
        return m_decoder.decode(bytes);
    }

    QByteArray encode(QStringView text)
    {
        if (!m_gb)
            return text.toUtf8();
        m_encoder.resetState();
        return m_encoder.encode(text);
    }

    qsizetype encodedSize(QStringView character)
    {
        if (character.size() == 1 && character.front().unicode() < 0x80)
            return 1;
        return encode(character).size();
    }

private:
    bool m_gb;
    QStringDecoder m_decoder;
    QStringEncoder m_encoder;
};

struct Line {
    qsizetype begin = 0;
    qsizetype contentEnd = 0; // before "\r\n" or "\n"
    qsizetype end = 0;        // after the line break; == contentEnd for a last line without one
    bool hasBreak() const { return end != contentEnd; }
};

struct Document {
    QByteArray bytes;
    Encoding encoding = Encoding::Utf8;
    QByteArray lineBreak = "\n"; // the file's first line break; LF for a new file
    QList<Line> lines;           // after the BOM, if any
};

Document parse(QByteArray bytes)
{
    Document doc;
    doc.bytes = std::move(bytes);
    const QByteArray& b = doc.bytes;
    const bool bom = b.startsWith(kUtf8Bom);
    if (!bom) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString ignored = utf8.decode(b);
        if (utf8.hasError())
            doc.encoding = Encoding::Gb18030;
    }
    // '\n' is never part of a multibyte character in UTF-8 or GB18030.
    bool breakSeen = false;
    qsizetype pos = bom ? kUtf8BomSize : 0;
    while (pos < b.size()) {
        Line line;
        line.begin = pos;
        const qsizetype nl = b.indexOf('\n', pos);
        if (nl < 0) {
            line.contentEnd = line.end = b.size();
        } else {
            line.end = nl + 1;
            line.contentEnd = (nl > pos && b[nl - 1] == '\r') ? nl - 1 : nl;
            if (!breakSeen) {
                breakSeen = true;
                doc.lineBreak = line.contentEnd < nl ? QByteArray("\r\n") : QByteArray("\n");
            }
        }
        doc.lines.append(line);
        pos = line.end;
    }
    return doc;
}

enum class Kind { Blank, Comment, Section, Key, Other };

struct Entry {
    Kind kind = Kind::Other;
    QString name;
    QString value; // everything after the first '=' of a key line
};

Entry classify(const QString& text)
{
    Entry e;
    const QStringView t = trimmed(text);
    if (t.isEmpty()) {
        e.kind = Kind::Blank;
        return e;
    }
    if (t.front() == u';') {
        e.kind = Kind::Comment;
        return e;
    }
    if (t.front() == u'[') {
        const qsizetype close = t.lastIndexOf(u']');
        if (close > 0) {
            e.kind = Kind::Section;
            e.name = trimmed(t.sliced(1, close - 1)).toString();
            return e;
        }
    }
    const qsizetype eq = t.indexOf(u'=');
    if (eq >= 0) {
        e.kind = Kind::Key;
        e.name = trimmed(t.first(eq)).toString();
        e.value = t.sliced(eq + 1).toString();
    }
    return e;
}

struct Match {
    qsizetype keyLine = -1;      // the first line of the key in a section of that name
    qsizetype firstSection = -1; // header line of the first section of that name
    qsizetype lastContent = -1;  // last line of that section that is neither blank nor comment
    QString value;               // raw text after '=' on keyLine
};

// Sections of the same name are searched in file order; the first key found wins.
Match find(const Document& doc, Codec& codec, QStringView section, QStringView key)
{
    Match m;
    bool inSection = false;
    bool inFirstSection = false;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        const Entry e = classify(codec.decode(
            QByteArrayView(doc.bytes).sliced(line.begin, line.contentEnd - line.begin)));
        switch (e.kind) {
        case Kind::Section:
            inSection = sameName(e.name, section);
            inFirstSection = inSection && m.firstSection < 0;
            if (inFirstSection)
                m.firstSection = m.lastContent = i;
            break;
        case Kind::Key:
            if (inSection && sameName(e.name, key)) {
                m.keyLine = i;
                m.value = e.value;
                return m;
            }
            [[fallthrough]];
        case Kind::Other:
            if (inFirstSection)
                m.lastContent = i;
            break;
        case Kind::Blank:
        case Kind::Comment:
            break;
        }
    }
    return m;
}

// What GetPrivateProfileString hands back for the text after '='.
QString profileValue(QStringView raw, Codec& codec)
{
    QStringView v = raw;
    const qsizetype nul = v.indexOf(QChar(0));
    if (nul >= 0)
        v = v.first(nul);
    v = trimmed(v);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    if (codec.encode(v).size() <= kMaxValueBytes)
        return v.toString();
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < v.size()) {
        const qsizetype n =
            (v[i].isHighSurrogate() && i + 1 < v.size() && v[i + 1].isLowSurrogate()) ? 2 : 1;
        bytes += codec.encodedSize(v.sliced(i, n));
        if (bytes > kMaxValueBytes)
            break;
        i += n;
    }
    return v.first(i).toString();
}

// The file's new bytes: one line replaced, one line inserted or one section appended.
QByteArray edited(const Document& doc, const Match& m, Codec& codec, QStringView section,
                  QStringView key, QStringView value)
{
    const QByteArray& b = doc.bytes;
    const QByteArray& br = doc.lineBreak;
    if (m.keyLine >= 0) {
        // As on Windows, a value stored already (blanks aside) is not written again.
        if (trimmed(m.value) == value)
            return b;
        // Keep the line's key and the blanks around '=' as they are. 0x3D is never part of a
        // multibyte character, so the first '=' byte is the key's '='.
        const Line& line = doc.lines[m.keyLine];
        qsizetype valueStart = b.indexOf('=', line.begin) + 1;
        while (valueStart < line.contentEnd && (b[valueStart] == ' ' || b[valueStart] == '\t'))
            ++valueStart;
        return b.first(valueStart) + codec.encode(value) + b.sliced(line.contentEnd);
    }
    const QByteArray entry = codec.encode(key) + '=' + codec.encode(value) + br;
    if (m.firstSection >= 0) {
        const Line& after = doc.lines[m.lastContent];
        QByteArray out = b.first(after.end);
        if (!after.hasBreak())
            out += br;
        return out + entry + b.sliced(after.end);
    }
    QByteArray out = b;
    if (!doc.lines.isEmpty()) {
        const Line& last = doc.lines.back();
        if (!last.hasBreak())
            out += br;
        const QString lastText =
            codec.decode(QByteArrayView(b).sliced(last.begin, last.contentEnd - last.begin));
        if (classify(lastText).kind != Kind::Blank)
            out += br;
    }
    return out + codec.encode(u'[' + section.toString() + u']') + br + entry;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const QStringView sec = trimmed(section);
    const QStringView k = trimmed(key);
    if (sec.isEmpty() || k.isEmpty())
        return def;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return def;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return def;
    const Document doc = parse(std::move(bytes));
    Codec codec(doc.encoding);
    const Match m = find(doc, codec, sec, k);
    if (m.keyLine < 0)
        return def;
    return profileValue(m.value, codec);
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QStringView sec = trimmed(section);
    const QStringView k = trimmed(key);
    if (sec.isEmpty() || !fitsOnOneLine(sec) || k.isEmpty() || !fitsOnOneLine(k) ||
        k.contains(u'=') || k.front() == u';' || k.front() == u'[' || !fitsOnOneLine(value))
        return false;

    QByteArray old;
    const QFileInfo info(m_path);
    const bool exists = info.exists();
    if (exists) {
        // A read-only file stays as it is, as on Windows (QSaveFile would replace it).
        if (!info.isWritable())
            return false;
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        old = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
    }
    const Document doc = parse(std::move(old));
    Codec codec(doc.encoding);
    if (!codec.isValid())
        return false;
    const Match m = find(doc, codec, sec, k);
    const QByteArray out = edited(doc, m, codec, sec, k, value);
    if (exists && out == doc.bytes)
        return true;

    return replaceFile(m_path, out);
}
