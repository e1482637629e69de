/*
 * Builds the maintenance section of the fixed assets page and runs the form that creates, edits
 * and pays a maintenance record. The section is drawn from m_maintenance, as a table on wide
 * bodies and as cards on narrow ones, and both lead into the same form coroutine. The form keeps
 * its data in a shared state object that the input handlers, the send step and the request itself
 * use, because a request can outlast the wait for it. Sending goes from button checks to a payload
 * snapshot, then a time-limited request, then a read back if no answer came. Once the dialog has
 * closed after a save, the page shows the result and reloads.
 */
#include "core/network/limited_wait.h"
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_field.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTableWidget>

namespace mirvanto {

namespace fa = fixed_assets;
namespace ui = fixed_assets_ui;

namespace {

// Returns a reference to a function-local static, so the test setter writes through it and the new
// value holds for each page in the process until it is set again.
int &paymentWait()
{
    static int ms = 20000;
    return ms;
}

// A missing key yields an undefined QJsonValue, which goes through the same lenient conversion as
// a present one, so callers need no check of their own.
QString str(const QJsonObject &row, const char *key)
{
    return lenient::toString(row.value(QLatin1String(key)));
}

QString orDash(const QJsonObject &row, const char *key)
{
    return fa::textOr(row, key, QStringLiteral("-"));
}

// A record without a status counts as PLANNED. The text keeps the case the record has, so the
// table and the cards convert it to upper case themselves before showing it or looking up its
// colour.
QString statusOf(const QJsonObject &record)
{
    const QString s = str(record, "status");
    return s.isEmpty() ? QStringLiteral("PLANNED") : s;
}

// Holds the section and keeps its floating button at the bottom-right corner.
class FloatingHolder : public QWidget
{
public:
    // Stays null when the user may not manage records, and the holder then has nothing to place.
    QWidget *floating = nullptr;
    int inset = 8;

protected:
    // The floating button is in no layout, so it has to be placed by hand on each resize. For a
    // holder of 1000 by 600, a button of 190 by 54 and an inset of 8, the corner lands at x = 1000
    // - 190 - 8 = 802 and y = 600 - 54 - 8 = 538.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (!floating) return;
        // A fixed width also sets the minimum size, so expanding the hint to the minimum keeps
        // that width when the hint is smaller.
        const QSize s = floating->sizeHint().expandedTo(floating->minimumSize());
        floating->setGeometry(width() - s.width() - inset, height() - s.height() - inset, s.width(),
                              s.height());
        // The layout's widgets are siblings of the button and would otherwise be able to cover it.
        floating->raise();
    }
};

// A frame that calls onTap on a left-button release. With no callback set, as for users who may
// not manage records, the release goes to QFrame as usual.
class TapCard : public QFrame
{
public:
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (onTap && event->button() == Qt::LeftButton) {
            // Calling a copy keeps the callable alive even if the tap replaces or destroys this
            // card. For the same reason no member is touched after the call.
            auto tap = onTap;
            tap();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }
};

// Builds one summary tile. A width of 0 leaves the horizontal size to the layout, while any
// positive width is fixed. The label is also stored as a property so that a tile can be found by
// it.
QFrame *maintenanceMetric(const QString &name, const QString &value, const QString &icon,
                          const QColor &color, int width)
{
    auto *card = ui::box(QStringLiteral("maintenanceMetric"), 8);
    card->setProperty("metricLabel", name);
    card->setFixedHeight(86);
    if (width > 0) card->setFixedWidth(width);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *badge = new QLabel(card);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(TilloraIcons::pixmap(icon, color, 20));
    // The radius is half of the 36 pixel side, which makes the badge a circle. HexArgb is needed
    // because the plain colour name drops the alpha and would paint a solid disc.
    module_kit::themedSheet(badge, [color] {
        return QStringLiteral("QLabel { background: %1; border-radius: 18px; }")
            .arg(ui::withAlpha(color, 0.12).name(QColor::HexArgb));
    });
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::label(name, 12, 400, ui::muted, card));
    auto *v = ui::label(value, 16, 600, {}, card);
    v->setObjectName(QStringLiteral("maintenanceMetricValue"));
    texts->addWidget(v);
    row->addLayout(texts, 1);
    return card;
}

} // namespace

// Each save reads the limit when it starts waiting, so a change here affects later saves and not
// one that is already being waited for.
void FixedAssetsPage::setPaymentWaitMsForTests(int ms)
{
    paymentWait() = ms;
}

int FixedAssetsPage::paymentWaitMs()
{
    return paymentWait();
}

