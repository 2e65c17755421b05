#pragma once
// Kavim.ini: initialisation files with the semantics of the Windows profile functions.
// Section and key names compare without regard to case and surrounding blanks; values
// lose surrounding blanks and one pair of enclosing quotes; the first matching section and
// key win; lines starting with ';' are comments. Writing a key changes only that key's
// line (or inserts one) and keeps every other byte of the file as it was: order, comments,
// other keys, line ends and encoding (UTF-8, Windows ANSI, or UTF-16 with a byte-order
// mark). The file is replaced atomically (temporary file and rename); where its folder takes
// no new file but the file itself is writable (a read-only folder), the file is rewritten in
// place, and its old bytes are put back when the new ones cannot all be written.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavim::ini {

class IniFile {
public:
    // Reads `path`; a missing file gives an empty document (exists() false).
    explicit IniFile(const QString &path);
    // A document from bytes (tests).
    static IniFile fromBytes(const QByteArray &bytes);

    bool exists() const { return m_exists; }
    const QString &path() const { return m_path; }

    // The value, or nullopt when the section or key is absent.
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    // A decimal or "$"/"0x" hexadecimal integer; `def` when absent or not a number.
    int readInteger(const QString &section, const QString &key, int def = 0) const;

    // Sets a key in memory (only its line changes; a missing key or section is added).
    void setValue(const QString &section, const QString &key, const QString &value);
    // The file's bytes as they would be written.
    QByteArray toBytes() const;
    // Writes the file (atomically where its folder allows). Empty on success, otherwise the reason.
    QString save() const;

private:
    IniFile() = default;
    void decode(const QByteArray &bytes);
    enum class Encoding { Utf8, Latin1, Utf16Le, Utf16Be };
    QString m_path;
    bool m_exists = false;
    Encoding m_encoding = Encoding::Utf8;
    QString m_text; // decoded; line ends kept as they are
};

// Reads one key of an initialisation file: "Fail" when the file does not exist,
// otherwise the stored value or empty text.
QString LeInI(const QString &fileName, const QString &section, const QString &key);

} // namespace kavim::ini

using kavim::ini::LeInI;
