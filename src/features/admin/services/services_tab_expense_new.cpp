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

std::optional<qint64> asInt(const QJsonValue &v)
{
    return service_records::intOf(v);
}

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
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->loadWarehouses();
        self->loadAccounts();
        self->loadExpenseCategories();
        self->loadCurrencySettings();
        if (self->m_o.mode == ExpenseMode::products && self->m_o.usageId)
            self->loadInitialProductUsage();
    });
}

bool ServicesTabExpenseNew::isReadOnly() const
{
    if (!m_o.businessId) return true;
    return m_o.mode == ExpenseMode::money ? !m_o.access.canCreateExpenses()
                                          : !m_o.access.canCreateUsage();
}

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
    m_warehouses.clear();
    m_warehousesError.clear();
    if (!m_o.businessId) co_return;
    QPointer self(this);
    m_warehousesLoading = true;
    refreshProducts();
    try {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("business"), QString::number(*m_o.businessId));
        q.addQueryItem(QStringLiteral("active"), QStringLiteral("1"));
        q.addQueryItem(QStringLiteral("limit"), QStringLiteral("200"));
        const HttpClient client = ApiClient::scoped(QStringLiteral("inventory/"));
        const HttpResponse reply = co_await client.get(QStringLiteral("warehouses/"), q);
        const QList<QJsonObject> rows = service_records::rowsOf(reply.json());
        if (!self) co_return;
        m_warehouses = rows;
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
    if (!m_o.businessId) co_return;
    QPointer self(this);
    try {
        QCoro::Task<QList<QJsonObject>> listing = ExpenseCategoriesApi::list(200);
        QList<QJsonObject> rows = co_await std::move(listing);
        if (!self) co_return;
        m_categories = std::move(rows);
        if (m_selectedCategoryId) {
            bool found = false;
            for (const QJsonObject &c : m_categories)
                found = found || asInt(c.value(QStringLiteral("id"))) == m_selectedCategoryId;
            if (!found && m_o.mode == ExpenseMode::money) m_selectedCategoryId.reset();
        }
        refreshCategories();
        refreshProducts();
    } catch (...) {
        qDebug().noquote() << "EXPENSE CATEGORIES ERR:" << failureText(std::current_exception());
    }
}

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
        QList<QJsonValue> values{settings->baseCurrency};
        if (settings->secondaryCurrency) values << *settings->secondaryCurrency;
        for (const QString &c : settings->enabledCurrencies)
            values << c;
        const QStringList codes = uniqueCurrencyCodes(values);
        setBaseCurrency(settings->baseCurrency.trimmed().toUpper());
        m_enabledCurrencies = codes.isEmpty() ? QStringList{m_baseCurrency} : codes;
    } else {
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
    m_currencySettingsLoaded = true;
    refreshProducts();
    co_await fetchAllRates();
    if (self) refreshProducts();
}

QCoro::Task<> ServicesTabExpenseNew::fetchAllRates()
{
    QPointer self(this);
    QList<QJsonValue> values{m_baseCurrency};
    for (const QString &c : m_enabledCurrencies)
        values << c;
    bool any = false;
    for (const QString &code : uniqueCurrencyCodes(values)) {
        if (code == m_baseCurrency) continue;
        try {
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

std::optional<UsdFxRate> ServicesTabExpenseNew::knownRate(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || c == m_baseCurrency) return UsdFxRate{Decimal::fromInt(1), false};
    const auto it = m_rates.constFind(c);
    if (it == m_rates.constEnd() || !it->rate.isValid() || !it->rate.isPositive())
        return std::nullopt;
    return *it;
}

QCoro::Task<UsdFxRate> ServicesTabExpenseNew::fetchRate(QString code, bool force)
{
    const QString c = code.trimmed().toUpper();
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
    if (self && base == m_baseCurrency) m_rates.insert(c, *rate);
    co_return *rate;
}

std::optional<Decimal> ServicesTabExpenseNew::nativeToBase(Decimal amount,
                                                           const QString &code) const
{
    if (!amount.isPositive()) return Decimal();
    const auto rate = knownRate(code);
    if (!rate) return std::nullopt;
    return rate->toBase(amount);
}

std::optional<Decimal> ServicesTabExpenseNew::baseToNative(Decimal base, const QString &code) const
{
    if (!base.isPositive()) return Decimal();
    const auto rate = knownRate(code);
    if (!rate) return std::nullopt;
    return rate->fromBase(base);
}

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
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || c == m_baseCurrency) return;
    m_baseCurrency = c;
    // Rates are kept per unit of the base.
    m_rates.clear();
}

