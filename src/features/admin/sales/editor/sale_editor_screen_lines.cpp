// The sale editor screen's line work: the line actions of the document editor, the line editor,
// the keypad, the unit and currency choosers, the removal and the barcode scanner.
#include "core/utils/lenient.h"
#include "features/admin/sales/editor/quick_number_keypad.h"
#include "features/admin/sales/editor/quick_unit_chooser.h"
#include "features/admin/sales/editor/sale_editor_line_saver.h"
#include "features/admin/sales/editor/sale_editor_loader.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "features/admin/sales/editor/sale_line_editor_dialog.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/product_picker.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace mirvanto {

namespace {

// The picker and the barcode lookup show their prices in the line currency with this rate (a
// display figure: the line itself is priced from the record with the editor's exact rate).
std::optional<Decimal> pickerRate(const SaleEditorCurrencies &c, const QString &code)
{
    // No rate means the prices need no conversion: both callers hand them over in the base
    // currency through backendPriceBase, so a rate is only of use when the display currency is
    // another one.
    if (c.isBaseCurrency(code)) return std::nullopt;
    return c.fxRateForCurrency(code);
}

// Reads the row key out of a document line's source value. The line callbacks work with this key
// rather than with a row pointer and ignore a line that yields none. canConvert judges the type of
// the value, not its content, so the source has to hold the key itself.
std::optional<quint64> keyOf(const TilloraDocumentLine &line)
{
    if (!line.source.canConvert<quint64>()) return std::nullopt;
    return line.source.value<quint64>();
}

// The window is wide enough to add picked lines without the line editor.
constexpr int kDirectAddWidth = 720;

} // namespace

