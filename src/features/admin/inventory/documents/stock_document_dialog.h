#pragma once

#include "features/admin/inventory/documents/stock_document_lines.h"
#include "features/admin/inventory/documents/stock_line_prompt.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

class QLabel;

namespace mirvanto {

class InventoryRowsModel;
class InventoryRowsView;
class StockStatusPill;
class TilloraButton;
class TilloraIconButton;
class TilloraLabel;

// The large dialog of one transfer or one adjustment: the header (number, warehouses, status,
// close), its dates, line count and note, and its lines. While the document is a draft and the
// user holds the right of its kind, "Add Items" adds a picked product's line (a product already
// there is replaced and moves to the end; the whole list is written back in one PATCH of
// "items") and "Approve" approves it. Writes run one at a time: the actions and the close
// button wait while one runs; every write ends by reading the document again. Parented to the
// page that opens it, it shows money with that page's currency data.
class StockDocumentDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    using ProductPicker = std::function<QCoro::Task<std::optional<QJsonObject>>(
        QWidget *context, bool allowCostView, qint64 warehouseId)>;

    ~StockDocumentDialog() override;

    // Replaces the inventory product picker (tests).
    void setProductPicker(ProductPicker picker) { m_picker = std::move(picker); }

    qint64 documentId() const { return m_id; }
    bool mayEdit() const { return m_mayEdit; }
    bool mayViewCost() const { return m_mayViewCost; }
    const std::optional<QJsonObject> &record() const { return m_record; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    bool isBusy() const { return m_busy; }
    // A draft (status "DRAFT" in any case) that the user may change.
    bool isEditable() const;

    QCoro::Task<> load();
    QCoro::Task<> addItems();
    QCoro::Task<> approve();

    InventoryRowsModel *linesModel() const { return m_model; }
    TilloraLabel *titleLabel() const { return m_title; }
    TilloraLabel *subtitleLabel() const { return m_subtitle; }
    StockStatusPill *statusPill() const { return m_pill; }
    QWidget *actionBar() const { return m_actions; }
    // The texts of the meta line, as "Label: value".
    QStringList metaTexts() const;

    // The dialog's size for a window size: the window less 16 when it is narrower than 720,
    // else 92 % by 90 %.
    static QSize sizeFor(const QSize &window);

    // What a kind of document names and asks.
    struct Kind
    {
        QString objectName;
        QString icon;
        QString titlePrefix; // "Transfer #"
        QString loadingText;
        QString qtyColumn;
        QString qtyKey;
        StockLinePrompt::Options prompt;
        QString missingWarehouse;
        QString approveTitle;
        QString approveMessage;
        QString approvedToast;
    };

protected:
    StockDocumentDialog(QWidget *context, qint64 id, bool mayEdit, bool mayViewCost, Kind kind);
    // Call at the end of the subclass's constructor: the first load starts from the event loop.
    void start();

    virtual QCoro::Task<QJsonObject> fetch() const = 0;
    virtual QCoro::Task<> saveItems(QJsonArray items) const = 0;
    virtual QCoro::Task<> sendApproval() const = 0;
    virtual QString subtitleText() const = 0;
    // The label-value pairs of the meta line (before "Items" or after it, as the kind puts them).
    virtual QList<QPair<QString, QString>> metaPairs() const = 0;
    // The warehouse whose stock the picker offers.
    virtual std::optional<qint64> pickerWarehouse() const = 0;
    // The toast text of a failed write.
    virtual QString writeFailureText(std::exception_ptr failure) const = 0;
    // A widget put after the meta line when editable (the posting date's calendar button).
    virtual QWidget *metaAction() { return nullptr; }

    // Starts the one write of the dialog: false while another runs.
    bool beginWrite();
    void endWrite();
    void redraw();

private:
    void buildLinesColumns();

    qint64 m_id = 0;
    ProductPicker m_picker;
    bool m_mayEdit = false;
    bool m_mayViewCost = false;
    Kind m_kind;
    StockDocumentLines m_lines;
    std::optional<QJsonObject> m_record;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_busy = false;
    int m_loadTicket = 0;

    TilloraLabel *m_title = nullptr;
    TilloraLabel *m_subtitle = nullptr;
    StockStatusPill *m_pill = nullptr;
    TilloraIconButton *m_close = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingPanel = nullptr;
    QVBoxLayout *m_errorLayout = nullptr;
    QWidget *m_errorHolder = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_meta = nullptr;
    QList<QLabel *> m_metaLabels;
    QWidget *m_emptyLines = nullptr;
    InventoryRowsModel *m_model = nullptr;
    InventoryRowsView *m_rowsView = nullptr;
    QWidget *m_actions = nullptr;
    TilloraButton *m_add = nullptr;
    TilloraButton *m_approve = nullptr;
};

} // namespace mirvanto
