/*
 * Gives the sales list tests a common starting point without a real backend. startServer brings up
 * the fake server, resets the sales client to its address and answers the exchange rate and
 * customer payment calls, while the row builders make the JSON that tests hand to the server or
 * straight to the list. ListHarness then holds the list's state under an access scope. Dialog
 * answers go through the DialogResponder handler, which outlives the call that sets it, so
 * ListHarness clears it when destroyed.
 */
#pragma once

// Set-up shared by the sales list tests: the client pointed at a fake server, the list's state
// inside a sales access scope, and builders of invoice and session rows.

#include "features/admin/sales/list/sales_list_state.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_toasts.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <memory>

namespace mirvanto::test {

inline QJsonObject invoiceRow(qint64 id, qint64 session, const QString &createdAt = {},
                              const QString &status = QStringLiteral("DRAFT"))
{
    QJsonObject row{{QStringLiteral("id"), id},
                    {QStringLiteral("session"), session},
                    {QStringLiteral("status"), status},
                    {QStringLiteral("invoice_no"), QStringLiteral("INV-%1").arg(id)},
                    {QStringLiteral("grand_total_usd"), QStringLiteral("10.00")}};
    if (!createdAt.isEmpty()) row.insert(QStringLiteral("created_at"), createdAt);
    return row;
}

inline QJsonArray arrayOf(const QList<QJsonObject> &rows)
{
    QJsonArray out;
    for (const QJsonObject &r : rows)
        out.push_back(r);
    return out;
}

inline QJsonObject sessionRow(qint64 id, const QString &date)
{
    QJsonObject row{{QStringLiteral("id"), id},
                    {QStringLiteral("status"), QStringLiteral("CLOSED")}};
    if (!date.isEmpty()) row.insert(QStringLiteral("session_date"), date);
    return row;
}

// An empty string means no toast is up, so a test that expects a text fails on the comparison and
// not on a null widget.
inline QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Answers every dialog opened through awaitDialog by pressing its confirm button.
inline void confirmDialogs(bool yes = true)
{
    // Copies yes, because the handler runs after this function has returned.
    DialogResponder::set([yes](QDialog *dialog) {
        if (auto *button = dialog->findChild<QAbstractButton *>(
                yes ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton"))) {
            button->click();
            return;
        }
        // A dialog without the named button is still answered, by closing it directly.
        yes ? dialog->accept() : dialog->reject();
    });
}

// The list's state inside an access scope, with its context widget shown.
class ListHarness
{
public:
    explicit ListHarness(SalesAccessPtr access = SalesAccess::admin())
    {
        scope = std::make_unique<SalesAccessScope>(std::move(access));
        // Owned by scope as its child, so the harness keeps a plain pointer and must not delete
        // it.
        context = new QWidget(scope.get());
        scope->resize(800, 600);
        scope->show();
        state = new SalesListState(context, context);
    }
    ~ListHarness() { DialogResponder::clear(); }

    std::unique_ptr<SalesAccessScope> scope;
    QWidget *context = nullptr;
    // Reads as null once the state object has been destroyed.
    QPointer<SalesListState> state;
};

inline void startServer(FakeServer &server)
{
    QVERIFY(server.start());
    resetSales(server.url());
    server.on(
        "GET", "payments/fxrates/latest/",
        FakeReply::json(200, QJsonObject{{"base", "USD"}, {"quote", "SLSH"}, {"rate", 8500}}));
    server.on("GET", "customer-payments/", FakeReply::json(200, QJsonArray{}));
}

} // namespace mirvanto::test
