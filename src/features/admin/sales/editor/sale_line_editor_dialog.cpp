/*
 * Shows one invoice line in a card where the cashier can change its currency, account, unit,
 * quantity, price and total. An added line is held in the dialog itself; an existing one is looked
 * up in the shared state by its key at each use. What is typed is first shaped, then stored in the
 * line, after which syncTotal() or syncPrice() brings the other money field into step, schedules
 * the save and redraws. While the code fills fields itself, m_updating tells the handlers to stand
 * back. build() creates the widgets once, and refresh() then sets whatever depends on the line's
 * present values.
 */
#include "features/admin/sales/editor/sale_line_editor_dialog.h"

#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/editor/quick_unit_chooser.h"
#include "features/admin/sales/editor/sale_editor_currencies.h"
#include "features/admin/sales/editor/sale_editor_line_payments.h"
#include "features/admin/sales/editor/sale_editor_line_saver.h"
#include "features/admin/sales/editor/sale_editor_palette.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "shared/ui/tillora_amount_input_formatter.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/document_theme.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace mirvanto {

namespace {

// The fields' side margins inside the card.
constexpr int kBodyPadding = 18;

// The card is at most 560 wide and otherwise leaves a margin on both sides: a window of 400 gives
// 384, one of 700 gives 560.
int cardWidth(const QSize &window)
{
    const int margin = window.width() >= 420 ? 12 : 8;
    return std::min(560, window.width() - 2 * margin);
}

TilloraTextField *numberField(const QString &label, QWidget *parent, const QString &name)
{
    TilloraTextField::Options o;
    o.label = label;
    // Takes digits, points and commas and no minus sign, so a negative amount cannot be typed. An
    // empty field is allowed.
    o.inputValidator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")));
    auto *f = new TilloraTextField(o, parent);
    f->setObjectName(name);
    return f;
}

} // namespace

SaleLineEditorDialog::SaleLineEditorDialog(QWidget *context, SaleEditorState *state,
                                           SaleEditorLineSaver *saver, quint64 key,
                                           std::optional<CombinedRow> added)
    : TilloraDialogShell(context)
    , m_state(state)
    , m_saver(saver)
    , m_key(added ? added->key : key)
    , m_own(std::move(added))
{
    setObjectName(QStringLiteral("saleLineEditorDialog"));
    setCardRadius(14);
    setFillWidth(true);
    // The invalid-line notice comes and goes with what the cashier types.
    setFollowContent(true);
    setMaximumCardSize([](const QSize &window) {
        const int top = window.height() < 720 ? 8 : 18;
        // The card also stays within nine tenths of the window's height: a window 800 high allows
        // 720.
        const int high = std::max(280, window.height() - 2 * top);
        return QSize(cardWidth(window), std::min(high, int(window.height() * 0.9)));
    });
    build();
    // Has to follow build(), as it writes to the widgets created there.
    refresh();
}

// Gives the line being edited, or null once the state no longer has a line with this key. Callers
// fetch it anew and test it, since a pointer into the state's rows does not outlast a change to
// the list.
CombinedRow *SaleLineEditorDialog::line()
{
    if (m_own) return &*m_own;
    return m_state ? m_state->rowByKey(m_key) : nullptr;
}

bool SaleLineEditorDialog::readOnly() const
{
    // Without a state there is nothing to write to, so the dialog then counts as read-only.
    return !m_state || m_state->isApprovedInvoice();
}

