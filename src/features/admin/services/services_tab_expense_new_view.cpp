/*
 * Builds the money form of the expense editor once and afterwards repaints it from the editor's
 * state. buildMoneyView() creates the fixed widgets and ends with refreshCategories() and
 * refresh(), which fill them. refresh() rebuilds the service item row, locks or unlocks the fields
 * and hands on to refreshPayments(), which redraws the payment rows, the exchange rate lines, the
 * total and the Save button. The chosen service item, the payment list, the base currency and the
 * saving flag are shared with the rest of the class, so code that changes them has to refresh
 * afterwards. Buttons are locked by giving them an empty handler.
 */
#include "features/admin/services/services_tab_expense_new.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/services/api/service_items_api.h"
#include "features/admin/services/services_colors.h"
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
#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using namespace services_expense_rules;

// ---- the money view ---------------------------------------------------------------------

void ServicesTabExpenseNew::buildMoneyView()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    // Created without a parent because scroll->setWidget() below takes ownership of it.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("moneyExpensePage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    scroll->setWidget(page);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    // The back handler goes through a QPointer, while the form's other buttons capture this
    // directly: they are descendants of this view and are destroyed with it.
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
    // The Navigator lookup waits for the next turn of the event loop, so it sees where the view
    // was finally placed and not its state during construction. Passing the button as context
    // drops the call if the button is destroyed first. Until then the button stays hidden, so a
    // page that cannot be popped does not flash one.
    QTimer::singleShot(0, back, [back] {
        Navigator *nav = Navigator::of(back);
        back->setVisible(nav && nav->canPop());
    });
    header->addWidget(back);
    header->addWidget(new TilloraIcon(QStringLiteral("payments"), 22, false, page));
    header->addWidget(services_ui::label(m_o.moneyLabel, 18, 700, {}, page));
    header->addStretch(1);
    // Without a business the form is still built in full; the header just carries this notice.
    if (!m_o.businessId) {
        auto *missing = services_ui::label(QStringLiteral("Business could not be resolved"), 13,
                                           600, services_colors::businessMissing, page);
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
                                       12, 600, module_kit::muted, card));
    m_category = categoryBox(QStringLiteral("moneyExpenseCategory"), card);
    form->addWidget(m_category);

    // Service item.
    form->addWidget(services_ui::label(m_o.requiresMoneyServiceItem
                                           ? QStringLiteral("Service Item *")
                                           : QStringLiteral("Service Item (optional)"),
                                       12, 600, module_kit::muted, card));
    // An empty shell: refresh() fills it and empties it again on each call. Constructing the
    // layout with the box as parent installs it there. refresh() casts that layout back to
    // QHBoxLayout, so its type must not change without changing the cast.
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
    // The text is trimmed first, so a description of nothing but spaces counts as missing.
    // Returning nullopt means the text is accepted.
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
    // The explicit alignment keeps the button at its own size; without it the button would stretch
    // across the full width once the row is stacked.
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
    // With an ignored width hint a long summary cannot widen the page. The label takes whatever
    // the stretch factor leaves it, and the text is cut to fit.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summaryRow->addWidget(m_summary, 1);
    m_total = services_ui::label(QString(), 13, 700, {}, m_panel);
    m_total->setObjectName(QStringLiteral("moneyExpenseTotal"));
    // The opposite choice to the summary: the size hint is the lower limit here, so the amount
    // keeps its full width and the summary gives way.
    m_total->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    summaryRow->addWidget(m_total);
    panel->addLayout(summaryRow);
    // Holds the part of the panel that varies. refreshPayments() clears this layout completely, so
    // a permanent widget must go into the outer panel layout instead.
    m_panelRows = new QVBoxLayout;
    m_panelRows->setSpacing(4);
    panel->addLayout(m_panelRows);
    // Does the same as the button beside the description. refreshPayments() updates both together,
    // so their label and handler stay in step.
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
    // These must come last. refresh() ends in refreshPayments(), which uses the summary, the
    // total, both payment buttons and Save without testing them for null.
    refreshCategories();
    refresh();
}

// The description row exists once buildMoneyView() has run; a resize without it just passes
// through to the base class. A width exactly equal to the breakpoint still counts as wide and
// keeps the row side by side.
void ServicesTabExpenseNew::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Too narrow for the description and its button side by side: the button goes below.
    if (m_descriptionRow)
        m_descriptionRow->setDirection(width() < kMoneyRowBreakpoint ? QBoxLayout::TopToBottom
                                                                     : QBoxLayout::LeftToRight);
}

