// The customer payments page's layout: the full page and the popup-only panel, the filters
// bar, and the history as a table (wide) or as cards (narrow) with the approve control.

#include "features/admin/sales/customer_payments/costumer_payments_page.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/customer_payments/costumer_payments_ui.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_status_pill.h"
#include "shared/ui/tillora_table_cell.h"
#include "shared/ui/tillora_table_head.h"
#include "shared/ui/tillora_tap_frame.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

namespace rows = costumer_payment_rows;
using costumer_payments_ui::css;
using costumer_payments_ui::detach;
using costumer_payments_ui::elided;
using costumer_payments_ui::label;
using costumer_payments_ui::muted;
using costumer_payments_ui::twoLines;

// The page layout is steered by two widths. The compact page, title and filters limits are
// compared with the window's width, the two table limits with the page's own width less its side
// padding. So kTableWidth and kCompactFiltersWidth, though both 620, can switch at different
// moments.
constexpr int kCompactPageWidth = 520;
constexpr int kCompactTitleWidth = 600;
constexpr int kTableWidth = 620;
constexpr int kTableMinWidth = 980;
constexpr int kCompactFiltersWidth = 620;

// The exact text "DRAFT" gives the orange pill; every other status, including an empty or unknown
// one, comes out green.
QLabel *statusPill(const QString &status, QWidget *parent)
{
    const QColor tone = status == QStringLiteral("DRAFT") ? costumer_payments_ui::draftOrange()
                                                          : costumer_payments_ui::approvedGreen();
    return module_kit::statusPill(QStringLiteral("paymentStatusPill"), status, tone, true, parent);
}

} // namespace

// ---- View -----------------------------------------------------------------------------------

int CostumerPaymentsPage::screenWidth() const
{
    // This is the width of the top-level window, which can be larger than the page itself when the
    // page shares the window with other widgets. Code that needs the page's own room uses width()
    // instead.
    const QWidget *w = window();
    return w ? w->width() : width();
}

// A resize rebuilds the widgets when it crosses one of the width limits, not on every pixel. The
// limits are packed into a bit key and compared with the one rebuild() stored. The title and the
// floating button are updated on each resize, since the button is placed by coordinates and no
// layout moves it.
void CostumerPaymentsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int screen = screenWidth();
    const int pad = screen < kCompactPageWidth ? 8 : 12;
    const int section = width() - 2 * pad;
    // This expression must stay identical to the one in rebuild(), or the two keys would differ at
    // the same size and cause needless or missed rebuilds. A width limit added to the layout needs
    // a bit in both places.
    const int key = (screen < kCompactPageWidth ? 1 : 0) | (screen < kCompactTitleWidth ? 2 : 0) |
                    (screen < kCompactFiltersWidth ? 4 : 0) | (section >= kTableWidth ? 8 : 0) |
                    (section < kTableMinWidth ? 16 : 0);
    if (key != m_lastLayoutKey) rebuild();
    updateCompactTitle();
    placeFab();
}

// The page can be built before it sits in its final window, and both the window width and the
// navigator lookup depend on that, so the title is decided again once the page is shown.
void CostumerPaymentsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateCompactTitle();
}

void CostumerPaymentsPage::updateCompactTitle()
{
    if (!m_title) return;
    // The customers module's payment route has a header of its own that names the page.
    const Navigator *nav = Navigator::of(this);
    // Without a navigator the page counts as having no header of its own, so the title then
    // depends on the width alone: shown at 599 px, hidden at 600.
    const bool ownHeader = nav && nav->currentRouteName() == QStringLiteral("/customers/payment");
    m_title->setVisible(screenWidth() < kCompactTitleWidth && !ownHeader);
}

