/*
 * Turns the filtered cash counts into a workbook or a printable report, then saves and opens the
 * file. Each export coroutine hands a copy of the data to a worker, which builds the bytes through
 * workbook() or document(); saving and opening follow once those bytes are back. Both builders use
 * the same helpers for texts and sums, so a figure reads alike in both, though their columns stand
 * in a different order. Amounts stay Decimal until they are written as text, and conversions take
 * their rates from ratesOf, which lets only positive ones through.
 */
#include "features/admin/daily_cash/daily_cash_count_exports.h"

#include "core/money/decimal.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_cash_pdf_style.h"
#include "features/admin/daily_cash/daily_count_figures.h"
#include "platform/desktop.h"
#include "platform/pdf/pdf_element.h"
#include "platform/pdf/pdf_table.h"
#include "platform/pdf/pdf_worker.h"
#include "platform/save_bytes.h"
#include "platform/xlsx/xlsx_writer.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_toasts.h"

#include <QPointer>
#include <QWidget>

#include <cmath>

namespace mirvanto {

namespace count_export {

namespace {

// Currencies written without decimals. The comparison is exact, so callers pass the code already
// trimmed or upper-cased as they need it.
bool wholeUnits(const QString &code)
{
    return code == QStringLiteral("SLSH") || code == QStringLiteral("SOS");
}

// Rates are read through this and not through amountOfValue, whose rounding to the cent would turn
// 0.007728 into 0.01.
Decimal numberOf(const QJsonValue &v)
{
    return lenient::toDecimal(v);
}

// An amount of the server's (a number or a decimal text) to the cent; 0 when absent or
// unreadable.
Decimal amountOfValue(const QJsonValue &v)
{
    return DailyCountFigures::amountOf(v);
}

// Rounded exactly to `decimals` first; the formatter only groups the digits.
QString shown(Decimal amount, int decimals)
{
    return amount.groupedFixed(decimals);
}

// Normalised the same way as the base currency and the rate codes, because combinedTotal compares
// the three as plain strings: " usd" has to match "USD".
QString ccyOf(const QJsonObject &bucket)
{
    return lenient::textForm(bucket.value(QStringLiteral("ccy"))).trimmed().toUpper();
}

QString nameOf(const QJsonObject &bucket)
{
    return lenient::textForm(bucket.value(QStringLiteral("name")));
}

// The same key finds a bucket's amount in a row and its sum in bucketTotals.
QString keyOf(const QJsonObject &bucket)
{
    return lenient::textForm(bucket.value(QStringLiteral("key")));
}

} // namespace

QString baseCurrency(const QList<QJsonObject> &rows)
{
    for (const QJsonObject &row : rows) {
        const QString code =
            lenient::textForm(row.value(QStringLiteral("base_currency"))).trimmed().toUpper();
        // The first code found labels the whole export; the rows are taken to share one base and
        // later ones are not compared with it.
        if (!code.isEmpty()) return code;
    }
    return TilloraCurrencies::cachedBaseCurrency();
}

QString moneyText(Decimal amount, const QString &code)
{
    const QString up = code.toUpper();
    return shown(amount, wholeUnits(up) ? 0 : 2) + QLatin1Char(' ') + up;
}

QString bucketText(Decimal amount, const QString &currency)
{
    // A bucket with nothing in it leaves its cell blank, which keeps wide tables readable. The
    // test comes before rounding, so 0.40 SLSH is still written, as "0".
    if (amount.isZero()) return QString();
    const QString up = currency.toUpper();
    if (up == QStringLiteral("USD")) return shown(amount, 2) + QLatin1Char('$');
    if (up == QStringLiteral("SLSH")) return shown(amount, 0);
    return shown(amount, 2);
}

Decimal bucketAmount(const QJsonObject &row, const QString &key)
{
    return amountOfValue(row.value(key));
}

// Reads the map of rates first and the older single rate second, so the map wins when both name
// SLSH. Each code appears once in the result, which lets callers stop caring about duplicates.
QList<std::pair<QString, Decimal>> ratesOf(const QJsonObject &row, const QString &base)
{
    QList<std::pair<QString, Decimal>> out;
    auto has = [&out](const QString &code) {
        for (const auto &entry : out) {
            if (entry.first == code) return true;
        }
        return false;
    };
    const QJsonValue rates = row.value(QStringLiteral("fx_rates_used"));
    if (rates.isObject()) {
        const QJsonObject map = rates.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QString code = it.key().trimmed().toUpper();
            const Decimal rate = numberOf(it.value());
            // combinedTotal divides by these rates, so zero and negative ones are dropped here and
            // count as missing. Keys that become equal once trimmed and upper-cased, such as "EUR"
            // and "eur", keep the first one met.
            if (code.isEmpty() || !rate.isPositive() || has(code)) continue;
            out.append({code, rate});
        }
    }
    const Decimal old = numberOf(row.value(QStringLiteral("fx_rate_used")));
    // The single rate carries no code of its own and is read as SLSH per dollar, so it means
    // nothing for another base. With 8,500 in the map and 8,600 here, 8,500 stays.
    if (base == QStringLiteral("USD") && old.isPositive() && !has(QStringLiteral("SLSH")))
        out.append({QStringLiteral("SLSH"), old});
    return out;
}

QString ratesText(const QJsonObject &row, const QString &base)
{
    QStringList parts;
    for (const auto &[code, rate] : ratesOf(row, base)) {
        // A rate under one unit keeps the places that tell it (a dollar of a shilling base is
        // 0.007728, which two places would write as 0.01).
        const QString number = rate < Decimal::fromInt(1) ? rate.groupedUpTo(6)
                                                          : shown(rate, wholeUnits(code) ? 0 : 2);
        parts << code + QLatin1Char(' ') + number + QLatin1Char(' ') + code;
    }
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(" | "));
}

