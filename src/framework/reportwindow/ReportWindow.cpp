/*
 * A generic report dialog driven by a ReportWindowDefinition. The constructor opens one query and
 * one client dataset per declared dataset (at least one) on sdm1's local connection, builds the
 * filter form and buttons, configures the filters, loads each template with the datasets bound by
 * name, and finally calls the created hook. The run button hands run() a ReportRun whose callbacks
 * come back here for validation, loading, the record check, the no-records message and the
 * variables. Loading builds the SQL from the buildSql hook or from the base SQL, the filters'
 * conditions and the closing SQL, executes it and copies the rows into dataset 0.
 */
#include "framework/reportwindow/ReportWindow.h"

#include "framework/errors/ErrorReport.h"
#include "framework/look/Look.h"
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportrun/ReportRun.h"
#include "platform/report/Interruption.h"
#include "platform/report/Report.h"
#include "shareddata/Tsdm1.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace kavim::reportwindow {

// ---------------------------------------------------------------- datasets

QStringList datasetColumnNames(const QStringList &databaseNames)
{
    // Makes the column names unique without regard to case: the first keeps its name and later
    // ones get "_1", "_2", and so on. For example ID, id, ID_1 become ID, id_1, ID_1_1, and A_1,
    // A, A become A_1, A, A_2.
    QStringList out;
    QHash<QString, int> seen;
    for (const QString &n : databaseNames) {
        const QString key = n.toUpper();
        const int times = seen.value(key, 0);
        seen.insert(key, times + 1);
        QString name = times == 0 ? n : QStringLiteral("%1_%2").arg(n).arg(times);
        // A generated name may itself be taken by a later column: keep counting.
        while (times > 0 && seen.contains(name.toUpper()))
            name = QStringLiteral("%1_%2").arg(n).arg(seen[key]++);
        // The generated name is registered, so a later database column with that name is renamed
        // in turn.
        if (times > 0)
            seen.insert(name.toUpper(), 1);
        out << name;
    }
    return out;
}

void loadDataset(QSqlQuery &query, report::ClientDataset &dataset)
{
    const QSqlRecord rec = query.record();
    QStringList database;
    for (int i = 0; i < rec.count(); ++i)
        database << rec.fieldName(i);
    const QStringList names = datasetColumnNames(database);
    std::vector<report::ClientDataset::Column> cols;
    for (int i = 0; i < rec.count(); ++i)
        cols.push_back({names[i], static_cast<QMetaType::Type>(rec.field(i).metaType().id()), {}});
    dataset.setColumns(cols);
    QVariantList row;
    while (query.next()) {
        row.clear();
        for (int i = 0; i < rec.count(); ++i)
            row << query.value(i);
        dataset.appendRow(row);
        // The interruption check runs after each row, so a stop throws with the rows read so far
        // left in the dataset.
        if (report::interruptionRequested())
            throw report::InterruptedError();
    }
    // next() is false at the end of the rows and on a failed fetch: a fault never passes for
    // the end (a shortened report, or "no records" for a lost connection).
    if (query.lastError().isValid())
        throw errors::DatabaseError(query.lastError());
}

// ---------------------------------------------------------------- the window

ReportWindow::ReportWindow(const ReportWindowDefinition &def, const LaunchContext &context, QWidget *parent)
    : QDialog(parent), m_def(def), m_context(context)
{
    setObjectName(windowClass());
    setProperty("windowClass", windowClass());
    setWindowTitle(QString::fromUtf8(def.caption));
    look::enableEnterAsTab(this); // Enter and the arrows move between the filters
    // Without sdm1 the queries get a default-constructed QSqlDatabase.
    const QSqlDatabase db = sdm1 ? sdm1->conLocal : QSqlDatabase();
    // At least one query and dataset pair exists even with no declared datasets, because loading
    // and the record check use index 0.
    const size_t datasets = std::max<size_t>(1, def.datasets.size());
    for (size_t i = 0; i < datasets; ++i) {
        m_queries.push_back(std::make_unique<QSqlQuery>(db));
        m_datasets.push_back(std::make_unique<report::ClientDataset>());
    }
    if (def.lookupQuery)
        m_lookupQuery = std::make_unique<QSqlQuery>(db);
    // The layout must be built before configure, which finds the controls by objectName.
    buildLayout();
    for (const FilterRef &f : def.filters)
        f.configure(*this);
    // The templates live as long as the window; each run prepares one anew.
    for (const TemplateEntry &t : def.templates) {
        auto r = report::Report::fromFile(QString::fromLatin1(t.resource));
        // Dataset i of the definition is bound to m_datasets[i]; with no declared datasets nothing
        // is bound.
        for (size_t i = 0; i < def.datasets.size(); ++i)
            r->bindDataset(QString::fromLatin1(def.datasets[i].name), m_datasets[i].get());
        m_reports.push_back(std::move(r));
    }
    // The created hook runs last, when the controls, filters and templates all exist.
    if (def.hooks.created)
        def.hooks.created(*this);
}

