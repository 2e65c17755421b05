// The yardsticks: a bare Qt Widgets program that shows one empty window; with a database
// path, the same program first attaches that Firebird database (embedded engine) and reads
// one row, the least any start-up of this system must do before its first window.
#include "FirstPaint.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.installEventFilter(new ExitOnFirstPaint(&app));
    if (argc > 1) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"));
        db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        db.setUserName(qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")));
        bool ok = db.open();
        if (ok) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("select * from DADOSSIS")) && q.next();
        }
        if (!ok) {
            std::fprintf(stderr, "bench_startup_bare: cannot read %s\n", argv[1]);
            return 1;
        }
    }
    QWidget w;
    w.resize(350, 186);
    w.show();
    return app.exec();
}
