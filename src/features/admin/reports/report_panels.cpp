/*
 * Turns one section of a report reply into a card widget. Each panel function opens a card with
 * panelFrame, reads the section's rows with asRows, puts one centred sentence in the body when
 * there are none, and otherwise adds one row widget per object. Panels that list balances use a
 * ruled frame with ruledRow; panels that compare amounts use barRow, whose bar lengths
 * barFractions works out for the whole list before the first row is built. Nothing is kept between
 * calls, so a new reply needs a new card. Rows and labels are created under the card and go away
 * with it.
 */
#include "features/admin/reports/report_panels.h"

#include "features/admin/reports/models/report_reply.h"
#include "features/admin/reports/reports_ui.h"
#include "shared/ui/tillora_icons.h"

#include <QBoxLayout>
#include <QFrame>

#include <algorithm>

namespace mirvanto::report_panels {

namespace ui = reports_ui;
using namespace report_reply;

namespace {

// Reads a field as text. The fallback stands in for a missing or null field and also for one whose
// text is empty, so a customer of "" reads "Customer" when that fallback is given. Without a
// fallback all three cases come out as an empty string.
QString text(const QJsonObject &row, const char *key, const QString &fallback = {})
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    const QString t = textOf(v);
    return t.isEmpty() && !fallback.isEmpty() ? fallback : t;
}

// Keeps a missing or null field apart from an empty one, which text() above does not: the first
// gives nullopt, the second an empty string. The account type helpers take the optional as it is.
std::optional<QString> optionalText(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return textOf(v);
}

// The two parts of a card its builder still needs: the widget to return and use as parent, and the
// layout that receives the rows. The body layout belongs to the card's own layout, so neither
// pointer may be used after the card is deleted.
struct Frame
{
    QFrame *card = nullptr;
    QVBoxLayout *body = nullptr;
};

// Builds the card with its header and an empty body. `ruled` chooses between two layouts: a line
// under the header with rows that touch each other and the card's sides, or no line and a body
// inset by 16 px with 12 px between rows. An empty `icon` leaves the header with texts only.
Frame panelFrame(const QString &objectName, const QString &title, const QString &subtitle,
                 const QString &icon, bool ruled)
{
    Frame f;
    f.card = ui::box(objectName, 16);
    auto *layout = new QVBoxLayout(f.card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, ruled ? 14 : 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLabel = ui::label(title, 16, 700, {}, f.card);
    titleLabel->setObjectName(QStringLiteral("reportPanelTitle"));
    texts->addWidget(titleLabel);
    auto *sub = ui::label(subtitle, 12, 400, ui::muted, f.card);
    sub->setObjectName(QStringLiteral("reportPanelSubtitle"));
    // A long branch name makes the subtitle wrap instead of forcing the card wider.
    sub->setWordWrap(true);
    texts->addWidget(sub);
    // The texts take all the spare width, which pushes the icon to the right edge.
    header->addLayout(texts, 1);
    if (!icon.isEmpty())
        header->addWidget(ui::glyph(icon, ui::primary(), 24, f.card), 0, Qt::AlignTop);
    layout->addLayout(header);
    if (ruled) {
        auto *rule = new QFrame(f.card);
        rule->setFixedHeight(1);
        // The sheet is passed as a function, so the border colour is read when the function runs
        // and is not fixed in a string here. HexArgb writes the alpha as well, which the plain
        // colour name would drop.
        module_kit::themedSheet(rule, [] {
            return QStringLiteral("background: %1; border: none;")
                .arg(ui::border().name(QColor::HexArgb));
        });
        layout->addWidget(rule);
    }
    f.body = new QVBoxLayout;
    // A ruled body has no margins because ruledRow brings its own 16 px at the sides; with margins
    // here too, the lines between rows would stop short of the card's edges.
    f.body->setContentsMargins(ruled ? 0 : 16, 0, ruled ? 0 : 16, ruled ? 0 : 16);
    f.body->setSpacing(ruled ? 0 : 12);
    layout->addLayout(f.body);
    return f;
}

// Fills the body with one wrapped, centred sentence. It is called only for an empty row list, so
// it never stands beside rows.
void addEmpty(Frame &f, const QString &sentence)
{
    auto *l = ui::label(sentence, 13, 400, ui::muted, f.card);
    l->setObjectName(QStringLiteral("reportPanelEmpty"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setContentsMargins(16, 24, 16, 24);
    f.body->addWidget(l);
}

// A full-width row closed by a faint rule.
QWidget *ruledRow(QFrame *card, QWidget *icon, const QString &name, const QString &sub,
                  const QString &value, const QString &valueSub)
{
    // The row's object name is also the selector of the sheet below. Renaming one without the
    // other loses the line under the row.
    auto *row = new QFrame(card);
    row->setObjectName(QStringLiteral("reportPanelRow"));
    module_kit::themedSheet(row, [] {
        // The selector keeps the bottom border on the row itself; a sheet without one would also
        // apply to the labels inside it.
        return QStringLiteral("QFrame#reportPanelRow { background: transparent; border: "
                              "none; border-bottom: 1px solid %1; }")
            .arg(ui::fade(ui::border(), 0.65).name(QColor::HexArgb));
    });
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(12);
    // Adding the icon to this layout makes the row its parent, whatever parent it was created
    // with, so it is deleted with the row.
    h->addWidget(icon, 0, Qt::AlignVCenter);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    auto *nameLabel = ui::label(name, 14, 700, {}, row);
    nameLabel->setObjectName(QStringLiteral("reportPanelRowName"));
    // An ignored horizontal size hint lets a long name shrink with the panel. With the usual
    // policy the longest name would set the card's minimum width and could squeeze the values at
    // the right.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    left->addWidget(nameLabel);
    auto *subLabel = ui::label(sub, 12, 400, ui::muted, row);
    subLabel->setObjectName(QStringLiteral("reportPanelRowSub"));
    subLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    left->addWidget(subLabel);
    h->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    auto *valueLabel = ui::label(value, 14, 700, {}, row);
    valueLabel->setObjectName(QStringLiteral("reportPanelRowValue"));
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(valueLabel);
    auto *valueSubLabel = ui::label(valueSub, 12, 400, ui::muted, row);
    valueSubLabel->setObjectName(QStringLiteral("reportPanelRowValueSub"));
    valueSubLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(valueSubLabel);
    // Added without stretch, so the value column takes just the width its texts need and the left
    // column gets the rest.
    h->addLayout(right);
    return row;
}

// A name and value over a bar and a caption.
QWidget *barRow(QFrame *card, const QString &name, const QString &value, double fraction,
                const QString &caption)
{
    auto *row = new QWidget(card);
    row->setObjectName(QStringLiteral("reportPanelBarRow"));
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto *top = new QHBoxLayout;
    auto *nameLabel = ui::label(name, 14, 600, {}, row);
    nameLabel->setObjectName(QStringLiteral("reportPanelRowName"));
    // As in ruledRow, a long name gives way here, so the value beside it keeps its full width.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(nameLabel, 1);
    auto *valueLabel = ui::label(value, 14, 700, {}, row);
    valueLabel->setObjectName(QStringLiteral("reportPanelRowValue"));
    top->addWidget(valueLabel);
    v->addLayout(top);
    // `fraction` is the filled share from 0 to 1, as barFractions returns it.
    auto *bar = new ui::ValueBar(fraction, ui::primary(), 7, row);
    bar->setObjectName(QStringLiteral("reportPanelBar"));
    v->addWidget(bar);
    auto *captionLabel = ui::label(caption, 12, 400, ui::muted, row);
    captionLabel->setObjectName(QStringLiteral("reportPanelRowSub"));
    v->addWidget(captionLabel);
    return row;
}

// The reply's own title wins; an empty one gives way to the panel's default heading.
QString sectionTitle(const QJsonObject &section, const QString &fallback)
{
    const QString title = textOf(section.value(QLatin1String("title")));
    return title.isEmpty() ? fallback : title;
}

} // namespace

// Returns one fraction per row in the order of `rows`, so callers can use the same index for both
// lists. Two passes are needed, as the largest value must be known before any share. Values of
// 200, 50 and -10 give 1, 0.25 and 0: the last share is -0.05 and is clamped.
QList<double> barFractions(const QList<QJsonObject> &rows, const QString &key)
{
    Decimal largest;
    for (const QJsonObject &row : rows)
        largest = std::max(largest, numValue(row.value(key)));
    QList<double> out;
    for (const QJsonObject &row : rows) {
        // Checked before the division, so an all-zero list gives empty bars and no division by
        // zero.
        if (!largest.isPositive()) {
            out.push_back(0);
            continue;
        }
        const Decimal share = numValue(row.value(key)) / largest;
        // A share that is not a valid number counts as 0, which leaves that row's bar empty while
        // the others keep theirs.
        out.push_back(std::clamp(share.isValid() ? share.toDouble() : 0.0, 0.0, 1.0));
    }
    return out;
}

QList<QJsonObject> topInventoryRows(const QList<QJsonObject> &rows)
{
    // Sorts a copy, so the caller's list keeps the reply's order.
    QList<QJsonObject> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return numValue(a.value(QLatin1String("valuation_usd"))) >
               numValue(b.value(QLatin1String("valuation_usd")));
    });
    // The size test matters: resizing a shorter list to 8 would fill it up with empty objects,
    // which would appear as blank products.
    if (sorted.size() > 8) sorted.resize(8);
    return sorted;
}

// Each row shows the closing balance in the account's own currency on top and the figure from
// "balance_usd" beneath it.
QWidget *cashBankBalances(const QJsonObject &section, const QDate &asAt, const QString &branch,
                          const TilloraCurrencyDisplayData &data)
{
    Frame f = panelFrame(QStringLiteral("cashBankBalancesPanel"),
                         sectionTitle(section, QStringLiteral("Cash and Bank Balances")),
                         QStringLiteral("Closing balances as at ") + shortDate(asAt) +
                             QStringLiteral(" · ") + branch,
                         QStringLiteral("account_balance_wallet"), true);
    const QList<QJsonObject> rows = asRows(section.value(QLatin1String("rows")));
    if (rows.isEmpty())
        addEmpty(f,
                 QStringLiteral("No cash or bank accounts were available for this branch scope."));
    for (const QJsonObject &row : rows) {
        const std::optional<QString> type = optionalText(row, "type");
        auto *tile = new QLabel(f.card);
        tile->setFixedSize(38, 38);
        tile->setAlignment(Qt::AlignCenter);
        // The pixmap no longer tells which icon it shows, so the icon's name is kept as a property
        // on the label.
        tile->setProperty("glyph", accountTypeIcon(type));
        tile->setPixmap(TilloraIcons::pixmap(accountTypeIcon(type), ui::primary(), 19));
        module_kit::themedSheet(tile, [] {
            return QStringLiteral("background: %1; border-radius: 8px; border: none;")
                .arg(ui::fade(ui::primary(), 0.09).name(QColor::HexArgb));
        });
        const QString closing = text(row, "currency") + QLatin1Char(' ') +
                                plainAmount(row.value(QLatin1String("closing_balance")));
        f.body->addWidget(
            ruledRow(f.card, tile, text(row, "account", QStringLiteral("Account")),
                     text(row, "branch") + QStringLiteral(" · ") + accountTypeLabel(type), closing,
                     accountingMoney(data, row.value(QLatin1String("balance_usd")))));
    }
    return f.card;
}

// Rows keep the reply's order; they are not sorted here. Each bar is measured against the largest
// "total_usd" of the list.
QWidget *salesPerformance(const QJsonObject &section, const QString &branch,
                          const TilloraCurrencyDisplayData &data)
{
    Frame f = panelFrame(QStringLiteral("salesPerformancePanel"),
                         sectionTitle(section, QStringLiteral("Revenue by Customer")),
                         QStringLiteral("Approved sales invoices · ") + branch, {}, false);
    const QList<QJsonObject> rows = asRows(section.value(QLatin1String("rows")));
    if (rows.isEmpty())
        addEmpty(f, QStringLiteral("No approved sales invoices were recorded for this reporting "
                                   "period."));
    const QList<double> fractions = barFractions(rows, QStringLiteral("total_usd"));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject &row = rows[i];
        const QJsonValue count = row.value(QLatin1String("sales_count"));
        // A missing or null count is written as 0, so the caption reads "0 sales invoice(s)" and
        // does not start with a blank.
        const QString countText =
            count.isUndefined() || count.isNull() ? QStringLiteral("0") : textOf(count);
        f.body->addWidget(barRow(f.card, text(row, "customer", QStringLiteral("Customer")),
                                 accountingMoney(data, row.value(QLatin1String("total_usd"))),
                                 fractions[i], countText + QStringLiteral(" sales invoice(s)")));
    }
    return f.card;
}

