/*
 * Merges stand-alone expenses and draft service usages into one table whose drafts are edited in
 * place. fetch reads the expenses, the draft usages and each usage's lines, and buildRows turns
 * them into JSON rows whose underscore keys exist only on this page. The model keeps typed text in
 * the row under "_edit_" keys until save sends it. The buttons are painted, not widgets: the
 * delegate and onClicked both call actionsOf and actionRects, so these must give the same result
 * for drawing and for clicks. Row actions go through act, which refuses nothing itself but holds
 * the busy flag that the actions check, and a new load replaces the rows along with any unsaved
 * edits.
 */
#include "features/admin/services/services_tab_expense_list.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/services/api/service_records.h"
#include "features/admin/services/services_colors.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_ui.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using namespace service_records;

namespace services_expense_list {

// Relies on the "_kind" that buildRows writes; a row without it counts as an expense.
bool isUsageRow(const QJsonObject &row)
{
    return row.value(QStringLiteral("_kind")).toString() == QStringLiteral("usage_line");
}

// The usage test comes first, so a usage row is not taken for a draft expense whatever its status
// says. Editing, saving and deleting all hang on this test.
bool isDraftExpense(const QJsonObject &row)
{
    return !isUsageRow(row) && isDraft(row);
}

// Joins the parts that have text. Product "Oil", service "Repair", warehouse "Main" and quantity
// "2" give "Oil for Repair (@ Main) x 2"; a missing part drops out together with its prefix.
QString lineDescription(const QJsonObject &line)
{
    const auto text = [&line](const char *key, const char *fallback = nullptr) {
        QJsonValue v = line.value(QLatin1String(key));
        // The second key is read only when the first is missing or null. An empty "product_name"
        // stays empty and does not fall back to "product".
        if ((v.isUndefined() || v.isNull()) && fallback) v = line.value(QLatin1String(fallback));
        if (v.isString()) return v.toString();
        if (v.isDouble()) return lenient::textForm(v);
        return QString();
    };
    QStringList parts;
    const QString product = text("product_name", "product");
    if (!product.isEmpty()) parts << product;
    const QString service = text("service_item_name");
    if (!service.isEmpty()) parts << QStringLiteral("for ") + service;
    const QString store = text("warehouse_name", "warehouse");
    if (!store.isEmpty()) parts << QStringLiteral("(@ ") + store + QLatin1Char(')');
    const QString qty = text("qty");
    if (!qty.isEmpty()) parts << QStringLiteral("x ") + qty;
    return parts.join(QLatin1Char(' '));
}

// Works in two passes. Expenses without a usage become rows at once, while those that name one are
// set aside by its id and only feed the totals of that usage's row. An expense whose usage is not
// in the usages list therefore gets no row. Expenses come first in the result, then usages, each
// in the order given.
QList<QJsonObject> buildRows(const QList<QJsonObject> &expenses,
                             const QList<std::pair<QJsonObject, QList<QJsonObject>>> &usages,
                             const QString &baseCurrency)
{
    QHash<qint64, QList<QJsonObject>> byUsage;
    QList<QJsonObject> rows;
    // Taken by value because a kind is added to the row; the caller's list stays as it was.
    for (QJsonObject e : expenses) {
        const QJsonValue usage = e.value(QStringLiteral("usage"));
        if (!usage.isNull() && !usage.isUndefined()) {
            // One unreadable usage stops the whole build, since the amount could be put neither in
            // a row nor in a total. fetch catches the error and shows the load as failed.
            const auto id = intOf(usage);
            if (!id)
                throw UserFacingError(
                    QStringLiteral("An expense names a usage that is not a number."));
            byUsage[*id] << e;
        }
        e.insert(QStringLiteral("_kind"), QStringLiteral("expense"));
        rows << e;
    }
    for (const auto &[usage, lines] : usages) {
        const auto id = intOf(usage.value(QStringLiteral("id")));
        // The id must be a JSON number. A usage with a text id or none is left out, the same rule
        // that fetch applies before it asks for the lines.
        if (!usage.value(QStringLiteral("id")).isDouble() || !id) continue;
        Decimal autoTotal;
        Decimal moneyTotal;
        for (const QJsonObject &e : byUsage.value(*id)) {
            const auto amount =
                Decimal::fromJson(e.value(QStringLiteral("amount")), Decimal::Commas::Reject);
            // An amount that cannot be read counts as zero, so one bad record does not cost the
            // user the whole row.
            const Decimal value = amount && amount->isValid() ? *amount : Decimal();
            // Expenses recognised by their note as made from usage lines count as product cost;
            // the rest are money spent on the usage.
            if (isAutoUsageLineNote(e))
                autoTotal += value;
            else
                moneyTotal += value;
        }
        Decimal linesTotal;
        QStringList descriptions;
        for (const QJsonObject &line : lines) {
            const auto qty = Decimal::fromJson(line.value(QStringLiteral("qty")));
            const auto cost = Decimal::fromJson(line.value(QStringLiteral("unit_cost_usd")));
            // A line adds to the total only when both quantity and unit cost can be read, but it
            // still counts as a line and is still described. Two lines of 2 at 5 and 3 at 4 give
            // 22.
            if (qty && cost && qty->isValid() && cost->isValid()) linesTotal += *qty * *cost;
            const QString d = lineDescription(line);
            if (!d.isEmpty()) descriptions << d;
        }
        QJsonObject row;
        row.insert(QStringLiteral("_kind"), QStringLiteral("usage_line"));
        row.insert(QStringLiteral("_usage_id"), *id);
        row.insert(QStringLiteral("_usage_title"), usage.value(QStringLiteral("title")).toString());
        // The "u" keeps a usage from sharing an id with an expense: usage 12 becomes "u12". The
        // plain number stays in "_usage_id", which approve sends.
        row.insert(QStringLiteral("id"), QStringLiteral("u%1").arg(*id));
        row.insert(QStringLiteral("service_item_name"),
                   usage.value(QStringLiteral("service_item_name")).toString());
        QString description;
        if (descriptions.isEmpty()) {
            description = QStringLiteral("No products yet");
        } else {
            // Names the first four lines and counts the rest: six descriptions end in " +2", while
            // exactly four have no suffix. Lines without any text are not in this count.
            description = descriptions.mid(0, 4).join(QStringLiteral(", "));
            if (descriptions.size() >= 5)
                description += QStringLiteral(" +%1").arg(descriptions.size() - 4);
        }
        row.insert(QStringLiteral("description"), description);
        // A usage has two totals and no single amount, so this stays null and the amount cell is
        // written from the two totals below.
        row.insert(QStringLiteral("amount"), QJsonValue());
        row.insert(QStringLiteral("currency"), baseCurrency);
        row.insert(QStringLiteral("status"), QStringLiteral("USAGE(DRAFT)"));
        // The recorded product expenses win when they are above zero, and otherwise the lines' own
        // total stands in. The two are not added: with 30 recorded and 22 from the lines the
        // result is 30, and with nothing recorded it is 22.
        const Decimal prod = autoTotal.isPositive() ? autoTotal : linesTotal;
        // Totals are stored as text so that their digits do not pass through a JSON double; the
        // amount formatter reads them back as decimals.
        row.insert(QStringLiteral("_prod_total"), prod.toText());
        row.insert(QStringLiteral("_money_total"), moneyTotal.toText());
        row.insert(QStringLiteral("_line_count"), int(lines.size()));
        rows << row;
    }
    return rows;
}

// Expenses show their own description. A usage joins what it has: id 12, title "Van", service
// "Repair" and two lines "Oil" and "Filter" give "SU#12 • Van • (Repair) — Oil, Filter 2
// products". With no lines the count is left out and the description reads "No products yet".
QString descriptionCell(const QJsonObject &row)
{
    if (!isUsageRow(row)) return row.value(QStringLiteral("description")).toString();
    QStringList parts;
    parts << QStringLiteral("SU#%1").arg(row.value(QStringLiteral("_usage_id")).toInteger());
    const QString title = row.value(QStringLiteral("_usage_title")).toString();
    if (!title.isEmpty()) parts << QStringLiteral("• ") + title;
    const QString service = row.value(QStringLiteral("service_item_name")).toString();
    if (!service.isEmpty()) parts << QStringLiteral("• (") + service + QLatin1Char(')');
    const QString description = row.value(QStringLiteral("description")).toString();
    if (!description.isEmpty()) parts << QStringLiteral("— ") + description;
    const int count = row.value(QStringLiteral("_line_count")).toInt();
    if (count > 0) parts << QStringLiteral("%1 products").arg(count);
    return parts.join(QLatin1Char(' '));
}

} // namespace services_expense_list

