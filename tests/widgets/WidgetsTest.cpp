/*
 * Exercises the input widgets on their own: the masked edit and its button variant, the date edit,
 * and the filter grid over an in-memory SQLite table. The edit tests build a shown, active window
 * so that focus leaving an edit runs its validation as it would for a user. leaveTo tabs away and
 * processes events twice before each check. The grid tests fill 1000 rows in SetUp and share a
 * query owned by the fixture. TearDown releases that query before the connection is removed.
 */
#include "TestSupport.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FilterGrid.h"
#include "platform/widgets/MaskedEdit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QVBoxLayout>

using namespace kavim::widgets;

namespace {

// A shown, active window with the given edits in tab order, so focus changes happen as for a user.
struct Window {
    QWidget w;
    // The layout is owned by w. Widgets are created as children of w in the order of the add
    // calls, which gives the default tab order.
    QVBoxLayout *layout = new QVBoxLayout(&w);
    template <class T>
    T *add(const char *name)
    {
        auto *e = new T(&w);
        e->setObjectName(name);
        layout->addWidget(e);
        return e;
    }
    void show()
    {
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

void leaveTo(QWidget *next)
{
    next->setFocus(Qt::TabFocusReason);
    // Events are processed twice so that events posted while the focus change is handled also run
    // before the test checks.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(MaskedEdit, MaskRefusesKeysAndValidationCompletesOrRejects)
{
    Window win;
    auto *edit = win.add<ButtonEdit>("edtCodIni");
    auto *other = win.add<QLineEdit>("other");
    win.show();
    edit->setRegExpMask(QStringLiteral("[\\d][\\d][\\d][\\d][\\d]"));
    // Texts under five characters are zero-padded on the left and accepted, so '12' becomes
    // '00012'. Any other text that reaches the handler gets the five-digit message, and isError is
    // left as the edit passed it.
    edit->setValidateHandler([](QString &text, QString &error, bool &isError) {
        if (text.size() < 5) {
            text = text.rightJustified(5, QLatin1Char('0'));
            isError = false;
        } else {
            error = QStringLiteral("O código informado deve conter 5 dígitos!");
        }
    });
    QSignalSpy exited(edit, &MaskedEdit::exited);
    QSignalSpy failed(edit, &MaskedEdit::validationFailed);

    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("1a' ;2-")); // only digits fit the mask
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    QTest::keyClicks(edit, QStringLiteral("34567")); // no sixth character
    EXPECT_EQ(edit->text(), QStringLiteral("12345"));
    // Set by code to get a short value, since the typing above filled all five places.
    edit->setText(QStringLiteral("12"));
    leaveTo(other);
    EXPECT_EQ(edit->text(), QStringLiteral("00012"));
    EXPECT_EQ(exited.count(), 1);
    EXPECT_EQ(failed.count(), 0);

    // A text of full length that does not match (set by code, as the batch mode does) is rejected.
    edit->setFocus();
    QCoreApplication::processEvents();
    // Five characters, so no padding applies, and the 'a' fails the mask.
    edit->setText(QStringLiteral("12a45"));
    leaveTo(other);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("O código informado deve conter 5 dígitos!"));
    EXPECT_EQ(edit->errorText(), failed.at(0).at(0).toString());
    EXPECT_EQ(exited.count(), 1);                 // no leaving for a rejected value
    EXPECT_EQ(QApplication::focusWidget(), edit); // the edit keeps the focus
    EXPECT_EQ(edit->text(), QStringLiteral("12a45"));

    edit->clear(); // empty text is always valid
    leaveTo(other);
    // Leaving with an empty text counts as a second exit, with no new failure.
    EXPECT_EQ(exited.count(), 2);
}

TEST(MaskedEdit, ClickKeyKeyFilterAndEllipsisButton)
{
    Window win;
    auto *edit = win.add<ButtonEdit>("edt");
    win.show();
    edit->setFocus();
    QSignalSpy clicks(edit, &MaskedEdit::buttonClicked);
    QTest::keyClick(edit, Qt::Key_F8);
    EXPECT_EQ(clicks.count(), 0); // no click key set yet
    edit->setClickKey(Qt::Key_F8);
    QTest::keyClick(edit, Qt::Key_F8);
    EXPECT_EQ(clicks.count(), 1);
    // clickButton emits buttonClicked just as the click key does.
    edit->clickButton();
    EXPECT_EQ(clicks.count(), 2);

    edit->setKeyFilter([](const QKeyEvent &e) {
        // Lets through keys with no text, control characters (code below 32, such as Backspace)
        // and digits, so the 'x' is dropped and Backspace still edits.
        return e.text().isEmpty() || e.text().at(0).unicode() < 32 || e.text().at(0).isDigit();
    });
    QTest::keyClicks(edit, QStringLiteral("7x8"));
    EXPECT_EQ(edit->text(), QStringLiteral("78"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
}

TEST(MaskedEdit, SeparatorsOfTheMaskComeByThemselvesWhileTyping)
{
    Window win;
    auto *edit = win.add<MaskedEdit>("edtGrupoIni");
    win.show();
    edit->setFocus();
    // literals lists the separator characters the edit finds in the mask; while typing, these come
    // in by themselves or are skipped over when typed.
    struct Case {
        const char *mask;
        const char *literals;
        const char *typed;
        const char *expected;
    };
    const Case cases[] = {
        {"\\d\\d\\.\\d\\d\\.\\d\\d\\d", ".", "0102003", "01.02.003"},    // product group
        {"\\d\\d\\.\\d\\d\\.\\d\\d\\d", ".", "01.02.0039", "01.02.003"}, // dots typed too; nothing past the end
        {"\\d\\d/\\d\\d/\\d\\d\\d\\d", "/", "3112", "31/12"},            // date
        {"\\d{2,3}-\\d", "-", "12-3", "12-3"},                           // a repetition count is no separator
        {"\\d{2}-\\d", "-", "123", "12-3"},
        {"\\s[0-9a-z\\.]{2}|[0-9a-z\\.]{3}", "", "1.2", "1.2"}, // inside a class: a character like any other
        {" *[\\d]*", "", "  12 3", "  123"},                    // blanks, then digits
    };
    // One edit is reused for every mask and cleared before each case, so text from the previous
    // mask does not carry over.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        edit->setRegExpMask(QString::fromLatin1(c.mask));
        EXPECT_EQ(edit->maskLiterals(), QString::fromLatin1(c.literals));
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.expected));
    }
}

TEST(DateEdit, TypingDigitsInsertsSlashesAndInvalidDatesAreRejected)
{
    Window win;
    auto *date = win.add<DateEdit>("edtDtIni");
    auto *other = win.add<QLineEdit>("other");
    win.show();
    date->setFocus();
    QTest::keyClicks(date, QStringLiteral("10012026"));
    EXPECT_EQ(date->text(), QStringLiteral("10/01/2026"));
    EXPECT_EQ(date->date(), QDate(2026, 1, 10));
    QTest::keyClicks(date, QStringLiteral("1")); // full
    EXPECT_EQ(date->text(), QStringLiteral("10/01/2026"));

    QSignalSpy failed(date, &MaskedEdit::validationFailed);
    date->clear();
    // February 31st fills the mask but is not a date, so leaving is refused and the focus stays.
    QTest::keyClicks(date, QStringLiteral("31022026"));
    leaveTo(other);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QString::fromUtf8("Data Inválida!"));
    EXPECT_EQ(QApplication::focusWidget(), date);
    EXPECT_FALSE(date->date().isValid());