// Creates all widgets and their connections, once, from the constructor. It reads the currencies
// straight from the state, so the dialog has to be given one. The line may be absent: the card
// then says "Item" and the number fields stay empty.
void SaleLineEditorDialog::build()
{
    CombinedRow *row = line();
    // The title and the buttons stay in place; the fields between them scroll when the window
    // is too low for them.
    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(0, 14, 0, 16);
    outer->setSpacing(10);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kBodyPadding, 0, kBodyPadding, 0);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(18, 0, 18, 0);
    // The blank at the left makes up for the close button at the right, so the title sits near the
    // middle.
    head->addSpacing(32);
    auto *title =
        new TilloraLabel(addMode() ? QStringLiteral("Add Item") : QStringLiteral("Edit Item"),
                         AppTextStyles::subtitle().withWeight(700),
                         TilloraLabel::fixed(DocumentTheme::current().primary), card());
    title->setAlignment(Qt::AlignCenter);
    head->addWidget(title, 1);
    head->addWidget(new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card()));
    outer->addLayout(head);
    outer->addWidget(new TilloraFitScrollArea(content, card()), 1);

    // The item.
    const QString name =
        row && row->name && !row->name->isEmpty() ? *row->name : QStringLiteral("Item");
    QStringList sub;
    if (row && row->sku && !row->sku->isEmpty()) sub << *row->sku;
    sub << (row && row->isService() ? QStringLiteral("Service") : QStringLiteral("Product"));
    auto *itemCard = new QWidget(content);
    itemCard->setObjectName(QStringLiteral("lineItemCard"));
    auto *itemRow = new QHBoxLayout(itemCard);
    itemRow->setContentsMargins(0, 0, 0, 0);
    itemRow->setSpacing(10);
    itemRow->addWidget(module_kit::glyph(row && row->isService() ? QStringLiteral("shopping_bag")
                                                                 : QStringLiteral("inventory_2"),
                                         DocumentTheme::current().primary, 22, itemCard),
                       0, Qt::AlignTop);
    auto *itemColumn = new QVBoxLayout;
    itemColumn->setContentsMargins(0, 0, 0, 0);
    itemRow->addLayout(itemColumn, 1);
    itemColumn->addWidget(new TilloraLabel(name, AppTextStyles::body().withWeight(700),
                                           TilloraLabel::onSurface(), itemCard));
    itemColumn->addWidget(new TilloraLabel(sub.join(QStringLiteral("  |  ")),
                                           AppTextStyles::caption(),
                                           TilloraLabel::onSurfaceVariant(), itemCard));
    column->addWidget(itemCard);

    // Currency.
    column->addWidget(new TilloraLabel(QStringLiteral("Currency"), AppTextStyles::caption(),
                                       TilloraLabel::onSurfaceVariant(), content));
    auto *currencies = new QHBoxLayout;
    currencies->setSpacing(6);
    for (const QString &code : m_state->currencies.lineCurrencies()) {
        auto *b = new TilloraButton(code, content);
        // The code after the underscore is more than a name for lookups: refresh() reads it back
        // to find the button of the line's currency. Change the prefix in both places together.
        b->setObjectName(QStringLiteral("lineCurrency_") + code);
        // The returned task is dropped on purpose to be possible here: a QCoro task starts at once
        // and runs on without being held.
        b->setOnPressed([this, code] { changeCurrency(code); });
        m_currencyButtons.append(b);
        currencies->addWidget(b);
    }
    currencies->addStretch(1);
    column->addLayout(currencies);

    // Account.
    column->addWidget(new TilloraLabel(QStringLiteral("Account"), AppTextStyles::caption(),
                                       TilloraLabel::onSurfaceVariant(), content));
    m_account = new QComboBox(content);
    m_account->setObjectName(QStringLiteral("lineAccount"));
    // `activated` fires for the user's choice and not for an index set by code, so refresh() can
    // rebuild the list without changing the line's account.
    connect(m_account, &QComboBox::activated, this, [this](int index) {
        CombinedRow *r = line();
        if (!r || !m_state || m_updating) return;
        SaleEditorLinePayments::changeRowBucket(
            *m_state, *r, m_state->payments.bucketById(m_account->itemData(index).toLongLong()));
        if (!addMode()) changed();
    });
    column->addWidget(m_account);
    m_noAccount = new QLabel(content);
    m_noAccount->setObjectName(QStringLiteral("lineNoAccount"));
    m_noAccount->setWordWrap(true);
    module_kit::themedSheet(m_noAccount, [] {
        return QStringLiteral("color: %1;").arg(sale_editor_palette::invalidLine().name());
    });
    m_noAccount->hide();
    column->addWidget(m_noAccount);

    // Unit and quantity.
    auto *unitRow = new QHBoxLayout;
    m_unit = new QComboBox(content);
    m_unit->setObjectName(QStringLiteral("lineUnit"));
    // A service has no units to choose from; its list stays empty and the whole unit box is hidden
    // further down.
    if (row && !row->isService()) {
        for (const auto &o : QuickUnitChooser::unitOptions(*row))
            m_unit->addItem(o.title, o.code);
    }
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        CombinedRow *r = line();
        if (!r || !m_state || m_updating) return;
        r->applyUnitCode(m_unit->itemData(index).toString(),
                         m_state->currencies.fxRateForCurrency(r->currency));
        // The line holds its price text for the new unit by now, so the field is filled from it
        // again. syncTotal() then works out the total from that price.
        m_updating = true;
        m_price->setText(m_state->currencies.isBaseCurrency(r->currency) ? r->usdText
                                                                         : r->slshText);
        m_updating = false;
        syncTotal();
    });
    auto *unitBox = new QWidget(content);
    auto *unitColumn = new QVBoxLayout(unitBox);
    unitColumn->setContentsMargins(0, 0, 0, 0);
    unitColumn->setSpacing(4);
    unitColumn->addWidget(new TilloraLabel(QStringLiteral("UOM"), AppTextStyles::caption(),
                                           TilloraLabel::onSurfaceVariant(), unitBox));
    unitColumn->addWidget(m_unit);
    // Decided once, after the list is filled; refresh() does not change it.
    unitBox->setVisible(m_unit->count() > 0);
    unitRow->addWidget(unitBox, 6, Qt::AlignBottom);
    m_qty = numberField(QStringLiteral("Qty"), content, QStringLiteral("lineQty"));
    unitRow->addWidget(m_qty, 5);
    column->addLayout(unitRow);

    // Price and total side by side, or the price above the total on a narrow body.
    m_money = new QGridLayout;
    m_money->setSpacing(10);
    m_price = numberField(QString(), content, QStringLiteral("linePrice"));
    m_total = numberField(QString(), content, QStringLiteral("lineTotal"));
    column->addLayout(m_money);
    // Needs the price and total fields, so it comes after both are created.
    placeMoneyFields();

    // What the automatic discount comes from, when the business gives discounts.
    if (m_state->currencies.allowDiscount) {
        auto *box = module_kit::box(QStringLiteral("lineDiscountBox"), 10, {},
                                    DocumentTheme::current().border, content);
        auto *pairs = new QHBoxLayout(box);
        pairs->setContentsMargins(12, 8, 12, 8);
        pairs->setSpacing(16);
        const auto compactValue = [&](const QString &label, const QString &name) {
            auto *cell = new QVBoxLayout;
            cell->setSpacing(2);
            cell->addWidget(new TilloraLabel(label, AppTextStyles::caption(),
                                             TilloraLabel::onSurfaceVariant(), box));
            auto *value = new QLabel(box);
            value->setObjectName(name);
            value->setFont(AppTextStyles::body().withWeight(600).font());
            cell->addWidget(value);
            pairs->addLayout(cell, 1);
            return value;
        };
        m_registered = compactValue(QStringLiteral("Registered"), QStringLiteral("lineRegistered"));
        m_discount = compactValue(QStringLiteral("Discount"), QStringLiteral("lineDiscount"));
        column->addWidget(box);
    }

    // Filled before shapeWhileTyping() is called, which takes each field's present text as its
    // starting point.
    if (row) {
        m_qty->setText(row->qtyText);
        m_price->setText(m_state->currencies.isBaseCurrency(row->currency) ? row->usdText
                                                                           : row->slshText);
        m_total->setText(
            SaleEditorText::moneyInputText(m_state->lineNativeTotal(*row), row->currency));
    }
    // What the cashier types is grouped and cut to the field's decimals (the currency's for a
    // price or total) before the line takes it.
    shapeWhileTyping(
        m_qty, [] { return 4; },
        [this](const QString &text) {
            // The typed quantity is kept as text, and the line parses it when a total is needed.
            if (m_updating) return;
            if (CombinedRow *r = line()) r->qtyText = text;
            syncTotal();
        });
    shapeWhileTyping(
        m_price, [this] { return moneyDecimals(); },
        [this](const QString &text) {
            if (m_updating) return;
            if (CombinedRow *r = line()) {
                // Just the price text that belongs to the line's currency is written, the same one
                // the totals read.
                if (m_state->currencies.isBaseCurrency(r->currency))
                    r->usdText = text;
                else
                    r->slshText = text;
            }
            syncTotal();
        });
    shapeWhileTyping(
        m_total, [this] { return moneyDecimals(); },
        [this](const QString &) {
            // The total itself is not stored in the line: syncPrice() turns it into a unit price.
            if (!m_updating) syncPrice();
        });
    // The total is the last number field, so Enter there submits the whole line.
    connect(m_total, &TilloraTextField::submitted, this, [this] { submitLine(); });
    // Enter in the quantity or the price goes on to the next field; a tap into a number field
    // selects its whole text, so what is typed replaces it.
    connect(m_qty, &TilloraTextField::submitted, this, [this] {
        if (QLineEdit *next = m_price->lineEdit()) next->setFocus(Qt::TabFocusReason);
    });
    connect(m_price, &TilloraTextField::submitted, this, [this] {
        if (QLineEdit *next = m_total->lineEdit()) next->setFocus(Qt::TabFocusReason);
    });
    for (TilloraTextField *f : {m_qty, m_price, m_total}) {
        // Sends the focus events of the inner edits through eventFilter(), which selects their
        // text.
        if (QLineEdit *edit = f->lineEdit()) edit->installEventFilter(this);
    }

    // A payment time is offered for a line that is already saved. One being added, or not stored
    // yet, has no item id and gets no field.
    if (row && row->itemId && !addMode()) {
        column->addWidget(new TilloraLabel(QStringLiteral("Time"), AppTextStyles::caption(),
                                           TilloraLabel::onSurfaceVariant(), content));
        m_time = new QDateTimeEdit(content);
        m_time->setObjectName(QStringLiteral("lineTime"));
        m_time->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm AP"));
        m_time->setCalendarPopup(true);
        m_time->setMinimumDate(QDate(2020, 1, 1));
        m_time->setMaximumDate(QDate(2100, 1, 1));
        m_time->setDateTime(SaleEditorLinePayments::selectedMomentForRow(*m_state, *row));
        connect(m_time, &QDateTimeEdit::editingFinished, this, [this] {
            CombinedRow *r = line();
            // The signal also comes when the field merely loses focus, which can happen on an
            // approved invoice too; nothing may be written then.
            if (!r || !m_state || readOnly()) return;
            // Leaving the field without changing it is no choice of a payment time.
            if (m_time->dateTime() == SaleEditorLinePayments::selectedMomentForRow(*m_state, *r))
                return;
            SaleEditorLinePayments::setPaidAt(*m_state, *r, m_time->dateTime());
            changed();
        });
        column->addWidget(m_time);
    }

    m_invalid = new QLabel(QStringLiteral("Enter a valid quantity and unit price."), content);
    m_invalid->setObjectName(QStringLiteral("lineInvalid"));
    module_kit::themedSheet(m_invalid, [] {
        return QStringLiteral("color: %1;").arg(sale_editor_palette::invalidLine().name());
    });
    column->addWidget(m_invalid);

    m_footer = new QHBoxLayout;
    m_footer->setContentsMargins(18, 0, 18, 0);
    m_footer->setSpacing(10);
    auto *cancel = new TilloraButton(
        addMode() ? QStringLiteral("Cancel") : QStringLiteral("Close"), [this] { reject(); },
        TilloraButtonVariant::outline, QStringLiteral("close"), card());
    cancel->setObjectName(QStringLiteral("lineCancel"));
    cancel->setVariant(TilloraButtonVariant::outline);
    cancel->setIconName(QStringLiteral("close"));
    m_cancel = cancel;
    // Created even for a read-only line, because refresh() enables or disables it without testing
    // for null. It is hidden instead.
    m_submit = new TilloraButton(
        addMode() ? QStringLiteral("Add") : QStringLiteral("Apply"), [this] { submitLine(); },
        TilloraButtonVariant::primary, QString(), card());
    m_submit->setObjectName(QStringLiteral("lineSubmit"));
    m_submit->setIconName(addMode() ? QStringLiteral("add") : QStringLiteral("check"));
    m_submit->setVisible(!readOnly());
    outer->addLayout(m_footer);
    // Runs once both buttons exist, as it places and resizes them.
    placeFooter();
    // Both calls return at once unless the new width asks for the other arrangement, so a stream
    // of resize steps costs little.
    connect(this, &TilloraDialogShell::hostResized, this, [this] {
        placeMoneyFields();
        placeFooter();
    });
}

