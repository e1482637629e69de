/*
 * Runs the editor for a service expense in money or products mode: it loads the shared lists,
 * converts currencies, opens the pickers and saves money expenses. The constructor builds the
 * view, then starts the loaders side by side; they fill members that the refresh methods draw
 * from. Foreign amounts go through m_rates, which belongs to the current base currency and is
 * dropped when that changes. m_payments carries entries from the payments dialog to
 * saveMoneyExpense, and their posted and unconfirmed flags let a repeated save pass over or look
 * up what was already sent. Coroutines that use members after a co_await first test a QPointer,
 * since the widget may be gone by then.
 */
#include "features/admin/services/services_tab_expense_new.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/services/api/service_items_api.h"
#include "features/admin/services/services_ui.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_account_entries.h"
#include "shared/widgets/tillora_async_search_picker.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace mirvanto {

using namespace services_expense_rules;

namespace {

// An empty result is taken as "no usable id" by the callers, so each of them has to decide what a
// record without one means.
std::optional<qint64> asInt(const QJsonValue &v)
{
    return service_records::intOf(v);
}

// Takes an exception_ptr rather than running inside a handler, so a caller can keep the error and
// word it after its catch block has ended, as addExpenseCategory does.
QString failureText(std::exception_ptr error)
{
    return tilloraErrorMessage(error, QStringLiteral("Request failed"));
}

} // namespace

ServicesTabExpenseNew::ServicesTabExpenseNew(ServicesExpenseEditorOptions options, QWidget *parent)
    : QWidget(parent)
    , m_o(std::move(options))
{
    setObjectName(QStringLiteral("servicesTabExpenseNew"));
    if (m_o.mode == ExpenseMode::money)
        buildMoneyView();
    else
        buildProductsView();
    // The loaders wait for the next turn of the event loop, so construction is finished before any
    // of them runs. They are started without being awaited: each runs up to its first suspension,
    // then the next one starts, and their replies may come back in any order.
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->loadWarehouses();
        self->loadAccounts();
        self->loadExpenseCategories();
        self->loadCurrencySettings();
        // An existing usage is read only in products mode and only when the options name one;
        // otherwise the editor starts blank.
        if (self->m_o.mode == ExpenseMode::products && self->m_o.usageId)
            self->loadInitialProductUsage();
    });
}

// Without a business the editor is read-only whatever the access says. With one, each mode asks
// its own right: creating expenses for money, creating usage for products.
bool ServicesTabExpenseNew::isReadOnly() const
{
    if (!m_o.businessId) return true;
    return m_o.mode == ExpenseMode::money ? !m_o.access.canCreateExpenses()
                                          : !m_o.access.canCreateUsage();
}

// Passes on whether the editor was opened in the expense context; the service expense calls in
// saveMoneyExpense take it along with the draft.
ServiceRequestContext ServicesTabExpenseNew::svcContext() const
{
    ServiceRequestContext c;
    c.expenseContext = m_o.expenseContext;
    return c;
}

void ServicesTabExpenseNew::toast(const QString &message, TilloraMessageType type)
{
    showTilloraMessage(this, message, type);
}

// ---- loaders ----------------------------------------------------------------------------

QCoro::Task<> ServicesTabExpenseNew::loadWarehouses()
{
    // The old list and error go first, so without a business the method ends with both empty and
    // sends no request.
    m_warehouses.clear();
    m_warehousesError.clear();
    if (!m_o.businessId) co_return;
    QPointer self(this);
    m_warehousesLoading = true;
    // Redraws while the loading flag is set, so the products view can show the wait; the redraw at
    // the end replaces it on success and on failure alike.
    refreshProducts();
    try {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("business"), QString::number(*m_o.businessId));
        q.addQueryItem(QStringLiteral("active"), QStringLiteral("1"));
        q.addQueryItem(QStringLiteral("limit"), QStringLiteral("200"));
        const HttpClient client = ApiClient::scoped(QStringLiteral("inventory/"));
        const HttpResponse reply = co_await client.get(QStringLiteral("warehouses/"), q);
        const QList<QJsonObject> rows = service_records::rowsOf(reply.json());
        // The widget may have been closed during the request. The reply was read into a local
        // before this test, so no member is touched when it is gone.
        if (!self) co_return;
        m_warehouses = rows;
        // Only an empty choice is filled with the first store; one already made stays, even after
        // a reload.
        if (!m_warehouses.isEmpty() && !m_selectedWarehouse)
            m_selectedWarehouse = m_warehouses.first();
    } catch (...) {
        const QString failure = failureText(std::current_exception());
        qDebug().noquote() << "WAREHOUSES ERR:" << failure;
        if (!self) co_return;
        // Shown with Retry: a failed load is not a business without stores.
        m_warehousesError = failure;
    }
    m_warehousesLoading = false;
    refreshProducts();
}

