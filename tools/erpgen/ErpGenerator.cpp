/*
 * Builds the ERP's dBase files from a production database in one pass. It opens the Firebird
 * database over a connection with a fresh name, then copies the customer, collector and item
 * registers straight into DBF files. It reads every tire with its entry and examination dates into
 * memory. From those tires it derives outgoing dates, retread prices and patches with seeded
 * draws, and groups the tires that left into invoices. It then writes the tire cards, product
 * invoices and service invoices from those lists, so the same seed and database always give the
 * same files.
 */
#include "ErpGenerator.h"

#include "platform/dbf/DbfWriter.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <map>
#include <memory>
#include <vector>

namespace kavim::erpgen {

namespace {

using kavim::dbf::DbfFieldSpec;
using kavim::dbf::DbfWriter;

// Deterministic numbers from the seed and a key (splitmix64).
quint64 mix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}
double unit(quint64 seed, quint64 key, quint64 salt)
{
    // Mixes seed, key and salt into one 64-bit word, keeps its top 53 bits and divides by 2^53, so
    // the result lies in [0, 1). A different salt gives a separate draw for the same key, which is
    // how the fields of one tire (salts 1, 10 to 35, 40 and 50) are drawn apart from each other.
    return double(mix(seed * 1315423911ULL + key * 2654435761ULL + salt) >> 11) / double(1ULL << 53);
}

QString right5(const QVariant &v)
{
    // The ERP keeps these codes right-aligned in five characters: the value is trimmed and padded
    // on the left with spaces, so " 7" becomes "    7". A longer value is kept whole, and a
    // database NULL stays a null string instead of five blanks.
    return v.isNull() ? QString() : v.toString().trimmed().rightJustified(5, u' ');
}

// One row of the tire query, plus what the generator derives for it: the outgoing date, the
// retread price, six patch slots and the number of the invoice it left on. An empty patch code
// marks an unused slot, and invoice 0 means the tire never left.
struct Tire {
    qint64 code = 0;
    QString cli, design, size, process;
    bool left = false, refused = false;
    qint64 knownInvoice = 0; // the outgoing invoice production already holds
    QDate out;               // when it left
    QDate entry;
    double retread = 0;
    QString patch[6];
    double patchValue[6] = {};
    int patchQty[6] = {};
    qint64 invoice = 0;
};

// One outgoing invoice, stored in the map of invoices under its own number; total sums the retread
// prices and the patch values times quantities of all its tires.
struct Invoice {
    qint64 number = 0;
    QString cli;
    QDate date;
    bool cancelled = false;
    bool service = false; // has a service invoice (billed retreads and repairs)
    double total = 0;
};

// Opens a DBF file named name inside dir, replacing a file already there, with no flush to disk
// after each record.
std::unique_ptr<DbfWriter> create(const QString &dir, const QString &name, const std::vector<DbfFieldSpec> &fields)
{
    kavim::dbf::DbfWriterOptions o;
    o.overwrite = true;
    o.syncEachRecord = false;
    return DbfWriter::create(QDir(dir).filePath(name), fields, o);
}

} // namespace

