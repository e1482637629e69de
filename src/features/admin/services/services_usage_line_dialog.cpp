/*
 * Edits one product usage line of an expense in a dialog with its own keypad. The row is shared
 * with the editor and is written while the user types, its unit cost in the base currency, whereas
 * the unit and total fields show amounts in the currency chosen here. Input from a field or the
 * keypad ends in refreshTotal or syncUnitFromTotal: the first derives the total, the second the
 * unit price, and both then call rebuild. rebuild only dresses the widgets from the row, the
 * currency and the keypad's state, then has the editor refresh its products. Text set by code is
 * marked with m_syncing so that it does not pass for the user's.
 */
#include "features/admin/services/services_usage_line_dialog.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/services/services_tab_expense_new.h"
#include "features/admin/services/services_ui.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirvanto {

using namespace services_usage_rules;

namespace {

// Reads the theme's colours at the time of the call, so the sheets built from it must be asked for
// again when the theme changes; themedSheet gets it inside a lambda for that reason.
QString segmentStyle(bool selected)
{
    const QColor primary = ThemeController::palette().primary;
    if (selected)
        return QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1;"
                              " border-radius: 6px; font-weight: 600; padding: 0 10px; }")
            .arg(primary.name());
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 6px; padding: 0 10px; }")
        .arg(OperationsThemeColors::operationsText().name(),
             OperationsThemeColors::operationsBorder().name(QColor::HexArgb));
}

// The three amounts side by side, or one above the other below 520 px of window width.
QBoxLayout::Direction amountDirection(const QSize &window)
{
    return window.width() < 520 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
}

} // namespace

UsageLineDialog::UsageLineDialog(ServicesTabExpenseNew *editor, std::shared_ptr<UsageRow> row,
                                 bool addMode, QStringList currencies, QString currency)
    : TilloraDialogShell(editor)
    , m_editor(editor)
    , m_row(std::move(row))
    , m_addMode(addMode)
    , m_currencies(std::move(currencies))
    , m_currency(std::move(currency))
{
    setObjectName(QStringLiteral("usageLineDialog"));
    setCardRadius(10);
    setFillWidth(true);
    // A window 500 px wide gives a card of 464 px, and from 596 px on the width stays at 560.
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(560, window.width() - 36), window.height() - 48);
    });
    // The card takes the height its content needs, up to the window's, also as the keypad
    // opens and closes or the window changes size; past that the content scrolls.
    setFollowContent(true);
    // The order matters: build creates the fields, syncNativeControllers fills the unit price and
    // total from the row, and rebuild then dresses widgets that must already exist.
    build();
    syncNativeControllers();
    rebuild();
    // The pickers' and the active field's icons are drawn in the theme's colours.
    followTheme(this, [this] { rebuild(); });
}

// The handlers ask this again at each click or key, because the editor can start saving or go away
// while the dialog is open.
bool UsageLineDialog::isEditable() const
{
    return m_editor && m_editor->canEditProductUsage() && !m_editor->isSaving();
}

// Judges the row and not the texts in the fields, so whatever was typed has to be written to the
// row before this is asked. Without an editor no service is required.
bool UsageLineDialog::isValid() const
{
    const bool service = !m_editor || !m_editor->options().requiresServiceItem || m_row->service;
    return m_row->product && service && rowQty(*m_row).isPositive() && rowUnit(*m_row).isPositive();
}

// Any currency that has decimals is edited with two, so one with three places also gets two; only
// a currency without decimals gives 0.
int UsageLineDialog::moneyDecimals() const
{
    return TilloraCurrencies::decimalPlacesFor(m_currency) == 0 ? 0 : 2;
}

// When the editor is gone or has no conversion to give, the amount passes through as it is.
// fromNative falls back in the same way, so the two stay each other's inverse.
Decimal UsageLineDialog::toNative(Decimal base) const
{
    if (!m_editor) return base;
    return m_editor->baseToNative(base, m_currency).value_or(base);
}