QCoro::Task<> ServicesTabExpenseNew::loadAccounts()
{
    // Cleared before the request, so a failed load leaves the list empty. chooseAccount,
    // openPaymentsDialog and the fallback in loadCurrencySettings take an empty list as the cue to
    // load again, which makes this error worth no more than a log line.
    m_accounts.clear();
    if (!m_o.businessId) co_return;
    QPointer self(this);
    try {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("business"), QString::number(*m_o.businessId));
        q.addQueryItem(QStringLiteral("active"), QStringLiteral("1"));
        q.addQueryItem(QStringLiteral("limit"), QStringLiteral("200"));
        const HttpClient client = ApiClient::scoped(QStringLiteral("payments/"));
        const HttpResponse reply = co_await client.get(QStringLiteral("accounts/"), q);
        const QList<QJsonObject> rows = service_records::rowsOf(reply.json());
        if (!self) co_return;
        m_accounts = rows;
        refreshPayments();
    } catch (...) {
        qDebug().noquote() << "ACCOUNTS ERR:" << failureText(std::current_exception());
    }
}

QCoro::Task<> ServicesTabExpenseNew::loadExpenseCategories()
{
    // Unlike the accounts, the categories already held stay in place until new rows arrive, so a
    // failed reload keeps the earlier choices.
    if (!m_o.businessId) co_return;
    QPointer self(this);
    try {
        QCoro::Task<QList<QJsonObject>> listing = ExpenseCategoriesApi::list(200);
        QList<QJsonObject> rows = co_await std::move(listing);
        if (!self) co_return;
        m_categories = std::move(rows);
        if (m_selectedCategoryId) {
            bool found = false;
            // Both sides are optional, but the selected id is known to be set here, so a row
            // without a readable id cannot match it.
            for (const QJsonObject &c : m_categories)
                found = found || asInt(c.value(QStringLiteral("id"))) == m_selectedCategoryId;
            // In money mode an id missing from the new list is dropped, which makes
            // saveMoneyExpense ask for a category again in the expense context. In products mode
            // the id is kept although no row shows it.
            if (!found && m_o.mode == ExpenseMode::money) m_selectedCategoryId.reset();
        }
        refreshCategories();
        refreshProducts();
    } catch (...) {
        qDebug().noquote() << "EXPENSE CATEGORIES ERR:" << failureText(std::current_exception());
    }
}

// Finds the base and the enabled currencies in up to three steps: the business settings, then the
// products configuration if that request fails with an HttpFailure, then the currencies of the
// payment accounts. Rates are fetched last because they depend on the base settled here.
QCoro::Task<> ServicesTabExpenseNew::loadCurrencySettings()
{
    QPointer self(this);
    std::optional<TilloraBusinessCurrencySettings> settings;
    try {
        std::optional<HttpResponse> reply;
        try {
            QUrlQuery q;
            if (m_o.businessId)
                q.addQueryItem(QStringLiteral("business"), QString::number(*m_o.businessId));
            reply = co_await ApiClient::client().get(QStringLiteral("business-settings/me/"), q);
        } catch (const HttpFailure &) {
        }
        // The second request stands outside the handler because C++ does not allow co_await inside
        // a catch block; the empty reply is what tells that the first one failed. A failure here
        // goes to the outer handler and leaves settings empty.
        if (!reply)
            reply = co_await ApiClient::client().get(QStringLiteral("products/products/config/"));
        const QJsonValue body = reply->json();
        settings = TilloraBusinessCurrencySettings::fromMap(body.isObject() ? body.toObject()
                                                                            : QJsonObject());
    } catch (...) {
        qDebug().noquote() << "CURRENCY SETTINGS ERR:" << failureText(std::current_exception());
    }
    if (!self) co_return;
    if (settings) {
        // The base leads the list, then the secondary currency, then the enabled ones. Repeats are
        // expected, as the base may also be among the enabled, and uniqueCurrencyCodes reduces
        // them.
        QList<QJsonValue> values{settings->baseCurrency};
        if (settings->secondaryCurrency) values << *settings->secondaryCurrency;
        for (const QString &c : settings->enabledCurrencies)
            values << c;
        const QStringList codes = uniqueCurrencyCodes(values);
        // The base is set before the enabled list, since that list falls back to m_baseCurrency
        // when no code is left.
        setBaseCurrency(settings->baseCurrency.trimmed().toUpper());
        m_enabledCurrencies = codes.isEmpty() ? QStringList{m_baseCurrency} : codes;
    } else {
        // The constructor's own account load may still be under way or may have failed, so an
        // empty list is loaded here and awaited before its currencies are read.
        if (m_accounts.isEmpty()) {
            QCoro::Task<> accounts = loadAccounts();
            co_await std::move(accounts);
            if (!self) co_return;
        }
        QList<QJsonValue> values{m_baseCurrency};
        for (const QJsonObject &a : m_accounts)
            values << accountCurrency(a, m_baseCurrency);
        const QStringList codes = uniqueCurrencyCodes(values);
        if (!codes.isEmpty()) setBaseCurrency(codes.first());
        m_enabledCurrencies = codes.isEmpty() ? QStringList{m_baseCurrency} : codes;
    }
    // Set after either path, so it means that the currencies are decided, not that the settings
    // request succeeded. The products are redrawn at once and again when the rates are in.
    m_currencySettingsLoaded = true;
    refreshProducts();
    co_await fetchAllRates();
    if (self) refreshProducts();
}

