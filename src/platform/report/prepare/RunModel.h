#pragma once
// The structure one preparation works on: its own copy of the template (binding writes into
// expression trees, so two reports of one template, or two runs of one report, never share
// them), the objects and bands with their run state, the data bands with their groups and
// footers ("chains"), the pages with their fixed bands, and the prepared report being filled.
// The preparation's units build on it, each in its own layer:
//   DataBinding  datasets, current rows, variables, aggregates, scripts (expressions' context)
//   BandLayout   a band's objects evaluated, measured and put on the page (through items/)
//   PageFlow     pages, page headers and footers, columns, room left, page breaks
//   GroupFlow    data rows, groups opening and closing, keep-together rules, drill-down
// and Preparation (Report.cpp's Preparation::Impl) runs the passes over the pages.

#include "platform/report/Report.h"
#include "platform/report/items/ItemKind.h"

#include <QHash>

#include <vector>

namespace kavim::report {

struct RunBand {
    const BandDef *def = nullptr;
    int page = -1;
    ObjectState state;
    std::vector<int> objects;
    int dataset = -1; // MasterData: template dataset index
    bool hasAggregates = false;
    bool growing = false;    // holds an object that grows down the page flow
    bool printsOnce = false; // a data band over the dataset its object takes in whole prints once
    QString path;
};

// A data band with the group headers above it (outer to inner), the group footers that close
// each level and its Footers.
struct Chain {
    std::vector<int> headers;
    int data = -1;
    std::vector<int> footerOfLevel; // level -> GroupFooter band or -1
    std::vector<int> footers;       // Footer bands
};

// What a page prints in its flow, in order: a Header band or a data band's chain.
struct FlowUnit {
    int band = -1;
    int chain = -1;
};

struct RunPage {
    const PageDef *def = nullptr;
    int number = 0; // 1-based template page number
    std::vector<int> titles, pageHeaders, pageFooters, columnFooters, summaries;
    std::vector<FlowUnit> units;
};

// A band laid out, before it is placed on a page.
struct BandLayoutResult {
    bool visible = false;
    float height = 0;
    std::vector<Placed> placed;
};

class RunModel {
public:
    explicit RunModel(Report &r) : report(r) {}
    virtual ~RunModel() = default;

    [[noreturn]] void fail(const QString &where, const QString &what) const
    {
        throw ReportError(QStringLiteral("%1: %2: %3").arg(tpl.source, where, what));
    }

    Report &report;
    ReportTemplate tpl; // own copy
    std::vector<RunObject> objects;
    std::vector<RunBand> bands;
    std::vector<Chain> chains;
    std::vector<RunPage> pages;
    QHash<QString, ObjectState *> named; // objects, bands and pages by lower-case name
    QHash<QString, int> datasetIndex;    // lower-case user name -> index
    QStringList fontNotes;

    // Pass state.
    int pass = 0;
    bool twoPass = false;
    int totalPages = 0;
    PreparedReport out;
    bool counting() const { return pass == 0 && twoPass; }

protected:
    // Takes the own copy of the template and builds pages, bands, chains and objects from it;
    // `sources` are the template's datasets as the window bound them (null = not bound).
    void buildStructure(const std::vector<const DataSource *> &sources);
};

} // namespace kavim::report
