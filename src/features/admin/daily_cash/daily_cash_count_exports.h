#pragma once

#include "core/money/decimal.h"
#include "platform/pdf/pdf_document.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <utility>

class QWidget;

namespace mirvanto {

// What the count list hands to its exports: the bucket columns ("key", "name", "ccy"), each
// bucket's total in its own currency, the list's labels, the rows as count_rows::exportRows
// makes them and the three totals in the base currency.
struct DailyCashCountExport
{
    QList<QJsonObject> buckets;
    QMap<QString, Decimal> bucketTotals;
    QString filtersLabel;
    QString rangeLabel;
    QList<QJsonObject> rows;
    Decimal totalCounted;
    Decimal totalDifference;
    Decimal totalExpected;
    QDateTime generatedAt = QDateTime::currentDateTime();
    QString businessName = QStringLiteral("Business Name");
};

namespace count_export {

inline const QString kExcelName = QStringLiteral("daily_cash_counts.xlsx");
inline const QString kPdfName = QStringLiteral("daily_cash_counts.pdf");
inline const QString kSheetName = QStringLiteral("DailyCash");
inline const QString kWebAddress = QStringLiteral("mirvanto.app");

// The first row's non-blank "base_currency", upper-cased; without one the base the device last
// read for the business, or blank.
QString baseCurrency(const QList<QJsonObject> &rows);
// "1,234.50 USD", "1,250,000 SLSH" (whole units for SLSH and SOS).
QString moneyText(Decimal amount, const QString &code);
// "" for 0, "12.50$" for USD, "125,000" for SLSH, "12.50" otherwise.
QString bucketText(Decimal amount, const QString &currency);
// A row's amount under a bucket key, to the cent.
Decimal bucketAmount(const QJsonObject &row, const QString &key);
// Code to rate (units per one base unit); the older single rate counts as SLSH for a USD base.
QList<std::pair<QString, Decimal>> ratesOf(const QJsonObject &row, const QString &base);
// "SLSH 8,500 SLSH | EUR 0.92 EUR", or "-".
QString ratesText(const QJsonObject &row, const QString &base);
// Every bucket amount in the base currency, rounded once to the cent; the total counted when
// there are no rows or buckets, or when an amount has no rate.
Decimal combinedTotal(const DailyCashCountExport &data, const QString &base);
// Each currency's bucket total, in the order currencies first appear.
QList<std::pair<QString, Decimal>> totalsByCurrency(const DailyCashCountExport &data);

// The workbook's rows of texts, top to bottom (an empty row is an empty list).
QList<QStringList> sheetRows(const DailyCashCountExport &data);
// The workbook's bytes; throws XlsxError.
QByteArray workbook(const DailyCashCountExport &data);
// The report's pages: A4 landscape with a footer on every page. Any thread.
PdfDocument document(const DailyCashCountExport &data);

} // namespace count_export

// Writes the workbook as "daily_cash_counts.xlsx" through the safe file writer, says so, and
// opens it. Failures to write are thrown to the caller.
QCoro::Task<> exportDailyCashExcel(QWidget *context, DailyCashCountExport data);
// Renders the report off the window's thread, writes it as "daily_cash_counts.pdf" and opens
// it. Failures are thrown to the caller.
QCoro::Task<> exportDailyCashPdf(DailyCashCountExport data);

} // namespace mirvanto
