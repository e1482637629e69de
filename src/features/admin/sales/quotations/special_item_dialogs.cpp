/*
 * Builds a one-line entry form in one of two kinds, a quotation or a special-order item, and sends
 * it to the sales service as JSON. The setters change members such as m_source, m_unitCurrency and
 * m_product and then call refresh(), which writes the state back to the widgets. Typed text lives
 * in the fields themselves until body() reads it. Currency loading, product search and saving are
 * coroutines that may resume after the dialog is closed or destroyed, so they check a QPointer and
 * m_closed before touching members again.
 */
#include "features/admin/sales/quotations/special_item_dialogs.h"

#include "core/network/error_message.h"
#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/sales_service_api.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// A null field reads as an empty text, because each kind of the form creates only its own fields
// and leaves the other pointers null.
QString trimmedText(const TilloraTextField *field)
{
    return field ? field->text().trimmed() : QString();
}

} // namespace

// The kind fixes which fields exist for the whole life of the dialog: m_customer, m_price and
// m_currencyBox only for a quotation, m_uom and m_supplier only for a special item. Code that uses
// one of these has to test m_kind or the pointer first.
SpecialItemsFormDialog::SpecialItemsFormDialog(QWidget *context, Kind kind)
    : TilloraDialogShell(context)
    , m_kind(kind)
{
    const bool quotation = kind == Kind::quotation;
    setObjectName(quotation ? QStringLiteral("specialQuotationDialog")
                            : QStringLiteral("specialItemDialog"));
    setCardRadius(14);
    // Capped at 508 wide with 48 left free beside the card, and at 90% of the window's height: a
    // window of 500 x 600 gives at most 452 x 540.
    setMaximumCardSize([](const QSize &window) {
        return QSize(qMin(508, window.width() - 48), int(window.height() * 0.9));
    });
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    TilloraTextStyle title = AppTextStyles::title();
    title.weight = 700;
    column->addWidget(new TilloraLabel(quotation ? QStringLiteral("New Quotation")
                                                 : QStringLiteral("New Special Item"),
                                       title, TilloraLabel::onSurface(), card()));
    // The object name given here is the key by which field() finds the input later, so renaming
    // one breaks such lookups.
    const auto textField = [this](const QString &name, const QString &label, const QString &value) {
        TilloraTextField::Options o;
        o.label = label;
        auto *f = new TilloraTextField(o, card());
        f->setObjectName(name);
        f->setText(value);
        f->setMinimumWidth(120);
        return f;
    };
    if (quotation) {
        m_customer =
            textField(QStringLiteral("specialCustomerName"), QStringLiteral("Customer name"), {});
        column->addWidget(m_customer);
    }
    column->addWidget(new TilloraLabel(QStringLiteral("Source"), AppTextStyles::caption(),
                                       TilloraLabel::onSurfaceVariant(), card()));
    m_sourceBox = new QComboBox(card());
    m_sourceBox->setObjectName(QStringLiteral("specialSource"));
    m_sourceBox->addItem(QStringLiteral("Manual"), QStringLiteral("MANUAL"));
    m_sourceBox->addItem(QStringLiteral("Inventory"), QStringLiteral("PRODUCT"));
    // activated fires for a user's choice only, not for setCurrentIndex(), so refresh() can set
    // the index without coming back into setSource().
    connect(m_sourceBox, &QComboBox::activated, this,
            [this](int i) { setSource(m_sourceBox->itemData(i).toString()); });
    column->addWidget(m_sourceBox);

    m_productPicker = new QWidget(card());
    auto *picker = new QVBoxLayout(m_productPicker);
    picker->setContentsMargins(0, 0, 0, 0);
    m_productSearch = textField(QStringLiteral("specialProductSearch"),
                                QStringLiteral("Search inventory product"), {});
    connect(m_productSearch, &TilloraTextField::submitted, this, [this] { searchProducts(); });
    picker->addWidget(m_productSearch);
    m_productBox = new QComboBox(m_productPicker);
    m_productBox->setObjectName(QStringLiteral("specialProduct"));
    // Row 0 is the blank "no product" row that refresh() puts first, so row i stands for
    // m_results[i - 1]: row 3 is the third result, at index 2. An index outside the results clears
    // the choice.
    connect(m_productBox, &QComboBox::activated, this, [this](int i) {
        if (i <= 0 || i > m_results.size())
            selectProduct(std::nullopt);
        else
            selectProduct(m_results.at(i - 1));
    });
    picker->addWidget(m_productBox);
    column->addWidget(m_productPicker);
    m_manualName =
        textField(QStringLiteral("specialManualName"), QStringLiteral("Manual item name"), {});
    column->addWidget(m_manualName);

    auto *row = new QHBoxLayout;
    if (quotation) {
        m_qty = textField(QStringLiteral("specialQty"), QStringLiteral("Qty"), QStringLiteral("1"));
        m_price = textField(QStringLiteral("specialUnitPrice"), QStringLiteral("Unit price"),
                            QStringLiteral("0"));
        row->addWidget(m_qty, 1);
        row->addWidget(m_price, 1);
        m_currencyBox = new QComboBox(card());
        m_currencyBox->setObjectName(QStringLiteral("specialUnitCurrency"));
        // Until the business's currencies arrive, the base currency of the page's display alone.
        QString base = TilloraCurrencyDisplay::of(context).baseCurrency.trimmed().toUpper();
        // If the cache has no base currency either, the list and m_unitCurrency stay empty until
        // setCurrencies() brings codes.
        if (base.isEmpty()) base = TilloraCurrencies::cachedBaseCurrency();
        if (!base.isEmpty()) m_currencies = {base};
        m_unitCurrency = base;
        connect(m_currencyBox, &QComboBox::activated, this,
                [this](int i) { setUnitCurrency(m_currencyBox->itemData(i).toString()); });
        row->addWidget(m_currencyBox, 0, Qt::AlignBottom);
    } else {
        m_qty = textField(QStringLiteral("specialQtyNeeded"), QStringLiteral("Qty needed"),
                          QStringLiteral("1"));
        m_uom =
            textField(QStringLiteral("specialUom"), QStringLiteral("UOM"), QStringLiteral("unit"));
        row->addWidget(m_qty, 1);
        row->addWidget(m_uom, 1);
    }
    column->addLayout(row);
    if (!quotation) {
        m_supplier =
            textField(QStringLiteral("specialSupplier"), QStringLiteral("Expected supplier"), {});
        column->addWidget(m_supplier);
    }
    m_note = textField(QStringLiteral("specialNote"), QStringLiteral("Note"), {});
    column->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::ghost, QString(),
        card());
    cancel->setObjectName(QStringLiteral("specialCancel"));
    cancel->setVariant(TilloraButtonVariant::ghost);
    buttons->addWidget(cancel);
    m_save = new TilloraButton(
        QStringLiteral("Save"), [this] { save(); }, TilloraButtonVariant::primary, QString(),
        card());
    m_save->setObjectName(QStringLiteral("specialSave"));
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    // refresh() uses the source box, product box, picker, manual name and Save button without null
    // checks, so it may run only once all of them exist.
    refresh();
    // Cached settings fill the currency list at once; loadCurrencies() then replaces it when the
    // settings it waits for arrive. The returned task is not kept, as the coroutine runs on by
    // itself.
    if (quotation) {
        if (const auto known = TilloraCurrencies::cachedBusinessSettings())
            setCurrencies(known->baseCurrency, known->enabledCurrencies);
        loadCurrencies();
    }
}

