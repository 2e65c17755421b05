/*
 * Runs a report's preparation in short timer-driven slices and shows the ready pages in a PageView
 * inside a scroll area, with zoom, find, outline, drill-down groups, printing, export, save and
 * open. The pages come from one of three places, chosen by prepared(): the running Preparation's
 * partial result, m_prepared once it is taken or rebuilt, or an opened file (m_file, or m_prepared
 * holding its collapsed copy); every other method reads pages only through it. The scroll bar's
 * valueChanged keeps m_page in step with the user's scrolling, and m_scrolling is set around moves
 * made by the program so that those callers set the page themselves. A drill-down toggle
 * reprepares through the Report or rebuilds the file copy, then afterToggle refreshes the
 * renderer, find state, size and outline.
 */
#include "Preview.h"
#include "PreviewPageView.h"

#include "exporters/Exporters.h"
#include "exporters/MailExport.h"

#include "Export.h"
#include "Print.h"
#include "Render.h"
#include "Report.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace kavim::report {

PreviewDialog::PreviewDialog(Report &report, std::unique_ptr<Preparation> preparation, QWidget *parent)
    : QDialog(parent), m_report(&report), m_preparation(std::move(preparation))
{
    // With no preparation handed over, one is begun from the report here; m_own stays false, so
    // prepared() reads the preparation's partial result until finishPreparation.
    if (!m_preparation)
        m_preparation = report.begin();
    build();
    // A zero-interval timer calls stepPreparation each time the event loop is idle, so preparation
    // runs between user events instead of blocking the dialog.
    m_timer = new QTimer(this);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &PreviewDialog::stepPreparation);
    m_timer->start();
    const QString title = report.reportTemplate().options.title;
    setWindowTitle(QStringLiteral("%1 - Visualização").arg(title.isEmpty() ? QStringLiteral("Relatório") : title));
    refreshPageInfo();
}

// m_own is set because the finished report is owned from the start; showFile gets no file name, so
// the title falls back to the report's own title.
PreviewDialog::PreviewDialog(PreparedReport prepared, QWidget *parent) : QDialog(parent), m_own(true)
{
    build();
    showFile(std::move(prepared));
}

// An opened file: shown as saved; the drill-down groups whose details it holds still collapse.
// The window names the file (or, for a report handed over, its title).
void PreviewDialog::showFile(PreparedReport prepared, const QString &fileName)
{
    setWindowTitle(QStringLiteral("%1 - Visualização").arg(fileName.isEmpty() ? prepared.title : fileName));
    m_file = std::move(prepared);
    // Emptied so that prepared() returns m_file itself until a group is collapsed.
    m_prepared = PreparedReport();
    m_fromFile = true;
    m_own = true;
    m_report = nullptr;
    m_fileCollapsed.clear();
    m_fileExpandable.clear();
    // Only groups whose details the file actually holds can be collapsed and expanded again;
    // canToggle refuses the others.
    for (const PDrillGroup &g : m_file.drillGroups)
        if (!m_fileExpandable.contains(g.id) && m_file.hasDetails(g.id))
            m_fileExpandable.insert(g.id);
    // The renderer is bound to the previous report and must be rebuilt for the file.
    m_view->resetRenderer();
    m_page = 0;
    m_findItem = m_findPage = -1;
    clearStatus();
    rebuildOutline();
    refreshPageInfo();
    m_view->updateSize();
    setCurrentPage(0);
}

PreviewDialog::~PreviewDialog() = default;

const PreparedReport &PreviewDialog::prepared() const
{
    // From a file: the saved report while nothing is collapsed, otherwise the copy that
    // toggleGroupAt built. From data: m_prepared once taken, else the live preparation's result.
    if (m_fromFile)
        return m_fileCollapsed.isEmpty() ? m_file : m_prepared;
    return m_own ? m_prepared : m_preparation->result();
}

bool PreviewDialog::canToggle(const PDrillGroup &group) const
{
    // A report shown from its data can be toggled only once preparation has ended, because a
    // toggle prepares it again through m_report.
    if (m_fromFile)
        return m_fileExpandable.contains(group.id);
    return m_report && !preparing();
}

bool PreviewDialog::preparing() const
{
    // False for an opened file and once finishPreparation or cancelPreparation has taken the
    // result (m_own set).
    return !m_own && m_preparation && !m_preparation->finished();
}

