#pragma once
// Shared by the filter and lookup suites: a production database with the registers of
// tests/filters/fixture.sql, a shown window to type into, and the messages the program shows
// (answered as in batch mode and read back from standard error).

#include "TestSupport.h"
#include "framework/batch/BatchMode.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSqlQuery>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace kavim::test {

// Messages shown while the object lives, as "Caption: text" lines.
class Mensagens {
public:
    Mensagens()
    {
        batch::Options o;
        o.exportRequest = batch::ExportRequest{QStringLiteral("pdf"), QStringLiteral("unused.pdf")};
        batch::configure(o);
        ::testing::internal::CaptureStderr();
    }
    ~Mensagens()
    {
        ::testing::internal::GetCapturedStderr();
        batch::configure(batch::Options{});
    }
    // The messages since the last call.
    QStringList take()
    {
        const QString all = QString::fromStdString(::testing::internal::GetCapturedStderr());
        ::testing::internal::CaptureStderr();
        QStringList out;
        QStringList captions = {QStringLiteral("Informação: "), QStringLiteral("Atenção: "), QStringLiteral("Erro: "),
                                QStringLiteral("Kavim: "), QStringLiteral("Warning: ")};
        captions << (QCoreApplication::applicationName().isEmpty() ? QStringLiteral("KavimRel")
                                                                   : QCoreApplication::applicationName()) +
                        QStringLiteral(": ");
        for (const QString &line : all.split(QLatin1Char('\n')))
            for (const QString &caption : std::as_const(captions))
                if (line.startsWith(caption))
                    out << line;
        return out;
    }
};

class ProducaoDb {
public:
    ProducaoDb()
        : path(createProductionDb(dir.path(), {sourceDir() + QStringLiteral("/tests/filters/fixture.sql")})),
          con(std::make_unique<DbConnection>(path))
    {}
    QSqlDatabase db() const { return con->db(); }
    ScratchDir dir;
    QString path;
    std::unique_ptr<DbConnection> con;
};

// A shown, active window; widgets are added in tab order.
struct Janela {
    QWidget w;
    QVBoxLayout *layout = new QVBoxLayout(&w);
    template <class T>
    T *add(const char *name)
    {
        auto *e = new T(&w);
        e->setObjectName(QString::fromLatin1(name));
        layout->addWidget(e);
        return e;
    }
    bool show()
    {
        w.show();
        QApplication::setActiveWindow(&w);
        return QTest::qWaitForWindowActive(&w);
    }
};

// Lets queued focus changes and checks run.
inline void processa()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace kavim::test

// Readable QString output in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
