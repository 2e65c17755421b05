// The template loader: pages and bands, names and references checked; each object read by its
// type's module (items/).

#include "platform/report/Template.h"

#include "TemplateJson.h"
#include "platform/report/items/ItemKind.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace kavim::report {

namespace {

using Ctx = JsonPlace;
using namespace json;

// ---------------------------------------------------------------- shared fragments
// An entry {"use": "CabecalhoA4", "titulo": "..."} in a band's "objects" stands for the objects
// of the fragment file fragments/CabecalhoA4.json (beside the template, else among the
// program's templates), with the parameters given. The fragment declares its parameters with
// their defaults (null: the template must give it) and writes "${name}" inside its texts, or
// "${name}" / "${name+10}" / "${name-4}" as a whole value for a number.

QJsonDocument fragmentFile(const Ctx &at, const QString &name)
{
    // A name must start with a letter and hold only letters, digits and underscores, so it cannot
    // carry '/', '.' or '..' into the path built below.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (!valid.match(name).hasMatch())
        at.fail(QStringLiteral("nome de fragmento inválido \"%1\"").arg(name));
    // The fragment is looked up first in a fragments folder beside the template file (the
    // directory of at.source), then in the Qt resource tree. The resource path is opened without
    // an existence check, so a fragment found in neither place fails at open.
    QString path = QFileInfo(at.source).path() + QStringLiteral("/fragments/") + name + QStringLiteral(".json");
    if (!QFileInfo::exists(path))
        path = QStringLiteral(":/templates/fragments/") + name + QStringLiteral(".json");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        at.fail(QStringLiteral("fragmento \"%1\" não encontrado").arg(name));
    const QByteArray json = f.readAll();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) {
        const int line = json.left(err.offset).count('\n') + 1;
        at.fail(QStringLiteral("fragmento \"%1\": JSON inválido na linha %2: %3")
                    .arg(name)
                    .arg(line)
                    .arg(err.errorString()));
    }
    return doc;
}

QJsonValue substitute(const Ctx &at, const QJsonValue &v, const QJsonObject &params)
{
    // whole matches a string that is nothing but one placeholder, with an optional +/- offset;
    // inside matches placeholders embedded in longer text, which take no offset.
    static const QRegularExpression whole(QStringLiteral("^\\$\\{(\\w+)(?:([+-])(\\d+(?:\\.\\d+)?))?\\}$"));
    static const QRegularExpression inside(QStringLiteral("\\$\\{(\\w+)\\}"));
    auto param = [&](const QString &name) {
        if (!params.contains(name))
            at.fail(QStringLiteral("o fragmento usa o parâmetro não declarado \"%1\"").arg(name));
        return params.value(name);
    };
    // Arrays and objects are rebuilt with each value substituted recursively. Object keys are
    // copied unchanged, and non-string scalars are returned as they are.
    if (v.isArray()) {
        QJsonArray a;
        for (const QJsonValue &x : v.toArray())
            a.append(substitute(at, x, params));
        return a;
    }
    if (v.isObject()) {
        QJsonObject o;
        const QJsonObject in = v.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            o.insert(it.key(), substitute(at, it.value(), params));
        return o;
    }
    if (!v.isString())
        return v;
    const QString text = v.toString();
    // A whole-value placeholder returns the parameter with its own JSON type, so "${x}" with x =
    // 25 gives the number 25, not the text "25". With an offset the parameter must be a number:
    // "${x+10}" gives 35 and "${x-4.5}" gives 20.5.
    if (const auto m = whole.match(text); m.hasMatch()) {
        const QJsonValue value = param(m.captured(1));
        if (m.capturedLength(2) == 0)
            return value;
        if (!value.isDouble())
            at.fail(QStringLiteral("o parâmetro \"%1\" deve ser um número").arg(m.captured(1)));
        const double offset = m.captured(3).toDouble();
        return value.toDouble() + (m.captured(2) == u"+" ? offset : -offset);
    }
    // Embedded placeholders are spliced into the text, e.g. with titulo = "Vendas", "Total
    // ${titulo}" becomes "Total Vendas". Only texts and numbers may be embedded, and numbers are
    // written by QString::number, so 3 becomes "3".
    QString out;
    qsizetype last = 0;
    for (auto it = inside.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QJsonValue value = param(m.captured(1));
        if (!value.isString() && !value.isDouble())
            at.fail(QStringLiteral("o parâmetro \"%1\" deve ser um texto ou um número").arg(m.captured(1)));
        out += text.mid(last, m.capturedStart() - last);
        out += value.isString() ? value.toString() : QString::number(value.toDouble());
        last = m.capturedEnd();
    }
    // last stays 0 when nothing matched, and then the original value is returned untouched;
    // otherwise the text after the last match is appended.
    return last == 0 ? v : QJsonValue(out + text.mid(last));
}