// Fetches one rate after another and goes on past a failure, so one unavailable currency does not
// hold back the rest. The payments are redrawn once at the end, and only if at least one fetch
// succeeded.
QCoro::Task<> ServicesTabExpenseNew::fetchAllRates()
{
    QPointer self(this);
    // The codes are copied into a local list before the first await, so a change to
    // m_enabledCurrencies in the meantime cannot disturb the loop.
    QList<QJsonValue> values{m_baseCurrency};
    for (const QString &c : m_enabledCurrencies)
        values << c;
    bool any = false;
    for (const QString &code : uniqueCurrencyCodes(values)) {
        if (code == m_baseCurrency) continue;
        try {
            // Forced, so rates already in m_rates are asked for again instead of being returned as
            // they are.
            QCoro::Task<UsdFxRate> fetching = fetchRate(code, true);
            co_await std::move(fetching);
            any = true;
        } catch (...) {
            qDebug().noquote() << "FX" << code << "ERR:" << failureText(std::current_exception());
        }
        if (!self) co_return;
    }
    if (any) refreshPayments();
}

// Answers from memory, without a request. The base itself and a blank code count as rate 1; a code
// with no stored rate, or one that is not positive, gives nothing, which callers must keep apart
// from an amount of zero.
std::optional<UsdFxRate> ServicesTabExpenseNew::knownRate(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || c == m_baseCurrency) return UsdFxRate{Decimal::fromInt(1), false};
    const auto it = m_rates.constFind(c);
    if (it == m_rates.constEnd() || !it->rate.isValid() || !it->rate.isPositive())
        return std::nullopt;
    return *it;
}

// Gets the rate between the base and a code and stores it in m_rates. With base USD and code EUR
// it asks for base=USD, quote=EUR; if that request fails with an HttpFailure it asks for base=EUR,
// quote=USD and marks the result with true, so that toBase and fromBase can tell the two
// directions apart. It throws when no positive rate comes out.
QCoro::Task<UsdFxRate> ServicesTabExpenseNew::fetchRate(QString code, bool force)
{
    const QString c = code.trimmed().toUpper();
    // A copy, because m_baseCurrency may change while the request is under way; both requests and
    // the check before storing must speak of the same base.
    const QString base = m_baseCurrency;
    if (c.isEmpty() || c == base) co_return UsdFxRate{Decimal::fromInt(1), false};
    if (!force) {
        if (const auto known = knownRate(c)) co_return *known;
    }
    QPointer self(this);
    const HttpClient client = ApiClient::scoped(QStringLiteral("payments/"));
    std::optional<UsdFxRate> rate;
    bool requestFailed = false;
    try {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("base"), base);
        q.addQueryItem(QStringLiteral("quote"), c);
        const HttpResponse reply = co_await client.get(QStringLiteral("fxrates/latest/"), q);
        const QJsonValue body = reply.json();
        if (!body.isObject())
            throw UserFacingError(QStringLiteral("FX rate unavailable for %1.").arg(c));
        const auto value =
            service_records::decimalOf(body.toObject().value(QStringLiteral("rate")));
        if (value) rate = UsdFxRate{*value, false};
    } catch (const HttpFailure &) {
        requestFailed = true;
    }
    // Reached only through the flag, as co_await is not allowed in the handler itself. A reply
    // that arrives without a usable rate does not lead here: it ends in the error below.
    if (requestFailed) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("base"), c);
        q.addQueryItem(QStringLiteral("quote"), base);
        const HttpResponse reply = co_await client.get(QStringLiteral("fxrates/latest/"), q);
        const QJsonValue body = reply.json();
        const auto value =
            service_records::decimalOf(body.toObject().value(QStringLiteral("rate")));
        if (value && value->isPositive()) rate = UsdFxRate{*value, true};
    }
    if (!rate || !rate->rate.isValid() || !rate->rate.isPositive())
        throw UserFacingError(QStringLiteral("FX rate unavailable for %1.").arg(c));
    // Stored only if the base is still the one asked for. If it went from USD to EUR during the
    // request, setBaseCurrency has emptied m_rates, and a rate per USD must not enter the new set.
    // The caller still gets the rate, even when the widget is gone.
    if (self && base == m_baseCurrency) m_rates.insert(c, *rate);
    co_return *rate;
}

// An amount that is not positive converts to the default Decimal without needing a rate. An empty
// result means only that the rate is unknown.
std::optional<Decimal> ServicesTabExpenseNew::nativeToBase(Decimal amount,
                                                           const QString &code) const
{
    if (!amount.isPositive()) return Decimal();
    const auto rate = knownRate(code);
    if (!rate) return std::nullopt;
    return rate->toBase(amount);
}

// The reverse of nativeToBase, with the same two outcomes: the default Decimal for nothing to
// convert, and an empty result for a missing rate.
std::optional<Decimal> ServicesTabExpenseNew::baseToNative(Decimal base, const QString &code) const
{
    if (!base.isPositive()) return Decimal();
    const auto rate = knownRate(code);
    if (!rate) return std::nullopt;
    return rate->fromBase(base);
}

