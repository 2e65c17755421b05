#include "Preview.h"

#include "exporters/Exporters.h"
#include "exporters/MailExport.h"

#include "Export.h"
#include "Print.h"
#include "Render.h"
#include "Report.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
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

namespace kavim::report {

// The page being looked at; only it is painted.
class PageView : public QWidget {
public:
    explicit PageView(PreviewDialog *owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }
    void updateSize()
    {
        const PreparedReport &r = m_owner->prepared();
        if (m_owner->m_page < r.pageCount()) {
            const PPage &p = r.pages[m_owner->m_page];
            const double s = scale();
            resize(int(p.width * s) + 2 * kMargin, int(p.height * s) + 2 * kMargin);
        } else {
            resize(400, 300);
        }
        update();
    }
    double scale() const { return m_owner->m_zoom * logicalDpiX() / 96.0; }
    int paintedPages = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const PreparedReport &r = m_owner->prepared();
        if (m_owner->m_page >= r.pageCount()) {
            p.setPen(palette().color(QPalette::BrightText));
            p.drawText(rect(), Qt::AlignCenter,
                       m_owner->preparing() ? QStringLiteral("Preparando o relatório…")
                                            : QStringLiteral("Nenhuma página"));
            return;
        }
        const PPage &pg = r.pages[m_owner->m_page];
        const double s = scale();
        const QRectF paper(kMargin, kMargin, pg.width * s, pg.height * s);
        p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 80));
        p.fillRect(paper, Qt::white);
        p.translate(kMargin, kMargin);
        p.scale(s, s);
        if (!m_renderer || m_rendererFor != &r) {
            m_renderer = std::make_unique<PageRenderer>(r);
            m_rendererFor = &r;
        }
        RenderOptions opts;
        opts.highlightItem = m_owner->m_findItem;
        m_renderer->paint(p, m_owner->m_page, logicalDpiY(), opts);
        ++paintedPages;
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        const double s = scale();
        const QPointF pos((e->position().x() - kMargin) / s, (e->position().y() - kMargin) / s);
        m_owner->toggleGroupAt(m_owner->m_page, pos);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const double s = scale();
        const QPointF pos((e->position().x() - kMargin) / s, (e->position().y() - kMargin) / s);
        bool over = false;
        for (const PDrillGroup &g : m_owner->prepared().drillGroups)
            if (g.page == m_owner->m_page && QRectF(g.x, g.y, g.w, g.h).contains(pos) && m_owner->canToggle(g))
                over = true;
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

public:
    void resetRenderer()
    {
        m_renderer.reset();
        m_rendererFor = nullptr;
    }

private:
    static constexpr int kMargin = 12;
    PreviewDialog *m_owner;
    std::unique_ptr<PageRenderer> m_renderer;
    const PreparedReport *m_rendererFor = nullptr;
};

PreviewDialog::PreviewDialog(Report &report, std::unique_ptr<Preparation> preparation, QWidget *parent)
    : QDialog(parent), m_report(&report), m_preparation(std::move(preparation))
{
    if (!m_preparation)
        m_preparation = report.begin();
    build();
    m_timer = new QTimer(this);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &PreviewDialog::stepPreparation);
    m_timer->start();
    refreshPageInfo();
}

PreviewDialog::PreviewDialog(PreparedReport prepared, QWidget *parent) : QDialog(parent), m_own(true)
{
    build();
    showFile(std::move(prepared));
}

// An opened file: shown as saved; the drill-down groups whose details it holds still collapse.
void PreviewDialog::showFile(PreparedReport prepared)
{
    m_file = std::move(prepared);
    m_prepared = PreparedReport();
    m_fromFile = true;
    m_own = true;
    m_report = nullptr;
    m_fileCollapsed.clear();
    m_fileExpandable.clear();
    for (const PDrillGroup &g : m_file.drillGroups)
        if (!m_fileExpandable.contains(g.id) && m_file.hasDetails(g.id))
            m_fileExpandable.insert(g.id);
    m_view->resetRenderer();
    m_page = 0;
    rebuildOutline();
    refreshPageInfo();
    m_view->updateSize();
}

PreviewDialog::~PreviewDialog() = default;

const PreparedReport &PreviewDialog::prepared() const
{
    if (m_fromFile)
        return m_fileCollapsed.isEmpty() ? m_file : m_prepared;
    return m_own ? m_prepared : m_preparation->result();
}

bool PreviewDialog::canToggle(const PDrillGroup &group) const
{
    if (m_fromFile)
        return m_fileExpandable.contains(group.id);
    return m_report && !preparing();
}

bool PreviewDialog::preparing() const
{
    return !m_own && m_preparation && !m_preparation->finished();
}