Decimal UsageLineDialog::fromNative(Decimal native) const
{
    if (!m_editor) return native;
    return m_editor->nativeToBase(native, m_currency).value_or(native);
}

QString UsageLineDialog::nativeFormat(Decimal value) const
{
    return fixedGrouped(value, moneyDecimals());
}

QString UsageLineDialog::nativeUnitText() const
{
    return m_unit->text();
}

QString UsageLineDialog::nativeTotalText() const
{
    return m_total->text();
}

QString UsageLineDialog::qtyText() const
{
    return m_qty->text();
}

QLineEdit *UsageLineDialog::active() const
{
    switch (m_keypad.field) {
    case UsageField::unit:
        return m_unit;
    case UsageField::total:
        return m_total;
    case UsageField::qty:
        break;
    }
    return m_qty;
}

// QLineEdit::setText moves the cursor, and cursorPositionChanged is what makes a field the
// keypad's target; the flag keeps a text set by code from switching the field. The earlier value
// is put back instead of false, so a nested call does not end the outer one's protection. setText
// does not emit textEdited, so the calculations are not started again either.
void UsageLineDialog::setText(QLineEdit *edit, const QString &text)
{
    const bool was = m_syncing;
    m_syncing = true;
    edit->setText(text);
    m_syncing = was;
}

// The way from the row to the fields, needed after the row or the currency has changed. The
// quantity is left out because it depends on no currency.
void UsageLineDialog::syncNativeControllers()
{
    setText(m_unit, nativeFormat(toNative(rowUnit(*m_row))));
    setText(m_total, nativeFormat(toNative(rowTotal(*m_row))));
}

// The way from the unit field back to the row. With 500 native to one base unit, a typed 1500 is
// stored as "3.00". Text that cannot be parsed counts as zero, and zero is stored as an empty
// text.
void UsageLineDialog::syncRowUnitFromNative()
{
    Decimal v = parseAmount(m_unit->text()).value_or(Decimal());
    v = fromNative(v);
    m_row->unitCost = v.isPositive() ? v.fixed(2) : QString();
}

// Expects the row's quantity to be up to date. The total comes from the unit price as typed and
// not from the stored cost, which is rounded to two places in the base currency, so that rounding
// does not show: 3 times 2.50 gives 7.50. The unit field itself is not rewritten, which would
// disturb the typing.
void UsageLineDialog::refreshTotal()
{
    syncRowUnitFromNative();
    const Decimal unit = parseAmount(m_unit->text()).value_or(Decimal());
    setText(m_total, nativeFormat(rowQty(*m_row) * unit));
    rebuild();
}

// Divides the typed total by the quantity: 10 over 4 gives a unit price of 2.50. With 10 over 3
// the unit becomes 3.33 and the total stays as typed, although 3 times 3.33 is 9.99. If either
// figure is not positive the unit price is left alone, which also avoids dividing by zero.
void UsageLineDialog::syncUnitFromTotal()
{
    const Decimal t = parseAmount(m_total->text()).value_or(Decimal());
    const Decimal q = rowQty(*m_row);
    if (t.isPositive() && q.isPositive()) {
        setText(m_unit, nativeFormat(t / q));
        syncRowUnitFromNative();
    }
    rebuild();
}

void UsageLineDialog::setActiveField(UsageField field)
{
    // Set before selectAll, which can move the cursor: the cursor handler then finds this field
    // active already and returns.
    m_keypad.field = field;
    m_keypad.fresh = true;
    m_keypad.decimals = field == UsageField::qty ? 4 : moneyDecimals();
    active()->selectAll();
    rebuild();
}

