#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace mirvanto {

class CountItemsTable;
class InventoryFloatingAction;
class InventoryPanel;
class StockStatusPill;
class TilloraLabel;

// One stock count: its header (title, warehouse and number, the actions its status allows,
// the status, close), its lines in the items table, and "Add Product" while lines may change.
// Every action runs one at a time; the edit and delete of a line and the upload read the count
// again first, so what they write back is the server's list, not the page's copy.
class CountDetailPage : public QWidget
{
    Q_OBJECT
public:
    using ProductPicker = std::function<QCoro::Task<std::optional<QJsonObject>>(
        QWidget *context, bool allowCostView, qint64 warehouseId)>;

    CountDetailPage(qint64 countId, bool mayCount, bool mayViewCost, QWidget *parent = nullptr);
    ~CountDetailPage() override;

    // Replaces the inventory product picker (tests).
    void setProductPicker(ProductPicker picker) { m_picker = std::move(picker); }

    qint64 countId() const { return m_id; }
    const std::optional<QJsonObject> &count() const { return m_count; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    QString status() const;
    bool canEditItems() const;
    bool canApply() const;
    QString titleText() const;
    QString subtitleText() const;
    QStringList actionLabels() const;
    CountItemsTable *itemsTable() const { return m_table; }
    StockStatusPill *statusPill() const { return m_pill; }
    InventoryFloatingAction *addButton() const { return m_add; }

    QCoro::Task<> load();
    QCoro::Task<> setStatus(QString target);
    QCoro::Task<> openProductPicker();
    // Adds the chosen product with the typed quantity and note.
    // True once the line is on the count. A line whose answer was lost is looked for on the
    // count before the user can send it again.
    QCoro::Task<bool> addItem(qint64 productId, QString qtyText, QString note);
    static int writeWaitMs();
    static void setWriteWaitForTests(int ms);
    QCoro::Task<> editItem(int line);
    QCoro::Task<> deleteItem(int line);
    QCoro::Task<> refreshSnapshots();
    QCoro::Task<> upload();
    QCoro::Task<> apply();

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setCount(QJsonObject count);
    void redraw();
    void rebuildActions();
    // Below 900 px the actions move from the title row to a wrapping line of their own.
    void placeActions();
    void paintIcon();
    void paintPill();
    // Below 620 the page has smaller margins and a round "Add Product"; below 520 the header
    // is tighter.
    void fitWidth();
    void leaveRoomForAdd();
    bool begin();
    void end();
    // The count as the server holds it now.
    QCoro::Task<QJsonObject> fresh() const;
    // Where `line` of the page's copy sits in `items`: the same product at the same occurrence.
    static int matchLine(const QList<QJsonObject> &mine, int line, const QList<QJsonObject> &items);
    // Writes over the server's list of lines as it is now, not the page's copy: `change` gets
    // that list and where line `line` of `mine` sits in it (-1 when it is gone), and gives the
    // list to send, or none to send nothing. Gives the count the server then holds; none when
    // the page went meanwhile.
    using LinesChange =
        std::function<std::optional<QList<QJsonObject>>(QList<QJsonObject> items, int at)>;
    QCoro::Task<std::optional<QJsonObject>> rewriteLines(QList<QJsonObject> mine, int line,
                                                         LinesChange change);
    // Begins an action on line `line`: the page's lines; none, with nothing begun, when the page
    // is busy or has no such line.
    std::optional<QList<QJsonObject>> beginOnLine(int line);
    // A failed action's toast: `prefix` and the failure's text. Call it in a catch block.
    void showFailure(const QString &prefix);
    // Awaits a write of the count and shows what the server then holds, or the failure's toast.
    // True once written; false as well when the page went meanwhile.
    QCoro::Task<bool> writeCount(QCoro::Task<QJsonObject> request);

    qint64 m_id = 0;
    ProductPicker m_picker;
    bool m_mayCount = false;
    bool m_mayViewCost = false;
    std::optional<QJsonObject> m_count;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    int m_loadTicket = 0;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingPanel = nullptr;
    QWidget *m_errorHolder = nullptr;
    QVBoxLayout *m_errorLayout = nullptr;
    QWidget *m_content = nullptr;
    InventoryPanel *m_headerPanel = nullptr;
    TilloraLabel *m_title = nullptr;
    TilloraLabel *m_subtitle = nullptr;
    StockStatusPill *m_pill = nullptr;
    QWidget *m_actionsRow = nullptr;
    QHBoxLayout *m_titleRow = nullptr;
    QVBoxLayout *m_headerColumn = nullptr;
    QLayout *m_actionsLayout = nullptr;
    bool m_actionsBelow = false;
    QStringList m_actionLabels;
    CountItemsTable *m_table = nullptr;
    InventoryFloatingAction *m_add = nullptr;
    QVBoxLayout *m_outer = nullptr;
    QLabel *m_icon = nullptr;
    QVBoxLayout *m_titles = nullptr;
    bool m_compactHeader = false;
};

} // namespace mirvanto
