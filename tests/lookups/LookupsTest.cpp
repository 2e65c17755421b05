/*
 * Tests for the generic lookup window (TfrmPesquisaGeral), the tire lookup (TFrmPesquisaKavim) and
 * the edits bound to them, run against the production test database. Each lookup runs modally and
 * blocks its caller. So each test first arms quandoAbrir with the keys or clicks a user would
 * give, then calls the opening function and checks the key text it returns. The guard returned by
 * quandoAbrir must live until that call returns. tecla sends one key and lets its effects run
 * before the next check.
 */
#include "../filters/FilterTestSupport.h"
#include "framework/clock/Clock.h"
#include "framework/errors/ErrorReport.h"
#include "framework/filters/FilterFields.h"
#include "framework/look/Look.h"
#include "lookups/PesquisaGeral.h"
#include "lookups/PesquisaKavim.h"
#include "framework/messages/TeBitBtn2.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <memory>

using namespace kavim;
using kavim::test::processa;
using kavim::widgets::DataMode;
using kavim::widgets::MaskedEdit;

using namespace kavim::filters;

namespace {

// Runs `act` on the modal window of type T as soon as it is shown (a user at the keyboard).
// Keep the returned guard while the window is used: when it goes, a window that never opened
// (an action that never ran) fails the test, and its timer stops.
class AoAbrir {
public:
    // Shares the flag with the timer's slot, which sets it only after the action has run.
    AoAbrir(QTimer *timer, std::shared_ptr<bool> feito) : m_timer(timer), m_feito(std::move(feito)) {}
    AoAbrir(const AoAbrir &) = delete;
    AoAbrir &operator=(const AoAbrir &) = delete;
    ~AoAbrir()
    {
        // If the slot already ran, deleteLater has destroyed the timer, the QPointer is null and
        // this deletes nothing. Otherwise the window never appeared, and the still-running timer
        // stops here.
        delete m_timer.data();
        if (!*m_feito)
            ADD_FAILURE() << "the awaited window never opened: its action did not run";
    }

private:
    // A QPointer, so the guard sees the deletion the slot schedules and never deletes the timer
    // twice.
    QPointer<QTimer> m_timer;
    // Owned by both the guard and the lambda, so whichever outlives the other still reads a valid
    // flag.
    std::shared_ptr<bool> m_feito;
};

template <class T>
[[nodiscard]] std::unique_ptr<AoAbrir> quandoAbrir(std::function<void(T *)> act)
{
    // Has no parent: the guard owns it until the slot hands it to deleteLater.
    auto *timer = new QTimer;
    auto feito = std::make_shared<bool>(false);
    // Polls every 10 ms. The caller is blocked inside the modal window, so the check runs from
    // that window's event loop.
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, feito] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *janela = qobject_cast<T *>(w);
            if (janela && janela->isVisible()) {
                // Stopped before the action, because the action's own event processing could
                // otherwise fire this slot again and act twice.
                timer->stop();
                timer->deleteLater();
                processa();
                act(janela);
                *feito = true;
                return;
            }
        }
    });
    timer->start();
    // Marked nodiscard: a discarded guard would delete the timer at once and fail the test before
    // the window opens.
    return std::make_unique<AoAbrir>(timer, feito);
}

// One key press, followed by processa, so the next assertion sees the key's effects.
void tecla(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w, key, mods);
    processa();
}

class Lookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test with the connection's error text when the production database did not
        // open.
        ASSERT_TRUE(db.con->isOpen()) << db.con->errorText().toStdString();
        // Tests hand this query to the lookups and later read its lastQuery to see which SQL ran.
        query = std::make_unique<QSqlQuery>(db.db());
    }
    test::ProducaoDb db;
    std::unique_ptr<QSqlQuery> query;
};

} // namespace

