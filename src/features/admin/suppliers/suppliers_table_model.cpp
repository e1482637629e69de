/*
 * Holds the supplier rows for the views and paints them. The model keeps the suppliers and their
 * balances side by side and works out texts and flags on demand in data(), partly through roles of
 * its own. The delegate takes its values from those roles, never from the Supplier itself, and
 * paint() splits into a table cell or a whole card. A card gathers four columns of its row, so a
 * view needs to show just one column for it. Widths and offsets are fixed pixels that have to
 * agree between the helpers and the row heights in sizeHint().
 */
#include "features/admin/suppliers/suppliers_table_model.h"

#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/theme/tillora_theme_palette.h"
#include "features/admin/suppliers/supplier_display.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_shown_name.h"

#include <QPainter>
#include <QPainterPath>

namespace mirvanto {

namespace {

void paintAvatar(QPainter *p, const QRect &box, const QString &initials)
{
    // The colour is picked from the text actually drawn, so blank initials get the colour
    // belonging to "?".
    const QString text = initials.trimmed().isEmpty() ? QStringLiteral("?") : initials;
    const QColor color = TilloraInitialsAvatar::colorFor(text);
    // The tint goes on a copy, which leaves `color` at full strength for the letters.
    QColor fill = color;
    fill.setAlphaF(0.12f);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawEllipse(box);
    p->setPen(color);
    // The letters scale with the circle: a 30 px table avatar gives 10.2, a 42 px card avatar
    // 14.28.
    p->setFont(tilloraFont(0.34 * box.height(), 800));
    p->drawText(box, Qt::AlignCenter, text);
}

void paintPill(QPainter *p, const QRect &cell, bool active)
{
    const QColor color = active ? theme_role::success() : theme_role::neutral();
    const QString word = active ? QStringLiteral("Active") : QStringLiteral("Inactive");
    const QFont font = tilloraFont(12, 600);
    const int textWidth = QFontMetrics(font).horizontalAdvance(word);
    // The extra 26 px are 18 before the word (8 margin, 6 dot, 4 gap) and 8 after it. The text box
    // below ends 4 px before the edge, so the word has 4 px to spare. Change these numbers
    // together.
    const QRect pill(cell.center().x() - (textWidth + 26) / 2, cell.center().y() - 12,
                     textWidth + 26, 24);
    QColor fill = color;
    fill.setAlphaF(0.10f);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(pill, 12, 12);
    p->setBrush(color);
    p->drawEllipse(QRect(pill.left() + 8, pill.center().y() - 3, 6, 6));
    p->setPen(color);
    p->setFont(font);
    p->drawText(pill.adjusted(18, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, word);
}

void paintDots(QPainter *p, const QRect &box)
{
    p->setPen(module_kit::text());
    p->setFont(TilloraIcons::font(20));
    p->drawText(box, Qt::AlignCenter, TilloraIcons::glyph(QStringLiteral("more_vert")));
}

void paintTwoLines(QPainter *p, const QRect &box, const QString &first, const QString &second,
                   int firstWeight)
{
    const QFont top = tilloraFont(13, firstWeight);
    const QFont bottom = tilloraFont(12, 400);
    // The two boxes meet just below the middle. In a 52 px row the upper covers 9 to 26 and the
    // lower starts at 27.
    const QRect upper(box.left(), box.top() + box.height() / 2 - 17, box.width(), 18);
    const QRect lower(box.left(), box.top() + box.height() / 2 + 1, box.width(), 16);
    p->setFont(top);
    p->setPen(module_kit::text());
    p->drawText(upper, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(top).elidedText(first, Qt::ElideRight, upper.width()));
    p->setFont(bottom);
    p->setPen(module_kit::muted());
    p->drawText(lower, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(bottom).elidedText(second, Qt::ElideRight, lower.width()));
}

} // namespace

// ---- Model -----------------------------------------------------------------------------------

SuppliersTableModel::SuppliersTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void SuppliersTableModel::setRows(QList<Supplier> suppliers, QHash<qint64, qint64> balances)
{
    // Both members change inside one reset, so a view can't read new suppliers with old balances.
    // A reset also drops the views' selection and invalidates persistent indexes.
    beginResetModel();
    m_suppliers = std::move(suppliers);
    m_balances = std::move(balances);
    endResetModel();
}

void SuppliersTableModel::setMoneyText(MoneyText money)
{
    // The function is called afresh for each display text, so a change in what it returns needs
    // only refreshMoney(), not another call here.
    m_money = std::move(money);
    refreshMoney();
}

void SuppliersTableModel::refreshMoney()
{
    // Without rows the last row would be -1 and the range would have no valid index.
    if (m_suppliers.isEmpty()) return;
    Q_EMIT dataChanged(index(0, BalanceColumn), index(rowCount() - 1, BalanceColumn));
}

int SuppliersTableModel::rowCount(const QModelIndex &parent) const
{
    // A table model has no children, so a valid parent must report 0 rows; columnCount() does the
    // same.
    return parent.isValid() ? 0 : int(m_suppliers.size());
}

int SuppliersTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SuppliersTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_suppliers.size()) return {};
    const Supplier &s = m_suppliers.at(index.row());
    const qint64 balance = balanceCents(s.id);
    // Counts from 1: row 0 is position 1. It follows the current order of the list, not the
    // supplier's id.
    const int position = index.row() + 1;
    // This role and the next two ignore the column, so they give the same answer from any cell of
    // the row.
    if (role == PositiveRole) return balance > 0;
    if (role == ActiveRole) return s.isActive;
    // A name is cut before anything measures it (an elided line lays out the whole text).
    if (role == InitialsRole) return supplier_display::initials(shown_name::cut(s.companyName));
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case SupplierColumn:
            return shown_name::cut(s.companyName);
        case ContactColumn:
            return supplier_display::text(s.email);
        case AddressColumn:
            return supplier_display::address(s);
        case BalanceColumn:
            // An empty std::function throws when called, so until setMoneyText() supplies one the
            // plain amount is shown.
            return m_money ? m_money(balance) : centsToAmount(balance).toText();
        case StatusColumn:
            return s.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive");
        default:
            return {};
        }
    }
    // Only two columns have a second line; the others return an empty variant, which the delegate
    // reads as an empty string.
    if (role == SecondLineRole) {
        switch (index.column()) {
        case SupplierColumn:
            return supplier_display::code(s, position);
        case ContactColumn:
            return supplier_display::phone(s.phone);
        default:
            return {};
        }
    }
    return {};
}