void ServicesTabExpenseNew::setSelectedCategoryId(std::optional<qint64> id)
{
    m_selectedCategoryId = id;
    refreshCategories();
}

void ServicesTabExpenseNew::setSelectedServiceItem(std::optional<QJsonObject> item)
{
    m_serviceItem = std::move(item);
    if (m_serviceItem && m_o.requiresMoneyServiceItem && description().trimmed().isEmpty())
        setDescription(m_serviceItem->value(QStringLiteral("name")).toString());
    refresh();
}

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

void ServicesTabExpenseNew::setPayments(QList<MoneyPaymentEntry> payments)
{
    m_payments = std::move(payments);
    refreshPayments();
}

std::optional<QJsonObject> ServicesTabExpenseNew::defaultAccount() const
{
    if (m_accounts.isEmpty()) return std::nullopt;
    for (const QJsonObject &a : m_accounts)
        if (accountCurrency(a, m_baseCurrency) == m_baseCurrency) return a;
    return m_accounts.first();
}

// ---- the money view ---------------------------------------------------------------------

void ServicesTabExpenseNew::buildMoneyView()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("moneyExpensePage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    scroll->setWidget(page);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QPointer self(this);
    auto *back = new TilloraIconButton(
        QStringLiteral("arrow_back"), QStringLiteral("Back"),
        [self] {
            if (!self) return;
            if (Navigator *nav = Navigator::of(self)) nav->pop();
        },
        page);
    back->setObjectName(QStringLiteral("moneyExpenseBack"));
    back->setVisible(false);
    QTimer::singleShot(0, back, [back] {
        Navigator *nav = Navigator::of(back);
        back->setVisible(nav && nav->canPop());
    });
    header->addWidget(back);
    header->addWidget(new TilloraIcon(QStringLiteral("payments"), 22, false, page));
    header->addWidget(services_ui::label(m_o.moneyLabel, 18, 700, {}, page));
    header->addStretch(1);
    if (!m_o.businessId) {
        auto *missing = services_ui::label(QStringLiteral("Business could not be resolved"), 13,
                                           600, QColor(0xE6, 0x51, 0x00), page);
        missing->setObjectName(QStringLiteral("moneyExpenseBusinessMissing"));
        header->addWidget(missing);
    }
    column->addLayout(header);

    auto *card = services_ui::box(QStringLiteral("moneyExpenseCard"), 12, {}, {}, page);
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(16, 14, 16, 16);
    form->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new TilloraIcon(QStringLiteral("receipt_long"), 20, false, card));
    titleRow->addWidget(services_ui::label(m_o.moneyLabel, 15, 700, {}, card));
    titleRow->addStretch(1);
    form->addLayout(titleRow);

    // Expense category.
    form->addWidget(services_ui::label(m_o.expenseContext ? QStringLiteral("Expense Category *")
                                                          : QStringLiteral("Expense Category"),
                                       12, 600, OperationsThemeColors::operationsMuted(), card));
    m_category = new QComboBox(card);
    m_category->setObjectName(QStringLiteral("moneyExpenseCategory"));
    m_category->setMinimumHeight(38);
    connect(m_category, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_updatingCategories) return;
        const qint64 value = m_category->itemData(index).toLongLong();
        if (value == -1) {
            refreshCategories();
            addExpenseCategory();
            return;
        }
        m_selectedCategoryId = value;
    });
    form->addWidget(m_category);

    // Service item.
    form->addWidget(services_ui::label(m_o.requiresMoneyServiceItem
                                           ? QStringLiteral("Service Item *")
                                           : QStringLiteral("Service Item (optional)"),
                                       12, 600, OperationsThemeColors::operationsMuted(), card));
    m_serviceBox = new QWidget(card);
    m_serviceBox->setObjectName(QStringLiteral("moneyExpenseServiceBox"));
    new QHBoxLayout(m_serviceBox);
    m_serviceBox->layout()->setContentsMargins(0, 0, 0, 0);
    form->addWidget(m_serviceBox);

    // Description and the payments button.
    auto *descriptionRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_descriptionRow = descriptionRow;
    descriptionRow->setSpacing(10);
    TilloraTextField::Options d;
    d.label = QStringLiteral("Description *");
    d.validator = [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) return QStringLiteral("Required");
        return std::nullopt;
    };
    m_description = new TilloraTextField(d, card);
    m_description->setObjectName(QStringLiteral("moneyExpenseDescription"));
    descriptionRow->addWidget(m_description, 1);
    m_paymentsButton = new TilloraButton(
        QStringLiteral("Add Payments"), [this] { openPaymentsDialog(); },
        TilloraButtonVariant::outline, QStringLiteral("payments"), card);
    m_paymentsButton->setObjectName(QStringLiteral("moneyExpensePaymentsButton"));
    descriptionRow->addWidget(m_paymentsButton, 0, Qt::AlignTop | Qt::AlignLeft);
    form->addLayout(descriptionRow);

    // The payments panel.
    m_panel = services_ui::box(QStringLiteral("moneyExpensePayments"), 10, {}, {}, card);
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(12, 10, 12, 10);
    panel->setSpacing(6);
    auto *summaryRow = new QHBoxLayout;
    summaryRow->addWidget(new TilloraIcon(QStringLiteral("payments"), 18, true, m_panel));
    // At most two lines, the rest cut with an ellipsis.
    m_summary = tilloraText(QString(), 13, 500, false, m_panel);
    m_summary->setObjectName(QStringLiteral("moneyExpenseSummary"));
    m_summary->setMaxLines(2);
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summaryRow->addWidget(m_summary, 1);
    m_total = services_ui::label(QString(), 13, 700, {}, m_panel);
    m_total->setObjectName(QStringLiteral("moneyExpenseTotal"));
    m_total->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    summaryRow->addWidget(m_total);
    panel->addLayout(summaryRow);
    m_panelRows = new QVBoxLayout;
    m_panelRows->setSpacing(4);
    panel->addLayout(m_panelRows);
    m_panelPaymentsButton = new TilloraButton(
        QStringLiteral("Add Payments"), [this] { openPaymentsDialog(); },
        TilloraButtonVariant::outline, QStringLiteral("add"), m_panel);
    m_panelPaymentsButton->setObjectName(QStringLiteral("moneyExpensePanelPaymentsButton"));
    m_panelPaymentsButton->setButtonHeight(34);
    panel->addWidget(m_panelPaymentsButton, 0, Qt::AlignLeft);
    form->addWidget(m_panel);

    m_save = new TilloraButton(
        QStringLiteral("Save"), [this] { saveMoneyExpense(); }, TilloraButtonVariant::primary,
        QStringLiteral("save"), card);
    m_save->setObjectName(QStringLiteral("moneyExpenseSave"));
    form->addWidget(m_save, 0, Qt::AlignRight);
    column->addWidget(card);
    column->addStretch(1);
    refreshCategories();
    refresh();
}

