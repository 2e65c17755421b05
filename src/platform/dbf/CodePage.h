#pragma once
// Code pages of dBase files: the language-driver byte of a table header names the code page
// in which its character and memo fields are stored. Decoding goes straight to UTF-8.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

namespace kavim::dbf {

class CodePage {
public:
    // The code page a language-driver byte names; nullptr for 0x00 (none) or an unknown byte.
    static const CodePage *forLanguageDriver(std::uint8_t ld);
    // By name: "cp850", "cp1252", "cp437", "mac-roman", ... (case-insensitive); nullptr if unknown.
    static const CodePage *byName(QStringView name);
    // The language-driver byte written for this code page (0 when no driver names it).
    std::uint8_t languageDriver() const { return ld_; }
    QString name() const { return QString::fromLatin1(name_); }

    // Appends the UTF-8 form of the bytes to out.
    void appendUtf8(const char *bytes, std::size_t len, std::string &out) const;
    QString decode(const char *bytes, std::size_t len) const;
    // Encodes text; characters the code page lacks become '?' and set *lossy.
    QByteArray encode(QStringView text, bool *lossy = nullptr) const;

    CodePage(const char *name, const char16_t *upper, std::uint8_t ld);

private:
    const char *name_;
    const char16_t *upper_; // 128 code points for 0x80..0xFF
    std::uint8_t ld_;
    char utf8_[128][4]; // UTF-8 of each upper byte, first byte = length
};

} // namespace kavim::dbf
