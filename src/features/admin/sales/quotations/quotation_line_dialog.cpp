/*
 * Edits one quotation line on a private copy and hands the result back without putting it into the
 * editor's lines. The constructor fills the inputs; after that a change of quantity or price
 * recomputes the total, and a change of total recomputes the price, with m_syncing keeping the two
 * from answering each other. changeCurrency() carries the price over through the base currency and
 * may wait for a rate. apply() checks the inputs and stores the new line in m_result before
 * closing, and showQuotationLineDialog() waits for that close and passes the line on.
 */
#include "features/admin/sales/quotations/quotation_line_dialog.h"

#include "core/theme/app_text_styles.h"
#include "features/admin/sales/quotations/quotation_editor_screen.h"
#include "features/admin/sales/quotations/quotation_palette.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_amount_input_formatter.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/document_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace mirvanto {

// The editor must not be null, because the constructor reads its state directly. The line is taken
// by value, so cancelling leaves the caller's line as it was.
QuotationLineDialog::QuotationLineDialog(QuotationEditorScreen *editor, QuotationLine line,
                                         bool addMode)
    : TilloraDialogShell(editor)
    , m_editor(editor)
    , m_line(std::move(line))
    , m_addMode(addMode)
{
    setObjectName(QStringLiteral("quotationLineDialog"));
    setCardRadius(16);
    setFillWidth(true);
    setMaximumCardSize([](const QSize &window) {
        return QSize(qMin(560, window.width() - 48), int(window.height() * 0.9));
    });
    const QuotationEditorState &s = m_editor->state();
    // m_currency is kept trimmed and in upper case, because it is compared directly with
    // normalized codes later on. A line without a currency starts in the base currency.
    m_currency = m_line.currency.trimmed().toUpper();
    if (m_currency.isEmpty()) m_currency = s.normalizeCurrency(s.baseCurrency);

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    TilloraTextStyle titleStyle = AppTextStyles::title();
    titleStyle.weight = 700;
    auto *title =
        new TilloraLabel(addMode ? QStringLiteral("Add Item") : QStringLiteral("Edit Item"),
                         titleStyle, TilloraLabel::onSurface(), card());
    title->setAlignment(Qt::AlignCenter);
    // The space on the left offsets the close button on the right, so that the centred title sits
    // close to the middle of the card.
    header->addSpacing(32);
    header->addWidget(title, 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    close->setObjectName(QStringLiteral("quotationLineClose"));
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new TilloraDivider(Qt::Horizontal, 0, card()));

    auto *item = new QWidget(card());
    item->setObjectName(QStringLiteral("quotationLineItemCard"));
    module_kit::themedSheet(item, [] {
        // Alpha 20 of 255 gives a tint of about 8 percent. The colour is written with its alpha
        // first, a form Qt style sheets accept, and the selector by object name keeps the
        // background off the child widgets.
        const QColor primary = DocumentTheme::current().primary;
        return QStringLiteral("#quotationLineItemCard { background: %1; border-radius: 10px; }")
            .arg(QColor(primary.red(), primary.green(), primary.blue(), 20).name(QColor::HexArgb));
    });
    auto *itemRow = new QHBoxLayout(item);
    itemRow->setContentsMargins(12, 10, 12, 10);
    itemRow->addWidget(new TilloraIcon(m_line.isProduct() ? QStringLiteral("inventory_2")
                                                          : QStringLiteral("home_repair_service"),
                                       22, false, item));
    auto *itemText = new QVBoxLayout;
    TilloraTextStyle nameStyle = AppTextStyles::body();
    nameStyle.weight = 700;
    auto *name = new TilloraLabel(m_line.name, nameStyle, TilloraLabel::onSurface(), item);
    itemText->addWidget(name);
    QString kind = m_line.isProduct() ? QStringLiteral("Product") : QStringLiteral("Manual");
    if (!m_line.sku.trimmed().isEmpty()) kind += QStringLiteral("  |  ") + m_line.sku.trimmed();
    itemText->addWidget(
        new TilloraLabel(kind, AppTextStyles::caption(), TilloraLabel::onSurfaceVariant(), item));
    itemRow->addLayout(itemText, 1);
    column->addWidget(item);

    auto *metrics = new QHBoxLayout;
    // Builds one figure box and stores its label in the member passed as value, which refresh()
    // writes to later. The colour comes as a function rather than a value, so it is read whenever
    // the style sheet text is built.
    const auto metric = [this, metrics](const QString &label, QLabel *&value, const QString &name,
                                        QColor (*color)()) {
        auto *box = new QWidget(card());
        box->setObjectName(name + QStringLiteral("Box"));
        module_kit::themedSheet(box, [name] {
            const QColor shade = quotation_palette::kShade;
            return QStringLiteral(
                       "#%1Box { background: rgba(%2,%3,%4,0.04); border-radius: 10px; }")
                .arg(name)
                .arg(shade.red())
                .arg(shade.green())
                .arg(shade.blue());
        });
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(12, 8, 12, 8);
        v->addWidget(new TilloraLabel(label, AppTextStyles::caption(),
                                      TilloraLabel::onSurfaceVariant(), box));
        value = new QLabel(box);
        value->setObjectName(name);
        module_kit::themedSheet(value, [color] {
            return QStringLiteral("font-weight: 700; font-size: 16px; color: %1;")
                .arg(color().name());
        });
        v->addWidget(value);
        metrics->addWidget(box, 1);
    };
    metric(QStringLiteral("Line Total"), m_lineTotal, QStringLiteral("quotationLineTotal"),
           [] { return DocumentTheme::current().text; });
    metric(QStringLiteral("Base Total"), m_baseTotal, QStringLiteral("quotationLineBaseTotal"),
           [] { return DocumentTheme::current().primary; });
    column->addLayout(metrics);
    m_fx = new QLabel(card());
    m_fx->setObjectName(QStringLiteral("quotationLineFx"));
    column->addWidget(m_fx);

    auto *inputs = new QWidget(card());
    auto *grid = new QGridLayout(inputs);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    auto *currencyColumn = new QVBoxLayout;
    currencyColumn->setSpacing(4);
    currencyColumn->addWidget(new TilloraLabel(QStringLiteral("Currency"), AppTextStyles::caption(),
                                               TilloraLabel::onSurfaceVariant(), inputs));
    m_currencyBox = new QComboBox(inputs);
    m_currencyBox->setObjectName(QStringLiteral("quotationLineCurrency"));
    m_currencyBox->setMinimumHeight(40);
    currencyColumn->addWidget(m_currencyBox);
    auto *currencyBox = new QWidget(inputs);
    currencyBox->setLayout(currencyColumn);
    currencyColumn->setContentsMargins(0, 0, 0, 0);

    // One options object is reused for all four fields, changed just before each is built. The
    // hint is set last because it would otherwise carry over to the fields before the note.
    TilloraTextField::Options o;
    o.label = QStringLiteral("Qty");
    m_qty = new TilloraTextField(o, inputs);
    m_qty->setObjectName(QStringLiteral("quotationLineQty"));
    o.label = QStringLiteral("Unit Price ") + s.currencyLabel(m_currency);
    m_price = new TilloraTextField(o, inputs);
    m_price->setObjectName(QStringLiteral("quotationLinePrice"));
    o.label = QStringLiteral("Total ") + s.currencyLabel(m_currency);
    m_total = new TilloraTextField(o, inputs);
    m_total->setObjectName(QStringLiteral("quotationLineTotalInput"));
    o.label = QStringLiteral("Line Note");
    o.hint = QStringLiteral("Optional");
    m_note = new TilloraTextField(o, inputs);
    m_note->setObjectName(QStringLiteral("quotationLineNote"));
    // Takes the card's 20 pixel side margins off its width. A host 468 wide leaves 380 and pairs
    // the fields in two columns; at 467 they stack in five rows. The choice is made once, when the
    // dialog is built.
    const bool two = qMin(560, hostSize().width() - 48) - 40 >= 380;
    grid->addWidget(currencyBox, 0, 0);
    grid->addWidget(m_qty, two ? 0 : 1, two ? 1 : 0);
    grid->addWidget(m_price, two ? 1 : 2, 0);
    grid->addWidget(m_total, two ? 1 : 3, two ? 1 : 0);
    grid->addWidget(m_note, two ? 2 : 4, 0, 1, two ? 2 : 1);
    column->addWidget(inputs);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline, QString(),
        card());
    cancel->setObjectName(QStringLiteral("quotationLineCancel"));
    cancel->setVariant(TilloraButtonVariant::outline);
    buttons->addWidget(cancel);
    m_apply = new TilloraButton(
        addMode ? QStringLiteral("Add") : QStringLiteral("Apply"), [this] { apply(); },
        TilloraButtonVariant::primary, QStringLiteral("check"), card());
    m_apply->setObjectName(QStringLiteral("quotationLineApply"));
    m_apply->setExpanded(true);
    buttons->addWidget(m_apply, 1);
    column->addLayout(buttons);

    // The fields are filled before the formatters and change handlers are attached, so the stored
    // price and total appear as they are and neither is recomputed from the other on opening.
    m_syncing = true;
    // A quantity that is zero or negative opens as 1.
    m_qty->setText(QuotationEditorState::qtyText(
        m_line.quantity.isPositive() ? m_line.quantity : Decimal::fromInt(1)));
    m_price->setText(moneyInput(m_line.unitPrice, m_currency));
    m_total->setText(moneyInput(m_line.total(), m_currency));
    m_note->setText(m_line.note);
    m_syncing = false;
    attachFormatters();
    connect(m_qty, &TilloraTextField::changed, this, [this] {
        if (!m_syncing) syncTotal();
    });
    connect(m_price, &TilloraTextField::changed, this, [this] {
        if (!m_syncing) syncTotal();
    });
    connect(m_total, &TilloraTextField::changed, this, [this] {
        if (!m_syncing) syncPrice();
    });
    connect(m_total, &TilloraTextField::submitted, this, [this] { apply(); });
    // activated fires only for a choice by the user, not when fillCurrencies() sets the index in
    // code. The item data holds the bare code, while the visible text may also carry the symbol.
    connect(m_currencyBox, &QComboBox::activated, this,
            [this](int index) { changeCurrency(m_currencyBox->itemData(index).toString()); });
    fillCurrencies();
    refresh();
}

