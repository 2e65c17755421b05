// Tire labels and collection labels end to end on the tiny sample plant (its fixed label
// tires): the real program in batch mode writes what would go to the printer, read back as
// text, as printer bytes or as a picture; and real prints through a CUPS scheduler of the
// test's own, with the per-printer offset and a stopped queue.

#include "PrivateCups.h"
#include "TiresPlant.h"

#include "labels/LabelPrinting.h"
#include "launcher/Principal.h"
#include "framework/batch/BatchMode.h"
#include "platform/report/Prepared.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace kavim::test;
using namespace kavim::test::tires;

namespace {

// A copy of the tiny plant changed by `statements` (parameter row, a verdict) and with the
// follow-up sheet model `ficha` in Kavim.ini; made once per variant.
const PlantFolder &plant(const QStringList &statements = {}, int ficha = 1)
{
    struct Made {
        ScratchDir dir;
        PlantFolder folder;
    };
    static std::map<QString, std::unique_ptr<Made>> made;
    const QString key = statements.join(u';') + QStringLiteral("#%1").arg(ficha);
    auto &slot = made[key];
    if (!slot) {
        slot = std::make_unique<Made>();
        QString error;
        slot->folder = copyOfTinyPlant(slot->dir, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        if (!statements.isEmpty())
            execute(slot->folder, statements);
        QFile ini(QDir(slot->folder.dir).filePath(QStringLiteral("Kavim.ini")));
        ini.open(QIODevice::ReadOnly);
        QByteArray bytes = ini.readAll();
        ini.close();
        bytes.replace("TP_FICHA_ACOM=1", "TP_FICHA_ACOM=" + QByteArray::number(ficha));
        ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
        ini.write(bytes);
    }
    return slot->folder;
}

struct Label {
    int exit = -1;
    QString err;
    QByteArray bytes; // the file written
    QString path;
};

// KavimRel NUMBER ARGS... --home PLANT --export FORMAT:FILE
Label print(const PlantFolder &p, const QStringList &args, const QString &format)
{
    Label r;
    r.path = QDir(p.dir).filePath(QStringLiteral("etiqueta_%1.%2").arg(args.join(u'_'), format));
    QFile::remove(r.path);
    QProcess proc;
    proc.start(binaryDir() + QStringLiteral("/src/KavimRel"),
               args + QStringList{QStringLiteral("--home"), p.dir, QStringLiteral("--export"),
                                  format + QLatin1Char(':') + r.path});
    if (!proc.waitForFinished(120000))
        proc.kill();
    r.exit = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    r.err = QString::fromUtf8(proc.readAllStandardError());
    QFile f(r.path);
    if (f.open(QIODevice::ReadOnly))
        r.bytes = f.readAll();
    return r;
}

QString cell(const PlantFolder &p, const QString &sql)
{
    const auto rows = production(p, sql);
    return rows.empty() || rows.front().isEmpty() ? QString() : rows.front().front().trimmed();
}

// Texts of the text export, blanks folded (a label's boxes are wider than their texts).
QString folded(const QByteArray &txt)
{
    return QString::fromLatin1(txt).simplified();
}

} // namespace

// Every label number and layout on the fixed tires: the label's texts (verdict words, damages,
// customer by name or trade name, the buffing of the right rework pass), the message and exit
// 3 when the tire lacks the record the label needs.
TEST(Labels, BatchCasesGiveTheLabelsTexts)
{
    const PlantFolder &base = plant();
    const QString nome = cell(base, "select c.nome_cli from op_entpneu e join clientes c on c.codigo_cli = e.cod_cli "
                                    "where e.cod_entrada = 990001");
    const QString codCli2 = cell(base, "select e.cod_cli from op_entpneu e where e.cod_entrada = 990002");
    const QString fant2 = cell(base, "select c.fant_cli from op_entpneu e join clientes c on c.codigo_cli = e.cod_cli "
                                     "where e.cod_entrada = 990002");
    const QString fant1 = cell(base, "select c.fant_cli from op_entpneu e join clientes c on c.codigo_cli = e.cod_cli "
                                     "where e.cod_entrada = 990001");
    auto dano = [&](int codigo, int coluna) {
        return QStringLiteral("%1 - ").arg(codigo) +
               cell(base, QStringLiteral("select %1 from op_dano where cod_dano = %2")
                              .arg(coluna == 2 ? QStringLiteral("desc_dano2") : QStringLiteral("desc_dano"))
                              .arg(codigo));
    };
    const QString processo = cell(base, "select pr.desc_processo from op_cadpneu p join op_processo pr on "
                                        "pr.cod_processo = p.cod_processo where p.cod_pneu = 9600007");
    const QString maquina1 = cell(base, "select desc_maq from op_maqraspa where cod_maq = 1");
    ASSERT_FALSE(nome.isEmpty());
    ASSERT_NE(nome, fant1) << "the sample customer needs a trade name of its own";

    const QString examf = QStringLiteral("update op_param set modelo_etiqueta_examf = %1");
    struct Case {
        QStringList args;
        QStringList statements;
        int exit;
        QStringList has;
        QStringList hasNot = {};
    };
    const std::vector<Case> cases = {
        // final examination, layout 1: approved, observation, no damages
        {{"2", "9600001"}, {}, 0, {"APROVADO", nome, "FG-1001", "Obs: Cliente solicita banda mais larga"}},
        // layout 2: captions, verdict of a partial repair, the initial refusal's damages, no tread
        {{"2", "9600002"},
         {examf.arg(2)},
         0,
         {"Cliente: " + nome, "RECUSADO C/ REP. PARCIAL", dano(1, 1), dano(3, 1), "OS: 9600002", "Nº Fogo: FG-1002"}},
        // layout 3: the process at the end of the observation line
        {{"2", "9600007"}, {examf.arg(3)}, 0, {"RECUSADO P/ DANO RECUSA", processo}, {"Obs:"}},
        // the second damage text when the plant asks for it
        {{"2", "9600002"}, {"update op_param set orig_desc_dano_laudo = 1"}, 0, {dano(1, 2), dano(3, 2)}},
        // trade names
        {{"2", "9600001"}, {"update op_param set nome_cli_fant = 'S'"}, 0, {fant1}, {nome}},
        // a verdict outside the table keeps the design text
        {{"2", "9600001"}, {"update op_examfim set cod_sitpneu = 7 where cod_pneu = 9600001"}, 0, {"TESTE"}},
        // refused at the initial examination: always the first damage text
        {{"11", "9600003"}, {"update op_param set orig_desc_dano_laudo = 1"}, 0, {"PNEU RECUSADO", dano(2, 1)}},
        // no final examination, no refusal, no code
        {{"2", "9600003"}, {}, 3, {"Nenhum registro encontrado !"}},
        {{"11", "9600001"}, {}, 3, {"Nenhum registro encontrado !"}},
        {{"2"}, {}, 3, {"O filtro de pneu não pode ser vazio!"}},
        // buffing, layout 1: the buffing of the tire's current pass (buffed twice)
        {{"5", "9600004"},
         {},
         0,
         {"Cód. Pneu..: 9600004", "Perimetro...: 2975,25", "Raspa: " + maquina1, "(Raspa)", "(Etiqueta)"},
         {"2980,5"}},
        // buffed only in the pass before the current one: that buffing is the label's (layout 2)
        {{"5", "9600005"}, {"update op_param set modelo_etiqueta_raspa = 2"}, 0, {"Perímetro: 3010", "Pneu: 9600005"}},
        {{"5", "9600004"}, {"update op_param set nome_cli_fant = 'S'"}, 0, {codCli2 + " - " + fant2}},
        // never buffed
        {{"5", "9600006"}, {}, 3, {"Nenhum registro encontrado !"}},
    };
    for (const Case &c : cases) {
        const Label r = print(plant(c.statements), c.args, QStringLiteral("txt"));
        const QString what = (c.args.join(u' ') + " / " + c.statements.join(u';'));
        EXPECT_EQ(r.exit, c.exit) << what.toStdString() << "\n" << r.err.toStdString();
        const QString text = c.exit == 0 ? folded(r.bytes) : r.err;
        for (const QString &t : c.has)
            EXPECT_TRUE(text.contains(t)) << what.toStdString() << ": no \"" << t.toStdString() << "\" in\n"
                                          << text.toStdString();
        for (const QString &t : c.hasNot)
            EXPECT_FALSE(text.contains(t)) << what.toStdString() << ": \"" << t.toStdString() << "\" in\n"
                                           << text.toStdString();
        if (c.exit != 0)
            EXPECT_TRUE(r.bytes.isEmpty()) << what.toStdString();
    }
}

// The bar code of every final-exam layout reads back as the tire code (Code 128, subset C:
// an odd count of digits gets a leading zero).
TEST(Labels, BarCodeDecodesToTheTireCode)
{
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    KAVIM_REQUIRE_TOOL(!zbar.isEmpty() && !pdftoppm.isEmpty(), "zbarimg (zbar-tools) and pdftoppm (poppler-utils)");
    for (int layout = 1; layout <= 3; ++layout) {
        const PlantFolder &p = plant({QStringLiteral("update op_param set modelo_etiqueta_examf = %1").arg(layout)});
        const Label r = print(p, {"2", "9600001"}, QStringLiteral("pdf"));
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        const QString png = r.path + QStringLiteral("-300");
        QProcess::execute(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("300"),
                                     QStringLiteral("-singlefile"), r.path, png});
        QProcess z;
        z.start(zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), png + QStringLiteral(".png")});
        z.waitForFinished(30000);
        EXPECT_EQ(QString::fromLatin1(z.readAllStandardOutput()).trimmed(), QStringLiteral("09600001"))
            << "layout " << layout;
    }
}

