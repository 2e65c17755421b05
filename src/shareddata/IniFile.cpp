#include "shareddata/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <limits>
#include <vector>

namespace kavim::ini {

namespace {

struct Line {
    qsizetype start; // first character
    qsizetype end;   // one past the last character, before the line end
    qsizetype next;  // start of the next line (end + length of the line end)
};

std::vector<Line> splitLines(const QString &text)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            qsizetype next = i + 1;
            if (c == QLatin1Char('\r') && next < n && text.at(next) == QLatin1Char('\n'))
                ++next;
            lines.push_back({start, i, next});
            start = next;
            i = next - 1;
        }
    }
    if (start < n)
        lines.push_back({start, n, n});
    return lines;
}

QString lineEnd(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\r'))
            return (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ? QStringLiteral("\r\n")
                                                                                : QStringLiteral("\r");
        if (text.at(i) == QLatin1Char('\n'))
            return QStringLiteral("\n");
    }
    return QStringLiteral("\r\n"); // the Windows default for a file with a single line
}

QStringView view(const QString &text, const Line &l)
{
    return QStringView(text).mid(l.start, l.end - l.start);
}

// The section name of a header line "[name]", or nullopt.
std::optional<QString> sectionName(QStringView line)
{
    const QStringView t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        close = t.size();
    return t.mid(1, close - 1).trimmed().toString();
}

bool isComment(QStringView line)
{
    const QStringView t = line.trimmed();
    return t.startsWith(QLatin1Char(';'));
}

bool sameName(QStringView a, const QString &b)
{
    return a.trimmed().compare(QStringView(b).trimmed(), Qt::CaseInsensitive) == 0;
}

struct KeyHit {
    qsizetype lineIndex = -1;
    qsizetype valueStart = 0; // trimmed value span inside the text
    qsizetype valueEnd = 0;
};

struct SectionHit {
    qsizetype header = -1;   // index of the header line
    qsizetype lastLine = -1; // index of the last non-blank line of the section
    KeyHit key;
};

SectionHit locate(const QString &text, const std::vector<Line> &lines, const QString &section, const QString &key)
{
    SectionHit hit;
    bool inside = false;
    for (qsizetype i = 0; i < static_cast<qsizetype>(lines.size()); ++i) {
        const QStringView l = view(text, lines[static_cast<size_t>(i)]);
        if (auto name = sectionName(l)) {
            if (inside)
                break; // the first matching section is the one that counts
            if (sameName(*name, section)) {
                inside = true;
                hit.header = i;
                hit.lastLine = i;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!l.trimmed().isEmpty())
            hit.lastLine = i;
        if (hit.key.lineIndex >= 0 || isComment(l))
            continue;
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq < 0 || !sameName(l.left(eq), key))
            continue;
        const qsizetype base = lines[static_cast<size_t>(i)].start;
        qsizetype vs = eq + 1;
        qsizetype ve = l.size();
        while (vs < ve && l.at(vs).isSpace())
            ++vs;
        while (ve > vs && l.at(ve - 1).isSpace())
            --ve;
        hit.key = {i, base + vs, base + ve};
    }
    return hit;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return;
    m_exists = true;
    decode(f.readAll());
}

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    IniFile ini;
    ini.m_exists = true;
    ini.decode(bytes);
    return ini;
}

