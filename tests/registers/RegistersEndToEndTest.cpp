// The master-data listings end to end: the real program in batch mode on the tiny sample
// plant, filters entered as a user would, the exported CSV read back and compared with
// what the database holds (queried here independently of the windows' SQL).

#include "RegisterPlant.h"
#include "TestSupport.h"

#include "platform/report/ClientDataset.h"
#include "platform/report/Prepared.h"
#include "platform/report/Report.h"
#include "framework/reportwindow/ReportWindow.h"
#include "reports/Registry.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The day the plant is generated for and the programs started here take for today.
const QDate kHoje(2026, 3, 18);

// All callers go through this function, so the variable is set before the plant exists and before
// any program starts. Seed 7 gives a different plant from any other seed, and registerPlant
// returns the same object on each call.
kavim::test::RegisterPlant &plant()
{
    // A function-local static runs qputenv only on the first call, and its value is kept only to
    // force that single run. Every process started afterwards inherits KAVIM_TODAY=2026-03-18.
    static const bool pinned =
        qputenv("KAVIM_TODAY", kHoje.toString(Qt::ISODate).toUtf8()); // for every program started here
    Q_UNUSED(pinned);
    return kavim::test::registerPlant(7, kHoje);
}

using Result = kavim::test::BatchRun;

// Each listing number exports to its own saidaN.csv in the plant folder, so a later run of the
// same number replaces the earlier file.
Result runBatch(int number, const QList<QPair<QString, QString>> &sets)
{
    return kavim::test::runBatchToCsv({QString::number(number)}, plant().dir.path(), sets,
                                      QDir(plant().dir.path()).filePath(QStringLiteral("saida%1.csv").arg(number)),
                                      120000);
}

// Rows of an independent query, each row's non-empty values as text (the export drops
// empty cells too).
std::vector<QStringList> rowsOf(const QString &sql)
{
    // The expected rows come from SQL run directly on the plant's database, so the window's own
    // queries play no part in the expectation.
    kavim::test::DbConnection con(QDir(plant().dir.path()).filePath(QStringLiteral("PRODUCAO.FDB")));
    std::vector<QStringList> out;
    QSqlQuery q(con.db());
    // A failed query adds a test failure and returns no rows. For detail queries, the caller's
    // non-empty check then fails as well.
    if (!q.exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return out;
    }
    while (q.next()) {
        QStringList row;
        // Values are trimmed before the empty check, so a row (3, '  ', 'X') becomes ["3", "X"],
        // which is the shape the export gives.
        for (int i = 0; i < q.record().count(); ++i)
            if (const QString v = q.value(i).toString().trimmed(); !v.isEmpty())
                row << v;
        out.push_back(row);
    }
    return out;
}

// One listing run: the filters passed with --set, how the exported rows split into page furniture,
// group headers and detail, and the two queries that give the group and detail cells.
struct Case {
    const char *what;
    // The listing number, passed as the program's first argument.
    int number;
    QList<QPair<QString, QString>> sets;
    QStringList pageHeader; // cells of page-header rows (dropped): equal, or a prefix ending in a colon
    QString groupPrefix;    // first cell of a group header row ("" = no groups)
    QString expectedGroups; // query: one row per expected group header, cells in order
    QString expectedDetail; // query: one row per expected detail record, cells in order
    bool ordered;           // detail rows in this order (else compared as multisets of cells)
};

} // namespace

// Every test here needs the shared plant, so a plant error fails the test in SetUp and the test
// body does not run.
class RegistersEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!plant().error.isEmpty())
            GTEST_FAIL() << "sample plant: " << plant().error.toStdString();
    }
};