QCoro::Task<> SpecialItemsFormDialog::loadCurrencies()
{
    QPointer<SpecialItemsFormDialog> self(this);
    try {
        auto reading = TilloraCurrencies::businessSettings();
        const TilloraBusinessCurrencySettings settings = co_await reading;
        // Both checks are needed: a closed dialog can still exist as an object for a while, and a
        // destroyed one has no m_closed to read.
        if (!self || m_closed) co_return;
        setCurrencies(settings.baseCurrency, settings.enabledCurrencies);
    } catch (...) {
        // The base currency alone stays on offer.
    }
}

// Codes are trimmed, upper-cased and listed once each with the base first: base " usd" with
// enabled "EUR" and "USD" gives USD, EUR. The first entry matters, since the other methods take
// m_currencies.value(0) as the base.
void SpecialItemsFormDialog::setCurrencies(const QString &base, const QStringList &enabled)
{
    // Read before m_currencies is replaced. A unit currency equal to the old base counts as the
    // default: with USD as both, a new base EUR moves the unit currency to EUR even if USD is
    // still enabled.
    const QString previousBase = m_currencies.value(0);
    QStringList codes;
    const QString b = base.trimmed().toUpper();
    if (!b.isEmpty()) codes << b;
    for (const QString &c : enabled) {
        const QString code = c.trimmed().toUpper();
        if (!code.isEmpty() && !codes.contains(code)) codes << code;
    }
    // With nothing but blank codes the earlier list and choice are kept.
    if (codes.isEmpty()) return;
    m_currencies = codes;
    // A choice the user made among the new codes stays; the old default follows the new base.
    if (!codes.contains(m_unitCurrency) || m_unitCurrency == previousBase)
        m_unitCurrency = codes.first();
    refresh();
}