// The objects a "use" entry stands for; `at` becomes the fragment's place (".../CabecalhoA4").
QJsonArray fragmentObjects(Ctx &at, const QJsonObject &use)
{
    // The fragment name is appended to the caller's place before the file is read, so faults in
    // the file, its parameters and its objects name the fragment, e.g. "Page1/Band1/CabecalhoA4".
    // band() passes a copy, so the suffix does not reach later entries.
    const QString name = string(at, use, "use");
    at.object += u'/' + name;
    const QJsonDocument doc = fragmentFile(at, name);
    const QJsonObject fragment = doc.object();
    // doc.object() on a non-object document gives an empty object, so both cases end in the same
    // "sem lista objects" failure.
    if (!doc.isObject() || !fragment.value(QLatin1String("objects")).isArray())
        at.fail(QStringLiteral("fragmento \"%1\" sem lista \"objects\"").arg(name));
    checkKeys(at, fragment, {"parameters", "objects"});
    const QJsonObject declared = fragment.value(QLatin1String("parameters")).toObject();
    QJsonObject params;
    // Every key of the use entry except "use" is a parameter and must be declared by the fragment;
    // the error lists the declared names.
    for (auto it = use.begin(); it != use.end(); ++it) {
        if (it.key() == u"use")
            continue;
        if (!declared.contains(it.key()))
            at.fail(QStringLiteral("parâmetro desconhecido \"%1\" (o fragmento aceita %2)")
                        .arg(it.key(), declared.keys().join(QStringLiteral(", "))));
        params.insert(it.key(), it.value());
    }
    // Declared parameters that are not given take the fragment's default. A null default marks a
    // required parameter, and leaving it out fails.
    for (auto it = declared.begin(); it != declared.end(); ++it) {
        if (params.contains(it.key()))
            continue;
        if (it.value().isNull())
            at.fail(QStringLiteral("falta o parâmetro \"%1\"").arg(it.key()));
        params.insert(it.key(), it.value());
    }
    // Substitution runs only over the "objects" list, using the merged parameters; any placeholder
    // naming something outside them fails in substitute.
    return substitute(at, fragment.value(QLatin1String("objects")), params).toArray();
}

ObjectDef object(Ctx c, const QJsonObject &o)
{
    ObjectDef d;
    // The place is a copy, so appending the object's name to its path affects only faults reported
    // for this object.
    d.name = string(c, o, "name");
    if (d.name.isEmpty())
        c.fail(QStringLiteral("objeto sem \"name\""));
    c.object += u'/' + d.name;
    // The type defaults to "text" and is lower-cased before lookup, so "Text" and "TEXT" are the
    // same.
    const QString type = string(c, o, "type", QStringLiteral("text")).toLower();
    // On a dot-matrix page only text objects exist. The dot-matrix kind parses the whole object;
    // rect, visibility and handlers are not read here.
    if (c.dotMatrix) {
        if (type != u"text")
            c.fail(QStringLiteral("página matricial aceita só objetos \"text\" (sem molduras ou figuras)"));
        d.kind = &dotMatrixTextKind();
        d.kind->parse(c, o, d);
        return d;
    }
    d.rect = rect(c, o);
    d.visible = boolean(c, o, "visible", true);
    d.printable = boolean(c, o, "printable", true);
    d.onBeforePrint = string(c, o, "onBeforePrint");
    d.onAfterPrint = string(c, o, "onAfterPrint");
    // An unknown type gives a null kind, and the failure lists itemTypeNames so the author sees
    // the accepted values.
    d.kind = findItemKind(type);
    if (!d.kind)
        c.fail(QStringLiteral("\"type\": tipo de objeto desconhecido \"%1\" (%2)")
                   .arg(type, itemTypeNames().join(QStringLiteral(", "))));
    d.kind->parse(c, o, d);
    return d;
}