ReportWindow::~ReportWindow() = default;

void ReportWindow::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    FilterForm form(this, root);
    // Filters are laid out in definition order, then the layout hook adds its own controls; the
    // stretch pushes the buttons to the bottom.
    for (const FilterRef &f : m_def.filters)
        f.create(form);
    if (m_def.hooks.layout)
        m_def.hooks.layout(*this, *root);
    root->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (m_def.hooks.buttons)
        m_def.hooks.buttons(*this, *buttons);
    m_runButton = new TeBitBtn2(TeBitBtn2::ePreview, this);
    // The run button takes its objectName from the definition, while the close button always gets
    // "btnFechar".
    m_runButton->setObjectName(QString::fromLatin1(m_def.runButton));
    m_closeButton = new TeBitBtn2(TeBitBtn2::eFechar, this);
    m_closeButton->setObjectName(QStringLiteral("btnFechar"));
    for (TeBitBtn2 *b : {m_runButton, m_closeButton}) {
        b->setMinimumSize(90, 44);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);
    connect(m_runButton, &QPushButton::clicked, this, &ReportWindow::run);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    setMinimumWidth(m_def.minimumWidth);
}

// ---- controls by name

QString ReportWindow::text(const char *control) const
{
    // Any QLineEdit subclass is found by objectName; a missing control gives an empty string.
    if (auto *e = findChild<QLineEdit *>(QLatin1String(control)))
        return e->text();
    return {};
}

QDate ReportWindow::date(const char *control) const
{
    if (auto *e = dateEdit(control))
        return e->date();
    return {};
}

bool ReportWindow::isChecked(const char *control) const
{
    auto *c = findChild<QAbstractButton *>(QLatin1String(control));
    return c && c->isChecked();
}

int ReportWindow::radioIndex(const char *group) const
{
    auto *box = findChild<QWidget *>(QLatin1String(group));
    if (!box)
        return -1;
    // Only the group's direct radio children count, in creation order, so the index matches
    // RadioOption's items; none checked gives -1.
    const auto radios = box->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked())
            return i;
    return -1;
}

int ReportWindow::comboIndex(const char *control) const
{
    auto *c = findChild<QComboBox *>(QLatin1String(control));
    return c ? c->currentIndex() : -1;
}

ButtonEdit *ReportWindow::edit(const char *control) const
{
    return findChild<ButtonEdit *>(QLatin1String(control));
}

DateEdit *ReportWindow::dateEdit(const char *control) const
{
    return findChild<DateEdit *>(QLatin1String(control));
}

// ---- keys and focus

void ReportWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_focused makes the initial focus happen on the first show only, not each time the dialog is
    // shown again.
    if (!m_focused && m_def.focus) {
        m_focused = true;
        if (auto *w = findChild<QWidget *>(QLatin1String(m_def.focus)))
            w->setFocus(Qt::OtherFocusReason);
    }
}

void ReportWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window the same way as the close button; other keys get the dialog's
    // default handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- the run

bool ReportWindow::buildStandardSql(SqlBuilder &sql, FilterProblem &problem) const
{
    // The SQL is built in a local builder and copied out only on success, so a refused filter
    // leaves the caller's builder as it was; the first failing filter stops the loop.
    SqlBuilder s;
    if (m_def.baseSql)
        s.add(m_def.baseSql);
    for (const FilterRef &f : m_def.filters)
        if (!f.addCondition(*this, s, problem))
            return false;
    if (m_def.closingSql)
        s.add(m_def.closingSql);
    sql = s;
    return true;
}

void ReportWindow::load(const SqlBuilder &sql, int index)
{
    QSqlQuery &q = query(index);
    report::ClientDataset &cds = dataset(index);
    // The previous result and statement are released before the new prepare; forward-only reads
    // each row once.
    q.finish();
    q.clear();
    cds.clear();
    q.setForwardOnly(true);
    if (!q.prepare(sql.text()))
        throw errors::DatabaseError(q.lastError());
    // Values are bound by position, in the order the filters added them.
    for (const QVariant &v : sql.values())
        q.addBindValue(v);
    if (!q.exec())
        throw errors::DatabaseError(q.lastError());
    loadDataset(q, cds);
    q.finish();
}

