/*
 * Shows a business's product usages and money expenses as one merged list with totals, and lets
 * the user filter, create, approve and delete them. The constructor builds the widgets once;
 * afterwards fetch() loads both kinds into the model, and showState() redraws the screen from the
 * model, m_loading and m_error. Filter changes set m_from, m_to, m_preset or m_search and then
 * load again. Approving and deleting go through act(), which sets m_busy for the length of the
 * request. Dialogs and requests are awaited, so code that uses the screen after a co_await checks
 * a QPointer first.
 */
#include "features/admin/services/services_product_expense_list_screen.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/services/api/service_records.h"
#include "features/admin/services/models/product_expense_rows.h"
#include "features/admin/services/services_colors.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_nav.h"
#include "features/admin/services/services_tab_expense_new.h"
#include "features/admin/services/services_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using namespace product_expense_rows;

namespace {

// One value for the whole process, so setting it reaches every instance of the screen at once.
// Being local to the function, it is built on first use.
std::optional<QDate> &todayOverride()
{
    static std::optional<QDate> day;
    return day;
}

// The status badge, and the APPROVE column's "Approve" and "Delete" links.
class ExpenseCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // paint() draws the links in these rectangles and onTableClicked() tests the mouse against
    // them, so what is seen is what can be clicked. In a cell starting at x 0 this one covers 6 to
    // 67 and deleteRect() covers 72 to 125; the 4 px between them belong to neither link.
    static QRect approveRect(const QRect &cell)
    {
        return QRect(cell.left() + 6, cell.top(), 62, cell.height());
    }
    static QRect deleteRect(const QRect &cell)
    {
        // layoutForWidth() takes the least width of the actions column from this rectangle, so
        // moving or widening it here also widens the column.
        return QRect(cell.left() + 72, cell.top(), 54, cell.height());
    }

    // Paints the whole cell without calling the base class, so the style's own selection and hover
    // looks do not appear. The order of the branches matters: the compact status test has to come
    // before the plain status test, which would otherwise catch both.
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The view uses one painter for many cells. The restore() at the end undoes the pen, font
        // and antialiasing changes, so an early return in between would leak them into the next
        // cell.
        p->save();
        p->fillRect(option.rect, OperationsThemeColors::operationsSurface());
        p->setPen(OperationsThemeColors::operationsBorder());
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        QFont f = option.font;
        f.setPixelSize(13);
        const QJsonObject row = index.data(ProductExpenseRowsModel::RowRole).value<QJsonObject>();
        // The cast needs the index to come straight from the rows model. With a proxy model in
        // between it would give null and the cell would be painted in its wide form.
        const auto *model = qobject_cast<const ProductExpenseRowsModel *>(index.model());
        const bool compact = model && model->isCompact();
        if (compact && index.column() == ProductExpenseRowsModel::StatusColumn) {
            // The narrow table writes the status as a word, in its colour.
            f.setPixelSize(12);
            f.setWeight(QFont::DemiBold);
            p->setFont(f);
            p->setPen(index.data(ProductExpenseRowsModel::StatusColorRole).value<QColor>());
            const QRect text = option.rect.adjusted(8, 0, -8, 0);
            p->drawText(
                text, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        } else if (index.column() == ProductExpenseRowsModel::StatusColumn) {
            const QColor color =
                index.data(ProductExpenseRowsModel::StatusColorRole).value<QColor>();
            f.setPixelSize(11);
            f.setBold(true);
            p->setFont(f);
            const QString text = index.data().toString();
            // The badge is its text plus 9 px on each side, so a text of 52 px makes a badge of 70
            // px. The corner radius of 11 is half the height of 22, which makes the ends fully
            // round.
            const int w = QFontMetrics(f).horizontalAdvance(text) + 18;
            const QRect pill(option.rect.left() + 8, option.rect.center().y() - 11, w, 22);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(services_ui::withAlpha(color, 0.08));
            p->drawRoundedRect(pill, 11, 11);
            p->setPen(color);
            p->drawText(pill, Qt::AlignCenter, text);
        } else if (index.column() == ProductExpenseRowsModel::ActionsColumn) {
            f.setWeight(QFont::DemiBold);
            p->setFont(f);
            // "Approve" is drawn on every draft and turns to the muted colour when the row cannot
            // be approved; a click on it then does nothing, because onTableClicked() asks
            // canApprove() again. "Delete" is left out altogether when it is not allowed.
            if (service_records::isDraft(row)) {
                const bool canApprove =
                    index.data(ProductExpenseRowsModel::CanApproveRole).toBool();
                p->setPen(canApprove ? services_colors::usageApproved()
                                     : OperationsThemeColors::operationsMuted());
                p->drawText(approveRect(option.rect), Qt::AlignLeft | Qt::AlignVCenter,
                            QStringLiteral("Approve"));
            }
            if (index.data(ProductExpenseRowsModel::CanDeleteRole).toBool()) {
                p->setPen(services_colors::usageVoid());
                p->drawText(deleteRect(option.rect), Qt::AlignLeft | Qt::AlignVCenter,
                            QStringLiteral("Delete"));
            }
        } else {
            if (index.column() == ProductExpenseRowsModel::InvoiceColumn) f.setBold(true);
            p->setFont(f);
            p->setPen(index.data(Qt::ForegroundRole).value<QColor>());
            const QRect text = option.rect.adjusted(8, 0, -8, 0);
            // A role without data reads as 0, so the lower limit of 1 keeps such a cell from
            // losing its text.
            const int maxLines =
                std::max(1, index.data(ProductExpenseRowsModel::MaxLinesRole).toInt());
            const QStringList lines =
                elidedLines(index.data().toString(), f, text.width(), maxLines);
            const int lineHeight = QFontMetrics(f).height();
            const int alignment = index.data(Qt::TextAlignmentRole).toInt();
            // Centres the block of lines as a whole. In a cell from y 0 to 43 the centre is 21, so
            // two lines of 16 px start at 5 and 21.
            QRect line(text.left(), text.center().y() - int(lines.size()) * lineHeight / 2,
                       text.width(), lineHeight);
            for (const QString &part : lines) {
                p->drawText(line, (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, part);
                line.translate(0, lineHeight);
            }
        }
        p->restore();
    }
};

QString failureText(std::exception_ptr error)
{
    return services_ui::httpFailureText(error, QString());
}

} // namespace

