/*
 * Builds a whole sample plant in memory from a scale, a seed and a reference day. People,
 * customers and accessories come first; then entries and tires, with each tire walked through the
 * retread or repair path to produce operation events, autoclave cycles, mounts, rework orders,
 * flow events and billing. Moments are counted in minutes from a fixed epoch day and pushed into
 * plant hours. A Planner carries the shared state (key counters, cycle occupancy, active accessory
 * pools, invoices) between the builders, which must run in the order simulatePlant calls them.
 * Each stage draws from its own seeded stream, and each tire from one derived from its code.
 */
#include "plantgen/PlantSimulation.h"

#include "plantgen/PlantNames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace kavim::plantgen {

namespace {

// Minute 0 is midnight at the start of this day; minuteDate, minuteTime and dateMinute all convert
// through it.
const QDate kEpoch(2000, 1, 1);

// Plant hours: Monday to Friday 07:00-17:30, Saturday 07:00-12:00, closed on Sunday.
constexpr int kDayStart = 7 * 60;
// Saturday (day 6) closes at minute 720 of the day, other days at 1050; normalize rejects Sunday
// before asking.
int dayEnd(const QDate &d)
{
    return d.dayOfWeek() == 6 ? 12 * 60 : 17 * 60 + 30;
}
// Only Sunday is closed; Saturday is a working day with the shorter hours of dayEnd.
bool isWorkday(const QDate &d)
{
    return d.dayOfWeek() != 7;
}

// Moves a moment into plant hours (the next opening when it falls outside them).
Minute normalize(Minute m)
{
    // Each turn either returns or jumps to 07:00 of the next day, so a Saturday 13:00 moves to
    // Sunday 07:00, then to Monday 07:00, which is returned.
    for (;;) {
        const QDate d = minuteDate(m);
        const int tod = m - dateMinute(d);
        if (!isWorkday(d)) {
            m = dateMinute(d.addDays(1), 7, 0);
            continue;
        }
        // Before opening the moment is moved forward to 07:00 of the same day rather than to the
        // next day.
        if (tod < kDayStart)
            return dateMinute(d) + kDayStart;
        if (tod >= dayEnd(d)) {
            m = dateMinute(d.addDays(1), 7, 0);
            continue;
        }
        return m;
    }
}

// Autoclave cycles start at fixed times of the day.
const int kSlotStarts[] = {8 * 60, 10 * 60, 12 * 60, 14 * 60, 15 * 60 + 40};
// Base length of a cycle; placeInCycle adds one minute per place of capacity, because each tire in
// a cycle is stamped one minute after the previous one.
constexpr int kCycleMinutes = 95;

// How many of kSlotStarts are used: all five on weekdays, only the 08:00 and 10:00 slots on
// Saturday, none on Sunday.
int slotsOn(const QDate &d)
{
    if (!isWorkday(d))
        return 0;
    return d.dayOfWeek() == 6 ? 2 : 5;
}

// Typical minutes from the previous operation to this one.
std::pair<int, int> delayOf(int code)
{
    // The pair is the range given to Rng::range and then normalize, so a gap that crosses closing
    // time ends up longer. Codes without a case, such as 290 and 320, get 5 to 60, but run
    // replaces their time with the cycle's.
    switch (code) {
    case 130:
        return {20, 600};
    case 140:
        return {5, 40};
    case 150:
        return {15, 240};
    case 160:
        return {5, 60};
    case 170:
        return {10, 120};
    case 180:
        return {10, 90};
    case 190:
        return {20, 120};
    case 200:
        return {10, 180};
    case 220:
        return {10, 90};
    case 230:
        return {5, 60};
    case 250:
        return {30, 120}; // cement drying
    case 260:
        return {5, 60};
    case 265:
        return {5, 45};
    case 270:
        return {10, 90};
    case 280:
        return {5, 60};
    case 285:
        return {10, 120};
    case 350:
        return {20, 300};
    case 195:
        return {2, 30};
    default:
        return {5, 60};
    }
}

// Codes that receive floor operators; 310 and 320 give the cycle start and end users, while 100 is
// left to the office users.
const std::vector<int> &shopOperations()
{
    static const std::vector<int> ops = {130, 140, 150, 160, 170, 180, 190, 195, 200, 220, 230,
                                         250, 260, 265, 270, 280, 285, 290, 310, 320, 350};
    return ops;
}

// Takes two draws from r, so every call shifts the stream for whatever the caller draws next.
QString personName(Rng &r)
{
    return names::firstNames.at(r.range(0, names::firstNames.size() - 1)) + QLatin1Char(' ') +
           names::lastNames.at(r.range(0, names::lastNames.size() - 1));
}

// The id suffix keeps logins distinct when two people share a first name.
QString loginOf(const QString &name, int id)
{
    QString base = name.section(QLatin1Char(' '), 0, 0).toLower();
    // Logins are plain ASCII.
    base = base.normalized(QString::NormalizationForm_D);
    QString ascii;
    for (QChar c : base)
        if (c.unicode() < 128)
            ascii += c;
    return ascii + QString::number(id);
}

// Shared state of one simulation run; it holds a reference to sim and must not outlive it.
struct Planner {
    Simulation &sim;
    const ScaleShape shape;
    // Keys are built in placeInCycle as (day*8 + slot)*16 + autoclave, so there is one cycle per
    // slot and autoclave while slots stay under 8 and autoclaves under 16.
    std::unordered_map<std::int64_t, int> slotCycle; // slot key -> index into sim.cycles
    // A customer billed more than once on the same day gets the same outgoing invoice number.
    std::map<std::pair<int, int>, int> invoiceOf;    // (customer, day) -> outgoing invoice
    int nextInvoice = 30001;
    int refusedTires = 0;                            // refused tires simulated so far
    // Sized 400 so codes index it directly; slot 399 is the shared examination counter.
    std::vector<int> opKeys;                         // per operation code: last key used
    // Sized 6*8 in buildAccessories; countPass replaces a scrapped index with its successor here.
    std::vector<std::vector<int>> activeAccessories; // (type*8 + size group) -> accessory indexes

