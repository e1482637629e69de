/*
 * Builds a made-up sale as JSON, joins it with a fixed business record into the standard invoice's
 * data, and renders that as PDF bytes or as a PNG. Both benchmarks make the sale once before their
 * loop, so a timed pass holds the business record, the conversion to InvoiceDocumentData and the
 * rendering, but not the making of the sale. The benchmarks are only defined here: a program that
 * includes the header registers them itself with BENCHMARK. The functions are inline so that
 * several sources of one program may include it.
 */
#pragma once

// The 100-line sales invoice (mixed currencies, long names that wrap) made into a PDF and into
// the PNG of its first page: the figures of bench_sales_documents, and the yardsticks that
// bench_purchases runs beside the purchase invoice's in the same run.

#include "bench_stamp.h"
#include "features/admin/sales/documents/invoice_document_data.h"
#include "features/admin/sales/documents/standard_invoice_pdf.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace mirvanto::bench {

// Line values follow from the line's number alone, so each run renders the same document. Of 100
// lines, 25 are in SLSH and 14 carry the long name.
inline QJsonObject salesInvoiceDocument(int lines)
{
    QJsonArray items;
    for (int i = 1; i <= lines; ++i) {
        const bool slsh = i % 4 == 0;
        const double qty = i % 5 + 1;
        const double price = slsh ? 8500 : 2.5 + i;
        items.append(QJsonObject{
            {QStringLiteral("product_name"),
             i % 7 == 0 ? QStringLiteral("Line %1 stainless steel cooking pot with glass lid, "
                                         "induction base and two heat-proof handles")
                              .arg(i)
                        : QStringLiteral("Line %1 household item").arg(i)},
            {QStringLiteral("qty"), qty},
            {QStringLiteral("unit_name"), QStringLiteral("pcs")},
            {QStringLiteral("unit_currency"),
             slsh ? QStringLiteral("SLSH") : QStringLiteral("USD")},
            {QStringLiteral("unit_price"), QString::number(price, 'f', 2)},
            {QStringLiteral("line_total"), QString::number(price * qty, 'f', 2)}});
    }
    // The totals agree with each other (5000 - 100 = 4900, and 4900 - 1000 = 3900) but are
    // constants, not sums of the lines, so another line count leaves them as they are.
    return QJsonObject{{QStringLiteral("id"), 900},
                       {QStringLiteral("invoice_no"), QStringLiteral("INV-000900")},
                       {QStringLiteral("issue_date"), QStringLiteral("2024-06-30")},
                       {QStringLiteral("customer_name"), QStringLiteral("Amina Yusuf")},
                       {QStringLiteral("status"), QStringLiteral("APPROVED")},
                       {QStringLiteral("payment_status"), QStringLiteral("PARTIAL")},
                       {QStringLiteral("subtotal_usd"), 5000},
                       {QStringLiteral("discount_total_usd"), 100},
                       {QStringLiteral("grand_total_usd"), 4900},
                       {QStringLiteral("amount_paid_usd"), 1000},
                       {QStringLiteral("balance_usd"), 3900},
                       {QStringLiteral("fx_rates"), QJsonObject{{QStringLiteral("SLSH"), 8600}}},
                       {QStringLiteral("items"), items}};
}

inline QJsonObject salesInvoiceBusiness()
{
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("Hargeisa Home Supplies")},
                       {QStringLiteral("address"), QStringLiteral("Road 1, Hargeisa")},
                       {QStringLiteral("phone1"), QStringLiteral("+252 63 444 1000")},
                       {QStringLiteral("base_currency"), QStringLiteral("USD")},
                       {QStringLiteral("secondary_currency"), QStringLiteral("SLSH")}};
}

inline QByteArray salesInvoicePdf(const QJsonObject &sale)
{
    // One options object serves both the data and the renderer, so the two cannot disagree.
    const StandardInvoicePdfOptions options;
    return renderStandardInvoicePdf(
        InvoiceDocumentData::from(salesInvoiceBusiness(), sale, options), QImage(), {}, options);
}

// What the PNG export does: the first page painted straight into a picture, then PNG.
inline QByteArray salesInvoicePng(const QJsonObject &sale)
{
    const StandardInvoicePdfOptions options;
    return renderStandardInvoicePng(
        InvoiceDocumentData::from(salesInvoiceBusiness(), sale, options), QImage(), {}, options);
}

inline void BM_InvoicePdf100Lines(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    const QJsonObject sale = salesInvoiceDocument(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(salesInvoicePdf(sale));
}

inline void BM_InvoicePng100Lines(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    const QJsonObject sale = salesInvoiceDocument(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(salesInvoicePng(sale));
}

} // namespace mirvanto::bench