// The value stays in force for screens created later too, until a call with std::nullopt brings
// back the system date.
void ServicesProductExpenseListScreen::setTodayForTests(std::optional<QDate> today)
{
    todayOverride() = today;
}

// Asked again at each use, so the presets of a screen left open past midnight are worked out from
// the new day.
QDate ServicesProductExpenseListScreen::today()
{
    return todayOverride().value_or(QDate::currentDate());
}

// Without a business only the hint label is built. The model, table, cards and pages are then not
// created, which is why showState(), summary(), fetch() and layoutForWidth() each test for them
// before doing any work.
ServicesProductExpenseListScreen::ServicesProductExpenseListScreen(
    ProductExpenseListOptions options, QWidget *parent)
    : QWidget(parent)
    , m_o(std::move(options))
{
    setObjectName(QStringLiteral("servicesProductExpenseList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_o.businessId) {
        auto *label =
            services_ui::label(QStringLiteral("Select Business first."), 14, 500, {}, this);
        label->setObjectName(QStringLiteral("productExpenseNoBusiness"));
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 1);
        return;
    }

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 12, 6);
    m_rangeLabel = services_ui::label(QString(), 13, 500, module_kit::muted, header);
    m_rangeLabel->setObjectName(QStringLiteral("productExpenseRange"));
    headerRow->addWidget(m_rangeLabel, 1);
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { fetch(); }, header);
    refresh->setObjectName(QStringLiteral("productExpenseRefresh"));
    headerRow->addWidget(refresh);
    auto *filters = new TilloraIconButton(
        QStringLiteral("filter_list"), QStringLiteral("Filters"), [this] { openFiltersPopup(); },
        header);
    filters->setObjectName(QStringLiteral("productExpenseFilters"));
    headerRow->addWidget(filters);
    column->addWidget(header);

    m_cards = new QWidget(this);
    m_cards->setObjectName(QStringLiteral("productExpenseCards"));
    auto *grid = new QGridLayout(m_cards);
    grid->setContentsMargins(12, 0, 12, 8);
    grid->setSpacing(8);
    // The position in this array is the link between a card and its value: showState() fills
    // m_cardValues by the same index, so both lists have to change together. The cards stand two
    // to a row, which puts card 4 in row 2, column 0.
    const struct
    {
        const char *title;
        QColor color;
    } cards[] = {{"Expenses", OperationsThemeColors::operationsText()},
                 {"Total", services_colors::usageApproved()},
                 {"Draft", services_colors::usageDraft()},
                 {"Approved", services_colors::summaryApproved()},
                 {"Money / Product", services_colors::summaryMixed()}};
    int i = 0;
    for (const auto &card : cards) {
        auto *box =
            services_ui::box(QStringLiteral("productExpenseCard%1").arg(i), 10, {}, {}, m_cards);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(10, 8, 10, 8);
        auto *title =
            services_ui::label(QString::fromLatin1(card.title), 12, 500, module_kit::muted, box);
        title->setObjectName(QStringLiteral("productExpenseCardTitle%1").arg(i));
        inner->addWidget(title);
        auto *value = services_ui::label(QStringLiteral("0"), 16, 700, card.color, box);
        value->setObjectName(QStringLiteral("productExpenseCardValue%1").arg(i));
        inner->addWidget(value);
        m_cardValues << value;
        grid->addWidget(box, i / 2, i % 2);
        ++i;
    }
    column->addWidget(m_cards);

    m_pages = services_ui::listPages(this, QStringLiteral("Could not load expenses"),
                                     QStringLiteral("productExpenseFailure"), [this] { fetch(); });
    auto *empty = services_ui::label(QStringLiteral("No expenses."), 14, 500, {}, m_pages.stack);
    empty->setAlignment(Qt::AlignCenter);
    m_pages.empty = empty;
    m_pages.stack->addWidget(empty);

    m_model = new ProductExpenseRowsModel(this);
    m_model->setMoneyLabel(m_o.moneyLabel);
    // The model gets these answers through callbacks, so the cells show their links by the same
    // canApprove() and canDelete() that guard the clicks.
    m_model->setTotalText([this](const QJsonObject &row) { return totalText(row); });
    m_model->setPermissions([this](const QJsonObject &row) { return canApprove(row); },
                            [this](const QJsonObject &row) { return canDelete(row); });
    m_table =
        services_ui::listTable(m_pages.stack, QStringLiteral("productExpenseTable"), m_model, 44);
    m_table->setItemDelegate(new ExpenseCellDelegate(m_table));
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    services_ui::TableLook look;
    look.margin = QStringLiteral("0 12px 90px 12px");
    look.columnLines = false;
    services_ui::styleTable(m_table, look);
    m_table->horizontalHeader()->setSectionsClickable(false);
    // The clicked signal carries only the index, but an actions cell holds two links. The cursor
    // is therefore mapped into viewport coordinates, the ones visualRect() uses as well.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        onTableClicked(index, m_table->viewport()->mapFromGlobal(QCursor::pos()));
    });
    m_pages.rows = m_table;
    m_pages.stack->addWidget(m_table);
    column->addWidget(m_pages.stack, 1);

    // The button is a child of the screen but in no layout, because it floats over the table;
    // layoutForWidth() places it. For an account that may create nothing the pointer stays null,
    // so later uses test it.
    if (m_o.access.canCreateAnyExpense()) {
        m_newButton = new TilloraButton(
            QStringLiteral("New Expense"), [this] { openExpenseTypePicker(); },
            TilloraButtonVariant::primary, QStringLiteral("add"), this);
        m_newButton->setObjectName(QStringLiteral("productExpenseNew"));
    }
    // The heading, the cell amounts and the cards all depend on the display currency, so a change
    // of currency has to renew all three. No new load is needed, since the rows keep their amounts
    // and only the way they are shown changes.
    ServicesCurrencyScope::watch(this, [this] {
        if (!m_model) return;
        m_model->setTotalHeading(ServicesCurrency::of(this).columnLabel(QStringLiteral("TOTAL")));
        m_model->refreshMoney();
        showState();
    });
    m_model->setTotalHeading(ServicesCurrency::of(this).columnLabel(QStringLiteral("TOTAL")));
    // The list opens on the whole current month: on 15 May the range is 1 May to 31 May. The
    // fields are set directly because quickThisMonth() would also start a load, here inside the
    // constructor.
    const QDate day = today();
    m_from = QDate(day.year(), day.month(), 1);
    m_to = m_from->addMonths(1).addDays(-1);
    m_preset = QStringLiteral("month");
    showState();
    QPointer self(this);
    // The first load waits for the next pass of the event loop. By then the constructor has
    // returned and the caller has had the chance to place the screen.
    QTimer::singleShot(0, this, [self] {
        if (self) self->fetch();
    });
}