// Converts row by row with that row's own rates, since two counts may have used different ones.
// For a USD base, a row with 100 USD and 85,000 SLSH at 8,500 adds 100 + 10 = 110.
Decimal combinedTotal(const DailyCashCountExport &data, const QString &base)
{
    if (data.rows.isEmpty() || data.buckets.isEmpty()) return data.totalCounted;
    // Amounts of other currencies divided exactly by their rates, and the sum rounded once.
    Decimal counted;
    for (const QJsonObject &row : data.rows) {
        const auto rates = ratesOf(row, base);
        for (const QJsonObject &bucket : data.buckets) {
            const QString key = keyOf(bucket);
            if (key.isEmpty()) continue;
            const Decimal amount = bucketAmount(row, key);
            // Skipped before the rate is looked up, so a currency with no money in this row needs
            // no rate and cannot force the fallback below.
            if (amount.isZero()) continue;
            const QString ccy = ccyOf(bucket);
            if (ccy == base) {
                counted += amount;
                continue;
            }
            Decimal rate;
            for (const auto &[code, r] : rates) {
                if (code == ccy) rate = r;
            }
            // One amount without a rate gives up the whole sum, because a partial one would look
            // complete while leaving money out.
            if (!rate.isPositive()) return data.totalCounted;
            // Divide, because a rate is the number of units per one base unit.
            counted += Decimal::convert(amount, rate, Decimal::RateDirection::Divide);
        }
    }
    // Rounding each part would lose small amounts: two parts worth 0.004 each would both become
    // 0.00, while their sum of 0.008 becomes 0.01.
    return counted.rounded(2);
}

// Adds up buckets that share a currency: two USD buckets of 50 and 70 give one entry of 120. No
// conversion takes place, so it needs no rates.
QList<std::pair<QString, Decimal>> totalsByCurrency(const DailyCashCountExport &data)
{
    QList<std::pair<QString, Decimal>> out;
    for (const QJsonObject &bucket : data.buckets) {
        const QString ccy = ccyOf(bucket);
        const Decimal total = data.bucketTotals.value(keyOf(bucket));
        // Only single buckets of zero are left out. Buckets of 50 and -50 in one currency still
        // produce an entry, with a total of 0.
        if (ccy.isEmpty() || total.isZero()) continue;
        bool found = false;
        for (auto &entry : out) {
            if (entry.first == ccy) {
                entry.second += total;
                found = true;
            }
        }
        if (!found) out.append({ccy, total});
    }
    return out;
}

