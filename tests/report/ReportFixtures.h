#pragma once
// Small datasets and templates for the engine's tests.

#include "platform/report/ClientDataset.h"
#include "platform/report/Prepared.h"
#include "platform/report/Report.h"

#include <QString>

#include <memory>

namespace kavim::test {

// A dataset with the given columns ("NAME:type", type int|double|text|date) and rows.
std::unique_ptr<report::ClientDataset> makeDataset(const QStringList &columns, const QList<QVariantList> &rows);

// A one-page template JSON around the given bands (JSON text of the band list).
QByteArray onePage(const QString &bandsJson, const QString &datasets = QStringLiteral("\"Dados\""),
                   const QString &pageExtra = QString());

std::unique_ptr<report::Report> makeReport(const QByteArray &json);

// Texts of every page, each page's texts joined by '|' in reading order.
QStringList pageTexts(const report::PreparedReport &prepared);

// Runs pdftotext on a PDF and returns its text (empty and a failure when it cannot run).
QString pdfText(const QString &pdfPath);

// Where test images go for looking at: $KAVIM_BINARY_DIR/report-pages.
QString imageFolder();

} // namespace kavim::test