void UsageLineDialog::pressKey(const QString &key)
{
    if (!isEditable()) return;
    if (key == QStringLiteral("done")) {
        // An incomplete line simply stays open here; apply is the one that tells the user what is
        // missing.
        if (isValid()) done(QDialog::Accepted);
        return;
    }
    // Worked out again at each key, because changeEditorCurrency and the cursor handler change the
    // currency or the field without touching the decimals.
    m_keypad.decimals = m_keypad.field == UsageField::qty ? 4 : moneyDecimals();
    QLineEdit *edit = active();
    const QString next = m_keypad.apply(edit->text(), key);
    setText(edit, next);
    edit->setCursorPosition(int(next.size()));
    // Text set by code emits no textEdited, so the quantity has to reach the row here, before
    // refreshTotal multiplies by it.
    if (m_keypad.field == UsageField::qty) m_row->qty = next;
    // A total decides the unit price; a quantity or a unit price decides the total.
    if (m_keypad.field == UsageField::total)
        syncUnitFromTotal();
    else
        refreshTotal();
}

// Does by call what typing does through textEdited, as a text set by code does not emit that
// signal. The row must have the quantity before the total is worked out.
void UsageLineDialog::typeQty(const QString &text)
{
    setText(m_qty, text);
    m_row->qty = text;
    refreshTotal();
}

void UsageLineDialog::typeUnitPrice(const QString &text)
{
    setText(m_unit, text);
    refreshTotal();
}

void UsageLineDialog::typeTotal(const QString &text)
{
    setText(m_total, text);
    syncUnitFromTotal();
}

// Keeps the row's base cost and shows it in another currency: a stored 3.00 appears as 1,500.00 at
// 500 to one, if that currency has decimals. A blank code, the current one or a missing editor
// changes nothing.
QCoro::Task<> UsageLineDialog::changeEditorCurrency(QString code)
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || c == m_currency || !m_editor) co_return;
    // Saves the typed price while m_currency is still the old one; syncNativeControllers reads it
    // back from the row in the new currency.
    syncRowUnitFromNative();
    QPointer self(this);
    // The base currency needs no rate, so choosing it never waits.
    if (c != m_editor->baseCurrency()) {
        try {
            QCoro::Task<UsdFxRate> fetching = m_editor->fetchRate(c, false);
            co_await std::move(fetching);
        } catch (...) {
            // The dialog and the editor can each go away during the wait, so they are checked
            // apart. m_currency has not changed yet, so after a failure the old currency stays
            // selected.
            if (self && m_editor)
                m_editor->toast(QStringLiteral("FX rate is required for %1.").arg(c),
                                TilloraMessageType::warning);
            if (self) rebuild();
            co_return;
        }
        if (!self || !m_editor) co_return;
    }
    // Set before the fields are filled, because toNative and moneyDecimals both read it.
    m_currency = c;
    syncNativeControllers();
    m_keypad.fresh = true;
    rebuild();
}

void UsageLineDialog::apply()
{
    if (isValid()) {
        done(QDialog::Accepted);
        return;
    }
    if (m_editor)
        m_editor->toast(m_editor->options().requiresServiceItem
                            ? QStringLiteral("Select product, service, qty and unit cost.")
                            : QStringLiteral("Select product, qty and unit cost."),
                        TilloraMessageType::warning);
    rebuild();
}

// The close, cancel and apply buttons and the keypad's "done" all end here, so the unit price
// reaches the row whatever the result. The row already carries the other edits by then; the result
// only tells the caller how the dialog was closed.
void UsageLineDialog::done(int result)
{
    syncRowUnitFromNative();
    TilloraDialogShell::done(result);
}