    Planner(Simulation &s) : sim(s), shape(shapeOf(s.scale)), opKeys(400, 0) {}

    // Examination rows share one numbering, so an examination number names one record.
    int nextKey(int code)
    {
        // Codes 220, 250, 280 and 350 all count in slot 399, so an examination 220 followed by a
        // 350 get keys 1 and 2; other codes each count from 1.
        const bool exam = code == 220 || code == 250 || code == 280 || code == 350;
        return ++opKeys[exam ? 399 : code];
    }

    // Returns an index into sim.operators, not an id; 0 (the administrator) when nobody is
    // assigned. buildPeople must have sized operatorsByOperation first.
    int operatorFor(int code, Rng &r)
    {
        const auto &list = sim.operatorsByOperation[code];
        return list.empty() ? 0 : list[r.range(0, int(list.size()) - 1)];
    }
};

} // namespace

// Whole days since the epoch, at 1440 minutes per day.
QDate minuteDate(Minute m)
{
    return kEpoch.addDays(m / (24 * 60));
}

// Minute carries no seconds, so the caller supplies them.
QTime minuteTime(Minute m, int second)
{
    const int tod = m % (24 * 60);
    return QTime(tod / 60, tod % 60, second);
}

// Example: 07:00 on the day after the epoch gives 1440 + 420 = 1860.
Minute dateMinute(const QDate &d, int hour, int minute)
{
    return Minute(kEpoch.daysTo(d) * 24 * 60 + hour * 60 + minute);
}

// One nominal perimeter per size index; the modulo keeps any index inside the table.
double nominalPerimeter(int size)
{
    static const double perimeters[reg::sizes] = {3278, 3177, 3186, 3311, 3204, 3060,
                                                  2410, 2504, 2529, 2047, 2243, 4866};
    return perimeters[size % reg::sizes];
}

// Seeded from the seed, code 150, the tire and the pass, so the same tire and pass always get the
// same measure whatever order tires are generated in. Example: 3278 × 0.98 = 3212.44, stored as
// 3212.4.
double buffedPerimeter(const Simulation &sim, const Tire &tire, int pass)
{
    Rng r(mixSeed({sim.seed, 150, std::uint64_t(tire.code), std::uint64_t(pass)}));
    double p = nominalPerimeter(tire.size) * r.real(0.975, 0.992);
    if (r.chance(0.03))
        p *= r.chance(0.5) ? 0.85 : 1.12; // a badly buffed tire or a mistyped measure
    return std::round(p * 10.0) / 10.0;
}

// Maps each size index to one of four groups (0 to 3), used for accessory pools and pre-molded
// tread choice.
int sizeGroupOf(int size)
{
    static const int groups[reg::sizes] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 1};
    return groups[size % reg::sizes];
}

// Tiny and Demo share the same base period and Year covers a longer one; a value outside the enum
// falls through to the tiny shape.
ScaleShape shapeOf(Scale scale)
{
    switch (scale) {
    case Scale::Tiny:
        return {QDate(2025, 3, 3), QDate(2025, 3, 22), 0.9, 3, 8, 1, 12, 2, 1, 0.6, 6, 3.0};
    case Scale::Demo:
        return {QDate(2025, 3, 3), QDate(2025, 3, 31), 22, 8, 60, 3, 16, 3, 2, 8, 60, 1.0};
    case Scale::Year:
        return {QDate(2025, 1, 2), QDate(2025, 12, 31), 80, 8, 400, 6, 18, 5, 3, 0, 150, 1.0};
    }
    return shapeOf(Scale::Tiny);
}