void ReportWindow::showNoRecords() const
{
    const QString text = QString::fromUtf8(m_def.noRecords.text);
    // Each kind goes to its own message dialog; Silent shows nothing.
    switch (m_def.noRecords.kind) {
    case NoRecordsKind::Warning:
        exibeMensagem(text, tmAviso, QMessageBox::Ok);
        break;
    case NoRecordsKind::Information:
        exibeMensagem(text, tmInformacao, QMessageBox::Ok);
        break;
    case NoRecordsKind::Confirmation:
        exibeMensagem(text, tmConfirmacao, QMessageBox::Ok);
        break;
    case NoRecordsKind::Error:
        exibeMensagem(text, tmErro, QMessageBox::Ok);
        break;
    case NoRecordsKind::MessageWindow:
        TfrmMensagemQEL::Mensagem(text, 1);
        break;
    case NoRecordsKind::StandardWarning:
        standardWarning(text);
        break;
    case NoRecordsKind::SimpleMessage:
        simpleMessage(text);
        break;
    case NoRecordsKind::Silent:
        break;
    }
}

void ReportWindow::setVariables(report::Report &r)
{
    // Without sdm1 the empresa variable is set to empty text.
    if (m_def.companyVariable)
        r.setVariableText(QStringLiteral("empresa"), sdm1 ? sdm1->VGB_NomeEmpresa : QString());
    if (m_def.periodVariable) {
        // Only the first DateRange in the filter list feeds periodo, as its two raw texts joined
        // by " a ".
        for (const FilterRef &f : m_def.filters) {
            if (const DateRange *d = f.as<DateRange>()) {
                r.setVariableText(QStringLiteral("periodo"), text(d->ini) + QStringLiteral(" a ") + text(d->fim));
                break;
            }
        }
    }
    // The variables hook runs last, so it can replace the variables set above.
    if (m_def.hooks.variables)
        m_def.hooks.variables(*this, r);
}

bool ReportWindow::loadRows()
{
    // Nothing of the last run survives: queries, datasets and SQL start afresh.
    for (size_t i = 0; i < m_queries.size(); ++i) {
        m_queries[i]->finish();
        m_queries[i]->clear();
        m_datasets[i]->clear();
    }
    // Reset before the build, so a run that stops there leaves no SQL from the last run.
    m_lastSql = SqlBuilder();
    SqlBuilder sql;
    // A buildSql hook shows its own message when it stops; the standard path shows the filter's
    // problem as a warning and focuses the named control.
    if (m_def.hooks.buildSql) {
        if (!m_def.hooks.buildSql(*this, sql))
            return false;
    } else {
        FilterProblem problem;
        if (!buildStandardSql(sql, problem)) {
            exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
            if (auto *w = findChild<QWidget *>(problem.control))
                w->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    m_lastSql = sql;
    // Empty SQL runs no query and leaves dataset 0 empty, unless the afterLoad hook fills it.
    if (!sql.isEmpty())
        load(sql, 0);
    return !m_def.hooks.afterLoad || m_def.hooks.afterLoad(*this);
}

void ReportWindow::run()
{
    const Hooks &hooks = m_def.hooks;
    // Without a chooseTemplate hook the first template is used; an index out of range ends the
    // click without any run or message.
    const int templateIndex = hooks.chooseTemplate ? hooks.chooseTemplate(*this) : 0;
    if (templateIndex < 0 || templateIndex >= reportCount())
        return;
    report::Report &rep = report(templateIndex);
    reportrun::ReportRun r;
    r.report = &rep;
    if (hooks.validate)
        r.validate = [this] { return m_def.hooks.validate(*this); };
    if (m_def.waitText)
        r.waitText = QString::fromUtf8(m_def.waitText);
    // With a loadFailed hook, a std::exception from loading goes to the hook and stops the run;
    // without one it propagates to reportrun::run.
    r.load = [this] {
        if (!m_def.hooks.loadFailed)
            return loadRows();
        try {
            return loadRows();
        } catch (const std::exception &e) {
            m_def.hooks.loadFailed(*this, QString::fromUtf8(e.what()));
            return false;
        }
    };
    // Whether there are records is judged from dataset 0 only.
    r.hasRecords = [this] { return !dataset(0).isEmpty(); };
    r.noRecords = [this] { showNoRecords(); };
    r.setVariables = [this](report::Report &target) { setVariables(target); };
    r.page = hooks.page ? hooks.page(*this) : 0;
    r.hidePageAfterRun = m_def.hidePageAfterRun;
    // The preview hook decides when present; otherwise a direct print launch prints instead of
    // previewing.
    const bool preview = hooks.preview ? hooks.preview(*this) : !m_context.directPrint;
    r.output = preview ? reportrun::Output::Preview : reportrun::Output::Print;
    // The scripts hook receives the chosen report before the run starts.
    if (hooks.scripts)
        hooks.scripts(*this, rep);
    // What the launcher reads after a direct print (a failed print ends the program non-zero).
    setProperty("runResult", int(reportrun::run(r, this)));
}

QDialog *createReportWindow(const ReportWindowDefinition &def, const LaunchContext &context, QWidget *parent)
{
    // A definition with its own create factory replaces the standard window entirely.
    if (def.create)
        return def.create(def, context, parent);
    return new ReportWindow(def, context, parent);
}

} // namespace kavim::reportwindow
