/*
 * Turns picture, bar code and chart items into PNGs and places them on the sheet grid for the
 * exporters. collectItemPictures walks the pages and paints each distinct printable item once
 * through rasterizeItemPng, which draws only that item with PageRenderer. Identical items share
 * one PNG; items are matched by their bytes with the position zeroed, plus their text. Each page's
 * entries are then sorted into reading order. anchorInSheet maps each entry to a written grid row
 * and a column with offsets, dropping later-page repeats of first-page pictures. pictureRowHeights
 * uses those anchors, index for index with the same ItemPictures, to grow rows so that pictures
 * fit.
 */
#include "ItemPictures.h"

#include "platform/report/Render.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavim::report::exporters {

// Only these three kinds become images.
bool exportsAsPicture(PKind kind)
{
    return kind == PKind::Picture || kind == PKind::Barcode || kind == PKind::Chart;
}

// Returns an empty array for an out-of-range page or item, for a size that is not positive (the
// !(x > 0) form also catches NaN) or when saving fails. pixels is set only on success.
QByteArray rasterizeItemPng(const PreparedReport &report, int page, int item, double dpi, QSize *pixels)
{
    if (page < 0 || page >= report.pageCount() || item < 0 || size_t(item) >= report.pages[size_t(page)].items.size())
        return QByteArray();
    const PItem &it = report.pages[size_t(page)].items[size_t(item)];
    if (!(it.w > 0) || !(it.h > 0))
        return QByteArray();
    // Item units are 1/96 inch. At 150 dpi the scale is 1.5625, so a 100×40 item gives
    // 156.25×62.5, rounded up to 157×63 pixels.
    const double scale = dpi / 96.0;
    QImage img(std::max(1, int(std::ceil(it.w * scale))), std::max(1, int(std::ceil(it.h * scale))),
               QImage::Format_ARGB32_Premultiplied);
    // Stores the resolution in the PNG: 150 dpi is about 5906 dots per metre.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A picture keeps its own transparency; a bar code (or anything drawn) lies on white paper,
    // so that it scans and reads the same in every viewer.
    img.fill(it.kind == PKind::Picture ? QColor(Qt::transparent) : QColor(Qt::white));
    {
        QPainter painter(&img);
        painter.scale(scale, scale);
        // The translate comes after the scale, so it acts in item units and puts the item's
        // top-left at the image origin.
        painter.translate(-it.x, -it.y);
        PageRenderer renderer(report);
        RenderOptions options;
        options.output = true;
        // The renderer paints only this item of the page.
        options.onlyItem = item;
        renderer.paint(painter, page, dpi, options);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "PNG"))
        return QByteArray();
    if (pixels)
        *pixels = img.size();
    return bytes;
}

ItemPictures collectItemPictures(const PreparedReport &report, double dpi)
{
    ItemPictures out;
    // The same item drawn anywhere else (its kind, size, style, picture and data) is the same PNG.
    QHash<QByteArray, int> seen;
    for (int p = 0; p < report.pageCount(); ++p) {
        const auto &items = report.pages[size_t(p)].items;
        const size_t first = out.items.size();
        for (size_t i = 0; i < items.size(); ++i) {
            const PItem &it = items[i];
            if (!exportsAsPicture(it.kind) || (it.flags & PFlag::NotPrintable) || !(it.w > 0) || !(it.h > 0))
                continue;
            // offset indexes report.pictures, so a picture that points past that list is left out.
            if (it.kind == PKind::Picture && it.offset >= report.pictures.size())
                continue;
            // The copy has x and y zeroed, so the same item at another place gives the same key.
            // For kinds other than Picture the item's text is appended, so two bar codes with
            // different data get different PNGs.
            PItem shape = it;
            shape.x = shape.y = 0;
            QByteArray key(reinterpret_cast<const char *>(&shape), sizeof shape);
            if (it.kind != PKind::Picture)
                key += report.text(it).toUtf8();
            auto found = seen.constFind(key);
            int png = -1;
            if (found != seen.constEnd()) {
                png = *found;
            } else {
                QSize size;
                QByteArray bytes = rasterizeItemPng(
                    report, p, int(i), it.kind == PKind::Chart ? std::min(dpi, kChartPictureDpi) : dpi, &size);
                // A failed paint drops the item and caches nothing, so a later identical item is
                // painted again.
                if (bytes.isEmpty())
                    continue;
                png = int(out.pngs.size());
                out.pngs.push_back(std::move(bytes));
                out.pixels.push_back(size);
                seen.insert(key, png);
            }
            out.items.push_back({p, &it, png});
        }
        // Sorts only this page's entries, from first on, by y and then x. The sort is stable, so
        // ties keep the page's item order.
        std::stable_sort(out.items.begin() + qsizetype(first), out.items.end(),
                         [](const ItemPicture &a, const ItemPicture &b) {
                             return a.item->y != b.item->y ? a.item->y < b.item->y : a.item->x < b.item->x;
                         });
    }
    return out;
}

