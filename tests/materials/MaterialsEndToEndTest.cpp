// The material reports end to end: the real program in batch mode on the tiny sample plant,
// filters entered as a user would, the exported CSV read back and compared with the plant's
// databases, queried here on their own: the material cost per tire (38), the patches applied
// or billed (45) and the stock consumption recorded or computed (14). Money is compared in
// whole cents, computed here in integers from the stored decimals.

#include "TiresPlant.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace kavim::test;
using namespace kavim::test::tires;

namespace {

struct BatchOut {
    int exit = -1;
    QString err;
    std::vector<QStringList> rows; // the exported CSV's rows, every cell (trimmed)
};

// The program in batch mode writing `format` (csv by default) to a file of the plant's folder.
BatchOut run(const PlantFolder &plant, int number, const Sets &sets, const QString &format = QStringLiteral("csv"),
        QString *file = nullptr)
{
    BatchOut r;
    const QString out = QDir(plant.dir).filePath(QStringLiteral("mat%1.%2").arg(number).arg(format));
    QFile::remove(out);
    QStringList args{QString::number(number), QStringLiteral("--home"), plant.dir};
    for (const auto &s : sets)
        args << QStringLiteral("--set") << s.first + QLatin1Char('=') + s.second;
    args << QStringLiteral("--export") << format + QLatin1Char(':') + out;
    QProcess p;
    p.start(binaryDir() + QStringLiteral("/src/KavimRel"), args);
    if (!p.waitForFinished(240000))
        p.kill();
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    if (format == QLatin1String("csv"))
        for (QStringList row : readExportedCsv(out)) {
            for (QString &c : row)
                c = c.trimmed();
            r.rows.push_back(row);
        }
    if (file)
        *file = out;
    return r;
}

// Cents of a decimal text ("350.5", "-12", "7.255" cut to "7.25").
qint64 cents(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const bool negative = text.startsWith(u'-');
    QString t = negative ? text.mid(1) : text;
    const int dot = t.indexOf(u'.');
    QString whole = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    frac = (frac + QStringLiteral("00")).left(2);
    const qint64 v = whole.toLongLong() * 100 + frac.toLongLong();
    return negative ? -v : v;
}

// A value in cents as the report prints it with %2.2n ("1.234,50"); with `currency`, %2.2m.
QString money(qint64 c, bool currency = false)
{
    const bool negative = c < 0;
    const qint64 a = negative ? -c : c;
    QString whole = QString::number(a / 100);
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u'.');
    const QString s = whole + u',' + QString::number(a % 100).rightJustified(2, u'0');
    return (negative ? QStringLiteral("-") : QString()) + (currency ? QStringLiteral("R$ ") : QString()) + s;
}

// A value in cents as %2.2f prints it ("1234,50").
QString fixed2(qint64 c)
{
    return money(c).remove(u'.');
}

// The header row holding every caption, and the column of each caption.
std::map<QString, int> columnsOf(const std::vector<QStringList> &rows, const QStringList &captions, size_t *headerRow)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        std::map<QString, int> cols;
        for (const QString &c : captions) {
            const int k = int(rows[i].indexOf(c));
            if (k >= 0)
                cols[c] = k;
        }
        if (cols.size() == size_t(captions.size())) {
            *headerRow = i;
            return cols;
        }
    }
    return {};
}

bool isTire(const QString &cell)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{5,}$"));
    return digits.match(cell).hasMatch();
}

QString cell(const QStringList &row, int k)
{
    return k >= 0 && k < row.size() ? row[k] : QString();
}

bool anyCellIs(const std::vector<QStringList> &rows, const QString &text)
{
    for (const QStringList &row : rows)
        if (row.contains(text))
            return true;
    return false;
}

// ---------------------------------------------------------------- material cost per tire (38)

// What a tire that left production shows, computed here from the stored decimals.
struct TireCost {
    QString customer;
    QString premold;
    qint64 peso = 0;   // cents of a kilogram
    bool hasCost = false;
    qint64 banda = 0;  // cents
    qint64 tabela = 0; // cents
    bool billed = false;
    QString nf;
    QString nfDate; // yyyy-MM-dd
    qint64 venda = 0;
};

