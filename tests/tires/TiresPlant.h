#pragma once
// The tiny sample plant with its ERP files, shared by the tire reports' tests: made once per
// test program, copied for the cases that write to it; the real program in batch mode on it;
// independent queries of both databases.

#include "TestSupport.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace kavim::test::tires {

// A plant folder: PRODUCAO.FDB, QELZANDUUC.FDB, ERP/ and Kavim.ini.
struct PlantFolder {
    QString dir;
    QString production() const { return dir + QStringLiteral("/PRODUCAO.FDB"); }
    QString erp() const { return dir + QStringLiteral("/ERP"); }
};

// The shared tiny plant (seed 7; its "today" is the real day, as the program's), or a failure.
const PlantFolder &tinyPlant(QString *error = nullptr);
// A copy of the tiny plant in `scratch`, for cases that write.
PlantFolder copyOfTinyPlant(const ScratchDir &scratch, QString *error);

using BatchResult = BatchRun; // err: the dialogs, one "CAPTION: TEXT" per line
using Sets = QList<QPair<QString, QString>>;
// `steps` come after the sets: `--click NAME`, `--run`.
BatchResult runBatch(const PlantFolder &plant, int number, const Sets &sets, const QStringList &steps = {});

// Rows of a query on the production database (values as text, nulls as empty text).
std::vector<QStringList> production(const PlantFolder &plant, const QString &sql);
// Rows of a query on the ERP's dBase files.
std::vector<QStringList> erp(const PlantFolder &plant, const QString &sql);
// The first column of each row.
QStringList column(const std::vector<QStringList> &rows, int index = 0);
// Runs statements on the production database; false (test failure added) on an error.
bool execute(const PlantFolder &plant, const QStringList &statements);

// First cells of the exported rows that are tire codes (5 digits or more), in order.
QStringList tireCodes(const BatchResult &r);

} // namespace kavim::test::tires