namespace {

// A dot-matrix stream read back as a printer places it: the characters of each page's lines at
// their columns (from 1), a double-width character taking two columns.
using Sheet = std::map<int, std::map<int, QString>>; // page -> line -> text from column 1

Sheet sheetOf(const QByteArray &b)
{
    Sheet out;
    int page = 1, line = 1, column = 1;
    bool wide = false;
    auto put = [&](QChar c) {
        QString &l = out[page][line];
        if (l.size() < column + 1)
            l += QString(column + 1 - l.size(), u' ');
        l[column - 1] = c;
        if (wide)
            l[column] = QChar(1); // the second half of a wide character
        column += wide ? 2 : 1;
    };
    for (int i = 0; i < b.size(); ++i) {
        const char c = b[i];
        if (c == '\x1b' && i + 1 < b.size()) {
            const char cmd = b[i + 1];
            if (cmd == 'W') {
                wide = b[i + 2] == '1' || b[i + 2] == 1;
                i += 2;
            } else if (cmd == '$') {
                column = 1 + (quint8(b[i + 2]) + 256 * quint8(b[i + 3])) / 6;
                i += 3;
            } else if (cmd == 'C') {
                i += 2;
            } else {
                i += 1;
            }
        } else if (c == '\r') {
            column = 1;
        } else if (c == '\n') {
            ++line;
        } else if (c == '\f') {
            ++page;
            line = column = 1;
        } else if (c != '\x0f' && c != '\x12') {
            put(QChar::fromLatin1(c));
        }
    }
    return out;
}

// The text on page 1 from `line`, `column` on (the halves of wide characters left out).
QString textAt(const Sheet &sheet, int line, int column, int length)
{
    const auto pg = sheet.find(1);
    if (pg == sheet.end() || !pg->second.count(line))
        return {};
    QString t = pg->second.at(line).mid(column - 1);
    t.remove(QChar(1));
    return t.left(length);
}

QString dump(const Sheet &sheet)
{
    QString s;
    if (sheet.count(1))
        for (const auto &[line, text] : sheet.at(1))
            s += QStringLiteral("L%1 |%2\n").arg(line, 2).arg(QString(text).remove(QChar(1)));
    return s;
}

} // namespace