bool SaleLineEditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        // Waits for the event loop, because the mouse press that brought the focus would otherwise
        // set the caret afterwards and undo the selection. With the edit as context, the call is
        // dropped if the edit is gone by then.
        if (edit && !edit->isReadOnly()) QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
    return TilloraDialogShell::eventFilter(watched, event);
}

// Goes by the host window's width, not the card's, which stops growing at 560.
bool SaleLineEditorDialog::compact() const
{
    return hostSize().width() < 600;
}

void SaleLineEditorDialog::placeFooter()
{
    const bool narrow = compact();
    // The remembered value is empty at first, so the first call lays the footer out in any case.
    if (m_footerCompact && *m_footerCompact == narrow) return;
    m_footerCompact = narrow;
    // Deletes the layout's items, which include the stretch but not the buttons: a layout item
    // does not own its widget.
    while (m_footer->count() > 0)
        delete m_footer->takeAt(0);
    const bool both = !readOnly();
    // Compact: the buttons share the row; otherwise they sit at its right end.
    if (!narrow) m_footer->addStretch(1);
    // In the compact form the button may grow with its share of the row; otherwise it keeps its
    // own width at the right end.
    m_cancel->setExpanded(narrow);
    m_footer->addWidget(m_cancel, narrow ? 1 : 0);
    if (both) {
        m_submit->setExpanded(narrow);
        m_submit->setMinimumWidth(narrow ? 0 : 180);
        // Going back to the compact form has to lift the limit of 180 again, or the button could
        // not fill its half.
        m_submit->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : 180);
        m_footer->addWidget(m_submit, narrow ? 1 : 0);
    }
}