// Gives one height per grid row, 0 for rows no picture reaches. Starting at a picture's anchor
// row, each row on that page up to the picture's bottom gets at least its own height and its room.
// The room is the distance to the next row that is not repeated; on the page's last row it is the
// distance to the picture's bottom. Example: anchor top 100, dy 10 and h 50 give a bottom of 160.
// With rows at 100, 120 and 170, they get 20, then 50, and the walk stops at 170.
std::vector<float> pictureRowHeights(const SheetGrid &grid, const ItemPictures &pictures,
                                     const std::vector<SheetAnchor> &anchors)
{
    std::vector<float> heights(grid.rows.size(), 0.0f);
    for (size_t k = 0; k < anchors.size(); ++k) {
        const SheetAnchor &a = anchors[k];
        if (a.skip || a.row < 0)
            continue;
        const PItem &it = *pictures.items[k].item;
        const int page = grid.rows[size_t(a.row)].page;
        // The picture's bottom measured from the anchor row's top, as on the page.
        const float bottom = grid.rows[size_t(a.row)].top + a.dy + it.h;
        for (size_t i = size_t(a.row); i < grid.rows.size() && grid.rows[i].page == page; ++i) {
            const GridRow &r = grid.rows[i];
            if (r.repeated)
                continue;
            // The anchor row always counts; a later row starting at or below the bottom ends the
            // walk.
            if (i != size_t(a.row) && r.top >= bottom)
                break;
            size_t next = i + 1;
            while (next < grid.rows.size() && grid.rows[next].page == page && grid.rows[next].repeated)
                ++next;
            const bool last = next >= grid.rows.size() || grid.rows[next].page != page;
            const float room = last ? bottom - r.top : grid.rows[next].top - r.top;
            heights[i] = std::max({heights[i], r.height, room});
        }
    }
    return heights;
}

// Gives the last column whose left edge is at or left of x + 2. With columns at 0, 80 and 200, x =
// 79 gives column 1. An x left of every column gives 0.
int columnAt(const SheetGrid &grid, float x)
{
    int col = 0;
    for (int c = 0; c < grid.columnCount(); ++c)
        if (grid.columnLeft[size_t(c)] <= x + 2)
            col = c;
    return col;
}

// One anchor per entry of pictures.items, in the same order.
std::vector<SheetAnchor> anchorInSheet(const SheetGrid &grid, const ItemPictures &pictures)
{
    std::vector<SheetAnchor> out(pictures.items.size());
    // The written rows of each page, in order.
    int pages = 0;
    // Pages are counted from both rows and pictures, so every page index used below is in range.
    for (const GridRow &r : grid.rows)
        pages = std::max(pages, r.page + 1);
    for (const ItemPicture &pic : pictures.items)
        pages = std::max(pages, pic.page + 1);
    std::vector<std::vector<int>> written(static_cast<size_t>(pages));
    for (size_t i = 0; i < grid.rows.size(); ++i)
        if (!grid.rows[i].repeated)
            written[size_t(grid.rows[i].page)].push_back(int(i));
    for (size_t k = 0; k < pictures.items.size(); ++k) {
        const ItemPicture &pic = pictures.items[k];
        const PItem &it = *pic.item;
        SheetAnchor &a = out[k];
        if (pic.page > 0) {
            // Entries are stored page by page, so the first-page ones come first and the loop
            // stops at the first later page. A later-page picture with the same PNG within 1 unit
            // of a first-page one is skipped.
            for (const ItemPicture &first : pictures.items) {
                if (first.page > 0)
                    break;
                if (first.png == pic.png && std::abs(first.item->x - it.x) < 1 && std::abs(first.item->y - it.y) < 1) {
                    a.skip = true;
                    break;
                }
            }
            if (a.skip)
                continue;
        }
        const auto &rows = written[size_t(pic.page)];
        int row = -1;
        // Takes the last written row whose top is at or above the picture's top plus half a unit.
        // A picture above every row falls back to the page's first row, and dy is then clamped to
        // 0.
        for (int i : rows)
            if (grid.rows[size_t(i)].top <= it.y + 0.5f)
                row = i;
        if (row < 0 && !rows.empty())
            row = rows.front();
        if (row >= 0) {
            a.dy = std::max(0.0f, it.y - grid.rows[size_t(row)].top);
        } else {
            // A page without texts: after the last written row of an earlier page.
            for (int p = pic.page - 1; p >= 0 && row < 0; --p)
                if (!written[size_t(p)].empty())
                    row = written[size_t(p)].back();
        }
        a.row = row;
        a.column = columnAt(grid, it.x);
        // dx is measured from the column's left edge and clamped at 0. Without columns it is the
        // item's own x.
        a.dx = grid.columnCount() ? std::max(0.0f, it.x - grid.columnLeft[size_t(a.column)]) : std::max(0.0f, it.x);
    }
    return out;
}

} // namespace kavim::report::exporters
