#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QComboBox;

namespace mirvanto {

class TilloraTextField;

// The asset rows of the register's card grid.
class AssetGridModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<QJsonObject> rows);
    const QList<QJsonObject> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<QJsonObject> m_rows;
};

// Paints one asset card: picture, title, number and status, amount and the actions button.
class AssetCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    AssetCardDelegate(std::function<QString(const QJsonObject &)> money, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setCardSize(QSize size, bool compact);
    // Where the card sits in its grid cell, and its actions button.
    static QRect cardRect(const QRect &cell);
    static QRect actionsRect(const QRect &card);

private:
    std::function<QString(const QJsonObject &)> m_money;
    QSize m_size{170, 210};
    bool m_compact = false;
};

// The grid of asset cards, laid out by the register's rules (columns from the width).
class AssetGridView : public QListView
{
    Q_OBJECT
public:
    AssetGridView(std::function<QString(const QJsonObject &)> money, QWidget *parent = nullptr);
    AssetGridModel *gridModel() const { return m_model; }
    int columns() const { return m_columns; }
    bool isCompact() const { return m_compact; }
    int cardHeight() const { return m_cardHeight; }
    // The actions button of the card of `row`, in viewport coordinates.
    QRect actionsRectOf(int row) const;
    // The tool tip at a viewport point: "Asset actions" over a card's actions button.
    QString toolTipAt(const QPoint &pos) const;

Q_SIGNALS:
    void detailsRequested(const QJsonObject &asset);
    void actionsRequested(const QJsonObject &asset);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();
    AssetGridModel *m_model = nullptr;
    AssetCardDelegate *m_delegate = nullptr;
    int m_columns = 1;
    int m_cardHeight = 210;
    bool m_compact = false;
};

// The "Asset Register" section: the search and status filter above the card grid.
class AssetRegisterView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<QString(const QJsonObject &)> money;
        std::function<void(const QString &search)> search;
        std::function<void(const QString &status)> filter;
        std::function<void(const QJsonObject &)> details;
        std::function<void(const QJsonObject &)> actions;
        std::function<void()> registerAsset; // none without the manage right
    };
    explicit AssetRegisterView(Actions actions, QWidget *parent = nullptr);
    void setRows(const QList<QJsonObject> &rows);
    void setFilters(const QString &search, const QString &status);
    void setCanRegister(std::function<void()> registerAsset);
    AssetGridView *grid() const { return m_grid; }
    TilloraTextField *searchField() const { return m_search; }
    QComboBox *statusBox() const { return m_status; }

    // The status filter's entries (text, value).
    static QList<QPair<QString, QString>> statusEntries();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshEmpty();
    Actions m_actions;
    TilloraTextField *m_search = nullptr;
    QComboBox *m_status = nullptr;
    QWidget *m_filterBar = nullptr;
    AssetGridView *m_grid = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_panelBody = nullptr;
};

} // namespace mirvanto