// Builds the saver and the barcode scanner and connects them to the screen. m_state must exist
// before this runs, because the saver is constructed on it, and the saver comes first because the
// scanner's condition and handlers use it. Run it once per screen: a second call would connect
// pickProductRequested again, and one press of "Add Item" would then start two pickers.
void SaleEditorScreen::setUpLines()
{
    m_saver = new SaleEditorLineSaver(m_state, this);
    TilloraKeyboardWedge::Settings settings;
    settings.keyGapMs = 450;
    settings.minLength = 4;
    settings.consumeKeys = false;
    settings.ignoreTextInputs = true;
    // A code counts only when its end key follows; a quiet spell only drops what was typed.
    settings.endsOnQuietSpell = false;
    // Only letters, digits, ".", "_" and "-" make a code; an end key after anything else keeps
    // its ordinary effect. Shortcut combinations add nothing.
    settings.codePattern = QStringLiteral("^[A-Za-z0-9._-]+$");
    settings.strictCharacters = true;
    m_wedge = new TilloraKeyboardWedge(this, settings, this);
    // The callbacks and coroutines below hold this guarded pointer, since a lookup or a dialog can
    // finish after the screen has been destroyed. It reads as null from then on, so it has to be
    // tested again after each wait before a member is used.
    QPointer<SaleEditorScreen> self(this);
    // Scans count only while the screen is visible, its lines may be changed, and neither the
    // invoice nor an earlier barcode is being worked on.
    m_wedge->setActiveCondition([self] {
        if (!self || !self->isVisible() || !self->canEditLines()) return false;
        if (self->m_state->busy || self->m_saver->barcodeBusy()) return false;
        // Not while a dialog lies over the editor.
        QWidget *active = QApplication::activeModalWidget();
        // The screen's own window may itself be the active modal one. That does not block
        // scanning; another modal window does.
        return !active || active == self->window();
    });
    connect(m_wedge, &TilloraKeyboardWedge::scanned, this, [self](const QString &code) {
        if (!self || !SaleEditorLineSaver::isAcceptedCode(code)) return;
        self->m_saver->handleBarcodeScan(code);
    });
    connect(m_saver, &SaleEditorLineSaver::rowSaved, this, [self] {
        if (self) self->scheduleRedraw();
    });
    // A redraw held for a scan's save is let go when the save ends, whatever became of it.
    connect(m_saver, &SaleEditorLineSaver::rowSaveEnded, this, [self] {
        // The flag keeps this from asking for a redraw at the end of each save; only one that was
        // put off is made up for here.
        if (self && self->m_redrawHeld) self->scheduleRedraw();
    });
    // Everything the lookup needs from the screen is copied into `lookup` before the wait, and
    // nothing captured is touched afterwards. If the screen is already gone, the lookup runs with
    // the code alone and default settings.
    m_saver->setBarcodeLookup([self](QString code) -> QCoro::Task<std::optional<QJsonObject>> {
        BarcodeLookup lookup;
        lookup.code = code;
        if (self) {
            const auto access = SalesAccessScope::of(self);
            lookup.allowCostView = access->can(QStringLiteral("cost.view"));
            lookup.allowInventoryView = access->can(QStringLiteral("inventory.view"));
            const auto &c = self->m_state->currencies;
            lookup.backendPriceBase = c.baseCurrency;
            lookup.uiCurrency = SaleEditorLoader::invoiceDefaultLineCurrency(*self->m_state);
            lookup.fxRate = pickerRate(c, lookup.uiCurrency);
            // Without a warehouse the scan is still looked up, just with no warehouse id. "Add
            // Item" below is stricter and refuses to open the picker.
            if (self->m_state->warehouse)
                lookup.warehouseId =
                    lenient::toInt64OrNull(self->m_state->warehouse->value(QStringLiteral("id")));
        }
        co_return co_await lookupProductForBarcodeScan(lookup);
    });
    // "Add Item": the picker, then the picked line.
    connect(this, &SaleEditorScreen::pickProductRequested, this, [self] {
        if (!self || !self->canEditLines()) return;
        const auto warehouse =
            self->m_state->warehouse
                ? lenient::toInt64OrNull(self->m_state->warehouse->value(QStringLiteral("id")))
                : std::nullopt;
        // A chosen warehouse whose "id" cannot be read as a number ends here too, the same as no
        // warehouse at all.
        if (!warehouse) {
            showTilloraWarning(self, QStringLiteral("Select Warehouse first."));
            return;
        }
        PickItemsOptions options;
        options.warehouseId = warehouse;
        const auto access = SalesAccessScope::of(self);
        options.allowCostView = access->can(QStringLiteral("cost.view"));
        options.allowInventoryView = access->can(QStringLiteral("inventory.view"));
        const auto &c = self->m_state->currencies;
        options.currency = SaleEditorLoader::invoiceDefaultLineCurrency(*self->m_state);
        options.backendPriceBase = c.baseCurrency;
        options.fxRate = pickerRate(c, options.currency);
        options.allowAutoDisplayCurrency = false;
        // The lambda captures nothing and takes the guarded pointer and options as parameters.
        // Parameters are copied into the coroutine's frame, while captures would live in `task`,
        // which is destroyed when this handler returns, long before the dialog closes. The other
        // `task` lambdas here follow the same rule, so pass new values as parameters as well.
        auto task = [](QPointer<SaleEditorScreen> self, PickItemsOptions options) -> QCoro::Task<> {
            // The picker shows its prices with the currency's latest rate (the cached one for
            // an offline invoice).
            auto load = self->m_saver->loadPickedRate(options.currency);
            co_await std::move(load);
            if (!self) co_return;
            // Read a second time on purpose of order: the value set before the wait was taken from
            // the currencies as they stood before loadPickedRate had run.
            options.fxRate = pickerRate(self->m_state->currencies, options.currency);
            const auto picked = co_await showPickProductDialog(self, std::move(options));
            if (!self || !picked) co_return;
            auto add = self->addPickedLines({*picked});
            co_await std::move(add);
        };
        // The returned Task is dropped, which does not cancel the work: a QCoro coroutine starts
        // at once and runs on to its end without its handle.
        task(self, std::move(options));
    });
}