// Money rows and product rows have separate rights. A product draft also needs at least one line,
// since approving it takes its products out of inventory.
bool ServicesProductExpenseListScreen::canApprove(const QJsonObject &row) const
{
    if (!service_records::isDraft(row)) return false;
    if (isMoney(row)) return m_o.access.canApproveExpenses();
    return m_o.access.canApproveUsage() && !service_records::linesOf(row).isEmpty();
}

// Deleting goes by the right to create, not the right to approve, and covers only what
// isEmptyDraft() accepts. A draft that fails that test cannot be deleted here by anyone.
bool ServicesProductExpenseListScreen::canDelete(const QJsonObject &row) const
{
    if (!isEmptyDraft(row)) return false;
    return isMoney(row) ? m_o.access.canCreateExpenses() : m_o.access.canCreateUsage();
}

QString ServicesProductExpenseListScreen::totalText(const QJsonObject &row) const
{
    const ServicesCurrencyData data = ServicesCurrency::of(this);
    return data.money(total(row), totalCurrency(row));
}

// Counted from the rows now in the model, after the invoice search has been applied, so the
// figures match the list and not the whole period. Without a model all counts stay as initialised.
ServicesProductExpenseListScreen::Summary ServicesProductExpenseListScreen::summary() const
{
    Summary s;
    if (!m_model) return s;
    const ServicesCurrencyData data = ServicesCurrency::of(this);
    Decimal sum;
    QString shownIn;
    for (const QJsonObject &row : m_model->rows()) {
        ++s.count;
        // Every status other than APPROVED counts as a draft, so drafts and approved together
        // equal the count.
        if (service_records::statusOf(row) == QStringLiteral("APPROVED"))
            ++s.approved;
        else
            ++s.drafts;
        if (isMoney(row))
            ++s.money;
        else
            ++s.products;
        // Rows can carry different currencies, so each total is converted to the display currency
        // before it is added. Adding the raw totals would mix units.
        sum += data.valueInCurrency(total(row), totalCurrency(row));
    }
    s.total = data.money(sum, data.displayCurrencyLabel(), true);
    return s;
}

