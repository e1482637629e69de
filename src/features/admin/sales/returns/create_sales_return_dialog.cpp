/*
 * Runs the two steps of creating a sales return: picking an approved invoice, then choosing the
 * lines, quantities and refund account to post. The members hold the whole state; setters and
 * loads change it and call rebuild(), which draws a fresh page from it, with the presence of
 * m_invoice deciding the step. Text fields are the exception: they store their text without a
 * rebuild, so the field being typed in survives. The loads are coroutines that check after each
 * wait whether the dialog still exists, and the invoice and line loads also take a ticket so that
 * a late answer cannot replace a newer one. save() checks the state, posts it and turns the result
 * into a dialog code, which showCreateSalesReturnDialog() reduces to whether the caller should
 * read its list again.
 */
#include "features/admin/sales/returns/create_sales_return_dialog.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/returns/sales_return_texts.h"
#include "features/admin/sales/returns/sales_returns_api.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_table_cell.h"
#include "shared/ui/tillora_table_head.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_time_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// A line of the lines step: a press released on it (not on its check box or quantity input,
// which take their own presses) toggles the line.
class TapRow : public QWidget
{
public:
    // An empty callback makes the row inert: it shows no hand cursor and ignores presses. The
    // lines step uses this for lines that cannot be toggled.
    TapRow(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        if (m_onTap) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Anything but a left press on a row with a callback is ignored, so Qt passes it on to the
        // parent widget.
        event->setAccepted(bool(m_onTap) && event->button() == Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Dragging off the row before letting go cancels the tap, as with an ordinary button.
        if (!m_onTap || event->button() != Qt::LeftButton ||
            !rect().contains(event->position().toPoint()))
            return;
        // The callback runs inside this row's own event handler, so one that rebuilds the page
        // should put that off to the next turn of the event loop, as rebuildLines() does.
        m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A frameless scroll area over a column of rows without margins; the caller fills the column and
// then sets the holder as the area's widget.
struct ScrollingRows
{
    QScrollArea *scroll;
    // Has no parent until QScrollArea::setWidget() takes it over; from then on the scroll area
    // owns it.
    QWidget *list;
    QVBoxLayout *rows;
};

ScrollingRows scrollingRows(QWidget *page)
{
    auto *scroll = new QScrollArea(page);
    // Lets the column follow the width of the area, so word-wrapped labels in the rows wrap
    // instead of forcing a sideways scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    return {scroll, list, rows};
}

// Returns a reference to one static value shared by the whole process, so a day set through
// setTodayForTests() stays in force until it is set to none.
std::optional<QDate> &todayOverride()
{
    static std::optional<QDate> today;
    return today;
}

QDate today()
{
    return todayOverride().value_or(QDate::currentDate());
}

// Falls back to the id when the number is missing or blank: a row with id 57 and no invoice_no is
// titled INV-57. The list and the title of the lines step both use it, so an invoice reads the
// same in both.
QString invoiceNo(const QJsonObject &row)
{
    const QString no = lenient::toTrimmedString(row.value(QStringLiteral("invoice_no")));
    return no.isEmpty()
               ? QStringLiteral("INV-") + lenient::textForm(row.value(QStringLiteral("id")))
               : no;
}

QProgressBar *spinner(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    // An empty range of 0 to 0 puts a QProgressBar into its busy state, which shows movement
    // without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumSize(240, 6);
    return bar;
}

QLabel *muted(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    module_kit::themedSheet(l, [] {
        return QStringLiteral("color: %1;").arg(OperationsThemeColors::operationsMuted().name());
    });
    return l;
}

// Folds a flat id and name pair of an invoice row into one object. A null or absent id gives none,
// and save() then leaves the key out of the payload.
std::optional<QJsonObject> reference(const QJsonObject &row, const char *idKey, const char *nameKey)
{
    const QJsonValue id = row.value(QLatin1String(idKey));
    if (id.isNull() || id.isUndefined()) return std::nullopt;
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), row.value(QLatin1String(nameKey))}};
}

} // namespace

// Reaches two places: the day a dialog built afterwards starts on, and the return_date that save()
// sends.
void CreateSalesReturnDialog::setTodayForTests(std::optional<QDate> day)
{
    todayOverride() = day;
}

QString CreateSalesReturnDialog::accountCurrency(const QJsonObject &account)
{
    const QString c =
        lenient::textForm(lenient::firstPresent(account, {"currency", "currency_kind"}))
            .trimmed()
            .toUpper();
    return c;
}

