/*
 * Builds the small reports the report tests run: an in-memory dataset from "name:type" column
 * specs and row lists, a one-page template whose bands are given as JSON, and a parsed Report. It
 * also flattens a prepared report into one "|"-joined text per page and reads a PDF's text back
 * through pdftotext, so tests can compare the two page by page.
 */
#include "ReportFixtures.h"

#include "TestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace kavim::test {

using namespace kavim::report;

std::unique_ptr<ClientDataset> makeDataset(const QStringList &columns, const QList<QVariantList> &rows)
{
    auto ds = std::make_unique<ClientDataset>();
    for (const QString &c : columns) {
        // A spec such as "COD:int" splits into name and type; a missing or unknown type leaves the
        // column a QString.
        const QString name = c.section(u':', 0, 0);
        const QString type = c.section(u':', 1, 1);
        QMetaType::Type t = QMetaType::QString;
        if (type == u"int")
            t = QMetaType::LongLong;
        else if (type == u"double")
            t = QMetaType::Double;
        else if (type == u"date")
            t = QMetaType::QDate;
        ds->addColumn(name, t);
    }
    for (const QVariantList &r : rows)
        ds->appendRow(r);
    return ds;
}

QByteArray onePage(const QString &bandsJson, const QString &datasets, const QString &pageExtra)
{
    // pageExtra is placed right after the margin value, so a non-empty one must begin with its own
    // comma.
    return QStringLiteral(R"({"report": "frxTeste", "datasets": [%1],
      "pages": [{"name": "Page1", "margins": 10 %3, "bands": [%2]}]})")
        .arg(datasets, bandsJson, pageExtra)
        .toUtf8();
}

std::unique_ptr<Report> makeReport(const QByteArray &json)
{
    return std::make_unique<Report>(parseTemplate(json, QStringLiteral("teste.json")));
}

QStringList pageTexts(const PreparedReport &prepared)
{
    QStringList out;
    for (int p = 0; p < prepared.pageCount(); ++p)
        out << prepared.pageTexts(p).join(u'|');
    return out;
}

QString pdfText(const QString &pdfPath)
{
    QProcess proc;
    proc.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    // A timeout or non-zero exit counts as a non-fatal test failure and gives an empty text.
    if (!proc.waitForFinished(30000) || proc.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << proc.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(proc.readAllStandardOutput());
}

QString imageFolder()
{
    const QString dir = binaryDir() + QStringLiteral("/report-pages");
    QDir().mkpath(dir);
    return dir;
}

} // namespace kavim::test
