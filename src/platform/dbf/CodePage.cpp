/*
 * Maps single-byte dBase/FoxPro code pages to and from Unicode and resolves a page from a header
 * language-driver byte or from a name. One registry, built on first use as a function-local
 * static, owns one CodePage per table in CodePageTables and a 256-slot lookup by driver byte. Each
 * CodePage keeps the 128 characters of bytes 0x80–0xFF and precomputes their UTF-8 forms. Bytes
 * below 0x80 pass through unchanged in every direction.
 */
#include "CodePage.h"

#include "CodePageTables.h"

#include <QHash>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace kavim::dbf {

namespace {

// Language-driver bytes of dBase, FoxPro and Visual FoxPro and the code page each names.
struct LdEntry {
    std::uint8_t ld;
    const char *page;
};
constexpr LdEntry kLanguageDrivers[] = {
    {0x01, "cp437"},  {0x02, "cp850"},  {0x03, "cp1252"},       {0x04, "mac-roman"},  {0x08, "cp865"},
    {0x09, "cp437"},  {0x0A, "cp850"},  {0x0B, "cp437"},        {0x0D, "cp437"},      {0x0E, "cp850"},
    {0x0F, "cp437"},  {0x10, "cp850"},  {0x11, "cp437"},        {0x12, "cp850"},      {0x14, "cp850"},
    {0x15, "cp437"},  {0x16, "cp850"},  {0x17, "cp865"},        {0x18, "cp437"},      {0x19, "cp437"},
    {0x1A, "cp850"},  {0x1B, "cp437"},  {0x1C, "cp863"},        {0x1D, "cp850"},      {0x1F, "cp852"},
    {0x22, "cp852"},  {0x23, "cp852"},  {0x24, "cp860"},        {0x25, "cp850"},      {0x26, "cp866"},
    {0x37, "cp850"},  {0x40, "cp852"},  {0x50, "cp874"},        {0x57, "cp1252"},     {0x58, "cp1252"},
    {0x59, "cp1252"}, {0x64, "cp852"},  {0x65, "cp866"},        {0x66, "cp865"},      {0x67, "cp861"},
    {0x6A, "cp737"},  {0x6B, "cp857"},  {0x6C, "cp863"},        {0x7C, "cp874"},      {0x86, "cp737"},
    {0x87, "cp852"},  {0x88, "cp857"},  {0x96, "mac-cyrillic"}, {0x97, "mac-latin2"}, {0x98, "mac-greek"},
    {0xC8, "cp1250"}, {0xC9, "cp1251"}, {0xCA, "cp1254"},       {0xCB, "cp1253"},     {0xCC, "cp1257"},
    {0x7D, "cp1255"}, {0x7E, "cp1256"},
};

// The byte we write for each code page (the first, most common driver that names it).
std::uint8_t preferredDriver(const char *page)
{
    // The first entry in table order wins; a page that no entry names gets 0.
    for (const auto &e : kLanguageDrivers)
        if (qstrcmp(e.page, page) == 0)
            return e.ld;
    return 0;
}

struct Registry {
    std::vector<std::unique_ptr<CodePage>> pages;
    const CodePage *byLd[256] = {};
    Registry()
    {
        for (int i = 0; i < detail::kSingleByteTableCount; ++i) {
            const auto &t = detail::kSingleByteTables[i];
            pages.push_back(std::make_unique<CodePage>(t.name, t.upper, preferredDriver(t.name)));
        }
        // A driver byte whose page has no table stays null, and forLanguageDriver() then returns
        // nullptr for it.
        for (const auto &e : kLanguageDrivers)
            for (const auto &p : pages)
                if (p->name() == QLatin1String(e.page))
                    byLd[e.ld] = p.get();
    }
};

const Registry &registry()
{
    static const Registry r;
    return r;
}

} // namespace

CodePage::CodePage(const char *name, const char16_t *upper, std::uint8_t ld) : name_(name), upper_(upper), ld_(ld)
{
    // Each slot stores its UTF-8 length in o[0] and then the bytes. Example: U+00E9 gives 2, 0xC3,
    // 0xA9. Table entries are 16-bit, so three bytes always suffice.
    for (int i = 0; i < 128; ++i) {
        char32_t c = upper_[i];
        char *o = utf8_[i];
        if (c < 0x800) {
            o[0] = 2;
            o[1] = char(0xC0 | (c >> 6));
            o[2] = char(0x80 | (c & 0x3F));
        } else {
            o[0] = 3;
            o[1] = char(0xE0 | (c >> 12));
            o[2] = char(0x80 | ((c >> 6) & 0x3F));
            o[3] = char(0x80 | (c & 0x3F));
        }
    }
}

const CodePage *CodePage::forLanguageDriver(std::uint8_t ld)
{
    return registry().byLd[ld];
}

const CodePage *CodePage::byName(QStringView name)
{
    // Aliases are normalized before matching: "IBM_850" becomes "cp850", "windows-1252" becomes
    // "cp1252", and "macintosh" becomes "mac-roman". An unknown name returns nullptr.
    QString n = name.toString().toLower().replace(u'_', u'-');
    if (n.startsWith(u"ibm"))
        n = QStringLiteral("cp") + n.mid(3);
    if (n.startsWith(u"windows-"))
        n = QStringLiteral("cp") + n.mid(8);
    if (n == u"macintosh")
        n = QStringLiteral("mac-roman");
    for (const auto &p : registry().pages)
        if (p->name() == n)
            return p.get();
    return nullptr;
}

void CodePage::appendUtf8(const char *bytes, std::size_t len, std::string &out) const
{
    std::size_t i = 0;
    while (i < len) {
        std::size_t start = i;
        // Runs of ASCII bytes are appended in one call; each high byte then appends its
        // precomputed UTF-8 sequence.
        while (i < len && static_cast<unsigned char>(bytes[i]) < 0x80)
            ++i;
        if (i > start)
            out.append(bytes + start, i - start);
        while (i < len && static_cast<unsigned char>(bytes[i]) >= 0x80) {
            const char *u = utf8_[static_cast<unsigned char>(bytes[i]) - 0x80];
            out.append(u + 1, static_cast<std::size_t>(u[0]));
            ++i;
        }
    }
}

QString CodePage::decode(const char *bytes, std::size_t len) const
{
    QString s;
    // Every byte becomes exactly one QChar, so the text has the same length as the input.
    s.resize(static_cast<qsizetype>(len));
    QChar *d = s.data();
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        d[i] = b < 0x80 ? QChar(b) : QChar(upper_[b - 0x80]);
    }
    return s;
}

QByteArray CodePage::encode(QStringView text, bool *lossy) const
{
    QByteArray out;
    out.reserve(text.size());
    bool lost = false;
    for (QChar c : text) {
        char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        int found = -1;
        // A linear search over the 128 slots. A slot holding U+FFFD is never matched, so that
        // character and any unmapped character become '?', and lossy is set.
        for (int i = 0; i < 128; ++i)
            if (upper_[i] == u && u != 0xFFFD) {
                found = i;
                break;
            }
        if (found < 0) {
            out.append('?');
            lost = true;
        } else {
            out.append(char(0x80 + found));
        }
    }
    if (lossy)
        *lossy = lost;
    return out;
}

} // namespace kavim::dbf
