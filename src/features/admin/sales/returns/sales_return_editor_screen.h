#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/sales/returns/sales_return_line.h"

#include <QJsonObject>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace mirvanto {

class TilloraDocumentEditor;
class TilloraLoadingPanel;

// A sales return on the shared document editor: the invoice it returns (picked from approved
// invoices), which lines come back and how many (never more than is left), a note per line, the
// return's number, date, reason and note, the refund account and, for an SLSH account, the rate.
// Saving a new return creates it and reopens the page on it; saving an existing one updates it.
// A saved draft without unsaved edits is approved through the approval dialog. A return that
// is not a draft is read-only. One save or approval runs at a time.
class SalesReturnEditorScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SalesReturnEditorScreen(std::optional<qint64> returnId, QWidget *parent = nullptr);
    ~SalesReturnEditorScreen() override;

    // The "returnId" of the "/sale-return-editor" route's arguments.
    static std::optional<qint64> idFromRouteArgs(const QVariantMap &args);

    QCoro::Task<> loadReturn();
    QCoro::Task<> loadBuckets();
    QCoro::Task<> loadCurrentSession();
    QCoro::Task<> pickSale();
    QCoro::Task<> loadSaleItems(qint64 saleId);
    QCoro::Task<> editLine(qsizetype index);
    QCoro::Task<> save();
    QCoro::Task<> openApprove();

    // Edits as the user makes them (tests use them as the fields do).
    void setLineQty(qsizetype index, const QString &text);
    void toggleLine(qsizetype index, bool on);
    void setRefundAccountId(qint64 id);

    std::optional<qint64> returnId() const { return m_returnId; }
    QString status() const { return m_status; }
    bool isDraft() const { return m_status == QStringLiteral("DRAFT"); }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isApproving() const { return m_approving; }
    bool isDirty() const { return m_dirty; }
    const QList<SalesReturnLine> &lines() const { return m_lines; }
    Decimal refundTotal() const;
    bool refundNeedsRate() const;
    QJsonObject invoice() const { return m_invoice; }
    QJsonObject refundAccount() const { return m_refundAccount; }
    QJsonObject cashSession() const { return m_session; }
    QList<QJsonObject> refundBuckets() const;
    QString fxText() const;
    QString sessionInfo() const;
    TilloraDocumentEditor *editor() const { return m_editor; }
    QLineEdit *returnNoField() const { return m_returnNo; }
    QLineEdit *returnDateField() const { return m_returnDate; }
    QLineEdit *fxField() const { return m_fx; }
    QLineEdit *reasonField() const { return m_reason; }

    // Builds the request body; none (with `error` set) when a check fails.
    std::optional<QJsonObject> payload(QString *error) const;
    // The currency of a refund account, upper-cased; empty when none.
    static QString bucketCurrency(const QJsonObject &bucket);

    // Redraws now instead of after the current event (tests).
    void redrawNow();

private:
    void scheduleRedraw();
    void redraw();
    void buildForm();
    void markDirty();
    void hydrateRefundAccount();

    std::optional<qint64> m_returnId;
    QString m_status = QStringLiteral("DRAFT");
    bool m_loading = false;
    bool m_saving = false;
    bool m_approving = false;
    bool m_dirty = false;
    bool m_redrawPending = false;
    QJsonObject m_invoice;
    QJsonObject m_warehouse;
    QJsonObject m_customer;
    QJsonObject m_refundAccount;
    QJsonObject m_session;
    QList<QJsonObject> m_buckets;
    QList<SalesReturnLine> m_lines;
    LoadSerial m_loads;
    LoadSerial m_itemLoads;

    TilloraDocumentEditor *m_editor = nullptr;
    TilloraLoadingPanel *m_loadingPanel = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_totals = nullptr;
    QLineEdit *m_returnNo = nullptr;
    QLineEdit *m_returnDate = nullptr;
    QLineEdit *m_fx = nullptr;
    QLineEdit *m_reason = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_statusValue = nullptr;
    QLabel *m_invoiceValue = nullptr;
    QLabel *m_customerValue = nullptr;
    QLabel *m_warehouseValue = nullptr;
    QLabel *m_sessionValue = nullptr;
    QLabel *m_accountValue = nullptr;
    QComboBox *m_account = nullptr;
    QWidget *m_fxRow = nullptr;
    QWidget *m_pickButton = nullptr;
    QWidget *m_draftFields = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_refund = nullptr;
};

} // namespace mirvanto
