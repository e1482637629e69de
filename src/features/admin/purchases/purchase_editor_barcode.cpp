// The purchase editor's barcode scans: the keyboard wedge's rule, the product look-up and the
// picked product a scan adds.

#include "features/admin/purchases/purchase_invoice_create_screen.h"

#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/product_picker.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QApplication>
#include <QJsonArray>
#include <QPointer>

namespace mirvanto {

using namespace purchase_amounts;

TilloraKeyboardWedge::Settings PurchaseInvoiceCreateScreen::barcodeWedgeSettings()
{
    // A burst of characters each within 450 ms of the one before, ended by Enter or Tab within
    // 450 ms of the last; a quiet spell only drops the buffer. Only a code of letters, digits,
    // ".", "_" and "-" is looked up, and only its end key is taken from the focused control.
    TilloraKeyboardWedge::Settings scan;
    scan.keyGapMs = 450;
    scan.minLength = 4;
    scan.minUnit = 32;
    scan.maxUnit = 0xFFFF;
    scan.consumeKeys = false;
    scan.ignoreTextInputs = true;
    scan.endsOnQuietSpell = false;
    scan.strictCharacters = true;
    scan.clearKeys = {Qt::Key_Escape};
    // Anchored at both ends, so a code with a space or a slash in it does not match in part.
    scan.codePattern = QStringLiteral("^[A-Za-z0-9._-]+$");
    return scan;
}

namespace {

// Stored codes are compared trimmed and lower-cased, and the look-up treats the scanned code the
// same way, so "ab-12" finds " AB-12". The look-up returns early on a blank scan, so a blank
// stored code cannot match.
QString normCode(const QJsonValue &value)
{
    return lenient::toString(value).trimmed().toLower();
}

// The "unit_code" of the first unit whose own barcode is `wanted`; none when `units` is no
// list or no unit matches.
std::optional<QString> matchingUnitCode(const QJsonValue &units, const QString &wanted)
{
    if (!units.isArray()) return std::nullopt;
    for (const QJsonValue &v : units.toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject u = v.toObject();
        // Only the comparison is normalized; the unit code is returned without trimming or
        // lower-casing.
        if (normCode(u.value(QStringLiteral("barcode"))) == wanted)
            return lenient::toString(u.value(QStringLiteral("unit_code")));
    }
    return std::nullopt;
}

// Folds JSON null into Undefined, so an absent key and an explicit null are passed over alike. A
// 0, false or empty text still counts as a value.
QJsonValue present(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
}

// The first of the sources (object, key) that holds a value; null when none does.
QJsonValue firstOf(std::initializer_list<std::pair<const QJsonObject *, const char *>> sources)
{
    for (const auto &[object, key] : sources) {
        const QJsonValue v = present(*object, key);
        if (!v.isUndefined()) return v;
    }
    // Null rather than Undefined, because inserting an undefined value into a QJsonObject removes
    // the key, and the picked product would then lack it.
    return QJsonValue();
}

} // namespace

// Merges the product's detail over its search row field by field: the detail's value wins and the
// row fills the gaps. With no detail an empty object takes its place, so fields that are read only
// from it, such as the description, become null.
QJsonObject PurchaseInvoiceCreateScreen::scannedProduct(const QJsonObject &row,
                                                        const std::optional<QJsonObject> &detail,
                                                        const std::optional<QString> &unitCode,
                                                        const QString &baseCurrency,
                                                        const std::optional<Decimal> &fxRate)
{
    const QJsonObject d = detail.value_or(QJsonObject());
    const QJsonObject *r = &row;
    const QJsonObject *dd = &d;
    QJsonObject picked;
    picked.insert(QStringLiteral("line_type"), QStringLiteral("PRODUCT"));
    picked.insert(QStringLiteral("product_id"), row.value(QStringLiteral("id")));
    picked.insert(QStringLiteral("name"), firstOf({{dd, "name"}, {r, "name"}}));
    picked.insert(QStringLiteral("sku"), firstOf({{dd, "sku"}, {r, "sku"}}));
    picked.insert(QStringLiteral("barcode"), firstOf({{dd, "barcode"}, {r, "barcode"}}));
    picked.insert(QStringLiteral("description"), firstOf({{dd, "description"}}));
    picked.insert(QStringLiteral("category_id"), firstOf({{dd, "category"}, {r, "category"}}));
    picked.insert(QStringLiteral("uom"), firstOf({{dd, "uom"}}));
    picked.insert(QStringLiteral("base_unit"), firstOf({{dd, "base_unit"}, {r, "base_unit"}}));
    picked.insert(QStringLiteral("unit_family"),
                  firstOf({{dd, "unit_family"}, {r, "unit_family"}}));
    picked.insert(QStringLiteral("units"), firstOf({{dd, "units"}, {r, "units"}}));
    // Null when the scan matched the product's own barcode or SKU and no unit carries the code.
    picked.insert(QStringLiteral("preferred_unit_code"),
                  unitCode ? QJsonValue(*unitCode) : QJsonValue());
    picked.insert(QStringLiteral("selling_raw"),
                  firstOf({{dd, "selling_price"}, {r, "selling_price"}}));
    // Costs come before the selling price, and both detail costs before the row's. With a null
    // last cost and an average of 4 in the detail, and a last cost of 5 in the row, the result is
    // 4. A cost of 0 also ends the search.
    picked.insert(QStringLiteral("standing_raw"), firstOf({{dd, "last_purchase_cost"},
                                                           {dd, "avg_cost"},
                                                           {r, "last_purchase_cost"},
                                                           {r, "avg_cost"},
                                                           {r, "cost_price"},
                                                           {r, "selling_price"}}));
    picked.insert(QStringLiteral("product_last_purchase_cost"),
                  firstOf({{dd, "last_purchase_cost"}, {r, "last_purchase_cost"}}));
    picked.insert(QStringLiteral("product_avg_cost"), firstOf({{dd, "avg_cost"}, {r, "avg_cost"}}));
    // Taken from the row alone, since the search was made with the warehouse while the detail
    // request carries only the product id.
    picked.insert(QStringLiteral("balance"), firstOf({{r, "onhand"}}));
    picked.insert(QStringLiteral("backend_price_base"), baseCurrency);
    picked.insert(QStringLiteral("fx_rate"), fxRate ? QJsonValue(fxRate->toText()) : QJsonValue());
    return picked;
}

// Looks in three places, cheapest first: the row's own barcode and SKU, the units carried by the
// row, then each row's full record. None can also mean that the screen was destroyed meanwhile, so
// a caller must check the screen before reading it as "not found".
QCoro::Task<std::optional<QJsonObject>>
PurchaseInvoiceCreateScreen::lookupProductByBarcode(QString code, std::optional<qint64> warehouse)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    // The screen can be destroyed while a request is pending, so this pointer is tested after each
    // wait, before any member is used.
    QPointer self(this);
    // A failed search is thrown: only an answered search with no match is "not found".
    QCoro::Task<QList<QJsonObject>> searching = PurchasesApi::products(trimmed, warehouse);
    const QList<QJsonObject> rows = co_await std::move(searching);
    if (!self || rows.isEmpty()) co_return std::nullopt;
    const QString wanted = trimmed.toLower();
    std::optional<QJsonObject> found;
    std::optional<QJsonObject> detail;
    std::optional<QString> unitCode;
    for (const QJsonObject &row : rows) {
        // Both tests run on one row before the next is looked at, so a unit match in the first row
        // wins over a barcode match in the second.
        if (normCode(row.value(QStringLiteral("barcode"))) == wanted ||
            normCode(row.value(QStringLiteral("sku"))) == wanted) {
            found = row;
            break;
        }
        if (const auto unit = matchingUnitCode(row.value(QStringLiteral("units")), wanted)) {
            found = row;
            unitCode = unit;
            break;
        }
    }
    if (!found) {
        // A unit barcode may be only in the product's own record. A detail that cannot be read
        // leaves the answer unknown: that is a failure, not "not found".
        for (const QJsonObject &row : rows) {
            const qint64 id = asInt(row.value(QStringLiteral("id")));
            // asInt gives 0 for a missing or unreadable id, and there is no record to ask for
            // then.
            if (id < 1) continue;
            QCoro::Task<std::optional<QJsonObject>> reading = PurchasesApi::productDetail(id);
            const std::optional<QJsonObject> d = co_await std::move(reading);
            if (!self) co_return std::nullopt;
            if (!d) continue;
            if (const auto unit = matchingUnitCode(d->value(QStringLiteral("units")), wanted)) {
                found = row;
                // Kept so that the same record is not requested a second time below.
                detail = d;
                unitCode = unit;
                break;
            }
        }
    }
    if (!found) co_return std::nullopt;
    const qint64 productId = asInt(found->value(QStringLiteral("id")));
    if (!detail && productId >= 1) {
        // The detail adds what a search row lacks; without it the row's own values serve.
        try {
            QCoro::Task<std::optional<QJsonObject>> reading =
                PurchasesApi::productDetail(productId);
            detail = co_await std::move(reading);
        } catch (...) {
            detail.reset();
        }
        // Placed after the try block so that it covers a failed request as well as an answered
        // one; m_currencies is read further down.
        if (!self) co_return std::nullopt;
    }
    // A product found by its own barcode or SKU may have a unit with the same code. The detail's
    // units are searched if it has any value there, else the row's; no match leaves the unit open.
    if (!unitCode) {
        const QJsonValue units = detail && !present(*detail, "units").isUndefined()
                                     ? detail->value(QStringLiteral("units"))
                                     : found->value(QStringLiteral("units"));
        unitCode = matchingUnitCode(units, wanted);
    }
    // Currency and rate are read after the waits, so they are those in force when the look-up
    // ends, not when the scan began.
    co_return scannedProduct(*found, detail, unitCode, m_currencies.baseCurrency,
                             m_currencies.fxRateForCurrency(m_invoiceCurrency));
}