using namespace services_expense_list;

namespace {

// Matches the exact upper-case words; any other status gets the neutral colour.
QColor statusColor(const QString &status)
{
    if (status == QStringLiteral("APPROVED")) return services_colors::expenseApproved();
    if (status == QStringLiteral("DRAFT") || status == QStringLiteral("USAGE(DRAFT)"))
        return services_colors::expenseDraft();
    if (status == QStringLiteral("REJECTED")) return services_colors::expenseRejected();
    return services_colors::expenseOther();
}

// The painted pill and the model's status column both use this, so the two agree.
QString rowStatus(const QJsonObject &row)
{
    return isUsageRow(row) ? QStringLiteral("USAGE(DRAFT)") : statusOf(row);
}

// How an action of a row is drawn.
enum class ActionLook { outlined, filled, text, tonal, disabled };

// One button of a row. The key decides what a click runs and also picks the colour of "delete", so
// a renamed key has to change in the painter and in onClicked too.
struct RowAction
{
    QString label;
    QString key; // empty: drawn, never run
    ActionLook look;
    QString icon; // a kit glyph before the label, or none
};

// The actions of a row, in the order they are drawn.
QList<RowAction> actionsOf(const QJsonObject &row, const ServicesAccess &access)
{
    QList<RowAction> out;
    // A usage offers approval and nothing else; without that right its cell stays blank.
    if (isUsageRow(row)) {
        if (access.canApproveUsage())
            out << RowAction{QStringLiteral("Approve"), QStringLiteral("approve"),
                             ActionLook::tonal, QStringLiteral("verified")};
        return out;
    }
    // Save and Delete share the right to create expenses, while Approve has its own. A user with
    // neither right gets an empty cell, not the read-only mark.
    if (isDraftExpense(row)) {
        if (access.canCreateExpenses())
            out << RowAction{
                QStringLiteral("Save"), QStringLiteral("save"), ActionLook::outlined, {}};
        if (access.canApproveExpenses())
            out << RowAction{
                QStringLiteral("Approve"), QStringLiteral("approve"), ActionLook::filled, {}};
        if (access.canCreateExpenses())
            out << RowAction{
                QStringLiteral("Delete"), QStringLiteral("delete"), ActionLook::text, {}};
        return out;
    }
    // Reached by expenses that are no longer drafts. The empty key matches no action, so a click
    // on the mark does nothing.
    out << RowAction{QStringLiteral("Read-only"), QString(), ActionLook::disabled,
                     QStringLiteral("lock")};
    return out;
}

// Width in pixels of a button's glyph. actionRects reserves it plus a gap of 4, and the painter
// draws the glyph at the same size.
constexpr int kActionIcon = 14;

// Lays the buttons out from left to right, each as wide as its text plus 16, with a gap of 6. In a
// cell that starts at 100, a label 40 px wide without an icon takes 56 px from 108, and the next
// button starts at 170. With an icon it takes 74 px and the next starts at 188. The font must be
// the one the labels are drawn in, and the buttons are not cut to the cell.
QList<QRect> actionRects(const QRect &cell, const QList<RowAction> &actions, const QFont &font)
{
    QList<QRect> rects;
    int x = cell.left() + 8;
    const QFontMetrics fm(font);
    for (const RowAction &action : actions) {
        const int w =
            fm.horizontalAdvance(action.label) + 16 + (action.icon.isEmpty() ? 0 : kActionIcon + 4);
        rects << QRect(x, cell.center().y() - 13, w, 26);
        x += w + 6;
    }
    return rects;
}

// Draws each cell completely and does not call the base class, so selection and focus have no look
// of their own here. The access is borrowed from the page and read at each paint, so it must
// outlive the painting.
class ExpenseListDelegate : public QStyledItemDelegate
{
public:
    ExpenseListDelegate(const ServicesAccess *access, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_access(access)
    {}

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The whole record is fetched, because the status and the actions depend on several of its
        // fields and not just on the cell's text.
        const QJsonObject row = index.data(ServicesExpenseListModel::RowRole).value<QJsonObject>();
        p->save();
        p->fillRect(option.rect, OperationsThemeColors::operationsSurface());
        p->setPen(OperationsThemeColors::operationsBorder());
        p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        QFont f = option.font;
        f.setPixelSize(12);
        p->setRenderHint(QPainter::Antialiasing);
        // Comes from the model's flags, so the frame drawn below marks exactly the cells that can
        // be edited.
        const bool editable = index.flags() & Qt::ItemIsEditable;
        if (index.column() == ServicesExpenseListModel::StatusColumn) {
            const QString status = rowStatus(row);
            const QColor color = statusColor(status);
            // The weight is set before the text is measured, or the pill would be too narrow for
            // the semi-bold letters.
            f.setWeight(QFont::DemiBold);
            p->setFont(f);
            const int w = QFontMetrics(f).horizontalAdvance(status) + 18;
            const QRect pill(option.rect.left() + 8, option.rect.center().y() - 11, w, 22);
            p->setPen(services_ui::withAlpha(color, 0.25));
            p->setBrush(services_ui::withAlpha(color, 0.08));
            p->drawRoundedRect(pill, 11, 11);
            p->setPen(color);
            p->drawText(pill, Qt::AlignCenter, status);
        } else if (index.column() == ServicesExpenseListModel::ActionsColumn) {
            f.setWeight(QFont::DemiBold);
            p->setFont(f);
            const auto actions = actionsOf(row, *m_access);
            const auto rects = actionRects(option.rect, actions, f);
            const QColor primary = ThemeController::palette().primary;
            for (qsizetype i = 0; i < actions.size(); ++i) {
                const RowAction &action = actions[i];
                const QColor color =
                    action.look == ActionLook::disabled ? OperationsThemeColors::operationsMuted()
                    : action.key == QStringLiteral("delete") ? services_colors::usageVoid()
                                                             : primary;
                // Kept apart from the colour because a filled button uses that colour as its
                // background and needs another one for the label and glyph.
                QColor ink = color;
                switch (action.look) {
                case ActionLook::filled:
                    p->setPen(Qt::NoPen);
                    p->setBrush(color);
                    ink = ThemeController::palette().buttonForeground;
                    break;
                case ActionLook::tonal:
                    p->setPen(Qt::NoPen);
                    p->setBrush(services_ui::withAlpha(color, 0.14));
                    break;
                case ActionLook::text:
                    p->setPen(Qt::NoPen);
                    p->setBrush(Qt::NoBrush);
                    break;
                case ActionLook::outlined:
                case ActionLook::disabled:
                    p->setPen(services_ui::withAlpha(color, 0.6));
                    p->setBrush(Qt::NoBrush);
                    break;
                }
                p->drawRoundedRect(rects[i], 6, 6);
                QRect label = rects[i];
                // The glyph takes its space from the left and the label is centred in what
                // remains. In a button 74 px wide that starts at 100, the glyph covers 108 to 121
                // and the label 122 to 169, which leaves 48 px for a label of 40.
                if (!action.icon.isEmpty()) {
                    const QRect glyph(label.left() + 8, label.top(), kActionIcon, label.height());
                    paintGlyph(*p, glyph, action.icon, ink, kActionIcon);
                    label.setLeft(glyph.right() + 1);
                    label.setRight(label.right() - 4);
                }
                p->setFont(f);
                p->setPen(ink);
                p->drawText(label, Qt::AlignCenter, action.label);
            }
        } else {
            p->setFont(f);
            QRect text = option.rect.adjusted(8, 0, -8, 0);
            // An editable cell gets a rounded frame, and its text moves in by 2 px more on each
            // side to stay clear of it.
            if (editable) {
                p->setPen(services_ui::withAlpha(ThemeController::palette().primary, 0.45));
                p->setBrush(Qt::NoBrush);
                p->drawRoundedRect(option.rect.adjusted(4, 6, -4, -6), 5, 5);
                text = option.rect.adjusted(10, 0, -10, 0);
            }
            p->setPen(OperationsThemeColors::operationsText());
            // The alignment comes from the model, which sets amounts to the right, and text that
            // is too long ends in an ellipsis.
            p->drawText(
                text, index.data(Qt::TextAlignmentRole).toInt(),
                QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        }
        p->restore();
    }

private:
    const ServicesAccess *m_access;
};

} // namespace

// ---- the model --------------------------------------------------------------------------

ServicesExpenseListModel::ServicesExpenseListModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

// A full reset: the old rows go together with their "_edit_" keys, and views drop their selection
// and any open editor.
void ServicesExpenseListModel::setRows(QList<QJsonObject> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The model knows nothing of currencies, so the page supplies the text of amounts that are not
// drafts. With no rows there is no last index to report, hence the check.
void ServicesExpenseListModel::setAmountText(std::function<QString(const QJsonObject &)> text)
{
    m_amountText = std::move(text);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, AmountColumn), index(int(m_rows.size()) - 1, AmountColumn));
}

