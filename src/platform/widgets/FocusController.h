#pragma once
// Enter-as-Tab focus handling for every window of the program: Enter and the down arrow move
// the focus to the next input control, the up arrow to the previous one, when the focused
// control is an input control (edits of every kind, check boxes, combo boxes, radio
// buttons, grids, tab bars). The focused edit is painted pale yellow and white again when
// it loses the focus. The focus never moves on by itself when an edit is full.
//
// A control that handles Enter itself (the lookup grid confirms with it) sets the dynamic
// property "kavimOwnEnter" to true.

#include <QColor>
#include <QObject>
#include <QPointer>

class QWidget;

namespace kavim::widgets {

class FocusController : public QObject {
    Q_OBJECT
public:
    explicit FocusController(QObject *parent = nullptr);
    ~FocusController() override;

    // Installs the controller on the application (once per application).
    void install();
    void uninstall();

    static QColor focusColor() { return QColor(255, 254, 236); }
    // Whether the focus handling applies to the widget (or the edit inside it).
    static bool isInputControl(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintFocused(QWidget *widget, bool focused);
    bool m_installed = false;
};

} // namespace kavim::widgets