    // This handler always sets an error, so even the incomplete '12/0' produces the handler's
    // message rather than the date edit's own.
    date->setValidateHandler([](QString &, QString &error, bool &) { error = QStringLiteral("Data Final!"); });
    date->setText(QStringLiteral("12/0"));
    leaveTo(other);
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed.at(1).at(0).toString(), QStringLiteral("Data Final!")); // a handler may change the text

    // An empty date is accepted, so leaving now moves the focus to other.
    date->setDate(QDate());
    EXPECT_TRUE(date->isEmpty());
    leaveTo(other);
    EXPECT_EQ(QApplication::focusWidget(), other);
}

class FilterGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A named connection, so the default connection is left alone; it is removed again in
        // TearDown.
        db = QSqlDatabase::addDatabase("QSQLITE", "grid");
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table c (codigo text, nome text, cidade text)"));
        db.transaction();
        q.prepare("insert into c values (?, ?, ?)");
        // Codes are right-aligned to width 5, so 1 gives '    1' and 777 gives '  777'. Only row
        // 777 has an accented name, and odd rows are Curitiba, giving 500 rows per city.
        for (int i = 1; i <= 1000; ++i) {
            q.addBindValue(QStringLiteral("%1").arg(i, 5));
            q.addBindValue(i == 777 ? QStringLiteral("Borracharia Ávila") : QStringLiteral("Cliente %1").arg(i));
            q.addBindValue(i % 2 ? QStringLiteral("Curitiba") : QStringLiteral("Londrina"));
            ASSERT_TRUE(q.exec());
        }
        db.commit();
    }
    void TearDown() override
    {
        // The query is destroyed first, because removeDatabase expects no query to be using the
        // connection any more.
        query.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("grid");
    }
    QSqlQuery *run(const QString &sql)
    {
        query = std::make_unique<QSqlQuery>(db);
        // Forward-only, so each row can be read only once as the grid walks the result.
        query->setForwardOnly(true);
        EXPECT_TRUE(query->exec(sql));
        return query.get();
    }
    QSqlDatabase db;
    std::unique_ptr<QSqlQuery> query;
};