void ServicesExpenseListModel::setAmountHeading(const QString &heading)
{
    m_amountHeading = heading;
    Q_EMIT headerDataChanged(Qt::Horizontal, AmountColumn, AmountColumn);
}

// Sets both edits of a row as if they had been typed; a row number out of range is ignored. For a
// row that is not a draft expense the keys are stored but data does not show them.
void ServicesExpenseListModel::setEdit(int row, const QString &description, const QString &amount)
{
    if (row < 0 || row >= m_rows.size()) return;
    m_rows[row].insert(QStringLiteral("_edit_description"), description);
    m_rows[row].insert(QStringLiteral("_edit_amount"), amount);
    Q_EMIT dataChanged(index(row, DescriptionColumn), index(row, AmountColumn));
}

// A cell has no children, so a valid parent has no rows; Qt expects this of a flat table.
int ServicesExpenseListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ServicesExpenseListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The one place that says what can be edited: the description and amount of draft expenses.
// setData and the delegate both go by it.
Qt::ItemFlags ServicesExpenseListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && isDraftExpense(m_rows.at(index.row())) &&
        (index.column() == DescriptionColumn || index.column() == AmountColumn))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ServicesExpenseListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QJsonObject &row = m_rows.at(index.row());
    // Answered before the columns are looked at, since the record is the same for each cell of a
    // row.
    if (role == RowRole) return QVariant::fromValue(row);
    if (role == Qt::TextAlignmentRole)
        return int((index.column() == AmountColumn ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    // Display and edit share one answer, so an editor opens with the text that the cell shows.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const bool draft = isDraftExpense(row);
    switch (index.column()) {
    case TypeColumn:
        return isUsageRow(row) ? QStringLiteral("Usage") : QStringLiteral("Expense");
    case IdColumn:
        if (isUsageRow(row))
            return QStringLiteral("SU#%1").arg(row.value(QStringLiteral("_usage_id")).toInteger());
        return row.value(QStringLiteral("id")).toVariant().toString();
    case DescriptionColumn:
        // A typed text takes the place of the stored one, even when it is empty, because the test
        // is whether the key is there.
        if (draft && row.contains(QStringLiteral("_edit_description")))
            return row.value(QStringLiteral("_edit_description")).toString();
        return descriptionCell(row);
    case AmountColumn:
        if (draft) {
            // The edit is shown exactly as typed. Until there is one, the stored amount appears
            // with two decimals and without a currency, and an amount that cannot be read appears
            // as zero.
            if (row.contains(QStringLiteral("_edit_amount")))
                return row.value(QStringLiteral("_edit_amount")).toString();
            const auto amount = decimalOf(row.value(QStringLiteral("amount")));
            return ServicesCurrencyData::groupedFixed(amount.value_or(Decimal()), 2);
        }
        // Without a formatter the cell is empty, which is the state between creating the model and
        // setAmountText.
        return m_amountText ? m_amountText(row) : QString();
    case StatusColumn:
        return rowStatus(row);
    default:
        return {};
    }
}

// Keeps the typed text beside the server's fields and sends nothing; the amount is not checked
// here. The flags test also turns away an invalid index, so the row lookup below it has a real
// row, and since just two columns are editable the else branch is the amount.
bool ServicesExpenseListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    QJsonObject &row = m_rows[index.row()];
    if (index.column() == DescriptionColumn)
        row.insert(QStringLiteral("_edit_description"), value.toString());
    else
        row.insert(QStringLiteral("_edit_amount"), value.toString());
    Q_EMIT dataChanged(index, index);
    return true;
}