// Gives a total only when every positive payment can be converted. With base USD, 10 USD and 5 EUR
// without a known EUR rate give an empty result, not 10, so a partial sum is not mistaken for the
// whole.
std::optional<Decimal> ServicesTabExpenseNew::paymentsBaseTotal() const
{
    Decimal total;
    for (const MoneyPaymentEntry &e : m_payments) {
        if (!e.amount.isPositive()) continue;
        const auto base = nativeToBase(e.amount, e.currency);
        if (!base) return std::nullopt;
        total += *base;
    }
    return total;
}

// ---- state setters ----------------------------------------------------------------------

void ServicesTabExpenseNew::setBaseCurrency(const QString &code)
{
    // Codes are compared trimmed and in capitals, so " usd " leaves a USD base and its rates
    // alone. A real change only empties the rates; fetching new ones is left to the caller, as
    // loadCurrencySettings does with fetchAllRates.
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || c == m_baseCurrency) return;
    m_baseCurrency = c;
    // Rates are kept per unit of the base.
    m_rates.clear();
}

// The id is not checked against m_categories. If no row has it, refreshCategories shows the
// placeholder while the id stays set.
void ServicesTabExpenseNew::setSelectedCategoryId(std::optional<qint64> id)
{
    m_selectedCategoryId = id;
    refreshCategories();
}

void ServicesTabExpenseNew::setSelectedServiceItem(std::optional<QJsonObject> item)
{
    m_serviceItem = std::move(item);
    // The item's name fills the description only where a service is required and the field is
    // blank, so typed text is not overwritten by picking or changing the service.
    if (m_serviceItem && m_o.requiresMoneyServiceItem && description().trimmed().isEmpty())
        setDescription(m_serviceItem->value(QStringLiteral("name")).toString());
    refresh();
}

// The field may not exist in the view that was built; the text then reads as empty, and
// setDescription does nothing.
QString ServicesTabExpenseNew::description() const
{
    return m_description ? m_description->text() : QString();
}

void ServicesTabExpenseNew::setDescription(const QString &text)
{
    if (m_description) m_description->setText(text);
}

void ServicesTabExpenseNew::setReference(const QString &text)
{
    m_reference = text;
    refreshPayments();
}

// Replaces the whole list, flags included. It must not be called while m_saving is set, because
// saveMoneyExpense addresses the entries by their index between requests.
void ServicesTabExpenseNew::setPayments(QList<MoneyPaymentEntry> payments)
{
    m_payments = std::move(payments);
    refreshPayments();
}

// Prefers the first account in the base currency and otherwise takes the first of all. With
// accounts in EUR and USD, a USD base gives the second and a GBP base gives the first.
std::optional<QJsonObject> ServicesTabExpenseNew::defaultAccount() const
{
    if (m_accounts.isEmpty()) return std::nullopt;
    for (const QJsonObject &a : m_accounts)
        if (accountCurrency(a, m_baseCurrency) == m_baseCurrency) return a;
    return m_accounts.first();
}

// Makes an empty box and wires its choice; refreshCategories fills whichever box is held in
// m_category, so the result has to be stored there to get its rows.
QComboBox *ServicesTabExpenseNew::categoryBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setMinimumHeight(38);
    // QComboBox emits activated for a choice by the user, also when the same row is chosen again,
    // so "Add new" works every time. The flag keeps a rebuild from being taken for a choice.
    connect(box, qOverload<int>(&QComboBox::activated), this, [this, box](int index) {
        if (m_updatingCategories) return;
        const qint64 value = box->itemData(index).toLongLong();
        if (value == -1) {
            // Rebuilt before the dialog opens, so the box goes back to the category still
            // selected; otherwise it would stay on the "Add new" row if the dialog were cancelled.
            refreshCategories();
            addExpenseCategory();
            return;
        }
        m_selectedCategoryId = value;
    });
    return box;
}

// Rebuilds the box from m_categories and m_selectedCategoryId. Row 0 is the "Add new" entry with
// value -1, so with ids 4 and 9 and 9 selected, the rows are 0, 1 and 2 and the index set is 2.
void ServicesTabExpenseNew::refreshCategories()
{
    if (!m_category) return;
    m_updatingCategories = true;
    m_category->clear();
    m_category->addItem(QStringLiteral("＋ Add new Category"), qint64(-1));
    int selected = -1;
    for (const QJsonObject &c : m_categories) {
        const qint64 id = asInt(c.value(QStringLiteral("id"))).value_or(0);
        m_category->addItem(ExpenseCategoriesApi::labelOf(c), id);
        if (m_selectedCategoryId && id == *m_selectedCategoryId) selected = m_category->count() - 1;
    }
    // Needed also when nothing is selected: adding the first row to an empty combo box makes it
    // current, and only index -1 lets the placeholder show instead of "Add new".
    m_category->setCurrentIndex(selected);
    if (selected < 0) m_category->setPlaceholderText(QStringLiteral("Select category"));
    m_updatingCategories = false;
    m_category->setEnabled(!isReadOnly() && !m_saving);
}

// ---- actions ----------------------------------------------------------------------------

