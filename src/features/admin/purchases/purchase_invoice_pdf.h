#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The purchase order or invoice as an A5 document: free functions without state. The caller
// reads the record, its lines and its payments from the server and hands them in as they came.
namespace purchase_pdf {

// "supplier_invoice_no" when it holds a value (a blank one gives "PO#<id>"), else "po_number",
// else "PO#<id>".
QString documentNumber(const QJsonObject &purchase);
// The same base without "#", every run of characters other than A-Z, a-z, 0-9, "_" and "-"
// made one "_"; no extension.
QString safeFileName(const QJsonObject &purchase);
// The amount with the currency's decimals (0 to 4), grouped, a blank and the code.
QString money(const QString &code, const QJsonValue &amount);
// The first 10 characters of a date or timestamp; "-" when empty.
QString dateText(const QJsonValue &value);
// "1 USD = 8,500 SLSH | ..." for the lines' foreign currencies with a rate; empty for none.
QString fxLine(const QJsonObject &purchase, const QList<QJsonObject> &items);
// "Reference: PO: ... | Payment ref: ...   |   Note: ..."; empty when there is neither.
QString referenceLine(const QJsonObject &purchase, const QList<QJsonObject> &payments);
// The line's cells: "#", description, quantity with its unit, unit cost, total.
QStringList itemCells(const QJsonObject &item, int position, const QString &baseCurrency);

// The document's bytes, built on the calling thread; `printedAt` is the time every footer shows.
QByteArray buildNow(const QList<QJsonObject> &items, const QList<QJsonObject> &payments,
                    const QJsonObject &purchase, const std::optional<QString> &themeName,
                    const QDateTime &printedAt = QDateTime::currentDateTime());
// The first page as buildNow lays it out, painted at 144 dots per inch.
QImage firstPageNow(const QList<QJsonObject> &items, const QList<QJsonObject> &payments,
                    const QJsonObject &purchase, const std::optional<QString> &themeName);
// The number of pages buildNow lays out.
int pageCountNow(const QList<QJsonObject> &items, const QList<QJsonObject> &payments,
                 const QJsonObject &purchase);

} // namespace purchase_pdf

// The business's document theme name ("business-settings/me/"); none for any failure.
QCoro::Task<std::optional<QString>> fetchPurchaseThemeName();
// Builds the PDF off the window's thread.
QCoro::Task<QByteArray> buildPurchaseInvoicePdf(QList<QJsonObject> items,
                                                QList<QJsonObject> payments, QJsonObject purchase,
                                                std::optional<QString> themeName);
// Saves the PDF (the safe name and ".pdf") and gives the path written.
QCoro::Task<QString> sharePurchaseInvoicePdf(QList<QJsonObject> items, QList<QJsonObject> payments,
                                             QJsonObject purchase);
// Saves the first page as a PNG at 144 dots per inch (the safe name and ".png"); the path.
QCoro::Task<QString> sharePurchaseInvoicePng(QList<QJsonObject> items, QList<QJsonObject> payments,
                                             QJsonObject purchase);

} // namespace mirvanto
