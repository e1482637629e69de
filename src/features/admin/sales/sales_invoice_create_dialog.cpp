/*
 * Runs the dialog that starts a sale invoice: warehouse, customer, dates, account and note under
 * the number the invoice is expected to take. showSalesInvoiceCreateDialog opens it on cached
 * defaults, and the constructor then starts two coroutines that renew the defaults and the number
 * while the user can already edit. The setters keep the choices in members, which refreshView
 * turns into what the fields show. createInvoice reads the same members, asks the server for a
 * draft and falls back to an offline record when the network fails. After a wait, the coroutines
 * check that the dialog still exists before touching it.
 */
#include "features/admin/sales/sales_invoice_create_dialog.h"

#include "features/admin/sales/list/sales_list_figures.h"

#include "core/money/decimal.h"
#include "core/network/http_failure.h"
#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/customer_payments/add_new_costumer_dialog.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sales_link.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_header_pickers.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_async_search_picker.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_field.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// The first key that is neither missing nor null wins, even if its text is empty: {"name": "",
// "full_name": "Ann"} gives the empty name, not "Ann".
QString firstPresentText(const QJsonObject &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull()) return lenient::toString(v);
    }
    return {};
}

// Takes a whole visible character, so a letter with a combining accent or a character outside the
// basic plane is not cut in half. An empty word has no further boundary and gives an empty text.
QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const int end = finder.toNextBoundary();
    return end > 0 ? word.left(end) : word.left(1);
}

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Needs a non-null pointer, since rethrowing a null one is undefined. Handlers are tried in order,
// so the types that carry a message of their own stand before std::exception.
QString createErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        // The server's own words, but never a page it or a proxy sent.
        const QJsonValue body = failure.body();
        // A reply body that is text, an object or an array is shown as the server sent it; any
        // other body falls back to the failure's message.
        if (failure.hasResponse() && (body.isString() || body.isObject() || body.isArray()))
            return failure.rawText();
        return failure.message();
    } catch (const UserFacingError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// A lost connection counts as well as a timeout: in both cases no reply says whether the server
// acted on the request. createInvoice excludes requests that were not sent with a separate test.
bool isTimeout(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return failure.kind() == HttpFailure::Kind::Timeout ||
               failure.kind() == HttpFailure::Kind::Connection;
    } catch (...) {
        return false;
    }
}

} // namespace

