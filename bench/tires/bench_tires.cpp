// Benchmarks of the tire reports on a sample plant (the `year` scale is the measure):
//   1. tire history of 1,000 tires: the window's whole run to a prepared report against a
//      plain fetch of the same rows with the same SQL;
//   2. tires per customer, invoiced mode over the whole year: the whole run (ERP invoices of
//      the period through the dBase engine, production query, invoice check, prepared report)
//      against a plain fetch of the same production rows and the same ERP rows;
//   3. the outgoing-invoice synchronisation of refused tires (at most 5,000, reset to "no
//      invoice" first) against the same updates as one plain SQL batch in one transaction.
// Goals: 1 and 2 at most 1.5, 3 at most 2. Ratios are measured in one run.
//
//   bench_tires PLANT_DIR     (PRODUCAO.FDB, QELZANDUUC.FDB, ERP/ as the generators make them;
//                              the run writes to the plant's OP_CADPNEU: use a copy)

#include "WindowRunBench.h"
#include "framework/batch/BatchMode.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/dbf/DbfConnection.h"
#include "platform/dbf/SqlDialect.h"
#include "reports/Registry.h"
#include "shareddata/SincronizaNFsaida.h"
#include "shareddata/Tsdm1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

using namespace kavim;

namespace {

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Reads every value of every row, as a report reads them.
qint64 fetchAll(QSqlQuery &q)
{
    qint64 n = 0;
    const int cols = q.record().count();
    while (q.next()) {
        for (int c = 0; c < cols; ++c)
            q.value(c);
        ++n;
    }
    return n;
}

qint64 plainFetch(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return -1;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return -1;
    }
    return fetchAll(q);
}