QVariant ServicesExpenseListModel::headerData(int section, Qt::Orientation orientation,
                                              int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case TypeColumn:
        return QStringLiteral("TYPE");
    case IdColumn:
        return QStringLiteral("ID");
    case DescriptionColumn:
        return QStringLiteral("DESCRIPTION");
    case AmountColumn:
        // The page sets this heading, as it depends on the currency shown.
        return m_amountHeading;
    case StatusColumn:
        return QStringLiteral("STATUS");
    case ActionsColumn:
        return QStringLiteral("ACTIONS");
    default:
        return {};
    }
}

// ---- the page ---------------------------------------------------------------------------

ServicesTabExpenseList::ServicesTabExpenseList(std::optional<qint64> businessId,
                                               ServicesAccess access, QWidget *parent)
    : QWidget(parent)
    , m_businessId(businessId)
    , m_access(std::move(access))
{
    setObjectName(QStringLiteral("servicesTabExpenseList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    // Without a business only this label is built. The later steps allow for it: showState and
    // layoutColumns return when their widgets are missing, and fetch returns when there is no
    // business.
    if (!m_businessId) {
        auto *label =
            services_ui::label(QStringLiteral("Select Business first."), 14, 500, {}, this);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 1);
        return;
    }
    m_pages =
        services_ui::listPages(this, QStringLiteral("Could not load expenses"),
                               QStringLiteral("servicesExpenseListFailure"), [this] { fetch(); });
    // The page for an empty list carries its own reload button, apart from the retry on the
    // failure page.
    auto *message = new QWidget(m_pages.stack);
    auto *messageColumn = new QVBoxLayout(message);
    messageColumn->addStretch(1);
    m_messageText = services_ui::label(QString(), 13, 500, {}, message);
    m_messageText->setObjectName(QStringLiteral("servicesExpenseListMessage"));
    m_messageText->setAlignment(Qt::AlignCenter);
    m_messageText->setWordWrap(true);
    messageColumn->addWidget(m_messageText);
    auto *reload = new TilloraButton(
        QStringLiteral("Reload"), [this] { fetch(); }, TilloraButtonVariant::outline,
        QStringLiteral("refresh"), message);
    reload->setObjectName(QStringLiteral("servicesExpenseListReload"));
    messageColumn->addWidget(reload, 0, Qt::AlignHCenter);
    messageColumn->addStretch(1);
    m_pages.empty = message;
    m_pages.stack->addWidget(message);

    m_model = new ServicesExpenseListModel(this);
    // The currency is looked up on each call and not kept, so a repaint is enough to show a
    // change. The totals of a usage are converted from US dollars, while an expense is written in
    // the currency it was recorded in.
    m_model->setAmountText([this](const QJsonObject &row) {
        const ServicesCurrencyData data = ServicesCurrency::of(this);
        if (isUsageRow(row))
            return QStringLiteral("Prod ") +
                   data.moneyFromUsd(decimalOr0(row.value(QStringLiteral("_prod_total")))) +
                   QStringLiteral("   Money ") +
                   data.moneyFromUsd(decimalOr0(row.value(QStringLiteral("_money_total"))));
        return data.money(decimalOr0(row.value(QStringLiteral("amount"))),
                          row.value(QStringLiteral("currency")).toString());
    });
    m_table =
        services_ui::listTable(m_pages.stack, QStringLiteral("servicesExpenseTable"), m_model, 46);
    // The delegate gets the address of the page's own access, not a copy.
    m_table->setItemDelegate(new ExpenseListDelegate(&m_access, m_table));
    // With all triggers on, a single click opens the editor of an editable cell. The model's flags
    // keep this away from other cells, the action buttons among them.
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    services_ui::TableLook look;
    look.headerWeight = 600;
    look.headerPadding = QStringLiteral("8px");
    services_ui::styleTable(m_table, look);
    connect(m_table, &QTableView::clicked, this, &ServicesTabExpenseList::onClicked);
    m_pages.rows = m_table;
    m_pages.stack->addWidget(m_table);
    column->addWidget(m_pages.stack, 1);
    // A currency change needs no new load: the stored rows stay, the heading is set again and the
    // visible cells are repainted with newly formatted amounts.
    ServicesCurrencyScope::watch(this, [this] {
        m_model->setAmountHeading(ServicesCurrency::of(this).columnLabel(QStringLiteral("AMOUNT")));
        m_table->viewport()->update();
    });
    m_model->setAmountHeading(ServicesCurrency::of(this).columnLabel(QStringLiteral("AMOUNT")));
    // Puts the table area into a defined state before the first load has begun.
    showState();
    QPointer self(this);
    // The first load waits for the event loop, after the constructor has returned and the creator
    // has been able to place the page. The guard covers a page deleted before then.
    QTimer::singleShot(0, this, [self] {
        if (self) self->fetch();
    });
}

// Chooses the visible page from the loading flag, the error text and the row count, so those must
// be up to date before the call. fetch calls it at its start and at its end.
void ServicesTabExpenseList::showState()
{
    if (!m_pages.stack) return;
    m_messageText->setText(QStringLiteral("No expenses/usages."));
    // In the theme's text colour of the moment.
    module_kit::dressLabel(m_messageText, 13, 500);
    // A failed load is a failure with Retry, never "No expenses/usages.".
    services_ui::showListPage(m_pages, m_loading, m_error, m_model->rowCount() == 0);
    layoutColumns();
}

void ServicesTabExpenseList::layoutColumns()
{
    if (!m_table) return;
    // Ties the list of widths to the number of columns: adding a column stops the build here until
    // it has been given a share below.
    static_assert(ServicesExpenseListModel::ColumnCount == 6);
    services_ui::spreadColumns(m_table,
                               {{0, 0.9}, {1, 0.9}, {2, 2.8}, {3, 2.2}, {4, 1.4}, {5, 2.2}}, 600);
}

void ServicesTabExpenseList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutColumns();
}