// Brings the form in line with the current state by throwing the service item row away and
// building it again, then setting the locks. It can be called at any time: before the money view
// exists it does nothing.
void ServicesTabExpenseNew::refresh()
{
    if (!m_serviceBox) return;
    // A running save locks the form exactly as read-only mode does, so the data being sent cannot
    // be edited meanwhile.
    const bool editable = !isReadOnly() && !m_saving;
    auto *row = static_cast<QHBoxLayout *>(m_serviceBox->layout());
    // deleteLater() is needed because this often runs from a click on one of these very buttons,
    // such as Clear, and deleting the sender inside its own handler would crash. The layout item
    // is not a QObject and is deleted directly; the trailing stretch is an item without a widget.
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
        QLabel *name = services_ui::label(m_serviceItem->value(QStringLiteral("name")).toString(),
                                          13, 600, {}, chip);
        name->setObjectName(QStringLiteral("moneyExpenseServiceName"));
        chipRow->addWidget(name, 1);
        auto *clear = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Clear"),
            editable ? std::function<void()>([this] { setSelectedServiceItem(std::nullopt); })
                     : std::function<void()>(),
            chip);
        clear->setObjectName(QStringLiteral("moneyExpenseClearService"));
        chipRow->addWidget(clear);
        // The chip is as wide as its whole name where the row has room; in a narrow row the
        // name is cut to what is left, whole in its tooltip.
        chip->setMaximumWidth(chip->sizeHint().width());
        // Must follow the width measurement above, which needs the size hint of the uncut name.
        module_kit::elide(name);
        // The factor of 1000 against 1 for the trailing stretch gives the chip nearly all spare
        // width until it reaches its maximum; the stretch then takes the rest and keeps the Change
        // button next to the chip.
        row->addWidget(chip, 1000);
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

// Redraws everything that depends on the payment list. It is separate from refresh() so that
// removing a payment does not rebuild the service item row.
void ServicesTabExpenseNew::refreshPayments()
{
    // m_panel stands for the whole money view here: buildMoneyView() creates it together with the
    // other widgets used below, before the first refresh.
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
    // The base total can be absent, for which the label is left blank rather than showing a
    // partial sum. It is also blank for an empty list.
    const auto total = paymentsBaseTotal();
    m_total->setText(!m_payments.isEmpty() && total ? moneyText(*total, m_baseCurrency)
                                                    : QString());

    // Removes the divider, the payment rows and the rate lines of the previous pass. Deletion is
    // deferred because the click may have come from a remove button inside one of these rows.
    while (QLayoutItem *item = m_panelRows->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!m_payments.isEmpty()) {
        QWidget *divider = module_kit::divider(m_panel);
        m_panelRows->addWidget(divider);
        // A child created under a parent that is already on screen starts out hidden, hence the
        // explicit show() here and on the rows and rate lines below.
        divider->show();
    }
    // Foreign currencies in order of first use, each once. With base USD, payments in USD, EUR,
    // KES and EUR give EUR, KES and so two rate lines.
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
        texts->addWidget(services_ui::label(e.account.isEmpty()
                                                ? e.currency + QStringLiteral(" Account")
                                                : accountName(e.account, m_baseCurrency),
                                            12, 400, module_kit::muted, rowWidget));
        row->addLayout(texts, 1);
        auto *badge = services_ui::label(e.currency, 11, 700, {}, rowWidget);
        module_kit::themedSheet(badge, [] {
            return QStringLiteral("border: 1px solid %1; border-radius: 8px; "
                                  "padding: 1px 8px; color: %2;")
                .arg(OperationsThemeColors::operationsBorder().name(QColor::HexArgb),
                     OperationsThemeColors::operationsText().name());
        });
        row->addWidget(badge);
        // Posted and unconfirmed entries get an empty handler and stay in the list. The captured
        // index is valid for this pass only; each removal redraws the rows with new indexes, and
        // the bounds check covers a late click.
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
        // The rate is shown as the amount of foreign currency for one unit of base: if fromBase(1)
        // gives 130 for KES with base USD, the line starts with "FX: 1 USD = " and continues with
        // 130 formatted as KES.
        const auto rate = knownRate(code);
        QString text;
        if (rate)
            text = QStringLiteral("FX: 1 ") + m_baseCurrency + QStringLiteral(" = ") +
                   moneyText(rate->fromBase(Decimal::fromInt(1)), code);
        else
            text = QStringLiteral("FX required for ") + code;
        auto *line = services_ui::label(text, 11, 400, module_kit::muted, m_panel);
        QFont f = line->font();
        f.setItalic(true);
        line->setFont(f);
        m_panelRows->addWidget(line);
        line->show();
    }
    // Save gets a handler while at least one payment is still unposted. An empty list, or one
    // where each entry is posted, leaves it without one.
    bool anyOpen = false;
    for (const MoneyPaymentEntry &e : m_payments)
        anyOpen = anyOpen || !e.posted;
    m_save->setOnPressed(editable && anyOpen ? std::function<void()>([this] { saveMoneyExpense(); })
                                             : std::function<void()>());
    m_save->setLoading(m_saving);
}

} // namespace mirvanto