// Call this after changing the model, m_loading or m_error; nothing else carries those changes to
// the labels and pages. During a reload the model still holds the earlier rows, so the counts stay
// on the old figures until the new rows are set.
void ServicesProductExpenseListScreen::showState()
{
    if (!m_pages.stack) return;
    const Summary s = summary();
    // Same order as the cards built in the constructor. Three money rows and five product rows
    // give "3 / 5" in the last one.
    const QStringList values{QString::number(s.count), s.total, QString::number(s.drafts),
                             QString::number(s.approved),
                             QStringLiteral("%1 / %2").arg(s.money).arg(s.products)};
    for (int i = 0; i < m_cardValues.size(); ++i)
        m_cardValues[i]->setText(values.value(i));
    // This title includes the currency, unlike the other four, so it is found by its object name
    // and written again each time.
    if (auto *title = findChild<QLabel *>(QStringLiteral("productExpenseCardTitle1")))
        title->setText(ServicesCurrency::of(this).columnLabel(QStringLiteral("Total")));
    // Both ends are needed to print a range; when either is unset the label falls back to "All
    // dates".
    if (m_rangeLabel) {
        m_rangeLabel->setText(m_from && m_to ? QStringLiteral("%1 - %2").arg(
                                                   m_from->toString(QStringLiteral("MMM d, yyyy")),
                                                   m_to->toString(QStringLiteral("MMM d, yyyy")))
                                             : QStringLiteral("All dates"));
    }
    // No counts stand beside a failure.
    m_cards->setVisible(m_error.isEmpty());
    // A failure stays in view while an action runs after it.
    services_ui::showListPage(m_pages, m_loading && m_error.isEmpty(), m_error,
                              m_model->rowCount() == 0);
    // No new expense can be started from the button while a load or a row action runs. Raising it
    // keeps it above the table, which shares the same parent area.
    if (m_newButton) {
        m_newButton->setEnabled(!m_loading);
        m_newButton->raise();
    }
    layoutForWidth();
}

// Runs on every resize and every state change, because the least column widths depend on the cell
// texts as well as on the screen width. It chooses the columns, puts them in order, finds the
// least width of each, fixes those whose share would be too small and divides the remaining room
// by weight.
void ServicesProductExpenseListScreen::layoutForWidth()
{
    if (!m_table) return;
    const bool compact = width() < kCompactBreakpoint;
    m_cards->setVisible(compact);
    m_model->setCompact(compact);
    using M = ProductExpenseRowsModel;
    // Each pair is a column and its weight, and the list order is also the order on screen. The
    // wide weights add up to 11.7, so at 1170 px one unit is 100 px: 280 for the detail column and
    // 90 for the type column, before the least widths are applied.
    const QList<std::pair<int, double>> wide{{M::TypeColumn, 0.9},   {M::InvoiceColumn, 1.1},
                                             {M::DateColumn, 1.1},   {M::StoreColumn, 2.1},
                                             {M::DetailColumn, 2.8}, {M::TotalColumn, 1.4},
                                             {M::StatusColumn, 1.2}, {M::ActionsColumn, 1.1}};
    const QList<std::pair<int, double>> narrow{{M::InvoiceColumn, 2.1},
                                               {M::TypeColumn, 1.1},
                                               {M::TotalColumn, 1.5},
                                               {M::StatusColumn, 1.2}};
    const auto &flex = compact ? narrow : wide;
    for (int c = 0; c < M::ColumnCount; ++c) {
        bool shown = false;
        for (const auto &[col, f] : flex)
            shown = shown || col == c;
        m_table->setColumnHidden(c, !shown);
    }
    // Columns in the order of the layout.
    QHeaderView *head = m_table->horizontalHeader();
    // Goes from left to right, so each move only shifts sections that are not yet placed. The
    // hidden columns end up behind the visible ones.
    for (int visual = 0; visual < flex.size(); ++visual)
        head->moveSection(head->visualIndex(flex[visual].first), visual);
    double totalFlex = 0;
    for (const auto &[c, f] : flex)
        totalFlex += f;
    // The lower limit gives the division below a usable width even while the table is still tiny
    // or not yet laid out.
    const int available = qMax(300, m_table->viewport()->width());
    // The APPROVE column shows its "Approve" and "Delete" whole and no column is narrower than
    // its heading (in the header's 12 px bold type, 8 px padding each side); the other columns
    // share the rest by their weights.
    const int actionsWidth = ExpenseCellDelegate::deleteRect(QRect()).right() + 1 + 8;
    QFont headingFont = head->font();
    headingFont.setPixelSize(12);
    headingFont.setWeight(QFont::Bold);
    const QFontMetrics headingMetrics(headingFont);
    // In the wide table the short texts (type, number, date) are not cut either.
    QFont cellFont = m_table->font();
    cellFont.setPixelSize(13);
    QFont numberFont = cellFont;
    numberFont.setBold(true);
    // Returns 0 for columns that may be cut, which leaves only their heading as a limit. The fonts
    // have to match those in paint(), 13 px and bold for the invoice number, or the measured width
    // would not fit the drawn text. The extra 20 px are the 8 px that paint() trims on each side
    // and 4 to spare. Every row is measured, so the cost of a resize grows with the list.
    const auto widestCell = [&](int column) {
        if (compact ||
            (column != M::TypeColumn && column != M::InvoiceColumn && column != M::DateColumn))
            return 0;
        const QFontMetrics metrics(column == M::InvoiceColumn ? numberFont : cellFont);
        int widest = 0;
        for (int r = 0; r < m_model->rowCount(); ++r)
            widest = std::max(
                widest, metrics.horizontalAdvance(m_model->index(r, column).data().toString()));
        return widest + 2 * 8 + 4;
    };
    QHash<int, int> least;
    for (const auto &[column, f] : flex) {
        const int heading =
            std::max(headingMetrics.horizontalAdvance(
                         m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
                         2 * 8 + 4,
                     widestCell(column));
        least.insert(column,
                     column == M::ActionsColumn ? std::max(heading, actionsWidth) : heading);
    }
    const auto leastWidth = [&least](int column) { return least.value(column); };
    QHash<int, int> fixed;
    int room = available;
    double weights = totalFlex;
    // Fixing one column changes the share of all the others, so the pass starts again after each
    // one. At 1170 px, if only the actions column is short (110 against 134), it is fixed at 134
    // and the other weights of 10.6 share 1036 px, about 97.7 px a unit instead of 100. Each new
    // pass fixes one more column, so the loop ends at the latest when all are fixed.
    for (bool settled = false; !settled;) {
        settled = true;
        for (const auto &[c, f] : flex) {
            if (fixed.contains(c) || weights <= 0) continue;
            if (room * f / weights < leastWidth(c)) {
                fixed.insert(c, leastWidth(c));
                room -= leastWidth(c);
                weights -= f;
                settled = false;
                break;
            }
        }
    }
    int used = 0;
    // Stays -1 when every column was fixed. The columns then keep their least widths, even if
    // these add up to more than the available width.
    int lastFlexible = -1;
    for (const auto &[c, f] : flex) {
        int w = fixed.value(c);
        // Zero means the column was not fixed. A fixed width cannot be zero, because each least
        // width includes at least 20 px of padding.
        if (!w) {
            w = int(std::max(0, room) * f / weights);
            lastFlexible = c;
        }
        m_table->setColumnWidth(c, w);
        used += w;
    }
    // The rounding's few pixels go to the last flexible column.
    if (lastFlexible >= 0)
        m_table->setColumnWidth(lastFlexible,
                                m_table->columnWidth(lastFlexible) + available - used);
    if (m_newButton) {
        // The two labels differ in length, so the size has to be adjusted before the position is
        // worked out from it. The button then sits 20 px from the right and bottom edges.
        m_newButton->setLabel(compact ? QStringLiteral("New") : QStringLiteral("New Expense"));
        m_newButton->adjustSize();
        m_newButton->move(width() - m_newButton->width() - 20,
                          height() - m_newButton->height() - 20);
        m_newButton->raise();
    }
}

void ServicesProductExpenseListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutForWidth();
}