TEST_F(Lookup, EveryCatalogueEntryOpensOnTheSchema)
{
    test::ScratchDir ucDir;
    test::DbConnection uc(test::createUserControlDb(ucDir.path()));
    ASSERT_TRUE(uc.isOpen());
    // The catalogue has exactly 28 entries; adding an entry means changing this count.
    ASSERT_EQ(TfrmPesquisaGeral::catalogo().size(), 28u);
    for (const EntradaPesquisa &e : TfrmPesquisaGeral::catalogo()) {
        SCOPED_TRACE(e.entrada);
        const QString tabela = QString::fromLatin1(e.tabela);
        // UCTABUSERS is read from the user-control database created in the scratch folder; every
        // other table comes from production.
        QSqlQuery q(tabela == "UCTABUSERS" ? uc.db() : db.db());
        TfrmPesquisaGeral janela;
        ASSERT_NO_THROW(janela.preparaPesquisa(tabela, &q));
        EXPECT_EQ(janela.windowTitle(), QString::fromUtf8(e.titulo));
        EXPECT_EQ(janela.campoChavePrimaria, QString::fromLatin1(e.chave));
        // The lookup's query must have run exactly the text sqlPesquisa builds for that table.
        EXPECT_EQ(q.lastQuery(), TfrmPesquisaGeral::sqlPesquisa(tabela));
        const auto &cols = janela.gridPesquisa->rowsModel()->columns();
        ASSERT_EQ(cols.size(), e.colunas.size());
        for (size_t i = 0; i < cols.size(); ++i) {
            EXPECT_EQ(cols[i].caption, QString::fromUtf8(e.colunas[i].titulo));
            EXPECT_EQ(cols[i].width, e.colunas[i].largura);
            // Every column finds its field, except the balance the product text does not deliver.
            if (QLatin1String(e.colunas[i].campo) != QLatin1String("SALATUAL")) {
                EXPECT_GE(cols[i].fieldIndex, 0) << e.colunas[i].campo;
            }
        }
        // Only CLIENTES starts with the box unchecked and enabled, and with an on-demand grid.
        // Every other entry has the box checked and disabled, and loads all rows.
        const bool clientes = tabela == "CLIENTES";
        EXPECT_EQ(janela.chkRecursoAvancado->isChecked(), !clientes);
        EXPECT_EQ(janela.chkRecursoAvancado->isEnabled(), clientes);
        EXPECT_EQ(janela.gridPesquisa->dataMode(), clientes ? DataMode::OnDemand : DataMode::AllRows);
        EXPECT_EQ(janela.colunaFoco, e.colunaFoco);
    }
    // The name is upper-cased and the SQL keeps its leading space.
    EXPECT_EQ(TfrmPesquisaGeral::sqlPesquisa("op_tpborra"), QStringLiteral(" SELECT * FROM OP_TPBORRA"));

    // A register without an entry: every field, the first as key; a name that is no plain
    // table name never reaches the SQL.
    TfrmPesquisaGeral simples;
    QSqlQuery q(db.db());
    // A table with no catalogue entry gets the title "Pesquisa de" plus the upper-cased name, and
    // its first field becomes the key.
    simples.preparaPesquisa("op_fluxo", &q);
    EXPECT_EQ(simples.windowTitle(), QStringLiteral("Pesquisa de OP_FLUXO"));
    EXPECT_EQ(simples.campoChavePrimaria, QStringLiteral("COD_FLUXO"));
    EXPECT_EQ(simples.gridPesquisa->rowsModel()->columnCount(), 2);
    TfrmPesquisaGeral ruim;
    // A name with SQL after it throws DatabaseError. The query's last SQL stays the text of the
    // previous search.
    EXPECT_THROW(ruim.preparaPesquisa("OP_FLUXO; DELETE FROM OP_CADPNEU", &q), errors::DatabaseError);
    EXPECT_EQ(q.lastQuery(), QStringLiteral(" SELECT * FROM OP_FLUXO"));
}

