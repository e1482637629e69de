/*
 * Shows one payment group in a popup: the customer's name and contacts on top, then summary tiles
 * and an entry for each payment row. The entries form a five-column table or a stack of cards,
 * depending on the host's width, and both forms take their texts from the same function. The
 * header is built once, while the body is rebuilt from captured copies of the group and display
 * data when the width crosses the limit. The coroutine at the end waits for the popup and returns
 * nothing.
 */
#include "features/admin/sales/customer_payments/payment_details_popup.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/customer_payments/costumer_payments_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_table_head.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

namespace rows = costumer_payment_rows;
using costumer_payments_ui::css;
using costumer_payments_ui::elided;
using costumer_payments_ui::label;
using costumer_payments_ui::muted;

QWidget *tile(const QString &labelText, const QString &value, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("detailTile"));
    box->setFixedWidth(210);
    // The selector names the tile because QLabel derives from QFrame: a bare QFrame rule would
    // draw the border round the labels inside as well.
    module_kit::themedSheet(box, [] {
        return QStringLiteral("QFrame#detailTile { border: 1px solid %1; border-radius: 10px; }")
            .arg(css(OperationsThemeColors::operationsBorder()));
    });
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(2);
    column->addWidget(muted(labelText, box, 11));
    auto *v = label(value, 13, 600, {}, box);
    v->setObjectName(QStringLiteral("detailTileValue"));
    v->setWordWrap(true);
    // Caps the value at two lines of its font plus 2 px: with a line spacing of 17 the label is at
    // most 36 px high, and longer text is cut off.
    v->setMaximumHeight(v->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(v);
    return box;
}

} // namespace

// The order has to match the headings in detailsBody, which pairs the two by index and sets index
// 1, the amount, in a heavier weight in the table. The loops there run over these values, so a
// sixth value needs a sixth heading.
QStringList PaymentDetailsPopup::paymentDetailValues(const QJsonObject &row,
                                                     const TilloraCurrencyDisplayData &display)
{
    const QString code = rows::paymentCurrencyLabel(row);
    // A missing account name becomes "-" through value_or; one that is present but empty is caught
    // by the isEmpty test below.
    const QString account =
        lenient::textFormOrNull(
            lenient::firstPresent(row, {"account_name", "bucket_name", "bucketName"}))
            .value_or(QStringLiteral("-"));
    // The payment number formatter works on groups, so the single row is wrapped in a group of its
    // own.
    return {rows::paymentGroupPaymentNo(PaymentHistoryGroup{{row}}),
            rows::fmtCurrencyMoney(rows::asDecimal(row.value(QStringLiteral("amount"))), code) +
                code,
            rows::paymentUsdAmountLabel(display, row),
            account.isEmpty() ? QStringLiteral("-") : account, rows::paymentReferenceLabel(row)};
}

// The tiles and the payment lines: a table when `wide`, cards otherwise.
static QWidget *detailsBody(const PaymentHistoryGroup &group,
                            const TilloraCurrencyDisplayData &display, bool wide)
{
    // Created without a parent: the caller must put it in the scroll area, which then owns it.
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 6, 0);
    bodyColumn->setSpacing(10);
    auto *tiles = new QWidget(body);
    auto *tileGrid = new QGridLayout(tiles);
    tileGrid->setContentsMargins(0, 0, 0, 0);
    tileGrid->setSpacing(8);
    const QList<QPair<QString, QString>> tileValues = {
        {QStringLiteral("Date"), rows::paymentDateLabel(group.primary())},
        {QStringLiteral("Status"), rows::paymentGroupStatus(group)},
        {QStringLiteral("Total"), rows::displayBaseMoney(display, rows::paymentGroupUsd(group))},
        {QStringLiteral("Breakdown"), rows::paymentGroupBreakdown(group)},
        {QStringLiteral("Reference"), rows::paymentGroupReferences(group)}};
    // Index 4, the fifth tile, lands in row 1, column 1 when wide and in row 4, column 0
    // otherwise. The stretch goes to the unused column after the last tile, so spare width
    // collects there and the tiles stay together.
    const int perRow = wide ? 3 : 1;
    for (int i = 0; i < tileValues.size(); ++i)
        tileGrid->addWidget(tile(tileValues[i].first, tileValues[i].second, tiles), i / perRow,
                            i % perRow);
    tileGrid->setColumnStretch(perRow, 1);
    bodyColumn->addWidget(tiles);
    bodyColumn->addWidget(label(QStringLiteral("Payment Details"), 14, 700, {}, body));

    const QStringList headings = {QStringLiteral("Payment"), QStringLiteral("Amount"),
                                  QStringLiteral("Display Value"), QStringLiteral("Account"),
                                  QStringLiteral("Reference")};
    if (wide) {
        auto *table = new QWidget(body);
        table->setObjectName(QStringLiteral("paymentDetailsTable"));
        auto *grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(6);
        // Shares of the width, not pixels, one for each heading. A new heading needs a new entry,
        // or the loop below reads past the array.
        const int stretch[] = {110, 115, 115, 135, 160};
        for (int c = 0; c < headings.size(); ++c) {
            grid->addWidget(new TilloraTableHead(headings[c], table), 0, c);
            grid->setColumnStretch(c, stretch[c]);
        }
        int r = 1;
        for (const QJsonObject &row : group.rows) {
            const QStringList values = PaymentDetailsPopup::paymentDetailValues(row, display);
            for (int c = 0; c < values.size(); ++c)
                grid->addWidget(elided(values[c], table, 13, c == 1 ? 600 : 400), r, c);
            ++r;
        }
        bodyColumn->addWidget(table);
    } else {
        for (const QJsonObject &row : group.rows) {
            auto *cardBox = new QFrame(body);
            cardBox->setObjectName(QStringLiteral("paymentDetailCard"));
            module_kit::themedSheet(cardBox, [] {
                return QStringLiteral("QFrame#paymentDetailCard { border: 1px solid %1; "
                                      "border-radius: 10px; }")
                    .arg(css(OperationsThemeColors::operationsBorder()));
            });
            auto *lines = new QGridLayout(cardBox);
            lines->setContentsMargins(10, 8, 10, 8);
            const QStringList values = PaymentDetailsPopup::paymentDetailValues(row, display);
            for (int i = 0; i < values.size(); ++i) {
                auto *l = muted(headings[i], cardBox, 11);
                // Each card has a grid of its own, so only a fixed caption width lines up the
                // values from card to card.
                l->setFixedWidth(96);
                lines->addWidget(l, i, 0);
                lines->addWidget(elided(values[i], cardBox, 13, 600), i, 1);
            }
            bodyColumn->addWidget(cardBox);
        }
    }
    bodyColumn->addStretch(1);
    return body;
}