// F5 gets here when the screen has the focus or when the focused child leaves the key unhandled.
void ServicesProductExpenseListScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        fetch();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The position is in viewport coordinates and matters only for the actions column of the wide
// table.
void ServicesProductExpenseListScreen::onTableClicked(const QModelIndex &index, const QPoint &pos)
{
    if (!index.isValid()) return;
    const QJsonObject row = m_model->rows().at(index.row());
    const bool compact = width() < kCompactBreakpoint;
    // The narrow table has no actions column, so a tap on the row stands in for it: it offers to
    // delete an empty draft or opens a product expense. Approving is not offered in this form.
    if (compact) {
        if (idOf(row) < 1) return;
        if (canDelete(row) || (!isMoney(row) && m_o.access.canCreateUsage()))
            handleRowTap(row, true);
        return;
    }
    if (index.column() == ProductExpenseRowsModel::ActionsColumn) {
        const QRect cell = m_table->visualRect(index);
        // A click has to hit the link and the row has to allow the action. A click elsewhere in
        // this cell ends here and does not open the row.
        if (ExpenseCellDelegate::approveRect(cell).contains(pos) && canApprove(row))
            approve(row);
        else if (ExpenseCellDelegate::deleteRect(cell).contains(pos) && canDelete(row))
            deleteDraft(row);
        return;
    }
    handleRowTap(row, false);
}

// Loads both kinds for the current range and swaps in the merged rows. Errors are caught here and
// shown through m_error, so callers can start it without awaiting the result.
QCoro::Task<> ServicesProductExpenseListScreen::fetch()
{
    if (!m_o.businessId) {
        if (m_model) m_model->setRows({});
        m_error.clear();
        co_return;
    }
    QPointer self(this);
    // Loads can overlap, for example when the range changes while one is running. Each takes a
    // ticket, and only the holder of the latest may touch the screen after a co_await; otherwise a
    // slow old reply could overwrite newer rows.
    const int ticket = m_loads.next();
    ++m_loadCount;
    m_loading = true;
    m_error.clear();
    showState();
    const ServiceRequestContext context = requestContext();
    const qint64 business = *m_o.businessId;
    // The second request starts only after the first has returned, and the rows are set only when
    // both have succeeded. If either fails, the model keeps its earlier rows and m_error brings up
    // the failure page.
    try {
        QCoro::Task<QList<QJsonObject>> usagesTask = ServiceUsagesApi::list(
            ServiceUsagesApi::productListQuery(business, m_from, m_to), context);
        const QList<QJsonObject> usages = co_await std::move(usagesTask);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        QCoro::Task<QList<QJsonObject>> moneyTask = ServiceExpensesApi::list(
            ServiceExpensesApi::productListQuery(business, m_from, m_to), context);
        const QList<QJsonObject> money = co_await std::move(moneyTask);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // The invoice search is not part of either query. It is applied while merging, from the
        // value m_search has at that moment.
        m_model->setRows(merge(usages, money, m_o.moneyLabel, m_search));
    } catch (...) {
        // An overtaken load leaves m_loading and m_error alone too, since they now belong to the
        // newer one.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = failureText(std::current_exception());
    }
    m_loading = false;
    showState();
}

