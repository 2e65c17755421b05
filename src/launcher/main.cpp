// KavimRel: the report launcher. The host starts it once per report with the report's number.
#include "framework/batch/BatchMode.h"
#include "framework/errors/ErrorReport.h"
#include "framework/look/Look.h"
#include "launcher/Principal.h"

#include <QByteArray>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QStringList>

#include <cstdio>

namespace {
// Batch mode writes one line per dialog on stderr; the offscreen platform's notes about
// what it cannot do (raise a window, size hints) and the runtime-folder note are not dialogs.
QtMessageHandler g_defaultHandler = nullptr;
void batchMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtCriticalMsg && type != QtFatalMsg &&
        (message.startsWith(QLatin1String("This plugin does not support")) ||
         message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    g_defaultHandler(type, context, message);
}
} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const kavim::batch::ParseResult parsed = kavim::batch::parseCommandLine(arguments);
    if (!parsed.error.isEmpty()) {
        const QByteArray text =
            (QStringLiteral("KavimRel: ") + parsed.error + QLatin1Char('\n') + kavim::launcher::usageText()).toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
        return kavim::batch::ExitUsage;
    }
    // Batch mode needs no display.
    if (kavim::batch::isBatch(parsed.options)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        g_defaultHandler = qInstallMessageHandler(&batchMessageHandler);
    }

    kavim::errors::installTerminateHandler();
    kavim::look::useBrazilianRegionalSettings();
    // The help wiki's web engine, loaded on demand, shares OpenGL contexts with the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    kavim::errors::KavimApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KavimRel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0.0"));
    // Qt's own dialogs (print, page setup, files) speak Brazilian Portuguese like the program.
    QTranslator qtTexts;
    if (!kavim::batch::isBatch(parsed.options) &&
        qtTexts.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    return kavim::launcher::runProgram(parsed.options);
}