BandType bandType(const Ctx &c, const QString &s)
{
    // Band types are matched exactly, case included, so "masterdata" fails, unlike object types,
    // which are lower-cased.
    static const QHash<QString, BandType> types = {{QStringLiteral("ReportTitle"), BandType::ReportTitle},
                                                   {QStringLiteral("PageHeader"), BandType::PageHeader},
                                                   {QStringLiteral("Header"), BandType::Header},
                                                   {QStringLiteral("GroupHeader"), BandType::GroupHeader},
                                                   {QStringLiteral("MasterData"), BandType::MasterData},
                                                   {QStringLiteral("GroupFooter"), BandType::GroupFooter},
                                                   {QStringLiteral("Footer"), BandType::Footer},
                                                   {QStringLiteral("ColumnFooter"), BandType::ColumnFooter},
                                                   {QStringLiteral("PageFooter"), BandType::PageFooter},
                                                   {QStringLiteral("ReportSummary"), BandType::ReportSummary}};
    if (!types.contains(s))
        c.fail(QStringLiteral("\"type\": tipo de banda desconhecido \"%1\"").arg(s));
    return types.value(s);
}

BandDef band(Ctx c, const QJsonObject &o, const QStringList &datasets)
{
    BandDef b;
    // The name is read before the key check so that every later fault, unknown keys included,
    // already carries the band's path.
    b.name = string(c, o, "name");
    if (b.name.isEmpty())
        c.fail(QStringLiteral("banda sem \"name\""));
    c.object += u'/' + b.name;
    b.type = bandType(c, string(c, o, "type"));
    checkKeys(c, o, {"type",        "name",          "top",
                     "height",      "objects",       "visible",
                     "stretch",     "onBeforePrint", "onAfterPrint",
                     "dataset",     "rowCount",      "columns",
                     "columnWidth", "columnGap",     "keepTogether",
                     "keepHeader",  "keepFooter",    "footerAfterEachRow",
                     "condition",   "startNewPage",  "reprintOnNewPage",
                     "drillDown",   "expanded",      "outlineText"});
    // -1 stands for a missing top, and any negative top given also fails. top is required because
    // pageCommon orders the bands by it.
    b.top = number(c, o, "top", -1);
    if (b.top < 0)
        c.fail(QStringLiteral("banda sem \"top\" (a posição vertical que define a ordem e o aninhamento)"));
    b.height = number(c, o, "height", 0);
    if (b.height < 0)
        c.fail(QStringLiteral("\"height\" não pode ser negativo"));
    b.visible = boolean(c, o, "visible", true);
    b.stretch = boolean(c, o, "stretch", false);
    b.onBeforePrint = string(c, o, "onBeforePrint");
    b.onAfterPrint = string(c, o, "onAfterPrint");
    const bool isData = b.type == BandType::MasterData;
    const bool isGroup = b.type == BandType::GroupHeader;
    // only rejects keys that belong to another band type. When allowed is false, the first listed
    // key present fails, e.g. "dataset" on a Header gives "\"dataset\" só vale para MasterData".
    auto only = [&](bool allowed, std::initializer_list<const char *> keys, const char *where) {
        if (allowed)
            return;
        for (const char *k : keys)
            if (o.contains(QLatin1String(k)))
                c.fail(QStringLiteral("\"%1\" só vale para %2").arg(QLatin1String(k), QLatin1String(where)));
    };
    only(isData,
         {"dataset", "rowCount", "columns", "columnWidth", "columnGap", "keepHeader", "keepFooter",
          "footerAfterEachRow"},
         "MasterData");
    only(isGroup, {"condition", "startNewPage", "reprintOnNewPage", "drillDown", "expanded", "outlineText"},
         "GroupHeader");
    only(isData || isGroup, {"keepTogether"}, "MasterData e GroupHeader");
    b.keepTogether = boolean(c, o, "keepTogether", false);
    if (isData) {
        b.dataset = string(c, o, "dataset");
        // An empty dataset is allowed. A given one must appear in the template's list, compared
        // exactly here, whereas LoadChecker compares field datasets case-insensitively.
        if (!b.dataset.isEmpty() && !datasets.contains(b.dataset))
            c.fail(QStringLiteral("conjunto de dados \"%1\" não declarado em \"datasets\"").arg(b.dataset));
        // rowCount and columns are truncated to int, so 2.9 becomes 2. Only columns is
        // range-checked (1 to 50), and more than one column needs a positive columnWidth.
        b.rowCount = static_cast<int>(number(c, o, "rowCount", 1));
        b.columns = static_cast<int>(number(c, o, "columns", 1));
        if (b.columns < 1 || b.columns > 50)
            c.fail(QStringLiteral("\"columns\" deve estar entre 1 e 50"));
        b.columnWidth = number(c, o, "columnWidth", 0);
        b.columnGap = number(c, o, "columnGap", 0);
        if (b.columns > 1 && b.columnWidth <= 0)
            c.fail(QStringLiteral("banda em colunas sem \"columnWidth\""));
        b.keepHeader = boolean(c, o, "keepHeader", false);
        b.keepFooter = boolean(c, o, "keepFooter", false);
        b.footerAfterEachRow = boolean(c, o, "footerAfterEachRow", false);
        // Dot-matrix widths and gaps are written in character columns and scaled to units only
        // after the checks, so the checks apply to the values as written.
        if (c.dotMatrix) {
            b.columnWidth *= kUnitsPerColumn;
            b.columnGap *= kUnitsPerColumn;
        }
    }
    // top and height are given in lines on a dot-matrix page. Scaling every band by the same
    // factor keeps their order for the sort in pageCommon.
    if (c.dotMatrix) { // lines
        b.top *= kUnitsPerLine;
        b.height *= kUnitsPerLine;
    }
    if (isGroup) {
        b.conditionText = string(c, o, "condition");
        // A blank condition fails. The text is kept beside the parsed expression.
        if (b.conditionText.trimmed().isEmpty())
            c.fail(QStringLiteral("GroupHeader sem \"condition\""));
        b.condition = expression(c, b.conditionText, "condição do grupo");
        b.startNewPage = boolean(c, o, "startNewPage", false);
        b.reprintOnNewPage = boolean(c, o, "reprintOnNewPage", false);
        b.drillDown = boolean(c, o, "drillDown", false);
        b.expanded = boolean(c, o, "expanded", true);
        b.outlineSource = string(c, o, "outlineText");
        // outlineText may be absent; the resulting empty text is parsed as a template too.
        b.outlineText = textTemplate(c, b.outlineSource);
    }
    // objects may be absent, which leaves the band empty; a value that is present but not a list
    // fails.
    const QJsonValue objs = o.value(QLatin1String("objects"));
    if (!objs.isUndefined() && !objs.isArray())
        c.fail(QStringLiteral("\"objects\" deve ser uma lista"));
    // add parses one object with the given place, stores it, then lets its kind check it against
    // the band. The place for checkBand carries only the source and the object's path.
    auto add = [&](const Ctx &at, const QJsonObject &json) {
        b.objects.push_back(object(at, json));
        const ObjectDef &ob = b.objects.back();
        ob.kind->checkBand(Ctx{at.source, at.object + u'/' + ob.name}, b, ob);
    };
    for (const QJsonValue &v : objs.toArray()) {
        if (!v.isObject())
            c.fail(QStringLiteral("objeto inválido na lista \"objects\""));
        const QJsonObject json = v.toObject();
        if (!json.contains(QLatin1String("use"))) {
            add(c, json);
            continue;
        }
        // Each use entry works on its own copy of the place, so the fragment name appended by
        // fragmentObjects stays with that fragment's objects only.
        Ctx at = c;
        const QJsonArray objects = fragmentObjects(at, json);
        // A fragment entry that is not an object reads as an empty object and then fails in object
        // for lacking a name.
        for (const QJsonValue &fo : objects)
            add(at, fo.toObject());
    }
    return b;
}