PaymentDetailsPopup::PaymentDetailsPopup(QWidget *context, PaymentHistoryGroup group,
                                         const QList<QJsonObject> &customers,
                                         TilloraCurrencyDisplayData display)
    : TilloraDialogShell(context)
{
    setObjectName(QStringLiteral("paymentDetailsPopup"));
    setFillWidth(true);
    // A size of 1000 by 700 gives a cap of 760 by 652, and 500 by 600 gives 468 by 552.
    setMaximumCardSize([](const QSize &w) {
        return QSize(qMin(760, w.width() - 32), qMin(680, w.height() - 48));
    });
    const QJsonObject primary = group.primary();
    const QString name = rows::paymentCustomerName(primary, customers);
    const QString phone = rows::paymentCustomerPhone(primary, customers);
    const QString email = rows::paymentCustomerEmail(primary, customers);

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(18, 14, 12, 14);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new TilloraInitialsAvatar(
        rows::paymentInitials(name), 40,
        rows::paymentCustomerAvatarUrl(primary, customers).value_or(QString()), card()));
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    who->addWidget(elided(name, card(), 15, 600));
    // A "-" stands for a missing value and is left out, so the separator appears only when both
    // contacts are there; with neither, the line is empty.
    QStringList contact;
    if (phone != QStringLiteral("-")) contact << phone;
    if (email != QStringLiteral("-")) contact << email;
    auto *contactLine =
        elided(contact.join(QStringLiteral("  |  ")), card(), 12, 400, module_kit::muted);
    contactLine->setObjectName(QStringLiteral("detailsContact"));
    who->addWidget(contactLine);
    head->addLayout(who, 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    close->setObjectName(QStringLiteral("detailsClose"));
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);
    QWidget *divider = module_kit::divider(card());
    column->addWidget(divider);

    // The resize handler below repeats this limit. The two must agree, or the form chosen here
    // would not be the one the handler expects for the same width.
    bool wide = hostSize().width() >= 620;
    // As high as its lines up to the card's limit, scrolling only past that, on the card's
    // colour (a scroll area fills its widget with the window's).
    auto *scroll = new TilloraFitScrollArea(detailsBody(group, display, wide), card());
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    const auto show = [scroll](QWidget *body) {
        // QScrollArea deletes its old widget when given a new one and turns on autoFillBackground
        // for the new one, so the flag is cleared after this call, not before.
        scroll->setWidget(body);
        body->setAutoFillBackground(false);
    };
    column->addWidget(scroll, 1);
    // A window that grows past 620 px or shrinks below it while the popup is open gets the
    // other form.
    connect(this, &TilloraDialogShell::hostResized, this,
            [show, group, display, wide](const QSize &size) mutable {
                // Here wide is the handler's own copy, hence mutable, and records the form now on
                // show. Going from 700 to 640 changes nothing; from 640 to 600 it flips to false
                // and cards are built. A width of exactly 620 counts as wide.
                if ((size.width() >= 620) == wide) return;
                wide = !wide;
                show(detailsBody(group, display, wide));
            });
}

QCoro::Task<> showPaymentDetailsPopup(QWidget *context, PaymentHistoryGroup group,
                                      QList<QJsonObject> customers,
                                      TilloraCurrencyDisplayData display)
{
    // The customers are read only in the constructor, for the header, while the resize handler
    // keeps its own copies of the group and display data.
    auto *popup = new PaymentDetailsPopup(context, std::move(group), customers, std::move(display));
    auto showing = awaitDialog(popup);
    co_await showing;
}

} // namespace mirvanto