// Puts the total beside the price when the body is at least 380 wide, else below it. A window of
// 440 leaves 440 - 24 - 36 = 380 and keeps them side by side; one of 420 leaves 360 and stacks
// them.
void SaleLineEditorDialog::placeMoneyFields()
{
    // The body's width follows from the window's, so the layout is settled before it shows.
    const bool stacked = cardWidth(hostSize()) - 2 * kBodyPadding < 380;
    if (m_moneyStacked && *m_moneyStacked == stacked) return;
    m_moneyStacked = stacked;
    // Both fields leave the grid first, so that neither keeps its old cell.
    m_money->removeWidget(m_price);
    m_money->removeWidget(m_total);
    m_money->setColumnStretch(0, 1);
    // Stacked, the second column is empty and must not claim half the width.
    m_money->setColumnStretch(1, stacked ? 0 : 1);
    m_money->addWidget(m_price, 0, 0);
    if (stacked)
        m_money->addWidget(m_total, 1, 0);
    else
        m_money->addWidget(m_total, 0, 1);
}

// Brings labels, lists, notices and enabled states into line with the row. It leaves the texts of
// quantity, price and total alone, so it can run at every key without disturbing what is being
// typed.
void SaleLineEditorDialog::refresh()
{
    CombinedRow *row = line();
    if (!row || !m_state) return;
    // The flag is a plain switch, not a counter: this method clears it at its end. Callers
    // therefore finish their own guarded writes before calling it.
    m_updating = true;
    const bool ro = readOnly();
    for (TilloraButton *b : std::as_const(m_currencyButtons)) {
        const QString code = b->objectName().mid(QStringLiteral("lineCurrency_").size());
        b->setVariant(code == row->currency ? TilloraButtonVariant::primary
                                            : TilloraButtonVariant::outline);
        b->setEnabled(!ro);
    }
    // Rebuilt in full, since the accounts on offer are asked for per line and its currency may
    // have changed.
    m_account->clear();
    for (const QJsonObject &b : SaleEditorLinePayments::bucketsForRow(*m_state, *row)) {
        const auto id = lenient::toInt64OrNull(b.value(QStringLiteral("id")));
        // An account without a readable id could not be found again when chosen, so it is not
        // listed.
        if (!id) continue;
        const QString name = lenient::toString(b.value(QStringLiteral("name")));
        m_account->addItem(name.isEmpty() ? QStringLiteral("Account") : name, *id);
    }
    const auto selected = SaleEditorLinePayments::selectedBucketForRow(*m_state, *row);
    const auto selectedId =
        selected ? lenient::toInt64OrNull(selected->value(QStringLiteral("id"))) : std::nullopt;
    // Index -1 shows no choice. It results both when no account is selected and when the selected
    // one is not in the list.
    m_account->setCurrentIndex(selectedId ? m_account->findData(*selectedId) : -1);
    m_account->setEnabled(!ro && m_account->count() > 0);
    // The notice explains why there is no fitting account; on a read-only line it stays hidden, as
    // the cashier could not act on it.
    const std::optional<QString> missing = missingAccountText(row->currency);
    m_noAccount->setText(missing.value_or(QString()));
    m_noAccount->setVisible(!ro && missing.has_value());
    // A unit code that is not among the options gives -1 and leaves the box without a choice.
    m_unit->setCurrentIndex(m_unit->findData(row->unitCode));
    m_unit->setEnabled(!ro);
    for (TilloraTextField *f : {m_qty, m_price, m_total})
        f->setReadOnly(ro);
    m_price->setLabel(QStringLiteral("Unit Price ") + row->currency);
    m_total->setLabel(QStringLiteral("Total ") + row->currency);
    if (m_registered) {
        const auto rate = m_state->currencies.fxRateForCurrency(row->currency);
        m_registered->setText(m_state->moneyText(row->registeredNativePrice(rate), row->currency));
        const Decimal discount = row->automaticDiscountTotal(rate);
        m_discount->setText(m_state->moneyText(discount, row->currency));
        module_kit::themedSheet(m_discount, [positive = discount.isPositive()] {
            return positive
                       ? QStringLiteral("color: %1;").arg(sale_editor_palette::discount().name())
                       : QString();
        });
    }
    // The same test guards submitLine(), because Enter in the total field does not go through the
    // button.
    const bool invalid = m_state->rowInvalid(*row);
    m_invalid->setVisible(invalid);
    m_submit->setEnabled(!invalid);
    m_updating = false;
}