// Ends given in the wrong order are swapped, so 10 May to 3 May becomes 3 May to 10 May. Without
// both ends there is nothing to compare and they are kept as given. An empty preset means a range
// picked by hand, so no preset button is highlighted.
void ServicesProductExpenseListScreen::setRange(std::optional<QDate> from, std::optional<QDate> to,
                                                const QString &preset)
{
    if (from && to && *to < *from) std::swap(from, to);
    m_from = from;
    m_to = to;
    m_preset = preset;
    fetch();
}

void ServicesProductExpenseListScreen::quickToday()
{
    const QDate day = today();
    setRange(day, day, QStringLiteral("today"));
}

// Both ends are included, so the start plus six days covers seven.
void ServicesProductExpenseListScreen::quickThisWeek()
{
    const QDate start = startOfWeekSat(today());
    setRange(start, start.addDays(6), QStringLiteral("week"));
}

// Going to the first of the next month and one day back gives the right last day for any month: in
// February of a leap year, 1 March less one day is the 29th.
void ServicesProductExpenseListScreen::quickThisMonth()
{
    const QDate day = today();
    const QDate first(day.year(), day.month(), 1);
    setRange(first, first.addMonths(1).addDays(-1), QStringLiteral("month"));
}

// The row is taken by value because the coroutine can outlive the caller's copy. With
// deleteEmptyDraft set, an empty draft leads to the delete question; without it, the same product
// draft opens in the editor. Money rows that are not being deleted do nothing.
QCoro::Task<> ServicesProductExpenseListScreen::handleRowTap(QJsonObject row, bool deleteEmptyDraft)
{
    if (deleteEmptyDraft && isEmptyDraft(row)) {
        QCoro::Task<> deleting = deleteDraft(row);
        co_await std::move(deleting);
        co_return;
    }
    if (!isMoney(row) && m_o.access.canCreateUsage() && idOf(row) > 0) {
        QCoro::Task<> opening = openCreate(idOf(row));
        co_await std::move(opening);
    }
}

// Without an id this starts a new product expense, with one it opens that usage. An opener given
// in the options replaces the route, whose argument has the key that ServicesNav::usageIdOf()
// reads.
QCoro::Task<> ServicesProductExpenseListScreen::openCreate(std::optional<qint64> usageId)
{
    if (!m_o.access.canCreateUsage()) {
        showTilloraWarning(this, QStringLiteral("Your account cannot create product expenses."));
        co_return;
    }
    QPointer self(this);
    if (m_o.opener) {
        QCoro::Task<> opening = m_o.opener(usageId);
        co_await std::move(opening);
    } else {
        QVariantMap args;
        if (usageId) args.insert(QStringLiteral("usageId"), *usageId);
        QCoro::Task<QVariant> pushing = ServicesNav::go(ServicesNav::kProductExpenseNew, args);
        co_await std::move(pushing);
    }
    // Neither way of opening reports here whether something was saved, so the list is loaded again
    // each time.
    if (self) fetch();
}

// Shows the money expense form in a dialog. The form's saved signal accepts the dialog and the
// close button rejects it, so only an accepted result leads to a reload and a message.
QCoro::Task<> ServicesProductExpenseListScreen::openCreateMoney()
{
    if (!m_o.access.canCreateExpenses()) {
        showTilloraWarning(this,
                           QStringLiteral("Your account cannot create service money expenses."));
        co_return;
    }
    QPointer self(this);
    auto *dialog = new TilloraDialogShell(this);
    dialog->setObjectName(QStringLiteral("moneyExpenseDialog"));
    dialog->setDismissible(false);
    dialog->setFillWidth(true);
    dialog->setMaximumCardSize(
        [](const QSize &w) { return QSize(qMin(1120, w.width() - 28), int(w.height() * 0.88)); });
    auto *layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [dialog] { dialog->reject(); },
        dialog->card());
    close->setObjectName(QStringLiteral("moneyExpenseDialogClose"));
    closeRow->addWidget(close);
    layout->addLayout(closeRow);
    ServicesExpenseEditorOptions editor;
    editor.businessId = m_o.businessId;
    editor.mode = ExpenseMode::money;
    editor.access = m_o.access;
    editor.requiresServiceItem = m_o.requiresServiceItem;
    // The requirement follows the wording of the label, in any letter case: "Service Cost" turns
    // it on and "Money" leaves it off. Renaming the label can therefore change what the form asks
    // for.
    editor.requiresMoneyServiceItem = m_o.moneyLabel.toLower().contains(QStringLiteral("service"));
    editor.productLabel = m_o.productLabel;
    editor.moneyLabel = m_o.moneyLabel;
    editor.expenseContext = m_o.expenseContext;
    auto *form = new ServicesTabExpenseNew(editor, dialog->card());
    layout->addWidget(form, 1);
    connect(form, &ServicesTabExpenseNew::saved, dialog, [dialog] { dialog->accept(); });
    // While the form saves, neither the close button nor Escape ends the dialog.
    QTimer *watch = new QTimer(dialog);
    watch->setInterval(100);
    connect(watch, &QTimer::timeout, dialog, [dialog, form, close] {
        close->setEnabled(!form->isSaving());
        dialog->setDismissible(false);
    });
    watch->start();
    QCoro::Task<int> showing = awaitDialog(dialog);
    const int result = co_await std::move(showing);
    if (!self || result != QDialog::Accepted) co_return;
    // The reload is awaited so that the message appears over the updated list. fetch() handles its
    // own errors, so the message about the save is shown even when the reload fails.
    QCoro::Task<> reload = fetch();
    co_await std::move(reload);
    if (self) showTilloraSuccess(this, QStringLiteral("Money expense saved."));
}

