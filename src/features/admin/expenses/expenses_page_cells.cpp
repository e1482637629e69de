/*
 * Draws the pieces of the expenses page: KPI cards, toolbar combo boxes, the table cells that need
 * a pill or an icon, and one card per expense. ExpenseCellDelegate takes what it paints from the
 * model through item roles, while makeCard builds widgets from the row's JSON. fillCards rebuilds
 * the whole card column, so a change such as a running approval shows on a card only after it runs
 * again. Taps and buttons on a card pass its copy of the row to openRow, approveRow and deleteRow.
 */
#include "features/admin/expenses/expenses_page_cells.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/tillora_theme_palette.h"
#include "core/utils/lenient.h"
#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_page.h"
#include "features/admin/expenses/expenses_recurring_modal.h"
#include "features/admin/expenses/expenses_ui.h"
#include "features/admin/expenses/models/expense_rows_model.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace mirvanto {

namespace expenses_cells {

// Hands the value and caption labels back through the out parameters, both still empty, for the
// caller to fill. Both pointers are written without a check, so neither may be null. The labels
// belong to the card and are destroyed with it, so the caller must not use them for longer.
QWidget *kpiCard(const QString &title, const QString &icon, const QColor &accent, QLabel **value,
                 QLabel **caption, QWidget *parent)
{
    auto *card = expenses_ui::box(QStringLiteral("expensesKpi"), 12, {}, {}, parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *dot = new QLabel(card);
    dot->setFixedSize(38, 38);
    dot->setAlignment(Qt::AlignCenter);
    dot->setPixmap(TilloraIcons::icon(icon, accent, 20).pixmap(20, 20));
    // The sheet comes from a function, not a fixed string, so that it can be built again. The
    // radius of 19 is half of the 38 pixel box, which makes the dot a circle.
    module_kit::themedSheet(dot, [accent] {
        return QStringLiteral("background: %1; border-radius: 19px;")
            .arg(expenses_ui::withAlpha(accent, 0.14).name(QColor::HexArgb));
    });
    row->addWidget(dot, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(expenses_ui::label(title.toUpper(), 11, 700, module_kit::muted, card));
    *value = expenses_ui::label(QString(), 18, 700, accent, card);
    texts->addWidget(*value);
    *caption = expenses_ui::label(QString(), 11, 400, module_kit::muted, card);
    (*caption)->setObjectName(QStringLiteral("expensesKpiCaption"));
    (*caption)->setWordWrap(true);
    texts->addWidget(*caption);
    row->addLayout(texts, 1);
    return card;
}

QComboBox *toolbarBox(const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    // Equal minimum and maximum heights pin the box at 40 pixels, whatever the layout offers.
    box->setMinimumHeight(40);
    box->setMaximumHeight(40);
    box->setIconSize(QSize(18, 18));
    styleTilloraInput(box);
    return box;
}

} // namespace expenses_cells

namespace {

using namespace expense_rows;

// A card that opens its row when it is tapped (when the row may be opened).
class ExpenseCard : public QFrame
{
public:
    // May stay empty, and then a tap does nothing. Calling an empty std::function would throw, so
    // it is tested before the call.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        // The release has to land inside the card, so pressing and then dragging off it cancels
        // the tap.
        if (event->button() == Qt::LeftButton && onTap && rect().contains(event->pos())) onTap();
    }
};

} // namespace

namespace expenses_cells {

// Leaves all columns but Status, Category and Action to the base delegate. For those three the
// style draws the empty cell first and the pill or icon goes on top, so the order can't be turned
// round. The focus state is removed on both paths, which keeps the style from marking a single
// cell as focused.
void ExpenseCellDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const int column = index.column();
    if (column != ExpenseRowsModel::Status && column != ExpenseRowsModel::Category &&
        column != ExpenseRowsModel::Action) {
        QStyleOptionViewItem o = option;
        o.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(p, o, index);
        return;
    }
    // The cell's background and bottom border as the style draws them, without its text.
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    o.text.clear();
    o.state &= ~QStyle::State_HasFocus;
    const QWidget *view = option.widget;
    // An option without a widget falls back to the application's style.
    QStyle *style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, view);
    // Each exit below needs its own restore, the early return for the Action column included.
    // Without it the font, pen and antialiasing hint would carry over into whatever is painted
    // next.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (column == ExpenseRowsModel::Action) {
        // The tooltip text doubles as the signal that the row has actions, so the model and this
        // comparison have to use the same word. With another tooltip the icon is still drawn, but
        // muted and at an alpha of 0.45.
        const bool any = index.data(Qt::ToolTipRole).toString() == QStringLiteral("Actions");
        const QColor color =
            any ? OperationsThemeColors::operationsText()
                : expenses_ui::withAlpha(OperationsThemeColors::operationsMuted(), 0.45);
        const QRect box(option.rect.center().x() - 10, option.rect.center().y() - 10, 20, 20);
        TilloraIcons::icon(QStringLiteral("more_vert"), color, 20).paint(p, box);
        p->restore();
        return;
    }
    const QString text = index.data().toString();
    const QColor accent = index.data(Qt::ForegroundRole).value<QColor>();
    QFont f = option.font;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p->setFont(f);
    const QFontMetrics fm(f);
    // The pill leaves 8 pixels free on each side of the cell and 8 on each side of its text. In a
    // cell 120 wide maxWidth is 104 and the text may take 88: a text of 50 gives a pill of 66, and
    // a longer one is elided so that the pill stays within 104. The qMax keeps a very narrow
    // column from asking for a negative text width.
    const int maxWidth = option.rect.width() - 16;
    const QString shown = fm.elidedText(text, Qt::ElideRight, qMax(0, maxWidth - 16));
    const int w = qMin(maxWidth, fm.horizontalAdvance(shown) + 16);
    const QRect pill(option.rect.left() + 8, option.rect.center().y() - 11, w, 22);
    p->setPen(Qt::NoPen);
    p->setBrush(expenses_ui::withAlpha(accent, 0.1));
    // A radius of 11 is half the pill's height of 22 and gives Status fully round ends; Category
    // gets slightly rounded corners.
    const qreal radius = column == ExpenseRowsModel::Status ? 11 : 6;
    p->drawRoundedRect(pill, radius, radius);
    p->setPen(accent);
    p->drawText(pill, Qt::AlignCenter, shown);
    p->restore();
}

} // namespace expenses_cells