// Every tire that left production with a tread and a buffing: the tread of the latest buffing
// up to its current rework pass, its cost on the final examination's date, the table price,
// and the sale of its billed card.
std::map<QString, TireCost> expectedCosts(const PlantFolder &plant)
{
    std::map<QString, TireCost> out;
    // the buffings of each tire by pass
    std::map<QString, std::map<int, qint64>> perimeters; // tire -> pass -> perimeter (1/1000)
    for (const QStringList &r :
         production(plant, QStringLiteral("select cod_pneu, reprocesso, cast(perimetro * 1000 as bigint) from op_raspa")))
        perimeters[r[0]][r[1].toInt()] = r[2].toLongLong();
    const auto rows = production(
        plant,
        QStringLiteral(
            "select p.cod_pneu, p.reprocesso, e.cod_cli, p.cod_premold, cast(pm.pesobanda * 100000 as bigint),"
            " i.tab_cust, exf.data, cast(tp.preco_novo * 100 as bigint)"
            " from op_cadpneu p"
            " join op_entpneu e on e.cod_entrada = p.cod_entrada"
            " join clientes c on c.codigo_cli = e.cod_cli"
            " join siestpro s on s.codigo_pro = e.cod_repre"
            " join op_medida m on m.cod_medida = p.cod_medida"
            " join op_processo pr on pr.cod_processo = p.cod_processo"
            " join op_premold pm on pm.cod_premold = p.cod_premold"
            " join item i on i.coditem = pm.cod_prod"
            " left join op_examfim exf on exf.cod_pneu = p.cod_pneu and exf.reprocesso = p.reprocesso"
            " left join sitpcf tp on tp.codcad_tp = c.codtab_cli and tp.cod_med = p.cod_medida and tp.cod_des = "
            "p.cod_desenho"
            " where p.exp_sai = 'S'"));
    std::vector<QStringList> costs = production(
        plant, QStringLiteral("select cod_cus, data_ini, data_fim, cast(vr_custo * 10000 as bigint) from op_cust_prod"));
    for (const QStringList &r : rows) {
        const auto it = perimeters.find(r[0]);
        if (it == perimeters.end())
            continue;
        int pass = -1;
        for (const auto &[p, per] : it->second)
            if (p <= r[1].toInt())
                pass = p;
        if (pass < 0)
            continue;
        TireCost t;
        t.customer = r[2];
        t.premold = r[3];
        // weight per millimetre (1/100000) times perimeter (1/1000), cut to cents of a kilogram
        t.peso = r[4].toLongLong() * it->second[pass] / 1000000;
        for (const QStringList &c : costs)
            if (c[0] == r[5] && !r[6].isEmpty() && !c[2].isEmpty() && c[1] <= r[6] && r[6] <= c[2]) {
                t.hasCost = true;
                t.banda = c[3].toLongLong() * t.peso / 10000; // unit cost (1/10000) times cents, cut
            }
        t.tabela = r[7].isEmpty() ? 0 : r[7].toLongLong();
        out[r[0]] = t;
    }
    // the billed cards: the first card of each tire with a product invoice not cancelled
    for (const QStringList &r :
         erp(plant, QStringLiteral("select p.codigo_fic, p.no_nf, p.vrreca_fic, s.data_nf from sifichap p"
                                   " inner join sinf s on p.no_nf = s.codigo_nf and s.codcli_nf = p.codcli_fic and "
                                   "s.nf_can <> 'S' and s.serie_nf = p.ser_no_nf and p.no_nf is not null"
                                   " order by p.codigo_fic"))) {
        const auto t = out.find(QString::number(r[0].toLongLong()));
        if (t == out.end() || t->second.billed)
            continue;
        t->second.billed = true;
        t->second.nf = r[1];
        t->second.venda = qRound64(r[2].toDouble() * 100);
        t->second.nfDate = r[3];
    }
    return out;
}

class MaterialsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_plant = tinyPlant(&error);
        ASSERT_TRUE(error.isEmpty()) << "sample plant: " << error.toStdString();
    }
    PlantFolder m_plant;
};

const QStringList kCaptions38 = {QStringLiteral("Pneu"),        QStringLiteral("Peso"),
                                 QStringLiteral("Preço Venda"), QStringLiteral("Preço Banda"),
                                 QStringLiteral("Preço Tabela"), QStringLiteral("Nº NF"),
                                 QStringLiteral("Data Sai.")};