// Offers only the kinds the account may create, so with a single right the picker holds a single
// choice.
QCoro::Task<> ServicesProductExpenseListScreen::openExpenseTypePicker()
{
    if (!m_o.access.canCreateAnyExpense()) {
        showTilloraWarning(this, QStringLiteral("Your account cannot create service expenses."));
        co_return;
    }
    QPointer self(this);
    QList<services_ui::ExpenseTypeChoice> choices;
    if (m_o.access.canCreateUsage())
        choices.push_back({QStringLiteral("expenseTypeProduct"), m_o.productLabel,
                           QStringLiteral("Products deducted from inventory"),
                           QStringLiteral("product")});
    if (m_o.access.canCreateExpenses())
        choices.push_back({QStringLiteral("expenseTypeMoney"), m_o.moneyLabel,
                           m_o.moneyLabel.toLower().contains(QStringLiteral("service"))
                               ? QStringLiteral("Service cost paid from an account")
                               : QStringLiteral("Money paid from an account"),
                           QStringLiteral("money")});
    QCoro::Task<QString> asking =
        services_ui::chooseExpenseType(this, QStringLiteral("Choose Expense Type"),
                                       QStringLiteral("expenseTypePicker"), std::move(choices));
    const QString choice = co_await std::move(asking);
    // An empty answer means nothing was chosen. Below, any key other than "product" leads to the
    // money form, so a third choice would need its own branch.
    if (!self || choice.isEmpty()) co_return;
    if (choice == QStringLiteral("product")) {
        QCoro::Task<> opening = openCreate();
        co_await std::move(opening);
    } else {
        QCoro::Task<> opening = openCreateMoney();
        co_await std::move(opening);
    }
}

// Search and date changes made in the fields load at once, while the dialog is still open. The
// buttons close it with a result code instead: Accepted for Apply, 2 for Clear and 3 for a preset;
// the code after the await then starts the load.
QCoro::Task<> ServicesProductExpenseListScreen::openFiltersPopup()
{
    QPointer self(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    TilloraTextField::Options s;
    s.label = QStringLiteral("Invoice No");
    auto *search = new TilloraTextField(s, content);
    search->setObjectName(QStringLiteral("productExpenseSearch"));
    search->setText(m_search);
    column->addWidget(search);
    auto *range = new TilloraDateRangeField(
        QStringLiteral("Date Range"), QStringLiteral("Select date range"), std::nullopt, content);
    range->setObjectName(QStringLiteral("productExpenseRangeField"));
    // The last day offered is 31 December five years ahead: with a date in 2024 that is 31
    // December 2029.
    range->setBounds(QDate(2020, 1, 1), QDate(today().year() + 5, 12, 31));
    if (m_from && m_to) range->setValue(TilloraDateRange{*m_from, *m_to});
    column->addWidget(range);
    auto *buttons = new QHBoxLayout;
    auto *apply = new TilloraButton(QStringLiteral("Apply"), content);
    apply->setObjectName(QStringLiteral("productExpenseApply"));
    apply->setIconName(QStringLiteral("filter_list"));
    auto *clear = new TilloraButton(QStringLiteral("Clear"), content);
    clear->setObjectName(QStringLiteral("productExpenseClear"));
    clear->setVariant(TilloraButtonVariant::outline);
    clear->setIconName(QStringLiteral("clear"));
    buttons->addWidget(apply, 1);
    buttons->addWidget(clear, 1);
    column->addLayout(buttons);
    auto *presets = new QHBoxLayout;
    column->addLayout(presets);

    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Filters");
    o.icon = QStringLiteral("filter_list");
    o.content = content;
    o.maxWidth = 460;
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("productExpenseFiltersDialog"));
    connect(search, &TilloraTextField::submitted, this, [this, search] {
        m_search = search->text();
        fetch();
    });
    // A range picked by hand matches no preset, hence the empty string, which also clears an
    // earlier preset.
    connect(range, &TilloraDateRangeField::rangeChanged, this,
            [this](const TilloraDateRange &r) { setRange(r.start, r.end, QString()); });
    range->setOnCleared([this] { setRange(std::nullopt, std::nullopt, QString()); });
    connect(apply, &QAbstractButton::clicked, dialog, [this, search, dialog] {
        m_search = search->text();
        dialog->accept();
    });
    // Sets the fields directly instead of calling setRange(), which would start a load of its own
    // before the one that follows result 2.
    connect(clear, &QAbstractButton::clicked, dialog, [this, dialog] {
        m_search.clear();
        m_from.reset();
        m_to.reset();
        m_preset.clear();
        dialog->done(2);
    });
    const struct
    {
        const char *key;
        const char *label;
    } keys[] = {{"today", "Today"}, {"week", "This Week"}, {"month", "This Month"}};
    for (const auto &k : keys) {
        auto *link = new TilloraButton(QString::fromLatin1(k.label), content);
        link->setObjectName(QStringLiteral("productExpensePreset_") + QLatin1String(k.key));
        link->setVariant(m_preset == QLatin1String(k.key) ? TilloraButtonVariant::secondary
                                                          : TilloraButtonVariant::ghost);
        link->setButtonHeight(32);
        const QString key = QString::fromLatin1(k.key);
        // Result 3 only says that a preset was chosen; the property on the dialog says which one.
        connect(link, &QAbstractButton::clicked, dialog, [dialog, key] {
            dialog->setProperty("preset", key);
            dialog->done(3);
        });
        presets->addWidget(link);
    }
    presets->addStretch(1);
    QString preset;
    // Copies the key into a local variable while the dialog is at hand, so the code after the
    // await does not touch the dialog. The reference stays valid because the variable lives in
    // this coroutine's frame across the wait.
    const auto read = [&preset](QDialog *d, int) { preset = d->property("preset").toString(); };
    QCoro::Task<int> asking = awaitDialog(dialog, read);
    const int result = co_await std::move(asking);
    // Any other result, such as closing the dialog, starts no load here.
    if (!self) co_return;
    if (result == QDialog::Accepted || result == 2) {
        QCoro::Task<> loading = fetch();
        co_await std::move(loading);
    } else if (result == 3) {
        if (preset == QStringLiteral("today"))
            quickToday();
        else if (preset == QStringLiteral("week"))
            quickThisWeek();
        else
            quickThisMonth();
    }
}

