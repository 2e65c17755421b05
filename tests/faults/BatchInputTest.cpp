// --set enters a value at once, with the checks typing it would meet: a value of 10,000 digits
// is entered whole where the edit takes it, refused with the characters typing would drop where
// a mask or a key filter stops them.
#include "framework/batch/BatchMode.h"
#include "platform/widgets/MaskedEdit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace batch = kavim::batch;
using kavim::widgets::MaskedEdit;

TEST(BatchInput, LongValuesAreEnteredAtOnceWithTheChecksOfTyping)
{
    QDialog w;
    auto *layout = new QVBoxLayout(&w);
    auto *plain = new QLineEdit(&w);
    plain->setObjectName("edtTexto");
    auto *code = new MaskedEdit(&w); // as the code filters: digits only, the mask set on entry
    code->setObjectName("edtCodigo");
    code->setKeyFilter([](const QKeyEvent &e) { return e.text().isEmpty() || e.text().at(0).isDigit(); });
    QObject::connect(code, &MaskedEdit::entered, code, [code] { code->setRegExpMask("\\d{0,6}"); });
    auto *digits = new MaskedEdit(&w);
    digits->setObjectName("edtNumero");
    digits->setKeyFilter([](const QKeyEvent &e) { return e.text().isEmpty() || e.text().at(0).isDigit(); });
    for (QWidget *e : {static_cast<QWidget *>(plain), static_cast<QWidget *>(code), static_cast<QWidget *>(digits)})
        layout->addWidget(e);
    int edited = 0;
    QObject::connect(plain, &QLineEdit::textEdited, &w, [&edited] { ++edited; });

    const QString many(10000, u'7');
    auto r = batch::applySetting(&w, "edtTexto", many);
    EXPECT_EQ(r.outcome, batch::SetOutcome::Applied) << r.error.toStdString();
    EXPECT_EQ(plain->text(), many);
    EXPECT_EQ(edited, 1) << "one change, seen as the user's own";

    r = batch::applySetting(&w, "edtNumero", many);
    EXPECT_EQ(r.outcome, batch::SetOutcome::Applied) << r.error.toStdString();
    EXPECT_EQ(digits->text(), many);

    r = batch::applySetting(&w, "edtCodigo", many); // the mask takes 6 digits
    EXPECT_EQ(r.outcome, batch::SetOutcome::Rejected);
    EXPECT_NE(r.error.indexOf(QString(9994, u'7')), -1);

    r = batch::applySetting(&w, "edtNumero", "12ab34"); // the key filter drops the letters
    EXPECT_EQ(r.outcome, batch::SetOutcome::Rejected);
    EXPECT_NE(r.error.indexOf("\"ab\""), -1) << r.error.toStdString();
    r = batch::applySetting(&w, "edtCodigo", "001234");
    EXPECT_EQ(r.outcome, batch::SetOutcome::Applied) << r.error.toStdString();
    EXPECT_EQ(code->text(), "001234");
}