QVariant SuppliersTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) {
        // These alignments mirror how the delegate paints the cells: balance to the right, status
        // and actions centred.
        if (section == BalanceColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (section == StatusColumn || section == ActionsColumn) return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    // The order must follow the Column enum, since the section number is the list index. value()
    // gives an empty string for a section out of range.
    static const QStringList heads = {QStringLiteral("SUPPLIER"), QStringLiteral("CONTACT"),
                                      QStringLiteral("ADDRESS"),  QStringLiteral("TOTAL BALANCE"),
                                      QStringLiteral("STATUS"),   QStringLiteral("ACTIONS")};
    return heads.value(section);
}

// ---- Delegate --------------------------------------------------------------------------------

SupplierRowDelegate::SupplierRowDelegate(Form form, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_form(form)
{}

// The heights must hold what is painted: a card's three lines take 20 + 17 + 17 = 54 px of 72.
QSize SupplierRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    Q_UNUSED(index)
    return QSize(option.rect.width(), m_form == Form::Card ? 72 : 52);
}

QRect SupplierRowDelegate::cardActionsRect(const QRect &row)
{
    // In a row 360 px wide starting at 0, the box covers x 319 to 352. paintCard() also measures
    // the balance and the texts from it, so moving it shifts them too.
    return QRect(row.right() - 40, row.center().y() - 17, 34, 34);
}

void SupplierRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The base class paint isn't called, so the background has to be filled here and no selection
    // or hover state is drawn.
    painter->fillRect(option.rect, module_kit::surface());
    if (m_form == Form::Card)
        paintCard(painter, option, index);
    else
        paintTableCell(painter, option, index);
    painter->restore();
}

void SupplierRowDelegate::paintTableCell(QPainter *p, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    // The texts keep 12 px from the sides, while the bottom line uses the full rectangle so that
    // it joins up across the columns.
    const QRect cell = option.rect.adjusted(12, 0, -12, 0);
    p->setPen(module_kit::border());
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    const QString text = index.data().toString();
    const QString second = index.data(SuppliersTableModel::SecondLineRole).toString();
    switch (index.column()) {
    case SuppliersTableModel::SupplierColumn: {
        const QRect avatar(cell.left(), cell.center().y() - 15, 30, 30);
        paintAvatar(p, avatar, index.data(SuppliersTableModel::InitialsRole).toString());
        // The texts start after the 30 px avatar and a 10 px gap.
        paintTwoLines(p, cell.adjusted(40, 0, 0, 0), text, second, 600);
        break;
    }
    case SuppliersTableModel::ContactColumn:
        paintTwoLines(p, cell, text, second, 400);
        break;
    case SuppliersTableModel::AddressColumn: {
        const QFont font = tilloraFont(13, 400);
        p->setFont(font);
        p->setPen(module_kit::muted());
        p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(text, Qt::ElideRight, cell.width()));
        break;
    }
    case SuppliersTableModel::BalanceColumn: {
        const bool positive = index.data(SuppliersTableModel::PositiveRole).toBool();
        const QFont font = tilloraFont(13, positive ? 600 : 400);
        p->setFont(font);
        p->setPen(positive ? ThemeController::palette().primary : module_kit::muted());
        p->drawText(cell, Qt::AlignRight | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(text, Qt::ElideRight, cell.width()));
        break;
    }
    case SuppliersTableModel::StatusColumn:
        // The pill chooses its own word from the flag and doesn't use the cell's display text. A
        // change of wording has to be made in paintPill() and in data().
        paintPill(p, option.rect, index.data(SuppliersTableModel::ActiveRole).toBool());
        break;
    case SuppliersTableModel::ActionsColumn:
        paintDots(p, QRect(option.rect.center().x() - 17, option.rect.center().y() - 17, 34, 34));
        break;
    default:
        break;
    }
}

