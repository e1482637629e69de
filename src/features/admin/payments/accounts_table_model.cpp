/*
 * Turns the list of prepared account entries into a table and paints it either as table cells or
 * as cards. The model holds the entries and an ordered column list that depends on manage mode;
 * the delegate fetches the entry for a row straight from the model and draws its ready-made texts,
 * so no amount is computed here. Group headings and accounts share one flat row sequence, told
 * apart by the entry's group flag. The model's own roles serve tooltips, accessibility and plain
 * display text. Row heights and the painted layout depend on each other and have to change
 * together.
 */
#include "features/admin/payments/accounts_table_model.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_list_rows.h"
#include "shared/widgets/tillora_currency_flag.h"

#include <QPainter>
#include <QPainterPath>

namespace mirvanto {

namespace {

QColor faded(QColor color, double alpha)
{
    // The colour came in by value, so the caller's palette colour keeps its own alpha.
    color.setAlphaF(alpha);
    return color;
}

QColor accent()
{
    return ThemeController::palette().primary;
}

QFont uiFont(int px, int weight)
{
    QFont font;
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Text elided into `rect`.
void drawText(QPainter *p, const QRect &rect, const QString &text, const QFont &font,
              const QColor &color, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p->setFont(font);
    p->setPen(color);
    // Measured with the same font that is set on the painter; otherwise the cut would not match
    // the drawn width.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    p->drawText(rect, int(align) | Qt::TextSingleLine, shown);
}

// A rounded pill starting at `left`, vertically centred on `centerY`; gives its width.
int drawPill(QPainter *p, int left, int centerY, int maxWidth, const QString &text,
             const QColor &fg, const QColor &fill, const QColor &outline)
{
    const QFont font = uiFont(11, 600);
    const QFontMetrics fm(font);
    // The 20 is 10 px of padding on either side: a text 40 px wide gives a 60 px pill. When
    // maxWidth is smaller, the text is elided inside the pill instead.
    const int width = qMin(maxWidth, fm.horizontalAdvance(text) + 20);
    const QRectF box(left, centerY - 11, width, 22);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // An invalid colour, such as a default QColor, means no outline here and no fill on the next
    // line; the callers below rely on this to pick one style or the other.
    p->setPen(outline.isValid() ? QPen(outline, 1) : Qt::NoPen);
    p->setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the box. A
    // radius of 11 on a height of 22 rounds the ends fully.
    p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    drawText(p, box.toRect().adjusted(10, 0, -10, 0), text, font, fg, Qt::AlignCenter);
    p->restore();
    return width;
}

int drawScopePill(QPainter *p, int left, int centerY, int maxWidth, const AccountsEntry &e)
{
    QString label = e.scopeLabel.trimmed();
    // An entry with a blank scope label still gets a readable pill, worded by its shared flag.
    if (label.isEmpty()) label = e.shared ? QStringLiteral("Shared") : QStringLiteral("Branch");
    const QColor color = e.shared ? OperationsThemeColors::operationsMuted() : accent();
    // Outline without fill, which sets scope pills apart from the filled status pills.
    return drawPill(p, left, centerY, maxWidth, label, color, QColor(), faded(color, 0.55));
}

void drawStatusPill(QPainter *p, int left, int centerY, bool active)
{
    if (active)
        drawPill(p, left, centerY, 120, QStringLiteral("Active"), theme_role::success(),
                 faded(theme_role::success(), 0.10), QColor());
    else
        drawPill(p, left, centerY, 120, QStringLiteral("Inactive"),
                 OperationsThemeColors::operationsMuted(),
                 faded(OperationsThemeColors::operationsMuted(), 0.10), QColor());
}

void drawGlyph(QPainter *p, const QRect &rect, const QString &icon, const QColor &color, int size)
{
    p->setFont(TilloraIcons::font(size));
    p->setPen(color);
    p->drawText(rect, Qt::AlignCenter, TilloraIcons::glyph(icon));
}

// The flag and the code of a currency cell; gives the right edge used.
int drawCurrency(QPainter *p, int left, int centerY, int flagSize,
                 const TilloraCurrencyOption &currency, const QString &text, int maxRight)
{
    TilloraCurrencyFlag::paint(*p, QRectF(left, centerY - flagSize / 2.0, flagSize, flagSize),
                               currency, false);
    // The text starts 8 px after the flag. The width is held at 0 or more, since a narrow cell
    // could leave less room than the flag and the gap take.
    const QRect textRect(left + flagSize + 8, centerY - 10, qMax(0, maxRight - left - flagSize - 8),
                         20);
    drawText(p, textRect, text, uiFont(13, 700), OperationsThemeColors::operationsText());
    return textRect.left() + QFontMetrics(uiFont(13, 700)).horizontalAdvance(text);
}

} // namespace

AccountsTableModel::AccountsTableModel(bool manageMode, QObject *parent)
    : QAbstractTableModel(parent)
    , m_manage(manageMode)
{
    // A section number is a position in this list, not the enum's value: Status is section 4 in
    // manage mode and 6 in the overview. Convert with columnAt and sectionOf instead of casting.
    m_columns = manageMode ? QList<Column>{Account, Type, Currency, Branch, Status, Action}
                           : QList<Column>{Account, Type,      Currency, Branch,
                                           Balance, BaseValue, Status,   Action};
}

void AccountsTableModel::setEntries(QList<AccountsEntry> entries, const QString &baseCode)
{
    // Entries and base code change inside one reset, so attached views discard their old indexes
    // and read rows and the base value heading from the same state.
    beginResetModel();
    m_entries = std::move(entries);
    m_baseCode = baseCode;
    endResetModel();
}

double AccountsTableModel::flexOf(Column column) const
{
    // Shares, not pixels. The overview's weights add up to 9.2, so Account has 2.4 parts of 9.2;
    // manage mode's add up to 6.9, with 2.5 for Account.
    switch (column) {
    case Account:
        return m_manage ? 2.5 : 2.4;
    case Type:
    case Branch:
        return 1.25;
    case Currency:
        return 1.05;
    case Balance:
    case BaseValue:
        return 1.2;
    case Status:
        return 0.85;
    case Action:
        return 0;
    }
    return 1;
}

int AccountsTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent has no children because the table is flat; group headings are ordinary rows,
    // not parents of the accounts below them.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int AccountsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant AccountsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const AccountsEntry &e = m_entries.at(index.row());
    // This role gives the row number for use with entry(), not the entry itself, and it is the
    // same in each column.
    if (role == kEntryRole) return index.row();
    // The row's button says what a tap does.
    if (role == Qt::ToolTipRole) {
        // Group headings have no action, and the other columns give no tooltip.
        if (e.group || m_columns.at(index.column()) != Action) return {};
        return m_manage ? QStringLiteral("Edit account") : QStringLiteral("Open transactions");
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    // Headings fill up to four columns, and the rest stay empty. Manage mode has neither Balance
    // nor BaseValue in its column list, so a heading there shows its label and count.
    if (e.group) {
        switch (m_columns.at(index.column())) {
        case Account:
            return e.label;
        case Type:
            return e.countText;
        case Balance:
            return m_manage ? QVariant() : QVariant(QStringLiteral("Group total"));
        case BaseValue:
            return e.totalText;
        default:
            return {};
        }
    }
    switch (m_columns.at(index.column())) {
    case Account:
        return e.name;
    case Type:
        return e.visual.label;
    case Currency:
        return e.currencyCode;
    case Branch:
        return e.scopeLabel;
    case Balance:
        return e.balanceText;
    case BaseValue:
        return e.baseText;
    case Status:
        return e.active ? QStringLiteral("Active") : QStringLiteral("Inactive");
    case Action:
        // The cell is drawn as a bare icon, so its wording goes to assistive tools while the
        // display text stays empty.
        return role == Qt::AccessibleTextRole
                   ? QVariant(m_manage ? QStringLiteral("Edit account")
                                       : QStringLiteral("Open transactions"))
                   : QVariant();
    }
    return {};
}

QVariant AccountsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    const Column column = m_columns.at(section);
    // Amount headings are right-aligned to sit over the right-aligned amounts that paintCell
    // draws.
    if (role == Qt::TextAlignmentRole)
        return int((column == Balance || column == BaseValue ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (column) {
    case Account:
        return QStringLiteral("Account");
    case Type:
        return QStringLiteral("Type");
    case Currency:
        return QStringLiteral("Currency");
    case Branch:
        return QStringLiteral("Branch");
    case Balance:
        return QStringLiteral("Balance");
    case BaseValue:
        // With a base code of "USD" the heading reads "USD Value".
        return m_baseCode + QStringLiteral(" Value");
    case Status:
        return QStringLiteral("Status");
    case Action:
        return QString();
    }
    return {};
}

// The model pointer is kept without ownership and is used in each size and paint call, so the
// model must outlive this delegate's use.
AccountsDelegate::AccountsDelegate(const AccountsTableModel *model, bool cards, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_cards(cards)
{}

int AccountsDelegate::cardHeight(const AccountsEntry &entry) const
{
    if (entry.group) return 64;
    if (m_model->manageMode()) return 124;
    // The 18 px difference is the height of the base amount line that paintCard adds under the
    // balance. Manage cards are taller because they carry a status pill below the currency line.
    return entry.cardBaseLine.isEmpty() ? 104 : 122;
}

QSize AccountsDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const AccountsEntry &e = m_model->entry(index.row());
    if (m_cards) return tilloraListRowSize(cardHeight(e));
    // The height is what varies here: 42 for a heading and 52 for an account. The width is the
    // same for each cell.
    return QSize(80, tableRowHeight(e));
}

void AccountsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const AccountsEntry &e = m_model->entry(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_cards) {
        // A card covers the whole row, so the index's column plays no part in this mode.
        paintCard(painter, option.rect, e);
    } else {
        const QColor fill = e.group ? faded(accent(), 0.075)
                                    : OperationsThemeColors::operationsTableStripe(e.stripe);
        // The opaque surface goes down first because the heading tint has an alpha of 0.075 and
        // would otherwise blend with whatever was there before.
        painter->fillRect(option.rect, OperationsThemeColors::operationsSurface());
        painter->fillRect(option.rect, fill);
        painter->setPen(QPen(OperationsThemeColors::operationsBorder(), 1));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        // The section is translated to a column here, which lets paintCell ignore the two modes'
        // different orders.
        paintCell(painter, option.rect, e, m_model->columnAt(index.column()));
    }
    painter->restore();
}

void AccountsDelegate::paintCell(QPainter *p, const QRect &rect, const AccountsEntry &e,
                                 AccountsTableModel::Column column) const
{
    using C = AccountsTableModel;
    // 12 px of side padding, shared by headings and accounts so that their texts line up.
    const QRect inner = rect.adjusted(12, 0, -12, 0);
    const int cy = rect.center().y();
    const QColor text = OperationsThemeColors::operationsText();
    const QColor muted = OperationsThemeColors::operationsMuted();
    // Headings leave the function here, so the switch further down deals with account rows alone.
    if (e.group) {
        switch (column) {
        case C::Account: {
            drawGlyph(p, QRect(inner.left(), cy - 10, 20, 20),
                      e.shared ? QStringLiteral("account_tree") : QStringLiteral("storefront"),
                      accent(), 18);
            drawText(p, inner.adjusted(28, 0, 0, 0), e.label, uiFont(13, 700), text);
            break;
        }
        case C::Type:
            drawText(p, inner, e.countText, uiFont(12, 500), muted);
            break;
        case C::Balance:
            drawText(p, inner, QStringLiteral("Group total"), uiFont(12, 500), muted,
                     Qt::AlignRight | Qt::AlignVCenter);
            break;
        case C::BaseValue:
            drawText(p, inner, e.totalText, uiFont(13, 700), text,
                     Qt::AlignRight | Qt::AlignVCenter);
            break;
        default:
            break;
        }
        return;
    }
    switch (column) {
    case C::Account: {
        // A 30 px mark centred on the row; the names start at 40, which leaves a 10 px gap.
        const QRectF mark(inner.left(), cy - 15, 30, 30);
        paintAccountTypeMark(*p, mark, e.visual);
        const QRect names = inner.adjusted(40, 0, 0, 0);
        // Name and code sit above and below the centre line: the name's box ends at the centre and
        // the code's begins 1 px under it.
        drawText(p, QRect(names.left(), cy - 18, names.width(), 18), e.name, uiFont(13, 600), text);
        drawText(p, QRect(names.left(), cy + 1, names.width(), 16), e.code, uiFont(11, 400), muted);
        break;
    }
    case C::Type:
        drawText(p, inner, e.visual.label, uiFont(13, 400), text);
        break;
    case C::Currency:
        drawCurrency(p, inner.left(), cy, 26, e.currency, e.currencyCode, inner.right());
        break;
    case C::Branch:
        drawScopePill(p, inner.left(), cy, inner.width(), e);
        break;
    case C::Balance:
        drawText(p, inner, e.balanceText, uiFont(13, 600), accent(),
                 Qt::AlignRight | Qt::AlignVCenter);
        break;
    case C::BaseValue:
        drawText(p, inner, e.baseText, uiFont(13, 400), text, Qt::AlignRight | Qt::AlignVCenter);
        break;
    case C::Status:
        drawStatusPill(p, inner.left(), cy, e.active);
        break;
    case C::Action: {
        const QRect box(rect.center().x() - 17, cy - 17, 34, 34);
        drawGlyph(p, box,
                  m_model->manageMode() ? QStringLiteral("edit") : QStringLiteral("chevron_right"),
                  muted, 20);
        break;
    }
    }
}

void AccountsDelegate::paintCard(QPainter *p, const QRect &full, const AccountsEntry &e) const
{
    // Cards stop growing at 760 and are centred. A row 1000 wide leaves 120 on each side, while
    // one 400 wide gives a 376 px card with 12 on each side.
    const int width = qMin(760, full.width() - 24);
    const QRect rect(full.left() + (full.width() - width) / 2, full.top(), width, full.height());
    const QColor text = OperationsThemeColors::operationsText();
    const QColor muted = OperationsThemeColors::operationsMuted();
    if (e.group) {
        // Of the heading's 64 px, 14 above and 6 below are spacing, leaving 44 for the 22 px label
        // and the 18 px count. The label gives up 200 px of width so that it cannot run into the
        // 190 px total at the right.
        const QRect band = rect.adjusted(4, 14, -4, -6);
        drawGlyph(p, QRect(band.left(), band.top() + 2, 22, 22),
                  e.shared ? QStringLiteral("account_tree") : QStringLiteral("storefront"),
                  accent(), 20);
        drawText(p, QRect(band.left() + 30, band.top(), band.width() - 200, 22), e.label,
                 uiFont(15, 700), text);
        drawText(p, QRect(band.left() + 30, band.top() + 22, band.width() - 200, 18), e.countText,
                 uiFont(12, 400), muted);
        if (!m_model->manageMode())
            drawText(p, QRect(band.right() - 190, band.top(), 190, 40), e.totalText,
                     uiFont(14, 700), text, Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
    // The 8 px left free at the bottom gives the shadow, drawn 2 px lower than the card, room
    // within the row.
    const QRectF card = QRectF(rect.adjusted(0, 4, 0, -8));
    p->setPen(Qt::NoPen);
    // The shadow is painted before the card so that just its lower edge shows; a dark theme needs
    // a stronger alpha for it to be seen.
    p->setBrush(QColor(0, 0, 0, ThemeController::isDark() ? 40 : 14));
    p->drawRoundedRect(card.translated(0, 2), 14, 14);
    p->setPen(QPen(OperationsThemeColors::operationsBorder(), 1));
    p->setBrush(OperationsThemeColors::operationsSurface());
    p->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const QRect inner = card.toRect().adjusted(14, 14, -14, -14);
    paintAccountTypeMark(*p, QRectF(inner.left(), inner.top(), 56, 56), e.visual);
    const int left = inner.left() + 70;
    // In manage mode the texts end 46 px early: 38 for the edit icon's box and 8 for a gap.
    const int right = inner.right() - (m_model->manageMode() ? 46 : 0);
    drawText(p, QRect(left, inner.top(), right - left, 24), e.name, uiFont(16, 700), text);
    drawText(p, QRect(left, inner.top() + 24, right - left, 18), e.code, uiFont(12, 400), muted);
    const int lineY = inner.top() + 54;
    if (m_model->manageMode()) {
        // The currency may reach 160 px from the left, which after the 24 px flag and 8 px gap
        // leaves 128 for the code. The returned edge places the scope pill.
        const int after =
            drawCurrency(p, left, lineY, 24, e.cardCurrency, e.cardCurrencyCode, left + 160);
        drawScopePill(p, after + 14, lineY, right - after - 14, e);
        const QRect edit(inner.right() - 38, inner.top(), 38, 38);
        drawGlyph(p, edit, QStringLiteral("edit"), muted, 20);
        drawStatusPill(p, left, lineY + 34, e.active);
    } else {
        // The balance text stops 120 px before the right edge to leave space for the scope pill,
        // whose width limit does not fall below 60 even after a long balance.
        const int after =
            drawCurrency(p, left, lineY, 24, e.cardCurrency, e.cardBalanceText, right - 120);
        drawScopePill(p, after + 14, lineY, qMax(60, right - after - 14), e);
        // The same test as in cardHeight, which adds the height this line occupies; change both
        // together.
        if (!e.cardBaseLine.isEmpty())
            drawText(p, QRect(left, lineY + 14, right - left, 18), e.cardBaseLine, uiFont(12, 400),
                     muted);
    }
}

} // namespace mirvanto