// The two amounts stand the other way round from the cash panel: the figure from "outstanding_usd"
// is on top, and the amount in the purchase's own currency is beneath.
QWidget *accountsPayable(const QJsonObject &section, const QDate &asAt, const QString &branch,
                         const TilloraCurrencyDisplayData &data)
{
    Frame f = panelFrame(QStringLiteral("accountsPayablePanel"),
                         sectionTitle(section, QStringLiteral("Accounts Payable Schedule")),
                         QStringLiteral("Outstanding supplier balances as at ") + shortDate(asAt) +
                             QStringLiteral(" · ") + branch,
                         {}, true);
    const QList<QJsonObject> rows = asRows(section.value(QLatin1String("rows")));
    if (rows.isEmpty())
        addEmpty(f, QStringLiteral("No outstanding supplier balances were recorded."));
    for (const QJsonObject &row : rows) {
        const QString due = text(row, "due_date");
        f.body->addWidget(
            ruledRow(f.card, ui::glyph(QStringLiteral("business"), ui::primary(), 21, f.card),
                     text(row, "supplier", QStringLiteral("Supplier")),
                     text(row, "purchase_number") + QStringLiteral(" · Due ") +
                         (due.isEmpty() ? QStringLiteral("not specified") : due),
                     accountingMoney(data, row.value(QLatin1String("outstanding_usd"))),
                     text(row, "currency") + QLatin1Char(' ') +
                         plainAmount(row.value(QLatin1String("outstanding_amount")))));
    }
    return f.card;
}

