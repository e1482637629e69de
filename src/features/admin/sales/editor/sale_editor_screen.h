#pragma once

#include "features/admin/sales/editor/sale_editor_layout.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;

namespace mirvanto {

class SaleEditorState;
class TilloraButton;
class TilloraDocumentEditor;

// The screen a cashier works in: one sale invoice on the shared document editor. It opens a
// server invoice ("saleId"), a pending offline invoice ("offlineClientId", read through the
// offline store) or starts a new one, loads the business's currencies, rates and payment
// accounts, and shows the lines, header, totals, side sections and footer for the window's
// width. A failed load shows its message and a Retry button.
class SaleEditorScreen : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        std::optional<qint64> saleId;
        std::optional<qint64> customerId;
        QString customerName;
        QString customerPhone;
        QString customerEmail;
        QString offlineClientId;

        // The arguments of the "/sale-editor" route.
        static Params fromRouteArgs(const QVariantMap &args);
    };

    explicit SaleEditorScreen(Params params, QWidget *parent = nullptr);
    ~SaleEditorScreen() override;

    SaleEditorState *state() const { return m_state; }
    TilloraDocumentEditor *editor() const { return m_editor; }
    // The notice shown instead of the editor (no rights, offline invoice missing, load failed).
    QWidget *notice() const { return m_notice; }

    // Loads the invoice again (the notice's Retry).
    QCoro::Task<> reload();
    // Adds lines from the product picker: the one entry point of "Add Item" and "Add".
    void pickProduct();
    // Redraws now instead of after the current event (tests, benchmarks).
    void redrawNow();

Q_SIGNALS:
    // "Add Item" was pressed on an editable invoice.
    void pickProductRequested();
    // The "Create Invoice" action of a screen without an invoice.
    void createInvoiceRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void start();
    void applyInitialCustomer();
    void scheduleRedraw();
    void redraw();
    void leave();
    QString noticeText() const;
    SaleEditorLayout::Actions actions();

    Params m_params;
    SaleEditorState *m_state = nullptr;
    TilloraDocumentEditor *m_editor = nullptr;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
    TilloraButton *m_retry = nullptr;
    SaleEditorLayout::Kept m_kept;
    bool m_redrawPending = false;
    int m_lastWidthClass = -1;
};

} // namespace mirvanto
