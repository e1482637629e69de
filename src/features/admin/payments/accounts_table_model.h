#pragma once

#include "features/admin/payments/account_visuals.h"
#include "shared/data/tillora_currencies.h"

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>

namespace mirvanto {

// One line of the accounts list: a group heading or an account, with every text it shows
// worked out by the tab.
struct AccountsEntry
{
    bool group = false;
    bool shared = false;
    // Group: the label, "<n> account(s)" and the group total (overview only).
    QString label;
    QString countText;
    QString totalText;
    // Account.
    QJsonObject row;
    AccountTypeVisual visual;
    QString name;
    QString code;
    TilloraCurrencyOption currency;     // for the flag
    QString currencyCode;               // what the currency cell reads
    TilloraCurrencyOption cardCurrency; // the flag on a card (the base's without a currency)
    QString cardCurrencyCode;
    QString scopeLabel;
    QString balanceText;
    QString baseText;
    QString cardBalanceText;
    QString cardBaseLine; // "USD 12.50$" on cards, or empty
    bool active = false;
    int stripe = 0; // running index over account lines
};

// The grouped accounts as rows of a table: the overview's eight columns or manage mode's six.
class AccountsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Account, Type, Currency, Branch, Balance, BaseValue, Status, Action };
    static constexpr int kEntryRole = Qt::UserRole + 1;

    explicit AccountsTableModel(bool manageMode, QObject *parent = nullptr);

    void setEntries(QList<AccountsEntry> entries, const QString &baseCode);
    const QList<AccountsEntry> &entries() const { return m_entries; }
    const AccountsEntry &entry(int row) const { return m_entries.at(row); }
    bool manageMode() const { return m_manage; }
    Column columnAt(int section) const { return m_columns.at(section); }
    int sectionOf(Column column) const { return int(m_columns.indexOf(column)); }
    // The relative widths, with 0 for the fixed action column.
    double flexOf(Column column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    bool m_manage;
    QList<Column> m_columns;
    QList<AccountsEntry> m_entries;
    QString m_baseCode;
};

// Paints the table's cells (group rows, account rows with marks, flags and pills) or, as cards,
// the narrow list's group headers and account cards.
class AccountsDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    AccountsDelegate(const AccountsTableModel *model, bool cards, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Heights of the lines.
    static int tableRowHeight(const AccountsEntry &entry) { return entry.group ? 42 : 52; }
    int cardHeight(const AccountsEntry &entry) const;

private:
    void paintCell(QPainter *p, const QRect &rect, const AccountsEntry &e,
                   AccountsTableModel::Column column) const;
    void paintCard(QPainter *p, const QRect &rect, const AccountsEntry &e) const;

    const AccountsTableModel *m_model;
    bool m_cards;
};

} // namespace mirvanto
