#pragma once
// Helpers shared by the test suites.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kavim::test {

// The repository and the build folder ($KAVIM_SOURCE_DIR / $KAVIM_BINARY_DIR, else the configured ones).
QString sourceDir();
QString binaryDir();

// A scratch folder removed at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A Firebird database file created from the repository's DDL (embedded engine), plus
// optional extra scripts (fixture rows). Fails the current test when creation fails.
// The database is cached per process by its script list and copied for each caller,
// so suites with many cases stay fast.
QString createProductionDb(const QString &folder, const QStringList &extraScripts = {});
QString createUserControlDb(const QString &folder, const QStringList &extraScripts = {});

// Opens a Qt connection (QIBASE) with a unique name on a database file; closed and
// removed when the returned handle is destroyed.
class DbConnection {
public:
    explicit DbConnection(const QString &databasePath);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;
    QSqlDatabase db() const;
    bool isOpen() const;
    QString errorText() const { return m_error; }

private:
    QString m_name;
    QString m_error;
};

// Rows of CSV text (RFC 4180 quoting: quotes where needed, "" inside quotes; CR LF or LF
// line ends), with `separator` between cells: ',' for LibreOffice's CSV, ';' for ours.
std::vector<QStringList> parseCsv(const QString &text, QChar separator);

// The LibreOffice program (soffice or libreoffice on the PATH), empty when not installed.
QString libreOfficeProgram();

// Converts files with LibreOffice headless (its own profile folder `profile`, input filter
// `inFilter` when not empty) into `outDir`; false with LibreOffice's output in `why`.
bool libreOfficeConvert(const QString &profile, const QStringList &files, const QString &to, const QString &outDir,
                        const QString &inFilter, QString *why);

} // namespace kavim::test