TEST_F(RegistersEndToEnd, ExportedRowsAndGroupHeadersMatchTheDatabase)
{
    // First and last day of the plant's month as SQL date literals for the case-20 queries, which
    // send no dates. For 2026-03-18, ini is 2026-03-01, and fim is 2026-04-01 minus one day, which
    // is 2026-03-31.
    const QDate hoje = kHoje;
    const QString ini = QDate(hoje.year(), hoje.month(), 1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString fim =
        QDate(hoje.year(), hoje.month(), 1).addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // Entries ending in a colon match any cell that starts with them, so "Data:" also matches a
    // cell holding the printed date after the label.
    const QStringList std17{"Relatório de Autoclaves", "Empresa:", "Data:", "Página:", "Num Passada inicial"};
    // Each query concatenates with || the columns that the report prints in a single cell. For
    // case 48, the union orders each flow as follows: every operation to perform (vv 0), then the
    // operations it verifies, and last a k 2 row that counts the distinct operations to perform.
    // Because that case is ordered, this sort order must match the printed order.
    const Case cases[] = {
        {"autoclave 1 to 1 (the tiny plant has one; a code that does not exist is refused)",
         17,
         {{"edtini", "1"}, {"edtfim", "1"}},
         std17,
         {},
         {},
         "select cod_autoclave || ' - ' || desc_autoclave, numpasini, numpasatual, qtd_pneu from op_autoclave "
         "where cod_autoclave between 1 and 1 order by cod_autoclave",
         true},
        {"rubber types, no filter",
         18,
         {},
         {"Relatório de Tipo de Borracha", "Empresa:", "Data:", "Página:", "Borracha"},
         {},
         {},
         "select cod_borra || ' -', desc_borra from op_tpborra",
         false},
        {"designs with only the rubber filter",
         19,
         {{"edtborini", "2"}, {"edtbofim", "2"}},
         {"Relatório de Desenho De Pneus", "Empresa:", "Data:", "Página:", "Desenho"},
         "Cod. Borracha:",
         "select 'Cod. Borracha: ' || cod_borra, 'Desc. Borracha: ' || desc_borra from op_tpborra where cod_borra = 2",
         "select cod_desenho, desc_desenho from op_desenho where cod_tpborra = 2",
         false},
        {"tire entries of the current month (window unchanged)",
         20,
         {},
         {"Relatorio de Entrada de Pneu", "Empresa:", "Data:", "Pagina:", "Periodo:", "Nº Coleta"},
         "Codigo:",
         QStringLiteral(
             "select 'Codigo: ' || c.codigo_cli, 'Cliente: ' || c.nome_cli, 'Data Entrada: ' || "
             "lpad(extract(day from min(e.data)), 2, '0') || '/' || lpad(extract(month from min(e.data)), 2, '0') || "
             "'/' || "
             "extract(year from min(e.data)) "
             "from clientes c join op_entpneu e on e.cod_cli = c.codigo_cli join op_cadpneu p on p.cod_entrada = "
             "e.cod_entrada "
             "join siestpro r on r.codigo_pro = e.cod_repre join vendedor v on v.codigo_ven = e.cod_vendedor "
             "join op_processo o on o.cod_processo = p.cod_processo "
             "where e.data between '%1' and '%2' group by c.codigo_cli, c.nome_cli order by c.codigo_cli")
             .arg(ini, fim),
         QStringLiteral(
             "select p.numcoleta, p.cod_entrada, p.cod_pneu, o.desc_processo, v.nome_ven, r.nome_pro "
             "from clientes c join op_entpneu e on e.cod_cli = c.codigo_cli join op_cadpneu p on p.cod_entrada = "
             "e.cod_entrada "
             "join siestpro r on r.codigo_pro = e.cod_repre join vendedor v on v.codigo_ven = e.cod_vendedor "
             "join op_processo o on o.cod_processo = p.cod_processo "
             "where e.data between '%1' and '%2' order by c.codigo_cli, p.numcoleta")
             .arg(ini, fim),
         false},
        {"models with only the maker filter",
         22,
         {{"edtfabini", "2"}, {"edtfabfim", "3"}},
         {"Relatório de Modelo Cadastradro", "Empresa:", "Data:", "Página:", "Modelo"},
         "Codigo Fabricante:",
         "select 'Codigo Fabricante: ' || cod_fabric || '  Fabricante: ' || nome_fabric from op_fabricante "
         "where cod_fabric between 2 and 3 order by cod_fabric",
         "select cod_modelo || ' -  ' || desc_modelo from op_modelo where cod_fabricante between 2 and 3",
         false},
        {"buffing machines",
         23,
         {},
         {"Nome de Máquinas de Raspas", "Empresa:", "Data:", "Página:", "Máquina Raspa"},
         {},
         {},
         "select cod_maq || ' -', desc_maq from op_maqraspa",
         false},
        {"pre-molded treads by product codes with leading zeros",
         24,
         {{"edtprodini", "00201"}, {"edtprodfim", "00202"}},
         {"Relatório de Pré-Moldados", "Empresa:", "Data:", "Página:", "Num Rolo:", "Item:", "Larg. Banda:", "Medida"},
         "Pre Moldado:",
         "select 'Pre Moldado: ' || p.cod_premold || ' - ' || p.desc_premold, 'Desenho: ' || d.desc_desenho "
         "from op_premold p join op_desenho d on d.cod_desenho = p.cod_des "
         "where p.cod_prod between '00201' and '00202' order by p.cod_premold",
         "select m.cod_medida || ' -  ' || m.desc_medida from op_premold p join op_prexmed x on x.cod_pre = "
         "p.cod_premold "
         "join op_medida m on m.cod_medida = x.cod_med where p.cod_prod between '00201' and '00202'",
         false},
        {"one tire type (final copied from initial)",
         26,
         {{"edtini", "2"}},
         {"Relatório de Tipo de Pneus", "Empresa:", "Data:", "Página:", "Código"},
         {},
         {},
         "select cod_tp, desc_tp from op_tppneu where cod_tp = 2",
         true},
        {"flows count the operations to perform",
         48,
         {},
         {"Relatório de Fluxos Cadastrados", "Empresa :", "Data:", "Página:", "Verifica Tempo de Cola",
          "Operação a realizar"},
         "Fluxo:",
         "select 'Fluxo: ' || cod_fluxo || ' - ' || \"DESC\" from op_fluxo order by cod_fluxo",
         "select x from (select v.codfluxo f, 1 k, v.codoperr r, 0 vv, v.codoperr || ' - ' || o.descricao x "
         "  from op_operveroper v join op_cadoperacao o on o.cod_operacao = v.codoperr "
         "  group by v.codfluxo, v.codoperr, o.descricao "
         " union all select v.codfluxo, 1, v.codoperr, v.codoperverif, v.codoperverif || ' - ' || o.descricao "
         "  from op_operveroper v join op_cadoperacao o on o.cod_operacao = v.codoperverif "
         " union all select codfluxo, 2, 0, 0, 'TOTAL:' || count(distinct codoperr) from op_operveroper group by "
         "codfluxo) "
         "order by f, k, r, vv",
         true},
    };
    // The cases share one plant, and each case overwrites only its own CSV.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = runBatch(c.number, c.sets);
        // The check is non-fatal, so the rows of a failed run are still compared, which shows what
        // the export held.
        EXPECT_EQ(r.exit, 0) << r.err.toStdString();
        std::vector<QStringList> groups;
        QStringList detail;
        for (const QStringList &row : r.rows) {
            // A cell counts as page header when it equals an entry, or when the entry ends in ':'
            // and the cell starts with it. So "Página:" matches "Página: 2", but "Borracha"
            // matches only itself.
            const auto isHeader = [&](const QString &cell) {
                return std::any_of(c.pageHeader.begin(), c.pageHeader.end(), [&](const QString &h) {
                    return cell == h || (h.endsWith(QLatin1Char(':')) && cell.startsWith(h));
                });
            };
            // A single matching cell drops the whole row.
            if (std::any_of(row.begin(), row.end(), isHeader))
                continue;
            // Only the first cell is tested. With an empty groupPrefix, no row is treated as a
            // group header.
            if (!c.groupPrefix.isEmpty() && row.first().startsWith(c.groupPrefix)) {
                groups.push_back(row);
                continue;
            }
            // Detail rows are flattened into one list of cells, so the comparison works cell by
            // cell and ignores where row boundaries fall.
            detail << row;
        }
        // Group rows are compared whole and in export order. A case without a group query must
        // produce no group rows at all.
        if (!c.expectedGroups.isEmpty()) {
            std::vector<QStringList> expected = rowsOf(c.expectedGroups);
            EXPECT_EQ(groups, expected);
        } else {
            EXPECT_TRUE(groups.empty());
        }
        QStringList expected;
        for (const QStringList &row : rowsOf(c.expectedDetail))
            expected << row;
        // Only the case-48 query writes the "TOTAL:" label. The substring is replaced in every
        // cell so that it matches the footer text the report prints.
        expected.replaceInStrings(QStringLiteral("TOTAL:"), QStringLiteral("Total de Operações:"));
        // An empty expectation would pass against an empty export, so a case must expect at least
        // one cell.
        EXPECT_FALSE(expected.isEmpty()) << "the case needs rows";
        // Sorting both flattened lists compares them as multisets of cells. A duplicated or
        // missing cell still fails, but the order of the cells does not matter.
        if (!c.ordered) {
            std::sort(detail.begin(), detail.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(detail, expected);
    }
}

// A filter that matches nothing, or a field that is rejected, must end the run with status 3 and
// print the window's message on stderr, and no rows may be exported.
TEST_F(RegistersEndToEnd, EmptyResultShowsTheWindowsMessageAndExits3)
{
    struct Case {
        int number;
        QList<QPair<QString, QString>> sets;
        const char *message;
    };
    // Design 1 is made of rubber 2; flow 2 has no operation 250.
    const Case cases[] = {
        {19,
         {{"edtcodseinf", "1"}, {"edtcodsefim", "1"}, {"edtborini", "3"}, {"edtbofim", "3"}},
         "Informação: Nenhum Registro Encontrado"},
        {48,
         {{"edtFluxIni", "2"}, {"edtFluxFim", "2"}, {"edtOpRIni", "250"}, {"edtOpRFim", "250"}},
         "Kavim: Nenhum registro encontrado!"},
        {20, {{"edtDataIni", "01/01/2001"}, {"edtDataFim", "31/01/2001"}}, "Informação: Nenhum Arquivo encontrado"},
        // A text that is no number never reaches the database.
        {20, {{"edtCliIni", "1 or 1=1"}, {"edtCliFim", "9"}}, "Cliente Inicial"},
    };
    // These cases have no trace label, so the listing number is put into the failure message
    // instead.
    for (const Case &c : cases) {
        const Result r = runBatch(c.number, c.sets);
        EXPECT_EQ(r.exit, 3) << c.number << ": " << r.err.toStdString();
        // The message is matched as a substring of all of stderr, so other output around it does
        // not matter.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_TRUE(r.rows.empty());
    }
}

// Every export format of the batch mode but the printer's, on the rubber type listing (page
// header, zebra rows): the program writes the file and ends with 0, and the file opens where
// a user opens it (LibreOffice, an image viewer, a PDF reader, the program itself) with the
// listing's texts in it.
TEST_F(RegistersEndToEnd, EveryExportFormatWritesAFileThatOpens)
{
    // The names come in code order. The last one is printed on the final page, so finding it shows
    // that each export reached the end of the listing.
    const auto names = rowsOf(QStringLiteral("select desc_borra from op_tpborra order by cod_borra"));
    ASSERT_FALSE(names.empty());
    const QString name = names.back().value(0); // printed on the last page
    ASSERT_FALSE(name.isEmpty());
    // All exports and LibreOffice's output go to a fresh folder that is removed when the test
    // ends.
    QTemporaryDir out;
    const QDir dir(out.path());
    // Runs the program directly with format:file for --export. It succeeds only when the program
    // exits normally with status 0 and the file exists.
    auto exportAs = [&](const QString &format, const QString &file) {
        QProcess p;
        p.start(kavim::test::binaryDir() + QStringLiteral("/src/KavimRel"),
                {QStringLiteral("18"), QStringLiteral("--home"), plant().dir.path(), QStringLiteral("--export"),
                 format + u':' + file});
        // After 120 seconds the program is killed. exitStatus then reports a crash, so exit
        // becomes -1.
        if (!p.waitForFinished(120000))
            p.kill();
        const int exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        EXPECT_EQ(exit, 0) << format.toStdString() << ": " << p.readAllStandardError().toStdString();
        return exit == 0 && QFile::exists(file);
    };
    // A file that cannot be opened gives an empty array, so the content checks that follow fail
    // instead of erroring.
    auto contents = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Texts and images the program writes and reads itself.
    for (const char *f : {"txt", "csv"}) {
        const QString file = dir.filePath(QStringLiteral("borracha.") + QLatin1String(f));
        ASSERT_TRUE(exportAs(QLatin1String(f), file));
        EXPECT_TRUE(QString::fromLatin1(contents(file)).contains(name)) << f; // ANSI code page
    }
    {
        // The prepared report is read back with the same class the program uses. Only the last
        // page's texts are searched.
        const QString file = dir.filePath(QStringLiteral("borracha.fp"));
        ASSERT_TRUE(exportAs(QStringLiteral("fp"), file));
        kavim::report::PreparedReport saved;
        QString error;
        ASSERT_TRUE(saved.load(file, &error)) << error.toStdString();
        ASSERT_GT(saved.pageCount(), 0);
        EXPECT_TRUE(saved.pageTexts(saved.pageCount() - 1).join(u'\n').contains(name));
    }
    // A4 at 150 dpi is about 1240 × 1754 pixels (210 mm / 25.4 × 150 and 297 mm / 25.4 × 150). So
    // the checks are width above 1000 and a portrait page.
    for (const char *f : {"png", "jpeg", "bmp", "tiff", "gif"}) {
        SCOPED_TRACE(f);
        const QString file = dir.filePath(QStringLiteral("borracha.") + QLatin1String(f));
        ASSERT_TRUE(exportAs(QLatin1String(f), file));
        QImageReader reader(file);
        const QImage page = reader.read();
        ASSERT_FALSE(page.isNull()) << reader.errorString().toStdString();
        EXPECT_GT(page.width(), 1000) << "an A4 page at 150 dpi";
        EXPECT_GT(page.height(), page.width());
    }
    {
        const QString file = dir.filePath(QStringLiteral("borracha.pdf"));
        ASSERT_TRUE(exportAs(QStringLiteral("pdf"), file));
        // The header bytes are always checked. The text is checked only where pdftotext is
        // installed, and the "-" argument makes it write to stdout.
        EXPECT_TRUE(contents(file).startsWith("%PDF-"));
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
            text.waitForFinished(60000);
            EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(name));
        }
    }
    // Spreadsheets and documents, read back by LibreOffice.
    struct Doc {
        const char *format, *to, *filter;
    };
    const Doc docs[] = {{"xlsx", "csv", ""},
                        {"ods", "csv", ""},
                        {"xml", "csv", "MS Excel 2003 XML"},
                        {"html", "csv", "HTML (StarCalc)"},
                        {"rtf", "txt:Text (encoded):UTF8", ""},
                        {"odt", "txt:Text (encoded):UTF8", ""}};
    const QString office = kavim::test::libreOfficeProgram();
    for (const Doc &d : docs) {
        SCOPED_TRACE(d.format);
        // The file name repeats the format, for example borracha_xlsx.xlsx, so that
        // borracha_xlsx.csv and borracha_ods.csv do not collide in the output folder.
        const QString file = dir.filePath(QStringLiteral("borracha_%1.%1").arg(QLatin1String(d.format)));
        ASSERT_TRUE(exportAs(QLatin1String(d.format), file));
        // A size above 200 bytes is a rough check that more than an empty shell was written.
        EXPECT_TRUE(contents(file).size() > 200);
        if (office.isEmpty())
            continue; // scripts/setup installs LibreOffice; without it only the writing is checked
        QString why;
        // The conversion runs with its own profile folder inside the temporary folder, and its
        // output goes to lido.
        kavim::test::libreOfficeConvert(dir.filePath(QStringLiteral("perfil")), {file}, QLatin1String(d.to),
                                        dir.filePath(QStringLiteral("lido")), QLatin1String(d.filter), &why);
        // The output is named after the input's base name plus the first three letters of the
        // target type: "txt:Text (encoded):UTF8" gives .txt, so rtf is read back from
        // lido/borracha_rtf.txt.
        const QString back = dir.filePath(
            QStringLiteral("lido/borracha_%1.%2").arg(QLatin1String(d.format), QLatin1String(d.to).left(3)));
        EXPECT_TRUE(QString::fromUtf8(contents(back)).contains(name)) << why.toStdString();
    }
    // This comes last, so every check above has already run, whether or not the tools are found.
    KAVIM_REQUIRE_TOOL(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() && !office.isEmpty(),
                       "pdftotext (poppler-utils) and LibreOffice, which read the exports back");
}