// Builds the sheet as plain texts: labels and totals on top, then the bucket totals, then the
// table of counts. The table's heading and its rows are built separately and have to keep the same
// order: six fixed columns, then the buckets as data.buckets lists them.
QList<QStringList> sheetRows(const DailyCashCountExport &data)
{
    const QString b = baseCurrency(data.rows);
    QList<QStringList> out;
    out << QStringList{QStringLiteral("Daily Cash Counts")};
    out << QStringList{QStringLiteral("Range"), data.rangeLabel};
    out << QStringList{QStringLiteral("Filters"), data.filtersLabel};
    out << QStringList{QStringLiteral("Generated"),
                       data.generatedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"))};
    // An empty list writes no cell but still takes up a row number in workbook(), which makes the
    // blank line.
    out << QStringList{};
    out << QStringList{QStringLiteral("Total counted (") + b + QLatin1Char(')'),
                       moneyText(data.totalCounted, b)};
    out << QStringList{QStringLiteral("Total expected (") + b + QLatin1Char(')'),
                       moneyText(data.totalExpected, b)};
    out << QStringList{QStringLiteral("Total difference (") + b + QLatin1Char(')'),
                       moneyText(data.totalDifference, b)};
    out << QStringList{QStringLiteral("Combined (") + b + QLatin1Char(')'),
                       moneyText(combinedTotal(data, b), b)};
    out << QStringList{};
    if (!data.buckets.isEmpty()) {
        out << QStringList{QStringLiteral("Bucket totals (filtered)")};
        for (const QJsonObject &bucket : data.buckets)
            out << QStringList{nameOf(bucket), ccyOf(bucket),
                               bucketText(data.bucketTotals.value(keyOf(bucket)), ccyOf(bucket))};
        out << QStringList{};
    }
    QStringList header = {QStringLiteral("Date"),
                          QStringLiteral("Status"),
                          QStringLiteral("Counted (") + b + QLatin1Char(')'),
                          QStringLiteral("Expected (") + b + QLatin1Char(')'),
                          QStringLiteral("Diff (") + b + QLatin1Char(')'),
                          QStringLiteral("FX to ") + b};
    for (const QJsonObject &bucket : data.buckets) {
        const QString ccy = lenient::textForm(bucket.value(QStringLiteral("ccy")));
        header << (ccy.isEmpty() ? nameOf(bucket)
                                 : nameOf(bucket) + QStringLiteral(" (") + ccy + QLatin1Char(')'));
    }
    out << header;
    for (const QJsonObject &row : data.rows) {
        QStringList cells = {
            lenient::textForm(row.value(QStringLiteral("date"))),
            lenient::textForm(row.value(QStringLiteral("status"))),
            moneyText(amountOfValue(row.value(QStringLiteral("total_counted_usd"))), b),
            moneyText(amountOfValue(row.value(QStringLiteral("expected_usd"))), b),
            moneyText(amountOfValue(row.value(QStringLiteral("difference_usd"))), b),
            ratesText(row, b)};
        for (const QJsonObject &bucket : data.buckets)
            cells << bucketText(bucketAmount(row, keyOf(bucket)), ccyOf(bucket));
        out << cells;
    }
    return out;
}

QByteArray workbook(const DailyCashCountExport &data)
{
    XlsxWriter writer;
    const int sheet = writer.addSheet(kSheetName);
    const QList<QStringList> rows = sheetRows(data);
    for (int r = 0; r < rows.size(); ++r) {
        // Every cell is written as a string, so the grouping and currency codes appear exactly as
        // sheetRows made them; the spreadsheet does not see them as numbers.
        for (int c = 0; c < rows[r].size(); ++c)
            writer.writeString(sheet, r, c, rows[r][c]);
    }
    writer.setColumnWidth(sheet, 0, 24);
    // Columns 1 to 5 are the remaining fixed ones; bucket columns start at 6 and get no width
    // here.
    for (int c = 1; c < 6; ++c)
        writer.setColumnWidth(sheet, c, 18);
    return writer.finish();
}

namespace {

const QColor kGreyLine(0xBD, 0xBD, 0xBD);
const QColor kRed(0xF4, 0x43, 0x36);

using daily_cash_pdf::style;

PdfTableStyle gridStyle()
{
    PdfTableStyle s;
    s.gridColor = kGreyLine;
    s.outerWidth = 0.4;
    s.innerWidth = 0.4;
    s.headerPadding = QMarginsF(4, 4, 4, 4);
    s.cellPadding = QMarginsF(4, 2, 4, 2);
    s.headerBackground = QColor(0xEC, 0xEC, 0xEC);
    // The table of counts can run over several pages, and its headings are needed on each.
    s.repeatHeader = true;
    return s;
}

// Right alignment goes to the text as well as to the cell, so that figures line up at the edge of
// their column.
PdfTableCell cell(const QString &text, const PdfTextStyle &s, bool right = false)
{
    return PdfTableCell{pdf::text(text, right ? s.withAlign(Qt::AlignRight) : s),
                        right ? Qt::AlignRight | Qt::AlignVCenter
                              : Qt::AlignLeft | Qt::AlignVCenter};
}

PdfElementPtr totalsBox(QList<PdfElementPtr> lines)
{
    PdfBoxStyle s;
    s.borderColor = kGreyLine;
    s.borderWidth = 0.8;
    s.radius = 6;
    s.padding = QMarginsF(8, 8, 8, 8);
    s.expand = true;
    return pdf::box(pdf::column(std::move(lines), PdfCross::Start, 3), s);
}

} // namespace

// Adds the parts in reading order: title row, table of counts, bucket totals, then the summary
// boxes. Elements follow one another as added, so moving a block here moves it in the report.
PdfDocument document(const DailyCashCountExport &data)
{
    const QString b = baseCurrency(data.rows);
    PdfPageSetup setup;
    setup.size = QSizeF(841.89, 595.28);
    setup.margins = QMarginsF(20, 20, 20, 20);
    PdfDocument doc(setup);
    doc.setTitle(QStringLiteral("Daily Cash Counts"));
    // The footer's function is kept in the returned document and may run after `data` is gone, so
    // it holds its own copy of the name.
    const QString business = data.businessName;
    doc.setFooter(
        [business](int page, int count) {
            const PdfTextStyle s = style(9, false, QColor(0x61, 0x61, 0x61));
            PdfBoxStyle pad;
            pad.padding = QMarginsF(20, 5, 20, 5);
            pad.expand = true;
            return pdf::box(
                pdf::row({pdf::expanded(pdf::text(business, s)),
                          pdf::fixed(pdf::text(QStringLiteral("Page %1 of %2").arg(page).arg(count),
                                               s.withAlign(Qt::AlignRight)))}),
                pad);
        },
        4);

    auto left = pdf::column(
        {pdf::text(QStringLiteral("Daily Cash Counts"), style(18, true, QColor(0x3B, 0x73, 0xD5))),
         pdf::text(QStringLiteral("Range: ") + data.rangeLabel, style(10)),
         pdf::text(data.filtersLabel, style(9))},
        PdfCross::Start, 2);
    auto right =
        pdf::column({pdf::text(QStringLiteral("Generated: ") +
                                   data.generatedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                               style(9).withAlign(Qt::AlignRight)),
                     pdf::text(kWebAddress, style(9).withAlign(Qt::AlignRight))},
                    PdfCross::End, 2);
    doc.add(pdf::row({pdf::expanded(left), pdf::fixed(right)}));
    doc.addSpacing(12);

    // Date 90, the three figures 72 each and the rates 110 points, so that headings and rates
    // stay on one line; the buckets share the rest.
    const double content = setup.contentWidth();
    const int n = int(data.buckets.size());
    const double fixedWidth = 90 + 3 * 72 + 110;
    // The fixed columns take 90 + 216 + 110 = 416 points of about 802, so four buckets get about
    // 96 each. Eight would get 48 and are held at 50. Without buckets the division is skipped.
    const double bucketWidth = n > 0 ? qMax(50.0, (content - fixedWidth) / n) : 0;
    // One width per column in the order of the header below: date, buckets, three figures, rates.
    // Two buckets make seven columns, and the header and each row must have as many cells.
    QList<double> flex = {90};
    for (int i = 0; i < n; ++i)
        flex << bucketWidth;
    flex << 72 << 72 << 72 << 110;
    auto table = std::make_shared<PdfTable>(flex, gridStyle());
    const PdfTextStyle head = style(9, true);
    QList<PdfTableCell> header = {cell(QStringLiteral("Date"), head)};
    for (const QJsonObject &bucket : data.buckets)
        header << cell(nameOf(bucket), head);
    header << cell(QStringLiteral("Counted (") + b + QLatin1Char(')'), head)
           << cell(QStringLiteral("Expected (") + b + QLatin1Char(')'), head)
           << cell(QStringLiteral("Diff (") + b + QLatin1Char(')'), head)
           << cell(QStringLiteral("FX to ") + b, head);
    table->setHeader(header);
    const PdfTextStyle body = style(8);
    // The colour follows the amount and not the text, so a negative figure turns red however it is
    // formatted.
    auto money = [&](Decimal amount, const QString &text) {
        return cell(text, amount.isNegative() ? body.withColor(kRed) : body, true);
    };
    for (const QJsonObject &row : data.rows) {
        QList<PdfTableCell> cells = {
            cell(lenient::textForm(row.value(QStringLiteral("date"))), body)};
        for (const QJsonObject &bucket : data.buckets) {
            const Decimal a = bucketAmount(row, keyOf(bucket));
            cells << money(a, bucketText(a, ccyOf(bucket)));
        }
        // The order has to match the Counted, Expected and Diff headings above.
        for (const char *key : {"total_counted_usd", "expected_usd", "difference_usd"}) {
            const Decimal a = amountOfValue(row.value(QLatin1String(key)));
            cells << money(a, moneyText(a, b));
        }
        cells << cell(ratesText(row, b), body);
        table->addRow(cells);
    }
    doc.add(table);
    doc.addSpacing(10);

    // Without buckets this table would have no columns at all, so it is left out.
    if (n > 0) {
        auto totals = std::make_shared<PdfTable>(QList<double>(n, 1.0), gridStyle());
        QList<PdfTableCell> th;
        QList<PdfTableCell> tr;
        for (const QJsonObject &bucket : data.buckets) {
            const QString ccy = ccyOf(bucket);
            th << cell(ccy.isEmpty()
                           ? nameOf(bucket)
                           : nameOf(bucket) + QStringLiteral(" (") + ccy + QLatin1Char(')'),
                       head);
            const Decimal total = data.bucketTotals.value(keyOf(bucket));
            tr << money(total, bucketText(total, ccy));
        }
        totals->setHeader(th);
        totals->addRow(tr);
        doc.add(totals);
        doc.addSpacing(8);
    }

    const Decimal diff = data.totalDifference;
    // Green above zero, red below, black for an exact match of counted and expected.
    const QColor diffColor = diff.isPositive()   ? QColor(0x4C, 0xAF, 0x50)
                             : diff.isNegative() ? kRed
                                                 : QColor(Qt::black);
    auto filteredBox =
        totalsBox({pdf::text(QStringLiteral("Totals (filtered)"), style(10, true)),
                   pdf::text(QStringLiteral("Total counted (") + b + QStringLiteral("): ") +
                                 moneyText(data.totalCounted, b),
                             style(9)),
                   pdf::text(QStringLiteral("Total expected (") + b + QStringLiteral("): ") +
                                 moneyText(data.totalExpected, b),
                             style(9)),
                   pdf::text(QStringLiteral("Total difference (") + b + QStringLiteral("): ") +
                                 moneyText(diff, b),
                             style(9, false, diffColor))});
    if (n > 0) {
        QList<PdfElementPtr> lines = {
            pdf::text(QStringLiteral("Totals by currency"), style(10, true))};
        const auto byCurrency = totalsByCurrency(data);
        // Empty when every bucket's total is zero or has no currency; the dash shows that the box
        // was not forgotten.
        if (byCurrency.isEmpty()) lines << pdf::text(QStringLiteral("-"), style(9));
        for (const auto &[code, total] : byCurrency)
            lines << pdf::text(QStringLiteral("Total (") + code + QStringLiteral("): ") +
                                   moneyText(total, code),
                               style(9));
        lines << pdf::text(QStringLiteral("Combined (") + b + QStringLiteral("): ") +
                               moneyText(combinedTotal(data, b), b),
                           style(9, true));
        doc.add(pdf::row({pdf::expanded(totalsBox(lines)), pdf::expanded(filteredBox)},
                         PdfCross::Stretch, 8));
    } else {
        // The empty half keeps the totals box on the right at the width it has when both boxes are
        // shown.
        doc.add(pdf::row({pdf::expanded(pdf::spacer(0, 0)), pdf::expanded(filteredBox)},
                         PdfCross::Start, 8));
    }
    return doc;
}

} // namespace count_export

