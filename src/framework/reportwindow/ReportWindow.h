#pragma once
// The report window of the kit: builds itself from its definition (filters in rows, the run and
// close buttons), owns its queries, client datasets and templates, and runs the report
// through the one run procedure (reportrun::run): checks, SQL with bound values, dataset
// load, the family's hooks, no-records message, variables, page, preview or direct print.
//
// Hooks and tests reach controls by their objectNames (the names batch mode uses).

#include "framework/reportwindow/ReportWindowDefinition.h"
#include "framework/reportwindow/SqlBuilder.h"
#include "platform/report/ClientDataset.h"

#include <QDialog>
#include <QSqlQuery>

#include <memory>
#include <vector>

class TeBitBtn2;

namespace kavim::reportwindow {

class ReportWindow : public QDialog {
    Q_OBJECT
public:
    ReportWindow(const ReportWindowDefinition &def, const LaunchContext &context, QWidget *parent = nullptr);
    ~ReportWindow() override;

    const ReportWindowDefinition &definition() const { return m_def; }
    const LaunchContext &context() const { return m_context; }
    // The class-name string of the window (the definition's window class).
    QString windowClass() const { return QString::fromLatin1(m_def.windowClass); }

    // The run (the run button's click handler).
    void run();

    // The run's SQL from the base text, the filters and the closing line; false with the
    // problem of the first value that cannot be used (nothing added then).
    bool buildStandardSql(SqlBuilder &sql, FilterProblem &problem) const;
    // Runs `sql` on the query of dataset `index` and loads the result into its client dataset
    // (repeated column names get "_1", "_2", ...). Throws a database error.
    void load(const SqlBuilder &sql, int index = 0);
    // The SQL of the last run (tests).
    const SqlBuilder &lastSql() const { return m_lastSql; }

    // ---- what hooks and filters read
    QSqlQuery &query(int index = 0) { return *m_queries.at(size_t(index)); }
    // The query the code filters and lookups use.
    QSqlQuery *lookupQuery() { return m_lookupQuery ? m_lookupQuery.get() : m_queries.front().get(); }
    report::ClientDataset &dataset(int index = 0) { return *m_datasets.at(size_t(index)); }
    const report::ClientDataset &dataset(int index = 0) const { return *m_datasets.at(size_t(index)); }
    report::Report &report(int index = 0) { return *m_reports.at(size_t(index)); }
    int reportCount() const { return int(m_reports.size()); }

    QString text(const char *control) const;       // text of an edit (or date edit)
    QDate date(const char *control) const;         // date of a date edit
    bool isChecked(const char *control) const;     // check box
    int radioIndex(const char *group) const;       // checked item of a radio group, -1 none
    int comboIndex(const char *control) const;     // current item of a combo box
    ButtonEdit *edit(const char *control) const;   // button edit, or nullptr
    DateEdit *dateEdit(const char *control) const; // date edit, or nullptr
    TeBitBtn2 *runButton() const { return m_runButton; }
    TeBitBtn2 *closeButton() const { return m_closeButton; }

    // The code filters configured on the window's pairs.
    std::vector<TconfiguraPesquisas *> codeFilters;

    // The no-records message of the definition.
    void showNoRecords() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildLayout();
    // The run's rows: SQL, load, afterLoad (false: the run stops). May throw.
    bool loadRows();
    void setVariables(report::Report &report);

    const ReportWindowDefinition &m_def;
    LaunchContext m_context;
    std::vector<std::unique_ptr<QSqlQuery>> m_queries;
    std::unique_ptr<QSqlQuery> m_lookupQuery;
    std::vector<std::unique_ptr<report::ClientDataset>> m_datasets;
    std::vector<std::unique_ptr<report::Report>> m_reports;
    TeBitBtn2 *m_runButton = nullptr;
    TeBitBtn2 *m_closeButton = nullptr;
    SqlBuilder m_lastSql;
    bool m_focused = false;
};

// The columns of a result as the templates see them: a repeated column name gets "_1",
// "_2", ... (the second DESCRICAO is DESCRICAO_1).
QStringList datasetColumnNames(const QStringList &databaseNames);
// Loads an executed query into a client dataset under those names.
void loadDataset(QSqlQuery &query, report::ClientDataset &dataset);

// Creates the window of a definition (its own class when the definition gives one).
QDialog *createReportWindow(const ReportWindowDefinition &def, const LaunchContext &context, QWidget *parent);

} // namespace kavim::reportwindow
