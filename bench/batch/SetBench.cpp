// --set of a long value (10,000 digits by default) into an edit with a key filter and an
// unbounded digit mask, as the code filters have, against the same text given to a plain edit
// with setText: the ratio says what the checks of typing cost on top of entering the text.
#include "framework/batch/BatchMode.h"
#include "platform/widgets/MaskedEdit.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int digits = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QDialog w;
    auto *layout = new QVBoxLayout(&w);
    auto *code = new kavim::widgets::MaskedEdit(&w);
    code->setObjectName("edtCodigo");
    code->setKeyFilter([](const QKeyEvent &e) { return e.text().isEmpty() || e.text().at(0).isDigit(); });
    code->setRegExpMask("\\d*");
    auto *plain = new QLineEdit(&w);
    layout->addWidget(code);
    layout->addWidget(plain);
    w.show();
    const QString value(digits, u'7');
    std::vector<double> set, base;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const auto result = kavim::batch::applySetting(&w, "edtCodigo", value);
        set.push_back(t.nsecsElapsed() / 1e6);
        if (result.outcome != kavim::batch::SetOutcome::Applied || code->text() != value) {
            std::fprintf(stderr, "bench_set: the value was not entered: %s\n", qPrintable(result.error));
            return 1;
        }
        plain->clear();
        t.restart();
        plain->setText(value);
        QCoreApplication::processEvents();
        base.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(set.begin(), set.end());
    std::sort(base.begin(), base.end());
    const double s = set[set.size() / 2], b = base[base.size() / 2];
    std::printf("--set of %d digits: median %.1f ms; setText baseline %.2f ms; ratio %.1f\n", digits, s, b,
                b > 0 ? s / b : 0.0);
    return 0;
}
