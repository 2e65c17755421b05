#pragma once
// Ends the process the moment the first window is painted: what the user waits for.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

class ExitOnFirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w->isWindow() && w->isVisible()) {
                std::fflush(stdout);
                std::fflush(stderr);
                std::_Exit(0);
            }
        }
        return false;
    }
};
