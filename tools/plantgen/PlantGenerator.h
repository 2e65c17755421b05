#pragma once
// The sample-plant generator: creates the production database (PRODUCAO.FDB) and the
// user-control database (QELZANDUUC.FDB) from the repository's DDL and fills them with
// a plausible, self-consistent tire-retreading plant. The content depends only on the
// scale, the seed and the reference day ("today"). The files are left with asynchronous
// page writes (fast for demos, tests and benchmarks; not meant for real data).

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace kavim::plantgen {

enum class Scale {
    Tiny, // tens of tires over a few weeks, for tests
    Demo, // about a month, a few thousand tires
    Year  // a year, 100,000+ tires and over a million operation rows, for benchmarks
};

// "tiny", "demo", "year" -> scale; false for any other text.
bool parseScale(const QString &text, Scale *scale);
QString scaleName(Scale scale);

struct PlantOptions {
    Scale scale = Scale::Tiny;
    quint64 seed = 1;
    QString outDir;    // receives PRODUCAO.FDB and QELZANDUUC.FDB (replaced when present)
    QString sourceDir; // repository with db/production.sql and db/usercontrol.sql
    // Reference day. The tiny and demo plants add tire entries from the first day of this
    // day's month up to this day, so reports opened "today" find rows in their default
    // month. Invalid: the current date. Not used by the year scale.
    QDate today;
    std::function<void(const QString &)> progress; // optional progress lines
    int rowsPerTransaction = 50000;                // rows loaded between two commits
    int rowsPerStatement = 16;                     // operation rows sent per grouped INSERT statement
    // Existing database files in outDir are replaced only when this is set; otherwise
    // generatePlant stops with an error and leaves them untouched.
    bool replaceExisting = false;
};

struct PlantResult {
    bool ok = false;
    QString error;                       // the first failure, with its context
    std::map<QString, qint64> rowCounts; // rows written per table
    qint64 tires = 0;
    qint64 operationRows = 0; // rows of the per-operation tables
    double seconds = 0;
    QString productionDb;
    QString userControlDb;
};

PlantResult generatePlant(const PlantOptions &options);

// The per-operation tables with their operation codes, in code order
// (130 OP_EXAMINI ... 350 OP_EXAMFIM, plus 195 OP_EMISETQ).
struct OperationTable {
    int code;
    const char *table;
};
const std::vector<OperationTable> &operationTables();

// The two tire paths through the plant, in order. Steps marked optional may be skipped
// by a tire; 200 (tread preparation) belongs to the retread path.
struct PathStep {
    int code;
    bool optional;
};
const std::vector<PathStep> &retreadPath();
const std::vector<PathStep> &repairPath();

} // namespace kavim::plantgen