// Creates each widget once and connects it. Texts, colours and enabled states that depend on the
// row are left to rebuild, so a member that rebuild uses has to be set here.
void UsageLineDialog::build()
{
    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *scroll = new TilloraFitScrollArea(content, card());
    outer->addWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    const module_kit::KitColor muted = module_kit::muted;

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    // One line: a long name is cut with an ellipsis, whole in the tool tip.
    m_title = tilloraText(QString(), 16, 600, false, content);
    m_title->setMaxLines(1);
    // Ignored keeps the name's full length out of the layout's width, so a long name cannot widen
    // the card.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle = services_ui::label(QString(), 12, 400, muted, content);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { done(QDialog::Rejected); },
        content);
    close->setObjectName(QStringLiteral("usageLineClose"));
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    column->addWidget(services_ui::label(QStringLiteral("Currency"), 12, 500, muted, content));
    m_currencyRow = new QWidget(content);
    auto *currencies = new QHBoxLayout(m_currencyRow);
    currencies->setContentsMargins(0, 0, 0, 0);
    currencies->setSpacing(4);
    for (const QString &code : m_currencies) {
        auto *segment = new QPushButton(code, m_currencyRow);
        segment->setObjectName(QStringLiteral("usageLineCurrency_") + code);
        segment->setFixedHeight(38);
        // Up to four currencies share the width evenly. More get a fixed width in a strip that
        // scrolls sideways: five take 5 x 82 plus four gaps of 4, which is 426 px.
        if (m_currencies.size() > 4) segment->setFixedWidth(82);
        // The coroutine is started and not awaited: a QCoro task runs on after its Task object is
        // dropped, which is why changeEditorCurrency checks the dialog after its wait.
        connect(segment, &QPushButton::clicked, this, [this, code] {
            if (isEditable()) changeEditorCurrency(code);
        });
        currencies->addWidget(segment, m_currencies.size() > 4 ? 0 : 1);
    }
    if (m_currencies.size() > 4) {
        currencies->addStretch(1);
        auto *sideways = new QScrollArea(content);
        sideways->setFrameShape(QFrame::NoFrame);
        sideways->setWidget(m_currencyRow);
        sideways->setWidgetResizable(true);
        sideways->setFixedHeight(50);
        column->addWidget(sideways);
    } else {
        column->addWidget(m_currencyRow);
    }

    // A bordered box: the icon, the caption over the value, and a chevron at the right.
    const auto picker = [content](const QString &name, const QString &icon, const QString &caption,
                                  PickerParts &parts) {
        auto *button = new QPushButton(content);
        button->setObjectName(name);
        button->setMinimumHeight(46);
        button->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(12, 4, 10, 4);
        row->setSpacing(10);
        // The parts are handed back so that rebuild can recolour them when the choice is missing
        // or made.
        parts.button = button;
        parts.icon = icon;
        parts.glyph = module_kit::glyph(icon, {}, 20, button);
        row->addWidget(parts.glyph, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        parts.caption = services_ui::label(caption, 11, 500, {}, button);
        texts->addWidget(parts.caption);
        parts.value = tilloraText(QString(), 14, 600, false, button);
        parts.value->setObjectName(name + QStringLiteral("Value"));
        parts.value->setMaxLines(1);
        parts.value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(parts.value);
        row->addLayout(texts, 1);
        parts.chevron = module_kit::glyph(QStringLiteral("chevron_right"), {}, 20, button);
        row->addWidget(parts.chevron, 0, Qt::AlignVCenter);
        // The labels and icons lie on top of the button; without this they could take the click
        // meant for it.
        for (QWidget *child : button->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        return button;
    };
    picker(QStringLiteral("usageLineProduct"), QStringLiteral("inventory"),
           QStringLiteral("Product"), m_productPicker);
    m_productButton = m_productPicker.button;
    connect(m_productButton, &QPushButton::clicked, this, [this] {
        if (!isEditable() || !m_editor) return;
        QPointer self(this);
        // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
        // into the coroutine's frame, whereas captures would belong to the lambda object, which is
        // gone once the click handler returns.
        auto task = [](QPointer<UsageLineDialog> dialog, QPointer<ServicesTabExpenseNew> editor,
                       std::shared_ptr<UsageRow> row) -> QCoro::Task<> {
            QCoro::Task<> picking = editor->pickProductIntoRow(row, false);
            co_await std::move(picking);
            // The row is shared and outlives the dialog if need be, but the fields do not, so they
            // are filled again only while the dialog exists.
            if (!dialog) co_return;
            dialog->syncNativeControllers();
            dialog->rebuild();
        };
        task(self, m_editor, m_row);
    });
    column->addWidget(m_productButton);
    // Without this option there is no service button, so rebuild tests m_serviceButton before it
    // dresses the picker.
    if (m_editor && m_editor->options().requiresServiceItem) {
        picker(QStringLiteral("usageLineService"), QStringLiteral("build_circle"),
               QStringLiteral("Service Used"), m_servicePicker);
        m_serviceButton = m_servicePicker.button;
        connect(m_serviceButton, &QPushButton::clicked, this, [this] {
            if (!isEditable() || !m_editor) return;
            QPointer self(this);
            auto task = [](QPointer<UsageLineDialog> dialog, QPointer<ServicesTabExpenseNew> editor,
                           std::shared_ptr<UsageRow> row) -> QCoro::Task<> {
                QCoro::Task<> picking = editor->pickServiceIntoRow(row);
                co_await std::move(picking);
                if (!dialog) co_return;
                dialog->syncNativeControllers();
                dialog->rebuild();
            };
            task(self, m_editor, m_row);
        });
        column->addWidget(m_serviceButton);
    }

    // The three amounts: side by side, or stacked in a narrow window.
    auto *amounts = new QWidget(content);
    // Takes the direction from the window as it is now; the connection below only hears of later
    // changes.
    auto *amountRow = new QBoxLayout(amountDirection(hostSize()), amounts);
    m_amountRow = amountRow;
    connect(this, &TilloraDialogShell::hostResized, this,
            [this](const QSize &size) { m_amountRow->setDirection(amountDirection(size)); });
    amountRow->setContentsMargins(0, 0, 0, 0);
    amountRow->setSpacing(8);
    const auto numberField = [this, amounts, amountRow,
                              muted](QLabel *&caption, const QString &name, UsageField field) {
        auto *box = new QWidget(amounts);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        caption = services_ui::label(QString(), 12, 500, muted, box);
        v->addWidget(caption);
        auto *edit = new QLineEdit(box);
        edit->setObjectName(name);
        edit->setMinimumHeight(38);
        // Lets through digits, dots and commas in any order, and an empty text. It does not ensure
        // a number, so the readers of the money fields count what cannot be parsed as zero.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), edit));
        if (field != UsageField::qty) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Clicking into a field or moving its cursor makes it the keypad's target. The test for
        // the same field keeps ordinary typing from causing a rebuild at each cursor step.
        connect(edit, &QLineEdit::cursorPositionChanged, this, [this, field] {
            if (m_syncing || !isEditable() || m_keypad.field == field) return;
            m_keypad.field = field;
            m_keypad.fresh = true;
            rebuild();
        });
        v->addWidget(edit);
        amountRow->addWidget(box, 1);
        return edit;
    };
    m_qty = numberField(m_qtyLabel, QStringLiteral("usageLineQty"), UsageField::qty);
    m_unit = numberField(m_unitLabel, QStringLiteral("usageLineUnitPrice"), UsageField::unit);
    m_total = numberField(m_totalLabel, QStringLiteral("usageLineTotal"), UsageField::total);
    // Filled straight from the row, as a quantity is not converted; the constructor fills the two
    // money fields afterwards.
    m_qty->setText(m_row->qty);
    // textEdited fires for the user's typing only, so the fields can set each other's text without
    // calling each other in a loop.
    connect(m_qty, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_row->qty = text;
        refreshTotal();
    });
    connect(m_unit, &QLineEdit::textEdited, this, [this] { refreshTotal(); });
    connect(m_total, &QLineEdit::textEdited, this, [this] { syncUnitFromTotal(); });
    column->addWidget(amounts);

    m_keypadBox = new QWidget(content);
    auto *keypad = new QVBoxLayout(m_keypadBox);
    keypad->setContentsMargins(0, 0, 0, 0);
    keypad->setSpacing(8);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(4);
    // rebuild marks the active button by position, so this order must match its own list of
    // fields.
    const QList<std::pair<QString, UsageField>> fields{
        {QStringLiteral("Qty"), UsageField::qty},
        {QStringLiteral("Unit"), UsageField::unit},
        {QStringLiteral("Total"), UsageField::total}};
    for (const auto &[label, field] : fields) {
        auto *segment = new QPushButton(label, m_keypadBox);
        segment->setObjectName(QStringLiteral("usageLineField_") + label);
        segment->setFixedHeight(36);
        const UsageField f = field;
        connect(segment, &QPushButton::clicked, this, [this, f] {
            if (isEditable()) setActiveField(f);
        });
        m_fieldButtons << segment;
        fieldRow->addWidget(segment, 1);
    }
    keypad->addLayout(fieldRow);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // Four keys to a row, read from left to right: "clear" has index 7 and lands in row 1, column
    // 3, counted from 0. The text is also what pressKey receives and the end of the button's
    // object name, so changing it affects all three.
    const QStringList keys{"7", "8", "9", "back", "4", "5",  "6", "clear",
                           "1", "2", "3", "+1",   "0", "00", ".", "done"};
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        QString text = key;
        QString icon;
        if (key == QStringLiteral("back")) icon = QStringLiteral("backspace");
        if (key == QStringLiteral("clear")) text = QStringLiteral("C");
        if (key == QStringLiteral("done")) icon = QStringLiteral("check");
        auto *button = new QPushButton(icon.isEmpty() ? text : QString(), m_keypadBox);
        if (!icon.isEmpty()) {
            // An icon has its colour drawn in and does not follow the style sheet, so it is
            // painted again when the theme changes.
            const auto paintIcon = [button, icon] {
                button->setIcon(
                    TilloraIcons::icon(icon, OperationsThemeColors::operationsText(), 22));
            };
            paintIcon();
            followTheme(button, paintIcon);
            button->setIconSize(QSize(22, 22));
        }
        button->setObjectName(QStringLiteral("usageLineKey_") + key);
        button->setMinimumHeight(46);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        module_kit::themedSheet(button, [clear = key == QStringLiteral("clear")] {
            return QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px;"
                                  " font-size: 16px; font-weight: 600; %2 }"
                                  "QPushButton:disabled { color: %3; }")
                .arg(OperationsThemeColors::operationsBorder().name(QColor::HexArgb),
                     clear ? QStringLiteral("color: %1;").arg(theme_role::danger().name())
                           : QString(),
                     OperationsThemeColors::operationsBorder().name());
        });
        // Kept so that rebuild can switch the point off when the active field takes no decimals.
        if (key == QStringLiteral(".")) m_pointKey = button;
        connect(button, &QPushButton::clicked, this, [this, key] { pressKey(key); });
        grid->addWidget(button, i / 4, i % 4);
    }
    keypad->addLayout(grid);
    column->addWidget(m_keypadBox);

    TilloraTextField::Options noteOptions;
    noteOptions.label = QStringLiteral("Note");
    noteOptions.maxLines = 3;
    m_note = new TilloraTextField(noteOptions, content);
    m_note->setObjectName(QStringLiteral("usageLineNote"));
    m_note->setText(m_row->note);
    // The note goes to the row at once and the editor's products are refreshed; no figure here
    // depends on it, so a rebuild is not needed.
    connect(m_note, &TilloraTextField::changed, this, [this](const QString &text) {
        m_row->note = text;
        if (m_editor) m_editor->refreshProducts();
    });
    column->addWidget(m_note);

    auto *figures = services_ui::box(QStringLiteral("usageLineFigures"), 8, module_kit::tableHeader,
                                     {}, content);
    auto *figureRow = new QHBoxLayout(figures);
    figureRow->setContentsMargins(12, 8, 12, 8);
    const auto figure = [figures, muted](const QString &caption, QLabel *&value,
                                         const module_kit::KitColor &colour) {
        auto *box = new QWidget(figures);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(services_ui::label(caption, 12, 400, muted, box));
        value = services_ui::label(QString(), 14, 600, colour, box);
        v->addWidget(value);
        return box;
    };
    // Shows the row's total in base money, whichever currency the fields are in.
    figureRow->addWidget(figure(QStringLiteral("Registered"), m_registered, {}), 1);
    auto *divider = new QFrame(figures);
    divider->setFixedWidth(1);
    module_kit::themedSheet(divider, [] {
        return QStringLiteral("background: %1;")
            .arg(OperationsThemeColors::operationsBorder().name(QColor::HexArgb));
    });
    figureRow->addWidget(divider);
    QLabel *discount = nullptr;
    figureRow->addWidget(figure(QStringLiteral("Discount"), discount, muted), 1);
    discount->setText(m_editor ? m_editor->baseMoneyText(Decimal()) : QString());
    m_registered->setObjectName(QStringLiteral("usageLineRegistered"));
    column->addWidget(figures);

    m_notice = services_ui::label(QString(), 12, 400, theme_role::danger, content);
    m_notice->setObjectName(QStringLiteral("usageLineNotice"));
    m_notice->setWordWrap(true);
    column->addWidget(m_notice);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new TilloraButton(
        m_addMode ? QStringLiteral("Cancel") : QStringLiteral("Close"),
        [this] { done(QDialog::Rejected); }, TilloraButtonVariant::outline, QStringLiteral("close"),
        content);
    cancel->setObjectName(QStringLiteral("usageLineCancel"));
    cancel->setButtonHeight(42);
    buttons->addWidget(cancel);
    // Adding and editing differ only in the wording and the icon; both go through apply, since the
    // row is the same shared object.
    auto *ok = new TilloraButton(
        m_addMode ? QStringLiteral("Add") : QStringLiteral("Apply"), [this] { apply(); },
        TilloraButtonVariant::primary, m_addMode ? QStringLiteral("add") : QStringLiteral("check"),
        content);
    ok->setObjectName(QStringLiteral("usageLineApply"));
    ok->setButtonHeight(42);
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