namespace {

// Operators are laid out by index: 0 the administrator, 1 to 3 the office, then the floor.
// Salesmen and collectors must exist before buildCustomers draws indexes into them.
void buildPeople(Planner &p, Rng &r)
{
    Simulation &sim = p.sim;
    const int nSalesmen = sim.scale == Scale::Year ? 12 : (sim.scale == Scale::Demo ? 6 : 3);
    const int nCollectors = sim.scale == Scale::Year ? 10 : (sim.scale == Scale::Demo ? 5 : 3);
    for (int i = 0; i < nSalesmen; ++i)
        sim.salesmen.push_back({i + 1, personName(r)});
    for (int i = 0; i < nCollectors; ++i)
        sim.collectors.push_back({i + 1, personName(r)});

    // Users: the administrator, the office, then the floor operators.
    sim.operators.push_back({1, QStringLiteral("Administrador do Sistema"), QStringLiteral("admin"), 1, {}});
    for (int i = 0; i < 3; ++i) {
        const int id = int(sim.operators.size()) + 1;
        const QString name = personName(r);
        sim.operators.push_back({id, name, loginOf(name, id), 2, {}});
    }
    // Sized before any push_back by code, since codes are used as indexes.
    sim.operatorsByOperation.assign(400, {});
    const auto &ops = shopOperations();
    const int k = p.shape.operatorsPerOperation;
    // With k operators per operation and 21 shop codes, k = 3 gives max(3, 63/2) = 31 floor
    // operators, each covering about two operations.
    const int floorCount = std::max(3, int(ops.size()) * k / 2);
    const int firstFloor = int(sim.operators.size());
    for (int i = 0; i < floorCount; ++i) {
        const int id = int(sim.operators.size()) + 1;
        const QString name = personName(r);
        sim.operators.push_back({id, name, loginOf(name, id), 3, {}});
    }
    int next = 0;
    for (int code : ops) {
        for (int j = 0; j < k; ++j) {
            // Round-robin over the floor operators, so each code gets k entries in
            // operatorsByOperation.
            const int idx = firstFloor + (next++ % floorCount);
            sim.operators[idx].operations.push_back(code);
            sim.operatorsByOperation[code].push_back(idx);
        }
    }
    // Entries and label printing are also done by the office.
    for (int i = 1; i <= 3; ++i) {
        // Indexes 1 to 3 are the office users; they serve entries (100) and label printing (195),
        // but only 100 is added to their own operation list.
        sim.operatorsByOperation[100].push_back(i);
        sim.operatorsByOperation[195].push_back(i);
        sim.operators[i].operations.push_back(100);
    }
}

// Customer i gets a code in [3i+1, 3i+3], so codes rise strictly and never repeat: customer 0 gets
// 1 to 3, customer 1 gets 4 to 6.
void buildCustomers(Planner &p, Rng &r)
{
    Simulation &sim = p.sim;
    const int n = p.shape.customers;
    std::vector<int> codes;
    for (int i = 0; i < n; ++i)
        codes.push_back(1 + i * 3 + r.range(0, 2)); // gaps, as in a register used for years
    for (int i = 0; i < n; ++i) {
        Customer c;
        c.code = codes[i];
        // About 70% of customers are companies; the rest are people with three-word names and a
        // trade name of their first name plus " Fretes".
        if (r.chance(0.7)) {
            const QString family = names::lastNames.at(r.range(0, names::lastNames.size() - 1));
            const QString word = names::companyWords.at(r.range(0, names::companyWords.size() - 1));
            c.name = word + QLatin1Char(' ') + family + QLatin1Char(' ') +
                     names::companySuffixes.at(r.range(0, names::companySuffixes.size() - 1));
            c.trade = word.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') + family;
        } else {
            c.name = personName(r) + QLatin1Char(' ') + names::lastNames.at(r.range(0, names::lastNames.size() - 1));
            c.trade = c.name.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" Fretes");
        }
        c.city = r.range(0, int(names::cities.size()) - 1);
        // Indexes into the vectors filled by buildPeople.
        c.collector = r.range(0, int(sim.collectors.size()) - 1);
        c.salesman = r.range(0, int(sim.salesmen.size()) - 1);
        c.priceTable = r.range(1, reg::priceTables);
        // Nucleus follows the city index, so customers of one city share a nucleus.
        c.nucleus = 1 + (c.city % reg::nuclei);
        // A few fleets bring most of the tires.
        c.weight = r.chance(0.15) ? r.range(20, 60) : r.range(1, 8);
        sim.customers.push_back(c);
    }
}

// Fills a pool for each accessory type 1 to 4 and size group 0 to 3, with type 1 twice as large;
// all enter during 300 days starting 400 days before the base period.
void buildAccessories(Planner &p, Rng &r)
{
    Simulation &sim = p.sim;
    p.activeAccessories.assign(6 * 8, {});
    const int perGroup = sim.scale == Scale::Year ? 10 : (sim.scale == Scale::Demo ? 6 : 2);
    const Minute start = dateMinute(p.shape.baseStart.addDays(-400));
    for (int type = 1; type <= 4; ++type) {
        for (int g = 0; g < 4; ++g) {
            const int count = type == 1 ? perGroup * 2 : perGroup;
            for (int i = 0; i < count; ++i) {
                Accessory a;
                a.code = int(sim.accessories.size()) + 1;
                a.type = type;
                a.sizeGroup = g;
                a.life = type == 3 ? r.range(150, 250) : r.range(80, 160);
                // Starting up to a third into their life lets some accessories wear out and be
                // replaced within the simulated period.
                a.initialPasses = r.range(0, a.life / 3);
                a.entered = start + r.range(0, 300) * 24 * 60;
                a.supplier = r.range(1, reg::suppliers);
                a.cost = type == 1 ? r.range(900, 1600) : r.range(250, 800);
                p.activeAccessories[type * 8 + g].push_back(int(sim.accessories.size()));
                sim.accessories.push_back(a);
            }
        }
    }
    // Bonding and cushion gums used as materials (type 5, any size).
    for (int i = 0; i < 3; ++i) {
        Accessory a;
        a.code = int(sim.accessories.size()) + 1;
        a.type = 5;
        a.sizeGroup = 0;
        a.life = 0;
        a.initialPasses = 0;
        a.entered = start;
        a.supplier = 1 + i % reg::suppliers;
        a.cost = 0;
        p.activeAccessories[5 * 8].push_back(int(sim.accessories.size()));
        sim.accessories.push_back(a);
    }
}

// Every pool of types 1 to 4 and groups 0 to 3 holds at least two entries, so the pick never meets
// an empty pool.
int pickAccessory(Planner &p, int type, int group, Rng &r)
{
    const auto &pool = p.activeAccessories[type * 8 + group];
    return pool[r.range(0, int(pool.size()) - 1)];
}

// Counts a pass of an accessory; one that reaches its useful life is scrapped and
// replaced by a new one that enters on the same day.
void countPass(Planner &p, int idx, Minute at, Rng &r)
{
    // -1 marks an unused place in a mount.
    if (idx < 0)
        return;
    Simulation &sim = p.sim;
    Accessory &a = sim.accessories[idx];
    // Example: life 90 with 30 initial passes is reached on the 60th counted pass.
    if (++a.passes + a.initialPasses < a.life)
        return;
    // The scrapped accessory stays in sim.accessories; only the pool points to its successor,
    // which enters 30 minutes after the scrap.
    a.scrapped = at + 60;
    a.scrapReason = r.range(1, reg::scrapReasons);
    auto &pool = p.activeAccessories[a.type * 8 + a.sizeGroup];
    Accessory fresh;
    fresh.code = int(sim.accessories.size()) + 1;
    fresh.type = a.type;
    fresh.sizeGroup = a.sizeGroup;
    fresh.life = a.type == 3 ? r.range(150, 250) : r.range(80, 160);
    fresh.initialPasses = 0;
    fresh.entered = at + 90;
    fresh.supplier = r.range(1, reg::suppliers);
    fresh.cost = a.cost;
    // a is not used after the push_back below, which may reallocate sim.accessories.
    const int freshIdx = int(sim.accessories.size());
    std::replace(pool.begin(), pool.end(), idx, freshIdx);
    sim.accessories.push_back(fresh);
}