// The view reports just the cell, so the button is found by working out the same rectangles that
// the delegate drew and testing the cursor against them.
void ServicesTabExpenseList::onClicked(const QModelIndex &index)
{
    if (!index.isValid() || index.column() != ServicesExpenseListModel::ActionsColumn) return;
    const QJsonObject row = m_model->rows().at(index.row());
    const auto actions = actionsOf(row, m_access);
    // Size and weight must match those the delegate uses for this column, or the areas that react
    // would drift away from the buttons drawn.
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    const auto rects = actionRects(m_table->visualRect(index), actions, f);
    // The clicked signal carries no position, so the cursor is read and mapped to the viewport,
    // the coordinates that visualRect uses.
    const QPoint pos = m_table->viewport()->mapFromGlobal(QCursor::pos());
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (!rects[i].contains(pos)) continue;
        // The rectangles do not overlap, so one click runs at most one action. A click between
        // buttons, or on one with an empty key, runs none.
        const QString key = actions[i].key;
        if (key == QStringLiteral("save")) save(index.row());
        if (key == QStringLiteral("approve")) approve(index.row());
        if (key == QStringLiteral("delete")) deleteExpense(index.row());
    }
}

// Loads everything before touching the model. After each wait it checks that the page still exists
// and that no newer load has begun; a load that was overtaken returns at once and leaves the flags
// and rows to the newer one.
QCoro::Task<> ServicesTabExpenseList::fetch()
{
    if (!m_businessId) co_return;
    QPointer self(this);
    // Each load takes a new number, which makes the earlier ones out of date. Starting a load
    // while another runs is therefore allowed.
    const int ticket = m_loads.next();
    m_loading = true;
    m_error.clear();
    showState();
    ServiceRequestContext context;
    context.businessHeaders = m_businessId;
    try {
        QCoro::Task<QList<QJsonObject>> listing =
            ServiceExpensesApi::list(ServiceExpensesApi::servicesListQuery(*m_businessId), context);
        const QList<QJsonObject> expenses = co_await std::move(listing);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        QCoro::Task<QList<QJsonObject>> drafts =
            ServiceUsagesApi::list(ServiceUsagesApi::draftsQuery(*m_businessId), context);
        const QList<QJsonObject> usages = co_await std::move(drafts);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        QList<std::pair<QJsonObject, QList<QJsonObject>>> withLines;
        // The lines are read one usage after another, so five drafts mean seven reads in sequence,
        // counting the two lists. Usages without a numeric id are skipped here and would be
        // skipped by buildRows too.
        for (const QJsonObject &usage : usages) {
            const QJsonValue id = usage.value(QStringLiteral("id"));
            if (!id.isDouble()) continue;
            QCoro::Task<QList<QJsonObject>> reading =
                ServiceUsagesApi::lines(qint64(id.toDouble()), context);
            QList<QJsonObject> lines = co_await std::move(reading);
            if (!self || !m_loads.isCurrent(ticket)) co_return;
            withLines.push_back({usage, std::move(lines)});
        }
        // The rows are replaced in one step once all reads have succeeded. After a failure the
        // model still holds the previous rows, though the error is what showState goes by.
        m_model->setRows(
            buildRows(expenses, withLines, ServicesCurrency::of(this).normalize(QString())));
    } catch (...) {
        // The failure of an overtaken load must not put an error over the newer load's result.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = services_ui::httpFailureText(std::current_exception(), QStringLiteral("null"));
    }
    // Only the current load gets this far, whether it succeeded or failed.
    m_loading = false;
    showState();
}

