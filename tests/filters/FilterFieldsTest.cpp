/*
 * Drives the code-range filters, the date-range edits and the standard form setup the way a user
 * would, by typing into a shown window backed by a production database loaded from the fixture.
 * Each check looks at the completed texts, the statement the shared query was prepared with and
 * its bound value, where focus went, and the messages captured from standard error. In the
 * CodeFilter tests, a configuraPesquisa variant first attaches a filter to the initial and final
 * edits and the query, and the typing comes after. mensagens.take() returns and clears what was
 * shown, so each check sees only the messages of the step just before it.
 */
#include "FilterTestSupport.h"
#include "framework/clock/Clock.h"
#include "framework/filters/FilterFields.h"
#include "framework/messages/Messages.h"

#include <QComboBox>
#include <QSqlRecord>

using namespace kavim;
using kavim::test::processa;
using kavim::widgets::MaskedEdit;

using namespace kavim::filters;

namespace {

// Members are destroyed in reverse order. The window and its edits go first, and the query is gone
// before the database connection closes.
class CodeFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test needs the open connection, and the error text explains a failed fixture load.
        ASSERT_TRUE(db.con->isOpen()) << db.con->errorText().toStdString();
        // The filters get this query's raw pointer and prepare their lookups on it, which is why
        // the tests can read lastQuery and boundValue afterwards.
        query = std::make_unique<QSqlQuery>(db.db());
        ini = win.add<ButtonEdit>("edtIni");
        fim = win.add<ButtonEdit>("edtFim");
        outro = win.add<QLineEdit>("outro");
        // Focus and key events only reach a visible, active window, so setup stops if activation
        // times out.
        ASSERT_TRUE(win.show());
        // Focus starts in the third edit so that the first focus into an edit is a real focus-in.
        outro->setFocus();
        processa();
    }
    // Types into an edit as a user: focus, select what is there, type, Tab away.
    void digita(ButtonEdit *edit, const QString &texto)
    {
        edit->setFocus(Qt::TabFocusReason);
        processa();
        edit->selectAll();
        // An empty text is entered as Delete on the selection, so the edit ends up empty instead
        // of untouched.
        if (texto.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, texto);
        // Leaving with Tab runs the filter's checks on exit, and processa lets the queued focus
        // change settle.
        QTest::keyClick(edit, Qt::Key_Tab);
        processa();
    }
    // OP_CADPNEU holds three rows in the fixture, and any other count means a statement changed
    // the table.
    bool tabelaIntacta()
    {
        QSqlQuery q(db.db());
        return q.exec("SELECT COUNT(*) FROM OP_CADPNEU") && q.next() && q.value(0).toInt() == 3;
    }

    test::ProducaoDb db;
    test::Mensagens mensagens;
    std::unique_ptr<QSqlQuery> query;
    test::Janela win;
    ButtonEdit *ini = nullptr;
    ButtonEdit *fim = nullptr;
    QLineEdit *outro = nullptr;
};

} // namespace

// Masks depend on a type letter and a length. 'N' with 3 is one digit class per place and 'Z' with
// 0 is any digits. 'P' with 3 lists alternatives with leading blanks for right-aligned codes. '@'
// is digits then word characters. 'G' is a fixed dotted pattern of 2, 2 and 3 digits.
TEST(CodeFilterTable, HasEveryRowWithItsMask)
{
    ASSERT_EQ(quantidadeFiltros(), 30);
    EXPECT_EQ(QString::fromUtf8(definicaoFiltro(FiltroCodigo::OP_PROCESSO).descricao),
              QStringLiteral("Processo de Vulcanização do Chão de Fabrica"));
    EXPECT_EQ(mascaraCodigo('N', 3), QStringLiteral("[\\d][\\d][\\d]"));
    EXPECT_EQ(mascaraCodigo('Z', 0), QStringLiteral("[\\d]*"));
    EXPECT_EQ(mascaraCodigo('P', 3),
              QStringLiteral("\\s[0-9a-zA-Z\\s\\.\\-][0-9a-zA-Z\\s\\.\\-]|\\s\\s[0-9a-zA-Z\\s\\.\\-]|"
                             "\\s\\s\\s|[0-9a-zA-Z\\s\\.\\-][0-9a-zA-Z\\s\\.\\-][0-9a-zA-Z\\s\\.\\-]"));
    EXPECT_EQ(mascaraCodigo('P', 0), QStringLiteral(" *[\\d]*")); // any blanks, then any digits
    EXPECT_EQ(mascaraCodigo('@', 20), QStringLiteral("[\\d]*[\\w]*"));
    EXPECT_EQ(mascaraCodigo('G', 7), QStringLiteral("\\d\\d\\.\\d\\d\\.\\d\\d\\d"));
}