// The order of steps matters here: the label and height change the size the button wants, the
// width limits change it again, and the position is worked out from the final size. Moving the
// button earlier would leave it off the corner. In a 400 by 700 page the compact 44 px button
// lands at x = 400 - 44 - 16 = 340 and y = 640.
void CostumerPaymentsPage::placeFab()
{
    if (!m_fab) return;
    const bool compact = screenWidth() < kCompactPageWidth;
    m_fab->setLabel(compact ? QString() : QStringLiteral("Customer Payment"));
    m_fab->setButtonHeight(compact ? 44 : 48);
    m_fab->adjustSize();
    // setFixedWidth sets both the minimum and the maximum width, so going back to the wide form
    // has to lift both limits; otherwise the button would stay 44 px wide and cut its label.
    if (compact)
        m_fab->setFixedWidth(44);
    else
        m_fab->setMinimumWidth(0), m_fab->setMaximumWidth(QWIDGETSIZE_MAX);
    m_fab->adjustSize();
    m_fab->move(width() - m_fab->width() - 16, height() - m_fab->height() - 16);
    // The scroll area fills the same page, so the button is lifted above its siblings to stay
    // visible and clickable.
    m_fab->raise();
}

// Brings the widgets in line with the page's current state. In popup-only mode just the panel is
// refilled and the method returns early, touching none of the list widgets. Otherwise it stores
// the layout key, swaps spinner and list, and rebuilds the filters bar and the history once
// loading is over.
void CostumerPaymentsPage::rebuild()
{
    if (m_args.popupOnly) {
        // A widget accepts a new layout only after its old one is gone, so the old layout is
        // deleted at once. Its widgets belong to the panel, not to the layout, and have to be
        // removed one by one. They go through deleteLater() so that a button whose click led here
        // survives until its handler has returned.
        QLayout *old = m_popupPanel->layout();
        if (old) {
            while (QLayoutItem *item = old->takeAt(0)) {
                if (QWidget *w = item->widget()) w->deleteLater();
                delete item;
            }
            delete old;
        }
        auto *column = new QVBoxLayout(m_popupPanel);
        column->setContentsMargins(16, 16, 16, 16);
        // An error is shown once loading has ended. While a load is running, an error left from
        // before stays hidden behind the waiting text, which also covers the state where loading
        // is done and no error is set.
        if (!m_loading && m_error) {
            auto *title = label(QStringLiteral("Payment failed to load"), 15, 700,
                                costumer_payments_ui::balanceRed, m_popupPanel);
            title->setAlignment(Qt::AlignCenter);
            column->addWidget(title);
            auto *why = muted(*m_error, m_popupPanel, 12);
            why->setObjectName(QStringLiteral("popupPanelError"));
            why->setAlignment(Qt::AlignCenter);
            why->setWordWrap(true);
            // Caps the message at three lines plus 4 px of slack, so a long error cannot stretch
            // the popup. With a line spacing of 15 px that is 49 px.
            why->setMaximumHeight(why->fontMetrics().lineSpacing() * 3 + 4);
            column->addWidget(why);
            auto *close = new TilloraButton(
                QStringLiteral("Close"), [this] { Q_EMIT closeRequested(false); },
                TilloraButtonVariant::outline, QString(), m_popupPanel);
            close->setObjectName(QStringLiteral("popupPanelClose"));
            column->addWidget(close, 0, Qt::AlignRight);
        } else {
            auto *wait = muted(QStringLiteral("Preparing payment..."), m_popupPanel, 13);
            wait->setObjectName(QStringLiteral("popupPanelPreparing"));
            wait->setAlignment(Qt::AlignCenter);
            column->addWidget(new TilloraLoadingPanel(QString(), 60, m_popupPanel));
            column->addWidget(wait);
        }
        return;
    }
    const int screen = screenWidth();
    const int pad = screen < kCompactPageWidth ? 8 : 12;
    const int section = width() - 2 * pad;
    // Records which layout is being built, for resizeEvent() to compare against. A 1000 px page in
    // a 1280 px window has a section of 976 px, giving 8 | 16 = 24: a table that scrolls sideways.
    // A 500 px page filling its window has a section of 484 px, giving 1 | 2 | 4 | 16 = 23:
    // everything compact, with cards.
    m_lastLayoutKey = (screen < kCompactPageWidth ? 1 : 0) | (screen < kCompactTitleWidth ? 2 : 0) |
                      (screen < kCompactFiltersWidth ? 4 : 0) | (section >= kTableWidth ? 8 : 0) |
                      (section < kTableMinWidth ? 16 : 0);
    m_spinner->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
    // The 80 px at the bottom let the last row scroll clear of the floating button, which takes up
    // to 48 px of height plus a 16 px gap.
    m_listColumn->setContentsMargins(pad, 8, pad, 80);
    updateCompactTitle();
    if (m_fab) m_fab->setEnabled(!m_saving && !m_approving && !m_popupOpen);
    if (!m_loading) {
        rebuildFiltersBar();
        rebuildHistory();
    }
    placeFab();
}