// Gives the decimals a price or total may be typed with: 4 in the base currency, else those of the
// line's currency. It is asked at each key, so a change of currency takes effect without
// connecting the fields anew.
int SaleLineEditorDialog::moneyDecimals()
{
    const CombinedRow *row = line();
    if (!row || !m_state || m_state->currencies.isBaseCurrency(row->currency)) return 4;
    return SaleEditorText::inputDecimals(row->currency);
}

// Formats a number field while it is being edited and passes the shaped text on to `onEdited`. The
// formatter compares the new text with the previous one, so the last shaped value has to be kept
// between keys. `decimals` is a function because the limit can change while the dialog is open.
void SaleLineEditorDialog::shapeWhileTyping(TilloraTextField *field, std::function<int()> decimals,
                                            std::function<void(const QString &)> onEdited)
{
    QLineEdit *edit = field->lineEdit();
    if (!edit) return;
    // Shared by the two handlers below and kept alive by them after this method returns.
    auto last = std::make_shared<TilloraAmountInputFormatter::Value>(
        TilloraAmountInputFormatter::Value::caretAtEnd(edit->text()));
    QPointer<QLineEdit> guard(edit);
    // `textEdited` comes from the user's typing and not from setText(), so writing the shaped text
    // back does not call this handler again.
    connect(edit, &QLineEdit::textEdited, field,
            [guard, last, decimals, onEdited](const QString &text) {
                if (!guard) return;
                const int caret = guard->cursorPosition();
                const TilloraAmountInputFormatter formatter(
                    TilloraAmountInputFormatter::Kind::groupedDecimal, decimals());
                const auto shaped = formatter.formatEditUpdate(*last, {text, caret, caret});
                *last = shaped;
                // `last` already holds the shaped text at this point, so the textChanged handler
                // below sees no difference and leaves the caret stored in it alone.
                if (shaped.text != text) guard->setText(shaped.text);
                // setText() moves the caret to the end, so it is put back where the formatter
                // wants it, for instance after a digit typed in the middle.
                guard->setCursorPosition(shaped.selectionEnd);
                onEdited(shaped.text);
            });
    // Text set by the program is the new starting point.
    connect(edit, &QLineEdit::textChanged, field, [last](const QString &text) {
        if (text != last->text) *last = TilloraAmountInputFormatter::Value::caretAtEnd(text);
    });
}