void pageCommon(const Ctx &c, const QJsonObject &o, PageDef &p, const QStringList &datasets)
{
    // visible and printIfEmpty default to true.
    p.visible = boolean(c, o, "visible", true);
    p.printIfEmpty = boolean(c, o, "printIfEmpty", true);
    p.onBeforePrint = string(c, o, "onBeforePrint");
    p.onAfterPrint = string(c, o, "onAfterPrint");
    const QJsonValue bands = o.value(QLatin1String("bands"));
    if (!bands.isArray())
        c.fail(QStringLiteral("página sem lista \"bands\""));
    for (const QJsonValue &v : bands.toArray()) {
        if (!v.isObject())
            c.fail(QStringLiteral("banda inválida na lista \"bands\""));
        p.bands.push_back(band(c, v.toObject(), datasets));
    }
    // Bands are ordered by top, and stable_sort keeps bands with equal top in file order: tops 40,
    // 10, 10 for A, B, C give B, C, A.
    std::stable_sort(p.bands.begin(), p.bands.end(), [](const BandDef &a, const BandDef &b) { return a.top < b.top; });
}

// A dot-matrix page: "size" [columns, lines], "margins" in columns (left, right) and lines
// (top, bottom), page columns in columns.
PageDef dotMatrixPage(const Ctx &c, const QJsonObject &o, PageDef &p, const QStringList &datasets)
{
    const QJsonArray size = o.value(QLatin1String("size")).toArray();
    // size is [columns, lines], each from 1 to 500; any other shape fails with the same message.
    if (size.size() != 2 || !size[0].isDouble() || !size[1].isDouble() || size[0].toInt() < 1 || size[1].toInt() < 1 ||
        size[0].toInt() > 500 || size[1].toInt() > 500)
        c.fail(QStringLiteral("página matricial sem \"size\" [colunas, linhas]"));
    // Cells become millimetres via units: width is columns × kUnitsPerColumn / kUnitsPerMm, and
    // height is lines × kUnitsPerLine / kUnitsPerMm.
    p.widthMm = size[0].toInt() * kUnitsPerColumn / kUnitsPerMm;
    p.heightMm = size[1].toInt() * kUnitsPerLine / kUnitsPerMm;
    p.landscape = false;
    const QJsonValue margins = o.value(QLatin1String("margins"));
    // Margins default to zero. When given they must be exactly four non-negative numbers: columns
    // for left and right, lines for top and bottom.
    double m[4] = {0, 0, 0, 0};
    if (margins.isArray() && margins.toArray().size() == 4) {
        for (int i = 0; i < 4; ++i) {
            const QJsonValue x = margins.toArray()[i];
            if (!x.isDouble() || x.toDouble() < 0)
                c.fail(QStringLiteral("\"margins\" deve conter números de colunas e linhas"));
            m[i] = x.toDouble();
        }
    } else if (!margins.isUndefined()) {
        c.fail(QStringLiteral(
            "\"margins\" deve ser [colunas à esquerda, linhas no topo, colunas à direita, linhas na base]"));
    }
    p.leftMm = m[0] * kUnitsPerColumn / kUnitsPerMm;
    p.topMm = m[1] * kUnitsPerLine / kUnitsPerMm;
    p.rightMm = m[2] * kUnitsPerColumn / kUnitsPerMm;
    p.bottomMm = m[3] * kUnitsPerLine / kUnitsPerMm;
    // page() read columnWidth and columnGap in columns; they are scaled here, after the check that
    // columnWidth is positive.
    p.columnWidth *= kUnitsPerColumn;
    p.columnGap *= kUnitsPerColumn;
    // The bands are read with c.dotMatrix set, so their tops, heights and column sizes are scaled
    // in band().
    pageCommon(c, o, p, datasets);
    return p;
}