// A flow whose operation verifies two others: the footer counts the operations to perform
// (group headers), not the verified ones (detail lines); the colours follow the operations.
TEST(RegistersFlowTemplate, CounterAndColours)
{
    // Listing 48 must be registered with a scripts hook, because the test calls that hook
    // directly.
    const auto *def = kavim::reports::definitionForNumber(48);
    ASSERT_TRUE(def && def->hooks.scripts);
    // The window is built without the program or a database, and its dataset is filled by hand
    // below.
    kavim::reportwindow::ReportWindow janela(*def, {});
    auto &ds = janela.dataset();
    // DESCRICAO_1 holds the description of the verified operation, and DESCRICAO holds the
    // description of the operation to perform.
    ds.setColumns({{"COD_FLUXO", QMetaType::Int, {}},
                   {"DESC", QMetaType::QString, {}},
                   {"CODOPERR", QMetaType::Int, {}},
                   {"DESCRICAO", QMetaType::QString, {}},
                   {"CODOPERVERIF", QMetaType::Int, {}},
                   {"DESCRICAO_1", QMetaType::QString, {}},
                   {"EMPRESA", QMetaType::QString, {}}});
    const QString e = QStringLiteral("Recapadora");
    // Flow 1 has three distinct operations to perform (190, 250 and 285) in four rows, and flow 2
    // has one (220). So the footers must read 3 and 1, not 4 and 1.
    ds.appendRow({1, "Recape", 190, "Aplicação de Manchão", 180, "Preparação de Manchão", e});
    ds.appendRow({1, "Recape", 190, "Aplicação de Manchão", 170, "Escareação", e});
    ds.appendRow({1, "Recape", 250, "Exame II", 230, "Aplicação de Cola", e});
    ds.appendRow({1, "Recape", 285, "Montagem", 270, "Cobertura", e});
    ds.appendRow({2, "Conserto", 220, "Exame I", 190, "Aplicação de Manchão", e});
    // The hook is run by hand on this window and its report before prepare().
    def->hooks.scripts(janela, janela.report());
    const kavim::report::PreparedReport p = janela.report().prepare();
    QStringList totals;
    QHash<QString, QColor> colours;
    for (const auto &page : p.pages)
        for (const auto &it : page.items) {
            if (it.kind != kavim::report::PKind::Text)
                continue;
            const QString t = p.text(it).toString();
            if (t.startsWith(QStringLiteral("Total de Operações:")))
                totals << t;
            // Operation 190 also appears as the operation verified by flow 2's 220. The x limit
            // keeps only texts placed left of 300, and insert keeps the last colour found for each
            // code.
            if (t.startsWith(QStringLiteral("190 -")) || t.startsWith(QStringLiteral("250 -")) ||
                t.startsWith(QStringLiteral("285 -")) || t.startsWith(QStringLiteral("220 -")))
                if (it.x < 300)
                    colours.insert(t.left(3), QColor::fromRgba(p.styles[it.style].fontColor));
        }
    // The totals are collected in page order, so flow 1's footer must come before flow 2's.
    EXPECT_EQ(totals, (QStringList{"Total de Operações:3", "Total de Operações:1"}));
    EXPECT_EQ(colours.value("190"), QColor(Qt::blue));
    EXPECT_EQ(colours.value("250"), QColor(Qt::red));
    EXPECT_EQ(colours.value("285"), QColor(Qt::black));
    EXPECT_EQ(colours.value("220"), QColor(Qt::black));
}