QCoro::Task<> exportDailyCashExcel(QWidget *context, DailyCashCountExport data)
{
    // The window may close during either wait. The file is still saved and opened then; only the
    // messages are dropped.
    QPointer<QWidget> guard(context);
    // A long list makes a large workbook: it is written on the thread pool, not the window's.
    auto work = runPdfWork([data] { return count_export::workbook(data); });
    const QByteArray bytes = co_await work;
    // No bytes means there is no workbook, so this stops before an empty file could be saved.
    if (bytes.isEmpty()) {
        if (guard) showTilloraError(guard, QStringLiteral("Excel encoding failed."));
        co_return;
    }
    QCoro::Task<QString> saving = saveBytes(bytes, count_export::kExcelName);
    // If saving throws, neither the success message nor the opening below is reached.
    const QString path = co_await saving;
    if (guard)
        showTilloraSuccess(guard, QStringLiteral("Excel file saved (") + count_export::kExcelName +
                                      QStringLiteral(")."));
    openLocalFile(path);
}

QCoro::Task<> exportDailyCashPdf(DailyCashCountExport data)
{
    // Laying out the pages and rendering them both happen inside the worker; only the finished
    // bytes come back.
    auto work = runPdfWork([data] { return count_export::document(data).toPdf(); });
    const QByteArray bytes = co_await work;
    QCoro::Task<QString> saving = saveBytes(bytes, count_export::kPdfName);
    const QString path = co_await saving;
    // The path comes from saveBytes, so the file opened is the one just written. With no widget
    // passed in, opening it is the only sign of success.
    openLocalFile(path);
}

} // namespace mirvanto