PageDef page(Ctx c, const QJsonObject &o, const QStringList &datasets)
{
    PageDef p;
    p.name = string(c, o, "name");
    if (p.name.isEmpty())
        c.fail(QStringLiteral("página sem \"name\""));
    // Pages are top-level, so the page name replaces the path rather than extending it.
    c.object = p.name;
    // The allowed keys differ by mode: a dot-matrix page takes size instead of paper and
    // orientation.
    if (c.dotMatrix)
        checkKeys(c, o,
                  {"name", "size", "margins", "visible", "printIfEmpty", "onBeforePrint", "onAfterPrint", "bands",
                   "columns", "columnWidth", "columnGap"});
    else
        checkKeys(c, o,
                  {"name", "paper", "orientation", "margins", "visible", "printIfEmpty", "onBeforePrint",
                   "onAfterPrint", "bands", "columns", "columnWidth", "columnGap"});
    // Page columns range from 1 to 20, and more than one column needs a positive columnWidth.
    p.columns = static_cast<int>(number(c, o, "columns", 1));
    if (p.columns < 1 || p.columns > 20)
        c.fail(QStringLiteral("\"columns\" deve estar entre 1 e 20"));
    p.columnWidth = number(c, o, "columnWidth", 0);
    p.columnGap = number(c, o, "columnGap", 0);
    if (p.columns > 1 && p.columnWidth <= 0)
        c.fail(QStringLiteral("página em colunas sem \"columnWidth\""));
    if (c.dotMatrix)
        return dotMatrixPage(c, o, p, datasets);
    const QJsonValue paper = o.value(QLatin1String("paper"));
    // No paper, or "A4" in any case, gives 210 × 297 mm. A custom [width, height] must keep each
    // side within 10 to 2000 mm.
    if (paper.isUndefined() ||
        (paper.isString() && paper.toString().compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)) {
        p.widthMm = 210;
        p.heightMm = 297;
    } else if (paper.isArray() && paper.toArray().size() == 2 && paper.toArray()[0].isDouble() &&
               paper.toArray()[1].isDouble()) {
        p.widthMm = paper.toArray()[0].toDouble();
        p.heightMm = paper.toArray()[1].toDouble();
        if (p.widthMm < 10 || p.heightMm < 10 || p.widthMm > 2000 || p.heightMm > 2000)
            c.fail(QStringLiteral("tamanho de papel fora dos limites"));
    } else {
        c.fail(QStringLiteral("\"paper\" deve ser \"A4\" ou [largura, altura] em mm"));
    }
    // For A4 the landscape flag is set and the sizes stay 210 × 297. For a custom size, landscape
    // swaps the two sides and the flag then follows the shape: [100, 50] portrait stays 100 × 50
    // with landscape true, while [100, 50] landscape becomes 50 × 100 with landscape false.
    const QString orientation = string(c, o, "orientation", QStringLiteral("portrait")).toLower();
    if (orientation != u"portrait" && orientation != u"landscape")
        c.fail(QStringLiteral("\"orientation\" deve ser portrait ou landscape"));
    p.landscape = orientation == u"landscape";
    if (paper.isArray()) // a custom size is given as laid out: width x height
        p.landscape = false;
    if (paper.isArray() && orientation == u"landscape")
        std::swap(p.widthMm, p.heightMm);
    if (paper.isArray()) // a label wider than high stays so
        p.landscape = p.widthMm > p.heightMm;
    const QJsonValue margins = o.value(QLatin1String("margins"));
    // A single number sets all four margins, and an array gives left, top, right, bottom. When
    // absent, PageDef's own values are kept.
    if (margins.isDouble()) {
        p.leftMm = p.topMm = p.rightMm = p.bottomMm = margins.toDouble();
        if (p.leftMm < 0)
            c.fail(QStringLiteral("\"margins\" não pode ser negativo"));
    } else if (margins.isArray() && margins.toArray().size() == 4) {
        const QJsonArray m = margins.toArray();
        for (const QJsonValue &x : m)
            if (!x.isDouble() || x.toDouble() < 0)
                c.fail(QStringLiteral("\"margins\" deve conter números não negativos"));
        p.leftMm = m[0].toDouble();
        p.topMm = m[1].toDouble();
        p.rightMm = m[2].toDouble();
        p.bottomMm = m[3].toDouble();
    } else if (!margins.isUndefined()) {
        c.fail(QStringLiteral("\"margins\" deve ser um número ou [esquerda, topo, direita, base] em mm"));
    }
    pageCommon(c, o, p, datasets);
    return p;
}