void PreviewDialog::build()
{
    setModal(true);
    // Enter belongs to the preview's own controls (find next, a typed zoom or page), not to
    // the application's Enter-as-Tab of the filter edits.
    setProperty("kavimOwnEnter", true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);

    QAction *print = bar->addAction(QStringLiteral("Imprimir"), this, &PreviewDialog::printReport);
    print->setObjectName(QStringLiteral("actImprimir"));
    print->setShortcut(QKeySequence::Print);
    bar->addAction(QStringLiteral("Abrir"), this, &PreviewDialog::openReport)
        ->setObjectName(QStringLiteral("actAbrir"));
    bar->addAction(QStringLiteral("Salvar"), this, &PreviewDialog::saveReport)
        ->setObjectName(QStringLiteral("actSalvar"));
    auto *exportButton = new QToolButton(bar);
    exportButton->setText(QStringLiteral("Exportar"));
    exportButton->setObjectName(QStringLiteral("btnExportar"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(exportButton);
    menu->addAction(QStringLiteral("Arquivo PDF…"), this, [this] { exportMenu(QStringLiteral("pdf")); });
    menu->addAction(QStringLiteral("Arquivo texto…"), this, [this] { exportMenu(QStringLiteral("txt")); });
    menu->addAction(QStringLiteral("Arquivo CSV…"), this, [this] { exportMenu(QStringLiteral("csv")); });
    // Registered exporter formats follow the three built-in ones; each passes its own id to
    // exportMenu.
    for (const exporters::ExportFormat &f : exporters::formats())
        menu->addAction(f.caption + QStringLiteral("…"), this, [this, id = f.id] { exportMenu(id); });
    QAction *prn = menu->addAction(QStringLiteral("Impressora matricial (prn)…"), this,
                                   [this] { exportMenu(QStringLiteral("prn")); });
    prn->setObjectName(QStringLiteral("actExportarPrn"));
    // Visibility is recomputed each time the menu opens, since prepared() may have changed since
    // the last time.
    connect(menu, &QMenu::aboutToShow, this,
            [this, prn] { prn->setVisible(prepared().dotMatrix); }); // dot-matrix reports only
    // Ignored while the report is still being prepared.
    menu->addAction(QStringLiteral("E-mail…"), this, [this] {
        if (!preparing())
            exporters::showMailExport(prepared(), this);
    });
    exportButton->setMenu(menu);
    bar->addWidget(exportButton);
    bar->addSeparator();

    // Zoom: a choice from the list or a typed percentage ("120", "120%").
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("cmbZoom"));
    m_zoomBox->setEditable(true);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->setToolTip(QStringLiteral("Zoom: escolha ou digite a porcentagem (Ctrl+roda do mouse, + e -)"));
    // Each item's data is the zoom factor, e.g. "150%" carries 1.5.
    for (int z : {25, 50, 75, 100, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Negative data marks the fit modes: -1 fits the page width, -2 the whole page.
    m_zoomBox->addItem(QStringLiteral("Largura da página"), -1.0);
    m_zoomBox->addItem(QStringLiteral("Página inteira"), -2.0);
    // Index 3 is the "100%" item, matching m_zoom's start of 1.0.
    m_zoomBox->setCurrentIndex(3);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        const double z = m_zoomBox->itemData(i).toDouble();
        const PreparedReport &r = prepared();
        // A fixed factor is applied directly; a fit mode is computed only when a current page
        // exists.
        if (z > 0 || m_page >= r.pageCount()) {
            setZoom(qMax(0.1, z));
            return;
        }
        const PPage &p = r.pages[size_t(m_page)];
        // Page sizes are in units at 96 dpi, so they are scaled to the screen's logical dpi.
        // Example: an 830-pixel-wide viewport leaves 800, and a 794-unit page at 96 dpi gives
        // byWidth of about 1.008.
        const double dpiScale = m_view->logicalDpiX() / 96.0;
        const QSize area = m_scroll->viewport()->size() - QSize(30, 30);
        const double byWidth = area.width() / (p.width * dpiScale);
        const double byHeight = area.height() / (p.height * dpiScale);
        // The whole-page mode takes the smaller factor so both width and height fit.
        setZoom(z == -1.0 ? byWidth : qMin(byWidth, byHeight));
    });
    connect(m_zoomBox->lineEdit(), &QLineEdit::returnPressed, this, &PreviewDialog::applyTypedZoom);
    bar->addWidget(m_zoomBox);

    m_find = new QLineEdit(bar);
    m_find->setObjectName(QStringLiteral("edtLocalizar"));
    m_find->setPlaceholderText(QStringLiteral("Localizar texto (Ctrl+F)"));
    m_find->setMaximumWidth(180);
    bar->addWidget(m_find);
    QAction *findAction = bar->addAction(QStringLiteral("Localizar"), this, [this] { find(m_find->text(), true); });
    findAction->setObjectName(QStringLiteral("actLocalizar"));
    findAction->setShortcut(QKeySequence(Qt::Key_F3));
    findAction->setToolTip(QStringLiteral("Localizar o próximo (Enter, F3)"));
    QAction *findBack = bar->addAction(QStringLiteral("Anterior"), this, [this] { find(m_find->text(), false); });
    findBack->setObjectName(QStringLiteral("actLocalizarAnterior"));
    findBack->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    findBack->setToolTip(QStringLiteral("Localizar o anterior (Shift+F3)"));
    connect(m_find, &QLineEdit::returnPressed, findAction, &QAction::trigger);
    // Typing a new text drops the highlighted result; the view repaints only when a highlight was
    // shown.
    connect(m_find, &QLineEdit::textEdited, this, [this] {
        if (m_findItem >= 0) {
            m_findItem = m_findPage = -1;
            m_view->update();
        }
        clearStatus();
    });
    // Held by the dialog itself, so Ctrl+F reaches the find box wherever the focus is.
    auto *focusFind = new QAction(this);
    focusFind->setShortcut(QKeySequence::Find);
    connect(focusFind, &QAction::triggered, this, [this] {
        m_find->setFocus(Qt::ShortcutFocusReason);
        m_find->selectAll();
    });
    addAction(focusFind);
    QAction *outline = bar->addAction(QStringLiteral("Estrutura"));
    outline->setObjectName(QStringLiteral("actEstrutura"));
    outline->setCheckable(true);
    bar->addSeparator();
    // These buttons step from the page at the top of the view, not from m_page, so they follow the
    // user's scrolling.
    bar->addAction(QStringLiteral("|<"), this, [this] { setCurrentPage(0); })
        ->setToolTip(QStringLiteral("Primeira página (Home)"));
    bar->addAction(QStringLiteral("<"), this, [this] { setCurrentPage(pageInView() - 1); })
        ->setToolTip(QStringLiteral("Página anterior"));
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("edtPagina"));
    m_pageBox->setMinimum(1);
    // editingFinished also fires when the box loses focus; the view moves only when the number
    // differs from the current page.
    connect(m_pageBox, &QSpinBox::editingFinished, this, [this] {
        if (m_pageBox->value() - 1 != m_page)
            setCurrentPage(m_pageBox->value() - 1);
    });
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(bar);
    bar->addWidget(m_pageCount);
    bar->addAction(QStringLiteral(">"), this, [this] { setCurrentPage(pageInView() + 1); })
        ->setToolTip(QStringLiteral("Próxima página"));
    bar->addAction(QStringLiteral(">|"), this, [this] { setCurrentPage(readyPageCount() - 1); })
        ->setToolTip(QStringLiteral("Última página (End)"));
    bar->addSeparator();
    m_cancel = bar->addAction(QStringLiteral("Cancelar"), this, &PreviewDialog::cancelPreparation);
    m_cancel->setObjectName(QStringLiteral("actCancelar"));
    bar->addAction(QStringLiteral("Fechar"), this, &QDialog::accept);

    m_splitter = new QSplitter(this);
    m_outline = new QTreeWidget(m_splitter);
    m_outline->setHeaderHidden(true);
    m_outline->setVisible(false);
    connect(outline, &QAction::toggled, m_outline, &QWidget::setVisible);
    // Each outline item keeps its page under UserRole and its height in page units under
    // UserRole+1; the height is scaled to pixels and added to the page's top.
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const int page = item->data(0, Qt::UserRole).toInt();
        setCurrentPage(page);
        const double y = item->data(0, Qt::UserRole + 1).toDouble() * m_view->scale();
        m_scrolling = true;
        m_scroll->verticalScrollBar()->setValue(m_view->pageTop(page) + int(y));
        m_scrolling = false;
    });
    m_scroll = new QScrollArea(m_splitter);
    m_scroll->setObjectName(QStringLiteral("scrPaginas"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_view = new PageView(this);
    m_scroll->setWidget(m_view);
    // The filter on the scroll area handles keys; the one on its viewport handles the wheel.
    m_scroll->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    // A scroll made by the user updates the current page and the page box.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const int page = pageInView();
        if (m_scrolling || page == m_page)
            return; // moved by the program, which sets the page itself
        m_page = page;
        m_pageBox->setValue(page + 1);
        clearStatus(); // "found on page 3" no longer applies
    });
    // Only the page area grows when the dialog is resized; the outline pane keeps its width.
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_status);
    if (QScreen *screen = QApplication::primaryScreen())
        resize(screen->availableSize() * 0.85);
    else
        resize(1000, 800);
    m_view->updateSize();
    m_scroll->setFocus(Qt::OtherFocusReason); // PgDn and the wheel scroll from the start
}

