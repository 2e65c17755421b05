#pragma once
// Reading template JSON: the place being read (file and object path, named in every fault)
// and the readers of the values that templates share (numbers, flags, texts, colours, fonts,
// frames, rectangles, expressions). The loader and every object type's module use them, so
// that a fault reads the same wherever it is found.

#include "platform/report/Expression.h"
#include "platform/report/Template.h"

#include <QJsonObject>
#include <QJsonValue>

#include <initializer_list>

namespace kavim::report {

struct JsonPlace {
    QString source;
    QString object;         // path of the object at fault, e.g. "Page1/MasterData1/Memo3"
    bool dotMatrix = false; // character cells instead of units and millimetres
    // Throws TemplateError "source: object: what".
    [[noreturn]] void fail(const QString &what) const;
};

namespace json {

// Fails on a key outside `allowed`.
void checkKeys(const JsonPlace &at, const QJsonObject &o, std::initializer_list<const char *> allowed);
double number(const JsonPlace &at, const QJsonObject &o, const char *key, double def);
bool boolean(const JsonPlace &at, const QJsonObject &o, const char *key, bool def);
QString string(const JsonPlace &at, const QJsonObject &o, const char *key, const QString &def = QString());
QColor color(const JsonPlace &at, const QString &text, const char *key);
QColor colorKey(const JsonPlace &at, const QJsonObject &o, const char *key, const QColor &def);
LineStyle lineStyle(const JsonPlace &at, const QString &s);
FontSpec font(const JsonPlace &at, const QJsonValue &v, const FontSpec &def);
FrameSpec frame(const JsonPlace &at, const QJsonValue &v);
QRectF rect(const JsonPlace &at, const QJsonObject &o);
ExprPtr expression(const JsonPlace &at, const QString &text, const char *what);
TextTemplate textTemplate(const JsonPlace &at, const QString &text);
// "align": left/right/center (and justify when `justify`).
Qt::Alignment hAlign(const JsonPlace &at, const QJsonObject &o, bool justify, const char *def = "left");
// The text of a box: "text", or "field" as "[field]" (not both).
QString boxText(const JsonPlace &at, const QJsonObject &o);

} // namespace json
} // namespace kavim::report
