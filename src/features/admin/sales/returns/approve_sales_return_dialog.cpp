/*
 * Shows one sales return in a modal dialog and lets the user approve it. The constructor draws the
 * card and queues load(), which fetches the return into m_detail; approve() sends the approval
 * and, after a timeout, fetches the return again to learn the outcome. The card is not updated in
 * place: a step changes m_detail, m_loading, m_approving or m_error and calls rebuild(), which
 * discards the widgets and makes new ones. While m_approving is set, reject() refuses to close the
 * dialog. Both coroutines check a QPointer after waiting, as the dialog may be gone.
 */
#include "features/admin/sales/returns/approve_sales_return_dialog.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/returns/sales_return_approval.h"
#include "features/admin/sales/returns/sales_return_texts.h"
#include "features/admin/sales/returns/sales_returns_api.h"
#include "features/admin/sales/returns/sales_returns_palette.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Picks one value among the keys and falls back to `none` when its trimmed text is empty, so a
// value of blanks shows the fallback too.
QString textOr(const QJsonObject &o, std::initializer_list<const char *> keys, const QString &none)
{
    const QString text = lenient::textForm(lenient::firstPresent(o, keys)).trimmed();
    return text.isEmpty() ? none : text;
}

} // namespace

ApproveSalesReturnDialog::ApproveSalesReturnDialog(qint64 returnId, QWidget *parent)
    : QDialog(parent)
    , m_returnId(returnId)
{
    setObjectName(QStringLiteral("approveSalesReturnDialog"));
    setWindowTitle(QStringLiteral("Approve Sales Return"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("approveSalesReturnCard"));
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(0, 0, 0, 12);
    outer->addWidget(m_card);
    module_kit::themedSheet(m_card, [] {
        return QStringLiteral("#approveSalesReturnCard { background: %1; }")
            .arg(OperationsThemeColors::operationsSurface().name());
    });
    resize(640, 600);
    setMaximumSize(860, 720);
    // The rows are built in the theme's colours: again after a switch.
    followTheme(this, [this] { rebuild(); });
    rebuild();
    QPointer<ApproveSalesReturnDialog> self(this);
    // Loading waits for the event loop, so it starts after the constructor has finished. With
    // `this` as the context object the timer does not fire once the dialog is destroyed.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

// Empty means that no return has been loaded, which differs from a loaded return with a blank
// status: that one reads as DRAFT. The result is upper-cased, so comparisons with "APPROVED" work
// for any case the server sends.
QString ApproveSalesReturnDialog::status() const
{
    if (!m_detail) return QString();
    const QString s = lenient::textForm(m_detail->value(QStringLiteral("status"))).trimmed();
    return s.isEmpty() ? QStringLiteral("DRAFT") : s.toUpper();
}

// Escape and the window's close button also end up here in a QDialog, so the dialog stays open
// until the approval has an answer. accept() does not pass through this check.
void ApproveSalesReturnDialog::reject()
{
    if (m_approving) return;
    QDialog::reject();
}

// The currency display is looked up from the parent widget, and from the dialog itself only when
// it has no parent.
QString ApproveSalesReturnDialog::baseMoney(const QJsonValue &value) const
{
    return TilloraCurrencyDisplay::of(parentWidget() ? parentWidget() : this)
        .moneyFromBase(lenient::toDecimalStrippingCommas(value), true);
}

// After a failure m_detail stays empty: the card then shows placeholders, and approve() returns at
// once because there is nothing to approve.
QCoro::Task<> ApproveSalesReturnDialog::load()
{
    QPointer<ApproveSalesReturnDialog> self(this);
    m_loading = true;
    rebuild();
    try {
        auto request = SalesReturnsApi::getReturn(m_returnId);
        const QJsonObject ret = co_await request;
        if (!self) co_return;
        m_detail = ret;
    } catch (...) {
        // The handler needs its own check, since a failure may also arrive after the dialog is
        // destroyed.
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Load failed: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Request failed")));
    }
    m_loading = false;
    rebuild();
}

QCoro::Task<> ApproveSalesReturnDialog::approve()
{
    // These conditions hold even if the button is pressed twice: without a loaded return, during a
    // running approval or once approved, no request goes out.
    if (!m_detail || m_approving || status() == QStringLiteral("APPROVED")) co_return;
    QPointer<ApproveSalesReturnDialog> self(this);
    m_approving = true;
    // The message of an earlier attempt is removed before the redraw, so that the new attempt does
    // not run under an old error.
    m_error.clear();
    rebuild();
    auto request = SalesReturnApproval::approve(SalesReturnTexts::id(*m_detail));
    const SalesReturnApproval::Result result = co_await request;
    if (!self) co_return;
    if (result.outcome == SalesReturnApproval::Outcome::Approved) {
        showTilloraSuccess(this, QStringLiteral("Sales return approved."));
        // Set before accept(), because closing emits signals whose receivers may run at once and
        // look at the result.
        m_approved = true;
        m_approving = false;
        accept();
        co_return;
    }
    if (result.outcome == SalesReturnApproval::Outcome::TimedOut) {
        // The request may still have gone through: read what the server holds now.
        std::optional<QJsonObject> fresh;
        // A failed reload is not reported here; it leaves `fresh` empty, and the message below is
        // chosen by that.
        try {
            auto reload = SalesReturnsApi::getReturn(m_returnId);
            fresh = co_await reload;
        } catch (...) {
        }
        if (!self) co_return;
        m_approving = false;
        // Must come before the status check, as status() reads m_detail. If the reload failed, the
        // earlier details stay on the card.
        if (fresh) m_detail = fresh;
        // The approval did go through although its answer was late, so this ends like the direct
        // success above.
        if (fresh && status() == QStringLiteral("APPROVED")) {
            showTilloraSuccess(this, QStringLiteral("Sales return approved."));
            m_approved = true;
            accept();
            co_return;
        }
        // With a reload that still says "draft", the text ends in "The return now reads DRAFT."
        // The dialog stays open in either case, and the button works again because m_approving is
        // already cleared.
        m_error = fresh ? QStringLiteral("The server did not answer the approval in time, so its "
                                         "outcome is unknown. The return now reads %1.")
                              .arg(status())
                        : QStringLiteral("The server did not answer the approval in time, and the "
                                         "return could not be reloaded. Check its status before "
                                         "approving again.");
        rebuild();
        showTilloraWarning(this, m_error);
        co_return;
    }
    // A plain failure keeps the details as loaded and allows another try. The reason stays on the
    // card in the error box, while the toast shows it with a prefix.
    m_approving = false;
    m_error = SalesReturnTexts::approvalError(result.error);
    rebuild();
    showTilloraError(this, QStringLiteral("Approve failed: ") + m_error);
}

// Draws the whole card from the current members, so it has to be called after each change to them.
// Pointers to widgets of an earlier run, m_approveButton included, must not be kept across a call.
void ApproveSalesReturnDialog::rebuild()
{
    while (QLayoutItem *item = m_cardLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() matters because a rebuild can start inside the press handler of a
            // button on this card, which must outlive that call. Hiding it first keeps the old
            // widgets from showing beside the new ones.
            w->hide();
            w->deleteLater();
        }
        // The layout item is no longer owned by the layout after takeAt(); stretches have no
        // widget and need only this.
        delete item;
    }
    if (m_loading) {
        auto *bar = new QProgressBar(m_card);
        bar->setObjectName(QStringLiteral("approveSalesReturnProgress"));
        // An equal minimum and maximum of 0 turns the bar into a busy indicator without a
        // percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumHeight(6);
        m_cardLayout->addStretch(1);
        m_cardLayout->addWidget(bar);
        m_cardLayout->addStretch(1);
        // During loading the card holds the bar alone, without the Close and Approve buttons.
        return;
    }
    // Without a loaded return an empty object stands in, so the rows below fall back to their
    // placeholders and the status pill shows "-".
    const QJsonObject d = m_detail.value_or(QJsonObject());
    const QString st = m_detail ? status() : QStringLiteral("-");

    auto *header = new QWidget(m_card);
    header->setObjectName(QStringLiteral("approveSalesReturnHeader"));
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    // The header's colour is worked out once here, which is why a theme switch needs a new
    // rebuild().
    pal.setColor(QPalette::Window, st == QStringLiteral("APPROVED")
                                       ? sales_returns_palette::approvedHeader()
                                       : sales_returns_palette::pendingHeader());
    header->setPalette(pal);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(18, 14, 18, 14);
    auto *title = new QLabel(QStringLiteral("Approve Sales Return"), header);
    module_kit::themedSheet(title, [] {
        return QStringLiteral("color: %1; font-weight: 700; font-size: 16px;")
            .arg(sales_returns_palette::onHeader().name());
    });
    hl->addWidget(title, 1);
    auto *pill = new QLabel(st, header);
    pill->setObjectName(QStringLiteral("approveSalesReturnStatus"));
    module_kit::themedSheet(pill, [] {
        return QStringLiteral("color: %1; font-weight: 600;")
            .arg(sales_returns_palette::onHeader().name());
    });
    hl->addWidget(pill);
    m_cardLayout->addWidget(header);

    auto *scroll = new QScrollArea(m_card);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *grid = new QVBoxLayout(body);
    grid->setContentsMargins(18, 12, 18, 8);
    grid->setSpacing(6);
    // Adds a row with a fixed-width label and a wrapping value. `name` becomes the object name of
    // the value label, by which that one value can be found.
    auto addRow = [&](const QString &label, const QString &value, const char *name) {
        auto *line = new QWidget(body);
        auto *ll = new QHBoxLayout(line);
        ll->setContentsMargins(0, 0, 0, 0);
        auto *l = new QLabel(label, line);
        l->setStyleSheet(QStringLiteral("font-weight: 700;"));
        l->setFixedWidth(140);
        auto *v = new QLabel(value, line);
        v->setObjectName(QLatin1String(name));
        v->setWordWrap(true);
        ll->addWidget(l);
        ll->addWidget(v, 1);
        grid->addWidget(line);
    };
    const QString no = textOr(d, {"return_no"}, QString());
    // A return without a number is shown by its id, for example "RET#57" for id 57, and as a bare
    // "RET#" when nothing is loaded.
    addRow(QStringLiteral("Return No"),
           !no.isEmpty() ? no
           : m_detail    ? QStringLiteral("RET#%1").arg(SalesReturnTexts::id(d))
                         : QStringLiteral("RET#"),
           "approveReturnNo");
    addRow(QStringLiteral("Sale Invoice"), textOr(d, {"sale_invoice_no"}, QStringLiteral("-")),
           "approveReturnInvoice");
    addRow(QStringLiteral("Customer"), textOr(d, {"customer_name"}, QStringLiteral("-")),
           "approveReturnCustomer");
    addRow(QStringLiteral("Date"), textOr(d, {"return_date"}, QStringLiteral("-")),
           "approveReturnDate");
    addRow(QStringLiteral("Reason"), textOr(d, {"reason"}, QStringLiteral("-")),
           "approveReturnReason");
    addRow(QStringLiteral("Refund Account"),
           textOr(d, {"refund_account_name", "refund_bucket_name"}, QStringLiteral("No refund")),
           "approveReturnAccount");
    auto *itemsTitle = new QLabel(QStringLiteral("Items"), body);
    itemsTitle->setStyleSheet(QStringLiteral("font-weight: 700; margin-top: 8px;"));
    grid->addWidget(itemsTitle);
    // A missing or non-array "items" reads as an empty array and simply gives no boxes.
    for (const QJsonObject &item : lenient::objectsOf(d.value(QStringLiteral("items")).toArray())) {
        auto *box = new QFrame(body);
        box->setObjectName(QStringLiteral("approveReturnItem"));
        module_kit::themedSheet(box, [] {
            return QStringLiteral(
                       "#approveReturnItem { border: 1px solid %1; border-radius: 6px; }")
                .arg(OperationsThemeColors::operationsBorder().name());
        });
        auto *bl = new QHBoxLayout(box);
        bl->setContentsMargins(10, 6, 10, 6);
        bl->addWidget(
            new QLabel(textOr(item, {"product_name", "service_item_name"}, QStringLiteral("Item")),
                       box),
            1);
        bl->addWidget(
            new QLabel(QStringLiteral("Qty: ") + textOr(item, {"qty"}, QStringLiteral("-")), box));
        auto *total = new QLabel(baseMoney(item.value(QStringLiteral("line_total_usd"))), box);
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        total->setMinimumWidth(110);
        bl->addWidget(total);
        grid->addWidget(box);
    }
    auto *divider = new QFrame(body);
    divider->setFixedHeight(1);
    module_kit::themedSheet(divider, [] {
        return QStringLiteral("background: %1;")
            .arg(OperationsThemeColors::operationsBorder().name());
    });
    grid->addWidget(divider);
    addRow(QStringLiteral("Total Return"), baseMoney(d.value(QStringLiteral("total_amount_usd"))),
           "approveReturnTotal");
    // Unlike the total above, this amount does not go through baseMoney(): it is shown as sent,
    // with two decimals and no conversion.
    addRow(QStringLiteral("Refund Native"),
           lenient::toDecimalStrippingCommas(d.value(QStringLiteral("total_refund_native")))
               .groupedFixed(2),
           "approveReturnNative");
    if (!m_error.isEmpty()) {
        auto *box = new QLabel(m_error, body);
        box->setObjectName(QStringLiteral("approveReturnError"));
        box->setWordWrap(true);
        module_kit::themedSheet(box, [] {
            return QStringLiteral("color: %1; background: %2; padding: 8px;"
                                  "border: 1px solid %3; border-radius: 6px;")
                .arg(sales_returns_palette::errorText().name().toUpper(),
                     sales_returns_palette::errorFill().name().toUpper(),
                     sales_returns_palette::errorBorder().name().toUpper());
        });
        grid->addWidget(box);
    }
    grid->addStretch(1);
    scroll->setWidget(body);
    // The stretch factor gives the spare height to the scroll area, so long returns scroll while
    // the header and footer stay in view.
    m_cardLayout->addWidget(scroll, 1);

    auto *footer = new QWidget(m_card);
    auto *fl = new QHBoxLayout(footer);
    fl->setContentsMargins(18, 4, 18, 0);
    QPointer<ApproveSalesReturnDialog> self(this);
    auto *close = new TilloraButton(QStringLiteral("Close"), footer);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setVariant(TilloraButtonVariant::outline);
    // During an approval the button gets no handler, in step with reject(), which would refuse
    // anyway. The rebuild() after the answer makes a new button with the handler.
    if (!m_approving)
        close->setOnPressed([self] {
            if (self) self->reject();
        });
    fl->addWidget(close);
    fl->addStretch(1);
    m_approveButton = new TilloraButton(
        m_approving ? QStringLiteral("Approving...") : QStringLiteral("Approve Return"), footer);
    m_approveButton->setObjectName(QStringLiteral("approveButton"));
    m_approveButton->setIconName(QStringLiteral("verified"));
    m_approveButton->setLoading(m_approving);
    // An approved return keeps the button visible but without an action. The handler starts
    // approve() and drops the task, since the coroutine carries on by itself.
    if (!m_approving && st != QStringLiteral("APPROVED"))
        m_approveButton->setOnPressed([self] {
            if (self) self->approve();
        });
    fl->addWidget(m_approveButton);
    m_cardLayout->addWidget(footer);
}

} // namespace mirvanto