// Places a mounted tire into the first autoclave cycle that starts at least ten minutes
// after `ready` and still has room. Returns the cycle index and the tire's position.
std::pair<int, int> placeInCycle(Planner &p, Minute ready, Rng &r)
{
    // Example: ready at 09:55 skips the 10:00 slot (before 10:05) and tries the 12:00 slot. Gives
    // {-1, 0} when nothing fits within 400 days.
    Simulation &sim = p.sim;
    QDate d = minuteDate(ready);
    for (int guard = 0; guard < 400; ++guard, d = d.addDays(1)) {
        const int slotCount = slotsOn(d);
        for (int s = 0; s < slotCount; ++s) {
            const Minute start = dateMinute(d) + kSlotStarts[s];
            if (start < ready + 10)
                continue;
            const std::int64_t dayIdx = kEpoch.daysTo(d);
            for (int a = 0; a < p.shape.autoclaves; ++a) {
                // Same layout as the slotCycle key described in Planner.
                const std::int64_t key = (dayIdx * 8 + s) * 16 + a;
                auto it = p.slotCycle.find(key);
                int ci;
                if (it == p.slotCycle.end()) {
                    Cycle c;
                    c.autoclave = a + 1;
                    c.start = start;
                    c.end = start + kCycleMinutes + p.shape.autoclaveCapacity;
                    // Users are drawn when the cycle is first created, so the first tire to reach
                    // a slot fixes them.
                    c.startUser = p.operatorFor(310, r);
                    c.endUser = p.operatorFor(320, r);
                    sim.cycles.push_back(c);
                    ci = int(sim.cycles.size()) - 1;
                    p.slotCycle.emplace(key, ci);
                } else {
                    ci = it->second;
                }
                Cycle &c = sim.cycles[ci];
                // The incremented count is the tire's 1-based position in the cycle.
                if (c.tires < p.shape.autoclaveCapacity)
                    return {ci, ++c.tires};
            }
        }
    }
    return {-1, 0};
}

// Fates given to the first tires of every plant, so that even the smallest plant shows
// each case the reports look for, whatever the seed.
enum class Fate { Random, Refused, TwoPartialReworks, TotalRework, FinalPartialRework };

// Runs one tire using its own stream r; events after cut are not recorded, leaving the tire in
// production.
struct TireRun {
    Planner &p;
    Rng &r;
    int tireIdx;
    Minute cut;
    Fate fate = Fate::Random;

    // key 0 draws a fresh key; run draws its own first so it can keep it as raspaKey and in done.
    void record(int code, int pass, Minute at, int verdict, int ref, int key = 0)
    {
        OpEvent e;
        e.tire = tireIdx;
        e.code = std::int16_t(code);
        e.pass = std::int8_t(pass);
        e.verdict = std::int8_t(verdict);
        e.at = at;
        e.key = key ? key : p.nextKey(code);
        e.ref = ref;
        p.sim.ops.push_back(e);
    }