// The common path of save, approve and delete. The busy flag is set before the request starts and
// cleared by the runner's callback, and those methods return at once while it is set, so a second
// click does not send a second request. The runner also gets fetch, to load the list again.
QCoro::Task<> ServicesTabExpenseList::act(std::function<QCoro::Task<>()> request, QString action,
                                          QString done)
{
    m_busy = true;
    QCoro::Task<> running = services_ui::runRowAction(
        this, std::move(request), std::move(action), std::move(done),
        [](std::exception_ptr error) {
            return tilloraErrorMessage(error, QStringLiteral("Request failed"));
        },
        [this](bool) { m_busy = false; }, [this] { return fetch(); });
    co_await std::move(running);
}

// Repeats the checks behind the drawn button, the right and the draft state, because it takes only
// a row number and does not rely on the caller having made them.
QCoro::Task<> ServicesTabExpenseList::save(int rowIndex)
{
    if (m_busy || rowIndex < 0 || rowIndex >= m_model->rowCount()) co_return;
    if (!m_access.canCreateExpenses()) co_return;
    // A copy, since a load can replace the model's rows while the request is running.
    const QJsonObject row = m_model->rows().at(rowIndex);
    if (!isDraftExpense(row)) co_return;
    const auto id = intOf(row.value(QStringLiteral("id")));
    if (!id) co_return;
    // Read through the model, so an edited cell gives the typed text and an untouched one the text
    // it shows. Both fields are sent even when just one was changed.
    const QString description =
        m_model->index(rowIndex, ServicesExpenseListModel::DescriptionColumn).data().toString();
    const QString amount =
        m_model->index(rowIndex, ServicesExpenseListModel::AmountColumn).data().toString();
    ServiceRequestContext context;
    context.businessHeaders = m_businessId;
    const QString currency = row.value(QStringLiteral("currency")).toString();
    const std::optional<qint64> business = m_businessId;
    // The request captures values only, neither the page nor the row number, so it does not depend
    // on the list staying as it is.
    QCoro::Task<> acting = act(
        [id = *id, description, amount, currency, business, context] {
            return ServiceExpensesApi::update(id, description, amount, currency, business, context);
        },
        QStringLiteral("Update"), QStringLiteral("Updated."));
    co_await std::move(acting);
}

