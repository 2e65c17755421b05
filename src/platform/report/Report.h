#pragma once
// A report: a template bound to the window's datasets, report variables, pictures and C++
// script handlers; prepared into a PreparedReport (two passes when TotalPages# is used),
// at once or step by step for a progressive preview.

#include "DataSource.h"
#include "Prepared.h"
#include "Print.h"
#include "Template.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QSet>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kavim::report {

class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The properties a script may change on a named object or band. Changes stay in force for
// the following rows until changed again, as in the template's script.
class ObjectState {
public:
    bool visible() const { return m_visible; }
    void setVisible(bool v)
    {
        if (m_visible == v)
            return;
        m_visible = v;
        ++m_version;
    }
    QColor color() const { return m_fill; } // fill colour ("Color")
    void setColor(const QColor &c)
    {
        if (m_fill == c)
            return;
        m_fill = c;
        ++m_version;
    }
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c)
    {
        if (m_fontColor == c)
            return;
        m_fontColor = c;
        ++m_version;
    }
    QColor frameColor() const { return m_frameColor; }
    void setFrameColor(const QColor &c)
    {
        if (m_frameColor == c)
            return;
        m_frameColor = c;
        ++m_version;
    }
    Qt::BrushStyle brushStyle() const { return m_brush; }
    void setBrushStyle(Qt::BrushStyle b)
    {
        if (m_brush == b)
            return;
        m_brush = b;
        ++m_version;
    }
    // Replaces the object's text (may hold [expressions]); throws ReportError when invalid.
    void setText(const QString &text);
    QString text() const { return m_text; }
    // Changes when a property the object's printed style depends on changes.
    quint32 version() const { return m_version; }

private:
    friend class BandLayout;
    bool m_visible = true;
    QColor m_fill, m_fontColor, m_frameColor;
    Qt::BrushStyle m_brush = Qt::SolidPattern;
    QString m_text;
    bool m_textSet = false;
    TextTemplate m_compiled;
    bool m_needsBind = false;
    quint32 m_version = 0;
};

class Preparation;
class DataBinding;
class BandLayout;

// What a handler sees: fields of the current rows, named objects and bands, script variables.
class ScriptContext {
public:
    explicit ScriptContext(Preparation &p) : m_p(p) {}
    // A field of the current row of a template dataset; throws ReportError when unknown.
    QVariant field(const QString &dataset, const QString &field) const;
    // The same, with the field resolved once (a handler that reads many fields on every row
    // resolves them on its first row and keeps the references for the rest of the run).
    struct FieldRef {
        int dataset = -1;
        int column = -1;
    };
    FieldRef fieldRef(const QString &dataset, const QString &field) const;
    QVariant field(const FieldRef &ref) const;
    // A named object or band of the template; throws ReportError when unknown.
    ObjectState &object(const QString &name);
    // Script variables (printed by text boxes as [<name>] or [name]).
    QVariant variable(const QString &name) const;
    void setVariable(const QString &name, const QVariant &value);
    int line() const;
    int page() const;
    // A report variable's current value.
    QVariant reportVariable(const QString &name) const;

private:
    Preparation &m_p;
};

using ScriptHandler = std::function<void(ScriptContext &)>;

class ScriptRegistry {
public:
    void bind(const QString &name, ScriptHandler handler) { m_handlers.insert(name.toLower(), std::move(handler)); }
    // Runs once before each preparation (the script's main block: starting values).
    void setMainBlock(ScriptHandler handler) { m_main = std::move(handler); }
    const ScriptHandler *find(const QString &name) const
    {
        auto it = m_handlers.constFind(name.toLower());
        return it == m_handlers.constEnd() ? nullptr : &*it;
    }
    const ScriptHandler &mainBlock() const { return m_main; }

private:
    QHash<QString, ScriptHandler> m_handlers;
    ScriptHandler m_main;
};

class Report {
public:
    explicit Report(ReportTemplate tpl);
    // Loads a template file or resource; throws TemplateError.
    static std::unique_ptr<Report> fromFile(const QString &path);

    const ReportTemplate &reportTemplate() const { return m_template; }

