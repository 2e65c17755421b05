#include "launcher/Principal.h"

#include "framework/errors/ErrorReport.h"
#include "framework/helpwiki/HelpWiki.h"
#include "framework/look/Look.h"
#include "framework/messages/DialogGateway.h"
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/messages/WaitWindow.h"
#include "framework/reportrun/ReportRun.h"
#include "launcher/ReportTable.h"
#include "platform/report/exporters/MailExport.h"
#include "launcher/ReportWindows.h"
#include "launcher/StopSignals.h"
#include "lookups/PesquisaGeral.h"
#include "platform/firebird/FirebirdDriver.h"
#include "platform/report/Interruption.h"
#include "shareddata/IniFile.h"
#include "shareddata/Tsdm1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <memory>

using kavim::launcher::ReportAction;
using kavim::launcher::ReportEntry;
namespace batch = kavim::batch;

namespace {

void printError(const QString &text)
{
    const QByteArray line = (QStringLiteral("KavimRel: ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

void settle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

TfrmPrincipal::TfrmPrincipal(const QStringList &arguments, QWidget *parent) : QWidget(parent), m_args(arguments)
{
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Principal"));
    // Never shown: it only runs start-up, owns the timer and the hidden windows.
    setAttribute(Qt::WA_DontShowOnScreen, true);
    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(1000);
    connect(tmr1, &QTimer::timeout, this, &TfrmPrincipal::tmr1Timer);
    tmr1->start();
}

TfrmPrincipal::~TfrmPrincipal() = default;

QString TfrmPrincipal::argument(int position) const
{
    return m_args.value(position - 1);
}

bool TfrmPrincipal::shutdownMarkerExists() const
{
    return sdm1 && QFileInfo::exists(sdm1->homeFile(shutdownMarkerName()));
}

void TfrmPrincipal::tmr1Timer()
{
    tmr1->stop();
    QCoreApplication::processEvents();
    if (shutdownMarkerExists()) {
        QCoreApplication::processEvents();
        requestShutdown();
    }
    tmr1->start();
}

void TfrmPrincipal::requestShutdown()
{
    if (m_shutdown)
        return;
    m_shutdown = true;
    kavim::messages::setShuttingDown(true);
    exibeAguarde(QString());
    // Cancel every modal window that is open (report window, lookup, message, preview),
    // then leave every running message loop; a loop started after this returns at once.
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            d->reject();
    }
    QCoreApplication::exit(0);
}

void TfrmPrincipal::stopBySignal(int signal)
{
    if (m_shutdown)
        return;
    printError(QStringLiteral("%1 recebido: o programa será encerrado").arg(kavim::launcher::signalName(signal)));
    requestShutdown();
}

bool TfrmPrincipal::stopPending() const
{
    return m_shutdown || kavim::launcher::stopSignal() != 0 || shutdownMarkerExists();
}

int TfrmPrincipal::stoppedStatus() const
{
    if (batch::wasReportWritten())
        return batch::ExitReportWritten; // written whole before the stop came
    // Interactive, the system's shutdown is the host's normal way to close the program.
    if (!batch::isBatch() && kavim::launcher::stopSignal() == 0)
        return 0;
    return batch::ExitInterrupted;
}

void TfrmPrincipal::SetColorScheme(const QString &skinName)
{
    kavim::look::SetColorScheme(skinName);
}

int TfrmPrincipal::FormCreate()
{
    // 3.1 The system is being shut down: end at once (saying why, for scripts and logs).
    if (shutdownMarkerExists()) {
        printError(
            QStringLiteral("o sistema está sendo desligado (%1 presente na pasta do programa); nada foi executado")
                .arg(shutdownMarkerName()));
        return batch::isBatch() ? batch::ExitInterrupted : 0;
    }

    // 3.2 The archive tables live beside the executable.
    sdm1->aplRaiz = QDir(sdm1->homeDir()).absolutePath() + QLatin1Char('/');

    // 3.3 Kavim.ini must exist.
    const QString iniPath = sdm1->iniPath();
    if (!QFileInfo(iniPath).isFile()) {
        standardWarning(QStringLiteral("O arquivo de configuração do Banco de Dados não foi encontrado !"));
        return batch::ExitFailure;
    }

    // 3.4 - 3.7 Kavim.ini: database, company folder, follow-up sheet model, skin.
    kavim::ini::IniFile ini(iniPath);
    const QString database = ini.readString(QStringLiteral("DATABASE"), QStringLiteral("DIRETORIO"));
    // The data module applied the same file a moment ago: an unchanged database stays
    // connected instead of being attached a second time.
    if (database != sdm1->conLocal.databaseName() || !sdm1->conLocal.isOpen()) {
        sdm1->conLocal.close();
        sdm1->conLocal.setDatabaseName(database);
    }
    sdm1->conDBFlocal.setConnectPath(ini.readString(QStringLiteral("FIRMA"), QStringLiteral("PATH")));

    int modelo = ini.readInteger(QStringLiteral("GLOBAL"), QStringLiteral("TP_FICHA_ACOM"), 0);
    if (modelo == 0) {
        modelo = 1;
        ini.setValue(QStringLiteral("GLOBAL"), QStringLiteral("TP_FICHA_ACOM"), QStringLiteral("1"));
        const QString why = ini.save();
        if (!why.isEmpty())
            kavim::errors::reportError(QStringLiteral("Não foi possível gravar o arquivo de configuração \"%1\": %2")
                                           .arg(QDir::toNativeSeparators(iniPath), why));
    }
    sdm1->vgbINI_ModeloFichaAcompanhamento = modelo;

    // The preview's e-mail export reads its server settings from the same file.
    kavim::report::exporters::MailSettings::setSettingsFile(iniPath);

    const QString skin =
        ini.readString(QStringLiteral("SKIN"), QStringLiteral("SKIN_") + argument(4) + QStringLiteral("_ESTILO"));
    if (skin != QLatin1String("DEFAULT"))
        SetColorScheme(skin);

    // 3.8 Company data. A database error ends start-up (the error report shows the driver's text).
    if (!sdm1->lerConfiguracoesGlobais())
        return batch::ExitFailure;

    // 3.9 The user-control database beside the executable.
    const QString userControl = sdm1->homeFile(QStringLiteral("QELZANDUUC.FDB"));
    if (QFileInfo(userControl).isFile()) {
        // Reached the way the production database is: in-process (shared with the other
        // KavimRel of this PC) for a local file, through the same server for "host:path".
        const QString file = QFileInfo(userControl).absoluteFilePath();
        const QString route = Tsdm1::userControlDatabase(sdm1->conLocal.databaseName(), file);
        QString why;
        bool connected = sdm1->connectUserControl(route, &why);
        if (!connected && route != file) // a server that does not see the program's folder
            connected = sdm1->connectUserControl(file);
        if (!connected) {
            kavim::errors::reportError(why);
            return batch::ExitFailure;
        }
    } else {
        simpleMessage(QStringLiteral("O banco de dados QELZANDUUC.FDB não foi encontrado na pasta do executavel!"));
    }
    if (m_shutdown) // the shutdown marker appeared while the message was open
        return stoppedStatus();

    // 3.10 The report number.
    const QString first = argument(1).trimmed();
    bool ok = false;
    const int number = first.toInt(&ok);
    if (!ok) {
        kavim::errors::reportError(
            first.isEmpty() ? QStringLiteral("Nenhum número de relatório foi informado.")
                            : QStringLiteral("\"%1\" não é um número de relatório válido.").arg(argument(1)));
        return batch::ExitUsage;
    }

    // 3.11 Dispatch; 3.12 the end follows.
    const int status = dispatch(number);
    if (m_shutdown || batch::wasInterrupted())
        return stoppedStatus();
    return status;
}

QAbstractButton *TfrmPrincipal::runButton(const ReportEntry &entry, QWidget *window) const
{
    const QString name = QLatin1String(entry.runButton);
    if (!name.isEmpty()) {
        if (auto *b = window->findChild<QAbstractButton *>(name))
            return b;
        for (auto *b : window->findChildren<QAbstractButton *>())
            if (b->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return b;
    }
    // The window's one preview button.
    QAbstractButton *found = nullptr;
    for (auto *b : window->findChildren<TeBitBtn2 *>()) {
        if (b->KindPersonalizado() == TeBitBtn2::ePreview) {
            if (found)
                return nullptr; // more than one: ambiguous
            found = b;
        }
    }
    return found;
}

int TfrmPrincipal::dispatch(int number)
{
    const ReportEntry *entry = kavim::launcher::findReport(number);
    if (!entry) {
        TfrmMensagemQEL::Mensagem(QStringLiteral("Parametro não encontrado !"), 1);
        return batch::ExitUsage;
    }

    // The shared values the label windows read.
    if (entry->param)
        sdm1->param = QLatin1String(entry->param);
    switch (number) {
    case 2:
    case 5:
    case 10:
    case 11:
        sdm1->VGB_auxCod = argument(2);
        break;
    case 7:
        sdm1->VGB_auxCod = argument(2);
        sdm1->vgb_codPneu = (argument(3).isEmpty() || argument(3) == QLatin1String("-")) ? QString() : argument(3);
        break;
    default:
        break;
    }

    const bool priceTableDirect =
        entry->action == ReportAction::PriceTable && !argument(2).isEmpty() && argument(2) != QLatin1String("-");
    const bool hidden = entry->action == ReportAction::HiddenClick || priceTableDirect;

    // Modal windows belong to the application; hidden ones to this window.
    kavim::launcher::LaunchContext context;
    context.number = number;
    context.arguments = QStringList{argument(2), argument(3), argument(4)};
    context.directPrint = entry->action == ReportAction::HiddenClick; // 15 with a code previews
    QDialog *window =
        kavim::launcher::createWindow(QLatin1String(entry->windowClass), hidden ? this : nullptr, context);
    if (!window) {
        TfrmMensagemQEL::Mensagem(QStringLiteral("O relatório %1 (%2) não está disponível nesta versão do programa.")
                                      .arg(number)
                                      .arg(entry->caption.trimmed()),
                                  1);
        return batch::ExitNotAvailable;
    }
    std::unique_ptr<QDialog> owner(window);
    if (priceTableDirect) {
        for (const char *name : {"edttabini", "edttabfim"}) {
            if (auto *e = window->findChild<QLineEdit *>(QLatin1String(name)))
                e->setText(argument(2));
        }
    }
    if (batch::isBatch())
        return runBatch(*entry, window, !hidden || !batch::options().plan().isEmpty());
    return runWindow(*entry, window, !hidden);
}

int TfrmPrincipal::runWindow(const ReportEntry &entry, QDialog *window, bool modal)
{
    if (modal) {
        window->exec();
        return 0;
    }
    QAbstractButton *button = runButton(entry, window);
    if (!button) {
        kavim::errors::reportError(QStringLiteral("A janela %1 não tem o botão %2.")
                                       .arg(QLatin1String(entry.windowClass), QLatin1String(entry.runButton)));
        return batch::ExitFailure;
    }
    QPointer<QDialog> guard(window);
    button->click();
    // A direct print that failed (printer missing or stopped) or found nothing ends non-zero.
    if (guard && guard->property("runResult").isValid()) {
        switch (static_cast<kavim::reportrun::RunResult>(guard->property("runResult").toInt())) {
        case kavim::reportrun::RunResult::Failed:
            return batch::ExitFailure;
        case kavim::reportrun::RunResult::NoRecords:
        case kavim::reportrun::RunResult::Stopped:
            return batch::ExitNoReport;
        case kavim::reportrun::RunResult::Interrupted:
            return batch::ExitInterrupted;
        default:
            break;
        }
    }
    return 0;
}

int TfrmPrincipal::runBatch(const ReportEntry &entry, QDialog *window, bool show)
{
    QPointer<QDialog> guard(window);
    if (show) {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        settle();
    }
    // A step the window refuses ends the run before any report: a usage error.
    auto refused = [](const batch::SetResult &r) {
        printError(r.error);
        // A database error while the value was checked (a connection lost) is no usage error.
        return batch::failureNoted() ? batch::ExitFailure : batch::ExitUsage;
    };
    const QList<batch::Step> plan = batch::options().plan();
    bool clicked = false;
    bool ran = false;
    for (const batch::Step &step : plan) {
        if (m_shutdown)
            return stoppedStatus();
        if (!guard || (show && !guard->isVisible())) {
            // The window has closed (a close button): what is left cannot be done.
            printError(QStringLiteral("a janela %1 foi fechada antes de %2")
                           .arg(QLatin1String(entry.windowClass),
                                step.kind == batch::Step::Run ? QStringLiteral("--run") : step.name));
            return batch::ExitUsage;
        }
        switch (step.kind) {
        case batch::Step::Set: {
            const batch::SetResult set = batch::applySettings(window, {{step.name, step.value}});
            if (m_shutdown)
                return stoppedStatus();
            if (set.outcome != batch::SetOutcome::Applied)
                return refused(set);
            break;
        }
        case batch::Step::Click: {
            const batch::ButtonTarget target = batch::findButton(window, step.name);
            if (!target) {
                printError(
                    QStringLiteral("a janela %1 não tem o botão %2").arg(QLatin1String(entry.windowClass), step.name));
                return batch::ExitUsage;
            }
            const batch::SetResult pressed = batch::press(window, target);
            if (m_shutdown)
                return stoppedStatus();
            if (pressed.outcome != batch::SetOutcome::Applied)
                return refused(pressed);
            clicked = true;
            // An error report or a report with no --export file ends the run; after a
            // message the next steps go on, as for a user who clicks OK.
            if (const int after = batch::exitStatusAfterClicks();
                after == batch::ExitFailure || after == batch::ExitUsage)
                return after;
            break;
        }
        case batch::Step::Run: {
            const int status = pressRunButton(entry, window);
            if (status != batch::ExitReportWritten)
                return status;
            ran = true;
            break;
        }
        }
    }
    if (m_shutdown)
        return stoppedStatus();
    if (clicked || ran)
        return batch::exitStatusAfterClicks();
    if (!guard || (show && !guard->isVisible())) // a message closed the window while a value was entered
        return batch::exitStatus();
    return pressRunButton(entry, window);
}

int TfrmPrincipal::pressRunButton(const ReportEntry &entry, QDialog *window)
{
    QAbstractButton *button = runButton(entry, window);
    if (!button) {
        printError(QStringLiteral("a janela %1 não tem o botão de execução %2")
                       .arg(QLatin1String(entry.windowClass), QLatin1String(entry.runButton)));
        return batch::ExitFailure;
    }
    if (!button->isEnabled()) {
        printError(QStringLiteral("o botão %1 está desabilitado").arg(button->objectName()));
        return batch::ExitUsage;
    }
    // As a user's click: the edit that has the focus is left first and its checks run.
    const batch::SetResult left = batch::leaveFocusedControl(window, button);
    if (m_shutdown)
        return stoppedStatus();
    if (left.outcome != batch::SetOutcome::Applied) {
        printError(left.error);
        return batch::ExitUsage;
    }
    button->click();
    settle();
    const int status = batch::exitStatus();
    if (status == batch::ExitFailure && !batch::wasReportWritten() && !batch::messageShown())
        printError(
            QStringLiteral("nenhum relatório foi exportado: a execução terminou sem gerar o relatório e sem mensagem"));
    return status;
}

namespace kavim::launcher {

QString usageText()
{
    return QStringLiteral("uso: KavimRel NUMERO [ARG2 [ARG3 [ARG4]]] [--home PASTA] [--set NOME=VALOR]...\n"
                          "                [--click BOTAO]... [--run] [--answer yes|no] [--export FORMATO:ARQUIVO]\n"
                          "formatos: %1\n"
                          "saída: 0 relatório gravado; 1 falha; 2 uso incorreto; 3 terminou com a mensagem da janela,\n"
                          "       sem relatório; 4 relatório não disponível nesta versão; 5 interrompido (sinal ou\n"
                          "       desligamento do sistema)\n")
        .arg(batch::exportFormats().join(QLatin1Char(' ')));
}

int runProgram(const batch::Options &options)
{
    batch::configure(options);
    const QString home =
        options.home.isEmpty() ? QCoreApplication::applicationDirPath() : QDir(options.home).absolutePath();
    if (!QFileInfo(home).isDir()) {
        printError(QStringLiteral("a pasta \"%1\" não existe").arg(home));
        return batch::ExitUsage;
    }
    setExecutableFolder(home);
    kavim::look::installKeyboardConventions();
    // The lookup window's help picture opens the help wiki.
    TfrmPesquisaGeral::abreAjudaGrid() = [](QWidget *parent) { kavim::helpwiki::AcessarQELwiki(parent); };
    if (batch::isBatch())
        kavim::messages::installBatchSafetyNet();

    Tsdm1 dm(home);
    const bool iniFound = QFileInfo(dm.iniPath()).isFile();
    if (!dm.DataModuleCreate() && iniFound)
        return batch::ExitFailure; // the error report has shown the driver's text

    TfrmPrincipal principal(options.positional);
    // After the database client library attached (it takes SIGINT and SIGTERM at its first
    // attachment): a stop signal ends the program as the shutdown marker does, and long work
    // asks between pages or rows.
    installStopSignals(&principal, [&principal](int signal) { principal.stopBySignal(signal); });
    kavim::report::setInterruptionCheck([&principal] { return principal.stopPending(); });
    reportrun::setReconnect([&dm](QString *why) { return dm.reconnectProduction(why); },
                            [&dm] { return dm.conLocal.isOpen(); });
    const int status = principal.FormCreate();
    kavim::report::setInterruptionCheck({});
    kavim::report::resetInterruption();
    reportrun::setReconnect({});
    exibeAguarde(QString());
    return status;
}

} // namespace kavim::launcher
