/*
 * Edits one purchase line in a dialog over the invoice screen. The line is shared, and edits go
 * straight into it, not only on Apply: a handler stores the typed text, fillFields writes the
 * line's texts back into the widgets, and redraw sets the message, labels and buttons and has the
 * screen refresh its lines. Currency and unit changes go through the screen, which also decides
 * whether the line is valid and whether it may be edited at all. The expiry picker at the end is a
 * free function that needs only a widget, a text and a callback.
 */
#include "features/admin/purchases/purchase_line_editor_dialog.h"

#include "core/theme/app_text_styles.h"
#include "features/admin/purchases/purchase_form_fields.h"
#include "features/admin/purchases/purchase_invoice_create_screen.h"
#include "shared/ui/tillora_amount_input_formatter.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dashboard_accents.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "shared/widgets/tillora_picker_field.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

using namespace purchase_amounts;

namespace {

// Used for the batch and FX rate fields as well as the amounts. The parent owns the field; number
// formatting is attached separately by the constructor.
QLineEdit *amountField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    styleTilloraInput(field, 16, 600);
    return field;
}

} // namespace

// Both screen and line must be non-null, as they are read at once. The options lambda can still
// use `line` because the base class is built before m_line takes the pointer over. Whether editing
// is allowed is asked once here and holds for the dialog's life.
PurchaseLineEditorDialog::PurchaseLineEditorDialog(PurchaseInvoiceCreateScreen *screen,
                                                   std::shared_ptr<PurchaseDraftLine> line,
                                                   bool addMode)
    : TilloraTitledDialog(screen,
                          [&line] {
                              TilloraTitledDialog::Options o;
                              o.title = line->name;
                              o.icon = QStringLiteral("inventory_2");
                              o.maxWidth = 560;
                              o.content = new QWidget;
                              return o;
                          }())
    , m_screen(screen)
    , m_line(std::move(line))
    , m_addMode(addMode)
    , m_editable(screen->canEditDraftInvoice())
{
    setObjectName(QStringLiteral("purchaseLineEditor"));
    // The FX rate row comes and goes with the currency: the card grows and shrinks with it
    // instead of squeezing the fields.
    setFollowContent(true);
    QWidget *body = content();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new TilloraLabel(
        m_line->itemId ? QStringLiteral("Purchase item #") + QString::number(*m_line->itemId)
                       : QStringLiteral("Pending purchase item"),
        AppTextStyles::caption(), TilloraLabel::onSurfaceVariant(), body));

    column->addWidget(new TilloraLabel(QStringLiteral("Currency"), AppTextStyles::caption(),
                                       TilloraLabel::onSurfaceVariant(), body));
    m_currencies = new QHBoxLayout;
    m_currencies->setSpacing(6);
    // The buttons are made once from the currencies offered at opening; redraw later only changes
    // which one stands out.
    const QStringList options = screen->currencies().lineCurrencyOptions(screen->allLines());
    for (const QString &code : options) {
        auto *b = new TilloraButton(
            code, [this, code] { chooseCurrency(code); }, TilloraButtonVariant::outline, QString(),
            body);
        b->setObjectName(QStringLiteral("purchaseLineCurrency_") + code);
        b->setButtonHeight(36);
        b->setEnabled(m_editable);
        m_currencies->addWidget(b);
    }
    m_currencies->addStretch();
    column->addLayout(m_currencies);

    // Without unit options, or for a fixed asset, there is no unit box, so later code has to test
    // m_unit before using it.
    if (!m_line->isFixedAsset() && !m_line->unitOptions.isEmpty()) {
        m_unit = new QComboBox(body);
        m_unit->setObjectName(QStringLiteral("purchaseLineUnit"));
        styleTilloraInput(m_unit);
        for (const QJsonObject &u : m_line->unitOptions) {
            const QString code = u.value(QStringLiteral("unit_code")).toString().trimmed();
            if (code.isEmpty()) continue;
            const QString name = u.value(QStringLiteral("unit_name")).toString();
            // The box shows the name, or the code when there is no name, and carries the code as
            // its data; chooseUnit and fillFields work with that data.
            m_unit->addItem(name.isEmpty() ? code : name, code);
        }
        m_unit->setEnabled(m_editable);
        // activated comes only from the user's own choice, so setting the index in fillFields
        // doesn't call chooseUnit again.
        connect(m_unit, &QComboBox::activated, this,
                [this](int index) { chooseUnit(m_unit->itemData(index).toString()); });
        column->addWidget(purchase_form::labelled(QStringLiteral("Unit"), m_unit, body));
    }

    m_amounts = new QBoxLayout(QBoxLayout::LeftToRight);
    m_amounts->setSpacing(8);
    m_qty = amountField(QStringLiteral("purchaseLineQty"), body);
    m_unitCost = amountField(QStringLiteral("purchaseLineUnitCost"), body);
    m_total = amountField(QStringLiteral("purchaseLineTotal"), body);
    // The formatters run first on each edit: the handlers below read the formatted text.
    const auto lineCurrency = [line = m_line] { return line->currency; };
    // lineCurrency keeps its own share of the line and reads the currency when called, so a later
    // change of currency needs no new formatters.
    purchase_form::attachQtyFormatters(m_qty);
    purchase_form::attachMoneyFormatters(m_unitCost, lineCurrency, 4, true);
    purchase_form::attachMoneyFormatters(m_total, lineCurrency);
    m_amounts->addWidget(purchase_form::labelled(QStringLiteral("Qty"), m_qty, body), 1);
    m_amounts->addWidget(purchase_form::labelled(QStringLiteral("Unit Cost ") + m_line->currency,
                                                 m_unitCost, body, &m_unitCostLabel),
                         1);
    m_amounts->addWidget(purchase_form::labelled(QStringLiteral("Total ") + m_line->currency,
                                                 m_total, body, &m_totalLabel),
                         1);
    column->addLayout(m_amounts);
    // textEdited is not sent for setText, so the refill below can't set off these handlers in
    // turn. All three amounts are refilled because the line holds them together and a change to
    // one may alter another.
    connect(m_qty, &QLineEdit::textEdited, this, [this] {
        m_line->setQtyText(m_qty->text());
        fillFields();
        redraw();
    });
    connect(m_unitCost, &QLineEdit::textEdited, this, [this] {
        m_line->setUnitCostText(m_unitCost->text());
        fillFields();
        redraw();
    });
    connect(m_total, &QLineEdit::textEdited, this, [this] {
        m_line->setTotalText(m_total->text());
        fillFields();
        redraw();
    });
    // Enter walks from quantity to unit cost to total, and there tries to apply.
    connect(m_qty, &QLineEdit::returnPressed, m_unitCost, [this] { m_unitCost->setFocus(); });
    connect(m_unitCost, &QLineEdit::returnPressed, m_total, [this] { m_total->setFocus(); });
    connect(m_total, &QLineEdit::returnPressed, this, [this] { apply(); });
    for (QLineEdit *f : {m_qty, m_unitCost, m_total})
        f->installEventFilter(this);

    // A fixed asset has neither batch nor expiry; the shared code below tests these widgets for
    // null.
    if (!m_line->isFixedAsset()) {
        m_extra = new QBoxLayout(QBoxLayout::LeftToRight);
        m_extra->setSpacing(8);
        m_batch = amountField(QStringLiteral("purchaseLineBatch"), body);
        styleTilloraInput(m_batch);
        m_expiry = new TilloraPickerField(QString(), QStringLiteral("calendar_today"), true, body);
        m_expiry->setObjectName(QStringLiteral("purchaseLineExpiry"));
        m_expiry->setFieldEnabled(m_editable);
        // Side by side, the two stand as one row.
        m_batch->setMinimumHeight(m_expiry->sizeHint().height());
        m_extra->addWidget(purchase_form::labelled(QStringLiteral("Batch"), m_batch, body), 1);
        m_extra->addWidget(purchase_form::labelled(QStringLiteral("Expiry"), m_expiry, body), 1);
        column->addLayout(m_extra);
        // The batch is stored as typed, with no refill or redraw after it.
        connect(m_batch, &QLineEdit::textEdited, this,
                [this](const QString &t) { m_line->batchText = t; });
        connect(m_expiry, &TilloraPickerField::tapped, this, [this] { pickExpiry(); });
    }
    // Needs both rows in place, so it runs after they are built, then again whenever the host
    // window changes size.
    layoutFields();
    connect(this, &TilloraDialogShell::hostResized, this, [this] { layoutFields(); });

    m_fxRate = amountField(QStringLiteral("purchaseLineFxRate"), body);
    purchase_form::attachMoneyFormatters(m_fxRate, lineCurrency, 6);
    m_fxRow = purchase_form::labelled(QStringLiteral("FX rate"), m_fxRate, body);
    column->addWidget(m_fxRow);
    // The rate is stored without a refill; redraw alone checks the line again and updates the
    // message and Apply.
    connect(m_fxRate, &QLineEdit::textEdited, this, [this] {
        m_line->fxRateText = m_fxRate->text();
        redraw();
    });

    m_message = new QLabel(body);
    m_message->setObjectName(QStringLiteral("purchaseLineMessage"));
    dashboard_accents::setTextColor(m_message, dashboard_accents::danger());
    column->addWidget(m_message);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Both modes reject here, and the mode changes only the wording. Edits are already in the
    // shared line by then, so closing undoes nothing in this class.
    auto *close = new TilloraButton(
        addMode ? QStringLiteral("Cancel") : QStringLiteral("Close"), [this] { reject(); },
        TilloraButtonVariant::outline, QStringLiteral("close"), body);
    close->setObjectName(QStringLiteral("purchaseLineClose"));
    close->setButtonHeight(42);
    buttons->addWidget(close);
    // A line that can't be edited gets no Apply button at all, which is why redraw tests m_apply.
    if (m_editable) {
        m_apply = new TilloraButton(
            addMode ? QStringLiteral("Add") : QStringLiteral("Apply"), [this] { apply(); },
            TilloraButtonVariant::primary,
            addMode ? QStringLiteral("add") : QStringLiteral("check"), body);
        m_apply->setObjectName(QStringLiteral("purchaseLineApply"));
        m_apply->setButtonHeight(42);
        buttons->addWidget(m_apply);
    }
    column->addLayout(buttons);
    // Read-only rather than disabled, so the text can still be selected and copied.
    for (QLineEdit *f : {m_qty, m_unitCost, m_total, m_batch, m_fxRate})
        if (f) f->setReadOnly(!m_editable);
    // Comes last because redraw uses the FX row, the message and the amount labels without testing
    // them.
    fillFields();
    redraw();
}

