/*
 * Binds the till's keys to the sale editor and keeps the selected line valid as rows come and go.
 * The handlers installed by the constructor test the invoice's state when a key is pressed, not
 * when it is installed. Line keys ask targetLine() for their row, so they also work without a
 * selection. The selection lives in the editor's state as a row key, where moveSelection() and
 * followRows() write it and redraw only when it differs. followRows() runs on each state change,
 * updateArrowKeys() on each focus change.
 */
#include "features/admin/sales/editor/sale_editor_keys.h"

#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/quick_number_keypad.h"
#include "features/admin/sales/editor/sale_editor_approval.h"
#include "features/admin/sales/editor/sale_editor_layout.h"
#include "features/admin/sales/editor/sale_editor_line_saver.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "features/admin/sales/sales_invoice_session_guard.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_till_keys.h"
#include "shared/ui/tillora_till_keys_sheet.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/document_editor/tillora_document_line.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

namespace mirvanto {

namespace {

// A widget that takes the arrow keys for itself: the selection keys leave it alone.
bool takesArrowKeys(const QWidget *w)
{
    // Text edits move their caret on Up and Down, a spin box steps its value and a combo box
    // changes its choice. qobject_cast accepts subclasses too, so the app's own fields built on
    // these count as well.
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QComboBox *>(w);
}

} // namespace

SaleEditorKeys::SaleEditorKeys(SaleEditorScreen *screen)
    : QObject(screen)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("saleEditorKeys"));
    // The handlers copy this guarded pointer and test it before use, because a press may find the
    // screen already destroyed.
    QPointer<SaleEditorScreen> s(screen);
    const auto install = [this](TilloraTillKey key, std::function<void()> run) {
        TilloraTillKeys::install(m_screen, key, std::move(run));
    };
    install(TilloraTillKey::keysSheet, [s] {
        if (s) showTilloraTillKeysSheet(s);
    });
    install(TilloraTillKey::newInvoice, [this] { newInvoice(); });
    install(TilloraTillKey::scan, [s] {
        // The lines take the scan: no field keeps the keyboard, so the codes reach the scanner.
        if (!s) return;
        // Only a focus inside this screen is dropped; a field elsewhere in the application is not
        // cleared here.
        if (QWidget *focused = QApplication::focusWidget(); focused && s->isAncestorOf(focused))
            focused->clearFocus();
        s->setFocus(Qt::ShortcutFocusReason);
    });
    install(TilloraTillKey::addItem, [s] {
        if (s) s->pickProduct();
    });
    // Wraps a line action so that its row is looked up at the moment of the press. Without rows
    // targetLine() gives nothing and the key does nothing.
    const auto lineKey = [this, s](auto open) {
        return [this, s, open] {
            if (!s || s->m_state->busy || !s->canEditLines()) return;
            if (const auto key = targetLine()) open(*key);
        };
    };
    install(TilloraTillKey::quantity, lineKey([s](quint64 key) {
                s->openQuickNumberEditor(key, TilloraDocumentLineField::quantity);
            }));
    install(TilloraTillKey::price, lineKey([s](quint64 key) {
                s->openQuickNumberEditor(key, TilloraDocumentLineField::unitPrice);
            }));
    install(TilloraTillKey::discount, lineKey([this](quint64 key) { openDiscount(key); }));
    install(TilloraTillKey::removeLine, lineKey([s](quint64 key) { s->confirmRemoveLine(key); }));
    // This key needs an invoice but no line, so it makes its own tests: through lineKey it would
    // do nothing on an invoice that has no rows yet.
    install(TilloraTillKey::customer, [s] {
        if (s && s->m_state->hasInvoice() && !s->m_state->busy && s->canEditLines())
            s->openInvoiceInfo();
    });
    install(TilloraTillKey::paymentNote, [s] {
        if (s && s->m_state->hasInvoice() && !s->m_state->busy && s->canEditLines())
            s->openPaymentNotes();
    });
    // The footer's own actions, while the footer offers them.
    const auto pressFooter = [s](TilloraTillKey key) {
        if (!s) return;
        for (const TilloraDocumentAction &a : s->m_editor->inputs().footerActions) {
            if (SaleEditorLayout::tillKeyOf(a) == key && a.isEnabled()) {
                // The callback is copied first, since running it may replace the footer's actions
                // and with them the one `a` refers to.
                const auto run = a.onPressed;
                run();
                return;
            }
        }
    };
    install(TilloraTillKey::approve, [pressFooter] { pressFooter(TilloraTillKey::approve); });
    install(TilloraTillKey::printReceipt,
            [pressFooter] { pressFooter(TilloraTillKey::printReceipt); });

    m_up = new QShortcut(QKeySequence(Qt::Key_Up), screen);
    m_down = new QShortcut(QKeySequence(Qt::Key_Down), screen);
    // A window shortcut fires wherever in the window the focus is, which is why updateArrowKeys()
    // must switch these two off for fields that use the arrows.
    for (QShortcut *arrow : {m_up, m_down}) {
        arrow->setContext(Qt::WindowShortcut);
        arrow->setObjectName(arrow == m_up ? QStringLiteral("tillKey_lineUp")
                                           : QStringLiteral("tillKey_lineDown"));
    }
    connect(m_up, &QShortcut::activated, this, [this] { moveSelection(-1); });
    connect(m_down, &QShortcut::activated, this, [this] { moveSelection(1); });
    connect(qApp, &QApplication::focusChanged, this, [this] { updateArrowKeys(); });
    // focusChanged reports later changes only, so the present focus is read once here.
    updateArrowKeys();

    connect(screen->m_state, &SaleEditorState::changed, this, [this] { followRows(); });
}