QCoro::Task<std::optional<QJsonObject>>
ServicesTabExpenseNew::chooseServiceItem(QString title, QString icon, QString separator,
                                         std::optional<QJsonObject> selected)
{
    // Business and context are copied into the loader, so a search made by the picker does not
    // reach back into this widget. Nothing here uses a member after the dialog closes, which is
    // why there is no QPointer test.
    const std::optional<qint64> business = m_o.businessId;
    const bool context = m_o.expenseContext;
    TilloraAsyncSearchPicker::Options options;
    options.title = std::move(title);
    options.icon = std::move(icon);
    options.itemTitle = [](const QJsonObject &row) {
        return row.value(QStringLiteral("name")).toString();
    };
    options.itemSubtitle = [separator](const QJsonObject &row) {
        QStringList parts;
        const QString code = row.value(QStringLiteral("code")).toString();
        const QString category = row.value(QStringLiteral("category")).toString();
        if (!code.isEmpty()) parts << QStringLiteral("Code: ") + code;
        if (!category.isEmpty()) parts << QStringLiteral("Cat: ") + category;
        return parts.join(separator);
    };
    options.loader = [business,
                      context](std::optional<QString> query) -> QCoro::Task<QList<QJsonObject>> {
        // Without a business the search answers with an empty list and sends no request.
        if (!business) co_return QList<QJsonObject>();
        QCoro::Task<QList<QJsonObject>> search =
            ServiceItemsApi::searchActive(*business, query.value_or(QString()), context);
        co_return co_await std::move(search);
    };
    if (selected) {
        // Ids are compared in their text form, and a selected item whose id has none marks no row
        // at all.
        const QString selectedId = lenient::textForm(selected->value(QStringLiteral("id")));
        if (!selectedId.isEmpty())
            options.isSelected = [selectedId](const QJsonObject &row) {
                return lenient::textForm(row.value(QStringLiteral("id"))) == selectedId;
            };
    }
    auto *picker = new TilloraAsyncSearchPicker(this, options);
    const auto read = [](TilloraAsyncSearchPicker *p) { return p->picked(); };
    auto picking = awaitDialogResult(picker, read);
    const auto result = co_await std::move(picking);
    // The result is an optional within an optional: a dialog that ends without a result and one
    // that ends without a picked row both count as no choice, and the caller keeps its item.
    if (!result || !*result) co_return std::nullopt;
    co_return **result;
}

QCoro::Task<> ServicesTabExpenseNew::pickServiceItem()
{
    if (isReadOnly() || m_saving) co_return;
    QPointer self(this);
    QCoro::Task<std::optional<QJsonObject>> choosing = chooseServiceItem(
        QStringLiteral("Choose Service Item"), QStringLiteral("home_repair_service"),
        QStringLiteral("  •  "), m_serviceItem);
    const std::optional<QJsonObject> item = co_await std::move(choosing);
    if (!self || !item) co_return;
    setSelectedServiceItem(*item);
}

// Asks for a name and code, creates the category, reloads the list and selects the new entry. A
// create that ends in a timeout is looked up by name before it is reported as failed.
QCoro::Task<> ServicesTabExpenseNew::addExpenseCategory()
{
    if (isReadOnly() || m_saving) co_return;
    QPointer self(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    TilloraTextField::Options n;
    n.label = QStringLiteral("Category name");
    auto *name = new TilloraTextField(n, content);
    name->setObjectName(QStringLiteral("categoryName"));
    TilloraTextField::Options c;
    c.label = QStringLiteral("Code (optional)");
    auto *code = new TilloraTextField(c, content);
    code->setObjectName(QStringLiteral("categoryCode"));
    column->addWidget(name);
    column->addWidget(code);
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Add New Category");
    o.icon = QStringLiteral("category");
    o.content = content;
    auto *cancel = new TilloraButton(QStringLiteral("Cancel"));
    cancel->setVariant(TilloraButtonVariant::ghost);
    auto *saveButton = new TilloraButton(QStringLiteral("Save"));
    saveButton->setObjectName(QStringLiteral("categorySave"));
    o.actions = {cancel, saveButton};
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("addCategoryDialog"));
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(saveButton, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // Runs once the event loop is back, after the dialog has been started. With the field as
    // context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, name, [name] {
        if (name->editor()) name->editor()->setFocus();
    });
    struct Typed
    {
        QString name;
        QString code;
    };
    // Copies the texts out as strings, so the values used after the await do not depend on the
    // fields still existing.
    const auto read = [name, code](TilloraTitledDialog *) {
        return Typed{name->text(), code->text()};
    };
    auto asking = awaitDialogResult(dialog, read);
    const auto typed = co_await std::move(asking);
    if (!self || !typed) co_return;
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> creating = ExpenseCategoriesApi::create(typed->name, typed->code);
        const QJsonObject created = co_await std::move(creating);
        if (!self) co_return;
        // Reloaded before selecting, so that the box has a row for the new id.
        // loadExpenseCategories handles its own errors, so a failed reload is not reported as a
        // failed create.
        QCoro::Task<> reload = loadExpenseCategories();
        co_await std::move(reload);
        if (!self) co_return;
        setSelectedCategoryId(asInt(created.value(QStringLiteral("id"))));
        toast(QStringLiteral("Category created."), TilloraMessageType::success);
        co_return;
    } catch (...) {
        // Only kept here: the timeout path below has to await a reload, which C++ does not allow
        // inside a handler.
        failure = std::current_exception();
    }
    if (!self) co_return;
    // A create that got no answer may have arrived: the categories read again tell.
    if (HttpFailure::isTimeout(failure)) {
        QCoro::Task<> reload = loadExpenseCategories();
        co_await std::move(reload);
        if (!self) co_return;
        // Names match trimmed and without regard to case: " Fuel " finds "fuel". The first match
        // is selected; without one the timeout is reported like other failures.
        const QString wanted = typed->name.trimmed();
        for (const QJsonObject &c : m_categories) {
            if (c.value(QStringLiteral("name"))
                    .toString()
                    .trimmed()
                    .compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            setSelectedCategoryId(asInt(c.value(QStringLiteral("id"))));
            toast(QStringLiteral("Category created."), TilloraMessageType::success);
            co_return;
        }
    }
    toast(QStringLiteral("Create category failed: ") + failureText(failure),
          TilloraMessageType::error);
}