// Built anew for each use, so the two lists, deleting and approving all send the same business and
// expense context.
ServiceRequestContext ServicesProductExpenseListScreen::requestContext() const
{
    ServiceRequestContext context;
    context.businessHeaders = m_o.businessId;
    context.expenseContext = m_o.expenseContext;
    return context;
}

// Common path for approving and deleting. m_busy makes both refuse a second action, and m_loading
// disables the new expense button. m_error is left as it is, so an earlier failure remains on
// screen meanwhile.
QCoro::Task<> ServicesProductExpenseListScreen::act(std::function<QCoro::Task<>()> request,
                                                    QString action, QString done)
{
    m_busy = true;
    m_loading = true;
    showState();
    QCoro::Task<> running = services_ui::runRowAction(
        this, std::move(request), std::move(action), std::move(done), failureText,
        [this](bool failed) {
            // After a failure no reload follows, so m_loading has to be cleared here. After
            // success it stays set, and the fetch() passed as the last argument clears it when the
            // new rows arrive.
            m_busy = false;
            if (!failed) return;
            m_loading = false;
            showState();
        },
        [this] { return fetch(); });
    co_await std::move(running);
}

// Checks the rights and the id itself before asking, whichever way it was called. A row without a
// positive id has nothing on the server to delete.
QCoro::Task<> ServicesProductExpenseListScreen::deleteDraft(QJsonObject row)
{
    if (m_busy || !canDelete(row) || idOf(row) <= 0) co_return;
    QPointer self(this);
    QCoro::Task<bool> asking =
        showTilloraConfirmDialog(this, QStringLiteral("Delete draft invoice?"),
                                 invoiceNo(row) + QStringLiteral(" will be permanently deleted."),
                                 QStringLiteral("Delete"), true);
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return;
    const ServiceRequestContext context = requestContext();
    const qint64 id = idOf(row);
    const bool money = isMoney(row);
    QCoro::Task<> acting = act(
        [id, money, context] {
            return money ? ServiceExpensesApi::remove(id, context)
                         : ServiceUsagesApi::remove(id, context);
        },
        QStringLiteral("Delete"), QStringLiteral("Deleted."));
    co_await std::move(acting);
}

// The checks differ by kind: money needs the right to approve expenses, while products need the
// right to approve usage and at least one line. A missing right ends silently, but missing lines
// bring up a warning, since the user can add them.
QCoro::Task<> ServicesProductExpenseListScreen::approve(QJsonObject row)
{
    if (m_busy || idOf(row) <= 0) co_return;
    const bool money = isMoney(row);
    if (money ? !m_o.access.canApproveExpenses() : !m_o.access.canApproveUsage()) co_return;
    if (!money && service_records::linesOf(row).isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Add products before approving."));
        co_return;
    }
    QPointer self(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this,
        QStringLiteral("Approve ") + typeLabel(row, m_o.moneyLabel) + QStringLiteral(" Expense?"),
        invoiceNo(row) + (money ? QStringLiteral(" will deduct money from the selected account.")
                                : QStringLiteral(" will deduct products from inventory.")),
        QStringLiteral("Approve"));
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return;
    const ServiceRequestContext context = requestContext();
    const qint64 id = idOf(row);
    QCoro::Task<> acting = act(
        [id, money, context]() -> QCoro::Task<> {
            if (money) {
                QCoro::Task<> approving = ServiceExpensesApi::approve(id, context);
                co_await std::move(approving);
            } else {
                QCoro::Task<QJsonObject> approving = ServiceUsagesApi::approve(id, context);
                co_await std::move(approving);
            }
        },
        QStringLiteral("Approve"), QStringLiteral("Approved."));
    co_await std::move(acting);
}

} // namespace mirvanto