void PreviewDialog::build()
{
    setWindowTitle(QStringLiteral("Visualização"));
    setModal(true);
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
    for (const exporters::ExportFormat &f : exporters::formats())
        menu->addAction(f.caption + QStringLiteral("…"), this, [this, id = f.id] { exportMenu(id); });
    QAction *prn = menu->addAction(QStringLiteral("Impressora matricial (prn)…"), this,
                                   [this] { exportMenu(QStringLiteral("prn")); });
    prn->setObjectName(QStringLiteral("actExportarPrn"));
    connect(menu, &QMenu::aboutToShow, this,
            [this, prn] { prn->setVisible(prepared().dotMatrix); }); // dot-matrix reports only
    menu->addAction(QStringLiteral("E-mail…"), this, [this] {
        if (!preparing())
            exporters::showMailExport(prepared(), this);
    });
    exportButton->setMenu(menu);
    bar->addWidget(exportButton);
    bar->addSeparator();

    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("cmbZoom"));
    for (int z : {25, 50, 75, 100, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    m_zoomBox->addItem(QStringLiteral("Largura da página"), -1.0);
    m_zoomBox->addItem(QStringLiteral("Página inteira"), -2.0);
    m_zoomBox->setCurrentIndex(3);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        const double z = m_zoomBox->itemData(i).toDouble();
        const PreparedReport &r = prepared();
        if (z > 0 || m_page >= r.pageCount()) {
            setZoom(qMax(0.1, z));
            return;
        }
        const PPage &p = r.pages[m_page];
        const double dpiScale = m_view->logicalDpiX() / 96.0;
        const QSize area = m_scroll->viewport()->size() - QSize(30, 30);
        const double byWidth = area.width() / (p.width * dpiScale);
        const double byHeight = area.height() / (p.height * dpiScale);
        setZoom(z == -1.0 ? byWidth : qMin(byWidth, byHeight));
    });
    bar->addWidget(m_zoomBox);
    m_find = new QLineEdit(bar);
    m_find->setObjectName(QStringLiteral("edtLocalizar"));
    m_find->setPlaceholderText(QStringLiteral("Localizar texto"));
    m_find->setMaximumWidth(180);
    bar->addWidget(m_find);
    QAction *findAction = bar->addAction(QStringLiteral("Localizar"), this, [this] {
        if (!m_find->text().isEmpty() && !findNext(m_find->text()))
            m_status->setText(QStringLiteral("Texto não encontrado: %1").arg(m_find->text()));
    });
    findAction->setObjectName(QStringLiteral("actLocalizar"));
    connect(m_find, &QLineEdit::returnPressed, findAction, &QAction::trigger);
    QAction *outline = bar->addAction(QStringLiteral("Estrutura"));
    outline->setObjectName(QStringLiteral("actEstrutura"));
    outline->setCheckable(true);
    bar->addAction(QStringLiteral("Configurar página"), this, &PreviewDialog::pageSetup)
        ->setObjectName(QStringLiteral("actConfigurar"));
    bar->addSeparator();
    bar->addAction(QStringLiteral("|<"), this, [this] { setCurrentPage(0); })
        ->setToolTip(QStringLiteral("Primeira página"));
    bar->addAction(QStringLiteral("<"), this, [this] { setCurrentPage(m_page - 1); })
        ->setToolTip(QStringLiteral("Página anterior"));
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("edtPagina"));
    m_pageBox->setMinimum(1);
    connect(m_pageBox, &QSpinBox::editingFinished, this, [this] { setCurrentPage(m_pageBox->value() - 1); });
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(bar);
    bar->addWidget(m_pageCount);
    bar->addAction(QStringLiteral(">"), this, [this] { setCurrentPage(m_page + 1); })
        ->setToolTip(QStringLiteral("Próxima página"));
    bar->addAction(QStringLiteral(">|"), this, [this] { setCurrentPage(prepared().pageCount() - 1); })
        ->setToolTip(QStringLiteral("Última página"));
    bar->addSeparator();
    m_cancel = bar->addAction(QStringLiteral("Cancelar"), this, &PreviewDialog::cancelPreparation);
    m_cancel->setObjectName(QStringLiteral("actCancelar"));
    bar->addAction(QStringLiteral("Fechar"), this, &QDialog::accept);

    m_splitter = new QSplitter(this);
    m_outline = new QTreeWidget(m_splitter);
    m_outline->setHeaderHidden(true);
    m_outline->setVisible(false);
    connect(outline, &QAction::toggled, m_outline, &QWidget::setVisible);
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        setCurrentPage(item->data(0, Qt::UserRole).toInt());
        const double y = item->data(0, Qt::UserRole + 1).toDouble() * m_view->scale();
        m_scroll->verticalScrollBar()->setValue(int(y));
    });
    m_scroll = new QScrollArea(m_splitter);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_view = new PageView(this);
    m_scroll->setWidget(m_view);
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
}

