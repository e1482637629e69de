#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace mirvanto {

// One column of an inventory table: how its cells read a row, and when it is shown.
struct InventoryColumn
{
    enum class Look {
        Text,   // one line, cut with an ellipsis
        Pill,   // the text on a rounded tint of its colour
        Avatar, // the row's picture, or its initials in a tinted circle
    };

    explicit InventoryColumn(QString title = {}, int stretch = 1)
        : title(std::move(title))
        , stretch(stretch)
    {}

    QString title;
    // Relative width among the stretching columns; ignored with a fixed width.
    int stretch = 1;
    int fixedWidth = 0;
    // In a table whose columns take their content's width: the most this column takes for its
    // content before its cells are cut with an ellipsis (0: no limit).
    int maxWidth = 0;
    // Shown only when the table is at least this wide (0: always).
    int minTableWidth = 0;
    bool numeric = false;
    bool semiBold = false;
    Look look = Look::Text;
    std::function<QString(const QJsonObject &row, int position)> text;
    // An invalid colour: the table's text colour (Pill: the muted text colour).
    std::function<QColor(const QJsonObject &row)> color;
    std::function<QString(const QJsonObject &row)> toolTip;
};

// One card of the narrow list: a title with a trailing figure or tag, then lines below.
struct InventoryCard
{
    struct Line
    {
        Line(QString text = {}, bool muted = true, QColor color = {})
            : text(std::move(text))
            , muted(muted)
            , color(color)
        {}

        QString text;
        bool muted = true;
        QColor color; // invalid: muted or text colour
    };
    QString title;
    QString trailing;
    QColor trailingColor;
    bool trailingPill = false;
    bool trailingBold = true;
    // A muted figure under the trailing one, right-aligned.
    QString trailingSecond;
    QList<Line> lines;
    // Shows the Avatar column's picture at the left.
    bool avatar = false;
};

// The rows of an inventory list page for its wide table and its narrow cards. Rows stay the
// server's maps; the columns and the card say how each is shown.
class InventoryRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        PillRole = Qt::UserRole + 1, // bool: the cell is drawn as a pill
        AvatarRole,                  // bool: the cell is a picture or initials
        ImageRole,                   // QPixmap of an Avatar cell, when one is loaded
    };
    using CardOf = std::function<InventoryCard(const QJsonObject &row)>;
    using ImageOf = std::function<QPixmap(const QJsonObject &row)>;

    explicit InventoryRowsModel(QObject *parent = nullptr);

    void setColumns(QList<InventoryColumn> columns);
    const QList<InventoryColumn> &columns() const { return m_columns; }
    void setRows(QList<QJsonObject> rows);
    const QList<QJsonObject> &rows() const { return m_rows; }
    void setCardOf(CardOf cardOf) { m_cardOf = std::move(cardOf); }
    InventoryCard cardAt(int row) const;
    void setImageOf(ImageOf imageOf) { m_imageOf = std::move(imageOf); }
    // Repaints every row (a picture arrived, the currency changed).
    void refreshAll();

    // The text of a cell as the table shows it.
    QString cellText(int row, int column) const;
    // The column titled `title`, or -1.
    int columnOf(const QString &title) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<InventoryColumn> m_columns;
    QList<QJsonObject> m_rows;
    CardOf m_cardOf;
    ImageOf m_imageOf;
};

} // namespace mirvanto