// Builds the whole section anew from the current records and returns it without a parent, so the
// caller has to take ownership. The width is measured once here, which means that crossing the
// compact limit needs another build.
QWidget *FixedAssetsPage::maintenanceView()
{
    // The callbacks below check this guarded pointer before they use the page, since they may run
    // after it is gone.
    QPointer<FixedAssetsPage> self(this);
    // The floor keeps a tiny body from giving a negative width: 40 pixels less two margins of 24
    // would be -8, and becomes 280.
    const int width = std::max(280, m_body->width() - m_bodyLayout->contentsMargins().left() -
                                        m_bodyLayout->contentsMargins().right());
    const bool compact = width < 900;
    const bool manage = m_access.canManage();
    auto *holder = new FloatingHolder;
    holder->setObjectName(QStringLiteral("maintenanceView"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const fa::MaintenanceSummary s = fa::maintenanceSummary(m_maintenance);
    auto *summary = new QWidget;
    summary->setObjectName(QStringLiteral("maintenanceSummary"));
    auto *grid = new QGridLayout(summary);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const QList<QFrame *> cards{
        maintenanceMetric(QStringLiteral("Records"), QString::number(s.records),
                          QStringLiteral("build"), ui::primary(), 0),
        maintenanceMetric(QStringLiteral("Active"), QString::number(s.active),
                          QStringLiteral("schedule"), fa::kAmber, 0),
        maintenanceMetric(QStringLiteral("Completed"), QString::number(s.completed),
                          QStringLiteral("check_circle"), fa::kGreen, 0),
        maintenanceMetric(QStringLiteral("Paid"), QString::number(s.paid),
                          QStringLiteral("verified"), fa::kBlue, 0),
        maintenanceMetric(QStringLiteral("Total Cost"), money(s.totalCost),
                          QStringLiteral("payments"), ui::primary(), 0)};
    // Compact mode puts two tiles in a row, so tiles 0 to 4 land at (0,0), (0,1), (1,0), (1,1) and
    // (2,0). Wide mode puts them all in row 0.
    for (int i = 0; i < cards.size(); ++i) {
        if (compact)
            grid->addWidget(cards.at(i), i / 2, i % 2);
        else
            grid->addWidget(cards.at(i), 0, i);
    }
    column->addWidget(summary);

    // No asset is passed along, because the form takes it from the record. The returned task is
    // dropped, and the coroutine carries on by itself.
    auto open = [self](const QJsonObject &record) {
        if (self) self->openMaintenanceForm(std::nullopt, record);
    };
    if (m_maintenance.isEmpty()) {
        column->addWidget(
            ui::emptyState(manage ? QStringLiteral("No maintenance records yet. Use New "
                                                   "Maintenance to create one.")
                                  : QStringLiteral("No maintenance records have been created.")),
            1);
    } else if (!compact) {
        auto *table = new QTableWidget(int(m_maintenance.size()), 8);
        table->setObjectName(QStringLiteral("maintenanceTable"));
        table->setHorizontalHeaderLabels({QStringLiteral("ASSET"), QStringLiteral("NAME"),
                                          QStringLiteral("DESCRIPTION"), QStringLiteral("VENDOR"),
                                          QStringLiteral("DATE"), QStringLiteral("STATUS"),
                                          QStringLiteral("COST"), QStringLiteral("PAYMENT")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setWordWrap(true);
        table->setFrameShape(QFrame::NoFrame);
        table->setShowGrid(false);
        module_kit::themedSheet(table, [] {
            return QStringLiteral("QTableWidget { background: %1; color: %2; } "
                                  "QTableWidget::item { border-bottom: 1px solid %3; "
                                  "padding: 4px; } QHeaderView::section { background: "
                                  "%4; color: %2; border: none; padding: 8px; font-weight: "
                                  "600; }")
                .arg(ui::surface().name(), ui::text().name(), ui::border().name(),
                     ui::tableHeader().name());
        });
        // Relative column widths. They add up to 10.95, so at a table width of 1120 the first
        // column gets int(1120 * 1.25 / 10.95) = 127 pixels and the description gets 225.
        const QList<double> weights{1.25, 1.6, 2.2, 1.35, 1.2, 1.2, 1.1, 1.05};
        double total = 0;
        for (double w : weights)
            total += w;
        // The columns never share less than 1120 pixels. A section 900 wide therefore gets columns
        // wider than itself, and the section's own width takes over above 1124.
        const int tableWidth = std::max(1120, width - 4);
        for (int c = 0; c < weights.size(); ++c)
            table->setColumnWidth(c, int(tableWidth * weights.at(c) / total));
        // Truncating each width to an int loses a few pixels, and the stretched last section takes
        // up what is left over.
        table->horizontalHeader()->setStretchLastSection(true);
        for (int r = 0; r < m_maintenance.size(); ++r) {
            const QJsonObject &record = m_maintenance.at(r);
            // Fills one cell of the current row. Blank text becomes a dash, and an invalid colour,
            // which is the default, leaves the table's own text colour in place. The table owns
            // the item after setItem.
            auto item = [&](int c, const QString &text, bool bold = false, QColor color = {},
                            bool right = false) {
                auto *cell =
                    new QTableWidgetItem(text.trimmed().isEmpty() ? QStringLiteral("-") : text);
                QFont f = tilloraFont(13, bold ? 700 : 400);
                cell->setFont(f);
                if (color.isValid()) cell->setForeground(color);
                if (right) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table->setItem(r, c, cell);
            };
            item(0, orDash(record, "asset_number"), true);
            item(1, orDash(record, "asset_name"));
            item(2, orDash(record, "description"));
            item(3, orDash(record, "vendor"));
            item(4, orDash(record, "scheduled_date"));
            const QString status = statusOf(record).toUpper();
            item(5, status, true, fa::maintenanceStatusColor(status));
            item(6, money(record.value(QStringLiteral("cost"))), true, {}, true);
            // Whether a record counts as paid depends on its transaction and not on its status, so
            // a COMPLETED row can still read "Not paid".
            if (fa::hasTransaction(record))
                item(7,
                     QStringLiteral("Approved #") +
                         lenient::textForm(record.value(QStringLiteral("money_transaction"))),
                     true, fa::kGreen);
            else
                item(7, QStringLiteral("Not paid"), false, ui::muted());
        }
        // This has to come after the widths and the cells are set, because the height of wrapped
        // text depends on both.
        table->resizeRowsToContents();
        if (manage) {
            // The click handler gets its own copy of the list, so a row number still means the
            // record drawn in that row after m_maintenance has been replaced.
            const QList<QJsonObject> rows = m_maintenance;
            connect(table, &QTableWidget::cellClicked, table,
                    [rows, open](int row, int) { open(rows.value(row)); });
        }
        if (manage) column->addSpacing(64);
        column->addWidget(table, 1);
    } else {
        const ui::ClearScroll area = ui::clearScroll(QStringLiteral("maintenanceCards"));
        QScrollArea *scroll = area.scroll;
        QWidget *list = area.content;
        auto *cardsColumn = new QVBoxLayout(list);
        // The bottom margin of 82 lets the last card scroll clear of the floating button, which is
        // 44 high in compact mode.
        cardsColumn->setContentsMargins(0, 0, 0, 82);
        cardsColumn->setSpacing(8);
        for (const QJsonObject &record : m_maintenance) {
            auto *card = new TapCard;
            card->setObjectName(QStringLiteral("maintenanceCard"));
            module_kit::styleBox(card, 8, ui::surface, ui::border);
            // The record is captured by value because the loop variable refers into m_maintenance,
            // which can change while the card is on screen.
            if (manage) card->onTap = [open, record] { open(record); };
            auto *v = new QVBoxLayout(card);
            v->setContentsMargins(12, 10, 12, 10);
            v->setSpacing(6);
            auto *top = new QHBoxLayout;
            const QString status = statusOf(record).toUpper();
            const QColor color = fa::maintenanceStatusColor(status);
            auto *badge = new QLabel(card);
            badge->setFixedSize(32, 32);
            badge->setAlignment(Qt::AlignCenter);
            badge->setPixmap(TilloraIcons::pixmap(QStringLiteral("build"), color, 18));
            module_kit::themedSheet(badge, [color] {
                return QStringLiteral("QLabel { background: %1; border-radius: 16px; }")
                    .arg(ui::withAlpha(color, 0.12).name(QColor::HexArgb));
            });
            top->addWidget(badge);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(ui::label(orDash(record, "asset_number") + QStringLiteral(" | ") +
                                           orDash(record, "asset_name"),
                                       13, 700, {}, card));
            texts->addWidget(
                ui::label(orDash(record, "scheduled_date") + QStringLiteral(" | ") +
                              fa::textOr(record, "vendor", QStringLiteral("No vendor")),
                          12, 400, ui::muted, card));
            top->addLayout(texts, 1);
            auto *pill = ui::label(status, 11, 700, color, card);
            module_kit::themedSheet(pill, [color] {
                return QStringLiteral("QLabel { color: %1; background: %2; border-radius: "
                                      "9px; padding: 2px 8px; }")
                    .arg(color.name(), ui::withAlpha(color, 0.12).name(QColor::HexArgb));
            });
            top->addWidget(pill, 0, Qt::AlignTop);
            v->addLayout(top);
            auto *desc = ui::label(orDash(record, "description"), 13, 400, {}, card);
            desc->setWordWrap(true);
            v->addWidget(desc);
            QWidget *line = module_kit::divider(card);
            v->addWidget(line);
            auto *bottom = new QHBoxLayout;
            if (fa::hasTransaction(record))
                bottom->addWidget(ui::label(
                    QStringLiteral("Payment approved | Txn #") +
                        lenient::textForm(record.value(QStringLiteral("money_transaction"))),
                    12, 700, fa::kGreen, card));
            else
                bottom->addWidget(
                    ui::label(QStringLiteral("Payment not posted"), 12, 400, ui::muted, card));
            bottom->addStretch(1);
            bottom->addWidget(ui::label(money(record.value(QStringLiteral("cost"))), 13, 700,
                                        ui::primary(), card));
            v->addLayout(bottom);
            cardsColumn->addWidget(card);
        }
        // Takes up the spare height so that a few cards stay at the top at their natural size.
        cardsColumn->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    if (manage) {
        auto *button = new TilloraButton(
            compact ? QStringLiteral("New") : QStringLiteral("New Maintenance"),
            [self] {
                if (self) self->openMaintenanceForm();
            },
            TilloraButtonVariant::primary, QStringLiteral("add"), holder);
        button->setObjectName(QStringLiteral("newMaintenanceButton"));
        button->setButtonHeight(compact ? 44 : 54);
        button->setFixedWidth(compact ? 132 : 190);
        // The holder places the button in its resize handler, so setting these fields moves
        // nothing until the next resize event. They are set before the holder is returned and laid
        // out.
        holder->floating = button;
        holder->inset = compact ? 0 : 8;
    }
    return holder;
}

// Opens the form and stays suspended until it closes. With a record it edits that record; without
// one it creates a new one, preselecting the given asset if there is one. Both arguments are taken
// by value because the coroutine still reads them after it has been suspended.
QCoro::Task<> FixedAssetsPage::openMaintenanceForm(std::optional<QJsonObject> asset,
                                                   std::optional<QJsonObject> record)
{
    QPointer<FixedAssetsPage> self(this);
    // The form falls back to the first asset when none is given, so it does not open without any.
    if (m_assets.isEmpty()) {
        message(QStringLiteral("Create an asset first."), TilloraMessageType::warning);
        co_return;
    }
    // Accounts are fetched when the page has none yet, and the result is kept on the page for the
    // next time the form opens.
    if (m_moneyAccounts.isEmpty()) {
        try {
            QCoro::Task<QList<QJsonObject>> fetching = m_api.moneyAccounts();
            QList<QJsonObject> accounts = co_await std::move(fetching);
            // The page may have been destroyed during the wait, so this check must come before any
            // member is written.
            if (!self) co_return;
            m_moneyAccounts = std::move(accounts);
        } catch (...) {
            // A failed fetch is not reported. The form still opens with an empty account list,
            // which is enough for work that is not being paid.
            if (!self) co_return;
        }
    }
    // Held by a shared pointer, because the dialog's handlers, the running request and the code
    // after the dialog each need it, and a request may end after the form has stopped waiting for
    // it.
    struct FormState
    {
        // Starts as the record passed in and is replaced when a read back finds the saved one. Its
        // id decides whether the next save creates or updates.
        std::optional<QJsonObject> record;
        bool locked = false;
        QJsonValue asset;
        QDate scheduled;
        // Empty until a date is known. It is kept when the status moves away from COMPLETED, so
        // moving back shows the same date again.
        std::optional<QDate> completed;
        QString status;
        bool saved = false;
        bool paid = false;
        // The saved record, taken from the server's answer or from a read back. The closing
        // message gets its transaction number from here.
        QJsonObject reply;
        // A save without an answer is still on its way; one ended since and not read back yet.
        bool inFlight = false;
        bool unsettled = false;
    };
    auto st = std::make_shared<FormState>();
    st->record = record;
    // A record with a transaction has its asset, cost, account, status and dates fixed.
    // Description, vendor and reference stay editable and can still be saved.
    st->locked = record && fa::hasTransaction(*record);
    // The asset comes from the record if it names one, then from the asset passed in, then from
    // the first in the list.
    std::optional<qint64> assetId =
        record ? fa::asNullableInt(record->value(QStringLiteral("asset"))) : std::nullopt;
    if (!assetId && asset) assetId = fa::asNullableInt(asset->value(QStringLiteral("id")));
    if (!assetId) assetId = fa::asNullableInt(m_assets.first().value(QStringLiteral("id")));
    std::optional<qint64> accountId =
        record ? fa::asNullableInt(record->value(QStringLiteral("money_account"))) : std::nullopt;
    if (!accountId && !m_moneyAccounts.isEmpty())
        accountId = fa::asNullableInt(m_moneyAccounts.first().value(QStringLiteral("id")));
    st->scheduled = record ? fa::date(record->value(QStringLiteral("scheduled_date")))
                                 .value_or(QDate::currentDate())
                           : QDate::currentDate();
    st->completed =
        record ? fa::date(record->value(QStringLiteral("completed_date"))) : std::nullopt;
    st->status = record ? statusOf(*record) : QStringLiteral("PLANNED");

    auto *dialog = new ui::FormDialog(this, QStringLiteral("maintenanceFormDialog"),
                                      record ? QStringLiteral("Update Maintenance Record")
                                             : QStringLiteral("New Maintenance Record"),
                                      620);
    QVBoxLayout *body = dialog->body();
    auto *assetField =
        ui::lookup(QStringLiteral("maintenanceAsset"), QStringLiteral("Asset"), assetId, m_assets);
    assetField->setFieldEnabled(!st->locked);
    body->addWidget(assetField);
    // Captures the record by reference, which is fine while the form is being built. It must not
    // be kept for a later callback.
    auto text = [&record](const char *key) {
        return record ? lenient::toString(record->value(QLatin1String(key))) : QString();
    };
    auto *description =
        ui::field(QStringLiteral("maintenanceDescription"), QStringLiteral("Description"),
                  text("description"), 2, QStringLiteral("Enter the maintenance work."));
    body->addWidget(description);
    auto *vendor =
        ui::field(QStringLiteral("maintenanceVendor"), QStringLiteral("Vendor"), text("vendor"));
    const QJsonValue costValue =
        record ? record->value(QStringLiteral("cost")) : QJsonValue(QJsonValue::Undefined);
    // An absent or null cost starts as "0", which is not positive and so cannot lead to a payment
    // until someone enters an amount.
    auto *cost =
        ui::field(QStringLiteral("maintenanceCost"), QStringLiteral("Cost"),
                  costValue.isUndefined() || costValue.isNull() ? QStringLiteral("0")
                                                                : lenient::textForm(costValue));
    cost->setReadOnly(st->locked);
    body->addWidget(ui::twoFields(vendor, cost));
    auto *account =
        ui::lookup(QStringLiteral("maintenanceAccount"), QStringLiteral("Pay from Money Account"),
                   accountId, m_moneyAccounts, true);
    account->setFieldEnabled(!st->locked);
    body->addWidget(account);
    if (st->locked)
        body->addWidget(ui::formInfo(
            QStringLiteral("account_balance_wallet"),
            QStringLiteral("Approved transaction #") +
                lenient::textForm(record->value(QStringLiteral("money_transaction"))) +
                QStringLiteral(" from ") +
                fa::textOr(*record, "money_account_name", QStringLiteral("Money Account")) +
                QStringLiteral(". Financial details are locked.")));
    else
        body->addWidget(ui::formInfo(QStringLiteral("account_balance_wallet"),
                                     QStringLiteral("Completed maintenance with a cost creates an "
                                                    "approved payment from the selected Money "
                                                    "Account.")));
    auto *reference = ui::field(QStringLiteral("maintenanceReference"), QStringLiteral("Reference"),
                                text("reference"));
    auto *statusField =
        new ui::ChoiceField(QStringLiteral("maintenanceStatus"), QStringLiteral("Status"),
                            {{QStringLiteral("Planned"), QStringLiteral("PLANNED")},
                             {QStringLiteral("In progress"), QStringLiteral("IN_PROGRESS")},
                             {QStringLiteral("Completed"), QStringLiteral("COMPLETED")},
                             {QStringLiteral("Cancelled"), QStringLiteral("CANCELLED")}},
                            st->status);
    statusField->setFieldEnabled(!st->locked);
    body->addWidget(ui::twoFields(reference, statusField));
    auto *scheduled = new TilloraDateField(QStringLiteral("Scheduled date"),
                                           QStringLiteral("Select date"), st->scheduled);
    scheduled->setObjectName(QStringLiteral("maintenanceScheduled"));
    scheduled->setFieldEnabled(!st->locked);
    auto *completed =
        new TilloraDateField(QStringLiteral("Completed date"), QStringLiteral("Select date"),
                             st->completed.value_or(QDate::currentDate()));
    completed->setObjectName(QStringLiteral("maintenanceCompleted"));
    completed->setFieldEnabled(!st->locked);
    body->addWidget(ui::twoFields(scheduled, completed));
    auto *notice = ui::label({}, 13, 500, fa::kAmber);
    notice->setObjectName(QStringLiteral("maintenanceNotice"));
    notice->setWordWrap(true);
    notice->hide();
    body->addWidget(notice);
    body->addStretch(1);

    // Brings the completed date field in line with the state. It has to be called after code
    // changes the status or the date, as the payment button does.
    auto refresh = [=] {
        completed->setVisible(st->status == QStringLiteral("COMPLETED"));
        completed->setValue(st->completed.value_or(QDate::currentDate()));
    };
    connect(statusField, &ui::ChoiceField::picked, dialog, [=](const QJsonValue &v) {
        if (!v.isString()) return;
        st->status = v.toString();
        // Today is filled in only when no date is known, so a date chosen earlier survives a
        // change of status.
        if (st->status == QStringLiteral("COMPLETED") && !st->completed)
            st->completed = QDate::currentDate();
        refresh();
    });
    connect(scheduled, &TilloraDateField::dateChanged, dialog,
            [=](const QDate &d) { st->scheduled = d; });
    connect(completed, &TilloraDateField::dateChanged, dialog,
            [=](const QDate &d) { st->completed = d; });
    refresh();

    // Collects the payload from the widgets and the shared state. A completed date goes out only
    // with status COMPLETED and is null otherwise, even if the state still remembers one.
    auto bodyOf = [=, this]() {
        QJsonObject out;
        out.insert(QStringLiteral("asset"), assetField->value());
        out.insert(QStringLiteral("scheduled_date"), fa::dateText(st->scheduled));
        out.insert(QStringLiteral("completed_date"),
                   st->status == QStringLiteral("COMPLETED") && st->completed
                       ? QJsonValue(fa::dateText(*st->completed))
                       : QJsonValue(QJsonValue::Null));
        out.insert(QStringLiteral("status"), st->status);
        out.insert(QStringLiteral("description"), description->text().trimmed());
        out.insert(QStringLiteral("vendor"), vendor->text().trimmed());
        out.insert(QStringLiteral("reference"), reference->text().trimmed());
        out.insert(QStringLiteral("cost"),
                   fa::numberOfText(cost->text()).toJsonNumber(baseDecimals()));
        out.insert(QStringLiteral("currency"), m_baseCurrency);
        const std::optional<qint64> chosen = account->id();
        // JSON numbers are doubles here, which hold whole ids exactly up to 2^53.
        out.insert(QStringLiteral("money_account"),
                   chosen ? QJsonValue(double(*chosen)) : QJsonValue(QJsonValue::Null));
        return out;
    };

    // Sends the record. A save that may pay waits only so long: without an answer its outcome is
    // unknown, so the records are read back and the form says whether the payment exists. Until
    // that unanswered request has ended and been read back again, nothing is sent a second time.
    auto send = [=](TilloraButton *button, bool pay) {
        // The payload is fixed at the moment of the press. The request and any read back both use
        // this snapshot, so edits made during the wait do not change what is compared. The pay
        // flag affects only the closing message, not what is sent.
        const QJsonObject payload = bodyOf();
        dialog->submit(button, [=]() -> QCoro::Task<bool> {
            if (!self) co_return false;
            // The record the server holds for this form, read back: none when it holds none.
            const auto readBack =
                [](FixedAssetsApi api, std::optional<qint64> id,
                   QJsonObject payload) -> QCoro::Task<std::optional<QJsonObject>> {
                // The lambda has no captures and takes its data by value, so the coroutine frame
                // owns everything it needs across the wait.
                QCoro::Task<QList<QJsonObject>> reading = api.maintenance();
                const QList<QJsonObject> rows = co_await std::move(reading);
                std::optional<QJsonObject> found;
                for (const QJsonObject &row : rows) {
                    // With an id, only the id counts. Without one, the row must agree on asset,
                    // description, scheduled date and cost: for asset 7, "Oil change" and 150, a
                    // row that differs only in a cost of 180 does not match.
                    const bool same =
                        id ? fa::asInt(row.value(QStringLiteral("id"))) == *id
                           : fa::asInt(row.value(QStringLiteral("asset"))) ==
                                     fa::asInt(payload.value(QStringLiteral("asset"))) &&
                                 fa::text(row, "description") ==
                                     payload.value(QStringLiteral("description")).toString() &&
                                 str(row, "scheduled_date") ==
                                     payload.value(QStringLiteral("scheduled_date")).toString() &&
                                 fa::number(row.value(QStringLiteral("cost"))) ==
                                     fa::number(payload.value(QStringLiteral("cost")));
                    // The loop does not stop at a match, so the last matching row in the reply is
                    // the one returned.
                    if (same) found = row;
                }
                co_return found;
            };
            const auto unknownOutcome = [=] {
                notice->setText(QStringLiteral("The server did not answer in time and the records "
                                               "could not be read back, so it is not known whether "
                                               "the payment was made. Check the maintenance list "
                                               "before saving again."));
                notice->show();
            };
            // Must be checked before the read back below: while the request is still running, the
            // list may not show its effect yet, and sending again could pay twice.
            if (st->inFlight) {
                notice->setText(QStringLiteral("The earlier save has not answered yet. Wait for it "
                                               "before saving again."));
                notice->show();
                co_return false;
            }
            if (st->unsettled) {
                // The unanswered request has ended since: find what it left before sending.
                std::optional<QJsonObject> found;
                try {
                    // A form that has not yet seen its record on the server has no id here, so the
                    // read back compares fields instead.
                    const std::optional<qint64> known =
                        st->record ? fa::asNullableInt(st->record->value(QStringLiteral("id")))
                                   : std::nullopt;
                    QCoro::Task<std::optional<QJsonObject>> reading =
                        readBack(self->m_api, known, payload);
                    found = co_await std::move(reading);
                } catch (...) {
                    if (!self) co_return false;
                    unknownOutcome();
                    co_return false;
                }
                if (!self) co_return false;
                // Cleared only after a read that succeeded. When the read fails the flag stays
                // set, and the next press tries to read again before sending.
                st->unsettled = false;
                // The earlier request did pay after all, so its record is taken as the result and
                // nothing more is sent.
                if (found && fa::hasTransaction(*found)) {
                    st->reply = *found;
                    st->saved = true;
                    st->paid = true;
                    co_return true;
                }
                if (found) st->record = *found;
            }
            // Has to follow the block above, which may just have stored a found record. Its id
            // then turns this save into an update; without an id the save creates a record.
            const std::optional<qint64> id =
                st->record ? fa::asNullableInt(st->record->value(QStringLiteral("id")))
                           : std::nullopt;
            // Decided from the payload and not from the button pressed, since the plain save
            // button can also send a completed record with a cost.
            const bool mayPay =
                payload.value(QStringLiteral("status")).toString() == QStringLiteral("COMPLETED") &&
                fa::number(payload.value(QStringLiteral("cost"))).isPositive();
            // Shared with the request, which may write its answer after this coroutine has given
            // up waiting and ended.
            auto reply = std::make_shared<QJsonObject>();
            // Passed by value and without captures, because this coroutine may outlive the closure
            // and the form. It clears inFlight both on success and on failure, or later saves
            // would be refused for good.
            auto request = [](FixedAssetsApi api, QJsonObject payload, std::optional<qint64> id,
                              std::shared_ptr<QJsonObject> reply,
                              std::shared_ptr<FormState> st) -> QCoro::Task<> {
                // The task starts running as soon as it is called, so the flag is already set
                // before the wait begins.
                st->inFlight = true;
                try {
                    QCoro::Task<QJsonObject> call = api.saveMaintenance(payload, id);
                    *reply = co_await std::move(call);
                } catch (...) {
                    st->inFlight = false;
                    // Rethrown so that the wait reports Failed along with the error text.
                    throw;
                }
                st->inFlight = false;
            };
            QCoro::Task<> saving = request(self->m_api, payload, id, reply, st);
            // The limit is in milliseconds. A COMPLETED record costing 150 waits 20 seconds by
            // default, while the same cost with status PLANNED may take up to 600 seconds.
            QCoro::Task<LimitedWait> waiting =
                LimitedWait::within(std::move(saving), mayPay ? paymentWait() : 600000);
            const LimitedWait outcome = co_await std::move(waiting);
            if (!self) co_return false;
            if (outcome.outcome == LimitedWait::Outcome::Done) {
                st->reply = *reply;
                st->saved = true;
                st->paid = pay;
                co_return true;
            }
            // The request has ended with an error, so unsettled is not set and the next press
            // sends directly, without a read back.
            if (outcome.outcome == LimitedWait::Outcome::Failed) {
                self->message(
                    failureText(QStringLiteral("Unable to save maintenance: "), outcome.error),
                    TilloraMessageType::error);
                co_return false;
            }
            // No answer: find out what the server holds.
            st->unsettled = true;
            // The unsettled flag is already set at this point, so whatever this read finds, the
            // next press checks the server again unless the form finishes here.
            std::optional<QJsonObject> found;
            try {
                QCoro::Task<std::optional<QJsonObject>> reading =
                    readBack(self->m_api, id, payload);
                found = co_await std::move(reading);
            } catch (...) {
                if (!self) co_return false;
                unknownOutcome();
                // A catch handler cannot contain co_await, so the reload is started and left to
                // run by itself while the form stays in use.
                self->loadAll();
                co_return false;
            }
            if (!self) co_return false;
            // A row with a transaction counts as a finished save, and the row stands in for the
            // answer that did not come.
            if (found && fa::hasTransaction(*found)) {
                st->reply = *found;
                st->saved = true;
                st->paid = true;
                co_return true;
            }
            if (found) {
                // Saved without a payment: further saves update this record.
                st->record = *found;
                notice->setText(QStringLiteral("The server did not answer in time. The record was "
                                               "saved, but no payment was made yet. Saving again "
                                               "updates this record."));
            } else {
                notice->setText(QStringLiteral("The server did not answer in time. The record and "
                                               "its payment were not found on the server yet. "
                                               "Saving again first checks whether it arrived."));
            }
            notice->show();
            // False tells submit that the save is not finished, and the notice explains what a
            // further press will do.
            co_return false;
        });
    };

    // Rejecting leaves saved at false, so the code after the dialog ends without a message or a
    // reload.
    dialog->addAction(QStringLiteral("maintenanceCancel"), QStringLiteral("Cancel"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    // A locked record already has its transaction, so it gets no payment button.
    if (!st->locked) {
        TilloraButton *pay =
            dialog->addAction(QStringLiteral("maintenancePay"), QStringLiteral("Approve Payment"),
                              TilloraButtonVariant::primary, QStringLiteral("verified"), {});
        // The handler is attached separately because it passes the button itself to send. All
        // checks come before the first change, so a refused press leaves status and date as they
        // were.
        pay->setOnPressed([=] {
            if (!validateTilloraFields(dialog->bodyWidget())) return;
            if (!fa::numberOfText(cost->text()).isPositive()) {
                self->message(QStringLiteral("Enter a maintenance cost before approving payment."),
                              TilloraMessageType::warning);
                return;
            }
            if (!account->id()) {
                self->message(QStringLiteral("Select the Money Account paying this maintenance."),
                              TilloraMessageType::warning);
                return;
            }
            if (self->refuseWithoutBase()) return;
            // The state must be updated before send, which reads it at once for the payload.
            // Otherwise the old status would go out and no payment would be requested.
            st->status = QStringLiteral("COMPLETED");
            statusField->setValue(st->status);
            if (!st->completed) st->completed = QDate::currentDate();
            refresh();
            send(pay, true);
        });
    }
    TilloraButton *save = dialog->addAction(QStringLiteral("maintenanceSave"),
                                            record ? QStringLiteral("Save Changes")
                                                   : QStringLiteral("Save Maintenance"),
                                            TilloraButtonVariant::primary, {}, {});
    save->setOnPressed([=] {
        if (!validateTilloraFields(dialog->bodyWidget())) return;
        // An account is needed only when this save could pay. COMPLETED with a cost of 0, or
        // PLANNED with a cost of 500, passes without one; COMPLETED with 500 does not.
        if (st->status == QStringLiteral("COMPLETED") &&
            fa::numberOfText(cost->text()).isPositive() && !account->id()) {
            self->message(QStringLiteral("Select the Money Account paying this maintenance."),
                          TilloraMessageType::warning);
            return;
        }
        if (self->refuseWithoutBase()) return;
        send(save, false);
    });
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    // From here on only the shared state is read and not the dialog's widgets, which need not
    // exist any more.
    if (!self || !st->saved) co_return;
    // Looks at the argument and not at the state, because a read back can store a record there for
    // a form that began as new. Such a form still reports "saved" rather than "updated".
    const bool wasNew = !record;
    // Both conditions are needed: if the payment button was used but the reply carries no
    // transaction, the plain saved message is shown instead of an empty number.
    if (st->paid && fa::hasTransaction(st->reply))
        message(QStringLiteral("Maintenance payment approved. Transaction #") +
                    lenient::textForm(st->reply.value(QStringLiteral("money_transaction"))) +
                    QStringLiteral(" created."),
                TilloraMessageType::success);
    else
        message(wasNew ? QStringLiteral("Maintenance record saved.")
                       : QStringLiteral("Maintenance record updated."),
                TilloraMessageType::success);
    // The section is drawn from the page's lists, so they are loaded again to bring in the saved
    // record.
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
}

} // namespace mirvanto