void PurchaseLineEditorDialog::layoutFields()
{
    // The card is at most 560 wide inside its padding and keeps 24 from the window's edges.
    const int content = std::min(592, hostSize().width() - 48) - 32;
    const auto direction = content >= 470 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    m_amounts->setDirection(direction);
    if (m_extra) m_extra->setDirection(direction);
}

bool PurchaseLineEditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A tap on an amount selects all of it, so that typing replaces it.
    if (event->type() == QEvent::MouseButtonRelease && m_editable) {
        // Text marked by dragging is kept. The selection waits for the next turn of the event loop
        // because the filter runs before the field handles the release itself; with the field as
        // context, the timer is dropped if the field is deleted.
        if (auto *field = qobject_cast<QLineEdit *>(watched); field && !field->hasSelectedText())
            QTimer::singleShot(0, field, [field] { field->selectAll(); });
    }
    return TilloraTitledDialog::eventFilter(watched, event);
}

QCoro::Task<> PurchaseLineEditorDialog::pickExpiry()
{
    // The dialog can be destroyed while the picker is open. The callback therefore holds the line
    // itself rather than `this`, and `self` is tested before any widget is touched.
    if (!m_editable) co_return;
    QPointer self(this);
    const std::shared_ptr<PurchaseDraftLine> line = m_line;
    QCoro::Task<bool> picking = pickPurchaseExpiryDate(
        this, line->expiryText, [line](const QString &picked) { line->expiryText = picked; });
    const bool picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    fillFields();
    redraw();
}