bool PurchaseInvoiceCreateScreen::barcodeCaptureAllowed() const
{
    // handleBarcodeScan keeps m_scanning set while its dialogs and requests run, so no further
    // capture is allowed until it finishes.
    if (!isVisible() || !m_purchaseId || !canEditDraftInvoice() || m_scanning || m_loading ||
        m_savingHeader || isBusy())
        return false;
    // With the focus in a text field, keystrokes belong to that field, even when they arrive as
    // fast as a scan.
    if (TilloraKeyboardWedge::focusedTextInput()) return false;
    QWidget *active = QApplication::activeModalWidget();
    // Another modal window blocks capture, but the screen's own window may itself be modal, and
    // that one must not count.
    return !active || active == window();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::handleBarcodeScan(QString code)
{
    // Tested here as well as in barcodeCaptureAllowed. Nothing is awaited between this test and
    // setting the flag, so a second scan cannot slip in between.
    if (!canEditDraftInvoice() || m_scanning) co_return;
    // Comes before the flag is set, so this early return has nothing to reset.
    if (!m_warehouseId) {
        showTilloraWarning(this, QStringLiteral("Select warehouse before scanning."));
        co_return;
    }
    QPointer self(this);
    m_scanning = true;
    try {
        // Done before the look-up because scannedProduct writes the rate into the picked product.
        // The base currency needs none.
        if (!m_currencies.isBase(m_invoiceCurrency) &&
            !moneyValue(m_invoiceFxRateText).isPositive()) {
            co_await ensureFxRateForCurrency(m_invoiceCurrency);
            if (!self) co_return;
        }
        std::optional<QJsonObject> picked;
        // Leaves the loop once the search has answered, with or without a match. Only a thrown
        // error goes round again, and only if the user chooses to retry.
        for (;;) {
            QString failure;
            try {
                QCoro::Task<std::optional<QJsonObject>> looking =
                    lookupProductByBarcode(code, m_warehouseId);
                picked = co_await std::move(looking);
                if (!self) co_return;
                break;
            } catch (...) {
                // The message is stored and the dialog shown after the handler, because C++ does
                // not allow co_await inside a catch block.
                failure =
                    tilloraErrorMessage(std::current_exception(), QStringLiteral("Network error"));
            }
            if (!self) co_return;
            // The products could not be searched: say so and offer the search again, never
            // the registration of a product that may exist.
            QCoro::Task<bool> asking =
                showTilloraConfirmDialog(this, QStringLiteral("Barcode lookup failed"),
                                         QStringLiteral("Products could not be searched for ") +
                                             code.trimmed() + QStringLiteral(": ") + failure,
                                         QStringLiteral("Retry"));
            const bool again = co_await std::move(asking);
            if (!self) co_return;
            if (!again) {
                // This return skips the reset at the end, so the flag is cleared here; left set,
                // it would block every later scan on this screen.
                m_scanning = false;
                co_return;
            }
        }
        if (picked) {
            // Still inside the outer try, so an error thrown while adding is reported as a failed
            // scan.
            co_await addPickedProduct(*picked);
        } else {
            // The search answered and nothing matched: registering is offered.
            QCoro::Task<bool> asking =
                showTilloraConfirmDialog(this, QStringLiteral("Product not found"),
                                         QStringLiteral("No product matched barcode ") +
                                             code.trimmed() + QStringLiteral("."),
                                         QStringLiteral("Register Product"));
            const bool reg = co_await std::move(asking);
            if (self && reg) {
                QCoro::Task<std::optional<QJsonObject>> registering =
                    showRegisterProduct(this, true, code.trimmed());
                std::optional<QJsonObject> created = co_await std::move(registering);
                if (self && created) {
                    // A newly registered product has not passed through scannedProduct, so the
                    // base currency and rate are added here. With no known rate these keys are
                    // left alone, whereas scannedProduct writes a null.
                    created->insert(QStringLiteral("backend_price_base"),
                                    m_currencies.baseCurrency);
                    if (const auto rate = m_currencies.fxRateForCurrency(m_invoiceCurrency)) {
                        created->insert(QStringLiteral("fx_rate"), rate->toText());
                        created->insert(QStringLiteral("ui_fx_rate"), rate->toText());
                    }
                    co_await addPickedProduct(*created);
                }
            }
        }
    } catch (...) {
        // The message needs the screen as its parent, so an error that arrives after the screen is
        // gone is dropped.
        if (self)
            showTilloraError(this, QStringLiteral("Barcode scan failed: ") +
                                       tilloraErrorMessage(std::current_exception(),
                                                           QStringLiteral("Network error")));
    }
    // Reached after an added product, a declined or finished registration and a caught error
    // alike. Returns taken earlier with the flag set either clear it themselves or happen because
    // the screen no longer exists.
    if (self) m_scanning = false;
}
} // namespace mirvanto