// A JSON number is cut toward zero, so 7.9 gives 7, while text must be a whole number once
// trimmed: " 12 " gives 12 and "12.5" gives none. Booleans, null and objects give none.
std::optional<qint64> SalesInvoiceCreateDialog::toInt(const QJsonValue &value)
{
    if (value.isDouble()) return qint64(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<qint64> SalesInvoiceCreateDialog::businessIdOf(const std::optional<QJsonObject> &row)
{
    if (!row) return std::nullopt;
    QJsonValue business = row->value(QStringLiteral("business"));
    // The row may hold the business as a bare id or as a nested object: {"business": 5} and
    // {"business": {"id": 5}} both give 5.
    if (business.isObject()) business = business.toObject().value(QStringLiteral("id"));
    return lenient::toInt64OrNull(business);
}

QString SalesInvoiceCreateDialog::customerLabel(const QJsonObject &customer)
{
    const QString label =
        firstPresentText(customer, {"name", "full_name", "customer_name"}).trimmed();
    return label.isEmpty() ? QStringLiteral("Customer") : label;
}

QString SalesInvoiceCreateDialog::customerSubtitle(const QJsonObject &customer)
{
    QStringList parts = {
        lenient::toString(customer.value(QStringLiteral("phone"))).trimmed(),
        lenient::toString(customer.value(QStringLiteral("email"))).trimmed(),
        firstPresentText(customer, {"code", "customer_code", "customerCode"}).trimmed()};
    // Drops the blank parts before joining, so a customer with only an email gets no stray
    // separators.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("  |  "));
}

QString SalesInvoiceCreateDialog::customerInitials(const QJsonObject &customer)
{
    // Works on the label, not the raw name, so a customer without a name gets "C" from "Customer".
    // "Ann Marie Lee" gives "AL", the first and last words, and "Ann" gives "A".
    const QStringList words = customerLabel(customer).split(
        QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    QString out = firstGrapheme(words.first());
    if (words.size() >= 2) out += firstGrapheme(words.last());
    return out.toUpper();
}

// Upper-cased, and empty when there is no account or it states no currency. The fallback is the
// caller's: the base currency for display, m_currency for the invoice itself.
QString SalesInvoiceCreateDialog::accountCurrency(const std::optional<QJsonObject> &account)
{
    if (!account) return {};
    return firstPresentText(*account, {"currency_kind", "bucket_currency", "currency"}).toUpper();
}

QString SalesInvoiceCreateDialog::accountDisplayName(const QJsonObject &account)
{
    const QString name = lenient::toString(account.value(QStringLiteral("name"))).trimmed();
    if (!name.isEmpty()) return name;
    const QString id = lenient::toString(account.value(QStringLiteral("id")));
    return QStringLiteral("Account #") + (id.isEmpty() ? QStringLiteral("-") : id);
}

// Not static like the other row texts, because the currency to show comes from the display scope
// around this dialog.
QString SalesInvoiceCreateDialog::customerTrailing(const QJsonObject &customer) const
{
    QJsonValue v;
    for (const char *key : {"balance_usd", "balance_calc_usd", "account_balance_usd", "balance"}) {
        v = customer.value(QLatin1String(key));
        // The first balance present decides, even when it is zero: with "balance_usd" 0 and
        // "balance" 50 nothing is shown.
        if (!v.isUndefined() && !v.isNull()) break;
    }
    const Decimal amount = lenient::toDecimalStrippingCommas(v);
    // Only a balance above zero is shown; zero and negative ones leave the row's end empty.
    if (!amount.isPositive()) return {};
    return SalesListFigures::withKeptBase(TilloraCurrencyDisplay::of(this))
        .moneyFromBase(amount, true);
}

SalesInvoiceCreateDialog::SalesInvoiceCreateDialog(QWidget *context,
                                                   SalesInvoiceCreateDefaults defaults)
    : TilloraDialogShell(context)
{
    setObjectName(QStringLiteral("salesInvoiceCreateDialog"));
    setCardRadius(16);
    m_editorForm = defaults.editorForm;
    // The flag is captured by value, so the function does not depend on the dialog. In a window of
    // 1000 by 800 the editor form may take 952 by 720 and the plain one 608 by 752. Below a height
    // of 480 the margin of 48 is the tighter limit for the editor form.
    setMaximumCardSize([editorForm = m_editorForm](const QSize &window) {
        if (editorForm)
            return QSize(qMin(960, window.width() - 48),
                         qMin(int(window.height() * 0.9), window.height() - 48));
        return QSize(qMin(608, window.width() - 48), window.height() - 48);
    });
    m_warehouse = defaults.warehouse;
    m_warehouseCount = defaults.warehouseCount;
    m_accounts = defaults.accounts;
    // An empty default does not overwrite the currency the member already has; the same holds for
    // the next line.
    if (!defaults.baseCurrency.isEmpty()) m_baseCurrency = defaults.baseCurrency;
    if (!defaults.currency.isEmpty()) m_currency = defaults.currency;
    m_account = defaults.account;
    m_nextInvoiceNumber = defaults.nextInvoiceNumber;
    m_issueDate = QDate::currentDate();
    // Both dates start on the same day, so the rule that the due date is not before the issue date
    // holds from the start; setIssueDate keeps it when the issue date moves.
    m_dueDate = m_issueDate;

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(12);
    const bool editorForm = defaults.editorForm;
    if (editorForm) {
        auto *head = new QHBoxLayout;
        auto *title = new TilloraLabel(QStringLiteral("Create Sale Invoice"),
                                       AppTextStyles::title(), TilloraLabel::onSurface(), card());
        title->setObjectName(QStringLiteral("salesCreateTitle"));
        head->addWidget(title, 1);
        m_close = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
        m_close->setObjectName(QStringLiteral("salesCreateClose"));
        head->addWidget(m_close, 0, Qt::AlignTop);
        column->addLayout(head);
        column->addWidget(
            new TilloraLabel(QStringLiteral("Choose the invoice header before adding items."),
                             AppTextStyles::body(), TilloraLabel::onSurfaceVariant(), card()));
    }
    column->addWidget(
        new TilloraLabel(editorForm ? QStringLiteral("Invoice No") : QStringLiteral("Next invoice"),
                         AppTextStyles::caption(), TilloraLabel::onSurfaceVariant(), card()));
    TilloraTextStyle big = AppTextStyles::display();
    big.weight = 700;
    m_number = new TilloraLabel(QString(), big, TilloraLabel::onSurface(), card());
    m_number->setObjectName(QStringLiteral("salesCreateNumber"));
    // One line: a long number is cut with an ellipsis, whole in the tool tip.
    m_number->setMaxLines(1);
    // Ignoring the label's preferred width keeps a long number from widening the card, which is
    // what leaves the ellipsis something to do.
    m_number->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_number);
    column->addWidget(new TilloraDivider(Qt::Horizontal, 0, card()));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    TilloraSelectField::Options select;
    // One options object serves the three select fields; only its label changes between them, so a
    // setting made here reaches all three.
    select.showArrow = false;
    select.label = QStringLiteral("Warehouse");
    m_warehouseField = new TilloraSelectField(select, card());
    m_warehouseField->setObjectName(QStringLiteral("salesCreateWarehouse"));
    m_warehouseField->setOnTap([this] { pickWarehouse(); });
    select.label = QStringLiteral("Customer");
    m_customerField = new TilloraSelectField(select, card());
    m_customerField->setObjectName(QStringLiteral("salesCreateCustomer"));
    m_customerField->setOnTap([this] { pickCustomer(); });
    m_addCustomer = new TilloraButton(QStringLiteral("Add"), card());
    m_addCustomer->setObjectName(QStringLiteral("salesCreateAddCustomer"));
    m_addCustomer->setVariant(TilloraButtonVariant::ghost);
    m_addCustomer->setToolTip(QStringLiteral("Add Customer"));
    m_addCustomer->setOnPressed([this] { addCustomer(); });
    // The field and its button share one box so that layoutFields moves them as a single grid
    // cell.
    auto *customerBox = new QWidget(card());
    auto *customerRow = new QHBoxLayout(customerBox);
    customerRow->setContentsMargins(0, 0, 0, 0);
    customerRow->addWidget(m_customerField, 1);
    customerRow->addWidget(m_addCustomer, 0, Qt::AlignBottom);
    m_issueField = new TilloraDateField(QStringLiteral("Issue Date"), QStringLiteral("Select date"),
                                        m_issueDate, card());
    m_issueField->setObjectName(QStringLiteral("salesCreateIssueDate"));
    connect(m_issueField, &TilloraDateField::dateChanged, this,
            [this](const QDate &d) { setIssueDate(d); });
    m_dueField = new TilloraDateField(QStringLiteral("Due Date"), QStringLiteral("Select date"),
                                      m_dueDate, card());
    m_dueField->setObjectName(QStringLiteral("salesCreateDueDate"));
    // Starts the due date's range at the issue date; setIssueDate moves this bound along.
    m_dueField->setFirstDate(m_issueDate);
    connect(m_dueField, &TilloraDateField::dateChanged, this,
            [this](const QDate &d) { setDueDate(d); });
    select.label = QStringLiteral("Default Account");
    m_accountField = new TilloraSelectField(select, card());
    m_accountField->setObjectName(QStringLiteral("salesCreateAccount"));
    m_accountField->setOnTap([this] { pickAccount(); });

    // The order here is the order on screen. In two columns the rows are warehouse and customer,
    // the two dates, then the account; with the warehouse hidden, the customer moves into the
    // first cell.
    m_fields = {m_warehouseField, customerBox, m_issueField, m_dueField, m_accountField};
    m_grid = grid;
    // The fields and the note scroll when the window is too short for them; the card shows
    // through behind them.
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 2, 0, 2);
    contentColumn->setSpacing(12);
    contentColumn->addLayout(grid);

    TilloraTextField::Options noteOptions;
    noteOptions.label = QStringLiteral("Invoice Notes");
    noteOptions.hint = QStringLiteral("Optional note...");
    noteOptions.minLines = 1;
    noteOptions.maxLines = 3;
    m_note = new TilloraTextField(noteOptions, card());
    m_note->setObjectName(QStringLiteral("salesCreateNote"));
    contentColumn->addWidget(m_note);
    contentColumn->addStretch(1);
    auto *scroll = new TilloraFitScrollArea(content, card());
    scroll->setObjectName(QStringLiteral("salesCreateContent"));
    column->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new TilloraButton(
        editorForm ? QStringLiteral("Back") : QStringLiteral("Cancel"), [this] { reject(); },
        TilloraButtonVariant::primary, editorForm ? QStringLiteral("arrow_back") : QString(),
        card());
    m_cancel->setObjectName(QStringLiteral("salesCreateCancel"));
    m_cancel->setVariant(editorForm ? TilloraButtonVariant::outline : TilloraButtonVariant::ghost);
    m_create = new TilloraButton(
        editorForm ? QStringLiteral("Create Invoice") : QStringLiteral("Create"),
        [this] { createInvoice(); }, TilloraButtonVariant::primary,
        editorForm ? QStringLiteral("check") : QString(), card());
    m_create->setObjectName(QStringLiteral("salesCreateSubmit"));
    setEnterButton(m_create);
    actions->addWidget(m_cancel);
    actions->addWidget(m_create);
    column->addLayout(actions);

    // The object can outlive its closing for a while, so a pointer check alone does not tell that
    // the dialog was dismissed; createInvoice reads this flag after its server calls.
    connect(this, &QDialog::finished, this, [this] { m_closed = true; });
    connect(this, &TilloraDialogShell::hostResized, this, [this] { layoutFields(); });
    // Must follow the building of the fields and the buttons, since it writes to them. The first
    // call also places the fields, because m_warehouseShown holds no value yet and so differs from
    // either answer.
    refreshView();
    // A QCoro task starts at once and goes on after its handle is dropped, so this load and the
    // number's run side by side without holding up the dialog.
    refreshDefaults();
    // The number shown is the server's next one now, not the one kept since the last sync:
    // another invoice may have taken that.
    loadNextInvoiceNumber(std::nullopt);
}

// An offline number outranks everything, then a running request, then the known number. "Auto"
// means that none is known.
QString SalesInvoiceCreateDialog::headerNumberText() const
{
    if (m_offlineNumber) return *m_offlineNumber;
    if (m_loadingNumber) return QStringLiteral("Loading...");
    if (!m_nextInvoiceNumber || m_nextInvoiceNumber->trimmed().isEmpty())
        return QStringLiteral("Auto");
    return *m_nextInvoiceNumber;
}

// Redraws everything that depends on the members, so it can be called after any change, in any
// order. The two date fields keep their own values and are only enabled or disabled here.
void SalesInvoiceCreateDialog::refreshView()
{
    m_number->setPlainText(headerNumberText());
    m_number->setToolTip(headerNumberText());
    const QString warehouseName =
        m_warehouse ? lenient::toString(m_warehouse->value(QStringLiteral("name"))).trimmed()
                    : QString();
    m_warehouseField->setValue(
        warehouseName.isEmpty() ? QStringLiteral("Select Warehouse") : warehouseName, !m_warehouse);
    // The warehouse field is hidden only when one is chosen and there is no second to switch to.
    // With a count of 1 but none chosen it stays, because createInvoice refuses to go on without a
    // warehouse.
    const bool showWarehouse = !(m_warehouse && m_warehouseCount < 2);
    // Lays the grid out again only when the visibility changes, not on each refresh.
    if (m_warehouseShown != showWarehouse) {
        m_warehouseShown = showWarehouse;
        m_warehouseField->setVisible(showWarehouse);
        layoutFields();
    }
    m_customerField->setValue(
        m_customer ? customerLabel(*m_customer) : QStringLiteral("Walk-in Customer"), !m_customer);
    if (!m_account) {
        m_accountField->setValue(QStringLiteral("Select Account"), true);
    } else {
        QString ccy = accountCurrency(m_account);
        // An account without a currency is shown with the base currency, as in the account picker:
        // "Cash" becomes "Cash (USD)" when the base is USD.
        if (ccy.isEmpty()) ccy = m_baseCurrency;
        m_accountField->setValue(ccy.isEmpty()
                                     ? accountDisplayName(*m_account)
                                     : accountDisplayName(*m_account) + QStringLiteral(" (") + ccy +
                                           QStringLiteral(")"));
    }
    const bool enabled = !m_creating;
    m_warehouseField->setFieldEnabled(enabled);
    m_customerField->setFieldEnabled(enabled);
    m_accountField->setFieldEnabled(enabled);
    m_issueField->setFieldEnabled(enabled);
    m_dueField->setFieldEnabled(enabled);
    m_note->setEnabled(enabled);
    m_addCustomer->setEnabled(enabled);
    m_cancel->setEnabled(enabled);
    // The close button is built only for the editor form.
    if (m_close) m_close->setEnabled(enabled);
    m_create->setEnabled(enabled);
    m_create->setLoading(m_creating);
}

// Takes all fields out of the grid and puts the shown ones back, so it can run again after a
// resize or when the warehouse field appears or goes.
void SalesInvoiceCreateDialog::layoutFields()
{
    for (QWidget *field : std::as_const(m_fields))
        m_grid->removeWidget(field);
    // Two columns from 520 wide (the editor's own form: from 720), else one.
    const int available = qMin(m_editorForm ? 912 : 560, hostSize().width() - 96);
    // The 96 taken off above is the 48 kept free in the window plus the card's two side margins of
    // 24. A plain form in a window 1000 wide has 560 and gets two columns; at 600 it has 504 and
    // gets one.
    const int columns = available < (m_editorForm ? 720 : 520) ? 1 : 2;
    // Adds the side margins back: 560 gives 608 and 912 gives 960, the same widest cards that the
    // constructor allows.
    card()->setMinimumWidth(qMax(0, available) + 48);
    int index = 0;
    for (QWidget *field : std::as_const(m_fields)) {
        // The index does not advance for the hidden warehouse, so the fields after it close the
        // gap. Before the first refresh the field counts as shown.
        if (field == m_warehouseField && !m_warehouseShown.value_or(true)) continue;
        m_grid->addWidget(field, index / columns, index % columns);
        ++index;
    }
    // Two columns share the room equally, whatever their fields would like.
    m_grid->setColumnStretch(0, 1);
    // With one column the second gets no stretch, otherwise the empty column would keep half the
    // width.
    m_grid->setColumnStretch(1, columns == 2 ? 1 : 0);
}

void SalesInvoiceCreateDialog::setCreating(bool creating)
{
    m_creating = creating;
    // While the create runs the dialog stays: it cannot be dismissed.
    TilloraDialogShell::setBusy(creating);
    refreshView();
}

// Cancel, the close button and Escape all arrive here, so this one test keeps the dialog open
// while a create runs.
void SalesInvoiceCreateDialog::reject()
{
    if (m_creating) return;
    TilloraDialogShell::reject();
}

// Changes only the choice and its display; pickWarehouse asks for the new number itself.
void SalesInvoiceCreateDialog::setWarehouse(const std::optional<QJsonObject> &warehouse)
{
    m_warehouse = warehouse;
    refreshView();
}
void SalesInvoiceCreateDialog::setCustomer(const std::optional<QJsonObject> &customer)
{
    m_customer = customer;
    refreshView();
}
void SalesInvoiceCreateDialog::setAccount(const QJsonObject &account)
{
    m_account = account;
    // From here on refreshDefaults leaves the account and its currency alone, so defaults that
    // arrive late do not undo the user's choice.
    m_accountTouched = true;
    const QString ccy = accountCurrency(account);
    // An account without a currency leaves the previous one in place, and invoiceCurrency then
    // falls back to it.
    if (!ccy.isEmpty()) m_currency = ccy;
    refreshView();
}
void SalesInvoiceCreateDialog::setIssueDate(const QDate &date)
{
    m_issueDate = date;
    // Pulls the due date along only when it would fall before the issue date. With an invoice due
    // on the 12th, moving the issue date to the 15th makes it due on the 15th, while moving it to
    // the 11th changes nothing.
    if (m_dueDate < date) {
        m_dueDate = date;
        m_dueField->setValue(date);
    }
    // Raised after the value above, so the field does not hold a date below its own first date in
    // between.
    m_dueField->setFirstDate(date);
}
void SalesInvoiceCreateDialog::setDueDate(const QDate &date)
{
    m_dueDate = date;
}

std::optional<qint64> SalesInvoiceCreateDialog::cachedBusinessId() const
{
    return businessIdOf(SalesOfflineStore::loadBusinessSettings());
}

// Tries the sources from near to far: the chosen warehouse, the stored settings, then the server.
// Only the last one waits, but callers must still check that the dialog exists when this returns.
// The result may be none.
QCoro::Task<std::optional<qint64>> SalesInvoiceCreateDialog::businessId()
{
    if (auto id = businessIdOf(m_warehouse)) co_return id;
    if (auto id = cachedBusinessId()) co_return id;
    co_return co_await SalesServiceApi::currentBusinessId();
}

// Used for both the server draft and the offline record, so the two state the same currency.
QString SalesInvoiceCreateDialog::invoiceCurrency() const
{
    const QString ccy = accountCurrency(m_account);
    return ccy.isEmpty() ? m_currency : ccy;
}

// Loads the defaults anew behind the open dialog and merges them in. What the user has chosen
// stays; mostly gaps are filled.
QCoro::Task<> SalesInvoiceCreateDialog::refreshDefaults()
{
    QPointer<SalesInvoiceCreateDialog> self(this);
    const SalesInvoiceCreateDefaults loaded = co_await SalesInvoiceCreateDefaults::load();
    // Once a create has started the loaded values are dropped, so the header cannot change between
    // the press and the request built from it.
    if (!self || !self->alive() || self->m_creating) co_return;
    if (!m_warehouse) m_warehouse = loaded.warehouse;
    m_warehouseCount = loaded.warehouseCount;
    if (!loaded.accounts.isEmpty()) m_accounts = loaded.accounts;
    // The account and its currency are replaced together; taking one without the other could pair
    // an account with a foreign currency.
    if (!m_accountTouched && loaded.account) {
        m_account = loaded.account;
        m_currency = loaded.currency;
    }
    if (!m_nextInvoiceNumber || m_nextInvoiceNumber->trimmed().isEmpty())
        m_nextInvoiceNumber = loaded.nextInvoiceNumber;
    if (m_baseCurrency.isEmpty()) m_baseCurrency = loaded.baseCurrency;
    if (m_currency.isEmpty()) m_currency = loaded.currency;
    refreshView();
}

// Shows the stored number first, if there is one, and then replaces it with the server's answer.
// Without a given business it uses the warehouse's, then the one in the stored settings.
QCoro::Task<> SalesInvoiceCreateDialog::loadNextInvoiceNumber(std::optional<qint64> business)
{
    QPointer<SalesInvoiceCreateDialog> self(this);
    // Each request takes a new ticket and only the latest may write. If the opening request holds
    // 1 and a warehouse picked meanwhile starts request 2, a late reply to 1 no longer matches and
    // is dropped.
    const int ticket = ++m_numberRequestSeq;
    if (!business) business = businessIdOf(m_warehouse);
    if (!business) business = cachedBusinessId();
    const std::optional<QString> cached = SalesOfflineStore::loadNextInvoiceNumber(business);
    if (!alive() || ticket != m_numberRequestSeq) co_return;
    const bool hasCached = cached && !cached->trimmed().isEmpty();
    if (hasCached) m_nextInvoiceNumber = cached->trimmed();
    // "Loading..." appears only when there is no stored number to show in the meantime.
    m_loadingNumber = !hasCached;
    refreshView();
    try {
        QCoro::Task<std::optional<QString>> asked =
            SalesServiceApi::serverNextInvoiceNumber(business);
        const std::optional<QString> number = co_await asked;
        if (!self || !self->alive() || ticket != self->m_numberRequestSeq) co_return;
        // An answer shows that the server is reachable, so an offline number from an earlier
        // attempt no longer applies. If the answer carries no number, the stored one stays.
        m_offlineNumber.reset();
        if (number && !number->trimmed().isEmpty()) m_nextInvoiceNumber = number->trimmed();
    } catch (const std::exception &error) {
        if (!self || !self->alive() || ticket != self->m_numberRequestSeq) co_return;
        // Offline the invoice never takes the server's next number (another device may take
        // it, or has): the number it will take has the offline form.
        if (SalesOfflineStore::isNetworkError(error)) {
            // The known server number is cleared and the offline one takes the header. Failures
            // other than network errors skip this and leave the number as it was.
            m_nextInvoiceNumber.reset();
            m_offlineNumber = SalesOfflineStore::newOfflineInvoiceNumber();
        }
    } catch (...) {
        if (!self) co_return;
    }
    // Checked again because the last handler lets older requests through; without this an outdated
    // one could end the loading state of a newer one.
    if (!self->alive() || ticket != m_numberRequestSeq) co_return;
    m_loadingNumber = false;
    refreshView();
}

// Offers the warehouses, then sets the picked one and asks for the next number of its business.
// Closing the picker without a choice changes nothing.
QCoro::Task<> SalesInvoiceCreateDialog::pickWarehouse()
{
    QPointer<SalesInvoiceCreateDialog> self(this);
    AsyncPickerLoader loader = [](std::optional<QString> query) -> QCoro::Task<QList<QJsonObject>> {
        const QString q = query.value_or(QString());
        // Asks whether any warehouse is stored, not whether one matches the query. With stored
        // rows, a query without a match gives an empty list instead of waiting for the server.
        if (!SalesOfflineStore::loadWarehouses().isEmpty()) {
            // The query is a parameter, not a capture: the lambda object is gone after this
            // statement, while parameters live on in the coroutine. The search runs unawaited and
            // its failure is swallowed, so the picker gets the stored rows at once, online or not.
            [](QString q) -> QCoro::Task<> {
                try {
                    co_await SalesServiceApi::searchWarehouses(q);
                } catch (...) {
                }
            }(q);
            QList<QJsonObject> rows;
            for (const QJsonObject &row : SalesOfflineStore::loadWarehouses(q))
                if (SalesInvoiceCreateDefaults::isActive(row)) rows.append(row);
            co_return rows;
        }
        // With nothing stored the picker has to wait for the server, and a failure here reaches
        // it.
        co_return co_await SalesServiceApi::searchWarehouses(q);
    };
    const auto picked = co_await showAsyncSearchPicker(
        this, QStringLiteral("storefront"),
        [](const QJsonObject &row) {
            const QString name = lenient::toString(row.value(QStringLiteral("name")));
            if (!name.isEmpty()) return name;
            const QString id = lenient::toString(row.value(QStringLiteral("id")));
            return QStringLiteral("Warehouse #") + (id.isEmpty() ? QStringLiteral("-") : id);
        },
        loader, QStringLiteral("Select Warehouse"));
    if (!self || !self->alive() || !picked) co_return;
    // The warehouse is set first, so the number request below can fall back on it and the header
    // already shows the choice.
    setWarehouse(*picked);
    loadNextInvoiceNumber(businessIdOf(*picked));
}

// Offers the customers of one business, from the store when it has some and else from the server.
QCoro::Task<> SalesInvoiceCreateDialog::pickCustomer()
{
    QPointer<SalesInvoiceCreateDialog> self(this);
    // The business must be known before the loader is built, because stored customers are looked
    // up by it.
    const std::optional<qint64> business = co_await businessId();
    if (!self || !self->alive()) co_return;
    AsyncPickerLoader loader =
        [business](std::optional<QString> query) -> QCoro::Task<QList<QJsonObject>> {
        const QString q = query.value_or(QString());
        if (!SalesOfflineStore::loadCustomers(business).isEmpty()) {
            // Same unawaited search as in pickWarehouse: the query travels as a parameter and
            // errors are dropped.
            [](QString q) -> QCoro::Task<> {
                try {
                    co_await SalesServiceApi::searchCustomers(q);
                } catch (...) {
                }
            }(q);
            co_return SalesOfflineStore::loadCustomers(business, q);
        }
        co_return co_await SalesServiceApi::searchCustomers(q);
    };
    // The balance text needs the dialog for its currency scope, so its callback holds a guarded
    // pointer and gives an empty text once the dialog is gone.
    QPointer<SalesInvoiceCreateDialog> weak(this);
    const auto picked = co_await showAsyncSearchPicker(
        this, QStringLiteral("person_search"),
        [](const QJsonObject &row) { return customerLabel(row); }, loader,
        QStringLiteral("Select Customer"),
        [](const QJsonObject &row) { return customerSubtitle(row); },
        [](const QJsonObject &row) { return customerInitials(row); },
        [weak](const QJsonObject &row) { return weak ? weak->customerTrailing(row) : QString(); });
    if (!self || !self->alive() || !picked) co_return;
    setCustomer(*picked);
}

namespace {

// Returns a reference to the one shared form function, so that setCustomerFormForTests can replace
// it for later calls.
SalesInvoiceCreateDialog::CustomerForm &customerForm()
{
    static SalesInvoiceCreateDialog::CustomerForm form = showAddNewCostumerDialog;
    return form;
}

} // namespace

void SalesInvoiceCreateDialog::setCustomerFormForTests(CustomerForm form)
{
    // An empty function restores the real form, so a test can undo its replacement.
    customerForm() = form ? std::move(form) : CustomerForm(showAddNewCostumerDialog);
}

// Opens the form for a new customer and selects what it returns. A cancelled form leaves the
// earlier customer in place.
QCoro::Task<> SalesInvoiceCreateDialog::addCustomer()
{
    QPointer<SalesInvoiceCreateDialog> self(this);
    const std::optional<qint64> business = co_await businessId();
    if (!self || !self->alive()) co_return;
    // The form is opened for a given business, so without one the user is sent to the warehouse
    // first.
    if (!business) {
        showTilloraWarning(this, QStringLiteral("Select Warehouse first to detect Business."));
        co_return;
    }
    // Copied before the wait, so the function that is running stays alive even if the shared one
    // is replaced meanwhile.
    const CustomerForm form = customerForm();
    const std::optional<QJsonObject> made = co_await form(this, *business);
    if (!self || !self->alive() || !made) co_return;
    QJsonValue name = made->value(QStringLiteral("name"));
    if (name.isNull() || name.isUndefined()) name = made->value(QStringLiteral("full_name"));
    if (name.isNull() || name.isUndefined()) name = QString();
    // Keeps just the fields that this dialog reads from a customer. The name falls back to
    // "full_name" above, and a customer with neither is labelled "Customer".
    setCustomer(
        QJsonObject{{QStringLiteral("id"), made->value(QStringLiteral("id"))},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("phone"), made->value(QStringLiteral("phone"))},
                    {QStringLiteral("email"), made->value(QStringLiteral("email"))},
                    {QStringLiteral("balance_usd"), made->value(QStringLiteral("balance_usd"))}});
}

