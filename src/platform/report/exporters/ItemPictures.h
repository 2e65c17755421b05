#pragma once
// The non-text items of a prepared report (pictures, bar codes, charts) as PNG pictures, for the
// exports whose table cells cannot draw them: each item is painted alone by the page
// renderer, as the preview and the PDF paint it (a picture on a transparent background,
// anything else on white).
//
// exportsAsPicture() names the kinds that become pictures; rasterizeItemPng() paints one
// item; collectItemPictures() gathers a whole report's, painting each distinct item once
// (a logo repeated on every page is one PNG).

#include "SheetGrid.h"
#include "platform/report/Prepared.h"

#include <QByteArray>
#include <QSize>

#include <vector>

namespace kavim::report::exporters {

constexpr double kItemPictureDpi = 300;
// Charts are large: 150 dpi keeps their lines and texts sharp at a fraction of the size.
constexpr double kChartPictureDpi = 150;

// True for the kinds the spreadsheet and document exports carry as pictures.
bool exportsAsPicture(PKind kind);

// One item as a PNG at `dpi` (the PNG records it). Empty when the item has no area.
QByteArray rasterizeItemPng(const PreparedReport &report, int page, int item, double dpi = kItemPictureDpi,
                            QSize *pixels = nullptr);

struct ItemPicture {
    int page = 0;
    const PItem *item = nullptr;
    int png = 0; // index into ItemPictures::pngs
};

struct ItemPictures {
    std::vector<ItemPicture> items; // page by page, top to bottom, left to right
    std::vector<QByteArray> pngs;   // distinct pictures
    std::vector<QSize> pixels;      // size of each PNG
    bool empty() const { return items.empty(); }
};

// The printable picture items of every page.
ItemPictures collectItemPictures(const PreparedReport &report, double dpi = kItemPictureDpi);

// Where a picture sits in a spreadsheet made of the grid's rows less the repeated page
// headers and footers: the last written row that starts above the picture's top on its page
// (or the page's first written row), and the picture's offset from that row's top and from
// the left of the column it starts in. A picture that a later page repeats at the first
// page's place (a logo in the page header) is skipped like the rows around it.
struct SheetAnchor {
    bool skip = false;
    int row = -1; // grid row index; -1: the sheet has no row before it (top of the sheet)
    int column = 0;
    float dx = 0, dy = 0; // units of 96 per inch
};
std::vector<SheetAnchor> anchorInSheet(const SheetGrid &grid, const ItemPictures &pictures);

// The height (units of 96 per inch) each written grid row needs so that the pictures beside
// it keep their room as on the page: a row within a picture's height spans down to the next
// row of its page. 0 for a row that no picture touches.
std::vector<float> pictureRowHeights(const SheetGrid &grid, const ItemPictures &pictures,
                                     const std::vector<SheetAnchor> &anchors);

// The column a picture at `x` starts in (the last column starting at or left of it).
int columnAt(const SheetGrid &grid, float x);

} // namespace kavim::report::exporters