// Needs an open invoice, the "sales.create" right and an invoice that is not approved. The answer
// can change while a dialog or a request is pending, so addPickedLines asks again for each record
// instead of relying on the check made before the picker opened.
bool SaleEditorScreen::canEditLines() const
{
    return m_state->hasInvoice() &&
           SalesAccessScope::of(this)->can(QStringLiteral("sales.create")) &&
           !m_state->isApprovedInvoice();
}

// Fills in the callbacks for work on a single line. Each one turns the document line into its row
// key and passes that on, so no callback keeps a row from one redraw to the next.
void SaleEditorScreen::addLineActions(SaleEditorLayout::Actions &a)
{
    QPointer<SaleEditorScreen> self(this);
    a.openLine = [self](const TilloraDocumentLine &line) {
        if (const auto key = keyOf(line); self && key) self->openLineEditor(*key);
    };
    a.editLineField = [self](const TilloraDocumentLine &line, TilloraDocumentLineField field) {
        const auto key = keyOf(line);
        if (!self || !key) return;
        // Unit and currency are chosen from a list; the remaining fields go to the keypad, which
        // itself accepts just quantity, unit price and total and ignores the others.
        if (field == TilloraDocumentLineField::unit)
            self->openQuickUnitEditor(*key);
        else if (field == TilloraDocumentLineField::currency)
            self->openQuickCurrencyEditor(*key);
        else
            self->openQuickNumberEditor(*key, field);
    };
    a.removeLine = [self](const TilloraDocumentLine &line) {
        if (const auto key = keyOf(line); self && key) self->confirmRemoveLine(*key);
    };
    a.changeLineCurrency = [self](const TilloraDocumentLine &line, const QString &code) {
        const auto key = keyOf(line);
        if (!self || !key || !self->canEditLines()) return;
        auto task = [](QPointer<SaleEditorScreen> self, quint64 key,
                       QString code) -> QCoro::Task<> {
            const bool changed = co_await self->m_saver->changeRowCurrencyWithRate(key, code);
            // Saved only if the currency really changed, and with the saver's default for the
            // second argument, whereas openQuickCurrencyEditor passes 0.
            if (self && changed) self->m_saver->scheduleRowAutoSave(key);
        };
        task(self, *key, code);
    };
}

// Handles the records one after another. The list is taken by value so that it lives in the
// coroutine's frame across the waits. The check at the top of each pass covers the wait of the
// pass before: if the screen is gone or the invoice can no longer be edited, the remaining records
// are dropped and the lines already added stay.
QCoro::Task<> SaleEditorScreen::addPickedLines(QList<QJsonObject> picked)
{
    QPointer<SaleEditorScreen> self(this);
    for (const QJsonObject &record : std::as_const(picked)) {
        if (!self || !canEditLines()) co_return;
        // Measured anew for each record, so a window resized in between switches the way of
        // adding: 720 adds directly, 719 goes through the line editor.
        const int width = window() ? window()->width() : this->width();
        if (width >= kDirectAddWidth) {
            co_await m_saver->addPickedLineWithRate(record, false);
        } else {
            // The rate is loaded before addThroughEditor builds the row, because that method does
            // not wait for one. It also returns while its dialog is still open.
            co_await m_saver->loadPickedRate(m_saver->pickedCurrency(record));
            if (self) addThroughEditor(record);
        }
    }
}