// The dot-matrix forms: the printer's bytes hold each text at its line and column of the form
// (two labels side by side, the margin before them), the initialisation string first; the
// collection caption of model 4; the laser sheet and the tire and collection selections.
TEST(Labels, CollectionLabelsOnEveryForm)
{
    struct Case {
        int ficha;
        QStringList args;
        std::vector<std::tuple<int, int, QString>> at; // line, column, text
    };
    const PlantFolder &p1 = plant();
    // The customer code as stored: five characters, right-aligned.
    const QString cliente = cell(p1, "select e.cod_cli from op_entpneu e where e.cod_entrada = 990001").rightJustified(5) +
                            " - " +
                            cell(p1, "select c.nome_cli from op_entpneu e join clientes c on c.codigo_cli = e.cod_cli "
                                     "where e.cod_entrada = 990001");
    const std::vector<Case> cases = {
        // model 1: margin 7, labels 33 wide with a gap of 10
        {1,
         {"7", "990001", "-"},
         {{1, 8, "9600001"}, {1, 51, "9600002"}, {2, 8, cliente.left(20)}, {5, 8, "FG-1001"}, {7, 8, "990001"},
          {10, 8, "9600001"}, {14, 51, "FG-1002"}, {18, 8, "03/03/2025"}}},
        // model 2: captions, margin of 1 column and 1 line, labels 41 wide
        {2,
         {"10", "9600001"},
         {{2, 2, " Ficha:"}, {2, 9, "9600001"}, {5, 2, "Medida:275/80"}, {5, 23, "Marca:Goodyear"}, {7, 24, "NF :"},
          {7, 29, "990101"}, {21, 2, "Dt Ent:03/03/2025"}, {21, 23, " Hora:08:10"}}},
        // model 3: the code on line 2, the rest two lines lower
        {3, {"10", "9600001"}, {{2, 8, "9600001"}, {4, 8, cliente.left(20)}, {12, 8, "9600001"}}},
        // model 4: the collection caption by invoice
        {4, {"7", "990001", "-"}, {{6, 8, "NF (R): 990101"}, {8, 8, "990001"}, {18, 8, "OBS:"}}},
        {4, {"7", "990002", "-"}, {{6, 8, "NF (T): 880123"}}},
        {4, {"7", "990003", "-"}, {{6, 8, "COL: 990003"}}},
        // model 5: gap 8, the right column at 23
        {5, {"7", "990001", "-"}, {{2, 8, "9600001"}, {2, 49, "9600002"}, {5, 30, "Goodyear"}, {5, 71, "Pirelli"}}},
    };
    for (const Case &c : cases) {
        const Label r = print(plant({}, c.ficha), c.args, QStringLiteral("prn"));
        ASSERT_EQ(r.exit, 0) << c.args.join(u' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.bytes.startsWith(QByteArray("\x1b\x43\x21\x1b\x12", 5)));
        const Sheet sheet = sheetOf(r.bytes.mid(5));
        for (const auto &[line, column, text] : c.at)
            EXPECT_EQ(textAt(sheet, line, column, int(text.size())), text)
                << "model " << c.ficha << " " << c.args.join(u' ').toStdString() << " at L" << line << " C" << column
                << "\n"
                << dump(sheet).toStdString();
    }

    // The laser sheet (text), one tire of a collection, a tire that is not there.
    const Label laser = print(plant({}, 6), {"7", "990002", "-"}, QStringLiteral("txt"));
    ASSERT_EQ(laser.exit, 0) << laser.err.toStdString();
    for (const char *t : {"Nro. OS: 9600004", "9600005", "9600006", "Raio:", "Dt. Ent.: 04/03/2025"})
        EXPECT_TRUE(folded(laser.bytes).contains(QString::fromUtf8(t))) << t << "\n" << laser.bytes.constData();
    const Label one = print(plant({}, 6), {"7", "990001", "9600002"}, QStringLiteral("txt"));
    EXPECT_TRUE(folded(one.bytes).contains("9600002"));
    EXPECT_FALSE(folded(one.bytes).contains("9600001"));
    const Label none = print(plant({}, 6), {"7", "990002", "9600001"}, QStringLiteral("txt"));
    EXPECT_EQ(none.exit, 3);
    EXPECT_TRUE(none.err.contains(QStringLiteral("Nenhum registro encontrado !"))) << none.err.toStdString();
    const Label bad = print(plant({}, 9), {"10", "9600001"}, QStringLiteral("prn"));
    EXPECT_EQ(bad.exit, 3);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("TP_FICHA_ACOM = 9"))) << bad.err.toStdString();
}

