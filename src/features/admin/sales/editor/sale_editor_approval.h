#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace mirvanto {

class SaleEditorState;

// The sale editor's operations on a whole invoice: saving the draft's header, approving it
// after a final summary, returning an approved invoice to draft, turning a draft into a
// quotation and downloading the saved invoice. Approval, return to draft and conversion run one
// at a time; a second press while one runs does nothing. When the server does not answer in
// time the outcome is unknown: the invoice is loaded again and its status tells what happened.
class SaleEditorApproval : public QObject
{
    Q_OBJECT
public:
    SaleEditorApproval(QWidget *screen, SaleEditorState *state);

    // Opens the create-invoice dialog when there is no invoice; true when one exists afterwards.
    std::function<QCoro::Task<bool>()> createInvoice;
    // Saves every line that needs it (all of them when forced); false when one failed.
    std::function<QCoro::Task<bool>(bool force)> saveLines;
    // Opens another route in place of the editor (the quotation editor after a conversion).
    std::function<void(QString route, QVariantMap args)> replaceRoute;
    // Downloads the saved invoice ("pdf" or "png", with or without item images).
    using Download = std::function<QCoro::Task<>(QWidget *, QString kind, bool images, qint64)>;
    static void setDownloaderForTests(Download download);

    bool running() const { return m_running; }

    QCoro::Task<bool> saveDraftChanges();
    QCoro::Task<> approve();
    // Pushes the open offline invoice to the server; true when it is now a server draft.
    QCoro::Task<bool> syncOfflineInvoice();
    // The queue pushed the editor's offline invoice (`clientId`): the editor goes on with the
    // server's copy, `sale` (its id, its state); nothing for another invoice.
    QCoro::Task<> followPushed(QString clientId, QJsonObject sale);
    QCoro::Task<> unapprove();
    QCoro::Task<> convertToQuotation();
    // "pdf", "png", "pdf_images" or "png_images".
    QCoro::Task<> download(QString choice);

    // The header body of a draft save, keys in the server's order.
    static QJsonObject headerBody(const SaleEditorState &state);
    // "<number>  •  <customer>  •  <n> item(s)" of the final summary.
    static QString summarySubtitle(const SaleEditorState &state);
    // The server's body of a failed request as text, else the failure's own text.
    static QString failureDetail(const std::exception_ptr &error);

private:
    class RunningFlag;
    QCoro::Task<bool> showApproveSummary();
    // Loads the invoice after an unanswered request: whether its status is now approved as
    // wanted, none when it could not be loaded (a warning says so).
    QCoro::Task<std::optional<bool>> reloadAfterTimeout(bool approved);
    // Runs an approval or a return to draft and reports its outcome.
    QCoro::Task<> changeStatus(QCoro::Task<QJsonObject> request, bool approved, QString doneText,
                               QString unchangedText, QString failurePrefix, bool apiText);
    QCoro::Task<> applyServerSale(QJsonObject sale);
    bool shown() const;
    std::optional<qint64> serverSaleId() const;

    QPointer<QWidget> m_screen;
    QPointer<SaleEditorState> m_state;
    bool m_running = false;
};

} // namespace mirvanto
