#pragma once
// Helpers shared by the test suites.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

class QWidget;

#include <functional>
#include <memory>
#include <vector>

namespace kavim::test {

// The repository and the build folder ($KAVIM_SOURCE_DIR / $KAVIM_BINARY_DIR, else the configured ones).
QString sourceDir();
QString binaryDir();

// True in continuous integration (CI=true), where every tool and sample file the tests use is
// installed: there a missing one fails the test instead of skipping it.
bool inCi();

// In a test body: unless `available`, skips the test naming what is missing (`what`: the tool
// or file, and what installs it), or fails it under CI.
#define KAVIM_REQUIRE_TOOL(available, what)                                                                            \
    if (available) {                                                                                                   \
    } else if (::kavim::test::inCi())                                                                                  \
        FAIL() << "missing: " << what << " (CI=true: every tool and sample the tests use must be there)";              \
    else                                                                                                               \
        GTEST_SKIP() << "skipped, missing: " << what

// Runs `act` once on the first modal window that is shown (looked for every 10 ms), as a user
// who answers a dialog when it appears. Keep the returned guard while the dialog is expected:
// when it goes, an action that never ran (no dialog opened) fails the test, and the search stops.
class WhenModal {
public:
    explicit WhenModal(std::function<void(QWidget *)> act);
    ~WhenModal();
    WhenModal(const WhenModal &) = delete;
    WhenModal &operator=(const WhenModal &) = delete;
    bool ran() const { return *m_ran; }

private:
    std::unique_ptr<QTimer> m_timer;
    std::shared_ptr<bool> m_ran;
};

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
// A production database whose fixture rows are the script `rows` (written to linhas.sql in `folder`).
QString createProductionDbWithRows(const QString &folder, const QByteArray &rows);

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

// Rows of a CSV file the program exported: written in the ANSI code page (Windows-1252),
// with ';' between cells, as the plant's Windows programs read it. Empty when unreadable.
std::vector<QStringList> readExportedCsv(const QString &path);

// One batch run of the program: KavimRel with `arguments` (number and its own arguments),
// `--home home`, one `--set` per pair, then `steps` (`--click NAME`, `--run`...) and
// `--export csv:csvPath`.
struct BatchRun {
    int exit = -1;                 // -1: crashed or killed after the timeout
    QString err;                   // what it wrote to standard error (its dialogs)
    std::vector<QStringList> rows; // the exported CSV's rows: non-empty cells only, trimmed
};
BatchRun runBatchToCsv(const QStringList &arguments, const QString &home, const QList<QPair<QString, QString>> &sets,
                       const QString &csvPath, int timeoutMs = 240000, const QStringList &steps = {});

// The LibreOffice program (soffice or libreoffice on the PATH), empty when not installed.
QString libreOfficeProgram();

// Converts files with LibreOffice headless (its own profile folder `profile`, input filter
// `inFilter` when not empty) into `outDir`; false with LibreOffice's output in `why`.
bool libreOfficeConvert(const QString &profile, const QStringList &files, const QString &to, const QString &outDir,
                        const QString &inFilter, QString *why);

} // namespace kavim::test
