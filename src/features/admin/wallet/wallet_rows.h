#pragma once

// The transaction rows of the three wallet tabs: one model and one painted row. The home and
// transactions tabs name accounts from their account list and end a row with the approval
// mark; the approvals tab writes accounts by id and ends a row with "Approve" or "Verified".

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>

class QListView;

namespace mirvanto {

class WalletRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { Named, Drafts };
    enum Role {
        TitleRole = Qt::UserRole + 1,
        DetailRole,
        AmountRole,
        ApprovedRole,
        ApprovingRole,
        TypeRole,
        RowRole
    };

    explicit WalletRowsModel(Kind kind, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setAccounts(const QList<QJsonObject> &accounts);
    void setRows(const QList<QJsonObject> &rows);
    void setApproving(const QSet<qint64> &ids);
    const QList<QJsonObject> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    Kind m_kind;
    QList<QJsonObject> m_rows;
    QList<QJsonObject> m_accounts;
    QSet<qint64> m_approving;
};

class WalletRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 74;

    // `onApprove` gets the row index of a pressed "Approve" (drafts only).
    explicit WalletRowDelegate(std::function<void(int)> onApprove = {}, QObject *parent = nullptr);

    static QRect approveRect(const QRect &row);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    std::function<void(int)> m_onApprove;
};

// A list view for the rows: no selection, no horizontal scrolling, rows of fixed height.
QListView *makeWalletRowsView(WalletRowsModel *model, WalletRowDelegate *delegate, QWidget *parent);
// The rows of a view made by makeWalletRowsView end `px` above its bottom edge (where a button
// floats over it).
void setWalletRowsBottomRoom(QListView *view, int px);

} // namespace mirvanto