void QuotationLineDialog::attachFormatters()
{
    // The quantity takes the three decimals a line keeps, so nothing typed is rounded away on
    // Apply. The unit price and the total follow the dialog's currency as it changes: in the
    // base currency an edit with more decimals than it has is refused and the rest is kept as
    // typed; in another currency the whole part is grouped and the decimals cut to its own. A
    // currency without decimals refuses a digit after the point: grouping would take "12.5" for
    // 125.
    if (auto *e = qobject_cast<QLineEdit *>(m_qty->editor()))
        TilloraAmountInputFormatter(TilloraAmountInputFormatter::Kind::groupedDecimal, 3).attach(e);
    for (TilloraTextField *f : {m_price, m_total}) {
        if (auto *e = qobject_cast<QLineEdit *>(f->editor()))
            TilloraAmountInputFormatter::attach(e, [this] { return amountFormatter(); });
    }
}

// Reads m_currency at the moment of the call, so the rules follow a currency change without
// attaching anything again. A base currency with two decimals gets the money check with 2, another
// currency with two decimals gets grouping with 2, and a currency without decimals always gets the
// money check.
TilloraAmountInputFormatter QuotationLineDialog::amountFormatter() const
{
    using Kind = TilloraAmountInputFormatter::Kind;
    if (!m_editor) return TilloraAmountInputFormatter(Kind::groupedDecimal, 2);
    const QuotationEditorState &s = m_editor->state();
    // The same limits of 0 to 4 apply in moneyInput(), so the text the dialog writes has as many
    // decimals as the formatter allows.
    const int decimals = qBound(0, s.currencyDecimals(m_currency), 4);
    const bool base = m_currency == s.normalizeCurrency(s.baseCurrency);
    return TilloraAmountInputFormatter(
        base || decimals == 0 ? Kind::moneyCheck : Kind::groupedDecimal, decimals);
}