    // Runs the tire through its path from `startIdx` in `pass`, following rework verdicts.
    void run(Tire &t, Minute at)
    {
        const auto &path = t.repair ? repairPath() : retreadPath();
        // These choices are made once per tire, so a skipped step stays skipped in every rework
        // pass.
        const bool wantsChannel = r.chance(0.4);
        const bool wantsPatches = t.repair || r.chance(0.3);
        const bool wantsExam3 = r.chance(0.25);
        const double v = p.shape.variety;
        int pass = 0;
        size_t startIdx = 0;
        int raspaKey = 0;
        std::vector<size_t> pendingRework; // indexes into sim.rework to mark done
        for (;;) {
            std::vector<std::pair<size_t, int>> done; // (path index, key) of this pass
            bool reworkNext = false;
            bool totalRework = false;
            size_t reworkFrom = 0;
            for (size_t idx = startIdx; idx < path.size(); ++idx) {
                const int code = path[idx].code;
                if (code == 160 && !wantsChannel)
                    continue;
                if ((code == 180 || code == 190) && !wantsPatches)
                    continue;
                if (code == 280 && !wantsExam3)
                    continue;
                // Label printing follows only a tire finished by the 350 just before it, and 10%
                // of those skip it.
                if (code == 195 && (t.finished < 0 || r.chance(0.1)))
                    continue;
                auto [lo, hi] = delayOf(code);
                Minute when = normalize(at + r.range(lo, hi));
                int ref = 0;
                int verdict = 0;
                if (code == 290) {
                    // The cycle is searched from the previous step's time; the tire's time becomes
                    // start plus position, so position 3 in a cycle at 10:00 gets 10:03.
                    auto [ci, pos] = placeInCycle(p, at, r);
                    if (ci < 0)
                        return;
                    const Cycle &c = p.sim.cycles[ci];
                    // The cycle stays in sim.cycles even if left empty; simulatePlant gives such
                    // cycles key 0.
                    if (c.start + pos > cut) {
                        --p.sim.cycles[ci].tires; // the cycle has not started yet
                        return;
                    }
                    when = c.start + pos;
                    ref = ci;
                } else if (code == 320) {
                    // The cycle is closed for all its tires at once.
                    const OpEvent &vulca = p.sim.ops.back();
                    // Depends on 290 being recorded just before 320 in both paths, with no other
                    // tire's events between.
                    if (vulca.tire != tireIdx || vulca.code != 290 || vulca.pass != pass)
                        return; // no vulcanization in this pass (not reached by the paths)
                    // Every tire of a cycle ends at the cycle's end.
                    when = p.sim.cycles[vulca.ref].end;
                    ref = vulca.ref;
                }
                if (when > cut)
                    return; // still in production
                switch (code) {
                case 130:
                    // Verdict 9 refuses the tire: 5% on the first pass, 3% on later ones, times
                    // the shape's variety.
                    if (fate == Fate::Refused || (fate == Fate::Random && r.chance((pass == 0 ? 0.05 : 0.03) * v))) {
                        verdict = 9;
                    } else if (t.repair) {
                        verdict = 2;
                    } else if (wantsPatches) {
                        verdict = 3;
                    } else if (t.obs[0] || t.obs[1] || t.obs[2]) {
                        verdict = 4;
                    } else {
                        verdict = 1;
                    }
                    break;
                case 150:
                    // The ref of a buffing row is a machine number from 1 to buffingMachines.
                    ref = r.range(1, p.shape.buffingMachines);
                    break;
                case 170:
                    // skiving verdict: 1 no restriction, 2 patch required, 3/4 with observations
                    verdict = (wantsPatches ? 2 : 1) + (r.chance(0.12) ? 2 : 0);
                    break;
                case 180:
                    ref = r.range(1, 4);
                    break;
                case 190: {
                    // as many patches as were prepared in this pass
                    ref = 1;
                    // Scanning back stops at another tire's event, which works because a tire's
                    // events are appended together at the end of ops.
                    for (auto it = p.sim.ops.rbegin(); it != p.sim.ops.rend() && it->tire == tireIdx; ++it)
                        if (it->code == 180 && it->pass == pass) {
                            ref = it->ref;
                            break;
                        }
                    break;
                }
                case 220:
                case 250:
                case 280:
                    // TwoPartialReworks makes 250 fail in passes 0 and 1, so that tire passes on
                    // its third pass.
                    if (fate == Fate::TwoPartialReworks)
                        verdict = (code == 250 && pass < 2) ? 2 : 1;
                    else
                        verdict = (fate == Fate::Random && pass < 2 && r.chance(0.04 * v)) ? 2 : 1;
                    break;
                case 270:
                    // raspaKey survives passes, so a rework starting after 150 points to the
                    // earlier pass's buffing.
                    ref = raspaKey;
                    break;
                case 285: {
                    const int g = sizeGroupOf(t.size);
                    // The type 1 accessory is always mounted, then either type 2 or both types 3
                    // and 4; the unused places stay -1.
                    Mount m{pickAccessory(p, 1, g, r), -1, -1, -1};
                    if (r.chance(0.5)) {
                        m.iner = pickAccessory(p, 2, g, r);
                    } else {
                        m.saco = pickAccessory(p, 3, g, r);
                        m.pro = pickAccessory(p, 4, g, r);
                    }
                    p.sim.mounts.push_back(m);
                    ref = int(p.sim.mounts.size()) - 1;
                    break;
                }
                case 350: {
                    // Scripted fates use 1.0, which is above every threshold below for the variety
                    // values in shapeOf, so outside their pass-0 cases they pass with verdict 1.
                    // Example with v = 1: x < 0.02 gives 3, < 0.05 gives 4 (both only in passes 0
                    // and 1), < 0.057 gives 5, < 0.10 gives 2, otherwise 1.
                    const double x = fate == Fate::Random ? r.unit() : 1.0;
                    if (fate == Fate::TotalRework && pass == 0)
                        verdict = 3;
                    else if (fate == Fate::FinalPartialRework && pass == 0)
                        verdict = 4;
                    else if (pass < 2 && x < 0.02 * v)
                        verdict = 3;
                    else if (pass < 2 && x < 0.05 * v)
                        verdict = 4;
                    else if (x < 0.05 * v + 0.007)
                        verdict = 5;
                    else if (x < 0.05 * v + 0.05)
                        verdict = 2;
                    else
                        verdict = 1;
                    break;
                }
                default:
                    break;
                }
                // The key is drawn here so raspaKey, done and the record share it.
                const int key = p.nextKey(code);
                record(code, pass, when, verdict, ref, key);
                if (code == 150)
                    raspaKey = key;
                at = when;
                // Label printing leaves lastOp at the last production step.
                if (code != 195)
                    t.lastOp = code;
                t.pass = pass;
                done.emplace_back(idx, key);
                // An order from an earlier pass is done once its code is recorded again in this
                // pass.
                for (size_t ri : pendingRework)
                    if (p.sim.rework[ri].redo == code)
                        p.sim.rework[ri].done = true;
                // Each vulcanization counts one pass for every accessory of the mounting recorded
                // earlier in the same pass.
                if (code == 290) {
                    // the accessories of this pass's mounting make one more pass
                    for (auto it = p.sim.ops.rbegin(); it != p.sim.ops.rend() && it->tire == tireIdx; ++it)
                        if (it->code == 285 && it->pass == pass) {
                            const Mount &m = p.sim.mounts[it->ref];
                            for (int a : {m.env, m.iner, m.saco, m.pro})
                                countPass(p, a, when, r);
                            break;
                        }
                }
                // A refused tire gets a 140 row if it falls before the cut; finished stays -1
                // otherwise, which keeps it out of billing.
                if (code == 130 && verdict == 9) {
                    const Minute recAt = normalize(at + r.range(5, 40));
                    if (recAt <= cut) {
                        record(140, pass, recAt, 0, 0);
                        t.lastOp = 140;
                        at = recAt;
                    }
                    t.refused = true;
                    t.finished = recAt <= cut ? recAt : -1;
                    return;
                }
                if ((code == 220 || code == 250 || code == 280) && verdict == 2) {
                    reworkNext = true;
                    // Goes back 1 to 3 steps from the examination among this pass's steps: with 6
                    // done steps and a draw of 2, the rework starts at done[3]; with one step it
                    // starts at 0.
                    reworkFrom = done.size() >= 2
                                     ? done.size() - 1 - size_t(r.range(1, std::min<int>(3, int(done.size()) - 1)))
                                     : 0;
                    break;
                }
                if (code == 350) {
                    // A total rework restarts the path from the first step and writes no rework
                    // rows.
                    if (verdict == 3) {
                        reworkNext = totalRework = true;
                        break;
                    }
                    if (verdict == 4) {
                        reworkNext = true;
                        reworkFrom = done.size() >= 2
                                         ? done.size() - 1 - size_t(r.range(1, std::min<int>(4, int(done.size()) - 1)))
                                         : 0;
                        break;
                    }
                    // Only verdicts other than 3 and 4 finish the tire.
                    t.finished = when;
                }
            }
            // No rework was ordered: the path ended or the tire stopped at the cut.
            if (!reworkNext)
                return;
            // Rework: the examination orders operations redone in the next pass.
            pendingRework.clear();
            // The last done step is the examination that ended the pass.
            const int examCode = path[done.back().first].code;
            if (totalRework) {
                startIdx = 0;
            } else {
                // Vulcanization is redone from the mounting on.
                while (reworkFrom > 0 &&
                       (path[done[reworkFrom].first].code == 290 || path[done[reworkFrom].first].code == 320))
                    --reworkFrom;
                // startIdx is a path index, so the per-tire skip choices apply again from there.
                startIdx = done[reworkFrom].first;
                // One order per redone step from reworkFrom up to, but not including, the
                // examination; the examination itself is rerun without an order, and label
                // printing is never ordered.
                for (size_t i = reworkFrom; i + 1 < done.size(); ++i) {
                    const int redo = path[done[i].first].code;
                    if (redo == 195)
                        continue;
                    p.sim.rework.push_back({std::int32_t(tireIdx), std::int16_t(examCode), std::int16_t(redo),
                                            std::int32_t(done.back().second), std::int8_t(pass), false});
                    pendingRework.push_back(p.sim.rework.size() - 1);
                }
            }
            // The pass is stored in events as an 8-bit value.
            ++pass;
        }
    }
};