QCoro::Task<std::optional<QJsonObject>> ServicesTabExpenseNew::chooseAccount()
{
    // Shared by the payments dialog, which calls it through its chooseAccount option. An empty
    // list is loaded once more before the user is told that there is no account.
    QPointer self(this);
    if (m_accounts.isEmpty()) {
        QCoro::Task<> loading = loadAccounts();
        co_await std::move(loading);
        if (!self) co_return std::nullopt;
    }
    if (m_accounts.isEmpty()) {
        toast(QStringLiteral("No active payment account is available."), TilloraMessageType::info);
        co_return std::nullopt;
    }
    // The lines of the expenses' account picker: a wallet, the name, the currency at the right.
    QList<tillora_accounts::AccountLine> lines;
    // One line per account in the same order as m_accounts, because the picker answers with a row
    // number that is used as an index into that list.
    for (const QJsonObject &a : m_accounts)
        lines.push_back(
            {accountName(a, m_baseCurrency), QString(), accountCurrency(a, m_baseCurrency)});
    QCoro::Task<std::optional<int>> choosing = tillora_accounts::selectAccount(
        this, lines, QStringLiteral("selectAccountDialog"), QStringLiteral("accountList"));
    const std::optional<int> row = co_await std::move(choosing);
    // The range is tested against the list as it is now, since a reload during the dialog clears
    // m_accounts and may leave it shorter.
    if (!self || !row || *row < 0 || *row >= m_accounts.size()) co_return std::nullopt;
    co_return m_accounts.at(*row);
}