// The heading is fixed and the section's own title is not used, because the card shows at most
// eight rows of the section and not the whole of it.
QWidget *inventoryValuation(const QJsonObject &section, const QDate &asAt, const QString &branch,
                            const TilloraCurrencyDisplayData &data)
{
    Frame f = panelFrame(QStringLiteral("inventoryValuationPanel"),
                         QStringLiteral("Highest Inventory Values"),
                         QStringLiteral("Inventory position as at ") + shortDate(asAt) +
                             QStringLiteral(" · ") + branch,
                         {}, false);
    const QList<QJsonObject> rows = topInventoryRows(asRows(section.value(QLatin1String("rows"))));
    if (rows.isEmpty())
        addEmpty(f,
                 QStringLiteral("No inventory balances were available as at the selected date."));
    // Worked out from the shortened list. As that list starts with the highest value, the bars are
    // the same as if every row had been measured.
    const QList<double> fractions = barFractions(rows, QStringLiteral("valuation_usd"));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject &row = rows[i];
        const QString qty = text(row, "quantity_on_hand", QStringLiteral("0.000"));
        f.body->addWidget(barRow(
            f.card, text(row, "product", QStringLiteral("Product")),
            accountingMoney(data, row.value(QLatin1String("valuation_usd"))), fractions[i],
            text(row, "warehouse") + QStringLiteral(" · Qty ") + qty + QStringLiteral(" · WAC ") +
                accountingMoney(data, row.value(QLatin1String("weighted_average_cost")))));
    }
    return f.card;
}

} // namespace mirvanto::report_panels