// Replaces the whole bar instead of updating it, because the set of buttons depends on the chosen
// range and customer. The old bar is taken out of the column and hidden right away, so it never
// shows beside the new one, but its deletion is deferred because one of its own buttons may have
// started this rebuild.
void CostumerPaymentsPage::rebuildFiltersBar()
{
    if (m_filters) {
        m_listColumn->removeWidget(m_filters);
        m_filters->hide();
        m_filters->setParent(nullptr);
        m_filters->deleteLater();
    }
    const bool compact = screenWidth() < kCompactFiltersWidth;
    m_filters = module_kit::box(QStringLiteral("historyFiltersBar"), 12, {}, {}, m_listBody);
    auto *flow = new QGridLayout(m_filters);
    flow->setContentsMargins(10, 10, 10, 10);
    flow->setSpacing(8);
    auto *range =
        new TilloraDateRangeField(QStringLiteral("Date Range"), QStringLiteral("Select date range"),
                                  TilloraDateRange{m_historyFrom, m_historyTo}, m_filters);
    range->setObjectName(QStringLiteral("historyDateRange"));
    connect(range, &TilloraDateRangeField::rangeChanged, this,
            [this](const TilloraDateRange &r) { detach(setHistoryDateRange(r.start, r.end)); });
    // Clearing the field does not leave the range open: it runs the same reset as the "This month"
    // button below.
    range->setOnCleared([this] { detach(resetHistoryDateRange()); });
    auto *customer = new TilloraButton(
        m_historyCustomerName && !m_historyCustomerName->trimmed().isEmpty()
            ? m_historyCustomerName->trimmed()
            : QStringLiteral("All Customers"),
        [this] { detach(openHistoryCustomerFilter()); }, TilloraButtonVariant::outline,
        QStringLiteral("person"), m_filters);
    customer->setObjectName(QStringLiteral("historyCustomerFilter"));
    QList<QWidget *> extras;
    if (!historyRangeIsCurrentMonth()) {
        auto *month = new TilloraButton(
            QStringLiteral("This month"), [this] { detach(resetHistoryDateRange()); },
            TilloraButtonVariant::outline, QStringLiteral("date_range"), m_filters);
        month->setObjectName(QStringLiteral("historyThisMonth"));
        extras << month;
    }
    // The id decides whether the filter can be cleared, while the button above goes by the name.
    // With an id but a blank name the button reads "All Customers" and the clear button is still
    // offered.
    if (m_historyCustomerId) {
        auto *clear = new TilloraButton(
            QStringLiteral("Clear customer"), [this] { detach(clearHistoryCustomerFilter()); },
            TilloraButtonVariant::outline, QStringLiteral("clear"), m_filters);
        clear->setObjectName(QStringLiteral("historyClearCustomer"));
        extras << clear;
    }
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"),
        [this] { detach(loadDraftPayments()); }, m_filters);
    refresh->setObjectName(QStringLiteral("historyRefresh"));
    extras << refresh;
    if (compact) {
        customer->setExpanded(true);
        // The field and the customer button span every button column plus one empty column, which
        // takes the spare width and keeps the small buttons packed to the left. With all three
        // extras the span is 4 and column 3 stretches.
        flow->addWidget(range, 0, 0, 1, extras.size() + 1);
        flow->addWidget(customer, 1, 0, 1, extras.size() + 1);
        int c = 0;
        for (QWidget *w : std::as_const(extras))
            flow->addWidget(w, 2, c++, Qt::AlignLeft);
        flow->setColumnStretch(extras.size(), 1);
    } else {
        // 260 px, or what the whole range needs where a long one would be cut (the field keeps
        // 40 px for each of its two icons).
        const int rangeText =
            int(std::ceil(QFontMetricsF(tilloraFont(14, 500))
                              .horizontalAdvance(
                                  tilloraRangeText(TilloraDateRange{m_historyFrom, m_historyTo}))));
        // For example, a range text 200 px wide gives 200 + 80 = 280 px, while one of 150 px would
        // need 230 and so gets the 260 px minimum.
        range->setFixedWidth(std::max(260, rangeText + 2 * 40));
        customer->setFixedWidth(230);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(range);
        row->addWidget(customer, 0, Qt::AlignBottom);
        for (QWidget *w : std::as_const(extras))
            row->addWidget(w, 0, Qt::AlignBottom);
        row->addStretch(1);
        flow->addLayout(row, 0, 0);
    }
    // The position is fixed: the bar goes to index 1 and the history to index 2. Removing the old
    // widget first keeps these indexes right, so anything added to this column must respect them.
    m_listColumn->insertWidget(1, m_filters);
}