// Runs report `number` as batch mode does (the shared runner). Returns the window's SQL of the run.
reportwindow::SqlBuilder runWindow(int number, const bench::Settings &sets, const QString &out, double *elapsed,
                                   qint64 *rows)
{
    bench::WindowRun r = bench::runWindow(number, sets, out);
    *elapsed = r.ms;
    *rows = r.rows;
    return r.sql;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tires PLANT_DIR\n");
        return 2;
    }
    const QString plant = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    Tsdm1 dm(plant);
    if (!dm.connectLocal(plant + QStringLiteral("/PRODUCAO.FDB"))) {
        std::fprintf(stderr, "cannot open the plant\n");
        return 1;
    }
    dm.vgbFirma = plant + QStringLiteral("/ERP");
    dm.conDBFlocal.setConnectPath(dm.vgbFirma);
    dm.lerConfiguracoesGlobais();
    QTemporaryDir tmp;

    // ---- 1. tire history of 1,000 tires
    {
        QSqlQuery q(dm.conLocal);
        q.exec(QStringLiteral("select min(cod_pneu) from op_cadpneu"));
        q.next();
        const qlonglong first = q.value(0).toLongLong() + 20000;
        const QString a = QString::number(first), b = QString::number(first + 999);
        double runMs = 0;
        qint64 rows = 0;
        const auto sql = runWindow(1, {{"edtPneuInii", a}, {"edtPneuFim", b}}, tmp.filePath("h.fp"), &runMs, &rows);
        QElapsedTimer t;
        t.start();
        const qint64 fetched = plainFetch(dm.conLocal, sql.text(), sql.values());
        const double fetchMs = ms(t);
        std::printf("report 1, tires %s-%s: %lld events\n", qPrintable(a), qPrintable(b), rows);
        std::printf("  plain fetch of the same rows   %9.1f ms (%lld rows)\n", fetchMs, fetched);
        std::printf("  whole run to a prepared report %9.1f ms   ratio %.2f (goal <= 1.5)\n", runMs, runMs / fetchMs);
    }

    // ---- 2. tires per customer, invoiced mode, the whole year
    {
        QSqlQuery q(dm.conLocal);
        q.exec(
            QStringLiteral("select extract(year from max(dtentrada)) from op_entpneu where dtentrada < '2026-01-01'"));
        q.next();
        const int year = q.value(0).toInt();
        const QString ini = QStringLiteral("01/01/%1").arg(year), fim = QStringLiteral("31/12/%1").arg(year);
        double runMs = 0;
        qint64 rows = 0;
        const auto sql = runWindow(4, {{"edtDtEntIni", ini}, {"edtDtEntFim", fim}, {"grpFiltro", "3"}},
                                   tmp.filePath("c.fp"), &runMs, &rows);
        QElapsedTimer t;
        t.start();
        dbf::DbfConnection erp;
        erp.open(dm.vgbFirma);
        const QString erpSql = dbf::translateErpSql(QStringLiteral(
            "select CODCLI_FIC codigo_cli , p.codigo_fic , nf.dt_sai, p.medi_fic from sifichap p inner join sinf nf on "
            "p.no_nf = nf.codigo_nf and p.ser_no_nf = nf.serie_nf and p.no_nf is not null inner join sinfserv ser on "
            "ser.no_nf_reg = p.no_nf and ser.serie_nf = p.ser_no_nf where nf.nf_can<>'S' AND nf.dt_sai between ? and ? "
            "ORDER BY CODIGO_FIC"));
        const qint64 erpRows = plainFetch(erp.database(), erpSql, {QDate(year, 1, 1), QDate(year, 12, 31)});
        const qint64 fetched = plainFetch(dm.conLocal, sql.text(), sql.values());
        const double fetchMs = ms(t);
        std::printf("report 4, invoiced in %d: %lld tires kept\n", year, rows);
        std::printf("  plain fetch (ERP %lld rows, production %lld rows) %9.1f ms\n", erpRows, fetched, fetchMs);
        std::printf("  whole run to a prepared report %9.1f ms   ratio %.2f (goal <= 1.5)\n", runMs, runMs / fetchMs);
    }

    // ---- 3. the synchronisation of up to 5,000 refused tires
    {
        QSqlQuery q(dm.conLocal);
        q.exec(QStringLiteral("select first 5000 cod_pneu from op_cadpneu where operacao = 140 and exp_sai = 'S' "
                              "order by cod_pneu"));
        std::vector<qlonglong> tires;
        while (q.next())
            tires.push_back(q.value(0).toLongLong());
        const qlonglong lo = tires.front(), hi = tires.back();
        auto reset = [&] {
            QSqlQuery u(dm.conLocal);
            u.prepare(QStringLiteral("update op_cadpneu set no_nf = null, dtpro_fic = null where operacao = 140 "
                                     "and cod_pneu between ? and ?"));
            u.addBindValue(lo);
            u.addBindValue(hi);
            u.exec();
        };
        reset();
        dm.conDBFlocal.disconnect();
        dm.conDBFlocal.connect();
        shareddata::SincronizacaoNFsaida s;
        s.rejeitado = [](const QString &t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
        s.aposLinha = [] {};
        shareddata::FaixasSincronizacao f;
        f.pneus = std::make_pair(lo, hi);
        QElapsedTimer t;
        t.start();
        const auto r = s.executa(dm.conLocal, dm.conDBFlocal.database(), f);
        const double syncMs = ms(t);
        // The same updates as one plain batch: the values the pass wrote, in one transaction.
        std::vector<std::tuple<QVariant, QVariant, qlonglong>> values;
        QSqlQuery v(dm.conLocal);
        v.prepare(QStringLiteral("select no_nf, dtpro_fic, cod_pneu from op_cadpneu where operacao = 140 and "
                                 "no_nf is not null and cod_pneu between ? and ?"));
        v.addBindValue(lo);
        v.addBindValue(hi);
        v.exec();
        while (v.next())
            values.emplace_back(v.value(0), v.value(1), v.value(2).toLongLong());
        reset();
        t.restart();
        dm.conLocal.transaction();
        QSqlQuery up(dm.conLocal);
        up.prepare(shareddata::SincronizacaoNFsaida::sqlAtualizacao());
        for (const auto &[nf, dt, tire] : values) {
            up.bindValue(0, nf);
            up.bindValue(1, dt);
            up.bindValue(2, tire);
            up.exec();
        }
        dm.conLocal.commit();
        const double batchMs = ms(t);
        std::printf("report 9's synchronisation: %d refused tires pending, %d completed\n", r.pendentes, r.gravados);
        std::printf("  the same %zu updates as one plain batch %9.1f ms\n", values.size(), batchMs);
        std::printf("  synchronisation                   %9.1f ms   ratio %.2f (goal <= 2)\n", syncMs,
                    syncMs / batchMs);
    }
    return 0;
}
