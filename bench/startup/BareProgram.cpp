// The yardstick: a bare Qt Widgets program that shows one empty window.
#include "FirstPaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.installEventFilter(new ExitOnFirstPaint(&app));
    QWidget w;
    w.resize(350, 186);
    w.show();
    return app.exec();
}