TEST_F(Lookup, EnterDoubleClickAndKeypadChooseEscAndCloseCancel)
{
    // The expected value is the key text abrePesquisaGeral returns; an empty string means the
    // lookup was cancelled.
    struct Case {
        const char *name;
        std::function<void(TfrmPesquisaGeral *)> act;
        QString expected;
    };
    // Rows 0, 1 and 2 hold keys 3, 7 and 12. Keypad plus moves down and minus moves up, so plus,
    // plus, minus ends on row 1, and Enter returns "7".
    const Case cases[] = {
        {"Enter on the first row", [](TfrmPesquisaGeral *j) { tecla(j->gridPesquisa->view(), Qt::Key_Return); }, "3"},
        {"keypad plus then Enter",
         [](TfrmPesquisaGeral *j) {
             QWidget *v = j->gridPesquisa->view();
             v->setFocus();
             tecla(v, Qt::Key_Plus, Qt::KeypadModifier);
             tecla(v, Qt::Key_Plus, Qt::KeypadModifier);
             tecla(v, Qt::Key_Minus, Qt::KeypadModifier);
             tecla(v, Qt::Key_Enter, Qt::KeypadModifier);
         },
         "7"},
        {"double click on the third row",
         [](TfrmPesquisaGeral *j) {
             auto *v = j->gridPesquisa->view();
             // Column 1 of row 2. A single click focuses the row before the double click chooses
             // it.
             const QRect r = v->visualRect(v->model()->index(2, 1));
             QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
             QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
         },
         "12"},
        {"filter typed then Enter in the filter cell",
         [](TfrmPesquisaGeral *) {
             // The filter cell of the focused column (description) has the focus.
             QWidget *cell = QApplication::focusWidget();
             // Typing "1000" in the description filter leaves the row whose key is 12 to be
             // chosen.
             QTest::keyClicks(cell, "1000");
             tecla(cell, Qt::Key_Return);
         },
         "12"},
        {"Esc with a row focused", [](TfrmPesquisaGeral *j) { tecla(j->gridPesquisa->view(), Qt::Key_Escape); }, ""},
        {"close button", [](TfrmPesquisaGeral *j) { j->eBitBtn21->click(); }, ""},
        {"close box", [](TfrmPesquisaGeral *j) { j->close(); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new guard for each case, destroyed at the end of the iteration, so a window that never
        // opened fails only that case.
        const auto aberta = quandoAbrir<TfrmPesquisaGeral>([&](TfrmPesquisaGeral *j) {
            EXPECT_EQ(j->windowTitle(), QString::fromUtf8("Pesquisa de Medida Chão de Fábrica"));
            EXPECT_EQ(j->gridPesquisa->focusedColumn(), 1);
            c.act(j);
            if (j->isVisible())
                j->reject(); // a case that did not close it fails below, without hanging
        });
        // Blocks while the lookup is open and returns the chosen key text.
        EXPECT_EQ(abrePesquisaGeral("OP_MEDIDA", query.get()), c.expected);
        // The caller's query keeps the lookup's SQL text.
        EXPECT_EQ(query->lastQuery(), TfrmPesquisaGeral::sqlPesquisa("OP_MEDIDA"));
    }
}

TEST_F(Lookup, EntriesReturnTheirKeyField)
{
    const auto primeira =
        quandoAbrir<TfrmPesquisaGeral>([](TfrmPesquisaGeral *j) { tecla(j->gridPesquisa->view(), Qt::Key_Return); });
    // The key of this entry is numcoleta, so choosing the first row returns 5001.
    EXPECT_EQ(abrePesquisaGeral("OP_ENTPNEU", query.get()), QStringLiteral("5001")); // numcoleta, not the entry code

    const auto segunda = quandoAbrir<TfrmPesquisaGeral>([](TfrmPesquisaGeral *j) {
        // Column 2 is filtered by an accented name; the key is compared with its leading spaces, "
        // 7".
        j->gridPesquisa->setFilterText(2, QString::fromUtf8("ávila"));
        tecla(j->gridPesquisa->view(), Qt::Key_Return);
    });
    EXPECT_EQ(abrePesquisaGeral("CLIENTES", query.get()), QStringLiteral("    7"));
}

TEST_F(Lookup, CustomersOpenOnDemandAndTheBoxSwitchesToAllRows)
{
    TfrmPesquisaGeral janela;
    // Customers open on demand, with the focus on column 2.
    janela.PreparaPesquisaCliente(query.get());
    EXPECT_EQ(janela.gridPesquisa->dataMode(), DataMode::OnDemand);
    EXPECT_EQ(janela.colunaFoco, 2);
    EXPECT_EQ(janela.chkRecursoAvancado->text(),
              QString::fromUtf8("Habilitar Filtros e  Recursos Avançados do \"Grid\""));
    // Checking the box switches the grid to all rows and loads them fully; unchecking it goes back
    // to on demand.
    janela.chkRecursoAvancado->click();
    EXPECT_EQ(janela.gridPesquisa->dataMode(), DataMode::AllRows);
    EXPECT_TRUE(janela.gridPesquisa->rowsModel()->isFullyLoaded());
    janela.chkRecursoAvancado->click();
    EXPECT_EQ(janela.gridPesquisa->dataMode(), DataMode::OnDemand);
}

TEST_F(Lookup, DatesAndNumbersShowInBrazilianPortuguese)
{
    // The default locale is saved here and restored at the end, since the Brazilian settings would
    // change what later tests see.
    const QLocale antes;
    look::useBrazilianRegionalSettings(); // as the program does where it starts
    auto texto = [](QAbstractItemView *v, int linha, int coluna) {
        const QModelIndex i = v->model()->index(linha, coluna);
        // Renders the cell as the grid's delegate paints it, in the view's locale.
        return static_cast<QStyledItemDelegate *>(v->itemDelegate())->displayText(i.data(), v->locale());
    };
    {
        TfrmPesquisaGeral janela;
        janela.preparaPesquisa("OP_MEDIDA", query.get());
        EXPECT_EQ(texto(janela.gridPesquisa->view(), 0, 2), QStringLiteral("22,5")); // Nº Aro
        EXPECT_EQ(texto(janela.gridPesquisa->view(), 0, 3), QStringLiteral("3,1"));  // Perímetro
    }
    // Fixing today's date keeps the sample entry inside the tire lookup's 30-day window.
    ScopedClock clock(QDate(2026, 1, 20));
    QString data;
    const auto aberta = quandoAbrir<TFrmPesquisaKavim>([&](TFrmPesquisaKavim *j) {
        // Column 8 is the entry date (" DT. ENT ").
        data = texto(j->cxgridPesq->view(), 0, 8);
        j->btnFechar->click();
    });
    pesquisaCadPneu(db.path, db.db());
    EXPECT_EQ(data, QStringLiteral("05/01/2026"));
    QLocale::setDefault(antes);
}

TEST_F(Lookup, StretchedColumnsHaveTheirFilterCellsOverThemWhenTheWindowOpens)
{
    TfrmPesquisaGeral janela;
    janela.PreparaPesquisaOP_OPERACAO(query.get()); // its columns fill the grid's width
    janela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
    processa();
    auto *grade = janela.gridPesquisa;
    const int largura = grade->view()->viewport()->width();
    // The two stretched sections together cover the viewport's width, give or take 2 pixels.
    EXPECT_GE(grade->header()->sectionSize(0) + grade->header()->sectionSize(1), largura - 2);
    EXPECT_EQ(grade->header()->height(), grade->header()->sizeHint().height()); // one line of captions
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        // Each header section lines up with its column, and its filter edit sits over it within a
        // pixel.
        EXPECT_EQ(grade->header()->sectionViewportPosition(c), grade->view()->columnViewportPosition(c));
        EXPECT_EQ(grade->header()->sectionSize(c), grade->view()->columnWidth(c));
        EXPECT_EQ(grade->filterEdit(c)->x(), grade->view()->columnViewportPosition(c));
        EXPECT_NEAR(grade->filterEdit(c)->width(), grade->view()->columnWidth(c), 1);
    }
}

// Runs without a fixture, so no database is opened.
TEST(LookupWindow, HelpPictureOnlyWhenThereIsAHelpWindow)
{
    {
        TfrmPesquisaGeral janela;
        // With no help hook set, the picture stays hidden even though the window exists.
        EXPECT_FALSE(janela.cxImage1->isVisibleTo(&janela));
    }
    int aberturas = 0;
    // abreAjudaGrid returns a reference to a shared hook. It is reset to null at the end so later
    // windows show no picture.
    TfrmPesquisaGeral::abreAjudaGrid() = [&](QWidget *) { ++aberturas; };
    {
        TfrmPesquisaGeral janela;
        janela.show();
        EXPECT_TRUE(janela.cxImage1->isVisible());
        QTest::mouseClick(janela.cxImage1, Qt::LeftButton);
        EXPECT_EQ(aberturas, 1);
    }
    TfrmPesquisaGeral::abreAjudaGrid() = nullptr;
}

TEST_F(Lookup, F8InACodeFilterFillsTheEditAndLeavingChecksIt)
{
    test::Mensagens mensagens;
    test::Janela win;
    auto *ini = win.add<ButtonEdit>("edtColetaIni");
    auto *fim = win.add<ButtonEdit>("edtColetaFim");
    auto *outro = win.add<QLineEdit>("outro");
    // Binds both edits to the OP_ENTPNEU lookup and to the check made when the focus leaves.
    configuraPesquisaOP_ENTPNEU(ini, fim, query.get());
    ASSERT_TRUE(win.show());
    // The focus moves from another widget into the initial edit, so the later Tab really leaves
    // it.
    outro->setFocus();
    processa();
    ini->setFocus();
    processa();
    const auto pesquisa = quandoAbrir<TfrmPesquisaGeral>([](TfrmPesquisaGeral *j) {
        EXPECT_EQ(j->windowTitle(), QStringLiteral("Pesquisa de Entrada de Pneus"));
        tecla(j->gridPesquisa->view(), Qt::Key_Return);
    });
    // F8 opens the lookup; Enter on its first row puts 5001 in the edit.
    tecla(ini, Qt::Key_F8);
    EXPECT_EQ(ini->text(), QStringLiteral("5001"));
    // Makes the test window active again before the Tab, as it would be once the lookup closes.
    QApplication::setActiveWindow(&win.w); // the window is active again once the lookup closes
    processa();
    // Leaving pads the code to 10 digits and copies it to the final edit. The check runs with a
    // bound parameter, as the lastQuery shows.
    tecla(ini, Qt::Key_Tab);
    EXPECT_EQ(ini->text(), QStringLiteral("0000005001"));
    EXPECT_EQ(fim->text(), QStringLiteral("0000005001"));
    EXPECT_EQ(query->lastQuery(), QStringLiteral(" SELECT * FROM OP_ENTPNEU WHERE  numcoleta =?"));

    const auto cancelada =
        quandoAbrir<TfrmPesquisaGeral>([](TfrmPesquisaGeral *j) { tecla(j->gridPesquisa->view(), Qt::Key_Escape); });
    fim->setFocus();
    processa();
    // Esc in the lookup cancels: this edit keeps its text, and no message is shown.
    fim->clickButton(); // cancelled: the edit keeps its text
    EXPECT_EQ(fim->text(), QStringLiteral("0000005001"));
    EXPECT_EQ(mensagens.take(), QStringList());
}

// ---------------------------------------------------------------- tire lookup

TEST_F(Lookup, TireLookupListsTheLast30DaysAndReturnsTheChosenTire)
{
    // With today set to 2026-01-20, the 30-day window starts 2025-12-21, so the October entry is
    // left out.
    ScopedClock clock(QDate(2026, 1, 20));
    const auto escolha = quandoAbrir<TFrmPesquisaKavim>([](TFrmPesquisaKavim *j) {
        EXPECT_EQ(j->windowTitle(), QStringLiteral("PESQUISA CADPNEU"));
        EXPECT_EQ(j->cxgridPesq->visibleRowCount(), 2); // the entry of October is older than 30 days
        auto *m = j->cxgridPesq->view()->model();
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(" CÓDIGO "));
        EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8(" Nº PNEU "));
        EXPECT_EQ(m->headerData(8, Qt::Horizontal).toString(), QStringLiteral(" DT. ENT "));
        // Widths are 15 per character of the longest text: "Transportes Araújo" has 18 characters
        // and " CÓDIGO " has 8.
        EXPECT_EQ(j->cxgridPesq->header()->sectionSize(6), 15 * 18); // "Transportes Araújo" is longer than " CLIENTE "
        EXPECT_EQ(j->cxgridPesq->header()->sectionSize(0), 15 * 8);
        EXPECT_TRUE(j->edtDtIni->text().isEmpty());
        j->cxgridPesq->view()->setFocus();
        // The rows come in no set order: the user picks tire 7 by its code.
        int linha = -1;
        // The last row whose trimmed code is 7 wins; -1 means none.
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString().trimmed() == u"7")
                linha = r;
        if (linha < 0) {
            ADD_FAILURE() << "tire 7 is not listed";
            // Closing the window makes pesquisaCadPneu return, so the test goes on without
            // hanging.
            return j->btnFechar->click();
        }
        j->cxgridPesq->setCurrentRow(linha);
        tecla(j->cxgridPesq->view(), Qt::Key_Return);
    });
    test::ProducaoDb *banco = &db;
    EXPECT_EQ(pesquisaCadPneu(banco->path, banco->db()), QStringLiteral("7"));

    // Closing without a choice returns an empty string.
    const auto fechada = quandoAbrir<TFrmPesquisaKavim>([](TFrmPesquisaKavim *j) { j->btnFechar->click(); });
    EXPECT_EQ(pesquisaCadPneu(db.path, db.db()), QString());
}