// Trimmed and upper-cased in the same way as accountCurrency(), so the two codes can be compared
// directly.
QString CreateSalesReturnDialog::baseCurrency() const
{
    return TilloraCurrencyDisplay::of(this).baseCurrency.trimmed().toUpper();
}

// A blank account currency counts as the base one. With base USD, an account in " usd " needs no
// rate, one in EUR does, and with no account chosen the answer is false.
bool CreateSalesReturnDialog::refundNeedsRate() const
{
    if (!m_account) return false;
    const QString currency = accountCurrency(*m_account);
    return !currency.isEmpty() && currency != baseCurrency();
}

// Needs a readable id and a readable linked account. Only a literal false in is_active rules the
// account out: a missing or null value still qualifies.
bool CreateSalesReturnDialog::qualifies(const QJsonObject &account)
{
    return lenient::toInt64OrNull(account.value(QStringLiteral("id"))) &&
           lenient::toInt64OrNull(account.value(QStringLiteral("account"))) &&
           account.value(QStringLiteral("is_active")) != QJsonValue(false);
}

CreateSalesReturnDialog::CreateSalesReturnDialog(std::optional<QJsonObject> invoice,
                                                 QWidget *parent)
    : TilloraDialogShell(parent)
    , m_day(today())
{
    setObjectName(QStringLiteral("createSalesReturnDialog"));
    setDismissible(false); // a stray press outside must not throw away the picked lines
    setWindowTitle(QStringLiteral("Sales Return"));
    // Leaves 24 pixels free on each side until the caps are reached: a 1000 by 700 window gives a
    // card of at most 952 by 652, a 1920 by 1080 window one of 960 by 760.
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(960, window.width() - 48), std::min(760, window.height() - 48));
    });
    setFillWidth(true);
    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(16, 16, 16, 16);
    m_stack = new QStackedWidget(card());
    outer->addWidget(m_stack);
    // The steps scroll inside the card, which stands as tall as the window allows.
    const auto fitHeight = [this](const QSize &window) {
        // The 32 is the top and bottom margin of the outer layout, 16 each. A window 700 high
        // gives 652 - 32 = 620; a very low one stops at 240.
        m_stack->setMinimumHeight(std::max(240, std::min(760, window.height() - 48) - 32));
    };
    // Called once by hand for the present size, since the signal connected below only reports
    // later changes.
    fitHeight(hostSize());
    connect(this, &TilloraDialogShell::hostResized, this, fitHeight);
    // Puts a page in the stack before the loads start; each load then rebuilds it as its state
    // changes.
    rebuild();
    loadSupport();
    if (invoice) {
        // No list is requested when the dialog opens on a given invoice. With the flag cleared,
        // backToInvoices() sees an empty list that is not loading and fetches it then.
        m_loadingInvoices = false;
        pickInvoice(*invoice);
    } else {
        loadInvoices();
    }
}

CreateSalesReturnDialog::~CreateSalesReturnDialog() = default;

// Filters on each call. The index of the account combo box and the argument of setRefundAccount()
// both count in this filtered list, not in m_accounts.
QList<QJsonObject> CreateSalesReturnDialog::refundAccounts() const
{
    QList<QJsonObject> out;
    for (const QJsonObject &a : m_accounts) {
        if (qualifies(a)) out.push_back(a);
    }
    return out;
}

// Loads the refund accounts and then the current cash session. m_loadingSupport stays set until
// both have been answered, and the lines step shows a progress bar in place of the account row
// until then.
QCoro::Task<> CreateSalesReturnDialog::loadSupport()
{
    QPointer<CreateSalesReturnDialog> self(this);
    m_loadingSupport = true;
    rebuild();
    try {
        auto request = SalesReturnsApi::listRefundAccounts();
        const QList<QJsonObject> accounts = co_await request;
        // The dialog may have been destroyed during the wait, so no member is touched before this
        // check.
        if (!self) co_return;
        m_accounts = accounts;
        // An account already chosen is kept; otherwise the first qualifying one in the server's
        // order becomes the default.
        if (!m_account) {
            const QList<QJsonObject> offered = refundAccounts();
            if (!offered.isEmpty()) m_account = offered.first();
        }
    } catch (...) {
        if (!self) co_return;
        // A failure here shows no message. The account box is left empty and disabled, and save()
        // asks for a refund account if none was set.
        m_accounts.clear();
    }
    auto session = SalesReturnsApi::currentSession();
    const std::optional<QJsonObject> current = co_await session;
    if (!self) co_return;
    // May be none. The dialog remains usable then, but save() refuses to post without a session.
    m_session = current;
    m_loadingSupport = false;
    rebuild();
}

