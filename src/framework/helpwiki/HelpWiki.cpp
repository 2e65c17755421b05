/*
 * Opens the help wiki window. The site address and account come from the [QELwiki] section of an
 * ini file. The window's code is looked up at run time in a separately loaded shared library, and
 * the dialog it creates is run through the dialog gateway. Incomplete settings or a missing module
 * give a message instead of a window. After the modal run, the window's "unreachable" property
 * tells whether its first page failed; that message is shown only after the window has been
 * destroyed.
 */
#include "HelpWiki.h"

#include "framework/messages/DialogGateway.h"
#include "framework/messages/Messages.h"
#include "shareddata/IniFile.h"
#include "shareddata/Tsdm1.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLibrary>

#include <memory>

namespace kavim::helpwiki {

namespace {
using Create = QDialog *(*)(QWidget *parent, const QString &address, const QString &user, const QString &password);
}

// Reads the three keys in the order of the Settings fields (address, user, password); nothing is
// checked here, Settings::complete judges them later.
Settings readSettings(const QString &iniPath)
{
    const ini::IniFile ini(iniPath);
    const QString section = QStringLiteral("QELwiki");
    return {ini.readString(section, QStringLiteral("Endereco")), ini.readString(section, QStringLiteral("Usuario")),
            ini.readString(section, QStringLiteral("Senha"))};
}

QString modulePath()
{
    // A non-empty environment variable takes precedence, so a module outside the program's folder
    // can be used.
    const QString forced = qEnvironmentVariable("KAVIM_QELWIKI_MODULE");
    if (!forced.isEmpty())
        return forced;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkavim_qelwiki.so"));
}

void AcessarQELwiki(QWidget *parent, const Settings &settings)
{
    if (!settings.complete()) {
        exibeMensagem(QStringLiteral("A ajuda não está configurada: informe Endereco, Usuario e Senha na seção "
                                     "[QELwiki] do Kavim.ini."),
                      tmAviso);
        return;
    }
    // Loaded once and kept: the web engine cannot be unloaded while the process runs.
    static QLibrary module;
    // The file name and hints are set only while nothing is loaded; once the static QLibrary holds
    // the module, later calls reuse it as it is.
    if (!module.isLoaded()) {
        module.setFileName(modulePath());
        module.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    }
    // resolve loads the library if needed; on a missing file or symbol it returns null and
    // errorString gives the reason shown below.
    auto create = reinterpret_cast<Create>(module.resolve("kavim_qelwiki_create"));
    if (!create) {
        exibeMensagem(QStringLiteral("A ajuda não está disponível nesta instalação: %1").arg(module.errorString()),
                      tmErro);
        return;
    }
    // The address is trimmed because complete() also judges it trimmed; user and password pass
    // unchanged, and the unique_ptr makes this function own the window.
    std::unique_ptr<QDialog> window(create(parent, settings.address.trimmed(), settings.user, settings.password));
    messages::execDialog(*window, QStringLiteral("QELwiki"), settings.address.trimmed());
    // The window closes by itself when its first page cannot be loaded.
    const QString unreachable = window->property("unreachable").toString();
    // The property was copied out first because the window is gone after reset; destroying it
    // before the message keeps the message from appearing over it.
    window.reset();
    if (!unreachable.isEmpty())
        exibeMensagem(QStringLiteral("Não foi possível abrir a ajuda em %1. Verifique o acesso à internet e o "
                                     "endereço da ajuda no Kavim.ini.")
                          .arg(unreachable),
                      tmErro);
}

void AcessarQELwiki(QWidget *parent)
{
    // Without the shared data object, Kavim.ini is looked for in the executable's folder.
    const QString ini = sdm1 ? sdm1->iniPath() : QDir(executableFolder()).filePath(QStringLiteral("Kavim.ini"));
    AcessarQELwiki(parent, readSettings(ini));
}

} // namespace kavim::helpwiki
