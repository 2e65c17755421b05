/*
 * Runs the slow start-up steps off the main thread: fontconfig initialises on its own thread while
 * the attacher receives the production database named in Kavim.ini and the user-control file, each
 * only when its file exists. finish() joins the font thread and ends the attachments.
 */
#include "shareddata/StartupWarmUp.h"

#include "shareddata/IniFile.h"
#include "shareddata/Tsdm1.h"

#include <QFileInfo>

#include <fontconfig/fontconfig.h>

namespace kavim::shareddata {

void StartupWarmUp::start(const QString &home)
{
    // Ending any earlier warm-up first means the assignment below never meets a joinable thread,
    // which std::thread would answer with std::terminate.
    finish();
    m_fonts = std::thread([] { FcInit(); });
    QStringList databases;
    const QString ini = Tsdm1::homeFileIn(home, QStringLiteral("Kavim.ini"));
    if (QFileInfo(ini).isFile())
        databases << kavim::ini::IniFile(ini).readString(QStringLiteral("DATABASE"), QStringLiteral("DIRETORIO"));
    const QString userControl = Tsdm1::homeFileIn(home, QStringLiteral("QELZANDUUC.FDB"));
    if (QFileInfo(userControl).isFile())
        databases << QFileInfo(userControl).absoluteFilePath();
    m_databases.start(databases);
}

void StartupWarmUp::finish()
{
    if (m_fonts.joinable())
        m_fonts.join();
    m_databases.finish();
}

StartupWarmUp &startupWarmUp()
{
    static StartupWarmUp warmUp;
    return warmUp;
}

} // namespace kavim::shareddata