// Builds the card without a parent; fillCards hands it over by adding it to the column. The
// handlers copy the row, so a card acts on the data it was drawn from even if the list has changed
// since. The number is only shown in the circle and plays no part in finding the row.
QWidget *ExpensesPage::makeCard(const QJsonObject &row, int number)
{
    const ExpensesCurrencyData money = ExpensesCurrency::of(this);
    const QColor muted = OperationsThemeColors::operationsMuted();
    const QString status = statusOf(row);
    const QColor accent = statusAccent(status, muted);
    auto *card = new ExpenseCard;
    card->setObjectName(QStringLiteral("expenseCard"));
    expenses_ui::styleBox(card, 12, {}, {});
    if (canEdit(row, m_o.access)) {
        card->setCursor(Qt::PointingHandCursor);
        card->onTap = [this, row] { openRow(row); };
    }
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *circle = expenses_ui::label(QString::number(number), 13, 700, accent, card);
    circle->setFixedSize(34, 34);
    circle->setAlignment(Qt::AlignCenter);
    // A status without its own colour takes the muted one, read from the theme.
    const auto accentNow = [status] {
        return statusAccent(status, OperationsThemeColors::operationsMuted());
    };
    // accentNow is called inside the function, so a sheet that is built again picks up the current
    // muted colour, while accent keeps its value from when the card was made. It captures status
    // by value because it can be called after makeCard has returned.
    module_kit::themedSheet(circle, [accentNow] {
        const QColor a = accentNow();
        return QStringLiteral("color: %1; background: %2; border-radius: 17px;")
            .arg(a.name(), expenses_ui::withAlpha(a, 0.1).name(QColor::HexArgb));
    });
    head->addWidget(circle);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto *title = expenses_ui::label(description(row, m_lookups), 14, 600, {}, card);
    module_kit::elide(title);
    titles->addWidget(title);
    QString reference = lenient::toTrimmedString(row.value(QStringLiteral("reference")));
    // A row without a reference, or with one of only spaces, shows its id instead: id 42 gives
    // "EXP-42".
    if (reference.isEmpty())
        reference =
            QStringLiteral("EXP-") + QString::number(asInt(row.value(QStringLiteral("id"))));
    auto *subtitle =
        expenses_ui::label(lenient::textForm(row.value(QStringLiteral("expense_date"))) +
                               QStringLiteral(" | ") + reference,
                           12, 400, muted, card);
    module_kit::elide(subtitle);
    titles->addWidget(subtitle);
    head->addLayout(titles, 1);
    auto *badge = expenses_ui::label(status, 12, 600, accent, card);
    badge->setObjectName(QStringLiteral("expenseStatusBadge"));
    module_kit::themedSheet(badge, [accentNow] {
        const QColor a = accentNow();
        return QStringLiteral("color: %1; background: %2; border-radius: 11px; padding: 3px 10px;")
            .arg(a.name(), expenses_ui::withAlpha(a, 0.1).name(QColor::HexArgb));
    });
    head->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addSpacing(4);
    column->addWidget(module_kit::divider(card));
    column->addSpacing(2);
    // Captures by reference, so it must not be stored or called after this method returns. A
    // strong row uses size 14 and weight 600 in place of 12 and 500.
    const auto valueRow = [&](const QString &label, const QString &value, bool strong) {
        auto *line = new QHBoxLayout;
        line->addWidget(expenses_ui::label(label, 12, 400, muted, card), 1);
        line->addWidget(expenses_ui::label(value, strong ? 14 : 12, strong ? 600 : 500, {}, card));
        column->addLayout(line);
    };
    valueRow(money.columnLabel(QStringLiteral("Amount")), ExpenseRowsModel::amountText(row, money),
             true);
    // The native amount gets its own line, labelled with the currency code, only when the expense
    // is not in the base currency.
    const QString currency = currencyOf(row, m_lookups);
    if (currency != m_lookups.baseCurrency)
        valueRow(currency, ExpenseRowsModel::nativeText(row, m_lookups, money), false);
    const QString category = categoryLabel(row, m_lookups);
    valueRow(QStringLiteral("Category"),
             category.isEmpty() ? QStringLiteral("Uncategorized") : category, false);
    // The account's name, from the row or the loaded accounts.
    const QString account = payFromLabel(row, m_lookups);
    valueRow(QStringLiteral("Account"),
             account.isEmpty() || account == QStringLiteral("-") ? QStringLiteral("Not assigned")
                                                                 : account,
             false);
    const bool approve = canApprove(row, m_o.access);
    const bool remove = canDelete(row, m_o.access);
    if (approve || remove) {
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        if (approve) {
            // Read once while the card is built, so the button changes only when the card is made
            // again; approveRow calls refreshList after each change of m_approving for that
            // reason. During an approval the button has an empty handler. Otherwise the handler
            // drops the task approveRow returns, which works because QCoro tasks start at once and
            // keep running without being awaited.
            const bool approving = isApproving(row);
            auto *b = new TilloraIconButton(
                QStringLiteral("verified"),
                approving ? QStringLiteral("Approving…") : QStringLiteral("Approve"),
                approving ? std::function<void()>()
                          : std::function<void()>([this, row] { approveRow(row); }),
                card);
            b->setObjectName(QStringLiteral("expenseCardApprove"));
            b->setBoxSize(32);
            b->setGlyphSize(20);
            actions->addWidget(b);
        }
        if (remove) {
            auto *b = new TilloraIconButton(
                QStringLiteral("delete"), QStringLiteral("Delete"), [this, row] { deleteRow(row); },
                card);
            b->setObjectName(QStringLiteral("expenseCardDelete"));
            b->setBoxSize(32);
            b->setGlyphSize(20);
            b->setDanger(true);
            actions->addWidget(b);
        }
        column->addLayout(actions);
    }
    return card;
}

// Replaces all cards. start is the zero-based offset of the first row, so with start 20 the first
// card is numbered 21.
void ExpensesPage::fillCards(const QList<QJsonObject> &rows, int start)
{
    // takeAt removes the item from the layout but deletes neither it nor its widget, so both are
    // deleted here. The stretch from the previous run has no widget, and deleting null does
    // nothing.
    while (QLayoutItem *item = m_cardsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < rows.size(); ++i)
        m_cardsColumn->addWidget(makeCard(rows.at(i), start + i + 1));
    // The stretch goes last and takes the spare height, so a few cards stay together at the top.
    m_cardsColumn->addStretch(1);
}

} // namespace mirvanto
