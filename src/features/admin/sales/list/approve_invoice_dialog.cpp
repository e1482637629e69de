/*
 * Shows one sale for approval and sends the approval request. The constructor builds the frame and
 * puts load() on the event loop; load() fills m_detail, and approve() sends the request under a
 * time limit and either accepts the dialog, reports the failure or, after a time-out, asks the
 * server for the sale again. State lives in m_loading, m_approving, m_detail and m_notice. The
 * card is a pure picture of these: rebuild() throws its content away and builds it anew, so the
 * fields have to be set before it is called.
 */
#include "features/admin/sales/list/approve_invoice_dialog.h"

#include "core/network/error_message.h"
#include "core/network/limited_wait.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/list/sales_list_api.h"
#include "features/admin/sales/list/sales_list_palette.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// One value for all dialogs in the process. It stays in force until setApprovalLimitForTests() is
// called again, with no value to return to kApprovalLimitMs.
std::optional<int> &limitOverride()
{
    static std::optional<int> ms;
    return ms;
}

QLabel *rowLabel(const QString &text, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(f);
    return label;
}

} // namespace

ApproveInvoiceDialog::ApproveInvoiceDialog(qint64 saleId, QWidget *parent)
    : QDialog(parent)
    , m_saleId(saleId)
{
    setObjectName(QStringLiteral("approveInvoiceDialog"));
    setWindowTitle(QStringLiteral("Approve Invoice"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("approveInvoiceCard"));
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(0, 0, 0, 12);
    scroll->setWidget(m_card);
    module_kit::themedSheet(m_card, [] {
        return QStringLiteral("#approveInvoiceCard { background: %1; }")
            .arg(OperationsThemeColors::operationsSurface().name());
    });
    // Measured once: m_narrow and the size are not worked out again when the window is resized
    // later. Without a parent a window of 1200 by 800 is assumed, which gives the wide layout at
    // 520.
    const int windowWidth = parent && parent->window() ? parent->window()->width() : 1200;
    m_narrow = windowWidth < 700;
    // Never taller than the window: the rows scroll instead.
    const int windowHeight = parent && parent->window() ? parent->window()->height() : 800;
    setMaximumHeight(windowHeight);
    resize(dialogWidth(windowWidth), std::min(520, windowHeight));
    // The rows are built in the theme's colours: again after a switch.
    followTheme(this, [this] { rebuild(); });
    // m_loading starts out true, so this first build shows the progress bar.
    rebuild();
    QPointer<ApproveInvoiceDialog> self(this);
    // The request starts once control is back in the event loop, after the constructor has
    // returned. The task load() returns is dropped; a QCoro coroutine runs on without it.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

// A width of 699 fills the window, 700 gives 620 and 1000 gives 520. The constructor picks the
// narrow layout by the same 700, so the two limits have to change together.
int ApproveInvoiceDialog::dialogWidth(int windowWidth)
{
    if (windowWidth < 700) return windowWidth;
    if (windowWidth < 1000) return 620;
    return 520;
}

void ApproveInvoiceDialog::setApprovalLimitForTests(std::optional<int> ms)
{
    limitOverride() = ms;
}

// Asked for after the sale has arrived, not when the request is sent, so a currency scope that
// finished loading in the meantime still counts.
QString ApproveInvoiceDialog::businessBase() const
{
    const TilloraCurrencyDisplayData data = TilloraCurrencyDisplay::of(parentWidget());
    return data.loaded ? data.baseCurrencyLabel() : QString();
}

QString ApproveInvoiceDialog::caption(const QString &label, const QString &currency)
{
    return currency.isEmpty() ? label : label + QStringLiteral(" (") + currency + QLatin1Char(')');
}

QString ApproveInvoiceDialog::notice() const
{
    return m_notice;
}

// QDialog sends Escape and the window's close button through reject() as well, so this one test
// holds the dialog open for them too. accept() does not pass here.
void ApproveInvoiceDialog::reject()
{
    if (m_approving) return;
    QDialog::reject();
}

QCoro::Task<> ApproveInvoiceDialog::load()
{
    // Becomes null if the dialog is destroyed while the request is under way; the members may not
    // be touched after the wait until it has been tested.
    QPointer<ApproveInvoiceDialog> self(this);
    m_loading = true;
    rebuild();
    try {
        auto request = SalesListApi::getSale(m_saleId);
        const QJsonObject sale = co_await request;
        if (!self) co_return;
        m_detail = ApproveInvoiceDetail::fromJson(sale, businessBase());
    } catch (...) {
        if (!self) co_return;
        // m_detail is left as it was: after a failed first load it is empty and the card reads "No
        // data".
        showTilloraError(this, QStringLiteral("Load failed: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Unknown error.")));
    }
    // Cleared before the rebuild, which would otherwise show the progress bar again.
    m_loading = false;
    rebuild();
}

// Without a loaded sale, with an approval already running or with a status other than "DRAFT" it
// ends without a request. m_approving is set before the first wait, so a second press during the
// request stops at that test.
QCoro::Task<> ApproveInvoiceDialog::approve()
{
    if (!m_detail || m_approving || !m_detail->isDraft()) co_return;
    QPointer<ApproveInvoiceDialog> self(this);
    m_approving = true;
    // The notice of an earlier time-out no longer applies to the new attempt.
    m_notice.clear();
    rebuild();

    auto request = SalesListApi::approveSale(m_detail->saleId);
    // There is no try block here: a failed request is read from the outcome and the error of the
    // wait.
    auto waiting =
        LimitedWait::within(std::move(request), limitOverride().value_or(kApprovalLimitMs));
    const LimitedWait wait = co_await waiting;
    if (!self) co_return;

    if (wait.outcome == LimitedWait::Outcome::Done) {
        showTilloraSuccess(this, QStringLiteral("Invoice approved."));
        // Set before accept(), so that whoever reacts to the dialog's closing already reads
        // approved() as true.
        m_approved = true;
        m_approving = false;
        accept();
        co_return;
    }
    if (wait.outcome == LimitedWait::Outcome::TimedOut) {
        // m_approving stays true during the reload: until the real status is known, the dialog can
        // neither be closed nor send a second approval.
        co_await reloadAfterUnknownOutcome();
        co_return;
    }
    // What is left is a failed request. With the flag cleared the rebuild gives both buttons their
    // handlers back, and the kept m_detail allows another try.
    m_approving = false;
    rebuild();
    showTilloraError(this, QStringLiteral("Approve failed: ") +
                               tilloraErrorMessage(wait.error, QStringLiteral("Unknown error.")));
}

// Settles an approval whose answer never came by reading the sale again. An "APPROVED" status
// closes the dialog like a normal success; another status is shown with a notice; a failed reload
// keeps the old figures and says that the status is unknown.
QCoro::Task<> ApproveInvoiceDialog::reloadAfterUnknownOutcome()
{
    QPointer<ApproveInvoiceDialog> self(this);
    std::optional<ApproveInvoiceDetail> fresh;
    try {
        auto request = SalesListApi::getSale(m_saleId);
        const QJsonObject sale = co_await request;
        fresh = ApproveInvoiceDetail::fromJson(sale, businessBase());
    } catch (...) {
    }
    if (!self) co_return;
    m_approving = false;
    // Compared without regard to case or outer blanks, unlike isDraft(), which takes the status as
    // it came.
    if (fresh && fresh->status.trimmed().toUpper() == QStringLiteral("APPROVED")) {
        m_detail = fresh;
        showTilloraSuccess(this, QStringLiteral("Invoice approved."));
        m_approved = true;
        accept();
        co_return;
    }
    if (fresh) {
        // The fresh status also decides the button: still "DRAFT", the invoice can be approved
        // again; otherwise Approve gets no handler.
        m_detail = fresh;
        m_notice = QStringLiteral("The server did not answer the approval in time, so its outcome "
                                  "is unknown. The invoice now reads %1.")
                       .arg(fresh->status.isEmpty() ? QStringLiteral("DRAFT") : fresh->status);
    } else {
        m_notice = QStringLiteral("The server did not answer the approval in time, and the "
                                  "invoice could not be reloaded. Check its status before "
                                  "approving again.");
    }
    rebuild();
    showTilloraWarning(this, m_notice);
}

// Empties the card and builds it from the current fields. It also runs inside the Approve button's
// own press, through approve(), which is why the old widgets go by deleteLater() and not by
// delete: the pressed button is still in use.
void ApproveInvoiceDialog::rebuild()
{
    while (QLayoutItem *item = m_cardLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, since the deletion waits for the event loop and the old rows would
            // show along with the new ones until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it does not delete its widget, and
        // the stretch at the end has no widget at all.
        delete item;
    }
    // Loading comes first, even when an earlier sale is still held.
    if (m_loading || !m_detail) {
        auto *holder = new QWidget(m_card);
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(24, 48, 24, 48);
        if (m_loading) {
            auto *bar = new QProgressBar(holder);
            bar->setObjectName(QStringLiteral("approveInvoiceProgress"));
            // An equal minimum and maximum of 0 make Qt show a busy bar without a percentage.
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setMaximumHeight(6);
            l->addWidget(bar);
        } else {
            auto *empty = new QLabel(QStringLiteral("No data"), holder);
            empty->setObjectName(QStringLiteral("approveInvoiceEmpty"));
            empty->setAlignment(Qt::AlignCenter);
            l->addWidget(empty);
        }
        m_cardLayout->addWidget(holder);
        return;
    }
    const ApproveInvoiceDetail &d = *m_detail;
    const bool compact = TilloraCurrencyDisplay::of(parentWidget()).compact;
    const QString cur = d.baseCurrency;

    auto *header = new QWidget(m_card);
    header->setObjectName(QStringLiteral("approveInvoiceHeader"));
    // A plain child widget does not paint its palette's window colour unless this is set; the
    // state colour would be missing.
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, d.headerColor());
    header->setPalette(pal);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(18, 14, 18, 14);
    // The header's texts stand on its state colour, the same in every theme.
    header->setStyleSheet(
        QStringLiteral("#approveInvoiceTitle { color: %1; font-weight: 700; font-size: 16px; }"
                       "#approveInvoicePill { color: %1; font-weight: 600; border: 1px solid %1;"
                       "border-radius: 10px; padding: 2px 10px; }")
            .arg(sales_list_palette::onHeader().name()));
    auto *title = new QLabel(QStringLiteral("Approve Invoice"), header);
    title->setObjectName(QStringLiteral("approveInvoiceTitle"));
    hl->addWidget(title, 1);
    auto *pill = new QLabel(d.headerLabel(), header);
    pill->setObjectName(QStringLiteral("approveInvoicePill"));
    hl->addWidget(pill);
    m_cardLayout->addWidget(header);

    auto *rows = new QWidget(m_card);
    rows->setObjectName(QStringLiteral("approveInvoiceRows"));
    module_kit::themedSheet(rows, [] {
        return QStringLiteral("QLabel { color: %1; }"
                              "#approveInvoiceDivider { background: %2; }"
                              "#approveInvoiceNotice { color: %3; padding: 8px;"
                              "border: 1px solid %4; border-radius: 6px; }")
            .arg(OperationsThemeColors::operationsText().name(),
                 OperationsThemeColors::operationsBorder().name(),
                 sales_list_palette::noticeText().name(),
                 sales_list_palette::noticeBorder().name());
    });
    auto *grid = new QVBoxLayout(rows);
    grid->setContentsMargins(18, 12, 18, 4);
    grid->setSpacing(6);
    // Adds one label and value line; `name` becomes the object name of the value. Bold marks the
    // total and the balance.
    auto addRow = [&](const QString &label, const QString &value, bool bold, const char *name) {
        auto *line = new QWidget(rows);
        auto *ll = new QHBoxLayout(line);
        ll->setContentsMargins(0, 0, 0, 0);
        auto *l = rowLabel(label, bold, line);
        QLabel *v = nullptr;
        if (m_narrow) {
            // Up to two lines, the second ending in an ellipsis when the value is longer.
            auto *wrapped = new TilloraLabel(value, TilloraTextStyle{}, {}, line);
            wrapped->setFont(l->font());
            wrapped->setWordWrap(true);
            wrapped->setMaxLines(2);
            v = wrapped;
        } else {
            v = rowLabel(value, bold, line);
        }
        v->setObjectName(QLatin1String(name));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (m_narrow) {
            // Narrow rows share the width 4 to 5, while wide ones fix the label at 150 so that the
            // values start at the same place in every row.
            ll->addWidget(l, 4);
            ll->addWidget(v, 5);
        } else {
            // One line: a value longer than the card is cut with an ellipsis, whole in its
            // tool tip.
            l->setFixedWidth(150);
            module_kit::elide(v);
            ll->addWidget(l);
            ll->addWidget(v, 1);
        }
        grid->addWidget(line);
    };
    auto addDivider = [&] {
        auto *line = new QFrame(rows);
        line->setObjectName(QStringLiteral("approveInvoiceDivider"));
        line->setFixedHeight(1);
        grid->addWidget(line);
    };
    addRow(QStringLiteral("Customer"), d.customerName.value_or(QStringLiteral("-")), false,
           "approveCustomer");
    // A sale without a number is named by its id: 42 gives "INV#42".
    addRow(QStringLiteral("Invoice #"),
           d.invoiceNo.value_or(QStringLiteral("INV#%1").arg(d.saleId)), false, "approveInvoiceNo");
    addRow(QStringLiteral("Date"), d.issueDate.value_or(QStringLiteral("-")), false, "approveDate");
    addRow(QStringLiteral("Due"), d.dueDate.value_or(QStringLiteral("-")), false, "approveDue");
    addDivider();
    // From here on the amounts are base figures, so the captions name the base currency even if
    // the sale was made in another.
    addRow(caption(QStringLiteral("Subtotal"), cur),
           ApproveInvoiceDetail::amountText(d.baseSubtotal(), compact), false, "approveSubtotal");
    addRow(caption(QStringLiteral("Tax"), cur),
           ApproveInvoiceDetail::amountText(d.baseTax(), compact), false, "approveTax");
    addRow(caption(QStringLiteral("Discount"), cur),
           ApproveInvoiceDetail::amountText(d.baseDiscount(), compact), false, "approveDiscount");
    grid->addSpacing(6);
    addRow(caption(QStringLiteral("Total"), cur),
           ApproveInvoiceDetail::amountText(d.baseGrandTotal(), compact), true, "approveTotal");
    addDivider();
    addRow(caption(QStringLiteral("Paid"), cur),
           ApproveInvoiceDetail::amountText(d.paid(), compact), false, "approvePaid");
    addRow(caption(QStringLiteral("Balance"), cur),
           ApproveInvoiceDetail::amountText(d.balance(), compact), true, "approveBalance");
    // Filled by a timed-out approval; otherwise the row is left out.
    if (!m_notice.isEmpty()) {
        auto *note = new QLabel(m_notice, rows);
        note->setObjectName(QStringLiteral("approveInvoiceNotice"));
        note->setWordWrap(true);
        grid->addWidget(note);
    }
    addDivider();
    m_cardLayout->addWidget(rows);

    auto *buttons = new QWidget(m_card);
    // The casts give both branches one type, which the conditional operator needs.
    QBoxLayout *bl = m_narrow ? static_cast<QBoxLayout *>(new QVBoxLayout(buttons))
                              : static_cast<QBoxLayout *>(new QHBoxLayout(buttons));
    bl->setContentsMargins(18, 4, 18, 0);
    QPointer<ApproveInvoiceDialog> self(this);
    m_approveButton = new TilloraButton(
        m_approving ? QStringLiteral("Approving...") : QStringLiteral("Approve"), buttons);
    m_approveButton->setObjectName(QStringLiteral("approveButton"));
    m_approveButton->setIconName(QStringLiteral("verified"));
    // The handler follows the state at build time, so a change of status or of m_approving takes
    // effect with the next rebuild.
    if (d.isDraft() && !m_approving)
        m_approveButton->setOnPressed([self] {
            if (self) self->approve();
        });
    else
        m_approveButton->setOnPressed({});
    m_cancelButton = new TilloraButton(QStringLiteral("Cancel"), buttons);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setVariant(TilloraButtonVariant::outline);
    m_cancelButton->setIconName(QStringLiteral("close"));
    // Without a handler during the approval, in step with the test in reject().
    if (!m_approving)
        m_cancelButton->setOnPressed([self] {
            if (self) self->reject();
        });
    else
        m_cancelButton->setOnPressed({});
    // Stacked, Approve stands on top; side by side, it stands at the right with Cancel at the
    // left.
    if (m_narrow) {
        m_approveButton->setExpanded(true);
        m_cancelButton->setExpanded(true);
        bl->addWidget(m_approveButton);
        bl->addWidget(m_cancelButton);
    } else {
        bl->addWidget(m_cancelButton);
        bl->addStretch(1);
        bl->addWidget(m_approveButton);
    }
    m_cardLayout->addWidget(buttons);
    // Takes up spare height, so that the rows stay at the top of a tall card.
    m_cardLayout->addStretch(1);
}

} // namespace mirvanto