    // Binds a window dataset to a template dataset's user name. The report never closes it.
    void bindDataset(const QString &userName, const DataSource *source);
    const DataSource *dataset(const QString &userName) const;

    // Report variables: an expression, as windows set them ("'ACME Pneus'"). A variable left
    // unset prints empty. Throws ReportError for an expression that does not parse.
    void setVariable(const QString &name, const QString &expression);
    // The same for a plain text (quoted here, inner quotes doubled).
    void setVariableText(const QString &name, const QString &text);
    QString variableExpression(const QString &name) const;

    // Report pages are numbered 1, 2, ... as the windows choose them.
    int pageCount() const { return static_cast<int>(m_template.pages.size()); }
    void setPageVisible(int page, bool visible);
    bool isPageVisible(int page) const;

    // Chart series (numbered from 0 in the template's order) are switched on and off before a
    // run; an inactive series is not drawn. Throws ReportError for an unknown chart or series.
    void setChartSeriesActive(const QString &chart, int series, bool active);
    bool chartSeriesActive(const QString &chart, int series) const;

    // A picture object shows the picture the window supplies under its name.
    void setPicture(const QString &name, const QImage &image) { m_pictures.insert(name.toLower(), image); }

    ScriptRegistry &scripts() { return m_scripts; }

    // The print dialog (a window may switch it off just before printing).
    bool showPrintDialog() const { return m_showPrintDialog; }
    void setShowPrintDialog(bool show) { m_showPrintDialog = show; }

    // The window's own printing of this report (its printer and placement): used by the
    // preview's print button and by direct prints instead of printReport when set.
    using PrintHandler =
        std::function<PrintOutcome(const PreparedReport &, bool showDialog, QWidget *parent, QString *error)>;
    void setPrintHandler(PrintHandler handler) { m_printHandler = std::move(handler); }
    const PrintHandler &printHandler() const { return m_printHandler; }

    // A dot-matrix report's printer initialisation string, sent before the first page
    // (the template's, unless the window sets another before the run).
    void setPrinterInit(const QByteArray &bytes) { m_printerInit = bytes; }
    QByteArray printerInit() const { return m_printerInit; }

    // Drill-down groups whose state the user toggled in the preview (by group number).
    void setToggledGroups(const QSet<int> &ids) { m_toggled = ids; }
    const QSet<int> &toggledGroups() const { return m_toggled; }

    // Prepares the whole report; throws ReportError (unknown field, unbound dataset or
    // handler, expression error) or TemplateError.
    PreparedReport prepare();
    // Starts a step-by-step preparation (progressive preview).
    std::unique_ptr<Preparation> begin();

    // Font substitutions of the template (also copied into every prepared report).
    QStringList fontWarnings() const;

private:
    friend class DataBinding;
    friend class BandLayout;
    struct Variable {
        QString expression;
        ExprPtr expr;
    };
    ReportTemplate m_template;
    QHash<QString, const DataSource *> m_datasets; // lower-case user name
    QHash<QString, Variable> m_variables;          // lower-case name
    QHash<QString, QImage> m_pictures;
    ScriptRegistry m_scripts;
    QSet<int> m_toggled;
    bool m_showPrintDialog = true;
    QByteArray m_printerInit;
    PrintHandler m_printHandler;
};

// One preparation run. step() does a bounded amount of work so that a preview can show the
// first pages while the rest is prepared; cancel() stops it.
class Preparation {
public:
    explicit Preparation(Report &report);
    ~Preparation();
    Preparation(const Preparation &) = delete;
    Preparation &operator=(const Preparation &) = delete;

    // Does up to `budget` units of work (rows or bands). Returns true when finished.
    // Throws ReportError on a preparation error.
    bool step(int budget = 500);
    bool finished() const;
    void cancel();
    bool cancelled() const;
    // Pages of the final pass ready so far (they grow while preparing).
    const PreparedReport &result() const;
    PreparedReport takeResult();
    int readyPages() const;
    // True while the first of two passes counts the pages.
    bool countingPass() const;

private:
    friend class ScriptContext;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kavim::report
