#pragma once
// The typed filters of a report window. Each is a plain aggregate written with designated
// initializers in the window's definition; it creates its controls (objectNames and labels as the
// window's definition names them), attaches its behaviour, reads and checks its values
// and adds its own condition with bound values through the SqlBuilder.
//
//   CodeRange    a pair of button edits configured as a code filter of the fixed table
//   PlainRange   a pair of edits without code filter (optional lookup on F8 / the button);
//                leaving the initial edit copies it into the final one
//   DateRange    a pair of date edits with its default period, always applied
//   CheckOption  a check box; a condition when checked (or unchecked)
//   RadioOption  a radio group (group box named for batch mode); a condition per item
//   ComboOption  a fixed-list combo box; a condition per item
//
// A family can write its own filter type: any struct with
//   void create(FilterForm &) const;
//   (optional) void configure(ReportWindow &) const;
//   (optional) bool addCondition(const ReportWindow &, SqlBuilder &, FilterProblem &) const;
//   QStringList controlNames() const;
// placed in the definition's filter list like the ones below.

#include "framework/filters/FilterFields.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QVBoxLayout;
class QWidget;

namespace kavim::reportwindow {

class ReportWindow;
class SqlBuilder;

using filters::ButtonEdit;
using filters::DateEdit;
using filters::FiltroCodigo;
using filters::TconfiguraPesquisas;

// A value that cannot be used: the message and the control to focus.
struct FilterProblem {
    QString message;
    QString control;
};

// How the texts of a range reach the SQL.
enum class Bind {
    Number, // a whole number (digits, optional sign, blanks around); anything else is refused
    Text,   // the text as typed (product codes: zeros and blanks kept)
};

// Where a filter places its controls: rows of label/edit/label/edit in a grid, inside a
// group box when the filter names one.
class FilterForm {
public:
    FilterForm(QWidget *window, QVBoxLayout *root) : m_window(window), m_root(root) {}
    QWidget *window() const { return m_window; }
    // The grid to add one row to (a new group box for a caption, else the loose grid).
    QGridLayout *grid(const char *groupCaption, QWidget **owner);
    int nextRow(QGridLayout *grid);
    // A row of two labelled controls.
    void addPair(const char *group, const char *labelIni, QWidget *ini, const char *labelFim, QWidget *fim);
    // A control spanning the row (check box, radio group, combo with its label).
    void addWide(const char *group, QWidget *control, const char *label = nullptr);
    QVBoxLayout *root() const { return m_root; }

private:
    QWidget *m_window;
    QVBoxLayout *m_root;
    QWidget *m_loose = nullptr;
    QGridLayout *m_looseGrid = nullptr;
};

struct CodeRange {
    const char *ini;      // objectName of the initial edit
    const char *fim;      // objectName of the final edit
    const char *labelIni; // caption of its label (UTF-8)
    const char *labelFim;
    FiltroCodigo table;                   // row of the code-filter table (ITEM: by the system's product type)
    const char *condition;                // the condition line with two placeholders
    const char *conditionFirst = nullptr; // the line when no earlier filter added one (where/and switch)
    Bind bind = Bind::Number;
    const char *group = nullptr; // caption of the group box around the pair
    bool digitsOnly = false;     // own mask "\d*" on both edits

    void create(FilterForm &form) const;
    void configure(ReportWindow &w) const;
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }
};

struct PlainRange {
    const char *ini;
    const char *fim;
    const char *labelIni;
    const char *labelFim;
    const char *condition;
    const char *conditionFirst = nullptr;
    const char *lookup = nullptr; // table key of the lookup on F8 / the button (its result, even empty, is written)
    Bind bind = Bind::Number;
    const char *group = nullptr;
    bool digitsOnly = false;

    void create(FilterForm &form) const;
    void configure(ReportWindow &w) const;
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }
};

enum class DefaultPeriod {
    CurrentMonth,   // first to last day of the current month; leaving the initial date moves
                    // the final date to the end of that date's month
    MonthBefore30d, // the shared date range: the month of the day 30 days ago, with its checks
};

struct DateRange {
    const char *ini;
    const char *fim;
    const char *labelIni;
    const char *labelFim;
    const char *condition; // two placeholders, bound as dates
    const char *conditionFirst = nullptr;
    DefaultPeriod period = DefaultPeriod::CurrentMonth;
    const char *group = nullptr;

    void create(FilterForm &form) const;
    void configure(ReportWindow &w) const;
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }
};

struct CheckOption {
    const char *name;
    const char *caption;
    bool checked = false;                // state when the window opens
    const char *whenChecked = nullptr;   // condition line when checked (no placeholder)
    const char *whenUnchecked = nullptr; // condition line when not checked
    const char *group = nullptr;

    void create(FilterForm &form) const;
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(name)}; }
};

struct RadioOption {
    const char *name; // objectName of the group box (batch mode addresses the group by it)
    const char *caption;
    std::vector<const char *> items;
    int selected = 0;
    std::vector<const char *> conditions = {}; // per item: condition line or nullptr
    bool horizontal = false;

    void create(FilterForm &form) const;
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(name)}; }
};

struct ComboOption {
    const char *name;
    const char *label;
    std::vector<const char *> items;
    int selected = 0;
    std::vector<const char *> conditions = {}; // per item: condition line or nullptr
    const char *group = nullptr;

    void create(FilterForm &form) const;
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(name)}; }
};

// One filter of any type, as the definition's list holds it.
class FilterRef {
public:
    template <class F>
    FilterRef(F filter) : m_impl(std::make_shared<Model<F>>(std::move(filter)))
    {}

    void create(FilterForm &form) const { m_impl->create(form); }
    void configure(ReportWindow &w) const { m_impl->configure(w); }
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
    {
        return m_impl->addCondition(w, sql, problem);
    }
    QStringList controlNames() const { return m_impl->controlNames(); }
    // The filter as its own type, or nullptr (tests, windows reading their date range).
    template <class F>
    const F *as() const
    {
        auto *m = dynamic_cast<const Model<F> *>(m_impl.get());
        return m ? &m->filter : nullptr;
    }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual void create(FilterForm &form) const = 0;
        virtual void configure(ReportWindow &w) const = 0;
        virtual bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const = 0;
        virtual QStringList controlNames() const = 0;
    };
    template <class F>
    struct Model final : Concept {
        explicit Model(F f) : filter(std::move(f)) {}
        void create(FilterForm &form) const override { filter.create(form); }
        void configure(ReportWindow &w) const override
        {
            if constexpr (requires { filter.configure(w); })
                filter.configure(w);
        }
        bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const override
        {
            if constexpr (requires { filter.addCondition(w, sql, problem); })
                return filter.addCondition(w, sql, problem);
            else
                return true;
        }
        QStringList controlNames() const override { return filter.controlNames(); }
        F filter;
    };
    std::shared_ptr<const Concept> m_impl;
};

using Filters = std::vector<FilterRef>;

// The label caption without its trailing colon or semicolon (messages name the edit by it).
QString labelWithoutColon(const char *label);

} // namespace kavim::reportwindow
