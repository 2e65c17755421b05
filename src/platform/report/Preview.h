#pragma once
// The modal preview: the pages one below the other in one scrolled view (wheel, PgUp/PgDn,
// Home/End), zoom (starts at 100 %; Ctrl+wheel, +/-, a typed percentage), page navigation,
// find text (Ctrl+F, Enter/F3 next, Shift+F3 previous), outline tree, drill-down groups,
// print (with or without the dialog), export menu, save and open prepared reports; the window
// title names the report or the opened file. Progressive: the first page shows while the rest
// is prepared, the page count grows and the run can be cancelled; a page is painted only when
// it is looked at.
//
// No page setup: the pages are laid out by the template (paper, orientation, margins) and
// printed as prepared; a setup that printing would ignore is not offered.

#include "Prepared.h"

#include <QDialog>
#include <QSet>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTimer;
class QTreeWidget;

namespace kavim::report {

class Report;
class Preparation;
class PageView;

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    // Shows `report`, preparing it while the preview is open. `preparation` may be one that
    // has already begun (its first steps run before the preview opens, so that errors of the
    // template are reported without a preview).
    PreviewDialog(Report &report, std::unique_ptr<Preparation> preparation, QWidget *parent = nullptr);
    // Shows a report prepared before (an opened file).
    explicit PreviewDialog(PreparedReport prepared, QWidget *parent = nullptr);
    ~PreviewDialog() override;

    const PreparedReport &prepared() const;
    int currentPage() const { return m_page; }
    void setCurrentPage(int page);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    bool preparing() const;
    // Finds the next (previous) page item containing `text` from the last one found, or from
    // the page in view; false when none.
    bool findNext(const QString &text);
    bool findPrevious(const QString &text);
    // The page at the top of the view.
    int pageInView() const;
    // Toggles the drill-down group at a page position (units); true when one was hit. A report
    // being shown from its data is prepared again; an opened file hides or shows the group's
    // details that it holds.
    bool toggleGroupAt(int page, const QPointF &pos);
    // Whether a click on this group's header collapses or expands it.
    bool canToggle(const PDrillGroup &group) const;

    void printReport();
    bool exportTo(const QString &format, const QString &path, QString *error = nullptr);

private:
    void build();
    void stepPreparation();
    void finishPreparation();
    void refreshPageInfo();
    void rebuildOutline();
    void cancelPreparation();
    void exportMenu(const QString &format);
    void saveReport();
    void openReport();
    void showFile(PreparedReport prepared, const QString &fileName = QString());
    void afterToggle();
    bool find(const QString &text, bool forward);
    void applyTypedZoom();
    void zoomStep(int direction);
    // A message about the last action; cleared (back to the report's warnings) when it no
    // longer applies: another page in view, another find text, another report shown.
    void setStatus(const QString &text);
    void clearStatus();
    int readyPageCount() const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    Report *m_report = nullptr;
    std::unique_ptr<Preparation> m_preparation;
    PreparedReport m_prepared; // the finished report (or the opened file)
    bool m_own = false;        // m_prepared holds the report
    // An opened file: m_file as saved, m_prepared the view with the collapsed groups.
    bool m_fromFile = false;
    PreparedReport m_file;
    QSet<int> m_fileExpandable, m_fileCollapsed;
    int m_page = 0;
    double m_zoom = 1.0;
    int m_findItem = -1, m_findPage = -1;
    QString m_findText;
    bool m_scrolling = false; // the view is being moved by the program, not the user

    PageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QTreeWidget *m_outline = nullptr;
    QSplitter *m_splitter = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
    QLabel *m_status = nullptr;
    QLineEdit *m_find = nullptr;
    QAction *m_cancel = nullptr;
    QTimer *m_timer = nullptr;
    friend class PageView;
};

} // namespace kavim::report