// Checks the datasets and bands that expressions name, without touching any data.
class LoadChecker : public Binder {
public:
    // Stands in for the data binder at load time: it only checks that named datasets and bands
    // exist, failing at the first that does not. It holds references to the dataset list and the
    // page, which must outlive it.
    LoadChecker(const Ctx &c, const QStringList &datasets, const PageDef &page)
        : m_c(c), m_datasets(datasets), m_page(page)
    {}
    // Path of the band or object being bound, used in faults; the caller sets it before each bind.
    QString object;
    void bindField(const QString &dataset, const QString &, int &, int &) override
    {
        for (const QString &d : m_datasets)
            if (d.compare(dataset, Qt::CaseInsensitive) == 0)
                return;
        Ctx c = m_c;
        c.object = object;
        c.fail(QStringLiteral("conjunto de dados \"%1\" não declarado em \"datasets\"").arg(dataset));
    }
    int bindAggregate(const AggregateExpr &a) override
    {
        // An aggregate must name a MasterData band on the same page, compared case-insensitively;
        // -1 is returned when it does.
        for (const BandDef &b : m_page.bands)
            if (b.type == BandType::MasterData && b.name.compare(a.bandName, Qt::CaseInsensitive) == 0)
                return -1;
        Ctx c = m_c;
        c.object = object;
        c.fail(QStringLiteral("agregado sobre banda de dados inexistente \"%1\"").arg(a.bandName));
    }

private:
    Ctx m_c;
    const QStringList &m_datasets;
    const PageDef &m_page;
};

} // namespace

