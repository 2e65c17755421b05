#pragma once
// How a report window plugs into the launcher.
//
// 1. In the window's own .cpp file, after the class, write once:
//        KAVIM_REPORT_WINDOW(TFrmRelCadBorra)
//    at global scope (outside any namespace; use the qualified class name if it lives in
//    one). The class must be a QDialog whose constructor takes a `QWidget *parent`.
// 2. Add ONE line `X(TFrmRelCadBorra)` to the list in src/launcher/ReportWindows.cpp.
//
// Every number whose dispatch entry names that class then opens the window. The list is
// one explicit table, so the linker always keeps every window (no self-registering
// objects that a static library could drop).

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace kavim::launcher {

using WindowFactory = QDialog *(*)(QWidget *parent);

// The factory of a window class, or nullptr when that window is not part of this build.
WindowFactory windowFactory(const QString &windowClass);

// The window classes that are part of this build.
QStringList builtWindowClasses();

// Tests only: a factory consulted before the table (return nullptr to fall through).
using WindowFactoryOverride = std::function<QDialog *(const QString &windowClass, QWidget *parent)>;
void setWindowFactoryOverride(WindowFactoryOverride factory);
// Creates the window of a class through the override or the table; nullptr when not built.
QDialog *createWindow(const QString &windowClass, QWidget *parent);

} // namespace kavim::launcher

#define KAVIM_REPORT_WINDOW(Class) KAVIM_REPORT_WINDOW_AS(Class, Class)
#define KAVIM_REPORT_WINDOW_AS(Name, Class)                                                                            \
    QDialog *kavimCreateReportWindow_##Name(QWidget *parent)                                                           \
    {                                                                                                                  \
        return new Class(parent);                                                                                      \
    }