// Text that cannot be read as an amount counts as a default Decimal, here and in price() and
// total(). It is not positive, so apply() refuses it and syncPrice() does not divide by it.
Decimal QuotationLineDialog::qty() const
{
    return sales_amounts::typed(m_qty->text()).value_or(Decimal());
}

Decimal QuotationLineDialog::price() const
{
    return sales_amounts::typed(m_price->text()).value_or(Decimal());
}

Decimal QuotationLineDialog::total() const
{
    return sales_amounts::typed(m_total->text()).value_or(Decimal());
}

QString QuotationLineDialog::moneyInput(Decimal amount, const QString &code) const
{
    const int decimals = m_editor ? qBound(0, m_editor->state().currencyDecimals(code), 4) : 2;
    return amount.groupedFixed(decimals);
}

// Writes a field without setting off its change handler. Without the flag, typing a total of 10
// for 3 pieces would set the price to 3.33, and that change would overwrite the typed 10 with
// 9.99.
void QuotationLineDialog::setText(TilloraTextField *field, const QString &text)
{
    m_syncing = true;
    field->setText(text);
    m_syncing = false;
}

// Goes by the quantity and price as they stand in the inputs. changeCurrency() also calls it,
// because a price set through setText() does not update the total by itself.
void QuotationLineDialog::syncTotal()
{
    setText(m_total, moneyInput(sales_amounts::times(qty(), price()), m_currency));
    refresh();
}