// Moves the line to another currency once the rates are loaded. The dialog can close and the line
// can disappear during the wait, so everything is tested again afterwards. The code is taken by
// value because a reference might not outlive the wait.
QCoro::Task<> SaleLineEditorDialog::changeCurrency(QString code)
{
    QPointer<SaleLineEditorDialog> self(this);
    CombinedRow *r = line();
    // A second press during the wait is ignored, so two changes cannot run into each other.
    if (!r || readOnly() || !m_saver || m_changingCurrency) co_return;
    if (r->currency == SaleEditorCurrencies::normalize(code)) co_return;
    m_changingCurrency = true;
    // Copied before the wait, as the row it comes from may be gone later.
    const QString from = r->currency;
    auto load = m_saver->loadRatesForCurrencyChange(from, code);
    co_await std::move(load);
    // Comes before any use of a member: with the dialog closed and deleted, `this` is no longer
    // valid.
    if (!self) co_return;
    m_changingCurrency = false;
    // Looked up again, since the pointer from before the wait may no longer be good.
    r = line();
    if (!r || readOnly() || !m_saver) co_return;
    // A line is never moved to a currency the branch has no account for: its payment would
    // have nowhere to go.
    if (const auto missing = missingAccountText(code)) {
        showTilloraWarning(this, *missing);
        co_return;
    }
    // If the saver refuses the change, the fields stay as they are.
    if (!m_saver->changeRowCurrency(*r, code)) co_return;
    m_updating = true;
    m_price->setText(m_state->currencies.isBaseCurrency(r->currency) ? r->usdText : r->slshText);
    m_updating = false;
    syncTotal();
}