void ServicesTabExpenseNew::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Too narrow for the description and its button side by side: the button goes below.
    if (m_descriptionRow)
        m_descriptionRow->setDirection(width() < kMoneyRowBreakpoint ? QBoxLayout::TopToBottom
                                                                     : QBoxLayout::LeftToRight);
}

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
    m_category->setCurrentIndex(selected);
    if (selected < 0) m_category->setPlaceholderText(QStringLiteral("Select category"));
    m_updatingCategories = false;
    m_category->setEnabled(!isReadOnly() && !m_saving);
}

void ServicesTabExpenseNew::refresh()
{
    if (!m_serviceBox) return;
    const bool editable = !isReadOnly() && !m_saving;
    auto *row = static_cast<QHBoxLayout *>(m_serviceBox->layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!m_serviceItem) {
        auto *choose = new TilloraButton(
            QStringLiteral("Choose Service Item"),
            editable ? std::function<void()>([this] { pickServiceItem(); })
                     : std::function<void()>(),
            TilloraButtonVariant::outline, QStringLiteral("search"), m_serviceBox);
        choose->setObjectName(QStringLiteral("moneyExpenseChooseService"));
        choose->setButtonHeight(36);
        row->addWidget(choose);
    } else {
        auto *chip = services_ui::box(
            QStringLiteral("moneyExpenseServiceChip"), 14,
            services_ui::withAlpha(palette().color(QPalette::Highlight), 0.10), {}, m_serviceBox);
        auto *chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(10, 2, 4, 2);
        chipRow->addWidget(services_ui::label(
            m_serviceItem->value(QStringLiteral("name")).toString(), 13, 600, {}, chip));
        auto *clear = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Clear"),
            editable ? std::function<void()>([this] { setSelectedServiceItem(std::nullopt); })
                     : std::function<void()>(),
            chip);
        clear->setObjectName(QStringLiteral("moneyExpenseClearService"));
        chipRow->addWidget(clear);
        row->addWidget(chip);
        auto *change =
            new TilloraButton(QStringLiteral("Change"),
                              editable ? std::function<void()>([this] { pickServiceItem(); })
                                       : std::function<void()>(),
                              TilloraButtonVariant::ghost, QStringLiteral("edit"), m_serviceBox);
        change->setButtonHeight(34);
        row->addWidget(change);
    }
    row->addStretch(1);
    m_description->setReadOnly(!editable);
    m_category->setEnabled(editable);
    refreshPayments();
}