// On leaving the initial edit, the code is padded to the table's width, looked up with a
// one-parameter SELECT, copied to the final edit, and focus moves there. OP_CADPNEU's "5" shows as
// "0000000005" but is bound as the number 5. CLIENTES' "12" becomes "   12" and is bound as that
// text. OP_TPBORRA's "1" stays as typed.
TEST_F(CodeFilter, TypedCodesAreCompletedCheckedAndCopiedToTheFinalEdit)
{
    struct Case {
        FiltroCodigo filtro;
        QString typed;
        QString completed;
        QString sql;
        QVariant bound;
    };
    const Case cases[] = {
        {FiltroCodigo::OP_CADPNEU, "5", "0000000005", " SELECT * FROM OP_CADPNEU WHERE  COD_PNEU =?", qlonglong(5)},
        {FiltroCodigo::CLIENTES, "12", "   12", " SELECT * FROM CLIENTES WHERE  CODIGO_CLI =?", QString("   12")},
        {FiltroCodigo::VENDEDOR, "3", "00003", " SELECT * FROM VENDEDOR WHERE  CODIGO_VEN =?", QString("00003")},
        {FiltroCodigo::OP_ENTPNEU, "5001", "0000005001", " SELECT * FROM OP_ENTPNEU WHERE  numcoleta =?",
         qlonglong(5001)},
        {FiltroCodigo::OP_TPBORRA, "1", "1", " SELECT * FROM OP_TPBORRA WHERE  COD_BORRA =?", qlonglong(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The same edits serve every case, which relies on reconfiguring replacing the earlier
        // filter.
        ASSERT_NE(configuraPesquisa(c.filtro, ini, fim, query.get()), nullptr);
        // Clearing between cases keeps one code's completion from feeding the next comparison.
        ini->clear();
        fim->clear();
        digita(ini, c.typed);
        EXPECT_EQ(ini->text(), c.completed);
        EXPECT_EQ(fim->text(), c.completed);
        EXPECT_EQ(query->lastQuery(), c.sql);
        EXPECT_EQ(query->boundValue(0), c.bound);
        // A code that is found shows no message at all.
        EXPECT_EQ(mensagens.take(), QStringList());
        EXPECT_EQ(QApplication::focusWidget(), fim);
    }
}

// A final below the initial takes the initial's completed text, and a message is shown, worded by
// the table where it has its own. CLIENTES compares "12" and "7" as numbers, so 12 over 7
// triggers. SIGRUPO and ITEM_ALFA compare as texts, so "ABC1" over "ABB1" triggers.
TEST_F(CodeFilter, FinalBelowInitialTakesTheInitialWithTheTablesMessage)
{
    struct Case {
        FiltroCodigo filtro;
        QString ini;
        QString fim;
        QString expectedFim;
        QString message;
    };
    const Case cases[] = {
        {FiltroCodigo::OP_MEDIDA, "7", "3", "00007", "Informação: Filtro inicial maior que o final"},
        // right-aligned codes compare as numbers: 7 is below 12
        {FiltroCodigo::CLIENTES, "12", "7", "   12",
         QString::fromUtf8("Informação: Código do Cliente inicial maior que o final!")},
        {FiltroCodigo::CLIENTES, "7", "12", "   12", QString()},
        {FiltroCodigo::SICADTP, "7", "3", "00007",
         QString::fromUtf8("Informação: Tabela de Preços inicial maior que o final!")},
        // codes that are no whole numbers compare as texts
        {FiltroCodigo::SIGRUPO, "01.02.003", "01.01.001", "01.02.003",
         QString::fromUtf8("Informação: Grupo de Produtos inicial maior que o final!")},
        {FiltroCodigo::SIGRUPO, "01.01.001", "01.02.003", "01.02.003", QString()},
        {FiltroCodigo::ITEM_ALFA, "ABC1", "ABB1", "ABC1",
         QString::fromUtf8("Informação: Código do Produto inicial maior que o final!")},
        {FiltroCodigo::ITEM_ALFA, "ABB1", "ABC1", "ABC1", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.ini + "/" + c.fim).toStdString());
        configuraPesquisa(c.filtro, ini, fim, query.get());
        ini->clear();
        fim->clear();
        // A group code comes with its dots, as the lookup or a paste brings it.
        auto entra = [&](ButtonEdit *edit, const QString &texto) {
            // Other filters go through normal typing, key by key.
            if (c.filtro != FiltroCodigo::SIGRUPO)
                return digita(edit, texto);
            edit->setFocus(Qt::TabFocusReason);
            processa();
            edit->setText(texto);
            // Moving focus to the third edit runs the checks on leaving, as Tab would.
            outro->setFocus(Qt::TabFocusReason);
            processa();
        };
        entra(ini, c.ini);
        // A rejected initial would make the final's comparison meaningless, so the case stops
        // here.
        ASSERT_EQ(mensagens.take(), QStringList()); // the initial was accepted
        entra(fim, c.fim);
        EXPECT_EQ(fim->text(), c.expectedFim);
        EXPECT_EQ(mensagens.take(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

// Covers three cases. Clearing the initial clears the final. A final without an initial warns and
// sends focus back. An unknown code is cleared with the table's not-found message.
TEST_F(CodeFilter, ClearingAndMissingInitialAndUnknownCodes)
{
    configuraPesquisaOP_MEDIDA(ini, fim, query.get());
    digita(ini, "7");
    ASSERT_EQ(fim->text(), QStringLiteral("00007"));
    digita(ini, ""); // clearing the initial clears the final
    EXPECT_EQ(ini->text(), QString());
    EXPECT_EQ(fim->text(), QString());

    digita(fim, "3"); // a final without initial
    EXPECT_EQ(mensagens.take(), QStringList{"Informação: Favor informar o filtro inicial!"});
    EXPECT_EQ(QApplication::focusWidget(), ini);

    ini->clear();
    fim->clear();
    digita(fim, "99"); // not found: cleared, focus to the initial edit
    EXPECT_EQ(fim->text(), QString());
    EXPECT_EQ(mensagens.take(), QStringList{QString::fromUtf8("Informação: Medidas informado(a) não encontrado(a)!")});
    EXPECT_EQ(QApplication::focusWidget(), ini);

    // OP_CADPNEU has its own wording for a missing code, and it clears the initial edit itself.
    configuraPesquisaOP_CADPNEU(ini, fim, query.get());
    digita(ini, "99");
    EXPECT_EQ(ini->text(), QString());
    EXPECT_EQ(mensagens.take(), QStringList{QString::fromUtf8("Informação: Pneu informado não existe.")});
}

// Quotes, semicolons and overlong text must never change the prepared statement, only at most the
// bound value, and the table rows must stay as loaded.
TEST_F(CodeFilter, BadInputNeverChangesTheSqlNorCrashes)
{
    // The 300 nines followed by a quote clause exceed any numeric width, including the 20 passed
    // below.
    const QString longo = QString(300, QLatin1Char('9')) + QStringLiteral("' or 1=1");
    const QStringList ataques = {"' or 1=1 --", "1; DROP TABLE OP_CADPNEU", "\" or \"\"=\"", longo};
    struct Kind {
        FiltroCodigo filtro;
        const char *sql;
    };
    const Kind kinds[] = {
        {FiltroCodigo::OP_CADPNEU, " SELECT * FROM OP_CADPNEU WHERE  COD_PNEU =?"},          // 'N'
        {FiltroCodigo::OP_AUTOCLAVE, " SELECT * FROM OP_AUTOCLAVE WHERE  COD_AUTOCLAVE =?"}, // 'N', free length
        {FiltroCodigo::CLIENTES, " SELECT * FROM CLIENTES WHERE  CODIGO_CLI =?"},            // 'P'
        {FiltroCodigo::VENDEDOR, " SELECT * FROM VENDEDOR WHERE  CODIGO_VEN =?"},            // 'Z'
        {FiltroCodigo::ITEM_ALFA, " SELECT * FROM ITEM WHERE  CODITEM =?"},                  // '@'
        {FiltroCodigo::SIGRUPO, " SELECT * FROM SIGRUPO WHERE  CODIGO_GRU =?"},              // 'G'
    };
    for (const Kind &k : kinds) {
        // A fresh query per kind makes lastQuery reflect only this filter.
        query = std::make_unique<QSqlQuery>(db.db());
        configuraPesquisa(k.filtro, ini, fim, query.get(), 20);
        for (const QString &a : ataques) {
            SCOPED_TRACE(std::string(k.sql) + " <- " + a.left(30).toStdString());
            // Typed key by key: the key filter and the mask keep what may form a code.
            digita(ini, a);
            EXPECT_FALSE(ini->text().contains(QLatin1Char('\'')));
            EXPECT_FALSE(ini->text().contains(QLatin1Char(';')));
            EXPECT_LE(mensagens.take().size(), 1); // what was left of it may not exist
            ini->clear();
            fim->clear();
            // Put in whole (a paste, a program): rejected by the mask or found not to exist.
            ini->setFocus();
            processa();
            // setText goes around the key filter, so the whole text reaches the checks on leaving.
            ini->setText(a);
            outro->setFocus(Qt::TabFocusReason);
            processa();
            const QStringList shown = mensagens.take();
            // Exactly one message is expected, either the mask's digit-count or invalid message,
            // or one of the not-found wordings.
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].contains("dígitos!") || shown[0].contains("não encontrado") ||
                        shown[0].contains("invalido") || shown[0].contains("não existe") ||
                        shown[0].contains("não cadastrado"))
                << shown[0].toStdString();
            // A text refused before lookup leaves no statement. When one was prepared, it must be
            // the fixed parameterized text.
            if (!query->lastQuery().isEmpty()) {
                EXPECT_EQ(query->lastQuery(), QString::fromLatin1(k.sql));
            }
            ini->clear();
            fim->clear();
            MaskedEdit::redirectFocus(outro);
            processa();
        }
    }
    // The rows must stay as loaded after every input above.
    EXPECT_TRUE(tabelaIntacta());
}

// The product code type letter picks the behaviour. '2' returns null and leaves the edit
// unchecked, '4' builds an '@' filter on ITEM, and '1' builds a 'P' filter with the given size.
TEST_F(CodeFilter, ProductFilterFollowsTheProductCodeType)
{
    EXPECT_EQ(configuraPesquisaProduto(ini, fim, query.get(), 6, QLatin1Char('2')), nullptr);
    digita(ini, "A'B;1"); // any text, nothing checked
    EXPECT_EQ(ini->text(), QStringLiteral("A'B;1"));
    EXPECT_EQ(mensagens.take(), QStringList());
    EXPECT_TRUE(query->lastQuery().isEmpty());

    auto *alfa = configuraPesquisaProduto(ini, fim, query.get(), 20, QLatin1Char('4'));
    ASSERT_NE(alfa, nullptr);
    EXPECT_EQ(alfa->tipo, QLatin1Char('@'));
    digita(ini, "ABC1"); // ITEM takes letters
    EXPECT_EQ(fim->text(), QStringLiteral("ABC1"));
    EXPECT_EQ(mensagens.take(), QStringList());

    auto *numerico = configuraPesquisaProduto(ini, fim, query.get(), 6, QLatin1Char('1'));
    ASSERT_NE(numerico, nullptr);
    EXPECT_EQ(numerico->tipo, QLatin1Char('P'));
    EXPECT_EQ(numerico->tamanhoCampo, 6);
    EXPECT_EQ(ini->findChildren<TconfiguraPesquisas *>().size(), 1); // reconfiguring replaces

    // Free length: blanks, then digits, as typed.
    ASSERT_NE(configuraPesquisaProduto(ini, fim, query.get(), 0, QLatin1Char('1')), nullptr);
    ini->setFocus(Qt::TabFocusReason);
    processa();
    ini->clear();
    // With size 0 the 'P' mask takes leading blanks then digits. The blank after 12 and the letter
    // are refused, so "  12 a3" ends as "  123".
    QTest::keyClicks(ini, QStringLiteral("  12 a3"));
    EXPECT_EQ(ini->text(), QStringLiteral("  123"));
}

// A null query or a null initial edit returns null and shows the mandatory message once per call.
// evtBtnPesquisa returns an empty text for a table it does not handle and names that table in
// quotes.
TEST_F(CodeFilter, ConfigurationErrorsAndUnsupportedLookup)
{
    EXPECT_EQ(configuraPesquisaOP_MEDIDA(ini, fim, nullptr), nullptr);
    EXPECT_EQ(configuraPesquisaOP_MEDIDA(nullptr, fim, query.get()), nullptr);
    const QString obrigatorio =
        QString::fromUtf8("Informação: A query e o Botão inicial são informações obrigatórias!");
    EXPECT_EQ(mensagens.take(), (QStringList{obrigatorio, obrigatorio}));

    EXPECT_EQ(evtBtnPesquisa("op_cadpneu", QString(), query.get()), QString());
    EXPECT_EQ(mensagens.take(), QStringList{QString::fromUtf8(
                                    "Informação: Metodo evtBtnPesquisa da Unit QELUTIL não suporta pesquisa para "
                                    "esta tabela, entre em contato com o desenvolvedor! Tabela informada : "
                                    "\"op_cadpneu\"")});
    EXPECT_EQ(tabelasEvtBtnPesquisa().size(), 50);
}

// Typed key by key, 0102003 gets its dots inserted by the mask as the digits arrive.
TEST_F(CodeFilter, ProductGroupsGetTheirPointsWhileTyping)
{
    configuraPesquisaSIGRUPO(ini, fim, query.get());
    digita(ini, "0102003"); // only digits pass the key filter: the points come by themselves
    EXPECT_EQ(ini->text(), QStringLiteral("01.02.003"));
    EXPECT_EQ(fim->text(), QStringLiteral("01.02.003"));
    EXPECT_EQ(query->boundValue(0).toString(), QStringLiteral("01.02.003"));
    EXPECT_EQ(mensagens.take(), QStringList());
}

// Set whole without dots, the text fails with the 7 digits message and focus stays in the edit.
// The dotted form then passes and is bound as text.
TEST_F(CodeFilter, ValidationRejectsCodesOfGroupsThatDoNotFit)
{
    configuraPesquisaSIGRUPO(ini, fim, query.get());
    ini->setFocus();
    processa();
    ini->setText("0102003");
    outro->setFocus(Qt::TabFocusReason);
    processa();
    EXPECT_EQ(mensagens.take(),
              QStringList{QString::fromUtf8("Informação: O código informado deve conter 7 dígitos!")});
    EXPECT_EQ(QApplication::focusWidget(), ini);
    ini->setText("01.02.003"); // as the lookup or a paste brings it
    outro->setFocus(Qt::TabFocusReason);
    processa();
    EXPECT_EQ(fim->text(), QStringLiteral("01.02.003"));
    EXPECT_EQ(query->boundValue(0).toString(), QStringLiteral("01.02.003"));
}

// ---------------------------------------------------------------- date ranges

TEST(DateRange, MonthDefaultsDependOnToday)
{
    // The default range is the previous month, except on a month's last day, when it is that month
    // itself. 10 Jan 2026 gives all of December 2025, and 15 Mar 2024 gives 1 to 29 Feb in a leap
    // year.
    struct Case {
        QDate today;
        QDate ini;
        QDate fim;
    };
    const Case cases[] = {
        {{2026, 1, 10}, {2025, 12, 1}, {2025, 12, 31}},
        {{2026, 3, 15}, {2026, 2, 1}, {2026, 2, 28}},
        {{2024, 3, 15}, {2024, 2, 1}, {2024, 2, 29}},
        {{2026, 3, 31}, {2026, 3, 1}, {2026, 3, 31}},
    };
    for (const Case &c : cases) {
        // ScopedClock fixes today's date while it lives, and configuraEditData reads it.
        ScopedClock clock(c.today);
        DateEdit ini, fim;
        ASSERT_NE(configuraEditData(&ini, &fim), nullptr);
        EXPECT_EQ(ini.date(), c.ini) << c.today.toString().toStdString();
        EXPECT_EQ(fim.date(), c.fim) << c.today.toString().toStdString();
    }
}

// The final follows the initial to the end of its month. A final before the initial is refused
// with a warning and set to the initial's date. Emptied edits fall back to month defaults, and an
// impossible date is refused with focus kept.
TEST(DateRange, LeavingTheEditsKeepsARangeAndRejectsInvalidDates)
{
    ScopedClock clock(QDate(2026, 3, 15));
    test::Mensagens mensagens;
    test::Janela win;
    auto *ini = win.add<DateEdit>("edtDtIni");
    auto *fim = win.add<DateEdit>("edtDtFim");
    auto *outro = win.add<QLineEdit>("outro");
    ASSERT_TRUE(win.show());
    configuraEditData(ini, fim);
    auto digita = [](DateEdit *e, const QString &texto) {
        e->setFocus(Qt::TabFocusReason);
        processa();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, texto);
        QTest::keyClick(e, Qt::Key_Tab);
        processa();
    };

    digita(ini, "15a/052026"); // letters and slashes are dropped, slashes come by themselves
    EXPECT_EQ(ini->date(), QDate(2026, 5, 15));
    EXPECT_EQ(fim->date(), QDate(2026, 5, 31));

    digita(fim, "01052026"); // before the initial date
    EXPECT_EQ(mensagens.take(), QStringList{"Informação: Data Final menor que a data Inicial!"});
    // The refused final takes the initial date, 15 May, and keeps focus for correction.
    EXPECT_EQ(fim->date(), QDate(2026, 5, 15));
    EXPECT_EQ(QApplication::focusWidget(), fim);

    digita(fim, ""); // emptied final: end of the initial's month
    EXPECT_EQ(fim->date(), QDate(2026, 5, 31));

    digita(ini, ""); // emptied initial: the default month again
    EXPECT_EQ(ini->date(), QDate(2026, 2, 1));
    EXPECT_EQ(fim->date(), QDate(2026, 2, 28));

    // 31 February does not exist, so the initial is refused and the final keeps its 28 Feb.
    digita(ini, "31022026");
    EXPECT_EQ(mensagens.take(), QStringList{QString::fromUtf8("Informação: Data Inválida!")});
    EXPECT_EQ(QApplication::focusWidget(), ini);
    EXPECT_EQ(fim->date(), QDate(2026, 2, 28));
    Q_UNUSED(outro)
}

// configuraFormulario with 400 and 440 gives a form 440 wide by 400 high, and equal minimum and
// maximum fix that size. With both flags set, editable combos lose editing and go back to their
// first item, and Escape hides the form.
TEST(StandardForm, FixedSizeCentredAndEscCloses)
{
    QWidget form;
    auto *combo = new QComboBox(&form);
    combo->addItems({"a", "b"});
    combo->setEditable(true);
    combo->setCurrentIndex(1);
    auto *edit = new QLineEdit(&form);
    configuraFormulario(&form, 400, 440, true, true);
    EXPECT_EQ(form.size(), QSize(440, 400));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->currentIndex(), 0);
    form.show();
    QApplication::setActiveWindow(&form);
    // Escape only reaches the form once its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}