// Sets up the shared payment editor for this expense and takes its entries over when it is
// applied. Closing it without a result leaves m_payments and m_reference as they were.
QCoro::Task<> ServicesTabExpenseNew::openPaymentsDialog()
{
    if (!m_o.businessId || m_saving) co_return;
    QPointer self(this);
    if (m_accounts.isEmpty()) {
        QCoro::Task<> loading = loadAccounts();
        co_await std::move(loading);
        if (!self) co_return;
    }
    if (m_accounts.isEmpty()) {
        toast(QStringLiteral("No active payment account is available."), TilloraMessageType::info);
        co_return;
    }
    // New lines start from the account of the first payment that has one, so a second visit to the
    // dialog keeps the user's account; defaultAccount serves only when there is none.
    std::optional<QJsonObject> fallback;
    for (const MoneyPaymentEntry &e : m_payments)
        if (!e.account.isEmpty()) {
            fallback = e.account;
            break;
        }
    if (!fallback) fallback = defaultAccount();

    PaymentNoteEditorOptions o;
    // The base is copied at opening time for the account labels, while the conversions below ask
    // the widget each time and so see rates that arrive while the dialog is open.
    o.accountCurrency = [base = m_baseCurrency](const QVariant &account) {
        return accountCurrency(account.value<QJsonObject>(), base);
    };
    o.accountId = [](const QVariant &account) -> QVariant {
        if (!account.isValid()) return {};
        const auto id = asInt(account.value<QJsonObject>().value(QStringLiteral("id")));
        return id ? QVariant(*id) : QVariant();
    };
    o.accountLabel = [](const QVariant &account) {
        const QString name =
            account.value<QJsonObject>().value(QStringLiteral("name")).toString().trimmed();
        return name.isEmpty() ? QStringLiteral("Select account") : name;
    };
    o.amountInputText = [](const Decimal &amount, const QString &code) {
        return amountInputText(amount, code);
    };
    o.baseCurrency = m_baseCurrency;
    const auto total = paymentsBaseTotal();
    // The default Decimal is used both when there are no payments and when a missing rate leaves
    // the total unknown.
    o.availableBase = !m_payments.isEmpty() && total ? *total : Decimal();
    o.baseToNative = [self](const Decimal &base, const QString &code) -> std::optional<Decimal> {
        if (!self) return std::nullopt;
        return self->baseToNative(base, code);
    };
    o.nativeToBase = [self](const Decimal &amount, const QString &code) -> std::optional<Decimal> {
        if (!self) return std::nullopt;
        return self->nativeToBase(amount, code);
    };
    // Errors are swallowed on purpose: the rate stays unknown, and the two conversions answer with
    // an empty result instead of the dialog failing. Unforced, so a rate already in m_rates is not
    // requested again.
    o.ensureFxRate = [self](QString code) -> QCoro::Task<> {
        if (!self) co_return;
        try {
            QCoro::Task<UsdFxRate> fetching = self->fetchRate(code.trimmed().toUpper(), false);
            co_await std::move(fetching);
        } catch (...) {
        }
    };
    o.fallbackAccount = fallback ? QVariant::fromValue(*fallback) : QVariant();
    o.initialFullPaid = false;
    // Payments an earlier save already created (or sent without an answer) stay as they are:
    // the dialog edits the rest.
    for (const MoneyPaymentEntry &e : m_payments) {
        if (e.posted || e.unconfirmed) continue;
        PaymentNoteDraftEntry entry;
        entry.account =
            QVariant::fromValue(e.account.isEmpty() && fallback ? *fallback : e.account);
        entry.currency = e.currency;
        entry.amount = e.amount;
        o.initialEntries << entry;
    }
    o.moneyText = [](const Decimal &amount, const QString &code) {
        return moneyText(amount, code);
    };
    o.chooseAccount = [self]() -> QCoro::Task<QVariant> {
        if (!self) co_return QVariant();
        QCoro::Task<std::optional<QJsonObject>> choosing = self->chooseAccount();
        const auto account = co_await std::move(choosing);
        co_return account ? QVariant::fromValue(*account) : QVariant();
    };
    o.initialReference = m_reference;
    o.zeroDecimalCurrency = [](const QString &code) { return zeroDecimalCurrency(code); };
    o.title = QStringLiteral("Service Money Expense");
    o.referenceHint = QStringLiteral("Expense note or reference...");
    o.primaryLabel = QStringLiteral("Apply");
    o.limitToAvailable = false;
    o.showFullPaid = false;

    QCoro::Task<std::optional<PaymentNoteEditorResult>> dialog =
        showPaymentNoteEditorDialog(this, std::move(o));
    const auto result = co_await std::move(dialog);
    if (!self || !result) co_return;
    // The entries kept back from the dialog come first, then what it returned. With A posted and B
    // open, a dialog that returns C and D gives A, C, D; B is replaced by them.
    QList<MoneyPaymentEntry> next;
    for (const MoneyPaymentEntry &e : m_payments)
        if (e.posted || e.unconfirmed) next << e;
    for (const PaymentNoteDraftEntry &entry : result->entries) {
        MoneyPaymentEntry e;
        e.account = entry.account.value<QJsonObject>();
        e.accountId = asInt(e.account.value(QStringLiteral("id")));
        if (!e.accountId) {
            toast(QStringLiteral("Select an account for each payment."),
                  TilloraMessageType::warning);
            // Leaves before anything is assigned, so one line without an account discards the
            // whole result, and the payments and reference remain as before the dialog.
            co_return;
        }
        // An entry without a currency takes its account's. Whether a stated one agrees with the
        // account is checked only in saveMoneyExpense.
        e.currency = entry.currency.trimmed().toUpper();
        if (e.currency.isEmpty()) e.currency = accountCurrency(e.account, m_baseCurrency);
        // The dialog's amounts come as the shortest decimal text of what was typed.
        e.amount = entry.amount;
        next << e;
    }
    m_payments = std::move(next);
    m_reference = result->reference;
    refreshPayments();
}