// Reads the approved invoices for the current day and search text. It may be called again while an
// earlier load is still running.
QCoro::Task<> CreateSalesReturnDialog::loadInvoices()
{
    QPointer<CreateSalesReturnDialog> self(this);
    // Taking a ticket makes earlier loads stale, so only the load started last may write its rows.
    const int ticket = m_invoiceLoads.next();
    m_loadingInvoices = true;
    rebuild();
    QList<QJsonObject> rows;
    try {
        auto request = SalesReturnsApi::listApprovedInvoices(m_day, m_search, QString());
        rows = co_await request;
    } catch (...) {
        // A failed request ends as an empty list, which the page shows with its no-invoices text.
        rows.clear();
    }
    // A stale load leaves m_loadingInvoices alone too, because the flag now belongs to the newer
    // load.
    if (!self || !m_invoiceLoads.isCurrent(ticket)) co_return;
    m_invoices = rows;
    m_loadingInvoices = false;
    rebuild();
}

// Moves to the lines step at once with what the list row holds, then fetches the full invoice for
// its lines. The row is taken by value because the coroutine outlives the call, and the list it
// came from may be replaced meanwhile.
QCoro::Task<> CreateSalesReturnDialog::pickInvoice(QJsonObject row)
{
    QPointer<CreateSalesReturnDialog> self(this);
    const int ticket = m_lineLoads.next();
    m_invoice = row;
    m_customer = reference(row, "customer", "customer_name");
    m_warehouse = reference(row, "warehouse", "warehouse_name");
    // Cleared before the request, so lines of an earlier invoice are never shown or saved under
    // this one.
    m_lines.clear();
    m_loadingLines = true;
    rebuild();
    try {
        auto request =
            SalesReturnsApi::getInvoice(lenient::toInt64(row.value(QStringLiteral("id"))));
        const QJsonObject invoice = co_await request;
        if (!self || !m_lineLoads.isCurrent(ticket)) co_return;
        const QJsonValue fx = invoice.value(QStringLiteral("fx_rate_used"));
        // The invoice's rate only fills a blank field; text the user typed while the lines were
        // loading is kept.
        if (m_fx.trimmed().isEmpty() && !fx.isNull() && !fx.isUndefined())
            m_fx = lenient::textForm(fx);
        m_lines = SalesReturnLine::fromInvoice(invoice);
    } catch (...) {
        // The same check as on success: an error from a load that was left behind must not raise a
        // message or clear the lines of the current one.
        if (!self || !m_lineLoads.isCurrent(ticket)) co_return;
        m_lines.clear();
        showTilloraError(this, QStringLiteral("Items load failed: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Request failed")));
    }
    // Reached only by the current load, whether it succeeded or failed, so the spinner ends in
    // both cases.
    m_loadingLines = false;
    rebuild();
}

void CreateSalesReturnDialog::backToInvoices()
{
    if (m_saving) return;
    // Makes a line load still on its way stale; its answer would otherwise fill m_lines after the
    // invoice was dropped.
    m_lineLoads.invalidate();
    m_invoice.reset();
    m_lines.clear();
    m_loadingLines = false;
    // True when the dialog was opened on a given invoice, or when the last list came back empty.
    // loadInvoices() rebuilds the page itself, hence the return.
    if (m_invoices.isEmpty() && !m_loadingInvoices) {
        loadInvoices();
        return;
    }
    rebuild();
}

// Changing the day also drops the picked invoice and its lines, so the dialog returns to the first
// step with a new list. An invalid date, or a change during a save, is ignored.
void CreateSalesReturnDialog::setInvoiceDay(QDate day)
{
    if (!day.isValid() || m_saving) return;
    m_day = day;
    m_lineLoads.invalidate();
    m_invoice.reset();
    m_lines.clear();
    loadInvoices();
}

// Only stores the text. The search runs on Enter or a button, through loadInvoices(), and storing
// it lets the rebuilt field show it again.
void CreateSalesReturnDialog::setSearchText(const QString &text)
{
    m_search = text;
}

// Rebuilds because the quantity field of a line is enabled only while the line is selected. The
// range check matters for taps that arrive a turn late, after the lines may have changed.
void CreateSalesReturnDialog::toggleLine(qsizetype index, bool on)
{
    if (m_saving || index < 0 || index >= m_lines.size()) return;
    m_lines[index].setSelected(on);
    rebuild();
}