// Quantity 4 and total 20 give a price of 5. Without a positive quantity there is nothing to
// divide by, so the price stays and only the figures are refreshed. The typed total is left alone,
// while the Line Total above shows quantity times the rounded price.
void QuotationLineDialog::syncPrice()
{
    const Decimal q = qty();
    if (q.isPositive()) {
        setText(m_price,
                moneyInput((total() / q).rounded(sales_amounts::kFigureDecimals), m_currency));
    }
    refresh();
}

// Collects the codes in a fixed order: enabled currencies, those already used on lines, the base,
// then the dialog's own. Each is trimmed and upper-cased before the duplicate test. Adding
// m_currency keeps a line's currency selectable even when it is no longer enabled.
void QuotationLineDialog::fillCurrencies()
{
    if (!m_editor) return;
    const QuotationEditorState &s = m_editor->state();
    QStringList codes;
    const auto add = [&codes](const QString &code) {
        const QString c = code.trimmed().toUpper();
        if (!c.isEmpty() && !codes.contains(c)) codes << c;
    };
    for (const QString &c : s.enabledCurrencies)
        add(c);
    for (const QString &c : s.lineCurrencies())
        add(c);
    add(s.baseCurrency);
    add(m_currency);
    // Clearing and refilling the box moves its current index, so its signals are held back until
    // the method ends.
    const QSignalBlocker block(m_currencyBox);
    m_currencyBox->clear();
    for (const QString &c : codes) {
        const QString symbol = s.currencySymbol(c).trimmed();
        m_currencyBox->addItem(symbol.isEmpty() || symbol == c ? c : c + QLatin1Char(' ') + symbol,
                               c);
    }
    // m_currency was added above and is normally found; the base is the fallback for a blank code,
    // which the list leaves out.
    int index = codes.indexOf(m_currency);
    if (index < 0) index = codes.indexOf(s.normalizeCurrency(s.baseCurrency));
    m_currencyBox->setCurrentIndex(index);
}

QString QuotationLineDialog::lineTotalText() const
{
    return m_editor ? m_editor->state().money(sales_amounts::times(qty(), price()), m_currency)
                    : QString();
}

// An amount in the base currency is shown as it is; another is converted with its rate, given in
// units per one base unit, so 17,000 at a rate of 8,500 shows as 2. Without a positive rate the
// default Decimal is shown.
QString QuotationLineDialog::baseTotalText() const
{
    if (!m_editor) return {};
    const QuotationEditorState &s = m_editor->state();
    const QString base = s.normalizeCurrency(s.baseCurrency);
    const Decimal amount = sales_amounts::times(qty(), price());
    Decimal inBase;
    if (m_currency == base) {
        inBase = amount;
    } else if (const auto rate = s.fxRateForCurrency(m_currency); rate && rate->isPositive()) {
        inBase = sales_amounts::toBase(amount, *rate).value_or(Decimal());
    }
    return s.money(inBase, base);
}

// A known rate wins over the loading text, so "Loading..." appears only while a request runs and
// there is no usable rate yet.
QString QuotationLineDialog::fxText() const
{
    if (!m_editor) return {};
    const QuotationEditorState &s = m_editor->state();
    if (m_currency == s.normalizeCurrency(s.baseCurrency))
        return QStringLiteral("FX: Base currency");
    const auto rate = s.fxRateForCurrency(m_currency);
    if (rate && rate->isPositive()) return QStringLiteral("FX: ") + s.rateSentence(m_currency);
    return m_fxLoading ? QStringLiteral("FX: Loading...") : QStringLiteral("FX: Not available");
}

// Updates the figures and labels but never the text in the inputs, so it can run on each keystroke
// without disturbing what is being typed.
void QuotationLineDialog::refresh()
{
    if (!m_editor) return;
    const QuotationEditorState &s = m_editor->state();
    m_lineTotal->setText(lineTotalText());
    m_baseTotal->setText(baseTotalText());
    m_fx->setText(fxText());
    m_price->setLabel(QStringLiteral("Unit Price ") + s.currencyLabel(m_currency));
    m_total->setLabel(QStringLiteral("Total ") + s.currencyLabel(m_currency));
}