void ServicesTabExpenseNew::refreshPayments()
{
    if (!m_panel) return;
    const bool editable = !isReadOnly() && !m_saving;
    const QString label =
        m_payments.isEmpty() ? QStringLiteral("Add Payments") : QStringLiteral("Edit Payments");
    const auto open = editable ? std::function<void()>([this] { openPaymentsDialog(); })
                               : std::function<void()>();
    m_paymentsButton->setLabel(label);
    m_paymentsButton->setOnPressed(open);
    m_panelPaymentsButton->setLabel(label);
    m_panelPaymentsButton->setIconName(m_payments.isEmpty() ? QStringLiteral("add")
                                                            : QStringLiteral("edit"));
    m_panelPaymentsButton->setOnPressed(open);
    m_summary->setPlainText(paymentSummary(m_payments, m_reference));
    const auto total = paymentsBaseTotal();
    m_total->setText(!m_payments.isEmpty() && total ? moneyText(*total, m_baseCurrency)
                                                    : QString());

    while (QLayoutItem *item = m_panelRows->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!m_payments.isEmpty()) {
        QWidget *divider = module_kit::divider(m_panel);
        m_panelRows->addWidget(divider);
        divider->show();
    }
    QStringList otherCodes;
    for (int i = 0; i < m_payments.size(); ++i) {
        const MoneyPaymentEntry &e = m_payments.at(i);
        if (e.currency != m_baseCurrency && !otherCodes.contains(e.currency))
            otherCodes << e.currency;
        auto *rowWidget = new QWidget(m_panel);
        rowWidget->setObjectName(QStringLiteral("moneyPaymentRow%1").arg(i + 1));
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 2, 0, 2);
        row->addWidget(services_ui::label(QString::number(i + 1), 13, 700, {}, rowWidget));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(services_ui::label(
            moneyText(e.amount, e.currency) + (e.posted ? QStringLiteral("  ✓ saved") : QString()),
            13, 600, {}, rowWidget));
        texts->addWidget(
            services_ui::label(e.account.isEmpty() ? e.currency + QStringLiteral(" Account")
                                                   : accountName(e.account, m_baseCurrency),
                               12, 400, OperationsThemeColors::operationsMuted(), rowWidget));
        row->addLayout(texts, 1);
        auto *badge = services_ui::label(e.currency, 11, 700, {}, rowWidget);
        badge->setStyleSheet(
            QStringLiteral("border: 1px solid %1; border-radius: 8px; "
                           "padding: 1px 8px; color: %2;")
                .arg(OperationsThemeColors::operationsBorder().name(QColor::HexArgb),
                     OperationsThemeColors::operationsText().name()));
        row->addWidget(badge);
        auto *remove = new TilloraIconButton(
            QStringLiteral("delete"), QStringLiteral("Remove payment"),
            editable && !e.posted && !e.unconfirmed ? std::function<void()>([this, i] {
                if (i < m_payments.size()) m_payments.removeAt(i);
                refreshPayments();
            })
                                                    : std::function<void()>(),
            rowWidget);
        remove->setObjectName(QStringLiteral("moneyPaymentRemove%1").arg(i + 1));
        row->addWidget(remove);
        m_panelRows->addWidget(rowWidget);
        rowWidget->show();
    }
    for (const QString &code : otherCodes) {
        const auto rate = knownRate(code);
        QString text;
        if (rate)
            text = QStringLiteral("FX: 1 ") + m_baseCurrency + QStringLiteral(" = ") +
                   moneyText(rate->fromBase(Decimal::fromInt(1)), code);
        else
            text = QStringLiteral("FX required for ") + code;
        auto *line =
            services_ui::label(text, 11, 400, OperationsThemeColors::operationsMuted(), m_panel);
        QFont f = line->font();
        f.setItalic(true);
        line->setFont(f);
        m_panelRows->addWidget(line);
        line->show();
    }
    bool anyOpen = false;
    for (const MoneyPaymentEntry &e : m_payments)
        anyOpen = anyOpen || !e.posted;
    m_save->setOnPressed(editable && anyOpen ? std::function<void()>([this] { saveMoneyExpense(); })
                                             : std::function<void()>());
    m_save->setLoading(m_saving);
}

// ---- actions ----------------------------------------------------------------------------