// Chooses among the accounts already loaded, without a request of its own.
QCoro::Task<> SalesInvoiceCreateDialog::pickAccount()
{
    if (m_accounts.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("No active payment account is available."));
        co_return;
    }
    QPointer<SalesInvoiceCreateDialog> self(this);
    // A copy for the row callback, which then does not need the dialog.
    const QString base = m_baseCurrency;
    // Each account by its name, its currency below it (the base currency for one without).
    auto choose = SaleEditorHeaderPickers::chooseFromBuckets(
        this, m_accounts, m_account, QStringLiteral("Select Account"),
        [base](const QJsonObject &account) {
            SaleEditorHeaderPickers::BucketRowText text;
            text.title = accountDisplayName(account);
            text.subtitle = accountCurrency(account);
            if (text.subtitle.isEmpty()) text.subtitle = base;
            return text;
        });
    const std::optional<QJsonObject> picked = co_await choose;
    if (!self || !self->alive() || !picked) co_return;
    setAccount(*picked);
}

// Stores an invoice on the device and returns its client id. The record carries the fields to
// display together with the payloads kept for the later sync: one for the create, one for the
// header, and empty lists for items and payments. Throws when the store refuses the record.
QString SalesInvoiceCreateDialog::createOfflineInvoiceDraft(qint64 business, qint64 warehouseId,
                                                            const QString &clientId,
                                                            bool mayBeOnServer)
{
    const qint64 localId = SalesOfflineStore::newLocalId();
    const QString currency = invoiceCurrency();
    const QString note = m_note->text().trimmed();
    // The server's previewed number is its guess for its next draft, not this invoice's: a
    // second invoice made offline would get the same one. The offline number the header showed
    // is this invoice's.
    const QString number =
        SalesOfflineStore::newOfflineInvoiceNumber(m_offlineNumber.value_or(QString()));
    QString warehouseName =
        m_warehouse ? lenient::toString(m_warehouse->value(QStringLiteral("name"))).trimmed()
                    : QString();
    if (warehouseName.isEmpty()) warehouseName = QStringLiteral("Warehouse");
    // A JSON value rather than an optional: GCC's Release build warns that the optional may be
    // read uninitialised here.
    QJsonValue customerId;
    // For a walk-in the record holds a null customer, and the create and header payloads have no
    // "customer" key at all. A chosen customer without a readable id gives null in all three.
    if (m_customer) {
        if (const std::optional<qint64> id =
                lenient::toInt64OrNull(m_customer->value(QStringLiteral("id"))))
            customerId = *id;
    }
    QJsonObject create{{QStringLiteral("warehouse"), warehouseId},
                       {QStringLiteral("business"), business},
                       {QStringLiteral("currency"), currency},
                       {QStringLiteral("issue_date"), dateText(m_issueDate)},
                       {QStringLiteral("due_date"), dateText(m_dueDate)}};
    QJsonObject header{{QStringLiteral("issue_date"), dateText(m_issueDate)},
                       {QStringLiteral("due_date"), dateText(m_dueDate)},
                       {QStringLiteral("note"), note},
                       {QStringLiteral("invoice_no"), number},
                       {QStringLiteral("draft_amount_paid_usd"), QStringLiteral("0.00")},
                       {QStringLiteral("draft_payment_note"), QString()}};
    if (m_customer) {
        create.insert(QStringLiteral("customer"), customerId);
        header.insert(QStringLiteral("customer"), customerId);
    }
    // The create payload leaves out an empty note, while the header payload and the record carry
    // it empty.
    if (!note.isEmpty()) create.insert(QStringLiteral("note"), note);
    QJsonObject record{
        {QStringLiteral("id"), localId},
        {QStringLiteral("offline_client_id"), clientId},
        {QStringLiteral("offline_pending_sync"), true},
        {QStringLiteral("status"), QStringLiteral("PENDING_SYNC")},
        {QStringLiteral("invoice_no"), number},
        {QStringLiteral("warehouse"), warehouseId},
        {QStringLiteral("warehouse_name"), warehouseName},
        {QStringLiteral("business"), business},
        {QStringLiteral("customer"), customerId},
        {QStringLiteral("customer_name"), m_customer ? customerLabel(*m_customer) : QString()},
        {QStringLiteral("customer_phone"),
         m_customer ? m_customer->value(QStringLiteral("phone")) : QJsonValue()},
        {QStringLiteral("customer_email"),
         m_customer ? m_customer->value(QStringLiteral("email")) : QJsonValue()},
        {QStringLiteral("currency"), currency},
        {QStringLiteral("issue_date"), dateText(m_issueDate)},
        {QStringLiteral("due_date"), dateText(m_dueDate)},
        {QStringLiteral("note"), note},
        {QStringLiteral("items"), QJsonArray()},
        {QStringLiteral("payment_lines"), QJsonArray()},
        {QStringLiteral("draft_amount_paid_usd"), QStringLiteral("0.00")},
        {QStringLiteral("draft_payment_note"), QString()},
        {QStringLiteral("grand_total_usd"), QStringLiteral("0.00")},
        {QStringLiteral("grand_total"), QStringLiteral("0.00")},
        {QStringLiteral("amount_due"), QStringLiteral("0.00")},
        {QStringLiteral("amount_due_usd"), QStringLiteral("0.00")},
        {QStringLiteral("offline_create_payload"), create},
        {QStringLiteral("offline_header_payload"), header},
        {QStringLiteral("offline_items_payload"), QJsonArray()},
        {QStringLiteral("offline_payment_entries"), QJsonArray()},
        {QStringLiteral("offline_created_at"), QDateTime::currentDateTime().toString(Qt::ISODate)},
    };
    // Set when it could not be found out whether the server already has this draft. The time marks
    // the record as one whose create may have gone through.
    if (mayBeOnServer)
        record.insert(QStringLiteral("offline_pending_create"),
                      QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    // The record is stored before its default account, so a refused record leaves no default
    // behind for an invoice that does not exist.
    if (!SalesOfflineStore::upsertPendingInvoice(record))
        throw UserFacingError(QStringLiteral("Could not store the offline invoice."));
    // The same default that the online path keeps, here under the local id instead of the
    // server's.
    RowViewStore::setInvoiceDefault(
        localId,
        m_account ? lenient::toInt64OrNull(m_account->value(QStringLiteral("id"))) : std::nullopt,
        currency);
    return clientId;
}

// Checks the choices, asks the server for a draft, and ends in one of three ways: accepted with a
// server id, accepted with an offline record, or still open with a message and the choices kept.
QCoro::Task<> SalesInvoiceCreateDialog::createInvoice()
{
    // One draft a press: the dialog stays busy from the press until the server (or the offline
    // store) has answered, through every step that waits.
    if (m_creating) co_return;
    QPointer<SalesInvoiceCreateDialog> self(this);
    setCreating(true);
    // The caller's own check runs before anything is sent. A false answer frees the dialog and
    // shows nothing here.
    if (m_beforeCreate) {
        QCoro::Task<bool> check = m_beforeCreate();
        const bool ready = co_await check;
        if (!self || !self->alive()) co_return;
        if (!ready) {
            setCreating(false);
            co_return;
        }
    }
    // A warehouse row without a readable id counts as no warehouse.
    const std::optional<qint64> warehouseId =
        m_warehouse ? lenient::toInt64OrNull(m_warehouse->value(QStringLiteral("id")))
                    : std::nullopt;
    if (!warehouseId) {
        setCreating(false);
        showTilloraWarning(this, QStringLiteral("Please select a Warehouse."));
        co_return;
    }
    const std::optional<qint64> business = co_await businessId();
    if (!self || !self->alive()) co_return;
    if (!business) {
        setCreating(false);
        showTilloraWarning(this, QStringLiteral("Business not found for selected Warehouse."));
        co_return;
    }
    // One client id for the server draft and a possible offline copy, so a repeated create can
    // be recognised on the server and by the push.
    const QString clientId = SalesOfflineStore::newClientId();
    SalesDraftRequest request;
    request.business = business;
    request.currency = invoiceCurrency();
    request.customer =
        m_customer ? lenient::toInt64OrNull(m_customer->value(QStringLiteral("id"))) : std::nullopt;
    request.issueDate = dateText(m_issueDate);
    request.dueDate = dateText(m_dueDate);
    const QString note = m_note->text().trimmed();
    if (!note.isEmpty()) request.note = note;
    request.warehouse = *warehouseId;
    request.clientId = clientId;
    // Read before the request goes out, so what is stored with the invoice afterwards matches what
    // was sent.
    const std::optional<qint64> accountId =
        m_account ? lenient::toInt64OrNull(m_account->value(QStringLiteral("id"))) : std::nullopt;
    const QString currency = request.currency;

    // The error is carried out of the handler because co_await is not allowed inside a catch
    // block, and the search below has to wait.
    std::exception_ptr failure;
    std::optional<qint64> saleId;
    try {
        const QJsonObject reply = co_await SalesServiceApi::createDraft(request);
        saleId = lenient::serverIdOf(reply.value(QStringLiteral("id")));
    } catch (...) {
        failure = std::current_exception();
    }
    // Tests m_closed as well as the pointer: a dialog closed during the request must show no
    // message and store nothing.
    if (!self || self->m_closed) co_return;

    bool unconfirmed = false;
    // Only a request that may have reached the server is worth looking up. One that was not sent,
    // or that the server refused, goes straight to the handling below.
    if (failure && SalesOfflineStore::isNetworkError(failure) && isTimeout(failure) &&
        !SalesLink::isUnsent(failure)) {
        // The server may have taken the draft before the reply was lost: look for it first.
        try {
            const auto found = co_await SalesServiceApi::findSaleByClientId(clientId);
            if (!self || self->m_closed) co_return;
            // Three outcomes: a draft is found and the create counts as done; none is found, and
            // the offline copy is stored as a plain new one; or the search itself fails, and the
            // copy is marked as possibly on the server.
            if (found) {
                saleId = lenient::serverIdOf(found->value(QStringLiteral("id")));
                failure = nullptr;
            }
        } catch (...) {
            if (!self || self->m_closed) co_return;
            unconfirmed = true;
        }
    }

    if (!failure) {
        if (!saleId) {
            showTilloraError(this, QStringLiteral("Invoice was created but no id was returned."));
            setCreating(false);
            co_return;
        }
        RowViewStore::setInvoiceDefault(*saleId, accountId, currency);
        showTilloraSuccess(this, QStringLiteral("Invoice created."));
        // The result is set before accept(), because the waiting caller reads it once the dialog
        // has finished. Online it carries the server id; offline it carries the client id and
        // true.
        m_result = SalesInvoiceCreateResult{saleId, std::nullopt, false};
        // Only the flag is cleared. setCreating(false) would also show the fields as editable on a
        // dialog that is about to close.
        m_creating = false;
        accept();
        co_return;
    }

    // Only network errors lead to an offline copy. A refusal by the server would meet the same
    // answer at the next sync, so it is shown and the dialog stays open.
    if (SalesOfflineStore::isNetworkError(failure)) {
        try {
            const QString id =
                createOfflineInvoiceDraft(*business, *warehouseId, clientId, unconfirmed);
            showTilloraInfo(
                this,
                QStringLiteral("Offline mode: invoice will be saved locally and synced later."));
            m_result = SalesInvoiceCreateResult{std::nullopt, id, true};
            m_creating = false;
            accept();
        } catch (...) {
            // The server cannot be reached and the device could not keep the invoice either:
            // say so, and keep what was chosen for another try.
            setCreating(false);
            showTilloraError(this, QStringLiteral("The invoice could not be saved offline: ") +
                                       createErrorText(std::current_exception()));
        }
        co_return;
    }
    showTilloraError(this, QStringLiteral("Create error: ") + createErrorText(failure));
    setCreating(false);
}

// Opens the dialog on stored defaults, without waiting for the server, and returns none unless an
// invoice was made.
QCoro::Task<std::optional<SalesInvoiceCreateResult>>
showSalesInvoiceCreateDialog(QWidget *context, bool editorForm,
                             SalesInvoiceCreateDialog::BeforeCreate beforeCreate)
{
    QPointer<QWidget> guard(context);
    SalesInvoiceCreateDefaults defaults = SalesInvoiceCreateDefaults::cached();
    defaults.editorForm = editorForm;
    // No dialog is opened over a widget that is missing or hidden.
    if (!guard || !guard->isVisible()) co_return std::nullopt;
    auto *dialog = new SalesInvoiceCreateDialog(context, std::move(defaults));
    dialog->setBeforeCreate(std::move(beforeCreate));
    const auto result =
        co_await awaitDialogResult(dialog, [](SalesInvoiceCreateDialog *d) { return d->result(); });
    // Two layers: the outer value is missing when the wait yields nothing, the inner one when the
    // dialog ended without an invoice, as after Cancel. Both mean none to the caller.
    if (!result || !*result) co_return std::nullopt;
    co_return **result;
}

} // namespace mirvanto