QString bandTypeName(BandType t)
{
    // Gives the same names that bandType accepts; a value outside the enum gives empty text.
    switch (t) {
    case BandType::ReportTitle:
        return QStringLiteral("ReportTitle");
    case BandType::PageHeader:
        return QStringLiteral("PageHeader");
    case BandType::Header:
        return QStringLiteral("Header");
    case BandType::GroupHeader:
        return QStringLiteral("GroupHeader");
    case BandType::MasterData:
        return QStringLiteral("MasterData");
    case BandType::GroupFooter:
        return QStringLiteral("GroupFooter");
    case BandType::Footer:
        return QStringLiteral("Footer");
    case BandType::ColumnFooter:
        return QStringLiteral("ColumnFooter");
    case BandType::PageFooter:
        return QStringLiteral("PageFooter");
    case BandType::ReportSummary:
        return QStringLiteral("ReportSummary");
    }
    return QString();
}

QByteArray parseHexBytes(const QString &text, const QString &source)
{
    QByteArray bytes;
    // The text is split on spaces with empty pieces skipped, so double spaces are fine. Each piece
    // must be exactly two hex digits, so "1B40" fails. Empty text gives no bytes.
    for (const QString &pair : text.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint b = pair.toUInt(&ok, 16);
        if (!ok || pair.size() != 2 || b > 0xff)
            throw TemplateError(
                QStringLiteral(
                    "%1: byte inválido \"%2\" (escreva os bytes em hexadecimal separados por espaço, ex. \"1B 40\")")
                    .arg(source, pair));
        bytes.append(char(b));
    }
    return bytes;
}

QStringList ReportTemplate::handlerNames() const
{
    // Collects the non-empty handler names of pages, bands and objects in template order, each
    // name once, in the order first met.
    QStringList names;
    auto add = [&](const QString &n) {
        if (!n.isEmpty() && !names.contains(n))
            names << n;
    };
    for (const PageDef &p : pages) {
        add(p.onBeforePrint);
        add(p.onAfterPrint);
        for (const BandDef &b : p.bands) {
            add(b.onBeforePrint);
            add(b.onAfterPrint);
            for (const ObjectDef &o : b.objects) {
                add(o.onBeforePrint);
                add(o.onAfterPrint);
            }
        }
    }
    return names;
}

