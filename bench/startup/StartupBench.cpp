// KavimRel's start-up, measured to the first window painted.
//   bench_startup prepare DIR    creates a program folder: Kavim.ini, a production database
//                                with the company row, the user-control database
//   bench_startup run DIR [N]    the program's start-up with report number N (default 18)
//                                until its first window is painted
#include "FirstPaint.h"

#include "framework/batch/BatchMode.h"
#include "framework/errors/ErrorReport.h"
#include "launcher/Principal.h"
#include "platform/firebird/FirebirdScript.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Builds a folder the program can start from: a one-table script, two databases created from it,
// and a Kavim.ini pointing at them. It returns 1 at the first failure.
int prepare(const QString &dirPath)
{
    QDir dir(dirPath);
    // mkpath creates DIR and any missing parents, and it also succeeds when DIR exists.
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    const QString script = dir.filePath(QStringLiteral("dadossis.sql"));
    QFile s(script);
    if (!s.open(QIODevice::WriteOnly))
        return 1;
    s.write("CREATE TABLE DADOSSIS (EMPRESA VARCHAR(60), TAM_ITEM INTEGER, TIPO_ITEM INTEGER, CIDADE VARCHAR(40), UF "
            "VARCHAR(2));\n"
            "INSERT INTO DADOSSIS VALUES ('Recapadora Modelo Ltda', 6, 1, 'Curitiba', 'PR');\nCOMMIT;\n");
    // Closed before createDatabase reads the file, so the written script is flushed.
    s.close();
    // Both databases get the same DADOSSIS table with its single row.
    for (const char *name : {"PLANTA.FDB", "QELZANDUUC.FDB"}) {
        const QString error = kavim::firebird::createDatabase(dir.filePath(QLatin1String(name)), {script});
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    QFile ini(dir.filePath(QStringLiteral("Kavim.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    // Lines end in CRLF. DIRETORIO names the production database, and PATH names the folder.
    ini.write("[DATABASE]\r\nDIRETORIO=" + dir.filePath(QStringLiteral("PLANTA.FDB")).toUtf8() +
              "\r\n[FIRMA]\r\nPATH=" + dir.absolutePath().toUtf8() +
              "\r\n[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n[SKIN]\r\nSKIN__ESTILO=Blue\r\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("prepare") && argc > 2)
        return prepare(QString::fromLocal8Bit(argv[2]));
    // prepare without DIR also falls through to this usage message.
    if (mode != QLatin1String("run") || argc < 3) {
        std::fprintf(stderr, "usage: bench_startup prepare DIR | run DIR [NUMBER]\n");
        return 2;
    }
    kavim::batch::Options options;
    options.home = QString::fromLocal8Bit(argv[2]);
    // The report number is passed as the only positional argument, 18 when none is given.
    options.positional = {argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("18")};
    // Qt sees only the program name, so the bench's own arguments never reach it.
    int qtArgc = 1;
    kavim::errors::KavimApplication app(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KavimRel"));
    // Installed before runProgram, so the first painted visible window ends the process with
    // status 0 through _Exit, which skips destructors.
    app.installEventFilter(new ExitOnFirstPaint(&app));
    kavim::launcher::runProgram(options);
    // Reached only when runProgram returns, which means the filter never saw a window painted.
    std::fprintf(stderr, "bench_startup: the program ended without painting a window\n");
    return 1;
}
