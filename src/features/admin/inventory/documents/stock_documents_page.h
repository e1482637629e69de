#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/inventory/documents/new_document_dialog.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QVBoxLayout;

namespace mirvanto {

class InventoryFloatingAction;
class InventoryPage;
class InventoryRowsModel;
class InventoryRowsView;
class StockDocumentDialog;
struct InventoryCard;
struct InventoryColumn;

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
    // constructor. The first load starts from the event loop. With `columnsByContent` the
    // table's columns are as wide as their content and the table scrolls sideways when they do
    // not fit; otherwise they share its width.
    void build(QWidget *filterBar, bool columnsByContent = false);

    virtual QCoro::Task<QList<QJsonObject>> fetchWarehouses() const = 0;
    virtual QCoro::Task<QList<QJsonObject>> fetchRows() const = 0;
    virtual QList<InventoryColumn> columns() const = 0;
    virtual InventoryCard card(const QJsonObject &row) const = 0;
    virtual StockDocumentDialog *makeDialog(qint64 id) = 0;
    // The warehouses arrived.
    virtual void warehousesChanged() {}

    // The "Status" pill and the "Note" (of `stretch`) that every kind's table shows.
    static InventoryColumn statusColumn();
    static InventoryColumn noteColumn(int stretch);
    // A card titled `title` with the row's status pill, `line`, and its note when it has one.
    static InventoryCard documentCard(const QJsonObject &row, const QString &title,
                                      const QString &line);

    bool isCreating() const { return m_creating; }
    // Shows `dialog`, a "New ..." dialog whose submit makes a `kind` through `create` (reading
    // `drafts` back after a lost answer). The dialog stays open while the document is created
    // and a failure keeps it as it was; once it closes, the created document opens, or the list
    // loads again when the answer named none.
    template <typename Pick>
    QCoro::Task<> createThrough(NewDocumentDialog<Pick> *dialog, const QString &kind,
                                std::function<QCoro::Task<QJsonObject>(const Pick &)> create,
                                std::function<QCoro::Task<QList<QJsonObject>>(const Pick &)> drafts)
    {
        auto outcome = std::make_shared<NewDocumentOutcome>();
        dialog->setSubmit(
            newDocumentSubmit<Pick>(this, kind, std::move(create), std::move(drafts), outcome));
        return showCreate(dialog, std::move(outcome));
    }

private:
    QCoro::Task<> showCreate(QDialog *dialog, std::shared_ptr<NewDocumentOutcome> outcome);
    QCoro::Task<> bootstrap();
    void showBody();

    bool m_mayEdit = false;
    bool m_mayViewCost = false;
    Texts m_texts;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<QJsonObject> m_warehouses;
    bool m_warehousesRead = false;
    QList<QJsonObject> m_rows;
    LoadSerial m_loads;
    bool m_creating = false;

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