// May be called after any change and from any input handler, as it writes neither the row nor the
// three amounts. Every method that changes the row's figures, the currency or the active field
// ends here, or the marks and the notice would lag behind.
void UsageLineDialog::rebuild()
{
    const bool editable = isEditable();
    const QString name =
        m_row->product ? m_row->product->value(QStringLiteral("name")).toString() : QString();
    const QString title = m_row->product ? name : QStringLiteral("Product Usage Line");
    m_title->setPlainText(title);
    m_title->setToolTip(title);
    const QString unit = unitLabel(m_row->product);
    QStringList sub;
    const QString sku =
        m_row->product ? m_row->product->value(QStringLiteral("sku")).toString().trimmed() : "";
    // An SKU of "A-12" sold by "kg" gives "A-12  |  kg"; without an SKU the unit stands alone.
    if (!sku.isEmpty()) sub << sku;
    sub << unit;
    m_subtitle->setText(sub.join(QStringLiteral("  |  ")));

    // The code on the button is compared with m_currency, which changeEditorCurrency stores
    // trimmed and in upper case, so the codes given to the dialog need that form to be marked.
    // `selected` is a copy, hence a new sheet at each rebuild.
    for (QPushButton *segment : m_currencyRow->findChildren<QPushButton *>()) {
        module_kit::themedSheet(
            segment, [selected = segment->text() == m_currency] { return segmentStyle(selected); });
        segment->setEnabled(editable);
    }
    // Icon, value and border in red while the choice is missing.
    const auto pickerStyle = [muted = OperationsThemeColors::operationsMuted()](
                                 PickerParts &parts, const QString &value, bool missing) {
        module_kit::themedSheet(parts.button, [missing] {
            return QStringLiteral("QPushButton { border-radius: 8px; border: 1px solid %1; }")
                .arg(missing ? theme_role::danger().name()
                             : OperationsThemeColors::operationsBorder().name(QColor::HexArgb));
        });
        // Pixmaps carry their colour, so they are drawn anew for a changed state or theme.
        parts.glyph->setPixmap(
            TilloraIcons::pixmap(parts.icon, missing ? theme_role::danger() : muted, 20));
        parts.chevron->setPixmap(TilloraIcons::pixmap(QStringLiteral("chevron_right"), muted, 20));
        module_kit::dressLabel(parts.caption, 11, 500, module_kit::muted);
        parts.value->setColorRole(missing ? TilloraLabel::fixed(theme_role::danger())
                                          : TilloraLabel::onSurface());
        parts.value->setPlainText(value);
        parts.value->setToolTip(value);
    };
    pickerStyle(m_productPicker, m_row->product ? name : QStringLiteral("Select product"),
                !m_row->product);
    if (m_serviceButton)
        pickerStyle(m_servicePicker,
                    m_row->service ? m_row->service->value(QStringLiteral("name")).toString()
                                   : QStringLiteral("Select service"),
                    !m_row->service);

    // A product counted in "kg" gives "Qty (kg)"; the plain "Unit" adds nothing and is left off.
    m_qtyLabel->setText(unit == QStringLiteral("Unit") ? QStringLiteral("Qty")
                                                       : QStringLiteral("Qty (%1)").arg(unit));
    m_unitLabel->setText(QStringLiteral("Unit Price ") + m_currency);
    m_totalLabel->setText(QStringLiteral("Total ") + m_currency);
    for (QLineEdit *edit : {m_qty, m_unit, m_total})
        edit->setReadOnly(!editable);
    // The field the keypad writes into shows a touch icon.
    const QIcon touch =
        TilloraIcons::icon(QStringLiteral("touch_app"), ThemeController::palette().primary, 16);
    for (const auto &[edit, field] :
         {std::pair{m_qty, UsageField::qty}, std::pair{m_unit, UsageField::unit},
          std::pair{m_total, UsageField::total}}) {
        // The old mark goes first, or each rebuild would add one more icon to the field. Deleting
        // a QAction also takes it off its widget.
        if (QAction *mark = edit->findChild<QAction *>(QStringLiteral("usageLineActiveMark")))
            delete mark;
        if (editable && field == m_keypad.field) {
            QAction *mark = edit->addAction(touch, QLineEdit::LeadingPosition);
            mark->setObjectName(QStringLiteral("usageLineActiveMark"));
        }
    }

    m_keypadBox->setVisible(editable);
    // In the order in which build adds the buttons, as the index links the two.
    const UsageField fields[] = {UsageField::qty, UsageField::unit, UsageField::total};
    for (int i = 0; i < m_fieldButtons.size(); ++i)
        module_kit::themedSheet(m_fieldButtons.at(i), [selected = fields[i] == m_keypad.field] {
            return segmentStyle(selected);
        });
    // A quantity takes four decimals in any currency, so the point is off only for a unit price or
    // total in a currency without decimals.
    const int decimals = m_keypad.field == UsageField::qty ? 4 : moneyDecimals();
    m_pointKey->setEnabled(decimals != 0);
    m_note->setReadOnly(!editable);

    if (m_editor) m_registered->setText(m_editor->baseMoneyText(rowTotal(*m_row)));
    const bool valid = isValid();
    m_notice->setVisible(!valid);
    m_notice->setText(
        m_editor && m_editor->options().requiresServiceItem
            ? QStringLiteral("Enter a valid product, service, quantity and unit price.")
            : QStringLiteral("Enter a valid product, quantity and unit price."));
    // Comes last, so the editor's products are refreshed from the row as this dialog now shows it.
    if (m_editor) m_editor->refreshProducts();
}

} // namespace mirvanto
