/*
 * Builds one tiny sample plant per seed and day, caches it for the process and returns it. The
 * generator writes the plant into the plant's temporary folder, and then a Kavim.ini there points
 * the program at the production database and the ERP folder. Any failure is stored in error
 * instead of being thrown.
 */
#include "RegisterPlant.h"

#include "TestSupport.h"

#include "plantgen/PlantGenerator.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace kavim::test {

RegisterPlant &registerPlant(int seed, const QDate &today)
{
    // Entries are never removed or deleted, so returned references stay valid for the rest of the
    // process.
    static QHash<QString, RegisterPlant *> plants;
    const QString key = QStringLiteral("%1/%2").arg(seed).arg(today.toString(Qt::ISODate));
    if (RegisterPlant *p = plants.value(key))
        return *p;
    auto *pl = new RegisterPlant;
    // The plant is cached before it is generated, so a failed plant is also cached and later calls
    // get the same error without retrying.
    plants.insert(key, pl);
    plantgen::PlantOptions o;
    o.scale = plantgen::Scale::Tiny;
    o.seed = seed;
    o.outDir = pl->dir.path();
    o.sourceDir = sourceDir();
    o.today = today;
    const auto r = plantgen::generatePlant(o);
    if (!r.ok) {
        pl->error = r.error;
        return *pl;
    }
    QFile ini(QDir(pl->dir.path()).filePath(QStringLiteral("Kavim.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
        pl->error = QStringLiteral("cannot write %1").arg(ini.fileName());
        return *pl;
    }
    // The file is written with CRLF line endings.
    ini.write(
        QStringLiteral("[DATABASE]\r\nDIRETORIO=%1\r\n\r\n[FIRMA]\r\nPATH=%2\r\n\r\n[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n")
            .arg(r.productionDb, QDir(pl->dir.path()).filePath(QStringLiteral("ERP")))
            .toUtf8());
    return *pl;
}

} // namespace kavim::test