// Updates the total label alone: a rebuild would replace the input the user is typing in and take
// the focus with it.
void CreateSalesReturnDialog::setLineQty(qsizetype index, const QString &text)
{
    if (index < 0 || index >= m_lines.size()) return;
    m_lines[index].qtyText = text;
    refreshTotal();
}

// The index counts in refundAccounts(). The rebuild is needed because the FX field appears or goes
// with the currency of the account.
void CreateSalesReturnDialog::setRefundAccount(qsizetype accountIndex)
{
    const QList<QJsonObject> offered = refundAccounts();
    if (accountIndex < 0 || accountIndex >= offered.size()) return;
    m_account = offered.at(accountIndex);
    rebuild();
}

void CreateSalesReturnDialog::setFxText(const QString &text)
{
    m_fx = text;
}

// Checks in order for an account, a session, a needed rate, quantities within the limit and at
// least one item, and stops with a warning at the first that fails. Nothing is posted and m_saving
// stays false until they pass.
QCoro::Task<> CreateSalesReturnDialog::save()
{
    if (!m_invoice || m_saving) co_return;
    if (!m_account) {
        showTilloraWarning(this, QStringLiteral("Select a refund account."));
        co_return;
    }
    if (!m_session) {
        showTilloraWarning(this, QStringLiteral("No open cash session was found."));
        co_return;
    }
    if (refundNeedsRate() && m_fx.trimmed().isEmpty()) {
        showTilloraWarning(this, QStringLiteral("FX rate is required for ") +
                                     accountCurrency(*m_account) + QStringLiteral(" refunds."));
        co_return;
    }
    const SalesReturnItems items = salesReturnItems(m_lines);
    // tooHigh is a position in m_lines, which gives the warning the name of the line at fault.
    if (items.tooHigh) {
        showTilloraWarning(this, m_lines.at(*items.tooHigh).name +
                                     QStringLiteral(": quantity is too high."));
        co_return;
    }
    if (items.items.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Select at least one item."));
        co_return;
    }
    QJsonObject payload;
    payload.insert(QStringLiteral("sale"), m_invoice->value(QStringLiteral("id")));
    if (m_customer)
        payload.insert(QStringLiteral("customer"), m_customer->value(QStringLiteral("id")));
    if (m_warehouse)
        payload.insert(QStringLiteral("warehouse"), m_warehouse->value(QStringLiteral("id")));
    payload.insert(QStringLiteral("refund_account"), m_account->value(QStringLiteral("id")));
    payload.insert(QStringLiteral("drawer_session"), m_session->value(QStringLiteral("id")));
    // A rate in the field is sent even when the account is in the base currency; the key is left
    // out only when the text is blank.
    if (!m_fx.trimmed().isEmpty()) payload.insert(QStringLiteral("fx_rate_used"), m_fx.trimmed());
    // The return is dated today, not on m_day, which is the day whose invoices were listed.
    payload.insert(QStringLiteral("return_date"), today().toString(QStringLiteral("yyyy-MM-dd")));
    payload.insert(QStringLiteral("reason"), QString());
    payload.insert(QStringLiteral("note"), QString());
    payload.insert(QStringLiteral("items"), items.items);

    QPointer<CreateSalesReturnDialog> self(this);
    // Set before the first wait, so a second call returns at the top. The rebuild then disables
    // the inputs and shows the button as loading.
    m_saving = true;
    rebuild();
    // C++ does not allow co_await inside a catch block. The error is kept here so that the
    // messages below can be awaited after the block has ended.
    std::exception_ptr error;
    try {
        auto request = SalesReturnsApi::createReturn(payload);
        m_createdId = co_await request;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (!error) {
        m_saving = false;
        accept();
        co_return;
    }
    bool unknown = false;
    // An exception_ptr can only be examined by throwing it again; this sorts the unknown outcome
    // from plain failures.
    try {
        std::rethrow_exception(error);
    } catch (const SalesReturnOutcomeUnknown &) {
        unknown = true;
    } catch (...) {
    }
    if (unknown) {
        // The return may exist: the dialog closes so the list is read again before any retry.
        auto telling = showError(
            QStringLiteral("The server may have created the return without saying which one. "
                           "The returns list is reloaded: check it before trying again."),
            QStringLiteral("Return may have been created"));
        // m_saving is still set while the message is open, so no second create can start behind
        // it.
        co_await telling;
        if (!self) co_return;
        m_saving = false;
        // The code 2 differs from Qt's Rejected (0) and Accepted (1), so the caller can tell that
        // the return may exist.
        done(kOutcomeUnknown);
        co_return;
    }
    auto showing = showError(SalesReturnTexts::createError(error));
    co_await showing;
    if (!self) co_return;
    // After a plain failure the dialog stays open with the picked lines, quantities and rate
    // intact; the rebuild enables them again for another try.
    m_saving = false;
    rebuild();
}

// Shows a message and finishes once it is closed, so save() can wait for it. The texts are taken
// by value to live in the coroutine for as long as the message is open.
QCoro::Task<> CreateSalesReturnDialog::showError(QString text, QString heading)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("returnNotCreatedDialog"));
    dialog->setWindowTitle(heading);
    auto *l = new QVBoxLayout(dialog);
    auto *title = new QLabel(heading, dialog);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    l->addWidget(title);
    // A long server message scrolls inside the fixed starting size instead of stretching the
    // dialog.
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    auto *message = new QLabel(text);
    message->setObjectName(QStringLiteral("returnNotCreatedText"));
    message->setWordWrap(true);
    // Lets the user select the error text with the mouse and copy it.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll->setWidget(message);
    l->addWidget(scroll, 1);
    auto *ok = new TilloraButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setOnPressed([dialog] { dialog->accept(); });
    l->addWidget(ok, 0, Qt::AlignRight);
    dialog->resize(420, 240);
    auto closing = awaitDialog(dialog);
    co_await closing;
}

