#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace mirvanto {

class SaleEditorState;

// The choosers of an invoice's header: warehouse, customer (with adding a new one) and the
// default money account, and the header's date texts. Each chooser opens its dialog over
// `screen`, applies the choice to the state in one redraw and sends nothing to the server; the
// header reaches the server with the next draft save.
class SaleEditorHeaderPickers
{
public:
    SaleEditorHeaderPickers() = delete;
    using State = QPointer<SaleEditorState>;

    static QCoro::Task<> pickWarehouse(QPointer<QWidget> screen, State state);
    static QCoro::Task<> pickCustomer(QPointer<QWidget> screen, State state);
    static QCoro::Task<> addNewCustomer(QPointer<QWidget> screen, State state);
    static QCoro::Task<> pickDefaultAccount(QPointer<QWidget> screen, State state);

    // The warehouse cache filtered by the query and the active rule (the server list renews
    // the cache in the background); the server's list when the cache is empty.
    static QCoro::Task<QList<QJsonObject>> loadWarehousesForPicker(QString query);
    // Searches on the server, falling back to the cached customers of the warehouse's business
    // when the server cannot be reached; without a query the cache answers first.
    static QCoro::Task<QList<QJsonObject>> loadCustomersForPicker(State state, QString query);
    static QCoro::Task<> refreshNextInvoiceNoPreview(State state);
    // Fills the product cache of the chosen warehouse in the background (server invoices only).
    static void warmProductOfflineCache(const SaleEditorState &state);

    // A list of accounts to choose one from; none when dismissed.
    static QCoro::Task<std::optional<QJsonObject>> chooseBucket(QPointer<QWidget> parent,
                                                                QList<QJsonObject> buckets,
                                                                std::optional<QJsonObject> current,
                                                                QString title);
    // "Select Account" over every payment bucket (loaded first when none is held): each row
    // the account's name, or its currency and " Account", with the currency at its end. With
    // no bucket: the warning "No active payment account is available." and none.
    static QCoro::Task<std::optional<QJsonObject>> chooseAnyPaymentBucket(QPointer<QWidget> screen,
                                                                          State state);

    // The row texts of the customer picker.
    static QString customerTrailing(const SaleEditorState &state, const QJsonObject &customer);

    // A strict "yyyy-MM-dd" date of the text, else none.
    static std::optional<QDate> controllerDate(const QString &text);
    static void setControllerDate(SaleEditorState &state, QString &field, const QDate &date);

    // The form that creates a customer in a business; none when cancelled. Until the
    // customers feature provides one, the default asks the user to add it there.
    using CustomerForm =
        std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget *, qint64 businessId)>;
    static void setCustomerForm(CustomerForm form);

    // A list of accounts titled `title`, each row a wallet icon, its title on one line (cut with
    // an ellipsis, whole in the row's tool tip), its subtitle below and its trailing text at its
    // end; the current one checked. None when dismissed.
    struct BucketRowText
    {
        QString title;
        QString subtitle;
        QString trailing;
    };
    static QCoro::Task<std::optional<QJsonObject>>
    chooseFromBuckets(QPointer<QWidget> parent, QList<QJsonObject> buckets,
                      std::optional<QJsonObject> current, QString title,
                      std::function<BucketRowText(const QJsonObject &)> describe);
};

} // namespace mirvanto
