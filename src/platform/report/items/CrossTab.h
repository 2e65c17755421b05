#pragma once
// The cross table: a matrix built from every row of a template dataset, with row levels down
// the left (outer to inner), column levels across the top, one value per cell (a field summed,
// or rows counted) and totals per level. Rows and columns are sorted ascending by value
// (numbers as numbers, dates as dates, texts as texts).
//
// It is written as ordinary prepared boxes (framed texts), so the preview, printing, PDF and
// every exporter show it unchanged. Rows that do not fit continue on the next page below the
// repeated column headers (a row header whose group goes on repeats its value at the top of
// the new page); columns that do not fit the page's width form further blocks, each starting
// on a new page with the row headers again, after all rows of the block before it.

#include "platform/report/DataSource.h"
#include "platform/report/Prepared.h"
#include "platform/report/Template.h"

#include <vector>

namespace kavim::report {

struct CrossTabLevel {
    QString field;
    // Row level: its corner caption above its header column. Column level: its caption in
    // the caption line above the column headers (the captions of several levels are joined
    // with " / ").
    QString caption;
    // The level's total comes after the level's values within one value of the level above
    // (so the first level's total is the grand total); its caption is printed in bold.
    bool hasTotal = false;
    QString totalCaption;
    QString format;    // display format of the level's values
    double width = 80; // row level: width of its header column
};

enum class CrossTabFunction : quint8 { Sum, Count };

struct CrossTabDef : ItemData {
    QString dataset;                    // user name of the template dataset
    std::vector<CrossTabLevel> rows;    // outer to inner, at least one
    std::vector<CrossTabLevel> columns; // outer to inner, at least one
    QString cellField;                  // summed; counted when not null (count: may be empty = rows)
    CrossTabFunction function = CrossTabFunction::Sum;
    QString cellFormat;
    QString cellHeader; // top-left corner, above the row captions
    Qt::Alignment cellAlign = Qt::AlignRight;
    double cellWidth = 60;
    double rowHeight = 18;        // every line, headers included
    QColor headerFill, totalFill; // invalid = none (cells use the object's fill)
    std::unique_ptr<ItemData> copy() const override { return std::make_unique<CrossTabDef>(*this); }
};

// Where a cross table is written: the page being filled and the room left on it. The page
// may change when newPage() is called, so page() is asked again after it.
class CrossTabOutput {
public:
    virtual ~CrossTabOutput() = default;
    virtual PreparedReport &prepared() = 0;
    virtual PPage &page() = 0;
    virtual float left() const = 0; // left and right edges of the printable area
    virtual float right() const = 0;
    virtual float y() const = 0; // the position the table continues at
    virtual void setY(float y) = 0;
    virtual float bottom() const = 0;   // the lowest position the body may use on this page
    virtual bool pageEmpty() const = 0; // nothing printed in the page's body yet
    virtual void newPage() = 0;         // ends the page (footers) and starts the next (headers)
    virtual bool keepTexts() const = 0; // false while only pages are being counted
};

// Builds the matrix `def` of `object` (a cross table; its font, frame and fill style the boxes)
// over every row of `source` and writes it at the output's position, `object.rect.left()`
// units right of the printable area's left edge.
// Returns an error message naming a field the dataset lacks, else an empty text.
QString printCrossTab(const ObjectDef &object, const CrossTabDef &def, const DataSource &source, CrossTabOutput &out);

} // namespace kavim::report