// Builds one base period and, for tiny and demo, a current period ending on the reference day;
// then it creates the entries of each working day, their tires, each tire's run, flow events and
// billing.
void buildEntriesAndTires(Planner &p, Rng &r)
{
    Simulation &sim = p.sim;
    std::vector<int> customerWeights;
    for (const Customer &c : sim.customers)
        customerWeights.push_back(c.weight);
    static const int sizeWeights[reg::sizes] = {30, 22, 10, 8, 6, 4, 6, 4, 3, 3, 3, 1};
    std::vector<int> sw(std::begin(sizeWeights), std::end(sizeWeights));
    static const int makerWeights[reg::makers] = {20, 18, 16, 14, 10, 8, 8, 6};
    std::vector<int> mw(std::begin(makerWeights), std::end(makerWeights));

    struct Period {
        QDate from, to;
        double perDay;
        Minute cut;
    };
    std::vector<Period> periods;
    const ScaleShape &s = p.shape;
    const bool withCurrent = sim.scale != Scale::Year;
    // Tiny and demo let base tires keep working 12 days past the base end; year stops on the
    // evening of the base end.
    Minute baseCut = withCurrent ? dateMinute(s.baseEnd.addDays(12), 18, 0) : dateMinute(s.baseEnd, 18, 0);
    QDate curFrom = QDate(sim.today.year(), sim.today.month(), 1);
    // If today's month starts on or before the base cut day E+12, the current period moves to E+13
    // and exists only when today is on or after it; the base cut is then held to end before the
    // current period starts. An invalid today gives no current period.
    if (withCurrent && sim.today.isValid()) {
        const QDate baseCutDay = minuteDate(baseCut);
        if (curFrom <= baseCutDay)
            curFrom = baseCutDay.addDays(1);
        if (curFrom <= sim.today && sim.today > s.baseEnd) {
            baseCut = std::min(baseCut, dateMinute(curFrom, 0, 0) - 1);
        } else {
            curFrom = QDate();
        }
    } else {
        curFrom = QDate();
    }
    sim.baseCut = baseCut;
    sim.currentFrom = curFrom;
    periods.push_back({s.baseStart, s.baseEnd, s.entriesPerDay, baseCut});
    if (curFrom.isValid())
        // "Now" is an hour before closing time, so the last cycles of the day are still open.
        periods.push_back(
            {curFrom, sim.today, s.currentEntriesPerDay,
             isWorkday(sim.today) ? dateMinute(sim.today) + dayEnd(sim.today) - 60 : dateMinute(sim.today, 17, 0)});
    // buildLog reads finalCut, baseCut and currentFrom.
    sim.finalCut = periods.back().cut;

    // These counters run through both periods, so numbers keep rising across them.
    int collection = 5001;
    int entryInvoice = 10001;
    std::int64_t tireCode = 10001;
    for (size_t pi = 0; pi < periods.size(); ++pi) {
        const Period &per = periods[pi];
        const size_t firstEntryOfPeriod = sim.entries.size();
        for (QDate d = per.from; d <= per.to; d = d.addDays(1)) {
            // The reference day always has entries, even on a Sunday (collections are
            // registered; the floor starts on them on the next working day).
            if (!isWorkday(d) && !(pi == 1 && d == per.to))
                continue;
            double rate = per.perDay * (d.dayOfWeek() == 6 ? 0.5 : 1.0);
            // The fraction decides one extra entry by chance: a rate of 2.5 gives 2 or 3 entries
            // with equal odds.
            int n = int(rate) + (r.chance(rate - int(rate)) ? 1 : 0);
            // The current month always has entries, the last day included.
            if (pi == 1 && d == per.to && (n == 0 || sim.entries.size() - firstEntryOfPeriod < 2))
                n = std::max(n, sim.entries.size() - firstEntryOfPeriod < 1 ? 2 : 1);
            std::vector<Minute> times;
            for (int i = 0; i < n; ++i)
                times.push_back(dateMinute(d, 7, 30) + r.range(0, (d.dayOfWeek() == 6 ? 4 : 9) * 60));
            std::sort(times.begin(), times.end());
            if (pi == 1 && d == per.to)
                for (Minute &t : times)
                    t = std::min<Minute>(t, per.cut - 30 - r.range(0, 200)); // before "now"
            std::sort(times.begin(), times.end());
            for (Minute at : times) {
                Entry e;
                e.code = int(sim.entries.size()) + 1;
                e.collection = collection++;
                e.customer = r.weighted(customerWeights);
                e.at = at;
                e.invoice = entryInvoice++;
                // The first entry always has a transport invoice.
                e.transportInvoice = (r.chance(0.15 * s.variety) || e.code == 1) ? r.range(100000, 999999) : 0;
                e.tires = r.range(1, s.maxTiresPerEntry);
                e.user = p.operatorFor(100, r);
                sim.entries.push_back(e);
                const Customer &cust = sim.customers[e.customer];
                for (int k = 0; k < e.tires; ++k) {
                    // Tire attributes come from a stream set by the seed and tire code, separate
                    // from the entry stream r.
                    Rng tr(mixSeed({sim.seed, 7, std::uint64_t(tireCode)}));
                    Tire t;
                    t.code = tireCode++;
                    t.entry = int(sim.entries.size()) - 1;
                    t.size = tr.weighted(sw);
                    t.maker = tr.weighted(mw);
                    // Models are numbered in blocks of modelsPerMaker per maker.
                    t.model = t.maker * reg::modelsPerMaker + tr.range(0, reg::modelsPerMaker - 1);
                    t.repair = tr.chance(0.18);
                    t.process = t.repair ? reg::repairProcess : tr.range(1, 2);
                    t.nucleus = cust.nucleus;
                    t.retreads = tr.range(0, 3);
                    // Pre-molded treads fit a size group (see the register) and carry a design.
                    const int g = sizeGroupOf(t.size);
                    // Three pre-molded treads per size group, capped at the last one; a retread's
                    // design follows its tread, while a repair's is drawn.
                    const int p0 = g * 3 + tr.range(0, 2);
                    t.premold = t.repair ? -1 : std::min(p0, reg::premolds - 1);
                    t.design = t.repair ? tr.range(0, reg::designs - 1) : (t.premold % reg::designs);
                    if (tr.chance(0.12 * s.variety)) {
                        t.obs[0] = tr.range(1, reg::observations);
                        if (tr.chance(0.4))
                            t.obs[1] = tr.range(1, reg::observations);
                        if (tr.chance(0.2))
                            t.obs[2] = tr.range(1, reg::observations);
                    } else if (tr.chance(0.02)) {
                        // Gives a tire with only the second observation set.
                        t.obs[1] = tr.range(1, reg::observations); // only the second one
                    }
                    // The size is read before the push, so the sixth tire always has flow events.
                    t.flowEvents = tr.chance(0.03 * s.variety) || sim.tires.size() == 5;
                    t.fireNumber =
                        tr.chance(0.3)
                            ? QStringLiteral("%1%2").arg(QChar(u'A' + tr.range(0, 25))).arg(tr.range(1000, 99999))
                            : QString::number(tr.range(100000, 999999));
                    sim.tires.push_back(t);
                    const int tireIdx = int(sim.tires.size()) - 1;
                    static const Fate firstFates[] = {Fate::Random, Fate::Refused, Fate::TwoPartialReworks,
                                                      Fate::TotalRework, Fate::FinalPartialRework};
                    // The first five tires take the scripted fates in order, index 0 staying
                    // random.
                    TireRun run{p, tr, tireIdx, per.cut, tireIdx < 5 ? firstFates[tireIdx] : Fate::Random};
                    // Scripted fates rely on retread steps such as 250, so a repair tire is turned
                    // into a process 1 retread with the first tread of its group.
                    if (run.fate != Fate::Random && sim.tires[tireIdx].repair) {
                        // the scripted fates follow the retread path
                        Tire &x = sim.tires[tireIdx];
                        x.repair = false;
                        x.process = 1;
                        x.premold = sizeGroupOf(x.size) * 3;
                        x.design = x.premold % reg::designs;
                    }
                    run.run(sim.tires[tireIdx], at);
                    Tire &done = sim.tires[tireIdx];
                    if (done.flowEvents) {
                        // A block 1 to 10 hours after entry, then a release 30 to 300 minutes
                        // later; a block past the cut clears flowEvents, and a release past the
                        // cut sets flowOpen to false.
                        const Minute b = normalize(at + tr.range(60, 600));
                        if (b <= per.cut) {
                            sim.flow.push_back({tireIdx, b, false, 1 + tr.range(0, 2)});
                            const Minute rel = normalize(b + tr.range(30, 300));
                            if (rel <= per.cut)
                                sim.flow.push_back({tireIdx, rel, true, 1 + tr.range(0, 2)});
                            else
                                done.flowOpen = false;
                        } else {
                            done.flowEvents = false;
                        }
                    }
                    // Billing: the outgoing invoice comes one to four working days later. The
                    // plant's third refused tire still waits for its customer (never invoiced).
                    const bool waits = done.refused && ++p.refusedTires == 3;
                    if (done.finished >= 0) {
                        // Billing is 1 to 4 days after finishing, moved into plant hours; 2% of
                        // finished tires stay unbilled.
                        const Minute billed = normalize(done.finished + tr.range(1, 4) * 24 * 60);
                        if (billed <= per.cut && !tr.chance(0.02) && !waits) {
                            done.left = true;
                            done.billed = billed;
                            // The day number since the epoch joins the customer index, so one
                            // invoice covers a customer's tires billed that day.
                            const auto key = std::make_pair(e.customer, int(billed / (24 * 60)));
                            auto it = p.invoiceOf.find(key);
                            if (it == p.invoiceOf.end())
                                it = p.invoiceOf.emplace(key, p.nextInvoice++).first;
                            done.outInvoice = it->second;
                        }
                    }
                }
            }
        }
    }
}

