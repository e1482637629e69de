#pragma once

#include "core/money/decimal.h"

#include <QColor>
#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class QComboBox;
class QHeaderView;
class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QSpacerItem;
class QTableView;
class QVBoxLayout;

namespace mirvanto {

class CountItemsModel;
class CountItemsPage;
class CountItemsProxy;
class TilloraIconButton;
class TilloraLabel;
class TilloraTextField;

// The lines of one stock count: a search over product, SKU, barcode and category; the value
// summary for users who see costs; the lines as a table (sortable headings) from 760 px of its
// own width, as cards below; and paging by 25, 50 or 100 rows. Edit and delete hand back the
// line's place in the list it was given. Lines are read once per new list.
class CountItemsTable : public QWidget
{
    Q_OBJECT
public:
    CountItemsTable(bool editable, bool mayViewCost, QWidget *parent = nullptr);
    ~CountItemsTable() override;

    // A new list of lines: read again, searched and sorted as set, back to the first page.
    void setLines(const QList<QJsonObject> &lines);
    void setEditable(bool editable);
    // Rows end this far above the views' bottom edge (where a button floats over them).
    void setBottomRoom(int px);
    // The room now left under the table (in table form).
    int tableRoom() const;

    bool isCompact() const;
    CountItemsModel *model() const { return m_model; }
    CountItemsProxy *proxy() const { return m_proxy; }
    CountItemsPage *pageModel() const { return m_page; }
    TilloraTextField *searchField() const { return m_search; }
    QTableView *table() const { return m_table; }
    QListView *cards() const { return m_cards; }
    QLabel *rangeLabel() const { return m_range; }

    void search(const QString &text);
    // A heading was tapped: the same key flips the direction, another sorts ascending.
    void sortBy(const QString &key);
    void setRowsPerPage(int rows);
    void goFirst();
    void goPrevious();
    void goNext();
    void goLast();

    // The six sums of the view (all pages): system, counted and difference quantities, then
    // their values.
    struct Summary
    {
        Decimal system, counted, diff, systemValue, countedValue, diffValue;
    };
    Summary summary() const;
    // The tiles' texts ("System", "Qty 12.000", "Value 3.00$"), in order.
    QStringList summaryTexts() const;

    // One text of a card where it is drawn.
    struct CardText
    {
        QRect rect;
        QString text;
        QFont font;
        QColor color;
        Qt::Alignment alignment;
    };
    // The texts of the card of the current page's row `pageRow`, and the card itself (compact
    // only).
    QList<CardText> cardTexts(int pageRow) const;
    QRect cardRect(int pageRow) const;

Q_SIGNALS:
    void editRequested(int line);
    void deleteRequested(int line);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList summaryTexts(const Summary &s) const;
    void refreshHeaders();
    void refreshFooter();
    void refreshSummary();
    void relayout();
    void sizeColumns();
    void fitSummary();

    bool m_editable = false;
    bool m_mayViewCost = false;
    CountItemsModel *m_model = nullptr;
    CountItemsProxy *m_proxy = nullptr;
    CountItemsPage *m_page = nullptr;
    TilloraTextField *m_search = nullptr;
    TilloraIconButton *m_clear = nullptr;
    QWidget *m_top = nullptr;
    QWidget *m_summary = nullptr;
    QScrollArea *m_summaryArea = nullptr;
    QList<QLabel *> m_tiles;
    QStackedWidget *m_stack = nullptr;
    QTableView *m_table = nullptr;
    QVBoxLayout *m_tablePage = nullptr;
    QSpacerItem *m_tableRoom = nullptr;
    QListView *m_cards = nullptr;
    QWidget *m_noResults = nullptr;
    QLabel *m_range = nullptr;
    QLabel *m_pageText = nullptr;
    QWidget *m_rowsPerPage = nullptr;
    QComboBox *m_rowsCombo = nullptr;
    TilloraIconButton *m_first = nullptr;
    TilloraIconButton *m_previous = nullptr;
    TilloraIconButton *m_next = nullptr;
    TilloraIconButton *m_last = nullptr;
};

} // namespace mirvanto
