/*
 * Holds a report template together with what a window binds to it: datasets and variables keyed by
 * lower-cased name, so lookups ignore case, plus pictures, print settings and script handlers. The
 * constructor copies the template's print-dialog setting and printer initialisation, and sets each
 * template variable whose expression is not blank. Page visibility and chart-series switches edit
 * the report's own copy of the template. prepare() runs a Preparation to its end in one call, and
 * begin() hands one back for step-by-step use.
 */
#include "Report.h"

#include "Fonts.h"
#include "items/Chart.h"
#include "items/ItemKind.h"

namespace kavim::report {

// ---------------------------------------------------------------- ObjectState / Report

void ObjectState::setText(const QString &text)
{
    // The text is parsed before anything is stored, so an invalid text throws ReportError and
    // leaves the object's previous text and version unchanged.
    try {
        m_compiled = parseTextTemplate(text);
    } catch (const ExpressionError &e) {
        throw ReportError(e.message());
    }
    m_text = text;
    m_textSet = true;
    // The bind flag and the version bump let readers of this state notice the new text.
    m_needsBind = true;
    ++m_version;
}

Report::Report(ReportTemplate tpl) : m_template(std::move(tpl))
{
    m_showPrintDialog = m_template.options.showPrintDialog;
    m_printerInit = m_template.printerInit;
    // Template variables with blank expressions stay unset. An expression that does not parse
    // makes the constructor throw.
    for (const auto &[name, expression] : m_template.variables)
        if (!expression.trimmed().isEmpty())
            setVariable(name, expression);
}

std::unique_ptr<Report> Report::fromFile(const QString &path)
{
    return std::make_unique<Report>(loadTemplate(path));
}

void Report::bindDataset(const QString &userName, const DataSource *source)
{
    // Binding the same name again, in any case, replaces the earlier source.
    m_datasets.insert(userName.toLower(), source);
}

const DataSource *Report::dataset(const QString &userName) const
{
    // An unbound name gives nullptr.
    return m_datasets.value(userName.toLower(), nullptr);
}

void Report::setVariable(const QString &name, const QString &expression)
{
    Variable v;
    v.expression = expression;
    // A blank expression is stored without a parsed expression.
    if (!expression.trimmed().isEmpty()) {
        try {
            v.expr = parseExpression(expression);
        } catch (const ExpressionError &e) {
            // A text passed between quotes whose inner quote was not doubled ('D'Avila') still
            // prints its text: everything between the outer quotes.
            const QString t = expression.trimmed();
            // Example: 'D'Avila' gives inner text D'Avila, which is requoted as 'D''Avila' and
            // parsed. Quotes that were already doubled are undoubled first, so they are not
            // doubled twice.
            if (t.size() >= 2 && t.startsWith(u'\'') && t.endsWith(u'\'')) {
                QString inner = t.mid(1, t.size() - 2);
                inner.replace(QStringLiteral("''"), QStringLiteral("'"));
                v.expr =
                    parseExpression(QStringLiteral("'%1'").arg(QString(inner).replace(u'\'', QStringLiteral("''"))));
            } else {
                // Any other parse failure throws with the variable's name.
                throw ReportError(QStringLiteral("Variável \"%1\": %2").arg(name, e.message()));
            }
        }
    }
    // Setting a name again replaces its earlier expression.
    m_variables.insert(name.toLower(), v);
}

void Report::setVariableText(const QString &name, const QString &text)
{
    // The text O'Neil becomes the expression 'O''Neil'.
    setVariable(name, QStringLiteral("'%1'").arg(QString(text).replace(u'\'', QStringLiteral("''"))));
}

QString Report::variableExpression(const QString &name) const
{
    // An unknown name yields an empty expression.
    return m_variables.value(name.toLower()).expression;
}

void Report::setPageVisible(int page, bool visible)
{
    // Pages are 1-based here and map to template index page − 1. A number outside 1..pageCount
    // throws.
    if (page < 1 || page > pageCount())
        throw ReportError(QStringLiteral("Página %1 inexistente no modelo %2").arg(page).arg(m_template.name));
    m_template.pages[page - 1].visible = visible;
}

bool Report::isPageVisible(int page) const
{
    // Unlike the setter, an out-of-range page number returns false instead of throwing.
    return page >= 1 && page <= pageCount() && m_template.pages[page - 1].visible;
}

void Report::setChartSeriesActive(const QString &chart, int series, bool active)
{
    for (PageDef &p : m_template.pages)
        for (BandDef &b : p.bands)
            for (ObjectDef &o : b.objects)
                if (ChartDef *def = o.dataAs<ChartDef>(); def && o.name.compare(chart, Qt::CaseInsensitive) == 0) {
                    if (series < 0 || series >= int(def->series.size()))
                        throw ReportError(
                            QStringLiteral("Gráfico \"%1\": série %2 inexistente").arg(chart).arg(series));
                    def->series[size_t(series)].active = active;
                    return;
                }
    throw ReportError(QStringLiteral("Gráfico \"%1\" inexistente no modelo %2").arg(chart, m_template.name));
}

bool Report::chartSeriesActive(const QString &chart, int series) const
{
    for (const PageDef &p : m_template.pages)
        for (const BandDef &b : p.bands)
            for (const ObjectDef &o : b.objects)
                if (const ChartDef *def = o.dataAs<ChartDef>();
                    def && o.name.compare(chart, Qt::CaseInsensitive) == 0) {
                    if (series < 0 || series >= int(def->series.size()))
                        throw ReportError(
                            QStringLiteral("Gráfico \"%1\": série %2 inexistente").arg(chart).arg(series));
                    return def->series[size_t(series)].active;
                }
    throw ReportError(QStringLiteral("Gráfico \"%1\" inexistente no modelo %2").arg(chart, m_template.name));
}

QStringList Report::fontWarnings() const
{
    QStringList out;
    for (const PageDef &p : m_template.pages)
        for (const BandDef &b : p.bands)
            for (const ObjectDef &o : b.objects)
                if (o.kind->usesFont()) {
                    const fonts::Resolved r = fonts::resolve(o.font.family);
                    // Each distinct substitution note is listed once, in template order.
                    if (r.substituted && !out.contains(r.note))
                        out << r.note;
                }
    return out;
}

PreparedReport Report::prepare()
{
    auto p = begin();
    // Steps with a large budget until the run reports it is finished. Errors thrown by step() pass
    // through to the caller.
    while (!p->step(1 << 20)) {
    }
    return p->takeResult();
}

std::unique_ptr<Preparation> Report::begin()
{
    return std::make_unique<Preparation>(*this);
}

} // namespace kavim::report