// Writes logLinesPerDay lines for each working day in either period (half on Saturdays), with
// times from 07:00 to 17:00 and the last day held to finalCut.
void buildLog(Planner &p, Rng &r)
{
    Simulation &sim = p.sim;
    static const char *const messages[] = {
        "Acessou o sistema",
        "Saiu do sistema",
        "Relatório de Pneus por Cliente",
        "Relatorio de Entrada de Pneu",
        "Relatório de Máquinas de AutoClave",
        "RELATÓRIO DE OPERAÇÕES DIÁRIAS DOS OPERADORES",
        "relatorio de pneus recusados p/ nf de saida",
        "Relatório Histórico de Pneus na Produção",
        "Relatorio de Tabela de Precos",
        "Relatório de Acessórios em Uso",
        "Cadastro de cliente alterado",
        "Impressão de etiqueta de coleta",
        "Emissão de nota fiscal de serviço",
        "Cadastro de pneu incluído",
        "Relatório de Log de Usuário",
    };
    static const int weights[] = {20, 18, 8, 8, 3, 5, 3, 4, 3, 3, 6, 6, 5, 8, 2};
    std::vector<int> w(std::begin(weights), std::end(weights));
    QDate from = p.shape.baseStart;
    const QDate to = minuteDate(sim.finalCut);
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        if (!isWorkday(d))
            continue;
        // Only days on which the system was in use: inside a period.
        const bool inBase = d <= minuteDate(sim.baseCut);
        const bool inCurrent = sim.currentFrom.isValid() && d >= sim.currentFrom;
        if (!inBase && !inCurrent)
            continue;
        const int n = p.shape.logLinesPerDay / (d.dayOfWeek() == 6 ? 2 : 1);
        for (int i = 0; i < n; ++i) {
            LogLine l;
            // About 80% of lines come from indexes 0 to 3, the administrator and office.
            l.user = r.chance(0.8) ? r.range(0, 3) : r.range(0, int(sim.operators.size()) - 1);
            l.at = dateMinute(d, 7, 0) + r.range(0, 10 * 60);
            if (d == to)
                l.at = std::min(l.at, sim.finalCut);
            l.second = r.range(0, 59);
            l.app = r.range(0, reg::apps - 1);
            l.message = QString::fromUtf8(messages[r.weighted(w)]);
            sim.log.push_back(l);
        }
    }
    // Sorted by second of the timeline; the stable sort keeps the generation order for equal
    // moments.
    std::stable_sort(sim.log.begin(), sim.log.end(),
                     [](const LogLine &a, const LogLine &b) { return a.at * 60 + a.second < b.at * 60 + b.second; });
}

} // namespace