// Sends each positive payment as a draft expense of its own, one after another, and stops at the
// first failure. What was sent stays recorded in the flags of m_payments, so saving again
// continues from there. Needs the view that has m_description.
QCoro::Task<> ServicesTabExpenseNew::saveMoneyExpense()
{
    if (m_saving) co_return;
    if (!m_o.access.canCreateExpenses()) {
        toast(QStringLiteral("Your account cannot create service money expenses."),
              TilloraMessageType::info);
        co_return;
    }
    if (!m_o.businessId) {
        toast(QStringLiteral("Select Business first."), TilloraMessageType::warning);
        co_return;
    }
    if (m_o.requiresMoneyServiceItem && !m_serviceItem) {
        toast(QStringLiteral("Select a service first."), TilloraMessageType::warning);
        co_return;
    }
    if (m_o.expenseContext && !m_selectedCategoryId) {
        toast(QStringLiteral("Please select Expense Category."), TilloraMessageType::warning);
        co_return;
    }
    if (!m_description->validate()) co_return;
    // Holds indexes, not copies, so the flags can be written back to the entries. Payments already
    // posted are included on purpose: they keep the total and the numbering the same from one try
    // to the next.
    QList<int> toSave;
    for (int i = 0; i < m_payments.size(); ++i)
        if (m_payments.at(i).amount.isPositive()) toSave << i;
    if (toSave.isEmpty()) {
        toast(QStringLiteral("Add at least one payment."), TilloraMessageType::warning);
        co_return;
    }
    for (int i : toSave) {
        const MoneyPaymentEntry &e = m_payments.at(i);
        if (!asInt(e.account.value(QStringLiteral("id")))) {
            toast(QStringLiteral("Select an account for each payment."),
                  TilloraMessageType::warning);
            co_return;
        }
        // An entry with no currency stands for its account's and so passes; this same rule is
        // applied again when the draft is built.
        const QString currency =
            e.currency.isEmpty() ? accountCurrency(e.account, m_baseCurrency) : e.currency;
        if (currency != accountCurrency(e.account, m_baseCurrency)) {
            toast(QStringLiteral("The account currency must match each payment currency."),
                  TilloraMessageType::info);
            co_return;
        }
    }

    QPointer self(this);
    // Set only after the checks, so their early returns cannot leave it on. Nothing is awaited
    // between the test at the top and this line, so a second click cannot start a second save. It
    // also keeps the service picker and the payments dialog from opening meanwhile.
    m_saving = true;
    refresh();
    const int n = int(toSave.size());
    // The shared values are read once, so all drafts of one save carry the same description,
    // reference, category and service, whatever changes in the form between requests.
    const qint64 business = *m_o.businessId;
    const QString description = m_description->text();
    const QString reference = m_reference;
    const std::optional<qint64> category = m_selectedCategoryId;
    const QJsonValue serviceItem = m_serviceItem ? m_serviceItem->value(QStringLiteral("id"))
                                                 : QJsonValue(QJsonValue::Undefined);
    QString failure;
    int postedNow = 0;
    try {
        for (int j = 0; j < n; ++j) {
            const int index = toSave.at(j);
            if (m_payments.at(index).posted) continue;
            // A copy, as the draft is used across awaits; the flags are written to m_payments
            // itself.
            const MoneyPaymentEntry e = m_payments.at(index);
            const QString currency =
                e.currency.isEmpty() ? accountCurrency(e.account, m_baseCurrency) : e.currency;
            ServiceMoneyExpenseDraft draft;
            draft.business = business;
            draft.category = category;
            draft.serviceItem = serviceItem;
            draft.description = description;
            draft.amount = e.amount;
            draft.currency = currency;
            // The note carries the payment's place among all of them. With three payments and the
            // first already posted, a second try still numbers the others 2 of 3 and 3 of 3. The
            // base amount is empty when the rate is unknown.
            draft.note = paymentNote(reference, j + 1, n, e.amount, currency, m_baseCurrency,
                                     nativeToBase(e.amount, currency));
            draft.payFromAccount = *asInt(e.account.value(QStringLiteral("id")));
            if (e.unconfirmed) {
                // An earlier try got no answer: it is sent again only when it has not arrived.
                QCoro::Task<bool> looking = ServiceExpensesApi::holds(draft, svcContext());
                const bool arrived = co_await std::move(looking);
                if (!self) co_return;
                // Cleared only after the lookup has answered. If the lookup throws, the flag stays
                // and the next save asks again before sending.
                m_payments[index].unconfirmed = false;
                if (arrived) {
                    m_payments[index].posted = true;
                    continue;
                }
            }
            try {
                QCoro::Task<> creating = ServiceExpensesApi::create(draft, svcContext());
                co_await std::move(creating);
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                // A timeout leaves open whether the expense was created, so the entry is marked
                // for a lookup. Other failures leave it unmarked, and the next save sends it again
                // directly.
                if (self && HttpFailure::isTimeout(error)) m_payments[index].unconfirmed = true;
                // Passed on to the outer handler, which ends the loop: the payments after this one
                // are not sent in this try.
                throw;
            }
            if (!self) co_return;
            m_payments[index].posted = true;
            ++postedNow;
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    // Dropped before either refresh below, since refreshCategories enables its box only when no
    // save is running.
    m_saving = false;
    if (!failure.isEmpty()) {
        // Counts posted entries from earlier tries as well. With three payments, one posted
        // before, one now and the third failing, the text says 2 of 3.
        int saved = 0;
        for (int i : toSave)
            saved += m_payments.at(i).posted ? 1 : 0;
        QString text = QStringLiteral("Save failed: ") + failure;
        if (saved > 0)
            text += QStringLiteral(" (%1 of %2 payments saved; saving again sends only the rest.)")
                        .arg(saved)
                        .arg(n);
        // The form keeps its texts and payments after a failure, because the next save needs the
        // entries and their flags to send only the rest.
        refresh();
        toast(text, TilloraMessageType::error);
        co_return;
    }
    Q_UNUSED(postedNow);
    // Clears what belonged to this expense, including the posted entries, which a next save would
    // otherwise pass over. The selected category stays for the next expense.
    m_description->setText(QString());
    m_reference.clear();
    m_serviceItem.reset();
    m_payments.clear();
    refresh();
    toast(n == 1 ? QStringLiteral("Expense saved (DRAFT).")
                 : QStringLiteral("%1 expense payments saved (DRAFT).").arg(n),
          TilloraMessageType::success);
    // Emitted after the form is cleared, so slots see it empty. They must not delete this widget
    // directly, as it is still used below to find the navigator.
    Q_EMIT saved();
    // Goes back only when this widget is itself the navigator's current page; when it sits inside
    // another page, that page stays open with a cleared form.
    if (Navigator *nav = Navigator::of(this); nav && nav->canPop() && nav->currentPage() == this)
        nav->pop(true);
}

} // namespace mirvanto