ErpResult generateErp(const ErpOptions &opt)
{
    ErpResult result;
    // Progress messages are optional; with no callback set, say does nothing.
    auto say = [&](const QString &s) {
        if (opt.progress)
            opt.progress(s);
    };
    // Gives each call its own connection name, so this run never replaces a connection already
    // registered under the same name in the process.
    const QString conn = QStringLiteral("erpgen-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The QSqlDatabase handle lives only inside this block, because removeDatabase below must
        // run after every handle and query on the connection has been destroyed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), conn);
        db.setDatabaseName(opt.productionDb);
        // The user falls back to SYSDBA when ISC_USER is unset; a password is only set when
        // ISC_PASSWORD exists at all.
        db.setUserName(qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")));
        if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
            db.setPassword(qEnvironmentVariable("ISC_PASSWORD"));
        // On a failed open the error names the database path and the driver's text, and result.ok
        // stays false.
        if (!db.open()) {
            result.error = QStringLiteral("cannot open %1: %2").arg(opt.productionDb, db.lastError().text());
        } else {
            try {
                QDir().mkpath(opt.outDir);
                QSqlQuery q(db);
                // Every result set is read once, front to back, so a forward-only query is enough.
                q.setForwardOnly(true);
                // Turns a failed statement into a DbfError carrying its first 60 characters, so
                // the single catch below reports query failures and writer failures alike.
                auto run = [&](const QString &sql) {
                    if (!q.exec(sql))
                        throw kavim::dbf::DbfError(QStringLiteral("%1: %2").arg(sql.left(60), q.lastError().text()));
                };

                // registers the ERP keeps too
                say(QStringLiteral("registers"));
                auto cli = create(opt.outDir, QStringLiteral("CLIENTES.DBF"),
                                  {{"CODIGO_CLI", 'C', 5},
                                   {"NOME_CLI", 'C', 60},
                                   {"CIDADE_CLI", 'C', 40},
                                   {"ESTADO_CLI", 'C', 2},
                                   {"PROMOT_CLI", 'C', 5},
                                   {"CODTAB_CLI", 'N', 5}});
                // Ordered by code, so the DBF records follow the register's code order; the
                // customer and collector codes are re-aligned by right5.
                run(QStringLiteral("select codigo_cli, nome_cli, cidade_cli, estado_cli, promot_cli, codtab_cli from "
                                   "clientes order by codigo_cli"));
                while (q.next())
                    cli->append(
                        {right5(q.value(0)), q.value(1), q.value(2), q.value(3), right5(q.value(4)), q.value(5)});
                result.rowCounts[QStringLiteral("CLIENTES")] = cli->recordCount();
                cli->close();
                auto pro = create(opt.outDir, QStringLiteral("SIESTPRO.DBF"),
                                  {{"CODIGO_PRO", 'C', 5}, {"NOME_PRO", 'C', 44}, {"CIDADE_PRO", 'C', 40}});
                run(QStringLiteral("select codigo_pro, nome_pro, cidade_pro from siestpro order by codigo_pro"));
                while (q.next())
                    pro->append({right5(q.value(0)), q.value(1), q.value(2)});
                result.rowCounts[QStringLiteral("SIESTPRO")] = pro->recordCount();
                pro->close();
                auto item = create(opt.outDir, QStringLiteral("ITEM.DBF"),
                                   {{"CODITEM", 'C', 20}, {"DESCRICAO", 'C', 60}, {"GRUPO", 'C', 10}});
                // Codes of the patch items, picked by "Manch" in the description with case
                // ignored. The tires draw their patches from this list, and when no item matches,
                // no tire gets a patch.
                QStringList patches;
                run(QStringLiteral("select coditem, descricao, grupo from item order by coditem"));
                while (q.next()) {
                    item->append({q.value(0), q.value(1), q.value(2)});
                    if (q.value(1).toString().contains(QLatin1String("Manch"), Qt::CaseInsensitive))
                        patches << q.value(0).toString();
                }
                result.rowCounts[QStringLiteral("ITEM")] = item->recordCount();
                item->close();

                // the tires, with the dates they left production
                say(QStringLiteral("tire cards"));
                std::vector<Tire> tires;
                // Column positions used below: 0 tire, 1 customer, 2 design, 3 size, 4 process, 5
                // left flag, 6 last operation, 7 known invoice, 8 outgoing date, 9 entry date, 10
                // final examination date, 11 refusal date.
                run(QStringLiteral(
                    "select p.cod_pneu, e.cod_cli, p.cod_desenho, p.cod_medida, p.cod_processo, p.exp_sai, p.operacao, "
                    "p.no_nf,"
                    " p.dtpro_fic, e.dtentrada, ef.data, rec.data"
                    " from op_cadpneu p inner join op_entpneu e on e.cod_entrada = p.cod_entrada"
                    " left join op_examfim ef on ef.cod_pneu = p.cod_pneu and ef.reprocesso = p.reprocesso"
                    " left join op_recexamini rec on rec.cod_pneu = p.cod_pneu and rec.reprocesso = p.reprocesso"
                    " order by p.cod_pneu"));
                // Highest invoice number production already holds; new invoice numbers start above
                // it.
                qint64 maxKnown = 0;
                while (q.next()) {
                    Tire t;
                    t.code = q.value(0).toLongLong();
                    t.cli = right5(q.value(1));
                    t.design = right5(q.value(2));
                    t.size = right5(q.value(3));
                    t.process = right5(q.value(4));
                    // Only the text "S" in the left flag counts as having left production.
                    t.left = q.value(5).toString() == u"S";
                    // A tire is refused when its last operation is 140 or when a refusal record
                    // exists for its current pass.
                    t.refused = q.value(6).toInt() == 140 || !q.value(11).isNull();
                    t.knownInvoice = q.value(7).toLongLong();
                    t.entry = q.value(9).toDate();
                    // The day the tire was done is its final examination date, or else its refusal
                    // date; when both are missing it stays invalid.
                    const QDate done = !q.value(10).isNull() ? q.value(10).toDate() : q.value(11).toDate();
                    // the tires of one customer finished on one day leave together, 0 to 2 days later
                    const quint64 batch =
                        quint64(qHash(t.cli)) * 100003ULL + quint64(done.isValid() ? done.toJulianDay() : 0);
                    // The outgoing date prefers the date production already holds; otherwise the
                    // done day plus 0, 1 or 2 days drawn per customer-and-day batch, so all tires
                    // of one batch share the draw. With neither date the result is invalid.
                    t.out = !q.value(8).isNull() ? q.value(8).toDate()
                            : done.isValid()     ? done.addDays(int(unit(opt.seed, batch, 1) * 3))
                                                 : QDate();
                    // A tire marked as left but still without a date gets its entry date plus
                    // seven days, so every tire that left has an outgoing date.
                    if (t.left && !t.out.isValid())
                        t.out = t.entry.addDays(7);
                    const int size = q.value(3).toInt(), design = q.value(2).toInt();
                    // Refused tires cost nothing; otherwise the price comes from the size and
                    // design codes, e.g. size 1 and design 2 give 180 + 37 + 10 = 227.
                    t.retread = t.refused ? 0.0 : 180.0 + double((size * 37) % 300) + 5.0 * design;
                    // Slot 0 gets a patch with probability 0.35 and each later slot with 0.08,
                    // each with its own salt. Refused tires and a run without patch items leave
                    // every slot empty.
                    for (int i = 0; i < 6 && !patches.isEmpty() && !t.refused; ++i) {
                        if (unit(opt.seed, quint64(t.code), 10 + quint64(i)) > (i == 0 ? 0.35 : 0.08))
                            continue;
                        t.patch[i] =
                            patches[int(mix(opt.seed + quint64(t.code) * 7 + quint64(i)) % quint64(patches.size()))];
                        // The quantity is 1 or 2, and the value is a whole number from 15 to 74.
                        t.patchQty[i] = 1 + int(unit(opt.seed, quint64(t.code), 20 + quint64(i)) * 2);
                        t.patchValue[i] = 15.0 + double(int(unit(opt.seed, quint64(t.code), 30 + quint64(i)) * 60));
                    }
                    maxKnown = std::max(maxKnown, t.knownInvoice);
                    tires.push_back(t);
                }

                // one outgoing invoice per customer and day; the numbers production already knows are kept
                say(QStringLiteral("invoices"));
                std::map<qint64, Invoice> invoices;
                std::map<std::pair<QString, QDate>, qint64> byCustomerDay;
                // New numbers start above both the highest known invoice and 10000, so they never
                // collide with a number production already holds; with no known invoice the first
                // new one is 10001.
                qint64 next = std::max<qint64>(maxKnown, 10000) + 1;
                for (Tire &t : tires) {
                    if (!t.left)
                        continue;
                    // A tire with a known invoice goes on that invoice as it stands; several tires
                    // holding the same known number share one invoice.
                    qint64 number = t.knownInvoice;
                    if (!number) {
                        // The key is the customer code with R (refused) or B (billed) appended,
                        // plus the outgoing day. So a customer's refused and billed tires leaving
                        // on the same day go on two separate invoices.
                        const auto key = std::make_pair(t.cli + (t.refused ? u'R' : u'B'), t.out);
                        auto it = byCustomerDay.find(key);
                        number = it != byCustomerDay.end() ? it->second : (byCustomerDay[key] = next++);
                    }
                    t.invoice = number;
                    // Creates the invoice on first use; later tires only add to it. The customer
                    // and date are set again from each tire.
                    Invoice &inv = invoices[number];
                    inv.number = number;
                    inv.cli = t.cli;
                    inv.date = t.out;
                    // An invoice counts as a service invoice as soon as one of its tires was not
                    // refused.
                    inv.service = inv.service || !t.refused;
                    inv.total += t.retread;
                    for (int i = 0; i < 6; ++i)
                        inv.total += t.patchValue[i] * t.patchQty[i];
                }
                // A few invoices were cancelled; the third one with services always is, so that
                // every plant has a cancelled invoice whose tires left production.
                int services = 0;
                // The map runs in ascending invoice number. The 3% draw is tested first, so the
                // service counter only advances for service invoices the draw left standing; the
                // third of those is cancelled whatever its draw.
                for (auto &[n, inv] : invoices)
                    inv.cancelled = unit(opt.seed, quint64(n), 40) < 0.03 || (inv.service && ++services == 3);

                // The ten fixed card fields come first; the loop below adds the patch code,
                // quantity and value for slots 1 to 6, 28 fields in all.
                std::vector<DbfFieldSpec> card = {
                    {"CODIGO_FIC", 'C', 7}, {"CODCLI_FIC", 'C', 5}, {"DESEN_FIC", 'C', 5}, {"MEDI_FIC", 'C', 5},
                    {"PROCES_FIC", 'C', 5}, {"NO_NF", 'N', 10},     {"SER_NO_NF", 'C', 3}, {"VRRECA_FIC", 'N', 12, 2},
                    {"DTPRO_FIC", 'D'},     {"DTENT_FIC", 'D'}};
                for (int i = 1; i <= 6; ++i) {
                    card.push_back({QStringLiteral("MANC%1_FIC").arg(i), 'C', 20});
                    card.push_back({QStringLiteral("QTDM%1_FIC").arg(i), 'N', 5});
                    card.push_back({QStringLiteral("VRM%1_FIC").arg(i), 'N', 12, 2});
                }
                auto fic = create(opt.outDir, QStringLiteral("SIFICHAP.DBF"), card);
                for (const Tire &t : tires) {
                    // The tire code is zero-padded to seven digits, e.g. 10001 becomes "0010001".
                    // The invoice number and series "1" are filled only when the tire left on an
                    // invoice.
                    QVariantList v = {QString::number(t.code).rightJustified(7, u'0'),
                                      t.cli,
                                      t.design,
                                      t.size,
                                      t.process,
                                      t.invoice ? QVariant(t.invoice) : QVariant(),
                                      t.invoice ? QVariant(QStringLiteral("1")) : QVariant(),
                                      t.retread,
                                      t.left ? QVariant(t.out) : QVariant(),
                                      t.entry};
                    // An empty slot writes a null code with quantity 0 and value 0.0, so every
                    // card has the same number of values.
                    for (int i = 0; i < 6; ++i) {
                        if (t.patch[i].isEmpty())
                            v << QVariant() << 0 << 0.0;
                        else
                            v << t.patch[i] << t.patchQty[i] << t.patchValue[i];
                    }
                    fic->append(v);
                }
                result.rowCounts[QStringLiteral("SIFICHAP")] = fic->recordCount();
                fic->close();

                auto nf = create(opt.outDir, QStringLiteral("SINF.DBF"),
                                 {{"CODIGO_NF", 'N', 10},
                                  {"SERIE_NF", 'C', 3},
                                  {"CODCLI_NF", 'C', 5},
                                  {"DATA_NF", 'D'},
                                  {"DT_SAI", 'D'},
                                  {"NF_CAN", 'C', 1},
                                  {"VRTOT_NF", 'N', 12, 2}});
                auto ser = create(opt.outDir, QStringLiteral("SINFSERV.DBF"),
                                  {{"NO_REG", 'N', 10},
                                   {"NO_NF_REG", 'N', 10},
                                   {"SERIE_NF", 'C', 3},
                                   {"CODCLI_NF", 'C', 5},
                                   {"DATA_NF", 'D'},
                                   {"VRTOTAL_NF", 'N', 12, 2},
                                   {"VR_DESC", 'N', 12, 2}});
                // Service invoice records are numbered from 50001 upwards in the order of the
                // product invoices.
                qint64 serviceNo = 50000;
                for (const auto &[n, inv] : invoices) {
                    nf->append({n, QStringLiteral("1"), inv.cli, inv.date, inv.date,
                                inv.cancelled ? QStringLiteral("S") : QStringLiteral("N"), inv.total});
                    if (inv.service) {
                        // About 30% of service invoices get a 5% discount rounded to cents: a
                        // total of 227.00 gives qRound(1135) / 100 = 11.35, and the service total
                        // becomes 215.65. Cancelled invoices still get their service record.
                        const double discount =
                            unit(opt.seed, quint64(n), 50) < 0.3 ? double(qRound(inv.total * 5.0)) / 100.0 : 0.0;
                        ser->append(
                            {++serviceNo, n, QStringLiteral("1"), inv.cli, inv.date, inv.total - discount, discount});
                    }
                }
                result.rowCounts[QStringLiteral("SINF")] = nf->recordCount();
                result.rowCounts[QStringLiteral("SINFSERV")] = ser->recordCount();
                nf->close();
                ser->close();
                // Set only after every file was written and closed; any DbfError before this
                // leaves ok false and carries its message.
                result.ok = true;
            } catch (const kavim::dbf::DbfError &e) {
                result.error = e.message();
            }
            // Closed before the block ends, so no open handle remains when the connection is
            // removed below.
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(conn);
    return result;
}

} // namespace kavim::erpgen