// The analytic view lists each tire that left production once, with its weight, tread cost,
// table price and billed sale exactly as computed from the stored decimals; the period keeps
// only the tires invoiced in it, an empty date keeps every tire; the totals are the exact sums.
TEST_F(MaterialsEndToEnd, MaterialCostPerTireMatchesTheStoredValues)
{
    const std::map<QString, TireCost> expected = expectedCosts(m_plant);
    ASSERT_GE(expected.size(), 5u) << "the sample plant has too few tires that left production";
    // the invoice dates of the billed tires, for a period that keeps some and drops others
    std::vector<QString> dates;
    for (const auto &[code, t] : expected)
        if (t.billed)
            dates.push_back(t.nfDate);
    ASSERT_GE(dates.size(), 3u) << "the sample ERP bills too few of these tires";
    std::sort(dates.begin(), dates.end());
    const QString from = dates[dates.size() / 3], to = dates[dates.size() * 2 / 3];
    auto br = [](const QString &iso) { return QDate::fromString(iso, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy")); };

    struct Case {
        const char *name;
        Sets sets;
        std::function<bool(const TireCost &)> keep;
    };
    const Case cases[] = {
        {"dates cleared: every tire", {{QStringLiteral("edtDtIni"), QString()}, {QStringLiteral("edtDtFim"), QString()}},
         [](const TireCost &) { return true; }},
        {"period: only tires invoiced in it",
         {{QStringLiteral("edtDtIni"), br(from)}, {QStringLiteral("edtDtFim"), br(to)}},
         [&](const TireCost &t) { return t.billed && t.nfDate >= from && t.nfDate <= to; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BatchOut r = run(m_plant, 38, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        size_t header = 0;
        const auto cols = columnsOf(r.rows, kCaptions38, &header);
        ASSERT_FALSE(cols.empty()) << "no header row with the captions";
        std::map<QString, int> seen;
        qint64 banda = 0, tabela = 0, venda = 0;
        for (size_t i = header + 1; i < r.rows.size(); ++i) {
            const QStringList &row = r.rows[i];
            const QString tire = cell(row, cols.at(QStringLiteral("Pneu")));
            if (!isTire(tire))
                continue;
            ++seen[tire];
            const auto e = expected.find(tire);
            ASSERT_NE(e, expected.end()) << "listed tire " << tire.toStdString() << " should not be there";
            const TireCost &t = e->second;
            EXPECT_EQ(cell(row, cols.at(QStringLiteral("Peso"))), money(t.peso)) << tire.toStdString();
            EXPECT_EQ(cell(row, cols.at(QStringLiteral("Preço Banda"))), t.hasCost ? money(t.banda) : QString())
                << tire.toStdString();
            EXPECT_EQ(cell(row, cols.at(QStringLiteral("Preço Tabela"))), money(t.tabela)) << tire.toStdString();
            EXPECT_EQ(cell(row, cols.at(QStringLiteral("Preço Venda"))), t.billed ? money(t.venda) : QString())
                << tire.toStdString();
            EXPECT_EQ(cell(row, cols.at(QStringLiteral("Nº NF"))), t.billed ? t.nf : QString()) << tire.toStdString();
            EXPECT_EQ(cell(row, cols.at(QStringLiteral("Data Sai."))), t.billed ? br(t.nfDate) : QString());
            banda += t.hasCost ? t.banda : 0;
            tabela += t.tabela;
            venda += t.billed ? t.venda : 0;
        }
        size_t kept = 0;
        for (const auto &[code, t] : expected)
            if (c.keep(t)) {
                ++kept;
                EXPECT_EQ(seen[code], 1) << "tire " << code.toStdString() << " listed " << seen[code] << " times";
            }
        EXPECT_EQ(seen.size(), kept);
        // the grand totals, exact to the cent
        EXPECT_TRUE(anyCellIs(r.rows, money(banda, true))) << money(banda, true).toStdString();
        EXPECT_TRUE(anyCellIs(r.rows, money(tabela, true))) << money(tabela, true).toStdString();
        EXPECT_TRUE(anyCellIs(r.rows, money(venda, true))) << money(venda, true).toStdString();
    }
}

// A reworked tire buffed in two passes is listed once, with the weight of its latest buffing;
// the synthetic view groups the same tires by tread; a filter that leaves no tire gives the
// window's message and no report.
TEST_F(MaterialsEndToEnd, MaterialCostReworkSyntheticAndNoRecords)
{
    const auto twice = production(m_plant, QStringLiteral("select r.cod_pneu from op_raspa r join op_cadpneu p on "
                                                          "p.cod_pneu = r.cod_pneu and p.exp_sai = 'S'"
                                                          " group by r.cod_pneu having count(*) > 1"));
    ASSERT_FALSE(twice.empty()) << "the sample plant has no tire buffed in two passes that left production";
    const std::map<QString, TireCost> expected = expectedCosts(m_plant);
    const QString tire = twice.front()[0];
    ASSERT_TRUE(expected.count(tire));
    {
        const BatchOut r = run(m_plant, 38,
                          {{QStringLiteral("edtDtIni"), QString()}, {QStringLiteral("edtDtFim"), QString()},
                           {QStringLiteral("edtPneuIni"), tire}, {QStringLiteral("edtPneuFim"), tire}});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        size_t header = 0;
        const auto cols = columnsOf(r.rows, kCaptions38, &header);
        ASSERT_FALSE(cols.empty());
        int rows = 0;
        for (const QStringList &row : r.rows)
            if (cell(row, cols.at(QStringLiteral("Pneu"))) == tire) {
                ++rows;
                EXPECT_EQ(cell(row, cols.at(QStringLiteral("Peso"))), money(expected.at(tire).peso));
            }
        EXPECT_EQ(rows, 1);
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Total de Pneus: 1")));
    }
    {
        // synthetic: per tread, the count of tires and the total weight
        const BatchOut r = run(m_plant, 38,
                          {{QStringLiteral("edtDtIni"), QString()}, {QStringLiteral("edtDtFim"), QString()},
                           {QStringLiteral("gRadio1"), QStringLiteral("1")}});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        std::map<QString, std::pair<int, qint64>> perTread;
        for (const auto &[code, t] : expected) {
            ++perTread[t.premold].first;
            perTread[t.premold].second += t.peso;
        }
        for (const auto &[premold, v] : perTread) {
            bool found = false;
            for (size_t i = 0; i < r.rows.size() && !found; ++i)
                if (!r.rows[i].isEmpty() && r.rows[i][0].startsWith(QStringLiteral("Pré-moldado: %1 - ").arg(premold)))
                    for (size_t k = i + 1; k < r.rows.size() && !found; ++k) {
                        const QStringList &row = r.rows[k];
                        const int n = int(row.indexOf(QString::number(v.first)));
                        found = n >= 0 && row.contains(fixed2(v.second));
                    }
            EXPECT_TRUE(found) << "tread " << premold.toStdString() << ": " << v.first << " tires, weight "
                               << money(v.second).toStdString();
        }
    }
    {
        const BatchOut r = run(m_plant, 38, {{QStringLiteral("edtCidade"), QStringLiteral("Cidade que não existe")}});
        EXPECT_EQ(r.exit, 3);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Nenhum registro encontrado!"))) << r.err.toStdString();
    }
}

// An error while the rows are completed (here the ERP's invoice file is missing) ends the run
// with the message about the treads' and perimeters' values followed by the error, no report.
TEST_F(MaterialsEndToEnd, MaterialCostErrorShowsTheValuesMessage)
{
    ScratchDir scratch;
    QString error;
    const PlantFolder copy = copyOfTinyPlant(scratch, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(QFile::remove(QDir(copy.erp()).filePath(QStringLiteral("SINF.DBF"))));
    const BatchOut r = run(copy, 38, {{QStringLiteral("edtDtIni"), QString()}, {QStringLiteral("edtDtFim"), QString()}});
    EXPECT_EQ(r.exit, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("SINF"))) << r.err.toStdString();
    // batch mode writes the message window's four lines on one line
    EXPECT_TRUE(r.err.contains(QStringLiteral("Kavim: Alguns dos valores nos cadastros dos pré-moldados, ou valores "
                                              "lançados no perimetro dos pneus podem estar fora do valor aceitavel, "
                                              "favor verificá-los! Erro: ")))
        << r.err.toStdString();
}

// The spreadsheet of the material cost as LibreOffice reads it: the money columns of the
// tires are numbers shown with two decimals (en-US: "255.37", "264.00"; a text would keep
// its comma), equal to the computed cents.
TEST_F(MaterialsEndToEnd, MaterialCostSpreadsheetHoldsMoneyAsNumbers)
{
    KAVIM_REQUIRE_TOOL(!libreOfficeProgram().isEmpty(), "LibreOffice (soffice): scripts/setup installs it");
    const std::map<QString, TireCost> expected = expectedCosts(m_plant);
    QString xlsx;
    const BatchOut r = run(m_plant, 38, {{QStringLiteral("edtDtIni"), QString()}, {QStringLiteral("edtDtFim"), QString()}},
                           QStringLiteral("xlsx"), &xlsx);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    ScratchDir dir;
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    // values as shown, in LibreOffice's own (en-US) notation
    const QString csv = QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,false,true,true");
    QString why;
    ASSERT_TRUE(libreOfficeConvert(dir.file(QStringLiteral("profile")), {xlsx}, csv, out, QString(), &why))
        << why.toStdString();
    QFile f(QDir(out).filePath(QFileInfo(xlsx).completeBaseName() + QStringLiteral(".csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::vector<QStringList> rows = parseCsv(QString::fromUtf8(f.readAll()), u';');
    size_t header = 0;
    const auto cols = columnsOf(rows, kCaptions38, &header);
    ASSERT_FALSE(cols.empty());
    auto shown = [](qint64 c) { return QString::number(c / 100) + u'.' + QString::number(c % 100).rightJustified(2, u'0'); };
    int tires = 0;
    for (const QStringList &row : rows) {
        const QString tire = cell(row, cols.at(QStringLiteral("Pneu")));
        if (!isTire(tire) || !expected.count(tire))
            continue;
        ++tires;
        const TireCost &t = expected.at(tire);
        EXPECT_EQ(cell(row, cols.at(QStringLiteral("Preço Tabela"))), shown(t.tabela)) << tire.toStdString();
        if (t.hasCost) {
            EXPECT_EQ(cell(row, cols.at(QStringLiteral("Preço Banda"))), shown(t.banda)) << tire.toStdString();
        }
        if (t.billed) {
            EXPECT_EQ(cell(row, cols.at(QStringLiteral("Preço Venda"))), shown(t.venda)) << tire.toStdString();
        }
        EXPECT_EQ(cell(row, cols.at(QStringLiteral("Peso"))), shown(t.peso)) << tire.toStdString();
    }
    EXPECT_EQ(size_t(tires), expected.size());
}

// ---------------------------------------------------------------- patches (45)

// The patch rows of a report: item code -> the row's non-empty cells.
std::map<QString, QStringList> itemRows(const BatchOut &r)
{
    static const QRegularExpression code(QStringLiteral("^\\d{1,5}$"));
    std::map<QString, QStringList> out;
    for (const QStringList &row : r.rows) {
        QStringList cells;
        for (const QString &c : row)
            if (!c.isEmpty())
                cells << c;
        if (cells.size() >= 3 && code.match(cells[0]).hasMatch())
            out[cells[0]] = cells;
    }
    return out;
}

// Patches applied: per item, the quantities of the five slots of the applications in the
// period (only records whose first slot holds a patch, as the plant's report reads them).
std::map<QString, qint64> appliedPatches(const PlantFolder &plant, const QString &from, const QString &to)
{
    std::map<QString, qint64> out;
    const auto rows = production(
        plant, QStringLiteral("select ap.data, ap.cod_manc1, ap.qtd_manc1, ap.cod_manc2, ap.qtd_manc2, ap.cod_manc3, "
                              "ap.qtd_manc3, ap.cod_manc4, ap.qtd_manc4, ap.cod_manc5, ap.qtd_manc5 from op_aplimanc ap"
                              " join op_cadpneu cp on cp.cod_pneu = ap.cod_pneu"
                              " join op_entpneu ep on ep.cod_entrada = cp.cod_entrada"
                              " join clientes c on c.codigo_cli = ep.cod_cli"
                              " join siestpro s on s.codigo_pro = ep.cod_repre"));
    for (const QStringList &r : rows) {
        if (r[1].isEmpty() || (!from.isEmpty() && (r[0] < from || r[0] > to)))
            continue;
        for (int n = 0; n < 5; ++n)
            if (!r[1 + 2 * n].isEmpty())
                out[r[1 + 2 * n]] += r[2 + 2 * n].toLongLong();
    }
    return out;
}

struct Billed {
    qint64 qtd = 0;
    qint64 total = 0; // cents
};

// Patches billed: per item, the six repair slots of the cards with a product invoice in the
// period, each slot's quantity and its own value; `tire` keeps one card only.
std::map<QString, Billed> billedPatches(const PlantFolder &plant, const QString &from, const QString &to,
                                        const QString &tire = QString())
{
    std::map<QString, Billed> out;
    QString cols;
    for (int n = 1; n <= 6; ++n)
        cols += QStringLiteral(", trim(p.manc%1_fic), p.qtdm%1_fic, p.vrm%1_fic").arg(n);
    const auto rows = erp(plant, QStringLiteral("select s.data_nf, p.codigo_fic%1 from sifichap p"
                                                " join clientes c on c.codigo_cli = p.codcli_fic"
                                                " join siestpro e on e.codigo_pro = c.promot_cli"
                                                " join sinf s on s.codigo_nf = p.no_nf and s.serie_nf = p.ser_no_nf")
                                     .arg(cols));
    for (const QStringList &r : rows) {
        if (!from.isEmpty() && (r[0] < from || r[0] > to))
            continue;
        if (!tire.isEmpty() && r[1].toLongLong() != tire.toLongLong())
            continue;
        for (int n = 0; n < 6; ++n) {
            const QString item = r[2 + 3 * n];
            if (item.isEmpty())
                continue;
            Billed &b = out[item];
            b.qtd += r[3 + 3 * n].toLongLong();
            b.total += r[3 + 3 * n].toLongLong() * cents(r[4 + 3 * n]);
        }
    }
    return out;
}

TEST_F(MaterialsEndToEnd, PatchesAppliedAndBilled)
{
    const auto dates = production(m_plant, QStringLiteral("select min(data), max(data) from op_aplimanc"));
    ASSERT_FALSE(dates.empty());
    const QString first = dates[0][0], last = dates[0][1];
    const QString middle = QDate::fromString(first, Qt::ISODate)
                               .addDays(QDate::fromString(first, Qt::ISODate).daysTo(QDate::fromString(last, Qt::ISODate)) / 2)
                               .toString(Qt::ISODate);
    auto br = [](const QString &iso) { return QDate::fromString(iso, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy")); };

    // applied: the whole time and the first half
    for (const auto &[from, to] : {std::pair{first, last}, std::pair{first, middle}}) {
        SCOPED_TRACE(to.toStdString());
        const auto expected = appliedPatches(m_plant, from, to);
        ASSERT_FALSE(expected.empty());
        const BatchOut r = run(m_plant, 45, {{QStringLiteral("edtDATAINI"), br(from)}, {QStringLiteral("edtDATAFIM"), br(to)}});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        const auto rows = itemRows(r);
        qint64 total = 0;
        for (const auto &[item, qtd] : expected) {
            const QString code = item.trimmed();
            ASSERT_TRUE(rows.count(code)) << "item " << code.toStdString();
            EXPECT_EQ(rows.at(code).last(), QString::number(qtd)) << code.toStdString();
            total += qtd;
        }
        EXPECT_EQ(rows.size(), expected.size());
        EXPECT_TRUE(anyCellIs(r.rows, QString::number(total)));
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Relatório de Manchões Utilizados por pneu")));
    }

    // billed: every invoice date, then one tire's card alone (its number written with 7 digits)
    const auto billed = billedPatches(m_plant, QString(), QString());
    ASSERT_FALSE(billed.empty()) << "the sample ERP bills no patch";
    QString tire;
    for (const QStringList &r : erp(m_plant, QStringLiteral("select p.codigo_fic from sifichap p join sinf s on "
                                                            "s.codigo_nf = p.no_nf and s.serie_nf = p.ser_no_nf"
                                                            " where trim(p.manc2_fic) <> '' order by p.codigo_fic")))
        tire = QString::number(r[0].toLongLong());
    ASSERT_FALSE(tire.isEmpty()) << "no billed card with two patches";
    struct Case {
        const char *name;
        Sets sets;
        std::map<QString, Billed> expected;
    };
    const Case cases[] = {
        {"all", {{QStringLiteral("rgRadiocxrdgrp1"), QStringLiteral("1")}, {QStringLiteral("edtDATAINI"), QStringLiteral("01/01/2000")},
                 {QStringLiteral("edtDATAFIM"), QStringLiteral("31/12/2099")}}, billed},
        {"one tire", {{QStringLiteral("rgRadiocxrdgrp1"), QStringLiteral("1")}, {QStringLiteral("edtDATAINI"), QStringLiteral("01/01/2000")},
                      {QStringLiteral("edtDATAFIM"), QStringLiteral("31/12/2099")}, {QStringLiteral("edtPneuIni"), tire},
                      {QStringLiteral("edtPneuFim"), tire}}, billedPatches(m_plant, QString(), QString(), tire)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BatchOut r = run(m_plant, 45, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        const auto rows = itemRows(r);
        qint64 qtd = 0, total = 0;
        for (const auto &[item, b] : c.expected) {
            const QString code = item.trimmed();
            ASSERT_TRUE(rows.count(code)) << "item " << code.toStdString();
            const QStringList &row = rows.at(code);
            const qint64 unit = b.qtd ? b.total / b.qtd : 0; // cut to cents
            ASSERT_GE(row.size(), 5);
            EXPECT_EQ(row[row.size() - 3], QString::number(b.qtd)) << code.toStdString();
            EXPECT_EQ(row[row.size() - 2], fixed2(unit)) << code.toStdString();
            EXPECT_EQ(row[row.size() - 1], fixed2(unit * b.qtd)) << code.toStdString();
            qtd += b.qtd;
            total += b.total;
        }
        EXPECT_EQ(rows.size(), c.expected.size());
        EXPECT_TRUE(anyCellIs(r.rows, money(total, true))) << money(total, true).toStdString();
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Relatório de Manchões Utilizados / Faturado")));
    }

    // no patch in the period: the simple message, no report
    const BatchOut none = run(m_plant, 45, {{QStringLiteral("edtDATAINI"), QStringLiteral("01/01/2001")},
                                       {QStringLiteral("edtDATAFIM"), QStringLiteral("31/01/2001")}});
    EXPECT_EQ(none.exit, 3);
    EXPECT_TRUE(none.err.contains(QStringLiteral("Nenhum Arquivo Encontrado"))) << none.err.toStdString();
}

// ---------------------------------------------------------------- stock consumption (14)

// The consumption rows and quantity (1/100000000) of an item at one weight per unit.
struct Consumption {
    int tires = 0;
    qint64 qty = 0;
};

// A decimal text in units of 10^-scale ("0.00390", 5 -> 390).
qint64 scaled(const QString &text, int scale)
{
    if (text.isEmpty())
        return 0;
    const int dot = text.indexOf(u'.');
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString frac = ((dot < 0 ? QString() : text.mid(dot + 1)) + QString(scale, u'0')).left(scale);
    qint64 f = 1;
    for (int i = 0; i < scale; ++i)
        f *= 10;
    return whole.toLongLong() * f + frac.toLongLong();
}

// A quantity of 8 decimals as the report prints it with %2.2n (rounded half up).
QString quantity8(qint64 q)
{
    return money((q + 500000) / 1000000);
}

// The computed consumption per item: the tread of each covering, the accessory named at it,
// the bonding gum, each with the perimeter of the latest buffing up to the record's pass, and
// the patches on their stock product.
std::map<QString, Consumption> computedConsumption(const PlantFolder &plant)
{
    std::map<QString, std::map<int, std::pair<qint64, QString>>> buffings; // tire -> pass -> (perimeter, premold)
    for (const QStringList &r : production(plant, QStringLiteral("select cod_pneu, reprocesso, perimetro, cod_premold "
                                                                 "from op_raspa")))
        buffings[r[0]][r[1].toInt()] = {scaled(r[2], 3), r[3]};
    std::map<QString, std::pair<QString, qint64>> premolds; // premold -> (item, weight 1/100000)
    for (const QStringList &r : production(plant, QStringLiteral("select cod_premold, trim(cod_prod), pesobanda from "
                                                                 "op_premold")))
        premolds[r[0]] = {r[1], scaled(r[2], 5)};
    std::map<QString, std::pair<QString, qint64>> accessories;
    for (const QStringList &r : production(plant, QStringLiteral("select cod_aces, trim(cod_item), pesometro from "
                                                                 "op_acessorios where cod_item is not null")))
        accessories[r[0]] = {r[1], scaled(r[2], 5)};
    std::map<QString, QString> stockOf; // patch item -> its stock product
    for (const QStringList &r :
         production(plant, QStringLiteral("select coditem, trim(prodag_itm) from item where prodag_itm is not null")))
        stockOf[r[0]] = r[1];
    std::map<QString, Consumption> out;
    auto perimeterOf = [&](const QString &tire, int pass, QString *premold) -> qint64 {
        const auto it = buffings.find(tire);
        if (it == buffings.end())
            return -1;
        int best = -1;
        for (const auto &[p, v] : it->second)
            if (p <= pass)
                best = p;
        if (best < 0)
            return -1;
        *premold = it->second[best].second;
        return it->second[best].first;
    };
    // key: item "|" weight per unit with 5 decimals, as the detailed page prints it
    auto add = [&](const QString &item, qint64 weight, qint64 qty) {
        const QString key = item + u'|' + QString::number(weight / 100000) + u',' +
                            QString::number(weight % 100000).rightJustified(5, u'0');
        ++out[key].tires;
        out[key].qty += qty;
    };
    for (const char *table : {"op_cobertura", "op_aplic_lig"}) {
        const bool gum = QLatin1String(table) == QLatin1String("op_aplic_lig");
        for (const QStringList &r : production(
                 plant, QStringLiteral("select cod_pneu, reprocesso, cod_ligacao from %1").arg(QLatin1String(table)))) {
            QString premold;
            const qint64 perimeter = perimeterOf(r[0], r[1].toInt(), &premold);
            if (perimeter < 0)
                continue;
            if (!gum && premolds.count(premold) && premolds[premold].second < 99999LL * 100000)
                add(premolds[premold].first, premolds[premold].second,
                    premolds[premold].second * perimeter); // 5 + 3 decimals
            if (accessories.count(r[2]))
                add(accessories[r[2]].first, accessories[r[2]].second,
                    accessories[r[2]].second * perimeter / (gum ? 1000 : 1));
        }
    }
    for (const QStringList &r : production(plant, QStringLiteral("select cod_manc1, qtd_manc1, cod_manc2, qtd_manc2, "
                                                                 "cod_manc3, qtd_manc3, cod_manc4, qtd_manc4, cod_manc5, "
                                                                 "qtd_manc5 from op_aplimanc"))) {
        for (int n = 0; n < 5; ++n)
            if (stockOf.count(r[2 * n]))
                add(stockOf[r[2 * n]], 0, r[2 * n + 1].toLongLong() * 100000000);
    }
    return out;
}

// The rows of report 14: trimmed item code (and, on the detailed page, "|" and the weight per
// unit as printed) -> the row's non-empty cells.
std::map<QString, QStringList> stockRows(const BatchOut &r, bool detailed = false)
{
    static const QRegularExpression lead(QStringLiteral("^(\\d{1,5})( - .*)?$"));
    static const QRegularExpression weight(QStringLiteral("^\\d+,\\d{5}$"));
    std::map<QString, QStringList> out;
    for (const QStringList &row : r.rows) {
        QStringList cells;
        for (const QString &c : row)
            if (!c.isEmpty())
                cells << c;
        if (cells.size() < 4)
            continue;
        const auto m = lead.match(cells[0]);
        if (!m.hasMatch())
            continue;
        QString key = m.captured(1);
        if (detailed)
            for (const QString &c : cells)
                if (weight.match(c).hasMatch())
                    key += u'|' + c;
        out[key] = cells;
    }
    return out;
}

// Recorded write-offs: all, effective and pending ones per item, quantities and tire counts
// as the table holds them; the cost is the average cost times the quantity.
TEST_F(MaterialsEndToEnd, StockWriteOffsRecorded)
{
    struct Case {
        const char *name;
        const char *item;      // radioMostraBaixa
        const char *condition; // on op_movimcf
    };
    const Case cases[] = {{"all", "0", "1=1"}, {"effective", "1", "m.efetuado = 'S'"}, {"pending", "2", "m.efetuado = 'N'"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = production(
            m_plant, QStringLiteral("select trim(m.coditem_mov), m.custmedio, count(*), sum(m.qtd) from op_movimcf m"
                                    " join item i on i.coditem = m.coditem_mov join op_cadpneu p on p.cod_pneu = m.cod_pneu"
                                    " where %1 group by m.coditem_mov, m.custmedio")
                         .arg(QLatin1String(c.condition)));
        ASSERT_FALSE(expected.empty());
        const BatchOut r = run(m_plant, 14,
                          {{QStringLiteral("radioOrigem"), QStringLiteral("0")},
                           {QStringLiteral("radioMostraBaixa"), QLatin1String(c.item)},
                           {QStringLiteral("edtDataIni"), QStringLiteral("01/01/2000")},
                           {QStringLiteral("edtDataFim"), QStringLiteral("31/12/2099")}});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        const auto rows = stockRows(r);
        std::set<QString> items;
        for (const QStringList &e : expected) {
            items.insert(e[0]);
            const auto it = rows.find(e[0]);
            ASSERT_NE(it, rows.end()) << "item " << e[0].toStdString();
            const QStringList &row = it->second;
            const qint64 qty = scaled(e[3], 4), cost = scaled(e[1], 4);
            // cells: code, description, cost, tires, quantity, unit
            EXPECT_TRUE(row.contains(money((qty * cost + 500000) / 1000000))) << row.join(u'|').toStdString();
            EXPECT_TRUE(row.contains(e[2])) << row.join(u'|').toStdString();
            EXPECT_TRUE(row.contains(money((qty + 50) / 100))) << row.join(u'|').toStdString();
        }
        EXPECT_EQ(rows.size(), items.size());
    }
}

// Computed consumption: per item the quantity and the count of consumption rows, each
// covering and bonding gum with the buffing of its own pass; with the stock switch off the
// origin is hidden and the computed consumption is what the report shows.
TEST_F(MaterialsEndToEnd, StockConsumptionComputed)
{
    const auto expected = computedConsumption(m_plant);
    ASSERT_FALSE(expected.empty());
    const BatchOut r = run(m_plant, 14,
                      {{QStringLiteral("radioOrigem"), QStringLiteral("1")},
                       {QStringLiteral("radioModeloRelatorio"), QStringLiteral("1")},
                       {QStringLiteral("edtDataIni"), QStringLiteral("01/01/2000")},
                       {QStringLiteral("edtDataFim"), QStringLiteral("31/12/2099")}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // the detailed page: a row per item and weight per unit
    const auto rows = stockRows(r, true);
    EXPECT_EQ(rows.size(), expected.size());
    for (const auto &[key, c] : expected) {
        const QString code = key;
        const auto it = rows.find(code);
        ASSERT_NE(it, rows.end()) << "item " << code.toStdString();
        EXPECT_TRUE(it->second.contains(QString::number(c.tires))) << code.toStdString() << ": "
                                                                   << it->second.join(u'|').toStdString();
        EXPECT_TRUE(it->second.contains(quantity8(c.qty))) << code.toStdString() << " expects "
                                                           << quantity8(c.qty).toStdString() << ": "
                                                           << it->second.join(u'|').toStdString();
    }

    // an item range: the items typed are completed to the product code and only they stay
    const BatchOut some = run(m_plant, 14,
                              {{QStringLiteral("radioModeloRelatorio"), QStringLiteral("1")},
                               {QStringLiteral("edtDataIni"), QStringLiteral("01/01/2000")},
                               {QStringLiteral("edtDataFim"), QStringLiteral("31/12/2099")},
                               {QStringLiteral("edtITMIni"), QStringLiteral("101")},
                               {QStringLiteral("edtITMFim"), QStringLiteral("103")}});
    ASSERT_EQ(some.exit, 0) << some.err.toStdString();
    std::map<QString, QStringList> inRange;
    for (const auto &[key, row] : rows)
        if (key.section(u'|', 0, 0).size() == 3 && key.section(u'|', 0, 0) <= QStringLiteral("103"))
            inRange[key] = row;
    ASSERT_FALSE(inRange.empty());
    EXPECT_EQ(stockRows(some, true), inRange);

    // the plant without stock write-offs: the same computed report, whatever the origin says
    ScratchDir scratch;
    QString error;
    const PlantFolder copy = copyOfTinyPlant(scratch, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(execute(copy, {QStringLiteral("update op_param set baixa_estoq = 'N'")}));
    const BatchOut off = run(copy, 14,
                        {{QStringLiteral("radioModeloRelatorio"), QStringLiteral("1")},
                         {QStringLiteral("edtDataIni"), QStringLiteral("01/01/2000")},
                         {QStringLiteral("edtDataFim"), QStringLiteral("31/12/2099")}});
    ASSERT_EQ(off.exit, 0) << off.err.toStdString();
    EXPECT_EQ(stockRows(off, true), rows);

    // nothing in the period: the warning, no report
    const BatchOut none = run(m_plant, 14, {{QStringLiteral("edtDataIni"), QStringLiteral("01/01/2001")},
                                       {QStringLiteral("edtDataFim"), QStringLiteral("31/01/2001")}});
    EXPECT_EQ(none.exit, 3);
    EXPECT_TRUE(none.err.contains(QStringLiteral("Nenhum Registro Encontrado!"))) << none.err.toStdString();
}

} // namespace