// isVisible also depends on the parents, so this is empty until the dialog is shown, even for an
// invalid line.
QString PurchaseLineEditorDialog::message() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

// Only texts that differ are set, since setText would move the cursor to the end of the field
// being typed in. m_filling makes a nested call, started by a change made here, return at once.
void PurchaseLineEditorDialog::fillFields()
{
    if (m_filling) return;
    m_filling = true;
    auto set = [](QLineEdit *f, const QString &t) {
        if (f && f->text() != t) f->setText(t);
    };
    set(m_qty, m_line->qtyText());
    set(m_unitCost, m_line->unitCostText());
    set(m_total, m_line->totalText());
    set(m_batch, m_line->batchText);
    if (m_expiry) {
        // An empty expiry shows the date pattern instead, with the second argument telling the
        // field that no date is set.
        const QString expiry = m_line->expiryText.trimmed();
        m_expiry->setText(expiry.isEmpty() ? QStringLiteral("yyyy-MM-dd") : expiry,
                          expiry.isEmpty());
    }
    set(m_fxRate, m_line->fxRateText);
    // A unit that isn't found gives index -1, which leaves the box without a selection.
    if (m_unit) m_unit->setCurrentIndex(m_unit->findData(m_line->unitCode.trimmed().toLower()));
    m_filling = false;
}