QCoro::Task<std::optional<QJsonObject>>
ServicesTabExpenseNew::chooseServiceItem(QString title, QString icon, QString separator,
                                         std::optional<QJsonObject> selected)
{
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
        if (!business) co_return QList<QJsonObject>();
        QCoro::Task<QList<QJsonObject>> search =
            ServiceItemsApi::searchActive(*business, query.value_or(QString()), context);
        co_return co_await std::move(search);
    };
    if (selected) {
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
    QTimer::singleShot(0, name, [name] {
        if (name->editor()) name->editor()->setFocus();
    });
    struct Typed
    {
        QString name;
        QString code;
    };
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
        QCoro::Task<> reload = loadExpenseCategories();
        co_await std::move(reload);
        if (!self) co_return;
        setSelectedCategoryId(asInt(created.value(QStringLiteral("id"))));
        toast(QStringLiteral("Category created."), TilloraMessageType::success);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // A create that got no answer may have arrived: the categories read again tell.
    if (HttpFailure::isTimeout(failure)) {
        QCoro::Task<> reload = loadExpenseCategories();
        co_await std::move(reload);
        if (!self) co_return;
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
    for (const QJsonObject &a : m_accounts)
        lines.push_back(
            {accountName(a, m_baseCurrency), QString(), accountCurrency(a, m_baseCurrency)});
    QCoro::Task<std::optional<int>> choosing = tillora_accounts::selectAccount(
        this, lines, QStringLiteral("selectAccountDialog"), QStringLiteral("accountList"));
    const std::optional<int> row = co_await std::move(choosing);
    if (!self || !row || *row < 0 || *row >= m_accounts.size()) co_return std::nullopt;
    co_return m_accounts.at(*row);
}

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
    std::optional<QJsonObject> fallback;
    for (const MoneyPaymentEntry &e : m_payments)
        if (!e.account.isEmpty()) {
            fallback = e.account;
            break;
        }
    if (!fallback) fallback = defaultAccount();

    PaymentNoteEditorOptions o;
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
    o.availableBase = !m_payments.isEmpty() && total ? *total : Decimal();
    o.baseToNative = [self](const Decimal &base, const QString &code) -> std::optional<Decimal> {
        if (!self) return std::nullopt;
        return self->baseToNative(base, code);
    };
    o.nativeToBase = [self](const Decimal &amount, const QString &code) -> std::optional<Decimal> {
        if (!self) return std::nullopt;
        return self->nativeToBase(amount, code);
    };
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
            co_return;
        }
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
        const QString currency =
            e.currency.isEmpty() ? accountCurrency(e.account, m_baseCurrency) : e.currency;
        if (currency != accountCurrency(e.account, m_baseCurrency)) {
            toast(QStringLiteral("The account currency must match each payment currency."),
                  TilloraMessageType::info);
            co_return;
        }
    }

    QPointer self(this);
    m_saving = true;
    refresh();
    const int n = int(toSave.size());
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
            draft.note = paymentNote(reference, j + 1, n, e.amount, currency, m_baseCurrency,
                                     nativeToBase(e.amount, currency));
            draft.payFromAccount = *asInt(e.account.value(QStringLiteral("id")));
            if (e.unconfirmed) {
                // An earlier try got no answer: it is sent again only when it has not arrived.
                QCoro::Task<bool> looking = ServiceExpensesApi::holds(draft, svcContext());
                const bool arrived = co_await std::move(looking);
                if (!self) co_return;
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
                if (self && HttpFailure::isTimeout(error)) m_payments[index].unconfirmed = true;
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
    m_saving = false;
    if (!failure.isEmpty()) {
        int saved = 0;
        for (int i : toSave)
            saved += m_payments.at(i).posted ? 1 : 0;
        QString text = QStringLiteral("Save failed: ") + failure;
        if (saved > 0)
            text += QStringLiteral(" (%1 of %2 payments saved; saving again sends only the rest.)")
                        .arg(saved)
                        .arg(n);
        refresh();
        toast(text, TilloraMessageType::error);
        co_return;
    }
    Q_UNUSED(postedNow);
    m_description->setText(QString());
    m_reference.clear();
    m_serviceItem.reset();
    m_payments.clear();
    refresh();
    toast(n == 1 ? QStringLiteral("Expense saved (DRAFT).")
                 : QStringLiteral("%1 expense payments saved (DRAFT).").arg(n),
          TilloraMessageType::success);
    Q_EMIT saved();
    if (Navigator *nav = Navigator::of(this); nav && nav->canPop() && nav->currentPage() == this)
        nav->pop(true);
}

} // namespace mirvanto