TEST_F(Lookup, TireLookupPeriodFilter)
{
    ScopedClock clock(QDate(2026, 1, 20));
    test::Mensagens mensagens;
    const auto aberta = quandoAbrir<TFrmPesquisaKavim>([](TFrmPesquisaKavim *j) {
        // Replaces the whole text, then Tab leaves the edit so its exit handling runs.
        auto digita = [](QLineEdit *e, const QString &t) {
            e->setFocus();
            processa();
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            QTest::keyClicks(e, t);
            QTest::keyClick(e, Qt::Key_Tab);
            processa();
        };
        // The stray "x" after the date is not kept. Leaving the initial date sets the final date
        // 30 days later: 2025-09-01 plus 30 days is 2025-10-01.
        digita(j->edtDtIni, "01/09/2025x");
        EXPECT_EQ(j->edtDtFim->date(), QDate(2025, 10, 1)); // initial plus 30 days
        // Typed with no slashes, the date is still read as 01/10/2025.
        digita(j->edtDtFim, "01102025");
        EXPECT_EQ(j->DTINI, QDate(2025, 9, 1));
        // Only tire 12 entered between 2025-09-01 and 2025-10-01.
        EXPECT_EQ(j->cxgridPesq->visibleRowCount(), 1);
        EXPECT_EQ(j->cxgridPesq->currentValue("COD_PNEU").toLongLong(), 12);
        // The refreshed search runs sqlPeriodo, whose dates are bound to the two placeholders.
        EXPECT_EQ(j->ibqPesquisa->lastQuery(), j->sqlPeriodo());
        EXPECT_TRUE(j->sqlPeriodo().endsWith(QStringLiteral("WHERE 1=1 \n AND e.DTENTRADA BETWEEN ? AND ?")));
        // The columns stay: captions and widths as the lookup opened.
        EXPECT_EQ(j->cxgridPesq->view()->model()->headerData(1, Qt::Horizontal).toString(),
                  QString::fromUtf8(" Nº PNEU "));
        EXPECT_EQ(j->cxgridPesq->header()->sectionSize(0), 15 * 8);
        // A final date before the initial one lists nothing and shows no message.
        digita(j->edtDtFim, "01082025"); // before the initial date: nothing, no message
        EXPECT_EQ(j->cxgridPesq->visibleRowCount(), 0);
        // OK with no row listed returns an empty string.
        j->btnOk->click();
    });
    EXPECT_EQ(pesquisaCadPneu(db.path, db.db()), QString());
    EXPECT_EQ(mensagens.take(), QStringList());
}

