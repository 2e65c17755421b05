#include "QELwiki.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace kavim::helpwiki {

namespace {

int g_loginState = 0;

// Fills every element of every form named `name` with `value` (an element that cannot be set is
// passed over); true when one was set. Nothing happens before the page has loaded and shows a form.
// The script answers 0 (nothing done), 1 (both fields filled, no button) or 2 (login pressed).
// The values reach the page as JSON string literals, never as script text.
QString loginScript(const QString &user, const QString &password)
{
    const QByteArray values = QJsonDocument(QJsonArray{user, password}).toJson(QJsonDocument::Compact);
    return QStringLiteral(R"((function (values) {
  if (document.readyState !== 'complete' || document.forms.length === 0)
    return 0;
  function FillForm(name, value) {
    var done = false;
    for (var f = 0; f < document.forms.length; ++f) {
      var elements = document.forms[f].elements;
      for (var i = 0; i < elements.length; ++i) {
        try {
          if (elements[i].name === name) { elements[i].value = value; done = true; }
        } catch (e) {}
      }
    }
    return done;
  }
  if (!FillForm('wpName', values[0]) || !FillForm('wpPassword', values[1]))
    return 0;
  var button = document.getElementsByName('wpLoginattempt');
  if (button.length === 0)
    return 1;
  button[0].click();
  return 2;
})(%1))")
        .arg(QString::fromUtf8(values));
}

} // namespace

int loginState()
{
    return g_loginState;
}

TfrmQELwiki::TfrmQELwiki(QWidget *parent, const QString &user, const QString &password)
    : QDialog(parent), m_user(user), m_password(password)
{
    setObjectName(QStringLiteral("TfrmQELwiki"));
    setWindowTitle(QStringLiteral("QELwiki"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    resize(564, 300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    wbQELwiki = new QWebEngineView(this);
    wbQELwiki->setObjectName(QStringLiteral("wbQELwiki"));
    layout->addWidget(wbQELwiki);
    connect(wbQELwiki, &QWebEngineView::loadStarted, this, [this] {
        ++m_load;
        m_loaded = false;
    });
    connect(wbQELwiki, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loaded = ok;
        if (ok)
            m_everLoaded = true;
        else if (!m_everLoaded && !property("unreachable").isValid()) {
            setProperty("unreachable", wbQELwiki->url().toString());
            reject();
        }
    });
    tmrQELwiki = new QTimer(this);
    tmrQELwiki->setObjectName(QStringLiteral("tmrQELwiki"));
    tmrQELwiki->setInterval(1000);
    connect(tmrQELwiki, &QTimer::timeout, this, &TfrmQELwiki::tmrQELwikiTimer);
    tmrQELwiki->start();
}

TfrmQELwiki::~TfrmQELwiki() = default;

void TfrmQELwiki::AcessarQELwiki(const QString &address)
{
    wbQELwiki->load(QUrl::fromUserInput(address));
}

// Each tick, on a page that has finished loading and whose login was not yet submitted: fill the
// two fields and press the login button. A page without the fields is left alone; the login
// page shown again later (the user goes back to it) is filled and submitted again.
void TfrmQELwiki::tmrQELwikiTimer()
{
    // The page that answers a submitted login (the next one loaded) is not submitted again: a
    // refused login would otherwise be retried every second.
    if (!m_loaded || m_waiting || m_load == m_submittedOn || m_load == m_submittedOn + 1)
        return;
    m_waiting = true;
    const int load = m_load;
    QPointer<TfrmQELwiki> self(this);
    wbQELwiki->page()->runJavaScript(loginScript(m_user, m_password), [self, load](const QVariant &result) {
        if (!self)
            return;
        self->m_waiting = false;
        if (result.toInt() == 2) {
            self->m_submittedOn = load;
            g_loginState = 2;
        }
    });
}

void TfrmQELwiki::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kavim::helpwiki

// The module's entry point, resolved by name when the help is first opened.
extern "C" Q_DECL_EXPORT QDialog *kavim_qelwiki_create(QWidget *parent, const QString &address, const QString &user,
                                                       const QString &password)
{
    auto *w = new kavim::helpwiki::TfrmQELwiki(parent, user, password);
    w->AcessarQELwiki(address);
    return w;
}