ReportTemplate parseTemplate(const QByteArray &json, const QString &source)
{
    // The root place has an empty path, shown as "(modelo)"; dotMatrix is switched on below,
    // before any page is read.
    Ctx c{source, QString(), false};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) {
        const int line = json.left(err.offset).count('\n') + 1;
        c.fail(QStringLiteral("JSON inválido na linha %1: %2").arg(line).arg(err.errorString()));
    }
    if (!doc.isObject())
        c.fail(QStringLiteral("o modelo deve ser um objeto JSON"));
    const QJsonObject o = doc.object();
    checkKeys(c, o, {"report", "datasets", "variables", "options", "dotMatrix", "pages"});
    ReportTemplate t;
    t.source = source;
    t.name = string(c, o, "report");
    if (t.name.isEmpty())
        c.fail(QStringLiteral("modelo sem \"report\" (o nome do componente)"));
    // A missing datasets key reads as an empty list. Each entry must be a non-empty string, and
    // names differing only in case count as repeats.
    for (const QJsonValue &v : o.value(QLatin1String("datasets")).toArray()) {
        if (!v.isString() || v.toString().isEmpty())
            c.fail(QStringLiteral("\"datasets\" deve ser uma lista de nomes"));
        if (t.datasets.contains(v.toString(), Qt::CaseInsensitive))
            c.fail(QStringLiteral("\"datasets\": conjunto de dados repetido \"%1\"").arg(v.toString()));
        t.datasets << v.toString();
    }
    const QJsonValue vars = o.value(QLatin1String("variables"));
    if (!vars.isUndefined() && !vars.isObject())
        c.fail(QStringLiteral("\"variables\" deve ser um objeto nome: expressão"));
    const QJsonObject vo = vars.toObject();
    // Each non-blank expression is parsed only to report syntax faults now; the raw text is what
    // gets stored, and blank ones are stored unparsed.
    for (auto it = vo.begin(); it != vo.end(); ++it) {
        if (!it.value().isString())
            c.fail(QStringLiteral("variável \"%1\": a expressão deve ser um texto").arg(it.key()));
        if (!it.value().toString().trimmed().isEmpty())
            expression(c, it.value().toString(), QStringLiteral("variável \"%1\"").arg(it.key()).toUtf8().constData());
        t.variables.emplace_back(it.key(), it.value().toString());
    }
    const QJsonValue opts = o.value(QLatin1String("options"));
    if (opts.isObject()) {
        const QJsonObject oo = opts.toObject();
        checkKeys(c, oo, {"printDialog", "printer", "title"});
        t.options.showPrintDialog = boolean(c, oo, "printDialog", true);
        t.options.printer = string(c, oo, "printer");
        // A printer named "Padrão", in any case, is stored as empty text.
        if (t.options.printer.compare(QStringLiteral("Padrão"), Qt::CaseInsensitive) == 0)
            t.options.printer.clear();
        t.options.title = string(c, oo, "title");
    } else if (!opts.isUndefined()) {
        c.fail(QStringLiteral("\"options\" deve ser um objeto"));
    }
    const QJsonValue dm = o.value(QLatin1String("dotMatrix"));
    if (dm.isObject()) {
        const QJsonObject dmo = dm.toObject();
        checkKeys(c, dmo, {"init"});
        // This must happen before pages are parsed, because the page, band and object readers take
        // their units and rules from c.dotMatrix. A missing init gives empty text and so no bytes.
        t.dotMatrix = c.dotMatrix = true;
        t.printerInit = parseHexBytes(string(c, dmo, "init"), source + QStringLiteral(": dotMatrix/init"));
    } else if (!dm.isUndefined()) {
        c.fail(QStringLiteral("\"dotMatrix\" deve ser um objeto {\"init\": \"1B 40\"}"));
    }
    const QJsonValue pages = o.value(QLatin1String("pages"));
    // At least one page is required.
    if (!pages.isArray() || pages.toArray().isEmpty())
        c.fail(QStringLiteral("modelo sem páginas (\"pages\")"));
    for (const QJsonValue &v : pages.toArray()) {
        if (!v.isObject())
            c.fail(QStringLiteral("página inválida na lista \"pages\""));
        t.pages.push_back(page(c, v.toObject(), t.datasets));
    }
    // Unique names (scripts address objects and bands by name) and references.
    QSet<QString> names;
    // Pages, bands and objects share one case-insensitive namespace across the template, so a band
    // and an object both named "Total" clash; the fault names the path of the later one.
    for (const PageDef &p : t.pages) {
        auto unique = [&](const QString &n, const QString &where) {
            if (names.contains(n.toLower()))
                Ctx{source, where, false}.fail(QStringLiteral("nome repetido \"%1\"").arg(n));
            names.insert(n.toLower());
        };
        unique(p.name, p.name);
        for (const BandDef &b : p.bands) {
            unique(b.name, p.name + u'/' + b.name);
            for (const ObjectDef &ob : b.objects)
                unique(ob.name, p.name + u'/' + b.name + u'/' + ob.name);
        }
    }
    // Binding runs after all pages are read and sorted, so an aggregate may name a MasterData band
    // that comes later on its page. Each page gets its own checker.
    for (PageDef &p : t.pages) {
        LoadChecker checker(c, t.datasets, p);
        for (BandDef &b : p.bands) {
            checker.object = p.name + u'/' + b.name;
            if (b.condition)
                b.condition->bind(checker);
            // Bound even when empty, so every band's outline text goes through the same checks.
            b.outlineText.bind(checker);
            for (ObjectDef &ob : b.objects) {
                checker.object = p.name + u'/' + b.name + u'/' + ob.name;
                // Each object's kind checks its own expressions against the checker, with the
                // page, band and dataset list as scope.
                ob.kind->check(Ctx{source, checker.object}, ob, checker, LoadScope{p, b, t.datasets});
            }
        }
    }
    return t;
}

ReportTemplate loadTemplate(const QString &path)
{
    QFile f(path);
    // An open failure names the path and the system's reason. The path also becomes the source, so
    // fragments are looked up beside this file.
    if (!f.open(QIODevice::ReadOnly))
        throw TemplateError(QStringLiteral("%1: não foi possível abrir o modelo: %2").arg(path, f.errorString()));
    return parseTemplate(f.readAll(), path);
}

} // namespace kavim::report