// Shows a picked product in the line editor before it belongs to the invoice. The dialog gets key
// 0 and the row itself, where openLineEditor passes the key of an existing row. The row is
// appended only when the dialog is accepted and hands back a line.
void SaleEditorScreen::addThroughEditor(const QJsonObject &picked)
{
    CombinedRow row = m_saver->rowFromPicked(picked);
    const quint64 key = row.key;
    auto *dialog = new SaleLineEditorDialog(this, m_state, m_saver, 0, row);
    QPointer<SaleEditorScreen> self(this);
    auto task = [](QPointer<SaleEditorScreen> self, SaleLineEditorDialog *dialog,
                   quint64 key) -> QCoro::Task<> {
        // A shared slot between the hook, which fills it while the dialog still exists, and the
        // coroutine, which reads it after the wait. The dialog pointer is not used once
        // awaitDialog has returned.
        auto kept = std::make_shared<std::optional<CombinedRow>>();
        DialogFinishedHook read = [kept](QDialog *d, int code) {
            auto *editor = static_cast<SaleLineEditorDialog *>(d);
            if (code == QDialog::Accepted && editor->line()) *kept = *editor->line();
        };
        const int result = co_await awaitDialog(dialog, std::move(read));
        if (!self) co_return;
        // Accepting is not enough: a dialog that was accepted without a line leaves the slot empty
        // and is treated like a cancelled one.
        if (result == QDialog::Accepted && *kept) {
            self->m_saver->appendRow(std::move(**kept));
        } else {
            // A line left in the editor leaves nothing behind: the account it showed neither.
            self->m_state->lineMaps.bucketByRow.remove(key);
        }
        self->scheduleRedraw();
    };
    task(self, dialog, key);
}

// Edits an existing row in place by its key. It asks for less than canEditLines: the row and an
// invoice must exist, but neither approval nor the right is tested here. The redraw follows
// however the dialog was closed.
void SaleEditorScreen::openLineEditor(quint64 key)
{
    if (!m_state->rowByKey(key) || !m_state->hasInvoice()) return;
    auto *dialog = new SaleLineEditorDialog(this, m_state, m_saver, key);
    QPointer<SaleEditorScreen> self(this);
    auto task = [](QPointer<SaleEditorScreen> self, QDialog *dialog) -> QCoro::Task<> {
        co_await awaitDialog(dialog);
        if (self) self->scheduleRedraw();
    };
    task(self, dialog);
}

void SaleEditorScreen::openQuickNumberEditor(quint64 key, TilloraDocumentLineField field)
{
    if (!canEditLines()) return;
    // This pointer is used only to prepare the keypad. The coroutine carries the key instead,
    // since the row may be moved or removed while the keypad is open.
    const CombinedRow *row = m_state->rowByKey(key);
    if (!row) return;
    SaleEditorLineSaver::Field target;
    QString title;
    QString start;
    int decimals = 4;
    const bool base = m_state->currencies.isBaseCurrency(row->currency);
    // A line in the base currency starts from upUsd, a line in any other currency from upSlsh.
    const Decimal price = base ? row->upUsd() : row->upSlsh();
    const int moneyDecimals = SaleEditorText::inputDecimals(row->currency);
    switch (field) {
    case TilloraDocumentLineField::quantity:
        target = SaleEditorLineSaver::Field::quantity;
        title = QStringLiteral("Qty");
        // A quantity of zero or below starts the keypad at "1"; a quantity of 2.5 starts it at its
        // own text.
        start = row->qty().isPositive() ? SaleEditorText::quantityText(row->qty())
                                        : QStringLiteral("1");
        break;
    case TilloraDocumentLineField::unitPrice:
        target = SaleEditorLineSaver::Field::unitPrice;
        title = QStringLiteral("Unit Price ") + row->currency;
        start = SaleEditorText::moneyInputText(price, row->currency);
        decimals = moneyDecimals;
        break;
    case TilloraDocumentLineField::total:
        target = SaleEditorLineSaver::Field::total;
        title = QStringLiteral("Total ") + row->currency;
        // The total is worked out by the state in the line's own currency; the row is not asked
        // for a stored one.
        start = SaleEditorText::moneyInputText(m_state->lineNativeTotal(*row), row->currency);
        decimals = moneyDecimals;
        break;
    default:
        // Leaving before the keypad is built also guarantees that `target` has a value after the
        // switch.
        return;
    }
    auto *keypad =
        new QuickNumberKeypad(this, title, row->name.value_or(QString()), start, decimals);
    QPointer<SaleEditorScreen> self(this);
    auto task = [](QPointer<SaleEditorScreen> self, QuickNumberKeypad *keypad, quint64 key,
                   SaleEditorLineSaver::Field target) -> QCoro::Task<> {
        const auto text =
            co_await awaitDialogResult(keypad, [](QuickNumberKeypad *k) { return k->text(); });
        if (!self || !text) co_return;
        self->m_saver->applyNumber(key, target, CombinedRow::parse(*text));
    };
    task(self, keypad, key, target);
}