// Serves both kinds of row, each with its own right and its own request. Only the id is sent, so
// edits typed into a draft but not saved are not part of the approval.
QCoro::Task<> ServicesTabExpenseList::approve(int rowIndex)
{
    if (m_busy || rowIndex < 0 || rowIndex >= m_model->rowCount()) co_return;
    const QJsonObject row = m_model->rows().at(rowIndex);
    const bool usage = isUsageRow(row);
    if (usage ? !m_access.canApproveUsage() : !m_access.canApproveExpenses()) co_return;
    ServiceRequestContext context;
    context.businessHeaders = m_businessId;
    QCoro::Task<> acting = act(
        [usage, row, context]() -> QCoro::Task<> {
            // The two requests return different types; wrapping them in one coroutine without a
            // result lets act treat them alike. The usage's answer is dropped.
            if (usage) {
                QCoro::Task<QJsonObject> approving = ServiceUsagesApi::approve(
                    row.value(QStringLiteral("_usage_id")).toInteger(), context);
                co_await std::move(approving);
            } else {
                QCoro::Task<> approving = ServiceExpensesApi::approve(
                    intOf(row.value(QStringLiteral("id"))).value_or(0), context);
                co_await std::move(approving);
            }
        },
        QStringLiteral("Approve"), QStringLiteral("Approved."));
    co_await std::move(acting);
}

// Checks the right, the draft state and the id before asking, so the question appears only for a
// row that can be deleted.
QCoro::Task<> ServicesTabExpenseList::deleteExpense(int rowIndex)
{
    if (m_busy || rowIndex < 0 || rowIndex >= m_model->rowCount()) co_return;
    const QJsonObject row = m_model->rows().at(rowIndex);
    if (!m_access.canCreateExpenses() || !isDraftExpense(row)) co_return;
    const auto id = intOf(row.value(QStringLiteral("id")));
    if (!id) co_return;
    // The dialog can stay open for long, and the page may be gone when it closes.
    QPointer self(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Delete draft?"),
        QStringLiteral("Expense #%1 will be permanently deleted.").arg(*id),
        QStringLiteral("Delete"), true);
    const bool yes = co_await std::move(asking);
    // From here on only the id taken before the question is used. The row number may point to
    // another expense by now if the list was loaded again.
    if (!self || !yes) co_return;
    ServiceRequestContext context;
    context.businessHeaders = m_businessId;
    QCoro::Task<> acting =
        act([id = *id, context] { return ServiceExpensesApi::remove(id, context); },
            QStringLiteral("Delete"), QStringLiteral("Deleted."));
    co_await std::move(acting);
}

} // namespace mirvanto