namespace {

QImage render(const QString &pdf, int dpi)
{
    const QString out = pdf + QStringLiteral("-r");
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                                   QStringLiteral("-singlefile"), pdf, out});
    return QImage(out + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

// Leftmost dark column of a picture.
int firstInk(const QImage &img)
{
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < 128)
                return x;
    return -1;
}

double differingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1;
    qint64 diff = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64)
                ++diff;
    return double(diff) / double(a.width() * a.height());
}

// The program as the host starts it (no batch mode), in this process; a dialog it shows is
// closed and its text kept.
int host(const PlantFolder &p, const QStringList &positional, QString *dialog = nullptr)
{
    kavim::batch::Options o;
    o.positional = positional;
    o.home = p.dir;
    kavim::batch::configure(o);
    std::unique_ptr<WhenModal> closer;
    if (dialog)
        closer = std::make_unique<WhenModal>([dialog](QWidget *w) {
            for (auto *l : w->findChildren<QLabel *>())
                *dialog += l->text() + QLatin1Char('\n');
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
        });
    const int status = kavim::launcher::runProgram(o);
    kavim::batch::configure({});
    return status;
}

} // namespace

// Real prints through a CUPS scheduler of the test's own: the final-exam label goes as a PDF
// job to the queue chosen for its kind, without a dialog, and prints as its preview shows it;
// the queue's offset moves it on the paper; the collection label goes as the printer's bytes;
// a stopped queue gives its message and a non-zero exit.
TEST(Labels, DirectPrintsThroughCups)
{
    KAVIM_REQUIRE_TOOL(!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty(), "pdftoppm");
    PrivateCups cups;
    QString why;
    KAVIM_REQUIRE_TOOL(cups.start(&why), why.toStdString());
    const QString capture = cups.folder() + QStringLiteral("/etiquetas.out");
    ASSERT_TRUE(cups.addQueue(QStringLiteral("etiquetas"), capture, &why)) << why.toStdString();
    ScratchDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    kavim::labels::setLabelPrinter(QStringLiteral("ExameFinal"), QStringLiteral("etiquetas"));
    kavim::labels::setLabelPrinter(QStringLiteral("Coleta"), QStringLiteral("matricial"));

    const PlantFolder &p = plant();
    const Label preview = print(p, {"2", "9600001"}, QStringLiteral("pdf"));
    ASSERT_EQ(preview.exit, 0) << preview.err.toStdString();

    ASSERT_EQ(host(p, {"2", "9600001"}), 0);
    QByteArray job = PrivateCups::output(capture, 1000);
    ASSERT_TRUE(job.startsWith("%PDF")) << job.left(40).constData();
    ScratchDir out;
    QFile(out.file("printed.pdf")).open(QIODevice::WriteOnly);
    {
        QFile f(out.file("printed.pdf"));
        f.open(QIODevice::WriteOnly);
        f.write(job);
    }
    const QImage printed = render(out.file("printed.pdf"), 72);
    const QImage shown = render(preview.path, 72);
    ASSERT_FALSE(printed.isNull());
    EXPECT_LT(differingShare(printed, shown), 0.002);

    // 5 mm to the right for this queue: the same label, moved.
    kavim::labels::setPrinterOffsetMm(QStringLiteral("etiquetas"), QPointF(5, 0));
    QFile::remove(capture);
    ASSERT_EQ(host(p, {"2", "9600001"}), 0);
    job = PrivateCups::output(capture, 1000);
    {
        QFile f(out.file("moved.pdf"));
        f.open(QIODevice::WriteOnly);
        f.write(job);
    }
    const QImage moved = render(out.file("moved.pdf"), 72);
    EXPECT_NEAR(firstInk(moved) - firstInk(printed), 5 / 25.4 * 72, 2.0);
    kavim::labels::setPrinterOffsetMm(QStringLiteral("etiquetas"), QPointF(0, 0));

    // The collection labels: the form's bytes, exactly what the prn export writes.
    const Label prn = print(p, {"10", "9600001"}, QStringLiteral("prn"));
    ASSERT_EQ(host(p, {"10", "9600001"}), 0);
    EXPECT_EQ(cups.output(int(prn.bytes.size())), prn.bytes);

    // A reprint from the preview: the print dialog offers the queue last chosen for the label kind
    // and the choice is kept for that kind (changed meanwhile, only the program's write restores it).
    const Label buffing = print(p, {"5", "9600004"}, QStringLiteral("fp"));
    kavim::report::PreparedReport prepared;
    QString error;
    ASSERT_TRUE(prepared.load(buffing.path, &error)) << error.toStdString();
    kavim::labels::setLabelPrinter(QStringLiteral("Raspa"), QStringLiteral("etiquetas"));
    QFile::remove(capture);
    {
        const WhenModal dialog([](QWidget *d) {
            kavim::labels::setLabelPrinter(QStringLiteral("Raspa"), QStringLiteral("outra"));
            QMetaObject::invokeMethod(d, "accept");
        });
        ASSERT_EQ(kavim::labels::printLabels(prepared, QStringLiteral("Raspa"), true, nullptr, &error),
                  kavim::report::PrintOutcome::Printed)
            << error.toStdString();
    }
    EXPECT_TRUE(PrivateCups::output(capture, 1000).startsWith("%PDF"));
    EXPECT_EQ(kavim::labels::labelPrinter(QStringLiteral("Raspa")), QStringLiteral("etiquetas"));

    // A stopped queue: the message, nothing printed, a non-zero exit.
    const QString disable = QStandardPaths::findExecutable(QStringLiteral("cupsdisable"),
                                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    ASSERT_FALSE(disable.isEmpty());
    ASSERT_EQ(QProcess::execute(disable, {QStringLiteral("etiquetas")}), 0);
    QFile::remove(capture);
    QString message;
    EXPECT_EQ(host(p, {"2", "9600001"}, &message), 1);
    EXPECT_TRUE(message.contains(QStringLiteral("\"etiquetas\" está parada"))) << message.toStdString();
    EXPECT_FALSE(QFile::exists(capture));
    // A queue that does not exist.
    kavim::labels::setLabelPrinter(QStringLiteral("ExameFinal"), QStringLiteral("sumiu"));
    message.clear();
    EXPECT_EQ(host(p, {"2", "9600001"}, &message), 1);
    EXPECT_TRUE(message.contains(QStringLiteral("\"sumiu\" não encontrada"))) << message.toStdString();
}