const std::vector<PathStep> &retreadPath()
{
    // The optional steps are the ones run can skip: 160, 180, 190, 280 and 195.
    static const std::vector<PathStep> path = {{130, false}, {150, false}, {160, true},  {170, false}, {180, true},
                                               {190, true},  {200, false}, {220, false}, {230, false}, {250, false},
                                               {260, false}, {265, false}, {270, false}, {280, true},  {285, false},
                                               {290, false}, {320, false}, {350, false}, {195, true}};
    return path;
}

const std::vector<PathStep> &repairPath()
{
    // No buffing or tread steps; patches are always done, matching run forcing wantsPatches for
    // repairs.
    static const std::vector<PathStep> path = {{130, false}, {170, false}, {180, false}, {190, false}, {220, false},
                                               {285, false}, {290, false}, {320, false}, {350, false}, {195, true}};
    return path;
}

Simulation simulatePlant(Scale scale, quint64 seed, const QDate &today)
{
    Simulation sim;
    sim.scale = scale;
    sim.seed = seed;
    sim.today = today;
    Planner p(sim);
    // Each stage has its own stream, so the number of values one stage draws does not shift
    // another stage's draws.
    Rng r(mixSeed({seed, 1}));
    // People must come before customers and entries, which index salesmen, collectors and
    // operators.
    buildPeople(p, r);
    buildCustomers(p, r);
    Rng ra(mixSeed({seed, 2}));
    buildAccessories(p, ra);
    Rng re(mixSeed({seed, 3}));
    buildEntriesAndTires(p, re);
    // Cycles are numbered in the order they started.
    std::vector<int> order(sim.cycles.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (sim.cycles[a].start != sim.cycles[b].start)
            return sim.cycles[a].start < sim.cycles[b].start;
        return sim.cycles[a].autoclave < sim.cycles[b].autoclave;
    });
    int key = 0;
    for (int i : order)
        sim.cycles[i].key = sim.cycles[i].tires > 0 ? ++key : 0;
    Rng rl(mixSeed({seed, 4}));
    // The log runs last because it needs the cuts set by buildEntriesAndTires.
    buildLog(p, rl);
    return sim;
}

} // namespace kavim::plantgen