// Draws the current step from the members. Any change that affects more than the total label has
// to end here to become visible.
void CreateSalesReturnDialog::rebuild()
{
    // A return being saved is not left by Escape.
    TilloraDialogShell::setBusy(m_saving);
    if (m_invoice)
        rebuildLines();
    else
        rebuildInvoices();
}

// Builds a complete new page for the first step and swaps it in at the end. The body is a spinner,
// a no-invoices text or the table, depending on the load flag and the list.
void CreateSalesReturnDialog::rebuildInvoices()
{
    QPointer<CreateSalesReturnDialog> self(this);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("createReturnInvoiceStep"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    auto *date =
        new TilloraDateTimeField(QStringLiteral("Invoice Date"), QStringLiteral("Select date"),
                                 QDateTime(m_day, QTime(0, 0)), page);
    date->setObjectName(QStringLiteral("createReturnDay"));
    date->setFieldEnabled(!m_saving);
    date->setMinimumWidth(170);
    date->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // setInvoiceDay() replaces the page this field sits on, so the call waits for the next turn of
    // the event loop, when the field has finished emitting. The pointer is checked again there
    // because the dialog may be gone by then.
    connect(date, &TilloraDateTimeField::dateTimeChanged, this, [self](const QDateTime &d) {
        if (self)
            QTimer::singleShot(0, self, [self, day = d.date()] {
                if (self) self->setInvoiceDay(day);
            });
    });
    bar->addWidget(date, 0, Qt::AlignBottom);
    auto *search = new QLineEdit(m_search, page);
    search->setObjectName(QStringLiteral("createReturnSearch"));
    search->setPlaceholderText(QStringLiteral("Invoice no"));
    styleTilloraInput(search);
    setTilloraInputLeadingIcon(search, QStringLiteral("search"));
    connect(search, &QLineEdit::textEdited, this, [this](const QString &t) { setSearchText(t); });
    connect(search, &QLineEdit::returnPressed, this, [this] { loadInvoices(); });
    bar->addWidget(search, 1);
    bar->addWidget(new TilloraIconButton(
        QStringLiteral("arrow_forward"), QStringLiteral("Search"), [this] { loadInvoices(); },
        page));
    bar->addWidget(new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { loadInvoices(); }, page));
    bar->addWidget(new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, page));
    col->addLayout(bar);

    if (m_loadingInvoices) {
        col->addStretch(1);
        col->addWidget(spinner(page), 0, Qt::AlignCenter);
        col->addStretch(1);
    } else if (m_invoices.isEmpty()) {
        auto *empty = muted(QStringLiteral("No invoices found for %1.")
                                .arg(m_day.toString(QStringLiteral("yyyy-MM-dd"))),
                            page);
        empty->setObjectName(QStringLiteral("createReturnNoInvoices"));
        empty->setAlignment(Qt::AlignCenter);
        col->addStretch(1);
        col->addWidget(empty);
        col->addStretch(1);
    } else {
        auto *head = new QHBoxLayout;
        head->setSpacing(0);
        TilloraTableHead::Options numeric;
        numeric.numeric = true;
        head->addWidget(new TilloraTableHead(QStringLiteral("Invoice"), page), 3);
        head->addWidget(new TilloraTableHead(QStringLiteral("Customer"), page), 4);
        head->addWidget(new TilloraTableHead(QStringLiteral("Date"), page), 2);
        head->addWidget(new TilloraTableHead(QStringLiteral("Total"), numeric, page), 2);
        // The arrow cell at the end of each row has no heading; this space stands in its place.
        head->addSpacing(32);
        col->addLayout(head);
        auto [scroll, list, ll] = scrollingRows(page);
        ll->setSpacing(0);
        const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
        for (const QJsonObject &row : m_invoices) {
            auto *line = new QWidget(list);
            line->setObjectName(QStringLiteral("createReturnInvoiceRow"));
            auto *rl = new QHBoxLayout(line);
            rl->setContentsMargins(0, 0, 0, 0);
            rl->setSpacing(0);
            TilloraTableCell::Options tap;
            // Holds its own copy of the row, because m_invoices can be replaced while the page is
            // still up. Each cell of the line gets the same tap, so the whole width of the row
            // picks the invoice.
            tap.onTap = [self, row] {
                if (self && !self->m_saving) self->pickInvoice(row);
            };
            const QString customer = lenient::toString(row.value(QStringLiteral("customer_name")));
            // Takes the first date present in this order. Only the first ten characters are shown
            // later, so 2025-03-04T10:15:00 reads 2025-03-04.
            const QString day = lenient::toTrimmedString(
                lenient::firstPresent(row, {"issue_date", "sale_date", "invoice_date"}));
            rl->addWidget(new TilloraTableCell(invoiceNo(row), tap, line), 3);
            rl->addWidget(new TilloraTableCell(customer.isEmpty() ? QStringLiteral("-") : customer,
                                               tap, line),
                          4);
            // The day in the theme's muted colour, read again on a theme change.
            auto *dayText = new QLabel(day.isEmpty() ? QStringLiteral("-") : day.left(10));
            dayText->setObjectName(QStringLiteral("cellText"));
            // Keeps QLabel from reading server text as rich text.
            dayText->setTextFormat(Qt::PlainText);
            const auto paintDay = [dayText] {
                QPalette pal = dayText->palette();
                pal.setColor(QPalette::WindowText, OperationsThemeColors::operationsMuted());
                dayText->setPalette(pal);
            };
            paintDay();
            followTheme(dayText, paintDay);
            rl->addWidget(new TilloraTableCell(dayText, tap, line), 2);
            TilloraTableCell::Options right = tap;
            right.alignment = Qt::AlignRight | Qt::AlignVCenter;
            rl->addWidget(
                new TilloraTableCell(
                    display.moneyFromBase(
                        TilloraAmount(row.value(QStringLiteral("grand_total_usd"))), true),
                    right, line),
                2);
            rl->addWidget(new TilloraTableCell(QStringLiteral("›"), tap, line));
            ll->addWidget(line);
        }
        ll->addStretch(1);
        scroll->setWidget(list);
        col->addWidget(scroll, 1);
    }
    // The old page goes only after the new one is complete, and by deleteLater(), since the
    // rebuild may have been started from a handler of a widget on that very page.
    if (m_invoicePage) {
        m_stack->removeWidget(m_invoicePage);
        m_invoicePage->deleteLater();
    }
    m_invoicePage = page;
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    // Only the lines step has a total. Clearing the pointer makes refreshTotal() do nothing while
    // this step is shown.
    m_total = nullptr;
}

