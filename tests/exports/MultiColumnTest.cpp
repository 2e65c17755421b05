// Listings whose data band prints in columns across the page (the model listing in three
// columns under a maker's group header, the pre-molded listing with its sizes in three
// columns under a framed header with a formatted number): every export keeps the records of
// one printed line side by side, one record's texts in cells of their own, never two records
// in one cell and never swallowed by the group header; the formatted number stays a number.
// The files are read back by LibreOffice, as a user opens them.

#include "TestSupport.h"
#include "platform/dbf/CodePage.h"
#include "platform/report/ClientDataset.h"
#include "platform/report/Export.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using namespace kavim::report;
using kavim::test::ScratchDir;

namespace {

struct Listing {
    std::unique_ptr<ClientDataset> data;
    PreparedReport prepared;
    // The records of each printed line of the first group, left to right: what each
    // record prints (code text, description).
    std::vector<std::vector<std::pair<QString, QString>>> lines;
    QString number; // a "%2.2n" value printed in the group header ("" = none)
    double numberValue = 0;
};

PreparedReport prepare(const QString &templateFile, ClientDataset *data)
{
    Report r(loadTemplate(kavim::test::sourceDir() + QStringLiteral("/templates/") + templateFile));
    r.bindDataset(QStringLiteral("Dados"), data);
    r.setVariableText(QStringLiteral("empresa"), QStringLiteral("Recapadora São Jorge"));
    return r.prepare();
}

// Models: maker 1 with 7 models (lines of 3, 3 and 1), maker 2 with 2.
Listing models()
{
    Listing l;
    l.data = std::make_unique<ClientDataset>();
    for (const char *c : {"COD_MODELO", "COD_FABRICANTE", "DESC_MODELO", "NOME_FABRIC"})
        l.data->addColumn(QLatin1String(c), c[0] == 'C' ? QMetaType::Int : QMetaType::QString);
    for (int i = 1; i <= 9; ++i) {
        const int maker = i <= 7 ? 1 : 2;
        l.data->appendRow({100 + i, maker, QStringLiteral("Modelo Série %1").arg(i),
                           maker == 1 ? QStringLiteral("Pirelli") : QStringLiteral("Goodyear")});
    }
    l.prepared = prepare(QStringLiteral("RelCadModelo.json"), l.data.get());
    for (int line = 0; line < 3; ++line) {
        l.lines.emplace_back();
        for (int i = line * 3 + 1; i <= std::min(7, line * 3 + 3); ++i)
            l.lines.back().push_back({QStringLiteral("%1 -").arg(100 + i), QStringLiteral("Modelo Série %1").arg(i)});
    }
    return l;
}

// Pre-molded treads: tread 1 with 4 sizes (lines of 3 and 1), tread 2 with 2; the band length
// printed with "%2.2n".
Listing premolded()
{
    Listing l;
    l.data = std::make_unique<ClientDataset>();
    const char *cols[] = {"CODIGO_PREMOLDADO", "DESC_PREMOLD", "DESC_DESENHO", "NUMBANROLO", "DESCRICAO",
                          "CODITEM",           "DESCRICAO_1",  "CODUNIDADE",   "LARGBANDA",  "COMPBANDA",
                          "PESOBANDA",         "COD_MEDIDA",   "DESC_MEDIDA"};
    for (const char *c : cols) {
        const QByteArray n(c);
        const QMetaType::Type t =
            n == "COMPBANDA" || n == "PESOBANDA" ? QMetaType::Double
            : n == "CODIGO_PREMOLDADO" || n == "NUMBANROLO" || n == "LARGBANDA" || n == "COD_MEDIDA"
                ? QMetaType::Int
                : QMetaType::QString;
        l.data->addColumn(QLatin1String(c), t);
    }
    const int sizes[] = {4, 2};
    for (int p = 1; p <= 2; ++p)
        for (int s = 1; s <= sizes[p - 1]; ++s)
            l.data->appendRow({p, QStringLiteral("Liso %1").arg(p), QStringLiteral("Desenho Liso"), 8,
                               QStringLiteral("Fornecedor Paraná"), QStringLiteral("0020%1").arg(p),
                               QStringLiteral("Banda lisa %1").arg(p), QStringLiteral("KG"), 240, 1234.5, 3.9,
                               p * 10 + s, QStringLiteral("Medida %1.%2 R22.5").arg(p).arg(s)});
    l.prepared = prepare(QStringLiteral("RelCadPremoldado.json"), l.data.get());
    l.lines = {{{QStringLiteral("11 -"), QStringLiteral("Medida 1.1 R22.5")},
                {QStringLiteral("12 -"), QStringLiteral("Medida 1.2 R22.5")},
                {QStringLiteral("13 -"), QStringLiteral("Medida 1.3 R22.5")}},
               {{QStringLiteral("14 -"), QStringLiteral("Medida 1.4 R22.5")}}};
    l.number = QStringLiteral("1.234,50");
    l.numberValue = 1234.5;
    return l;
}

QString collapse(QString s)
{
    return s.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

// The non-empty cells of each row.
std::vector<QStringList> nonEmpty(const std::vector<QStringList> &rows)
{
    std::vector<QStringList> out;
    for (const QStringList &r : rows) {
        QStringList cells;
        for (const QString &c : r)
            if (!collapse(c).isEmpty())
                cells << collapse(c);
        out.push_back(cells);
    }
    return out;
}

// Every printed line of records is one row whose cells hold, left to right, the records'
// code and description: either each in its own cell (spreadsheets and documents: one cell
// per text box) or both in one cell (CSV: "101 - Modelo Série 1"); no cell holds texts of two
// records.
void expectSideBySide(const std::vector<QStringList> &rows, const Listing &l, bool codeWithDescription)
{
    for (const auto &line : l.lines) {
        SCOPED_TRACE(line.front().second.toStdString());
        const QStringList *row = nullptr;
        for (const QStringList &r : rows)
            for (const QString &c : r)
                if (c.contains(line.front().second))
                    row = &r;
        ASSERT_TRUE(row) << "no row holds " << line.front().second.toStdString();
        QStringList expected;
        for (const auto &[code, desc] : line)
            if (codeWithDescription)
                expected << code + u' ' + desc;
            else
                expected << code << desc;
        EXPECT_EQ(*row, expected) << row->join(QStringLiteral(" | ")).toStdString();
    }
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows of our own CSV: one cell per column position, the code and description of a
// record in one cell.
TEST(MultiColumnListings, CsvKeepsOneRecordPerCell)
{
    ScratchDir dir;
    const Listing listings[] = {models(), premolded()};
    for (const Listing &l : listings) {
        const QString path = dir.file(QStringLiteral("r.csv"));
        ASSERT_TRUE(exportReport(l.prepared, QStringLiteral("csv"), path));
        const QByteArray bytes = contents(path);
        const QString text = kavim::dbf::CodePage::byName(u"cp1252")->decode(bytes.constData(), size_t(bytes.size()));
        expectSideBySide(nonEmpty(kavim::test::parseCsv(text, u';')), l, true);
    }
}

// The documents carry the template's report title, never its component name (frxRelatorio).
TEST(MultiColumnListings, DocumentsCarryTheReportTitle)
{
    const Listing l = models();
    EXPECT_EQ(l.prepared.title, QStringLiteral("Relatório de Modelo Cadastradro"));
    ScratchDir dir;
    ASSERT_TRUE(exportReport(l.prepared, QStringLiteral("html"), dir.file(QStringLiteral("r.html"))));
    EXPECT_TRUE(QString::fromUtf8(contents(dir.file(QStringLiteral("r.html"))))
                    .contains(QStringLiteral("<title>Relatório de Modelo Cadastradro</title>")));
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        return;
    ASSERT_TRUE(exportReport(l.prepared, QStringLiteral("pdf"), dir.file(QStringLiteral("r.pdf"))));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {dir.file(QStringLiteral("r.pdf"))});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Title:\\s+Relatório de Modelo Cadastradro\n"))))
        << out.toStdString();
}

TEST(MultiColumnListings, LibreOfficeReadsTheColumnsSideBySide)
{
    KAVIM_REQUIRE_TOOL(!kavim::test::libreOfficeProgram().isEmpty(), "LibreOffice (soffice)");
    ScratchDir dir;
    const QString profile = dir.file(QStringLiteral("perfil")), out = dir.file(QStringLiteral("lido"));
    const Listing listings[] = {models(), premolded()};
    // Files "listagemN_FORMAT.FORMAT", read back in three runs of LibreOffice.
    QStringList sheets, pages, docs;
    for (int n = 0; n < 2; ++n)
        for (const char *f : {"xlsx", "ods", "html", "odt", "rtf"}) {
            const QString file = dir.file(QStringLiteral("listagem%1_%2.%2").arg(n).arg(QLatin1String(f)));
            ASSERT_TRUE(exportReport(listings[n].prepared, QLatin1String(f), file)) << f;
            (QByteArray(f) == "html"                            ? pages
             : QByteArray(f) == "odt" || QByteArray(f) == "rtf" ? docs
                                                                : sheets)
                << file;
        }
    // Values as stored, not as shown: a number cell comes back as 1234.5.
    const QString csv = QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,false,true,false,false");
    QString why;
    ASSERT_TRUE(kavim::test::libreOfficeConvert(profile, sheets, csv, out, QString(), &why)) << why.toStdString();
    ASSERT_TRUE(kavim::test::libreOfficeConvert(profile, pages, csv, out, QStringLiteral("HTML (StarCalc)"), &why))
        << why.toStdString();
    ASSERT_TRUE(
        kavim::test::libreOfficeConvert(profile, docs, QStringLiteral("txt:Text (encoded):UTF8"), out, QString(), &why))
        << why.toStdString();
    for (int n = 0; n < 2; ++n) {
        const Listing &l = listings[n];
        SCOPED_TRACE(n == 0 ? "models" : "pre-molded treads");
        const auto back = [&](const char *format, const char *suffix) {
            return contents(QStringLiteral("%1/listagem%2_%3.%4")
                                .arg(out)
                                .arg(n)
                                .arg(QLatin1String(format), QLatin1String(suffix)));
        };
        for (const char *f : {"xlsx", "ods", "html"}) {
            SCOPED_TRACE(f);
            const auto rows = nonEmpty(kavim::test::parseCsv(QString::fromUtf8(back(f, "csv")), u';'));
            ASSERT_FALSE(rows.empty()) << why.toStdString();
            expectSideBySide(rows, l, false);
            if (!l.number.isEmpty() && QByteArray(f) != "html") {
                // The "%2.2n" band length is a number cell of its own, beside its caption.
                bool found = false;
                for (const QStringList &r : rows)
                    if (const qsizetype at = r.indexOf(QStringLiteral("Comp. Banda:")); at >= 0 && at + 1 < r.size()) {
                        found = true;
                        EXPECT_EQ(r.at(at + 1).toDouble(), l.numberValue) << r.join(u'|').toStdString();
                    }
                EXPECT_TRUE(found);
            }
        }
        for (const char *f : {"odt", "rtf"}) {
            SCOPED_TRACE(f);
            // A document's table read as text: one line per cell, the cells of a row in order.
            QStringList lines;
            for (const QString &s : QString::fromUtf8(back(f, "txt")).split(u'\n'))
                if (!collapse(s).isEmpty())
                    lines << collapse(s);
            for (const auto &line : l.lines) {
                QStringList expected;
                for (const auto &[code, desc] : line)
                    expected << code << desc;
                const qsizetype at = lines.indexOf(expected.front());
                ASSERT_GE(at, 0) << expected.front().toStdString() << "\n" << lines.join(u'\n').toStdString();
                EXPECT_EQ(lines.mid(at, expected.size()), expected);
            }
        }
    }
}

} // namespace