// Stacks the notices above the content: session failure, refresh failure, history failure, then
// one of loading panel, list or empty text. The notices are independent of each other, so several
// can appear at once, and payments already held stay listed below them.
void CostumerPaymentsPage::rebuildHistory()
{
    if (m_history) {
        m_listColumn->removeWidget(m_history);
        m_history->hide();
        m_history->setParent(nullptr);
        m_history->deleteLater();
    }
    m_history = module_kit::box(QStringLiteral("paymentsSurface"), 12, {}, {}, m_listBody);
    auto *column = new QVBoxLayout(m_history);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    if (m_sessionFailure) {
        auto *failed = new TilloraLoadFailurePanel(
            QStringLiteral("Payments cannot be recorded yet"), 0, m_history);
        failed->setObjectName(QStringLiteral("sessionLoadFailure"));
        failed->setMessage(*m_sessionFailure);
        // The retry handler is kept by the panel and may run later, so it holds a guarded pointer,
        // which turns null when the page is destroyed, and checks it before use. The other
        // handlers built with `self` in this class follow the same rule.
        QPointer self(this);
        failed->setOnRetry([self] {
            if (self) detach(self->loadCurrentSession());
        });
        column->addWidget(failed);
    }
    if (m_refreshFailure) {
        auto *banner =
            label(*m_refreshFailure, 12, 500, costumer_payments_ui::balanceRed, m_history);
        banner->setObjectName(QStringLiteral("historyRefreshFailure"));
        banner->setWordWrap(true);
        banner->setContentsMargins(12, 8, 12, 8);
        column->addWidget(banner);
    }
    const QList<PaymentHistoryGroup> groups = historyGroups();
    const int pad = screenWidth() < kCompactPageWidth ? 8 : 12;
    const int section = width() - 2 * pad;
    // A failure is held back while a new load is running. The panel gets 160 when it stands alone
    // and 0 when there are groups to list beneath it. Its retry runs boot(), unlike the session
    // panel's, which reloads just the session.
    if (m_historyFailure && !m_loadingPayments) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Could not load customer payments"),
                                        groups.isEmpty() ? 160 : 0, m_history);
        failed->setObjectName(QStringLiteral("historyLoadFailure"));
        failed->setMessage(*m_historyFailure);
        QPointer self(this);
        failed->setOnRetry([self] {
            if (self) self->boot();
        });
        column->addWidget(failed);
    }
    // Loading hides the list even if there are groups to show. The empty text needs a load without
    // failure, so that a failed load is not mistaken for a customer who has no payments.
    if (m_loadingPayments) {
        auto *loading =
            new TilloraLoadingPanel(QStringLiteral("Loading customer payments..."), 160, m_history);
        loading->setObjectName(QStringLiteral("historyLoading"));
        column->addWidget(loading);
    } else if (!groups.isEmpty()) {
        if (section >= kTableWidth)
            column->addWidget(desktopTable(groups, section, m_history));
        else
            column->addWidget(mobileList(groups, m_history));
    } else if (!m_historyFailure) {
        auto *none = muted(QStringLiteral("No customer payments found."), m_history, 13);
        none->setObjectName(QStringLiteral("historyEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(120);
        column->addWidget(none);
    }
    m_listColumn->insertWidget(2, m_history);
}

// Gives a payment group its approve button, as an icon on cards and with text in the table. A
// group counts as a draft if any of its rows is one, not just the primary row, but the primary
// row's id names the button and marks it as busy.
QWidget *CostumerPaymentsPage::approveControl(const PaymentHistoryGroup &group, bool compact,
                                              QWidget *parent)
{
    const QJsonObject primary = group.primary();
    bool hasDraft = false;
    for (const QJsonObject &row : group.rows)
        hasDraft = hasDraft || rows::isDraftPayment(row);
    const qint64 id = rows::asIntOrNull(primary.value(QStringLiteral("id"))).value_or(0);
    const bool approving = m_approvingPaymentId && *m_approvingPaymentId == id;
    // A group with nothing to approve gets an empty widget as wide as the control would roughly
    // be, so the amounts and columns beside it line up from one payment to the next.
    if (!hasDraft) {
        auto *space = new QWidget(parent);
        space->setObjectName(QStringLiteral("approveSpace"));
        space->setFixedSize(compact ? 36 : 110, 36);
        return space;
    }
    // Approvals run one at a time: while any payment is being approved, the buttons of all groups
    // are disabled, though just the matching one shows progress. A missing or unreadable id
    // becomes 0 and also disables the button.
    const bool enabled = id > 0 && !m_approvingPaymentId && !m_saving && canApprovePayments();
    QPointer self(this);
    // The group is captured by value, because the handler outlives the list of groups that was
    // passed in for this build.
    const auto run = [self, group] {
        if (self) detach(self->confirmApprovePaymentGroup(group));
    };
    if (compact) {
        auto *b = new TilloraIconButton(
            QStringLiteral("check"),
            approving ? QStringLiteral("Approving...") : QStringLiteral("Approve"), run, parent);
        b->setObjectName(QStringLiteral("approveGroup%1").arg(id));
        b->setEnabled(enabled);
        return b;
    }
    auto *b =
        new TilloraButton(approving ? QStringLiteral("Approving") : QStringLiteral("Approve"), run,
                          TilloraButtonVariant::primary, QStringLiteral("check"), parent);
    b->setObjectName(QStringLiteral("approveGroup%1").arg(id));
    b->setButtonHeight(34);
    b->setLoading(approving);
    b->setEnabled(enabled);
    return b;
}

// Builds the table for a section `width` pixels wide. The table never gets narrower than 980 px,
// so from 620 to 979 px it scrolls sideways inside its frame. Vertical scrolling is left to the
// page, which is why the frame is given the full height of its content at the end.
QWidget *CostumerPaymentsPage::desktopTable(const QList<PaymentHistoryGroup> &groups, int width,
                                            QWidget *parent)
{
    auto *scroller = new QScrollArea(parent);
    scroller->setObjectName(QStringLiteral("paymentsTableScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(width < kTableMinWidth ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("paymentsTable"));
    table->setMinimumWidth(kTableMinWidth);
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    const QStringList heads = {QStringLiteral("Customer"), QStringLiteral("Contact"),
                               QStringLiteral("Date"),     QStringLiteral("Paid Amount"),
                               QStringLiteral("Status"),   QStringLiteral("Actions")};
    // These two arrays run parallel to `heads`: each column has either a stretch share or a
    // minimum width, with 0 in the other array. At 980 px the fixed columns take 132 + 112 + 118 =
    // 362, and the other 618 px are shared 185 : 165 : 135, about 236, 210 and 172 px. A new
    // column needs an entry in all three.
    const int stretch[] = {185, 165, 0, 135, 0, 0};
    const int fixed[] = {0, 0, 132, 0, 112, 118};
    auto *headBg = new QWidget(table);
    module_kit::themedSheet(headBg, [] {
        return QStringLiteral("background: %1; border-bottom: 1px solid %2;")
            .arg(css(OperationsThemeColors::operationsTableHeader()),
                 css(OperationsThemeColors::operationsBorder()));
    });
    // The background spans the same grid row as the head cells and is created before them, so they
    // are stacked on top of it.
    grid->addWidget(headBg, 0, 0, 1, heads.size());
    for (int c = 0; c < heads.size(); ++c) {
        TilloraTableHead::Options ho;
        ho.centered = c >= 4;
        grid->addWidget(new TilloraTableHead(heads[c], ho, table), 0, c);
        grid->setColumnStretch(c, stretch[c]);
        if (fixed[c]) grid->setColumnMinimumWidth(c, fixed[c]);
    }
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    // Row 0 holds the heads, so payments start at 1. The stripe goes on even rows, which means the
    // second, fourth and later even payments.
    int r = 1;
    QPointer self(this);
    for (const PaymentHistoryGroup &group : groups) {
        const QJsonObject primary = group.primary();
        const QString number = rows::paymentNumberOf(primary);
        const QString name = rows::paymentCustomerName(primary, m_customers);
        const auto details = [self, group] {
            if (self) detach(self->openPaymentDetailsPopup(group));
        };
        // These options are shared by the first four cells of the row, so a double tap on any of
        // them opens the details. The status and action cells use `centred`, which copies the
        // stripe colour but not the handler, so a double tap there opens nothing.
        TilloraTableCell::Options co;
        co.onDoubleTap = details;
        if (r % 2 == 0) co.color = OperationsThemeColors::operationsTableStripe(r);

        auto *who = new QWidget;
        auto *whoRow = new QHBoxLayout(who);
        whoRow->setContentsMargins(0, 0, 0, 0);
        whoRow->setSpacing(8);
        whoRow->addWidget(new TilloraInitialsAvatar(
            rows::paymentInitials(name), 30,
            rows::paymentCustomerAvatarUrl(primary, m_customers).value_or(QString()), who));
        auto *nameLabel = elided(name, who, 13, 600);
        nameLabel->setObjectName(QStringLiteral("paymentCustomerName"));
        whoRow->addWidget(twoLines(nameLabel,
                                   elided(rows::paymentCustomerCode(primary, number, m_customers),
                                          who, 11, 400, module_kit::muted),
                                   who),
                          1);
        grid->addWidget(new TilloraTableCell(who, co, table), r, 0);

        const QString email = rows::paymentCustomerEmail(primary, m_customers);
        const QString phone = rows::paymentCustomerPhone(primary, m_customers);
        // A "-" stands for a missing value. With no email the phone moves up to the first line and
        // the second is dropped; with an email but no phone just the email is shown; with neither,
        // a single "-" remains.
        QString firstLine = email == QStringLiteral("-") ? phone : email;
        QString secondLine = email == QStringLiteral("-") ? QString() : phone;
        if (secondLine == QStringLiteral("-")) secondLine.clear();
        if (firstLine.isEmpty()) firstLine = QStringLiteral("-");
        auto *contact =
            twoLines(elided(firstLine, nullptr, 13),
                     secondLine.isEmpty() ? nullptr
                                          : elided(secondLine, nullptr, 11, 400, module_kit::muted),
                     nullptr);
        contact->setObjectName(QStringLiteral("paymentContact"));
        grid->addWidget(new TilloraTableCell(contact, co, table), r, 1);

        auto *date = elided(rows::paymentDateLabel(primary), nullptr, 13, 400, module_kit::muted);
        grid->addWidget(new TilloraTableCell(date, co, table), r, 2);

        auto *main =
            elided(rows::displayBaseMoney(display, rows::paymentGroupUsd(group)), nullptr, 13, 600);
        main->setObjectName(QStringLiteral("paymentMainAmount"));
        auto *breakdown =
            elided(rows::paymentGroupBreakdown(group), nullptr, 11, 400, module_kit::muted);
        breakdown->setObjectName(QStringLiteral("paymentBreakdown"));
        grid->addWidget(new TilloraTableCell(twoLines(main, breakdown, nullptr), co, table), r, 3);

        TilloraTableCell::Options centred;
        centred.alignment = Qt::AlignCenter;
        centred.color = co.color;
        grid->addWidget(new TilloraTableCell(statusPill(rows::paymentGroupStatus(group), nullptr),
                                             centred, table),
                        r, 4);
        grid->addWidget(new TilloraTableCell(approveControl(group, false, nullptr), centred, table),
                        r, 5);
        ++r;
    }
    scroller->setWidget(table);
    // Space for the horizontal scroll bar is added at widths where it can appear, so it does not
    // cover the last row. A table 400 px high with a 14 px bar gives 400 + 14 + 2 = 416 px.
    const int bar =
        width < kTableMinWidth ? scroller->horizontalScrollBar()->sizeHint().height() : 0;
    scroller->setFixedHeight(table->sizeHint().height() + bar + 2);
    return scroller;
}

// The narrow form of the same data, one card per group. Here a single tap opens the details, where
// the table asks for a double tap.
QWidget *CostumerPaymentsPage::mobileList(const QList<PaymentHistoryGroup> &groups, QWidget *parent)
{
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("paymentsCards"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    QPointer self(this);
    bool firstCard = true;
    for (const PaymentHistoryGroup &group : groups) {
        if (!firstCard) {
            QWidget *divider = module_kit::divider(list);
            column->addWidget(divider);
        }
        firstCard = false;
        const QJsonObject primary = group.primary();
        const QString number = rows::paymentNumberOf(primary);
        const QString name = rows::paymentCustomerName(primary, m_customers);
        auto *card = new TilloraTapFrame(
            [self, group] {
                if (self) detach(self->openPaymentDetailsPopup(group));
            },
            list);
        card->setObjectName(QStringLiteral("paymentCard"));
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(10, 10, 10, 10);
        line->setSpacing(10);
        line->addWidget(
            new TilloraInitialsAvatar(
                rows::paymentInitials(name), 36,
                rows::paymentCustomerAvatarUrl(primary, m_customers).value_or(QString()), card),
            0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Lets a text wrap but cuts it after two lines, so one long name or address cannot blow up
        // a card. With a line spacing of 14 px the limit is 30 px.
        const auto wrapped = [card](const QString &text, int px, int weight,
                                    const module_kit::KitColor &color) {
            auto *l = label(text, px, weight, color, card);
            l->setWordWrap(true);
            l->setMaximumHeight(l->fontMetrics().lineSpacing() * 2 + 2);
            return l;
        };
        auto *nameLabel = wrapped(name, 13, 600, module_kit::text);
        nameLabel->setObjectName(QStringLiteral("paymentCustomerName"));
        texts->addWidget(nameLabel);
        texts->addWidget(wrapped(rows::paymentCustomerCode(primary, number, m_customers), 11, 400,
                                 module_kit::muted));
        QStringList contact;
        const QString email = rows::paymentCustomerEmail(primary, m_customers);
        const QString phone = rows::paymentCustomerPhone(primary, m_customers);
        if (email != QStringLiteral("-")) contact << email;
        if (phone != QStringLiteral("-")) contact << phone;
        texts->addWidget(
            wrapped(contact.isEmpty() ? QStringLiteral("-") : contact.join(QStringLiteral("  ")),
                    11, 400, module_kit::muted));
        // The colour follows the same rule as statusPill(): "DRAFT" is orange and anything else
        // green. A change to one has to be made in the other to keep table and cards alike.
        const QString status = rows::paymentGroupStatus(group);
        texts->addWidget(
            wrapped(rows::paymentDateLabel(primary) + QStringLiteral(" - ") + status, 11, 600,
                    status == QStringLiteral("DRAFT") ? costumer_payments_ui::draftOrange
                                                      : costumer_payments_ui::approvedGreen));
        line->addLayout(texts, 1);
        auto *amounts = new QWidget(card);
        // The cap leaves the rest of the card to the texts, which have the stretch. Within it the
        // main amount is shortened with "..." and the breakdown wraps onto more lines.
        amounts->setMaximumWidth(132);
        auto *amountColumn = new QVBoxLayout(amounts);
        amountColumn->setContentsMargins(0, 0, 0, 0);
        amountColumn->setSpacing(2);
        auto *main =
            elided(rows::displayBaseMoney(display, rows::paymentGroupUsd(group)), amounts, 13, 600);
        main->setObjectName(QStringLiteral("paymentMainAmount"));
        main->setAlignment(Qt::AlignRight);
        amountColumn->addWidget(main);
        auto *breakdown =
            label(rows::paymentGroupBreakdown(group), 11, 400, module_kit::muted, amounts);
        breakdown->setWordWrap(true);
        breakdown->setAlignment(Qt::AlignRight);
        amountColumn->addWidget(breakdown);
        line->addWidget(amounts, 0, Qt::AlignTop);
        line->addWidget(approveControl(group, true, card), 0, Qt::AlignVCenter);
        column->addWidget(card);
    }
    return list;
}

} // namespace mirvanto
