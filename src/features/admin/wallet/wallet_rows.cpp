/*
 * Shows wallet transactions as a list, with the server's JSON objects kept as they came. The model
 * turns each object into texts and flags by role; the delegate paints from those roles and tests
 * clicks against the Approve button it painted itself. The model's kind decides the row's right
 * end: drafts get the button or a "Verified" badge, other lists a status icon. A click leaves
 * through the onApprove callback as a row number, and the ids given to setApproving then dim the
 * button and block further clicks.
 */
#include "features/admin/wallet/wallet_rows.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/payments/models/txn_display.h"
#include "features/admin/wallet/wallet_format.h"
#include "features/admin/wallet/wallet_kit.h"
#include "features/admin/wallet/wallet_palette.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_list_rows.h"

#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace mirvanto {

namespace {

// Any type other than these two, a transfer or an empty string included, gets the neutral colour.
QColor typeColor(const QString &type)
{
    if (type == QStringLiteral("RECEIPT")) return theme_role::success();
    if (type == QStringLiteral("PAYMENT")) return theme_role::danger();
    return wallet_palette::otherMovement();
}

} // namespace

WalletRowsModel::WalletRowsModel(Kind kind, QObject *parent)
    : QAbstractListModel(parent)
    , m_kind(kind)
{}

// The detail line of a list that does not hold drafts is built from the accounts, so new accounts
// can change any row's text and the whole range is announced. An empty list is skipped because it
// has no first or last index to name.
void WalletRowsModel::setAccounts(const QList<QJsonObject> &accounts)
{
    m_accounts = accounts;
    if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void WalletRowsModel::setRows(const QList<QJsonObject> &rows)
{
    // Row by row rather than a reset, so a list that polls keeps its scroll position.
    const int old = int(m_rows.size());
    const int now = int(rows.size());
    // The surplus is cut from the end, with both bounds inclusive: going from 5 rows to 3 removes
    // rows 3 and 4. The rows that remain are compared afterwards.
    if (now < old) {
        beginRemoveRows({}, now, old - 1);
        m_rows.resize(now);
        endRemoveRows();
    }
    // Rows are matched by position, not by id. When [A, B] becomes [N, A, B], rows 0 and 1 are
    // rewritten and B is inserted as row 2.
    const int common = qMin(old, now);
    int first = -1;
    int last = -1;
    for (int i = 0; i < common; ++i) {
        if (m_rows.at(i) == rows.at(i)) continue;
        m_rows[i] = rows.at(i);
        if (first < 0) first = i;
        last = i;
    }
    // One signal covers the span from the first to the last difference: changes in rows 1 and 4
    // announce 1 to 4. A poll that brought the same rows announces nothing.
    if (first >= 0) Q_EMIT dataChanged(index(first), index(last));
    if (now > old) {
        beginInsertRows({}, old, now - 1);
        m_rows.append(rows.mid(old));
        endInsertRows();
    }
}

// The set holds transaction ids, not row numbers, so it still fits after setRows has moved the
// rows. Which rows it touches is not worked out; all are announced for repainting.
void WalletRowsModel::setApproving(const QSet<qint64> &ids)
{
    m_approving = ids;
    if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

int WalletRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WalletRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QJsonObject &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return txn_display::titleLine(row);
    // Drafts have a detail line of their own, which does not use the accounts.
    case DetailRole:
        return m_kind == Kind::Drafts ? wallet::draftDetailLine(row)
                                      : wallet::detailLine(m_accounts, row);
    case AmountRole:
        return wallet::amountText(row);
    case ApprovedRole:
        return txn_display::isApproved(row);
    case ApprovingRole: {
        const QJsonValue id = row.value(QStringLiteral("id"));
        // JSON numbers are read as doubles, so the id is converted back to an integer for the
        // lookup. A row whose id is missing or not a number does not count as being approved.
        return id.isDouble() && m_approving.contains(qint64(id.toDouble()));
    }
    case TypeRole:
        return row.value(QStringLiteral("txn_type")).toString();
    // Hands out the whole object, which paint needs for the coloured runs of the amount.
    case RowRole:
        return row;
    default:
        return {};
    }
}

// An empty onApprove is allowed; editorEvent then leaves every click alone.
WalletRowDelegate::WalletRowDelegate(std::function<void(int)> onApprove, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_onApprove(std::move(onApprove))
{}

// Smaller than the payments tab's Approve button and nearer the edge, on purpose: the wallet's
// rows are denser, so the two painters keep their own buttons.
QRect WalletRowDelegate::approveRect(const QRect &row)
{
    // Used for both painting and hit testing, so the two cannot drift apart. In a row from x 0
    // with width 400, right() is 399 and the button covers 279 to 390.
    return QRect(row.right() - 8 - 112, row.center().y() - 18, 112, 36);
}

QSize WalletRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return tilloraListRowSize(kRowHeight);
}

void WalletRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    txn_display::paintRowGround(p, r);
    // A model of another class, such as a proxy, makes the cast null, and the row is then painted
    // without a button.
    const auto *model = qobject_cast<const WalletRowsModel *>(index.model());
    const bool drafts = model && model->kind() == WalletRowsModel::Kind::Drafts;
    const QJsonObject row = index.data(WalletRowsModel::RowRole).toJsonObject();
    const QString type = index.data(WalletRowsModel::TypeRole).toString();

    p->setFont(TilloraIcons::font(22));
    p->setPen(typeColor(type));
    p->drawText(QRect(r.left() + 8, r.top(), 30, r.height()), Qt::AlignCenter,
                TilloraIcons::glyph(QStringLiteral("receipt")));

    const bool approved = index.data(WalletRowsModel::ApprovedRole).toBool();
    // Leaves 6 px between the text and what stands at the right: the button starts 120 px before
    // the right edge, the status icon 30 px.
    const int trailing = drafts ? 126 : 36;
    const int left = r.left() + 46;
    // At x 0 and width 400 a draft's text gets 399 - 126 - 46 = 227 px. The floor of 40 keeps the
    // width positive in a very narrow row.
    const int width = qMax(40, r.right() - trailing - left);
    const QFont title = wallet::pxFont(13, 600);
    p->setFont(title);
    p->setPen(OperationsThemeColors::operationsText());
    p->drawText(QRect(left, r.top() + 8, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(title).elidedText(index.data(WalletRowsModel::TitleRole).toString(),
                                               Qt::ElideRight, width));
    const QFont line = wallet::pxFont(12, 400);
    p->setFont(line);
    p->setPen(OperationsThemeColors::operationsMuted());
    p->drawText(QRect(left, r.top() + 28, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(line).elidedText(index.data(WalletRowsModel::DetailRole).toString(),
                                              Qt::ElideRight, width));
    txn_display::paintRuns(p, wallet::amountRuns(row), left, r.top() + 48, width);

    if (!drafts) {
        p->setFont(TilloraIcons::font(18));
        p->setPen(approved ? theme_role::success() : OperationsThemeColors::operationsMuted());
        p->drawText(QRect(r.right() - 30, r.top(), 24, r.height()), Qt::AlignCenter,
                    TilloraIcons::glyph(approved ? QStringLiteral("verified")
                                                 : QStringLiteral("schedule")));
    } else if (approved) {
        p->setFont(TilloraIcons::font(18));
        p->setPen(theme_role::success());
        // The badge and its word take the button's place: the word starts at right - 87 and is 80
        // px wide, so it stays within the room kept by trailing.
        const QRect badge(r.right() - 112, r.center().y() - 10, 20, 20);
        p->drawText(badge, Qt::AlignCenter, TilloraIcons::glyph(QStringLiteral("verified")));
        p->setFont(wallet::pxFont(13, 600));
        p->drawText(QRect(badge.right() + 6, badge.top(), 80, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Verified"));
    } else {
        // The same flag makes editorEvent refuse the click, so a dimmed button is also a dead one.
        const bool busy = index.data(WalletRowsModel::ApprovingRole).toBool();
        const QRect button = approveRect(r);
        p->setPen(Qt::NoPen);
        QColor fill = ThemeController::palette().buttonBackground;
        if (busy) fill.setAlphaF(0.5);
        p->setBrush(fill);
        p->drawRoundedRect(button, 10, 10);
        // The pen was switched off for the button's shape and has to be set again before any text
        // is drawn.
        p->setPen(ThemeController::palette().buttonForeground);
        if (busy) {
            p->setFont(wallet::pxFont(14, 700));
            p->drawText(button, Qt::AlignCenter, QStringLiteral("..."));
        } else {
            p->setFont(TilloraIcons::font(18));
            p->drawText(QRect(button.left() + 10, button.top(), 20, button.height()),
                        Qt::AlignCenter, TilloraIcons::glyph(QStringLiteral("verified")));
            p->setFont(wallet::pxFont(13, 600));
            p->drawText(button.adjusted(34, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Approve"));
        }
    }
    p->restore();
}

// The button is only painted, so its clicks are caught here. Returning false leaves the event to
// the view; true is returned only once an approval has been queued.
bool WalletRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease || !m_onApprove) return false;
    const auto *rows = qobject_cast<const WalletRowsModel *>(model);
    if (!rows || rows->kind() != WalletRowsModel::Kind::Drafts) return false;
    // A draft already approved, or with its approval under way, does not call onApprove again.
    if (index.data(WalletRowsModel::ApprovedRole).toBool() ||
        index.data(WalletRowsModel::ApprovingRole).toBool())
        return false;
    // The cast relies on the event type checked at the top.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (!approveRect(option.rect).contains(mouse->position().toPoint())) return false;
    const int row = index.row();
    // Runs once control is back in the event loop, so the callback may change the model or close
    // the view while nothing here still uses the index. With the delegate as context, the call is
    // dropped if the delegate is deleted first.
    QTimer::singleShot(0, this, [this, row] { m_onApprove(row); });
    return true;
}

namespace {

// The rows' list, which can leave room under its last row.
class WalletRowsView : public QListView
{
public:
    using QListView::QListView;
    using QListView::setViewportMargins;
};

} // namespace

// The view must come from makeWalletRowsView, since the cast is not checked; the subclass exists
// to make the protected setViewportMargins callable.
void setWalletRowsBottomRoom(QListView *view, int px)
{
    static_cast<WalletRowsView *>(view)->setViewportMargins(0, 0, 0, px);
}

QListView *makeWalletRowsView(WalletRowsModel *model, WalletRowDelegate *delegate, QWidget *parent)
{
    auto *view = new WalletRowsView(parent);
    view->setModel(model);
    // A view does not take ownership of its delegate by itself, so it is made the parent here,
    // which calls for one delegate per view. The model's owner is left as it was.
    delegate->setParent(view);
    view->setItemDelegate(delegate);
    // Lets the view measure one row for all, which holds because sizeHint gives the same height
    // whatever the index.
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setMouseTracking(true);
    return view;
}

} // namespace mirvanto