void SupplierRowDelegate::paintCard(QPainter *p, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // Going through the index's own model keeps the rows matched even if a proxy sits in between.
    const QAbstractItemModel *model = index.model();
    const QModelIndex supplier = model->index(index.row(), SuppliersTableModel::SupplierColumn);
    const QModelIndex contact = model->index(index.row(), SuppliersTableModel::ContactColumn);
    const QModelIndex address = model->index(index.row(), SuppliersTableModel::AddressColumn);
    const QModelIndex balance = model->index(index.row(), SuppliersTableModel::BalanceColumn);
    const QRect row = option.rect;
    // The last card has no line below it. The others start theirs past the avatar, which ends 54
    // px in.
    if (index.row() < model->rowCount() - 1) {
        p->setPen(module_kit::border());
        p->drawLine(row.left() + 66, row.bottom(), row.right(), row.bottom());
    }
    const QRect avatar(row.left() + 12, row.center().y() - 21, 42, 42);
    paintAvatar(p, avatar, supplier.data(SuppliersTableModel::InitialsRole).toString());

    const QRect actions = cardActionsRect(row);
    paintDots(p, actions);
    // The balance column is 78 px wide and ends 6 px before the actions box.
    const QRect money(actions.left() - 84, row.top(), 78, row.height());
    const bool positive = balance.data(SuppliersTableModel::PositiveRole).toBool();
    const QFont moneyFont = tilloraFont(13, 700);
    p->setFont(moneyFont);
    p->setPen(positive ? ThemeController::palette().primary : module_kit::muted());
    p->drawText(QRect(money.left(), row.center().y() - 17, money.width(), 18),
                Qt::AlignRight | Qt::AlignVCenter,
                QFontMetrics(moneyFont).elidedText(balance.data().toString(), Qt::ElideRight,
                                                   money.width()));
    p->setFont(tilloraFont(11, 400));
    p->setPen(module_kit::muted());
    p->drawText(QRect(money.left(), row.center().y() + 1, money.width(), 16),
                Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Balance"));

    // The texts take what is left between the avatar and the balance, with gaps of 12 and 8 px.
    // The width is the row's less 198, so 360 px leaves 162.
    const QRect texts(avatar.right() + 12, row.top(), money.left() - avatar.right() - 20,
                      row.height());
    const QString name = supplier_display::mobileName(supplier.data().toString());
    // The fallback compares the display text itself, so it depends on the exact placeholder that
    // supplier_display::phone() returns.
    QString third = contact.data(SuppliersTableModel::SecondLineRole).toString();
    // The card shows the address when there is no phone.
    if (third == QStringLiteral("-")) third = address.data().toString();
    const QFont nameFont = tilloraFont(14, 600);
    const QFont small = tilloraFont(12, 400);
    p->setFont(nameFont);
    p->setPen(module_kit::text());
    // Half of the 54 px text block lies above the centre.
    const int top = row.center().y() - 27;
    const QRect nameBox(texts.left(), top, texts.width(), 20);
    // The name is cut off at its box without an ellipsis. The clip must be undone before the next
    // lines, which lie outside that box.
    p->save();
    p->setClipRect(nameBox);
    p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
    p->restore();
    p->setFont(small);
    p->setPen(module_kit::muted());
    p->drawText(QRect(texts.left(), top + 20, texts.width(), 17), Qt::AlignLeft | Qt::AlignVCenter,
                supplier.data(SuppliersTableModel::SecondLineRole).toString());
    p->drawText(QRect(texts.left(), top + 37, texts.width(), 17), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(small).elidedText(third, Qt::ElideRight, texts.width()));
}

} // namespace mirvanto
