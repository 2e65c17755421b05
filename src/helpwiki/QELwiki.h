#pragma once
// The help wiki window: the wiki's page in an embedded browser; every second the timer fills the
// login form (wpName, wpPassword) with the support account and presses wpLoginattempt, once
// per page shown, so that the user lands on the help page without typing credentials.

#include <QDialog>
#include <QString>

class QTimer;
class QWebEngineView;

namespace kavim::helpwiki {

// When the first page cannot be loaded (no network, wrong address) the window closes by itself
// with its address in the property "unreachable", for the caller's message.
class TfrmQELwiki : public QDialog {
    Q_OBJECT
public:
    TfrmQELwiki(QWidget *parent, const QString &user, const QString &password);
    ~TfrmQELwiki() override;

    // Navigates the browser to the address.
    void AcessarQELwiki(const QString &address);

    QWebEngineView *wbQELwiki = nullptr;
    QTimer *tmrQELwiki = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tmrQELwikiTimer();
    QString m_user;
    QString m_password;
    int m_load = 0;            // pages started loading since the window opened
    int m_submittedOn = -2;    // the page (by that count) on which the login was submitted
    bool m_loaded = false;     // the page in view has finished loading
    bool m_everLoaded = false; // some page was shown since the window opened
    bool m_waiting = false;    // a tick's script has not answered yet
};

// 2 once the automatic login has been submitted in this process.
int loginState();

} // namespace kavim::helpwiki