void PurchaseLineEditorDialog::redraw()
{
    // The rest asks the screen for currencies and validity, so without one nothing is drawn.
    if (!m_screen) return;
    const bool base = m_screen->currencies().isBase(m_line->currency);
    m_fxRow->setVisible(!base);
    const QString code = m_screen->currencies().normalize(m_line->currency);
    m_unitCostLabel->setPlainText(QStringLiteral("Unit Cost ") + code);
    m_totalLabel->setPlainText(QStringLiteral("Total ") + code);
    const bool invalid = m_screen->lineInvalid(*m_line);
    m_message->setText(base ? QStringLiteral("Enter a valid quantity and unit cost.")
                            : QStringLiteral("Enter quantity, unit cost and FX rate."));
    m_message->setVisible(invalid);
    if (m_apply) m_apply->setEnabled(!invalid);
    const QString current = m_screen->currencies().normalize(m_line->currency);
    // The stretch at the end of the row has no widget, and the cast skips it. Buttons are matched
    // by label, so a label has to equal the normalized code to be highlighted.
    for (int i = 0; i < m_currencies->count(); ++i)
        if (auto *b = qobject_cast<TilloraButton *>(m_currencies->itemAt(i)->widget()))
            b->setVariant(b->label() == current ? TilloraButtonVariant::primary
                                                : TilloraButtonVariant::outline);
    m_screen->refreshLines();
}

// The code is taken by value because it must outlive the caller's string across the wait. The
// fields are refilled only once the screen has finished the change, and only if the dialog still
// exists.
QCoro::Task<> PurchaseLineEditorDialog::chooseCurrency(QString code)
{
    if (!m_editable || !m_screen) co_return;
    QPointer self(this);
    QCoro::Task<> changing = m_screen->changeDraftCurrency(m_line, code);
    co_await std::move(changing);
    if (!self) co_return;
    fillFields();
    redraw();
}

void PurchaseLineEditorDialog::chooseUnit(const QString &code)
{
    if (!m_editable || !m_screen) return;
    m_screen->changeDraftUnit(*m_line, code);
    fillFields();
    redraw();
}

void PurchaseLineEditorDialog::apply()
{
    // Enter in the total field gets here without the button, so the checks behind its disabled
    // state are made again.
    if (!m_editable || !m_screen || m_screen->lineInvalid(*m_line)) return;
    // Set before accept, so that code reacting to the close already sees it.
    m_applied = true;
    accept();
}

// Gives true only when a date was picked and `context` still exists; otherwise the callback isn't
// run. An empty callback is allowed.
QCoro::Task<bool> pickPurchaseExpiryDate(QWidget *context, QString expiryText,
                                         std::function<void(const QString &)> onPicked)
{
    QPointer<QWidget> guard(context);
    const int year = QDate::currentDate().year();
    // Opened in 2025, the picker runs from 2020-01-01 to 2055-12-31.
    QCoro::Task<std::optional<QDate>> picking = showTilloraDatePicker(
        context, QDate(year - 5, 1, 1), parsePurchaseDate(expiryText), QDate(year + 30, 12, 31));
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!picked || !guard) co_return false;
    // The stored text has a fixed form whatever the locale: 5 March 2027 becomes "2027-03-05".
    if (onPicked) onPicked(picked->toString(QStringLiteral("yyyy-MM-dd")));
    co_return true;
}

} // namespace mirvanto