// Keeps the price's worth the same by going through the base currency: 17,000 at a rate of 8,500
// is 2 in the base, and 8 in a currency with a rate of 4. The code is taken by value because it
// must outlive the caller's temporary string if the coroutine waits.
QCoro::Task<> QuotationLineDialog::changeCurrency(QString code)
{
    if (!m_editor || !isOpen()) co_return;
    QPointer<QuotationLineDialog> self(this);
    QPointer<QuotationEditorScreen> editor = m_editor;
    const QString base = editor->state().normalizeCurrency(editor->state().baseCurrency);
    // The old currency, rate and price are read before m_currency changes and before any wait,
    // since the conversion needs the values from before the switch.
    const QString oldCurrency = m_currency;
    const Decimal oldRate = editor->state().fxRateForCurrency(oldCurrency).value_or(Decimal());
    const Decimal oldPrice = price();
    Decimal basePrice = oldPrice;
    if (oldCurrency != base && oldRate.isPositive())
        basePrice = sales_amounts::toBase(oldPrice, oldRate).value_or(oldPrice);
    // Must be set before the box is refilled and the figures refreshed, because both take the
    // currency to show from this member.
    m_currency = code.trimmed().toUpper();
    fillCurrencies();
    if (m_currency != base &&
        !editor->state().fxRateForCurrency(m_currency).value_or(Decimal()).isPositive()) {
        m_fxLoading = true;
        refresh();
        // The returned value is not used; the rate is read from the editor's state again below,
        // the same way as when it was known from the start.
        const auto fetched = co_await editor->loadFxRateForCurrency(m_currency, false);
        Q_UNUSED(fetched);
        // The dialog may have been closed (or the editor left) while the rate was asked for:
        // its inputs are gone then, and the rate stays remembered in the editor only.
        if (!self || !isOpen() || !editor) co_return;
        m_fxLoading = false;
        refresh();
    }
    const Decimal newRate = editor->state().fxRateForCurrency(m_currency).value_or(Decimal());
    // Without a usable new rate the number stays as typed and is merely shown in the new currency;
    // apply() refuses the line until there is a rate.
    Decimal newPrice = oldPrice;
    if (m_currency == base)
        newPrice = basePrice;
    else if (newRate.isPositive())
        newPrice = sales_amounts::fromBase(basePrice, newRate).value_or(oldPrice);
    setText(m_price, moneyInput(newPrice, m_currency));
    syncTotal();
}

// Nothing is stored until both checks pass, so a refused line leaves the dialog open with its
// inputs unchanged. The total is not checked, because only quantity and unit price are kept on the
// line.
void QuotationLineDialog::apply()
{
    if (!m_editor || !isOpen()) return;
    const QuotationEditorState &s = m_editor->state();
    const Decimal q = qty();
    const Decimal p = price();
    if (!q.isPositive() || !p.isPositive()) {
        showTilloraWarning(this, QStringLiteral("Qty and unit price must be greater than zero."));
        return;
    }
    // The base currency needs no rate; any other does, since the line could not be counted in the
    // base total without one.
    if (m_currency != s.normalizeCurrency(s.baseCurrency) &&
        !s.fxRateForCurrency(m_currency).value_or(Decimal()).isPositive()) {
        showTilloraWarning(this, QStringLiteral("FX rate is required for ") +
                                     s.currencyLabel(m_currency) + QLatin1Char('.'));
        return;
    }
    // Starting from the original line keeps its source, product, SKU and name, which this dialog
    // does not edit.
    QuotationLine line = m_line;
    // An edited line gets a new key too, so a caller that replaces a line must look for the key it
    // opened the dialog with, not the one in the result.
    line.key = QuotationLine::nextKey();
    // Three decimals match the limit of the quantity's formatter.
    line.quantity = q.rounded(3);
    line.unitPrice = p;
    line.currency = m_currency;
    line.note = m_note->text().trimmed();
    // Stored before accept(), because the result is read from the dialog once it closes.
    m_result = line;
    accept();
}

// The flag is set before the shell does its own closing work, so code that runs during that work
// already finds the dialog marked as closed.
void QuotationLineDialog::done(int result)
{
    m_closed = true;
    TilloraDialogShell::done(result);
}

// Opens the dialog and suspends until it closes, then gives the line that apply() stored, or none
// when there is no result. Adding or replacing the line is up to the caller.
QCoro::Task<std::optional<QuotationLine>> showQuotationLineDialog(QuotationEditorScreen *editor,
                                                                  QuotationLine line, bool addMode)
{
    auto *dialog = new QuotationLineDialog(editor, std::move(line), addMode);
    const auto read = [](QuotationLineDialog *d) { return d->result(); };
    auto closing = awaitDialogResult(dialog, read);
    const auto result = co_await std::move(closing);
    if (!result) co_return std::nullopt;
    co_return *result;
}

} // namespace mirvanto
