/*
 * Reads the value kinds that template objects share out of parsed JSON, checking each one and
 * throwing TemplateError through JsonPlace::fail on the first fault, with the source and object
 * path in front of the message. The scalar readers (number, boolean, string, colorKey) follow one
 * rule: a missing key gives the caller's default, and a present key of the wrong JSON type fails,
 * so a null never falls back to the default. The compound readers (font, frame) first call
 * checkKeys to reject unknown properties, then build their result from the scalar readers.
 * expression and textTemplate turn parser errors into the same located faults.
 */
#include "TemplateJson.h"

#include <QHash>
#include <QJsonArray>

namespace kavim::report {

// The message takes the form "source: object: what". An empty object path, as at the template's
// root, shows as "(modelo)", e.g. "a.json: (modelo): ..." rather than "a.json: Page1/Band1: ...".
void JsonPlace::fail(const QString &what) const
{
    throw TemplateError(
        QStringLiteral("%1: %2: %3").arg(source, object.isEmpty() ? QStringLiteral("(modelo)") : object, what));
}

namespace json {

void checkKeys(const JsonPlace &c, const QJsonObject &o, std::initializer_list<const char *> allowed)
{
    // Each key of o is compared against every allowed name, and the first key matched by none
    // fails, so a misspelt property is reported rather than ignored.
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool ok = false;
        for (const char *a : allowed)
            if (it.key() == QLatin1String(a)) {
                ok = true;
                break;
            }
        if (!ok)
            c.fail(QStringLiteral("propriedade desconhecida \"%1\"").arg(it.key()));
    }
}

double number(const JsonPlace &c, const QJsonObject &o, const char *key, double def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Only an absent key yields def; a null or a string such as "size": "10" fails instead of
    // falling back.
    if (v.isUndefined())
        return def;
    if (!v.isDouble())
        c.fail(QStringLiteral("\"%1\" deve ser um número").arg(QLatin1String(key)));
    return v.toDouble();
}

bool boolean(const JsonPlace &c, const QJsonObject &o, const char *key, bool def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    // Only JSON true or false pass; "yes" or 1 fail rather than being converted.
    if (!v.isBool())
        c.fail(QStringLiteral("\"%1\" deve ser true ou false").arg(QLatin1String(key)));
    return v.toBool();
}

QString string(const JsonPlace &c, const QJsonObject &o, const char *key, const QString &def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    // Numbers are not turned into text, so "name": 3 fails.
    if (!v.isString())
        c.fail(QStringLiteral("\"%1\" deve ser um texto").arg(QLatin1String(key)));
    return v.toString();
}

QColor color(const JsonPlace &c, const QString &text, const char *key)
{
    // Names in this table are matched after trimming and lower-casing, so " clRed " matches. Texts
    // not in the table go to QColor::fromString, which takes forms such as "#rrggbb" and the SVG
    // colour names.
    static const QHash<QString, QColor> delphi = {{QStringLiteral("clred"), QColor(255, 0, 0)},
                                                  {QStringLiteral("clblack"), QColor(0, 0, 0)},
                                                  {QStringLiteral("clblue"), QColor(0, 0, 255)},
                                                  {QStringLiteral("clyellow"), QColor(255, 255, 0)},
                                                  {QStringLiteral("clskyblue"), QColor(0xA6, 0xCA, 0xF0)},
                                                  {QStringLiteral("clwhite"), QColor(255, 255, 255)},
                                                  {QStringLiteral("clgreen"), QColor(0, 128, 0)},
                                                  {QStringLiteral("clsilver"), QColor(192, 192, 192)},
                                                  {QStringLiteral("clgray"), QColor(128, 128, 128)},
                                                  {QStringLiteral("clmoneygreen"), QColor(0xC0, 0xDC, 0xC0)},
                                                  {QStringLiteral("clcream"), QColor(0xFF, 0xFB, 0xF0)},
                                                  {QStringLiteral("clnavy"), QColor(0, 0, 128)},
                                                  {QStringLiteral("clmaroon"), QColor(128, 0, 0)},
                                                  {QStringLiteral("clinfobk"), QColor(0xFF, 0xFF, 0xE1)},
                                                  {QStringLiteral("clnone"), QColor()}};
    const QString lower = text.trimmed().toLower();
    // "clnone" maps to an invalid QColor and returns here without failing; only an unparsable text
    // reaching fromString fails below.
    if (delphi.contains(lower))
        return delphi.value(lower);
    QColor col = QColor::fromString(text.trimmed());
    if (!col.isValid())
        c.fail(QStringLiteral("\"%1\": cor inválida \"%2\"").arg(QLatin1String(key), text));
    return col;
}

QColor colorKey(const JsonPlace &c, const QJsonObject &o, const char *key, const QColor &def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    // A non-string such as a number fails, naming the accepted forms, before any parsing.
    if (!v.isString())
        c.fail(QStringLiteral("\"%1\" deve ser uma cor (\"#rrggbb\" ou nome)").arg(QLatin1String(key)));
    return color(c, v.toString(), key);
}

LineStyle lineStyle(const JsonPlace &c, const QString &s)
{
    static const QHash<QString, LineStyle> styles = {{QStringLiteral("solid"), LineStyle::Solid},
                                                     {QStringLiteral("dash"), LineStyle::Dash},
                                                     {QStringLiteral("dot"), LineStyle::Dot},
                                                     {QStringLiteral("dashdot"), LineStyle::DashDot},
                                                     {QStringLiteral("dashdotdot"), LineStyle::DashDotDot},
                                                     {QStringLiteral("double"), LineStyle::Double}};
    // The lookup is case-insensitive ("Dash" is accepted), but the text is not trimmed, so " dash"
    // fails.
    if (!styles.contains(s.toLower()))
        c.fail(
            QStringLiteral("\"style\": estilo de linha inválido \"%1\" (solid, dash, dot, dashdot, dashdotdot, double)")
                .arg(s));
    return styles.value(s.toLower());
}

FontSpec font(const JsonPlace &c, const QJsonValue &v, const FontSpec &def)
{
    if (v.isUndefined())
        return def;
    if (!v.isObject())
        c.fail(QStringLiteral("\"font\" deve ser um objeto"));
    const QJsonObject o = v.toObject();
    checkKeys(c, o, {"family", "size", "bold", "italic", "underline", "color"});
    // Starts from def, so each property not given keeps the caller's value. The size check runs on
    // the merged result, so it also rejects a def size outside (0, 400].
    FontSpec f = def;
    f.family = string(c, o, "family", def.family);
    f.size = number(c, o, "size", def.size);
    if (f.size <= 0 || f.size > 400)
        c.fail(QStringLiteral("\"size\": tamanho de fonte inválido (de 0 a 400)"));
    f.bold = boolean(c, o, "bold", def.bold);
    f.italic = boolean(c, o, "italic", def.italic);
    f.underline = boolean(c, o, "underline", def.underline);
    f.color = colorKey(c, o, "color", def.color);
    return f;
}

FrameSpec frame(const JsonPlace &c, const QJsonValue &v)
{
    FrameSpec f;
    // An absent frame returns a default-constructed FrameSpec; style, width and colour are only
    // read when the object is present.
    if (v.isUndefined())
        return f;
    if (!v.isObject())
        c.fail(QStringLiteral("\"frame\" deve ser um objeto"));
    const QJsonObject o = v.toObject();
    checkKeys(c, o, {"sides", "style", "width", "color"});
    // sides is lower-cased, so "LTB" works. Letters are OR-ed in, so a repeat such as "ll" does no
    // harm. "none" and an empty text leave the sides at FrameSpec's default, and any other letter
    // fails, e.g. the "x" in "ltx".
    const QString sides = string(c, o, "sides", QStringLiteral("all")).toLower();
    if (sides == u"all")
        f.sides = Side::All;
    else if (sides != u"none")
        for (QChar ch : sides) {
            switch (ch.unicode()) {
            case u'l':
                f.sides |= Side::Left;
                break;
            case u't':
                f.sides |= Side::Top;
                break;
            case u'r':
                f.sides |= Side::Right;
                break;
            case u'b':
                f.sides |= Side::Bottom;
                break;
            default:
                c.fail(QStringLiteral("\"sides\": lados da moldura inválidos \"%1\" (use all, none ou letras LTRB)")
                           .arg(sides));
            }
        }
    f.style = lineStyle(c, string(c, o, "style", QStringLiteral("solid")));
    // The default is 1; 0 is accepted and only negatives fail.
    f.width = number(c, o, "width", 1);
    if (f.width < 0)
        c.fail(QStringLiteral("\"width\": a espessura da moldura não pode ser negativa"));
    f.color = colorKey(c, o, "color", Qt::black);
    return f;
}

QRectF rect(const JsonPlace &c, const QJsonObject &o)
{
    const QJsonValue v = o.value(QLatin1String("rect"));
    // The value must be an array of exactly four numbers: left, top, width, height. "[0, 0, 50]"
    // fails on the count.
    if (!v.isArray() || v.toArray().size() != 4)
        c.fail(QStringLiteral("\"rect\" deve ser [esquerda, topo, largura, altura]"));
    const QJsonArray a = v.toArray();
    for (const QJsonValue &x : a)
        if (!x.isDouble())
            c.fail(QStringLiteral("\"rect\" deve conter números"));
    const QRectF r(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
    // Zero width or height is accepted and left or top may be negative; only a negative size
    // fails.
    if (r.width() < 0 || r.height() < 0)
        c.fail(QStringLiteral("\"rect\": largura e altura não podem ser negativas"));
    return r;
}

ExprPtr expression(const JsonPlace &c, const QString &text, const char *what)
{
    // A parser error is rethrown as a located fault prefixed by what, e.g. "condição do grupo:
    // <parser message>".
    try {
        return parseExpression(text);
    } catch (const ExpressionError &e) {
        c.fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), e.message()));
    }
}