void PreviewDialog::stepPreparation()
{
    if (!m_preparation || m_preparation->finished()) {
        m_timer->stop();
        return;
    }
    try {
        QElapsedTimer t;
        t.start();
        bool done = false;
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
    refreshPageInfo();
}

void PreviewDialog::finishPreparation()
{
    m_timer->stop();
    m_prepared = m_preparation->takeResult();
    m_own = true;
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
        finishPreparation();
        m_status->setText(QStringLiteral("Preparação cancelada: %1 página(s)").arg(prepared().pageCount()));
    }
}

void PreviewDialog::refreshPageInfo()
{
    const PreparedReport &r = prepared();
    const int count = preparing() ? m_preparation->readyPages() : r.pageCount();
    m_pageBox->setMaximum(qMax(1, count));
    m_pageBox->setValue(m_page + 1);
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
        m_status->setText(r.warnings.join(QStringLiteral("; ")));
    // While preparing, only finished pages are shown.
    if (m_page < count && m_view->paintedPages == 0)
        m_view->updateSize();
}

void PreviewDialog::rebuildOutline()
{
    m_outline->clear();
    std::vector<QTreeWidgetItem *> parents;
    for (const POutline &o : prepared().outline) {
        QTreeWidgetItem *item;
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

void PreviewDialog::setCurrentPage(int page)
{
    const int count = preparing() ? m_preparation->readyPages() : prepared().pageCount();
    page = qBound(0, page, qMax(0, count - 1));
    if (page != m_page)
        m_findItem = -1;
    m_page = page;
    m_pageBox->setValue(page + 1);
    m_view->updateSize();
}

void PreviewDialog::setZoom(double zoom)
{
    m_zoom = qBound(0.1, zoom, 8.0);
    m_view->updateSize();
}

bool PreviewDialog::findNext(const QString &text)
{
    if (preparing() || text.isEmpty())
        return false;
    const PreparedReport &r = prepared();
    if (r.pageCount() == 0)
        return false;
    if (text != m_findText) {
        m_findText = text;
        m_findItem = -1;
    }
    int page = m_page, start = m_findItem + 1;
    for (int n = 0; n <= r.pageCount(); ++n) {
        const auto &items = r.pages[page].items;
        for (int i = start; i < int(items.size()); ++i) {
            if (items[i].kind == PKind::Text && r.text(items[i]).contains(text, Qt::CaseInsensitive)) {
                m_findItem = i;
                m_page = page;
                setCurrentPage(page);
                m_findItem = i;
                m_scroll->ensureVisible(0, int(items[i].y * m_view->scale()), 0, 80);
                m_view->update();
                m_status->setText(QStringLiteral("Encontrado na página %1").arg(page + 1));
                return true;
            }
        }
        page = (page + 1) % r.pageCount();
        start = 0;
    }
    return false;
}

bool PreviewDialog::toggleGroupAt(int page, const QPointF &pos)
{
    for (const PDrillGroup &g : prepared().drillGroups) {
        if (g.page != page || !QRectF(g.x, g.y, g.w, g.h).contains(pos) || !canToggle(g))
            continue;
        if (m_fromFile) {
            if (!m_fileCollapsed.remove(g.id))
                m_fileCollapsed.insert(g.id);
            m_prepared = m_fileCollapsed.isEmpty() ? PreparedReport() : m_file.withCollapsedGroups(m_fileCollapsed);
            afterToggle();
            return true;
        }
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
    rebuildOutline();
    setCurrentPage(m_page);
    refreshPageInfo();
}

void PreviewDialog::printReport()
{
    if (preparing()) {
        m_status->setText(QStringLiteral("Aguarde o fim da preparação para imprimir"));
        return;
    }
    QString error;
    const bool dialog = m_report ? m_report->showPrintDialog() : prepared().showPrintDialog;
    if (kavim::report::printReport(prepared(), dialog, this, &error, m_printer.get()) == PrintOutcome::Failed)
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
    QString filter = format == u"pdf"   ? QStringLiteral("Arquivo PDF (*.pdf)")
                     : format == u"txt" ? QStringLiteral("Arquivo texto (*.txt)")
                     : format == u"prn" ? QStringLiteral("Impressora matricial (*.prn)")
                                        : QStringLiteral("Arquivo CSV (*.csv)");
    QString suffix = format;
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
    const bool ok = exportTo(format, path, &error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        QMessageBox::critical(this, QStringLiteral("Exportar"), error);
    else
        m_status->setText(QStringLiteral("Exportado para %1").arg(path));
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
    if (!prepared().save(path, &error))
        QMessageBox::critical(this, QStringLiteral("Salvar"), error);
}

void PreviewDialog::openReport()
{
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
    showFile(std::move(loaded));
}

void PreviewDialog::pageSetup()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPageSetupDialog dialog(m_printer.get(), this);
    dialog.exec();
}

} // namespace kavim::report