// Builds the second step; m_invoice must be set, as the title reads it without a check. The
// header, the account row, the lines and the footer each take their enabled state from m_saving,
// so a rebuild at the start and end of a save locks and unlocks them.
void CreateSalesReturnDialog::rebuildLines()
{
    QPointer<CreateSalesReturnDialog> self(this);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("createReturnLinesStep"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);

    auto *header = new QHBoxLayout;
    // While saving, the button gets an empty callback, so the invoice cannot be left before the
    // server has answered.
    auto *back = new TilloraIconButton(
        QStringLiteral("arrow_back"), QStringLiteral("Back"),
        m_saving ? std::function<void()>() : [this] { backToInvoices(); }, page);
    back->setObjectName(QStringLiteral("createReturnBack"));
    header->addWidget(back);
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(invoiceNo(*m_invoice), page);
    title->setObjectName(QStringLiteral("createReturnInvoiceTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    titles->addWidget(title);
    titles->addWidget(
        muted(m_customer ? lenient::toString(m_customer->value(QStringLiteral("name"))) : QString(),
              page));
    header->addLayout(titles, 1);
    header->addWidget(new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"),
        m_saving ? std::function<void()>() : [this] { reject(); }, page));
    col->addLayout(header);

    if (m_loadingSupport) {
        auto *bar = spinner(page);
        // Lifts the 240 pixel limit set by spinner(), so this bar spans the page.
        bar->setMaximumWidth(QWIDGETSIZE_MAX);
        col->addWidget(bar);
    } else {
        auto *accountRow = new QHBoxLayout;
        accountRow->addWidget(new QLabel(QStringLiteral("Account"), page));
        auto *accounts = new QComboBox(page);
        accounts->setObjectName(QStringLiteral("createReturnAccount"));
        const QList<QJsonObject> offered = refundAccounts();
        // Stays -1 when the chosen account is not among the offered ones, which leaves the box
        // without a selection. Accounts are matched by id.
        int current = -1;
        for (qsizetype i = 0; i < offered.size(); ++i) {
            const QJsonObject &a = offered.at(i);
            accounts->addItem(lenient::toString(a.value(QStringLiteral("name"))) +
                              QStringLiteral(" (") + accountCurrency(a) + QLatin1Char(')'));
            if (m_account && lenient::toInt64(a.value(QStringLiteral("id"))) ==
                                 lenient::toInt64(m_account->value(QStringLiteral("id"))))
                current = int(i);
        }
        accounts->setCurrentIndex(current);
        accounts->setEnabled(!offered.isEmpty() && !m_saving);
        // The activated signal comes only from a choice by the user, so setCurrentIndex() above
        // cannot trigger it. The change is put off a turn because it rebuilds the page holding
        // this box.
        connect(accounts, &QComboBox::activated, this, [self](int index) {
            if (self)
                QTimer::singleShot(0, self, [self, index] {
                    if (self) self->setRefundAccount(index);
                });
        });
        accountRow->addWidget(accounts, 1);
        // The field is shown only when a rate is needed; m_fx keeps its text while the field is
        // hidden.
        if (refundNeedsRate()) {
            accountRow->addWidget(new QLabel(QStringLiteral("FX"), page));
            auto *fx = new QLineEdit(m_fx, page);
            fx->setObjectName(QStringLiteral("createReturnFx"));
            fx->setEnabled(!m_saving);
            connect(fx, &QLineEdit::textEdited, this, [this](const QString &t) { setFxText(t); });
            accountRow->addWidget(fx);
        }
        col->addLayout(accountRow);
    }

    if (m_loadingLines) {
        col->addStretch(1);
        col->addWidget(spinner(page), 0, Qt::AlignCenter);
        col->addStretch(1);
    } else {
        auto *head = new QHBoxLayout;
        head->setSpacing(0);
        // Room for the check box column, which has no heading; the 120 further on does the same
        // for the quantity inputs, which are 110 wide.
        head->addSpacing(32);
        TilloraTableHead::Options numeric;
        numeric.numeric = true;
        head->addWidget(new TilloraTableHead(QStringLiteral("Item"), page), 5);
        head->addWidget(new TilloraTableHead(QStringLiteral("Rem."), numeric, page), 2);
        head->addWidget(new TilloraTableHead(QStringLiteral("Price"), numeric, page), 2);
        head->addSpacing(120);
        col->addLayout(head);
        auto [scroll, list, ll] = scrollingRows(page);
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const SalesReturnLine &line = m_lines.at(i);
            std::function<void()> tap;
            // A line with nothing left to return cannot be selected, but one that is already
            // selected can still be cleared.
            if (!m_saving && (line.returnable() || line.selected))
                tap = [self, i] {
                    if (self)
                        QTimer::singleShot(0, self, [self, i] {
                            // Everything is checked again when the delayed call runs: by then a
                            // save may have begun or the lines may have changed. The new state is
                            // the opposite of the one held at that moment, not of the one drawn.
                            if (self && !self->isSaving() && i < self->lines().size())
                                self->toggleLine(i, !self->lines().at(i).selected);
                        });
                };
            auto *row = new TapRow(std::move(tap), list);
            row->setObjectName(QStringLiteral("createReturnLine"));
            auto *rl = new QHBoxLayout(row);
            rl->setContentsMargins(0, 4, 0, 4);
            auto *check = new QCheckBox(row);
            check->setObjectName(QStringLiteral("createReturnLineCheck"));
            check->setChecked(line.selected);
            check->setEnabled(!m_saving && (line.returnable() || line.selected));
            // The clicked signal reports user presses only, so setChecked() above does not call
            // back. It carries the new state, which is passed on as it is.
            connect(check, &QCheckBox::clicked, this, [self, i](bool on) {
                if (self)
                    QTimer::singleShot(0, self, [self, i, on] {
                        if (self) self->toggleLine(i, on);
                    });
            });
            rl->addWidget(check);
            // The name and its detail wrap: on a narrow dialog the quantities keep their
            // columns beside them.
            auto *names = new QVBoxLayout;
            auto *name = new QLabel(line.name, row);
            name->setWordWrap(true);
            names->addWidget(name);
            QLabel *detail = muted(
                line.lineType + QStringLiteral(" | Sold ") + SalesReturnLine::formatQty(line.sold) +
                    QStringLiteral(" | Returned ") + SalesReturnLine::formatQty(line.returned) +
                    (line.returnable() ? QString() : QStringLiteral(" | nothing left to return")),
                row);
            detail->setWordWrap(true);
            names->addWidget(detail);
            rl->addLayout(names, 5);
            auto *rem = new QLabel(SalesReturnLine::formatQty(line.remaining), row);
            rem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            rl->addWidget(rem, 2);
            // Decides both the amount and the code next to it, so the two must switch together:
            // the base price with the base code, or the other price with the line's own currency.
            const bool inBase = line.inBaseCurrency(baseCurrency());
            auto *price =
                muted(SalesReturnLine::formatQty(inBase ? line.unitPriceUsd : line.unitPriceSlsh) +
                          QLatin1Char(' ') + (inBase ? baseCurrency() : line.unitCurrency),
                      row);
            price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            rl->addWidget(price, 2);
            auto *qty = new QLineEdit(line.qtyText, row);
            qty->setObjectName(QStringLiteral("createReturnLineQty"));
            qty->setPlaceholderText(QStringLiteral("Qty"));
            qty->setAlignment(Qt::AlignRight);
            qty->setFixedWidth(110);
            // The text of an unselected line remains visible but cannot be edited until the line
            // is selected.
            qty->setEnabled(line.selected && !m_saving);
            // Called directly, unlike the check box: setLineQty() does not rebuild, so this input
            // is not replaced while it is emitting.
            connect(qty, &QLineEdit::textEdited, this,
                    [this, i](const QString &t) { setLineQty(i, t); });
            rl->addWidget(qty);
            ll->addWidget(row);
        }
        ll->addStretch(1);
        scroll->setWidget(list);
        col->addWidget(scroll, 1);
    }

    auto *footer = new QHBoxLayout;
    m_total = new QLabel(page);
    m_total->setObjectName(QStringLiteral("createReturnTotal"));
    m_total->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    footer->addWidget(m_total, 1);
    auto *create = new TilloraButton(QStringLiteral("Create"), page);
    create->setObjectName(QStringLiteral("createReturnButton"));
    create->setIconName(QStringLiteral("check"));
    create->setLoading(m_saving);
    // No callback is attached during a save; save() also refuses a second run by itself.
    if (!m_saving)
        create->setOnPressed([self] {
            if (self) self->save();
        });
    footer->addWidget(create);
    col->addLayout(footer);

    if (m_linesPage) {
        m_stack->removeWidget(m_linesPage);
        m_linesPage->deleteLater();
    }
    m_linesPage = page;
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    // The total label was just created empty, so it has to be filled on every rebuild.
    refreshTotal();
}

// Sums the lines through totalUsd() and shows the result by way of the currency display in force,
// so the label can be in another currency than the sum.
void CreateSalesReturnDialog::refreshTotal()
{
    if (!m_total) return;
    m_total->setText(QStringLiteral("Total: ") +
                     TilloraCurrencyDisplay::of(this).moneyFromBase(totalUsd(), true));
}

// Opens the dialog, waits for its result code and reports success over the calling widget.
QCoro::Task<bool> showCreateSalesReturnDialog(QWidget *context, std::optional<QJsonObject> invoice)
{
    // The calling widget can be destroyed while the dialog is open, so it is checked before the
    // success message uses it.
    QPointer<QWidget> host(context);
    auto *dialog = new CreateSalesReturnDialog(std::move(invoice), context);
    auto closing = awaitDialog(dialog);
    const int code = co_await closing;
    // Code 1 gives the message and true, code 2 gives true without the message, and a plain close,
    // code 0, gives false.
    const bool created = code == QDialog::Accepted;
    if (created && host) showTilloraSuccess(host, QStringLiteral("Sales return created."));
    // An unknown outcome also asks the caller to read its list again.
    co_return created || code == CreateSalesReturnDialog::kOutcomeUnknown;
}

} // namespace mirvanto