// Returns null when no input has that name, for instance when asking a special item form for
// "specialUnitPrice".
TilloraTextField *SpecialItemsFormDialog::field(const QString &name) const
{
    return findChild<TilloraTextField *>(name);
}

// Anything but PRODUCT, in whatever case, becomes MANUAL. The input that gets hidden keeps its
// content, and body() sends only the one that belongs to the current source.
void SpecialItemsFormDialog::setSource(const QString &source)
{
    const QString s = source.trimmed().toUpper();
    m_source = s == QStringLiteral("PRODUCT") ? s : QStringLiteral("MANUAL");
    refresh();
}

void SpecialItemsFormDialog::setUnitCurrency(const QString &currency)
{
    const QString c = currency.trimmed().toUpper();
    m_unitCurrency = m_currencies.contains(c) ? c : m_currencies.value(0);
    refresh();
}

// Choosing a product overwrites the typed price or unit of measure with the product's own. Passing
// none only drops the choice and leaves those fields as they are.
void SpecialItemsFormDialog::selectProduct(const std::optional<QJsonObject> &product)
{
    m_product = product;
    if (product) {
        if (m_kind == Kind::quotation) {
            QJsonValue price = product->value(QStringLiteral("selling_price"));
            // The second key is tried only when the first is missing or null; a selling price of 0
            // counts as present and is used.
            if (price.isUndefined() || price.isNull())
                price = product->value(QStringLiteral("price_usd"));
            if (!price.isUndefined() && !price.isNull()) m_price->setText(lenient::textForm(price));
        } else {
            const QJsonValue uom = product->value(QStringLiteral("uom"));
            if (!uom.isUndefined() && !uom.isNull()) m_uom->setText(lenient::textForm(uom));
        }
    }
    refresh();
}

// A quotation wraps the line in an "items" array beside the customer and the note, while a special
// item is the line itself with the note inside it. Quantities and prices go out as trimmed text,
// not as JSON numbers.
QJsonObject SpecialItemsFormDialog::body() const
{
    QJsonObject line{{QStringLiteral("source"), m_source}};
    const bool product = m_source == QStringLiteral("PRODUCT");
    const QJsonValue productId =
        m_product ? m_product->value(QStringLiteral("id")) : QJsonValue(QJsonValue::Null);
    // Inserting an undefined value into a QJsonObject would remove the key, so a product without
    // an id is sent as an explicit null.
    if (product)
        line.insert(QStringLiteral("product"),
                    productId.isUndefined() ? QJsonValue(QJsonValue::Null) : productId);
    else
        line.insert(QStringLiteral("manual_name"), trimmedText(m_manualName));
    if (m_kind == Kind::quotation) {
        line.insert(QStringLiteral("qty"), trimmedText(m_qty));
        line.insert(QStringLiteral("unit_currency"), m_unitCurrency);
        line.insert(QStringLiteral("unit_price"), trimmedText(m_price));
        return QJsonObject{{QStringLiteral("customer_name"), trimmedText(m_customer)},
                           {QStringLiteral("note"), trimmedText(m_note)},
                           {QStringLiteral("items"), QJsonArray{line}}};
    }
    line.insert(QStringLiteral("qty_needed"), trimmedText(m_qty));
    line.insert(QStringLiteral("uom"), trimmedText(m_uom));
    line.insert(QStringLiteral("expected_supplier"), trimmedText(m_supplier));
    line.insert(QStringLiteral("note"), trimmedText(m_note));
    return line;
}

