/*
 * Shows a searchable list of customers in a dialog and hands back the one tapped. The mode decides
 * the card size, the title, the row layout and the search rule. The constructor lays out the fixed
 * parts and fills the list; a change of the search text then discards the rows and builds new ones
 * from the customers that match. A tap stores the customer and accepts the dialog, and the
 * coroutine at the end returns what was stored, or nothing.
 */
#include "features/admin/sales/customer_payments/costumer_pick_sheet.h"

#include "features/admin/sales/customer_payments/costumer_payment_rows.h"
#include "features/admin/sales/customer_payments/costumer_payments_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_table_head.h"
#include "shared/ui/tillora_tap_frame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

namespace rows = costumer_payment_rows;
using costumer_payments_ui::css;
using costumer_payments_ui::elided;
using costumer_payments_ui::label;

} // namespace

CostumerPickSheet::CostumerPickSheet(QWidget *context, Mode mode, QList<QJsonObject> customers,
                                     std::optional<qint64> currentId,
                                     TilloraCurrencyDisplayData display)
    : TilloraDialogShell(context)
    , m_mode(mode)
    , m_customers(std::move(customers))
    , m_currentId(currentId)
    , m_display(std::move(display))
{
    const bool picker = mode == Mode::PaymentCustomer;
    setObjectName(picker ? QStringLiteral("costumerPickerSheet")
                         : QStringLiteral("costumerFilterSheet"));
    setFillWidth(true);
    // Turns the size handed in into a cap: 1000 by 1000 gives 720 by 900 for the picker and 1000
    // by 780 for the filter. The flag is captured by value so that the function does not depend on
    // a local of the constructor.
    setMaximumCardSize([picker](const QSize &w) {
        const int height = int(w.height() * (picker ? 0.90 : 0.78));
        return QSize(picker ? qMin(720, w.width()) : w.width(), height);
    });
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(10);

    auto *handle = new QFrame(card());
    handle->setFixedSize(44, 4);
    module_kit::themedSheet(handle, [] {
        return QStringLiteral("background: %1; border-radius: 2px;")
            .arg(css(OperationsThemeColors::operationsBorder()));
    });
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(
        label(picker ? QStringLiteral("Select Customer") : QStringLiteral("Filter by Customer"), 16,
              700, {}, card()),
        1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    close->setObjectName(QStringLiteral("pickSheetClose"));
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    m_search = new QLineEdit(card());
    m_search->setObjectName(QStringLiteral("pickSheetSearch"));
    m_search->setPlaceholderText(picker ? QStringLiteral("Name, phone, or balance...")
                                        : QStringLiteral("Name, phone, or code..."));
    m_search->setAccessibleName(QStringLiteral("Search customer"));
    styleTilloraInput(m_search);
    // rebuildList uses m_list and m_listHost, which are created further down. A text set before
    // then would fire the signal while both are still null.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    column->addWidget(m_search);

    if (picker) {
        auto *heads = new QHBoxLayout;
        heads->setContentsMargins(10, 0, 10, 0);
        // The headings copy the row geometry from rebuildList: 10 px side margins, 40 px for the
        // 30 px avatar and the 10 px gap after it, and stretches of 4, 3 and 3. Change both
        // together or the columns drift apart.
        heads->addSpacing(40);
        heads->addWidget(new TilloraTableHead(QStringLiteral("Customer"), card()), 4);
        heads->addWidget(new TilloraTableHead(QStringLiteral("Phone"), card()), 3);
        TilloraTableHead::Options right;
        right.numeric = true;
        heads->addWidget(new TilloraTableHead(QStringLiteral("Account Balance"), right, card()), 3);
        column->addLayout(heads);
    }

    auto *scroll = new QScrollArea(card());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHost = new QWidget;
    m_listHost->setObjectName(QStringLiteral("pickSheetList"));
    // The layout goes on the host before setWidget, as Qt needs for the host to become visible.
    // setWidget also takes ownership of the host, which has no parent until then.
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    scroll->setWidget(m_listHost);
    column->addWidget(scroll, 1);
    rebuildList();
}

QString CostumerPickSheet::searchText() const
{
    return m_search->text();
}

// Goes through the field, so textChanged triggers the rebuild; setting the text it already holds
// emits nothing and leaves the rows as they are.
void CostumerPickSheet::setSearchText(const QString &text)
{
    m_search->setText(text);
}

QList<QJsonObject> CostumerPickSheet::shownCustomers() const
{
    QList<QJsonObject> out;
    const QString q = m_search->text();
    for (const QJsonObject &c : m_customers) {
        const bool match = m_mode == Mode::PaymentCustomer ? rows::matchesPickerSearch(c, q)
                                                           : rows::matchesFilterSearch(c, q);
        if (match) out.append(c);
    }
    return out;
}

void CostumerPickSheet::pick(const QJsonObject &customer)
{
    // Stored before accept(), so that it is in place for whoever reads picked() when the dialog
    // ends. The close button calls reject() and leaves it unset.
    m_picked = customer;
    accept();
}

void CostumerPickSheet::rebuildList()
{
    // takeAt hands over the layout item but does not delete its widget, so both are released here;
    // the closing stretch has no widget. deleteLater keeps the old rows alive until control
    // returns to the event loop, so a lookup by object name can still find an old pickSheetRow0
    // beside the new one.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    const QList<QJsonObject> shown = shownCustomers();
    if (shown.isEmpty()) {
        auto *none =
            costumer_payments_ui::muted(QStringLiteral("No customers found."), m_listHost, 13);
        none->setObjectName(QStringLiteral("pickSheetEmpty"));
        none->setAlignment(Qt::AlignCenter);
        m_list->addWidget(none, 1);
        return;
    }
    int index = 0;
    for (const QJsonObject &c : shown) {
        // The tap callback holds its own copy of the customer, since the list it comes from is
        // local to this function, and reaches the sheet through a QPointer, which turns null if
        // the sheet is destroyed first.
        QPointer self(this);
        auto *row = new TilloraTapFrame(
            [self, c] {
                if (self) self->pick(c);
            },
            m_listHost);
        // Numbered by place among the rows shown, not in the full list: if only the second of two
        // customers matches, its row is pickSheetRow0.
        row->setObjectName(QStringLiteral("pickSheetRow%1").arg(index++));
        // Without the first test, an unset m_currentId would equal the null of a customer whose id
        // cannot be read as an integer, and that row would be tinted.
        const bool current =
            m_currentId && rows::asIntOrNull(c.value(QStringLiteral("id"))) == m_currentId;
        // The chosen customer's row is tinted in the theme's primary colour.
        module_kit::themedSheet(row, [row, current] {
            return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; "
                                  "border-radius: 10px; }")
                .arg(row->objectName(),
                     current ? css(module_kit::withAlpha(module_kit::primary(), 0.10))
                             : QStringLiteral("transparent"),
                     css(OperationsThemeColors::operationsBorder()));
        });
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(10);
        const QString name = rows::pickCustomerName(c);
        line->addWidget(
            new TilloraInitialsAvatar(rows::paymentInitials(name), 30,
                                      rows::pickCustomerAvatarUrl(c).value_or(QString()), row));
        if (m_mode == Mode::PaymentCustomer) {
            line->addWidget(elided(name, row, 13, 600), 4);
            line->addWidget(costumer_payments_ui::muted(rows::pickCustomerPhone(c), row), 3);
            const Decimal balance = rows::pickCustomerBalanceUsd(c);
            auto *money = label(rows::displayBaseMoney(m_display, balance), 13, 600,
                                balance.isPositive() ? costumer_payments_ui::balanceRed()
                                                     : costumer_payments_ui::approvedGreen(),
                                row);
            money->setObjectName(QStringLiteral("pickSheetBalance"));
            money->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(money, 3);
        } else {
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(elided(name, row, 13, 600));
            texts->addWidget(elided(rows::pickCustomerPhone(c), row, 11, 400, module_kit::muted));
            line->addLayout(texts, 1);
        }
        m_list->addWidget(row);
    }
    m_list->addStretch(1);
}

QCoro::Task<std::optional<QJsonObject>>
showCostumerPickSheet(QWidget *context, CostumerPickSheet::Mode mode, QList<QJsonObject> customers,
                      std::optional<qint64> currentId, TilloraCurrencyDisplayData display)
{
    auto *sheet =
        new CostumerPickSheet(context, mode, std::move(customers), currentId, std::move(display));
    const auto read = [](CostumerPickSheet *s) { return s->picked(); };
    auto showing = awaitDialogResult(sheet, read);
    const auto result = co_await showing;
    // Two optionals are nested here, the outer from the awaited dialog and the inner from
    // picked(). Either one being empty means no choice, so both are tested before the double
    // dereference.
    if (!result || !*result) co_return std::nullopt;
    co_return **result;
}

} // namespace mirvanto