// Keys of the page view (also while the find box has the focus: PgUp/PgDn) and Ctrl+wheel.
bool PreviewDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+wheel is consumed even with no vertical delta, so it never scrolls the pages.
    if (event->type() == QEvent::Wheel && watched == m_scroll->viewport()) {
        auto *w = static_cast<QWheelEvent *>(event);
        if (w->modifiers() & Qt::ControlModifier) {
            if (w->angleDelta().y() != 0)
                zoomStep(w->angleDelta().y() > 0 ? 1 : -1);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && watched == m_scroll) {
        auto *k = static_cast<QKeyEvent *>(event);
        switch (k->key()) {
        case Qt::Key_Home:
            setCurrentPage(0);
            return true;
        case Qt::Key_End:
            // setCurrentPage brings the last page's top into view; moving the bar to its maximum
            // then shows its bottom.
            setCurrentPage(readyPageCount() - 1);
            m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
            return true;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomStep(1);
            return true;
        case Qt::Key_Minus:
            zoomStep(-1);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PreviewDialog::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused control did not take: page keys scroll the pages wherever the focus is.
    switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // Page steps of the scroll bar, so PgUp/PgDn work even while the find box has focus.
        bar->triggerAction(event->key() == Qt::Key_PageDown ? QAbstractSlider::SliderPageStepAdd
                                                            : QAbstractSlider::SliderPageStepSub);
        return;
    }
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        if (event->modifiers() & Qt::ControlModifier) {
            zoomStep(event->key() == Qt::Key_Plus ? 1 : -1);
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void PreviewDialog::stepPreparation()
{
    // Nothing left to run: the timer stops instead of firing forever.
    if (!m_preparation || m_preparation->finished()) {
        m_timer->stop();
        return;
    }
    try {
        QElapsedTimer t;
        t.start();
        bool done = false;
        // Slices of 400 steps run until preparation finishes or 40 ms have passed, so the dialog
        // keeps answering input between slices; step returns true when done.
        while (!done && t.elapsed() < 40)
            done = m_preparation->step(400);
        if (done)
            finishPreparation();
    } catch (const ReportError &e) {
        m_timer->stop();
        QMessageBox::critical(this, QStringLiteral("Erro ao preparar o relatório"), e.message());
        reject();
        return;
    }
    // After each slice the page count and progress text grow.
    refreshPageInfo();
}

void PreviewDialog::finishPreparation()
{
    m_timer->stop();
    // Taking the result and setting m_own switches prepared() from the preparation to m_prepared.
    m_prepared = m_preparation->takeResult();
    m_own = true;
    // The renderer was built for the preparation's result object and must be rebuilt for
    // m_prepared.
    m_view->resetRenderer();
    rebuildOutline();
    refreshPageInfo();
    m_view->updateSize();
}

void PreviewDialog::cancelPreparation()
{
    if (m_preparation && !m_preparation->finished()) {
        m_preparation->cancel();
        m_preparation->step(1);
        // The pages prepared so far become the shown report; the status line reports how many were
        // kept.
        finishPreparation();
        setStatus(QStringLiteral("Preparação cancelada: %1 página(s)").arg(prepared().pageCount()));
    }
}

int PreviewDialog::readyPageCount() const
{
    // During preparation only finished pages count, so navigation never reaches a page still being
    // laid out.
    return preparing() ? m_preparation->readyPages() : prepared().pageCount();
}

void PreviewDialog::refreshPageInfo()
{
    const int count = readyPageCount();
    // The spin box keeps a maximum of at least 1, even with no pages yet.
    m_pageBox->setMaximum(qMax(1, count));
    m_pageBox->setValue(m_page + 1);
    // In a counting pass the total is not known: the label shows " de … ". Otherwise 12 ready
    // pages read " de 12… " while preparing and " de 12 " when done.
    const bool counting = preparing() && m_preparation->countingPass();
    m_pageCount->setText(
        counting ? QStringLiteral(" de … ")
                 : QStringLiteral(" de %1%2 ").arg(count).arg(preparing() ? QStringLiteral("…") : QString()));
    m_cancel->setVisible(preparing());
    if (preparing())
        m_status->setText(counting ? QStringLiteral("Contando as páginas…")
                                   : QStringLiteral("Preparando: %1 página(s)").arg(count));
    else if (m_status->text().startsWith(QStringLiteral("Prepar")) ||
             m_status->text().startsWith(QStringLiteral("Contando")) || m_status->text().isEmpty())
        clearStatus();
    // While preparing, only finished pages are shown; the view grows with them.
    if (count != m_view->pageCount())
        m_view->updateSize();
}

void PreviewDialog::setStatus(const QString &text)
{
    m_status->setText(text);
}

void PreviewDialog::clearStatus()
{
    if (preparing())
        return; // the progress stays
    // With no message of its own, the status line lists the report's warnings, joined by "; ".
    m_status->setText(prepared().warnings.join(QStringLiteral("; ")));
}

void PreviewDialog::rebuildOutline()
{
    m_outline->clear();
    std::vector<QTreeWidgetItem *> parents;
    for (const POutline &o : prepared().outline) {
        QTreeWidgetItem *item;
        // parents holds the last item of each level: trimming it to the item's level leaves its
        // parent at the back. Levels 0, 1, 1, 0 give root A, children B and C of A, then root D; a
        // jump from 0 to 2 leaves a null back, so the item becomes a root.
        parents.resize(size_t(qMax(0, o.level)));
        if (o.level > 0 && !parents.empty() && parents.back())
            item = new QTreeWidgetItem(parents.back(), {o.text});
        else
            item = new QTreeWidgetItem(m_outline, {o.text});
        item->setData(0, Qt::UserRole, o.page);
        item->setData(0, Qt::UserRole + 1, o.y);
        parents.push_back(item);
    }
}

int PreviewDialog::pageInView() const
{
    return m_view->pageAt(m_scroll->verticalScrollBar()->value());
}

void PreviewDialog::setCurrentPage(int page)
{
    // Clamped to the ready pages; with none, the page is 0.
    page = qBound(0, page, qMax(0, readyPageCount() - 1));
    if (page != m_page)
        clearStatus(); // "found on page 3" no longer applies
    m_page = page;
    m_pageBox->setValue(page + 1);
    m_scrolling = true;
    // The margin above the page stays visible, so the page's top edge shows.
    m_scroll->verticalScrollBar()->setValue(m_view->pageTop(page) - PageView::kMargin);
    m_scrolling = false;
    m_view->update();
}

void PreviewDialog::setZoom(double zoom)
{
    // The page in view stays in view, at the same place.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int page = pageInView();
    // The position inside the page is kept in page units across the rescale. Example: scale 1,
    // page top 1000, bar 1200 gives 200; at zoom 2 with the page top at 2000 the bar goes to 2400.
    const double within = (bar->value() - m_view->pageTop(page)) / m_view->scale();
    // Limited to 10 %–800 %, the same range applyTypedZoom accepts.
    m_zoom = qBound(0.1, zoom, 8.0);
    m_view->updateSize();
    m_scrolling = true;
    bar->setValue(m_view->pageTop(page) + int(within * m_view->scale()));
    m_scrolling = false;
    m_zoomBox->setEditText(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
}

void PreviewDialog::zoomStep(int direction)
{
    // Forward takes the first step above the current zoom, backward the last one below; the 0.001
    // tolerance keeps the current step from counting as a neighbour. Example: at 1.1 (typed 110 %)
    // + gives 1.25 and - gives 1.0; at 8.0 + leaves it at 8.0.
    static const double steps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0};
    double next = m_zoom;
    if (direction > 0) {
        for (double z : steps)
            if (z > m_zoom + 0.001) {
                next = z;
                break;
            }
    } else {
        for (double z : steps)
            if (z < m_zoom - 0.001)
                next = z;
    }
    setZoom(next);
}

void PreviewDialog::applyTypedZoom()
{
    QString t = m_zoomBox->currentText().trimmed();
    if (t.endsWith(u'%'))
        t.chop(1);
    bool ok = false;
    // Parsed with Brazilian conventions, so a comma decimal such as "87,5" is accepted.
    const double percent = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t.trimmed(), &ok);
    if (!ok || percent < 10 || percent > 800) {
        setStatus(QStringLiteral("Zoom inválido: digite uma porcentagem de 10 a 800"));
        m_zoomBox->setEditText(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
        return;
    }
    // The line edit may report the same Enter twice; the zoom it already shows changes nothing
    // (and leaves the status line as it is).
    if (qAbs(percent / 100.0 - m_zoom) < 0.0005)
        return;
    clearStatus();
    setZoom(percent / 100.0);
}

bool PreviewDialog::findNext(const QString &text)
{
    return find(text, true);
}

bool PreviewDialog::findPrevious(const QString &text)
{
    return find(text, false);
}

bool PreviewDialog::find(const QString &text, bool forward)
{
    if (text.isEmpty())
        return false;
    if (preparing()) {
        setStatus(QStringLiteral("Aguarde o fim da preparação para localizar"));
        return false;
    }
    const PreparedReport &r = prepared();
    if (r.pageCount() == 0)
        return false;
    // From the last text found, or from the page in view.
    if (text != m_findText || m_findPage < 0 || m_findPage >= r.pageCount()) {
        m_findText = text;
        m_findPage = pageInView();
        // Forward starts before index 0, backward after the last item, so the first item tried is
        // the page's first or last.
        m_findItem = forward ? -1 : int(r.pages[size_t(m_findPage)].items.size());
    }
    int page = m_findPage, item = m_findItem;
    const int pages = r.pageCount();
    // pages + 1 passes: after a full turn the starting page is searched again from its other end,
    // reaching items before the starting one. Example: 3 pages from page 1, item 5, forward: page
    // 1 from item 6, then pages 2, 0 and 1 again from item 0.
    for (int n = 0; n <= pages; ++n) {
        const auto &items = r.pages[size_t(page)].items;
        for (int i = forward ? item + 1 : std::min(item, int(items.size())) - 1;
             forward ? i < int(items.size()) : i >= 0; i += forward ? 1 : -1) {
            // Only text items match, without regard to case.
            if (items[size_t(i)].kind == PKind::Text && r.text(items[size_t(i)]).contains(text, Qt::CaseInsensitive)) {
                m_findPage = page;
                m_findItem = i;
                // Into view, a little below the top.
                m_page = page;
                m_pageBox->setValue(page + 1);
                const int y = m_view->pageTop(page) + int(items[size_t(i)].y * m_view->scale());
                m_scrolling = true;
                // The found item is brought at least 80 pixels inside the viewport's edge, keeping
                // the horizontal position.
                m_scroll->ensureVisible(m_scroll->horizontalScrollBar()->value(), y, 0, 80);
                m_scrolling = false;
                m_view->update();
                setStatus(QStringLiteral("Encontrado na página %1").arg(page + 1));
                return true;
            }
        }
        // Wraps past the last page to the first, or before the first to the last.
        page = forward ? (page + 1) % pages : (page + pages - 1) % pages;
        item = forward ? -1 : int(r.pages[size_t(page)].items.size());
    }
    setStatus(QStringLiteral("Texto não encontrado: %1").arg(text));
    return false;
}

bool PreviewDialog::toggleGroupAt(int page, const QPointF &pos)
{
    for (const PDrillGroup &g : prepared().drillGroups) {
        // The hit test is in page units, the units pagePoint returns.
        if (g.page != page || !QRectF(g.x, g.y, g.w, g.h).contains(pos) || !canToggle(g))
            continue;
        if (m_fromFile) {
            // QSet::remove reports whether the group was collapsed; if it was not, it becomes
            // collapsed now.
            if (!m_fileCollapsed.remove(g.id))
                m_fileCollapsed.insert(g.id);
            // With nothing collapsed, m_prepared is emptied and prepared() returns the saved file
            // again.
            m_prepared = m_fileCollapsed.isEmpty() ? PreparedReport() : m_file.withCollapsedGroups(m_fileCollapsed);
            afterToggle();
            return true;
        }
        // From data, the Report's set of toggled groups changes and the report is prepared again
        // synchronously under a wait cursor.
        QSet<int> toggled = m_report->toggledGroups();
        if (toggled.contains(g.id))
            toggled.remove(g.id);
        else
            toggled.insert(g.id);
        m_report->setToggledGroups(toggled);
        try {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_prepared = m_report->prepare();
            QApplication::restoreOverrideCursor();
        } catch (const ReportError &e) {
            QApplication::restoreOverrideCursor();
            QMessageBox::critical(this, QStringLiteral("Erro ao preparar o relatório"), e.message());
            // The click still hit a group, so it returns true; the report shown is the one from
            // before.
            return true;
        }
        afterToggle();
        return true;
    }
    return false;
}

void PreviewDialog::afterToggle()
{
    m_view->resetRenderer();
    m_findItem = m_findPage = -1; // the items moved
    m_view->updateSize();
    rebuildOutline();
    // Re-clamps the page to the new page count and scrolls to its top.
    setCurrentPage(m_page);
    refreshPageInfo();
}

void PreviewDialog::printReport()
{
    if (preparing()) {
        setStatus(QStringLiteral("Aguarde o fim da preparação para imprimir"));
        return;
    }
    QString error;
    // The print dialog setting comes from the Report, or for an opened file from the saved report.
    const bool dialog = m_report ? m_report->showPrintDialog() : prepared().showPrintDialog;
    // A Report's own print handler, when set, takes the place of the default printing.
    const PrintOutcome outcome = m_report && m_report->printHandler()
                                     ? m_report->printHandler()(prepared(), dialog, this, &error)
                                     : kavim::report::printReport(prepared(), dialog, this, &error);
    if (outcome == PrintOutcome::Failed)
        QMessageBox::critical(this, QStringLiteral("Impressão"), error);
}

bool PreviewDialog::exportTo(const QString &format, const QString &path, QString *error)
{
    if (preparing()) {
        if (error)
            *error = QStringLiteral("O relatório ainda está sendo preparado");
        return false;
    }
    return exportReport(prepared(), format, path, error);
}

void PreviewDialog::exportMenu(const QString &format)
{
    // Built-in formats get their filter here; any other id defaults to the CSV filter unless a
    // registered format below replaces it.
    QString filter = format == u"pdf"   ? QStringLiteral("Arquivo PDF (*.pdf)")
                     : format == u"txt" ? QStringLiteral("Arquivo texto (*.txt)")
                     : format == u"prn" ? QStringLiteral("Impressora matricial (*.prn)")
                                        : QStringLiteral("Arquivo CSV (*.csv)");
    QString suffix = format;
    // A registered exporter format supplies both the filter text and the file suffix.
    for (const exporters::ExportFormat &f : exporters::formats())
        if (f.id == format) {
            filter = QStringLiteral("%1 (*.%2)").arg(f.caption, f.suffix);
            suffix = f.suffix;
        }
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Exportar"), prepared().title + u'.' + suffix, filter);
    if (path.isEmpty())
        return;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Through exportTo, so an export requested while preparing fails with its message.
    const bool ok = exportTo(format, path, &error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        QMessageBox::critical(this, QStringLiteral("Exportar"), error);
    else
        setStatus(QStringLiteral("Exportado para %1").arg(path));
}

void PreviewDialog::saveReport()
{
    if (preparing())
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar relatório preparado"),
                                                      prepared().title + QStringLiteral(".fp"),
                                                      QStringLiteral("Relatório preparado (*.fp)"));
    if (path.isEmpty())
        return;
    QString error;
    // Saves what prepared() returns, so an opened file with collapsed groups is saved as
    // collapsed.
    if (!prepared().save(path, &error))
        QMessageBox::critical(this, QStringLiteral("Salvar"), error);
}

void PreviewDialog::openReport()
{
    // A running preparation is cancelled first, even if the file dialog is then cancelled.
    if (preparing())
        cancelPreparation();
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir relatório preparado"), QString(),
                                                      QStringLiteral("Relatório preparado (*.fp)"));
    if (path.isEmpty())
        return;
    PreparedReport loaded;
    QString error;
    if (!loaded.load(path, &error)) {
        QMessageBox::critical(this, QStringLiteral("Abrir"), error);
        return;
    }
    // The window title names the opened file.
    showFile(std::move(loaded), QFileInfo(path).fileName());
}

} // namespace kavim::report