TextTemplate textTemplate(const JsonPlace &c, const QString &text)
{
    try {
        // Same as expression, but the parser's message is used without a prefix.
        return parseTextTemplate(text);
    } catch (const ExpressionError &e) {
        c.fail(e.message());
    }
}

Qt::Alignment hAlign(const JsonPlace &at, const QJsonObject &o, bool justify, const char *def)
{
    // The default is lower-cased like a given value, so both compare against lower-case names.
    // "justify" only passes when justify is true; otherwise it fails with the three-name list.
    const QString align = string(at, o, "align", QLatin1String(def)).toLower();
    if (align == u"left")
        return Qt::AlignLeft;
    if (align == u"right")
        return Qt::AlignRight;
    if (align == u"center")
        return Qt::AlignHCenter;
    if (justify && align == u"justify")
        return Qt::AlignJustify;
    at.fail(justify ? QStringLiteral("\"align\" inválido \"%1\" (left, right, center, justify)").arg(align)
                    : QStringLiteral("\"align\" inválido \"%1\" (left, right, center)").arg(align));
}

QString boxText(const JsonPlace &at, const QJsonObject &o)
{
    // "field": "Total" gives "[Total]". With neither key the result is empty text, and giving both
    // fails.
    if (o.contains(QLatin1String("field")) && o.contains(QLatin1String("text")))
        at.fail(QStringLiteral("use \"text\" ou \"field\", não ambos"));
    return o.contains(QLatin1String("field")) ? QStringLiteral("[%1]").arg(string(at, o, "field"))
                                              : string(at, o, "text");
}

} // namespace json
} // namespace kavim::report