// A failed search is silent and leaves the previous results in the list.
QCoro::Task<> SpecialItemsFormDialog::searchProducts()
{
    QPointer<SpecialItemsFormDialog> self(this);
    const QString text = m_productSearch->text();
    try {
        const QList<QJsonObject> rows = co_await SalesServiceApi::searchProducts(text);
        if (!self || m_closed) co_return;
        m_results = rows;
        refresh();
    } catch (...) {
    }
}

QCoro::Task<> SpecialItemsFormDialog::save()
{
    // A second call during a running save does nothing, so one press cannot create two records
    // even before the button is seen as disabled.
    if (m_saving || m_closed) co_return;
    QPointer<SpecialItemsFormDialog> self(this);
    m_saving = true;
    refresh();
    // The body is taken before the first wait, so edits made while the request runs do not change
    // what is sent.
    const QJsonObject payload = body();
    bool ok = false;
    try {
        if (m_kind == Kind::quotation)
            co_await SalesServiceApi::createQuotation(payload);
        else
            co_await SalesServiceApi::createSpecialOrderItem(payload);
        ok = true;
    } catch (...) {
        // The error has to be shown inside the handler, because std::current_exception() holds the
        // failure only there.
        if (self && !m_closed)
            showTilloraError(this,
                             QStringLiteral("Save failed: ") +
                                 tilloraErrorMessage(std::current_exception(),
                                                     QStringLiteral("Something went wrong.")));
    }
    if (!self || m_closed) co_return;
    // Cleared on success and failure alike: after a failure this enables Save again with the typed
    // values intact, and only a success goes on to accept().
    m_saving = false;
    refresh();
    if (ok) accept();
}

// Brings the widgets in line with the members and can be called at any time after construction. It
// changes no member and leaves the text fields' content alone.
void SpecialItemsFormDialog::refresh()
{
    const bool product = m_source == QStringLiteral("PRODUCT");
    m_sourceBox->setCurrentIndex(product ? 1 : 0);
    m_productPicker->setVisible(product);
    m_manualName->setVisible(!product);
    if (m_currencyBox) {
        const QSignalBlocker blockCurrency(m_currencyBox);
        // The currency list is refilled only when its length or one of its codes differs from
        // m_currencies; otherwise just the selected row is set.
        if (m_currencyBox->count() != m_currencies.size() || [this] {
                for (int i = 0; i < m_currencies.size(); ++i)
                    if (m_currencyBox->itemData(i).toString() != m_currencies[i]) return true;
                return false;
            }()) {
            m_currencyBox->clear();
            for (const QString &code : m_currencies)
                m_currencyBox->addItem(code, code);
        }
        // indexOf() gives -1 for a code that is not listed, which becomes row 0, the base.
        m_currencyBox->setCurrentIndex(qMax(0, m_currencies.indexOf(m_unitCurrency)));
    }
    const QSignalBlocker block(m_productBox);
    m_productBox->clear();
    m_productBox->addItem(QString());
    int selected = 0;
    for (int i = 0; i < m_results.size(); ++i) {
        m_productBox->addItem(lenient::textForm(m_results[i].value(QStringLiteral("name"))));
        // The product is matched by id, since m_product is a separate copy of the object. The row
        // is i + 1 because of the blank row, and with no match the blank row stays selected.
        if (m_product &&
            m_product->value(QStringLiteral("id")) == m_results[i].value(QStringLiteral("id")))
            selected = i + 1;
    }
    m_productBox->setCurrentIndex(selected);
    m_save->setLabel(m_saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
    m_save->setEnabled(!m_saving);
}

void SpecialItemsFormDialog::done(int result)
{
    // Set before the base class closes the dialog, so that a coroutine resuming from here on stops
    // instead of showing errors or closing it again.
    m_closed = true;
    TilloraDialogShell::done(result);
}

} // namespace mirvanto