std::optional<quint64> SaleEditorKeys::targetLine() const
{
    const auto &rows = m_screen->m_state->rows;
    if (rows.isEmpty()) return std::nullopt;
    // The stored key may name a row that has been removed; the search then finds nothing and the
    // last row is used.
    if (const auto selected = m_screen->m_state->selectedLineKey)
        for (const CombinedRow &row : rows)
            if (row.key == *selected) return row.key;
    return rows.constLast().key;
}

void SaleEditorKeys::moveSelection(int delta)
{
    SaleEditorState *state = m_screen->m_state;
    const auto &rows = state->rows;
    if (rows.isEmpty()) return;
    qsizetype at = rows.size() - 1;
    if (const auto current = targetLine())
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].key == *current) at = i;
    // With three rows and no selection, `at` is 2: Up selects index 1, while Down is clamped and
    // selects index 2.
    const qsizetype next = std::clamp<qsizetype>(at + delta, 0, rows.size() - 1);
    if (state->selectedLineKey == rows[next].key) return;
    state->selectedLineKey = rows[next].key;
    state->redraw();
}

void SaleEditorKeys::followRows()
{
    SaleEditorState *state = m_screen->m_state;
    const qsizetype count = state->rows.size();
    // The count starts at 0, so the first change that finds rows counts as growth and selects the
    // last one.
    const bool grew = count > m_rowCount;
    m_rowCount = count;
    std::optional<quint64> wanted = state->selectedLineKey;
    if (grew && count > 0) {
        // A line added (picked, scanned) is the one the next key works on.
        wanted = state->rows.constLast().key;
    } else if (wanted) {
        bool present = false;
        for (const CombinedRow &row : state->rows)
            present = present || row.key == *wanted;
        // If rows 5, 7 and 9 lose the selected 7, the selection goes to 9; when no rows remain it
        // is emptied.
        if (!present)
            wanted = count > 0 ? std::optional(state->rows.constLast().key) : std::nullopt;
    }
    // This also ends the recursion should redraw() report a change again: the count is stored
    // already and the selection settled.
    if (wanted == state->selectedLineKey) return;
    state->selectedLineKey = wanted;
    state->redraw();
}

void SaleEditorKeys::updateArrowKeys()
{
    QWidget *focused = QApplication::focusWidget();
    const bool free = !focused || !takesArrowKeys(focused);
    m_up->setEnabled(free);
    m_down->setEnabled(free);
}

void SaleEditorKeys::openDiscount(quint64 key)
{
    SaleEditorState *state = m_screen->m_state;
    const CombinedRow *row = state->rowByKey(key);
    if (!row) return;
    if (!state->currencies.allowDiscount) {
        showTilloraWarning(m_screen, QStringLiteral("This business gives no discounts on sales."));
        return;
    }
    const std::optional<Decimal> rate = state->currencies.fxRateForCurrency(row->currency);
    const Decimal registered = row->registeredNativePrice(rate);
    if (!registered.isValid() || !registered.isPositive()) {
        showTilloraWarning(m_screen,
                           QStringLiteral("This line has no registered price to discount."));
        return;
    }
    const Decimal percent = row->automaticDiscountPercent(rate);
    // A percent of zero or below starts the keypad at 0, so it never opens on a negative discount.
    const QString start = percent.isPositive() ? SaleEditorText::quantityText(percent.rounded(2))
                                               : QStringLiteral("0");
    auto *keypad = new QuickNumberKeypad(m_screen, QStringLiteral("Discount %"),
                                         row->name.value_or(QString()), start, 2);
    keypad->setObjectName(QStringLiteral("saleEditorDiscountKeypad"));
    QPointer<SaleEditorScreen> s(m_screen);
    const QString currency = row->currency;
    // Everything the coroutine needs comes in as parameters, which its frame keeps. Captures would
    // die with this lambda when openDiscount() returns, while the keypad is still open. The row is
    // passed by key, as its pointer may not outlast a change of the rows.
    auto task = [](QPointer<SaleEditorScreen> s, QuickNumberKeypad *keypad, quint64 key,
                   Decimal registered, QString currency) -> QCoro::Task<> {
        const auto text =
            co_await awaitDialogResult(keypad, [](QuickNumberKeypad *k) { return k->text(); });
        if (!s || !text) co_return;
        const Decimal typed = CombinedRow::parse(*text);
        if (!typed.isValid() || typed.isNegative() || typed > Decimal::fromInt(100)) {
            showTilloraWarning(s, QStringLiteral("A discount is a percent from 0 to 100."));
            co_return;
        }
        // The price the discount leaves, to the currency's decimals: the line's discount is
        // then worked out from it, as for a price the cashier types.
        const Decimal price = (registered - registered * typed / Decimal::fromInt(100))
                                  .rounded(SaleEditorText::inputDecimals(currency));
        // A registered price of 20 with 15 typed gives 20 - 20 * 15 / 100 = 17, and 100 gives 0.
        // Only this price is handed on, not the percent.
        s->m_saver->applyNumber(key, SaleEditorLineSaver::Field::unitPrice, price);
    };
    task(s, keypad, key, registered, currency);
}

QCoro::Task<> SaleEditorKeys::newInvoice()
{
    QPointer<SaleEditorScreen> s(m_screen);
    if (!s->m_state->hasInvoice()) {
        // A new invoice not created yet: its "Create Invoice".
        if (!s->m_state->busy) s->actions().create();
        co_return;
    }
    if (!s->mayLeaveNow()) {
        auto confirm = s->confirmLeave();
        const bool agreed = co_await confirm;
        // The screen may have closed while the question was open, so `s` is tested before the
        // answer and `this` is not used after the wait.
        if (!s || !agreed) co_return;
    }
    auto open = SalesInvoiceSessionGuard::openNewInvoice(s, true);
    co_await open;
}

} // namespace mirvanto