TEST_F(FilterGridTest, OnDemandReadsAsTheViewScrollsAndFiltersSeeEveryRow)
{
    FilterGrid grid;
    grid.resize(600, 300);
    grid.addColumn("Código", "CODIGO", 60);
    grid.addColumn("Nome", "nome", 200);
    grid.addColumn("Saldo", "SALATUAL", 80); // a field the result lacks: empty column
    grid.setQuery(run("select codigo, nome, cidade from c order by rowid"), DataMode::OnDemand);
    grid.show();
    QCoreApplication::processEvents();

    // On showing, only the first kBatch rows are read.
    EXPECT_EQ(grid.rowsModel()->loadedRows(), SqlRowsModel::kBatch);
    EXPECT_FALSE(grid.rowsModel()->isFullyLoaded());
    // Column 2 is Saldo, whose field SALATUAL is not in the result, so its cells hold no value.
    EXPECT_EQ(grid.view()->model()->index(0, 2).data(), QVariant());
    // The field name is matched without regard to case: 'Codigo' finds the column added as CODIGO.
    EXPECT_EQ(grid.currentValue("Codigo").toString(), QStringLiteral("    1"));
    EXPECT_EQ(grid.filterEdit(1)->placeholderText(), QStringLiteral("Clique aqui para definir um Filtro"));

    grid.view()->scrollToBottom(); // scrolling fetches the next batch
    QCoreApplication::processEvents();
    EXPECT_GT(grid.rowsModel()->loadedRows(), SqlRowsModel::kBatch);

    grid.header()->sectionClicked(1); // no sorting in this mode
    EXPECT_EQ(grid.view()->model()->index(0, 0).data().toString(), QStringLiteral("    1"));

    // Filtering has to see every row, so the model reads the rest; 'ÁVILA' matches 'Borracharia
    // Ávila' ignoring case.
    QTest::keyClicks(grid.filterEdit(1), QStringLiteral("ÁVILA")); // applies at once, ignores case
    EXPECT_TRUE(grid.rowsModel()->isFullyLoaded());
    ASSERT_EQ(grid.visibleRowCount(), 1);
    EXPECT_EQ(grid.currentValue("codigo").toString(), QStringLiteral("  777"));

    // Quotes and SQL-like words in the filter are matched as plain text, so no row has them.
    grid.setFilterText(1, QStringLiteral("' or 1=1 --"));
    EXPECT_EQ(grid.visibleRowCount(), 0);
    EXPECT_EQ(grid.currentValue("codigo"), QVariant());
    EXPECT_EQ(grid.view()->emptyText(), QStringLiteral("Nenhum Registro Encontrado"));
}