void IniFile::decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        m_encoding = Encoding::Utf16Le;
        m_text = QStringDecoder(QStringDecoder::Utf16LE,
                                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
                     .decode(bytes);
        return;
    }
    if (bytes.startsWith("\xFE\xFF")) {
        m_encoding = Encoding::Utf16Be;
        m_text = QStringDecoder(QStringDecoder::Utf16BE,
                                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
                     .decode(bytes);
        return;
    }
    // The byte-order mark stays in the text (as U+FEFF) so that it is written back as it was.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        m_encoding = Encoding::Utf8;
        m_text = text;
    } else {
        // Windows ANSI: Latin-1 decoding maps every byte to one character and back.
        m_encoding = Encoding::Latin1;
        m_text = QString::fromLatin1(bytes);
    }
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    QString text = m_text;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const auto lines = splitLines(text);
    const SectionHit hit = locate(text, lines, section, key);
    if (hit.key.lineIndex < 0)
        return std::nullopt;
    QString v = text.mid(hit.key.valueStart, hit.key.valueEnd - hit.key.valueStart);
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    return value(section, key).value_or(def);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    QString s = *v;
    bool negative = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        negative = s.front() == QLatin1Char('-');
        s.remove(0, 1);
    }
    bool ok = false;
    qlonglong n = 0;
    if (s.startsWith(QLatin1Char('$')))
        n = s.mid(1).toLongLong(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = s.mid(2).toLongLong(&ok, 16);
    else if (!s.isEmpty() && s.front().isDigit())
        n = s.toLongLong(&ok, 10);
    if (!ok)
        return def;
    if (negative)
        n = -n;
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return def;
    return static_cast<int>(n);
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const qsizetype bom = m_text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const QString text = m_text.mid(bom);
    const auto lines = splitLines(text);
    const SectionHit hit = locate(text, lines, section, key);
    const QString eol = lineEnd(text);
    QString out = text;
    if (hit.key.lineIndex >= 0) {
        out.replace(hit.key.valueStart, hit.key.valueEnd - hit.key.valueStart, value);
    } else if (hit.header >= 0) {
        const Line &last = lines[static_cast<size_t>(hit.lastLine)];
        const QString entry = key + QLatin1Char('=') + value;
        if (last.next > last.end)
            out.insert(last.next, entry + eol);
        else
            out.insert(last.end, eol + entry);
    } else {
        if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')) && !out.endsWith(QLatin1Char('\r')))
            out += eol;
        out += QLatin1Char('[') + section + QLatin1Char(']') + eol + key + QLatin1Char('=') + value + eol;
    }
    m_text = m_text.left(bom) + out;
}

QByteArray IniFile::toBytes() const
{
    switch (m_encoding) {
    case Encoding::Utf16Le:
        return QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless).encode(m_text);
    case Encoding::Utf16Be:
        return QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::Stateless).encode(m_text);
    case Encoding::Latin1:
        return m_text.toLatin1();
    case Encoding::Utf8:
        break;
    }
    return m_text.toUtf8();
}

namespace {

// Rewrites an existing file in place: for a file that may be written in a folder that may
// not (no temporary file beside it can be created there). The file is not truncated first;
// when the new bytes cannot all be written, the old ones are put back.
QString saveInPlace(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return f.errorString();
    const QByteArray old = f.readAll();
    const qint64 written = f.seek(0) ? f.write(bytes) : -1;
    if (written == bytes.size() && f.resize(bytes.size()))
        return {};
    const QString why = f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("gravação incompleta");
    // Put back what was overwritten (all of it when that is unknown) and the old length.
    const QByteArray back = written >= 0 ? old.left(written) : old;
    if (!f.seek(0) || f.write(back) != back.size() || !f.resize(old.size()))
        return why + QStringLiteral(" (o arquivo pode ter ficado incompleto)");
    return why;
}

} // namespace

QString IniFile::save() const
{
    if (m_path.isEmpty())
        return QStringLiteral("arquivo sem nome");
    const QByteArray bytes = toBytes();
    QSaveFile f(m_path);
    // Unbuffered: a short write (a full disk, a file size limit) shows in write()'s count; a
    // buffered write took it for success and committed a cut file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // The folder takes no new file (a read-only folder) but the file itself may be writable.
        if (m_exists && QFileInfo(m_path).isFile())
            return saveInPlace(m_path, bytes);
        return f.errorString();
    }
    if (f.write(bytes) != bytes.size() || f.size() != bytes.size()) {
        const QString why = f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("gravação incompleta");
        f.cancelWriting();
        return why;
    }
    if (!f.commit())
        return f.errorString();
    return {};
}

QString LeInI(const QString &fileName, const QString &section, const QString &key)
{
    const IniFile ini(fileName);
    if (!ini.exists())
        return QStringLiteral("Fail");
    return ini.readString(section, key);
}

} // namespace kavim::ini
