#pragma once

#include "core/utils/load_serial.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace mirvanto {

class InventoryFloatingAction;
class InventoryPage;
class InventoryRowsModel;
class InventoryRowsView;
class StockDocumentDialog;

// The list page of one kind of stock document (transfers, adjustments): the filter bar of its
// kind, then the loading panel, the error panel, the empty panel or the rows (a table from
// 760 px, cards below). It reads the warehouses once when it opens, then the documents; every
// later load reads the documents alone and the newest load wins. A row opens the document's
// dialog; the list loads again when the dialog closes.
class StockDocumentsPage : public QWidget
{
    Q_OBJECT
public:
    ~StockDocumentsPage() override;

    bool mayEdit() const { return m_mayEdit; }
    bool mayViewCost() const { return m_mayViewCost; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<QJsonObject> &warehouses() const { return m_warehouses; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    InventoryPage *page() const { return m_page; }
    InventoryRowsModel *model() const { return m_model; }
    InventoryRowsView *rowsView() const { return m_rowsView; }
    // The dialog open now, or none.
    StockDocumentDialog *openDialog() const { return m_dialog; }

    QCoro::Task<> load();
    // Opens the document of a row (by its "id").
    QCoro::Task<> open(const QJsonObject &row);
    QCoro::Task<> openId(qint64 id);
    virtual QCoro::Task<> create() = 0;

    // "Warehouse #7" for an id the loaded warehouses lack, "-" without an id.
    QString warehouseName(const QJsonValue &value) const;

    static constexpr int kTableFrom = 760;

    // The texts of a kind of list.
    struct Texts
    {
        QString objectName;
        QString title;
        QString subtitle;
        QString loading;
        QString emptyTitle;
        QString emptyMessage;
        QString newLabel;
        QString newIcon;
    };

protected:
    StockDocumentsPage(bool mayEdit, bool mayViewCost, Texts texts, QWidget *parent);
    // Builds the page around `filterBar` (taken over); call at the end of the subclass's
    // constructor. The first load starts from the event loop.
    void build(QWidget *filterBar);

    virtual QCoro::Task<QList<QJsonObject>> fetchWarehouses() const = 0;
    virtual QCoro::Task<QList<QJsonObject>> fetchRows() const = 0;
    virtual QList<struct InventoryColumn> columns() const = 0;
    virtual struct InventoryCard card(const QJsonObject &row) const = 0;
    virtual StockDocumentDialog *makeDialog(qint64 id) = 0;
    // The warehouses arrived.
    virtual void warehousesChanged() {}

private:
    QCoro::Task<> bootstrap();
    void showBody();

    bool m_mayEdit = false;
    bool m_mayViewCost = false;
    Texts m_texts;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<QJsonObject> m_warehouses;
    QList<QJsonObject> m_rows;
    LoadSerial m_loads;

    InventoryPage *m_page = nullptr;
    QWidget *m_loadingPanel = nullptr;
    QWidget *m_errorHolder = nullptr;
    QVBoxLayout *m_errorLayout = nullptr;
    QWidget *m_empty = nullptr;
    InventoryRowsModel *m_model = nullptr;
    InventoryRowsView *m_rowsView = nullptr;
    StockDocumentDialog *m_dialog = nullptr;
};

} // namespace mirvanto