TEST_F(Lookup, TireCodeEditsAreCheckedAndTheLookupCancelEmptiesThem)
{
    ScopedClock clock(QDate(2026, 1, 20));
    test::Mensagens mensagens;
    test::Janela win;
    auto *ini = win.add<ButtonEdit>("edtPneuInii");
    auto *fim = win.add<ButtonEdit>("edtPneuFim");
    auto *outro = win.add<QLineEdit>("outro");
    // Configuring the edits clears this text.
    ini->setText("x");
    // The binder comes back parented to the edits' window, which therefore owns it.
    auto *binder = configuraEdtBotaoPesquisa(ini, fim, db.db(), QLatin1Char('N'), "op_cadpneu");
    ASSERT_NE(binder, nullptr);
    EXPECT_EQ(binder->parent(), &win.w);
    EXPECT_TRUE(ini->text().isEmpty());
    EXPECT_EQ(binder->sqlVerificacao(), QStringLiteral(" SELECT COD_PNEU FROM op_cadpneu WHERE COD_PNEU = ?"));
    ASSERT_TRUE(win.show());
    const QString app = QCoreApplication::applicationName();
    auto digita = [](QLineEdit *e, const QString &t) {
        e->setFocus();
        processa();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, t);
        QTest::keyClick(e, Qt::Key_Tab);
        processa();
    };
    // The "a" is not kept; leaving the initial edit copies "7" to the final edit.
    digita(ini, "7a");
    EXPECT_EQ(fim->text(), QStringLiteral("7"));
    // A final code below the initial one gives the message and keeps the focus in the final edit.
    digita(fim, "5");
    EXPECT_EQ(mensagens.take(),
              QStringList{app + QString::fromUtf8(": O intervalo final não pode ser menor que o inicial!")});
    EXPECT_EQ(QApplication::focusWidget(), fim);
    // A code missing from op_cadpneu gives its message; the text stays and the focus comes back.
    digita(fim, "99");
    EXPECT_EQ(mensagens.take(), QStringList{app + QString::fromUtf8(": ESTE CÓDIGO NÃO EXISTE!")});
    EXPECT_EQ(fim->text(), QStringLiteral("99")); // the text stays, the focus is back
    EXPECT_EQ(QApplication::focusWidget(), fim);
    digita(fim, "7");
    // Clearing the initial code also clears the final one.
    digita(ini, ""); // empty initial empties the final
    EXPECT_EQ(fim->text(), QString());
    digita(fim, "12"); // no initial: nothing to compare, no failure
    EXPECT_EQ(mensagens.take(), QStringList());

    // Put in whole by a program: never part of the SQL.
    ini->setFocus();
    processa();
    // setText skips typing, so the digits mask refuses the value when the focus leaves, with no
    // message window.
    ini->setText("5 or 1=1");
    outro->setFocus();
    processa();
    EXPECT_EQ(ini->errorText(), QString::fromUtf8("O valor informado é invalido!")); // refused by the digits mask
    EXPECT_EQ(QApplication::focusWidget(), ini);
    EXPECT_EQ(mensagens.take(), QStringList());
    // Text that is not a number, or 40 nines, counts as a missing code; "12" exists.
    EXPECT_TRUE(binder->codigoInexistente("5 or 1=1"));
    EXPECT_TRUE(binder->codigoInexistente(QString(40, QLatin1Char('9'))));
    EXPECT_FALSE(binder->codigoInexistente("12"));

    ini->setText("5");
    // Esc cancels the tire lookup, which empties this edit instead of keeping its text.
    const auto aberta = quandoAbrir<TFrmPesquisaKavim>([](TFrmPesquisaKavim *j) { tecla(j, Qt::Key_Escape); });
    ini->clickButton();
    EXPECT_EQ(ini->text(), QString());
}
