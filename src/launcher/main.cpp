// KavimRel: the report launcher. The host starts it once per report with the report's number.
#include "framework/batch/BatchMode.h"
#include "framework/errors/ErrorReport.h"
#include "launcher/Principal.h"

#include <QByteArray>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const kavim::batch::ParseResult parsed = kavim::batch::parseCommandLine(arguments);
    if (!parsed.error.isEmpty()) {
        const QByteArray text = (QStringLiteral("KavimRel: ") + parsed.error + QLatin1Char('\n')
                                 + kavim::launcher::usageText()).toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
        return kavim::batch::ExitUsage;
    }
    // Batch mode needs no display.
    if (parsed.options.exportRequest && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    kavim::errors::installTerminateHandler();
    kavim::errors::KavimApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KavimRel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0.0"));
    return kavim::launcher::runProgram(parsed.options);
}
