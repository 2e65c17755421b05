#pragma once
// First stage of the generator: the plant's registers and the life of every tire, in
// memory. Pure computation from (scale, seed, reference day); the writer turns it into rows.

#include "plantgen/PlantGenerator.h"
#include "plantgen/PlantRandom.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace kavim::plantgen {

// Minutes since 2000-01-01 00:00 (local plant time).
using Minute = std::int32_t;
QDate minuteDate(Minute m);
QTime minuteTime(Minute m, int second = 0);
Minute dateMinute(const QDate &d, int hour = 0, int minute = 0);

struct Customer {
    int code;      // numeric code; stored right-aligned in 5 characters
    QString name;  // legal name
    QString trade; // trade name
    int city;      // index into names::cities
    int collector; // index of SIESTPRO row (representative / collector)
    int salesman;  // index of VENDEDOR row
    int priceTable;
    int nucleus; // plant section
    int weight;  // share of the plant's volume
};

struct Person {
    int code;
    QString name;
};

struct Operator {
    int id; // UCIDUSER
    QString name;
    QString login;
    int level;
    std::vector<int> operations; // operation codes the operator records (empty: office)
};

struct Accessory {
    int code;
    int type;      // 1 envelope, 2 inner envelope, 3 air bag, 4 protector, 5 bonding/cushion gum
    int sizeGroup; // envelopes, inner envelopes and protectors fit a group of sizes
    int life;      // useful life in passes
    int initialPasses;
    int passes = 0; // recorded passes (mountings that were vulcanized)
    Minute entered;
    Minute scrapped = -1; // -1: in service
    int scrapReason = 0;
    int supplier;
    double cost;
};

struct Entry {
    int code;       // COD_ENTRADA
    int collection; // NUMCOLETA
    int customer;   // index into customers
    Minute at;
    int invoice;          // entry invoice (NUMNOTA)
    int transportInvoice; // typed by hand (CODNF_MAN); 0 = none
    int tires;
    int user; // operator index
};

struct Tire {
    std::int64_t code; // COD_PNEU
    int entry;         // index into entries
    int size, design, maker, model, premold /* -1 none */, process, nucleus;
    bool repair;
    int pass = 0;     // current rework pass
    int lastOp = 100; // last operation reached
    bool refused = false;
    bool left = false;       // EXP_SAI = 'S'
    Minute finished = -1;    // time the tire left the path (final exam, refusal)
    Minute billed = -1;      // outgoing invoice date (when left)
    int outInvoice = 0;      // outgoing invoice number (when left)
    int retreads;            // NUMRECAPE
    int obs[3] = {0, 0, 0};  // initial-examination observations
    bool flowEvents = false; // its flow was blocked (and maybe released again)
    bool flowOpen = true;    // FLUXO_LIBERADO
    QString fireNumber;
};

// One execution of an operation. Details that no other row depends on are drawn
// from a stream seeded by (seed, tire, code, pass) when the row is written.
struct OpEvent {
    std::int32_t tire;   // index into tires
    std::int16_t code;   // operation code
    std::int8_t pass;    // rework pass
    std::int8_t verdict; // examinations: COD_SITPNEU
    Minute at;
    std::int32_t key; // the row's own number in its table (1, 2, ...)
    std::int32_t ref; // 150: machine; 270: key of the buffing row; 180/190: patches;
                      // 285: packed accessories; 290/320: cycle index
};

// Accessories mounted for vulcanization (indexes into Simulation::accessories, -1 = none).
struct Mount {
    int env, iner, saco, pro;
};

struct Cycle {
    int key = 0; // COD_INI, numbered in time order
    int autoclave;
    Minute start;
    Minute end; // the cycle's end, also the end-of-cycle time of each of its tires
    int tires = 0;
    int startUser, endUser;
};

struct ReworkOrder {
    std::int32_t tire;
    std::int16_t origin;  // examination 220, 250, 280 or 350
    std::int16_t redo;    // operation to redo
    std::int32_t examKey; // key of the examination row
    std::int8_t pass;     // pass of the examination
    bool done;
};

struct FlowEvent {
    std::int32_t tire;
    Minute at;
    bool released;
    int user;
};

struct LogLine {
    int user;
    Minute at;
    int second;
    int app;
    QString message;
};

struct ScaleShape {
    QDate baseStart, baseEnd;
    double entriesPerDay;
    int maxTiresPerEntry;
    int customers, autoclaves, autoclaveCapacity, buffingMachines, operatorsPerOperation;
    double currentEntriesPerDay; // entries per day of the current-month batch
    int logLinesPerDay;
    double variety; // multiplies the rates of rare events (refusals, rework, flow blocks)
};
ScaleShape shapeOf(Scale scale);

struct Simulation {
    Scale scale;
    quint64 seed;
    QDate today;
    Minute baseCut = 0;  // operations after this moment are not recorded (base period)
    Minute finalCut = 0; // the plant's "now"
    QDate currentFrom;   // first day of the current-month batch (invalid: none)
    std::vector<Customer> customers;
    std::vector<Person> salesmen, collectors;
    std::vector<Operator> operators;
    std::vector<std::vector<int>> operatorsByOperation; // operation code -> operator indexes
    std::vector<Accessory> accessories;
    std::vector<Entry> entries;
    std::vector<Tire> tires;
    std::vector<OpEvent> ops;
    std::vector<Mount> mounts; // referenced by the mounting rows (OpEvent::ref of 285)
    std::vector<Cycle> cycles;
    std::vector<ReworkOrder> rework;
    std::vector<FlowEvent> flow;
    std::vector<LogLine> log;
};

// Register sizes the writer and the simulation share.
namespace reg {
constexpr int sizes = 12, designs = 10, makers = 8, modelsPerMaker = 3, premolds = 14, processes = 3, nuclei = 4,
              suppliers = 6, damages = 12, defects = 10, observations = 8, nonConformities = 6, priceTables = 4,
              repairItems = 6, patchItems = 8, scrapReasons = 4, apps = 3;
// Process 3 is the repair process (its flow is "0").
constexpr int repairProcess = 3;
} // namespace reg

// The tire's perimeter measured at buffing in a pass (millimetres).
double buffedPerimeter(const Simulation &sim, const Tire &tire, int pass);

// Nominal perimeter of a size (millimetres).
double nominalPerimeter(int size);

// Size group of a size (envelopes, inner envelopes and protectors fit one group).
int sizeGroupOf(int size);

Simulation simulatePlant(Scale scale, quint64 seed, const QDate &today);

} // namespace kavim::plantgen