void SaleEditorScreen::openQuickUnitEditor(quint64 key)
{
    if (!canEditLines()) return;
    const CombinedRow *row = m_state->rowByKey(key);
    if (!row) return;
    // A service gets an empty list without being asked for its units, so it ends in the same
    // warning as a product that has none.
    const auto options =
        row->isService() ? QList<QuickUnitChooser::Option>() : QuickUnitChooser::unitOptions(*row);
    if (options.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("No UOM options for this item."));
        return;
    }
    auto *chooser = new QuickUnitChooser(this, QStringLiteral("UOM"), row->name.value_or(QString()),
                                         options, row->unitCode);
    QPointer<SaleEditorScreen> self(this);
    auto task = [](QPointer<SaleEditorScreen> self, QuickUnitChooser *chooser,
                   quint64 key) -> QCoro::Task<> {
        // A chooser closed without a choice gives an empty text. Together with a dismissed dialog,
        // which gives no value, it ends below without touching the row.
        const auto code = co_await awaitDialogResult(
            chooser, [](QuickUnitChooser *c) { return c->chosen().value_or(QString()); });
        if (!self || !code || code->isEmpty()) co_return;
        self->m_saver->applyUnit(key, *code);
    };
    task(self, chooser, key);
}

void SaleEditorScreen::openQuickCurrencyEditor(quint64 key)
{
    if (!canEditLines()) return;
    const CombinedRow *row = m_state->rowByKey(key);
    if (!row) return;
    QList<QuickUnitChooser::Option> options;
    // The unit chooser serves for currencies too: the code is the value handed back, and the label
    // puts the symbol before it. With "$" as the symbol of USD, the entry reads "$  USD".
    for (const QString &code : m_state->currencies.lineCurrencies())
        options.append({code,
                        m_state->currencies.currencySymbol(code) + QStringLiteral("  ") + code,
                        QString()});
    auto *chooser =
        new QuickUnitChooser(this, QStringLiteral("Currency"), row->name.value_or(QString()),
                             options, row->currency, 420);
    QPointer<SaleEditorScreen> self(this);
    auto task = [](QPointer<SaleEditorScreen> self, QuickUnitChooser *chooser,
                   quint64 key) -> QCoro::Task<> {
        const auto code = co_await awaitDialogResult(
            chooser, [](QuickUnitChooser *c) { return c->chosen().value_or(QString()); });
        if (!self || !code || code->isEmpty()) co_return;
        const bool changed = co_await self->m_saver->changeRowCurrencyWithRate(key, *code);
        // The screen is tested again because changing the currency was a second wait after the
        // dialog.
        if (self && changed) self->m_saver->scheduleRowAutoSave(key, 0);
    };
    task(self, chooser, key);
}

void SaleEditorScreen::confirmRemoveLine(quint64 key)
{
    if (!canEditLines()) return;
    const CombinedRow *row = m_state->rowByKey(key);
    if (!row) return;
    // Copied before the question is asked, so the text does not depend on the row later. A missing
    // name and an empty one both become "Item".
    const QString name = row->name && !row->name->isEmpty() ? *row->name : QStringLiteral("Item");
    QPointer<SaleEditorScreen> self(this);
    auto task = [](QPointer<SaleEditorScreen> self, quint64 key, QString name) -> QCoro::Task<> {
        const bool yes = co_await showTilloraConfirmDialog(
            self, QStringLiteral("Remove Item"),
            QStringLiteral("Remove \"") + name + QStringLiteral("\" from this invoice?"),
            QStringLiteral("Remove"), true);
        if (!self || !yes) co_return;
        co_await self->m_saver->removeRow(key);
    };
    task(self, key, name);
}

} // namespace mirvanto