TEST_F(FilterGridTest, AllRowsSortsGroupsAndAppliesFiltersWhenTheCellIsLeft)
{
    FilterGrid grid;
    grid.setFilterApply(FilterGrid::FilterApply::OnLeavingCell);
    grid.setQuery(run("select codigo, nome, cidade from c"), DataMode::AllRows);
    // AllRows reads all 1000 rows at once.
    EXPECT_EQ(grid.rowsModel()->loadedRows(), 1000);
    ASSERT_EQ(grid.rowsModel()->columnCount(), 3); // one column per field without definitions
    EXPECT_EQ(grid.view()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("nome"));
    EXPECT_TRUE(grid.view()->alternatingRowColors());

    grid.header()->sectionClicked(0);
    grid.header()->sectionClicked(0); // second click: descending
    // Codes are padded to width 5, so text order matches numeric order, and descending puts '
    // 1000' first.
    EXPECT_EQ(grid.view()->model()->index(0, 0).data().toString(), QStringLiteral(" 1000"));

    QTest::keyClicks(grid.filterEdit(2), QStringLiteral("curi"));
    EXPECT_EQ(grid.visibleRowCount(), 1000); // not yet: applies on leaving the cell
    emit grid.filterEdit(2)->editingFinished();
    // The 500 odd rows are the ones in Curitiba.
    EXPECT_EQ(grid.visibleRowCount(), 500);

    grid.groupByColumn(2);
    ASSERT_NE(grid.groupView(), nullptr);
    EXPECT_EQ(grid.groupView()->model()->rowCount(), 1);
    // Only Curitiba rows remain after the filter, so there is a single group and it counts them.
    EXPECT_EQ(grid.groupView()->model()->index(0, 0).data().toString(), QStringLiteral("cidade: Curitiba (500)"));
    grid.setDataMode(DataMode::OnDemand); // grouping needs every row
    EXPECT_EQ(grid.groupColumn(), -1);
}

// The captions and the filter cells of a column start where the view paints the column.
void expectCaptionsAndFilterCellsOverTheirColumns(FilterGrid &grid)
{
    QCoreApplication::processEvents();
    // Positions must match exactly; filter cell widths may differ from the column width by one
    // pixel.
    for (int c = 0; c < grid.rowsModel()->columnCount(); ++c) {
        SCOPED_TRACE(c);
        const int x = grid.view()->columnViewportPosition(c);
        EXPECT_EQ(grid.header()->sectionViewportPosition(c), x);
        EXPECT_EQ(grid.filterEdit(c)->x(), x);
        EXPECT_EQ(grid.header()->sectionSize(c), grid.view()->columnWidth(c));
        EXPECT_NEAR(grid.filterEdit(c)->width(), grid.view()->columnWidth(c), 1);
    }
}

TEST_F(FilterGridTest, CaptionsAndFilterCellsFollowHorizontalScrolling)
{
    for (const auto mode : {QAbstractItemView::ScrollPerPixel, QAbstractItemView::ScrollPerItem}) {
        SCOPED_TRACE(mode == QAbstractItemView::ScrollPerPixel ? "per pixel" : "per column");
        FilterGrid grid;
        grid.resize(500, 300);
        grid.view()->setHorizontalScrollMode(mode);
        grid.addColumn("Código", "codigo", 300);
        grid.addColumn("Nome", "nome", 400);
        grid.addColumn("Cidade", "cidade", 350);
        grid.setQuery(run("select codigo, nome, cidade from c"), DataMode::AllRows);
        grid.show();
        QScrollBar *bar = grid.view()->horizontalScrollBar();
        // 1 is a small offset (one pixel, or one column when scrolling per item), then the far
        // end, then the start again.
        for (const int value : {1, bar->maximum(), 0}) {
            SCOPED_TRACE(value);
            bar->setValue(value);
            ASSERT_EQ(bar->value(), value);
            expectCaptionsAndFilterCellsOverTheirColumns(grid);
        }
        grid.focusFilterCell(2); // the cell's column is scrolled into view
        expectCaptionsAndFilterCellsOverTheirColumns(grid);
    }
}

TEST_F(FilterGridTest, CaptionsAndWidthsGivenToAutomaticColumnsSurviveANewQuery)
{
    FilterGrid grid;
    grid.setQuery(run("select codigo, nome from c"), DataMode::AllRows);
    grid.rowsModel()->setColumnCaption(1, " NOME ");
    grid.rowsModel()->setColumnWidth(1, 222);
    grid.header()->resizeSection(1, 222);
    // The model is cleared, yet the caption and width set for column 1 are kept through the next
    // query.
    grid.rowsModel()->clear();
    // This query returns only row 777, so the current value below comes from that row.
    grid.setQuery(run("select codigo, nome from c where codigo = '  777'"), DataMode::AllRows);
    ASSERT_EQ(grid.rowsModel()->columnCount(), 2);
    EXPECT_EQ(grid.view()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral(" NOME "));
    EXPECT_EQ(grid.header()->sectionSize(1), 222);
    EXPECT_EQ(grid.currentValue("nome").toString(), QStringLiteral("Borracharia Ávila"));
}