// Schedules the save of an existing line. A line being added belongs to the dialog until it is
// accepted, so nothing is saved for it here.
void SaleLineEditorDialog::changed(int delayMs)
{
    if (!addMode() && m_saver) m_saver->scheduleRowAutoSave(m_key, delayMs);
}

// Follows a change of quantity, price, unit or currency: quantity 3 at 2.50 writes 7.50 into the
// total. The save is scheduled before the redraw, and the price field is not touched, as the
// cashier may be typing in it.
void SaleLineEditorDialog::syncTotal()
{
    CombinedRow *row = line();
    if (!row) return;
    m_updating = true;
    m_total->setText(SaleEditorText::moneyInputText(m_state->lineNativeTotal(*row), row->currency));
    m_updating = false;
    changed();
    refresh();
    if (m_state) m_state->redraw();
}

// The reverse of syncTotal(): a typed total of 10 with quantity 4 sets the unit price to 2.50. The
// total field is left as typed, so the caret stays in place.
void SaleLineEditorDialog::syncPrice()
{
    CombinedRow *row = line();
    if (!row) return;
    const Decimal total = CombinedRow::parse(m_total->text());
    const Decimal q = row->qty();
    // An empty or zero total, or a quantity of 0, keeps the former price. This also rules out a
    // division by zero, and an invalid quotient is not stored.
    if (total.isPositive() && q.isPositive() && (total / q).isValid()) {
        QString &price =
            m_state->currencies.isBaseCurrency(row->currency) ? row->usdText : row->slshText;
        // The price is stored as text with the decimals it is shown with, two of them in the base
        // currency.
        price = m_state->currencies.isBaseCurrency(row->currency)
                    ? SaleEditorText::fmt2(total / q)
                    : SaleEditorText::moneyInputText(total / q, row->currency);
        m_updating = true;
        m_price->setText(price);
        m_updating = false;
    }
    changed();
    refresh();
    if (m_state) m_state->redraw();
}

// Gives the warning for a currency that none of the branch's accounts fits, or nothing when one
// does. The dialog uses it for the notice, before a change of currency and before submitting.
std::optional<QString> SaleLineEditorDialog::missingAccountText(const QString &currency) const
{
    // Accounts not loaded (none at all) say nothing about this currency.
    if (!m_state || m_state->payments.buckets.isEmpty()) return std::nullopt;
    const QString code = SaleEditorCurrencies::normalize(currency);
    for (const QJsonObject &b : m_state->payments.buckets)
        if (SaleEditorLinePayments::bucketMatchesCurrency(*m_state, b, code)) return std::nullopt;
    return QStringLiteral("This branch has no ") + code + QStringLiteral(" account.");
}

// Finishes the dialog if the line may be kept. Both the button and Enter in the total field lead
// here, so every condition is tested again, whatever the button's state. On a warning the dialog
// stays open with its values.
void SaleLineEditorDialog::submitLine()
{
    CombinedRow *row = line();
    if (!row || !m_state || readOnly() || m_state->rowInvalid(*row)) return;
    if (const auto missing = missingAccountText(row->currency)) {
        showTilloraWarning(this, *missing);
        return;
    }
    // With no delay, an existing line is scheduled for saving right away. For an added line this
    // does nothing, and accept() alone reports the outcome.
    changed(0);
    accept();
}

} // namespace mirvanto
