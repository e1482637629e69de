/*
 * Puts a sales returns test on a fake server, shows a screen with its currency data loaded, and
 * builds the JSON that the server replies with. startReturnsServer comes first: it registers the
 * business settings reply, and a test that needs another base currency replaces that route before
 * it builds ShownInScopes. stopReturnsServer ends the test and resets the static hooks, which
 * would otherwise reach the next one. The row builders agree with each other, so invoiceRow and
 * invoiceDetail both describe invoice 41.
 */
#pragma once

// Shared set-up of the sales returns tests: the client on a fake server, the currency display,
// a screen shown inside the access and currency scopes, and builders of server rows.

#include "core/theme/app_text_styles.h"
#include "features/admin/sales/returns/sales_return_approval.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace mirvanto::test {

// Reads the text from the toast's "message" property, and gives a null string when no toast is up,
// so comparing with an expected warning fails cleanly instead of dereferencing null.
inline QString toastText()
{
    const QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

inline TilloraCurrencyDisplayData returnsDisplay()
{
    // Filled by hand with loaded already true, so formatting can be tested without a server or a
    // widget. One USD is 8500 SLSH here.
    TilloraCurrencyDisplayData d;
    d.loaded = true;
    d.baseCurrency = d.displayCurrency = QStringLiteral("USD");
    d.symbols = {{QStringLiteral("USD"), QStringLiteral("$")},
                 {QStringLiteral("SLSH"), QStringLiteral("Sh")}};
    d.rates = {{QStringLiteral("USD"), Decimal::fromInt(1)},
               {QStringLiteral("SLSH"), Decimal::fromInt(8500)}};
    return d;
}

// A widget inside the access scope and the currency scope, shown at a size.
template <typename W> struct ShownInScopes
{
    std::unique_ptr<SalesAccessScope> scope;
    // A plain pointer for the test's access; the unique_ptr above holds only the outermost scope.
    W *widget = nullptr;

    ShownInScopes(W *w, int width, int height = 900)
        : widget(w)
    {
        // The nesting runs from the inside out: the currency scope wraps the widget, then the
        // access scope wraps the currency scope, so the widget sits below both.
        auto *currency = new TilloraCurrencyDisplayScope(w);
        scope = std::make_unique<SalesAccessScope>(SalesAccess::admin(), currency);
        scope->resize(width, height);
        scope->show();
        // Currency data arrives after the scope is shown, so the constructor waits for it;
        // otherwise a test could read prices before the base currency is known.
        waitFor([currency] { return currency->data().loaded; });
    }
};

inline void startReturnsServer(FakeServer &server)
{
    AppTextStyles::ensureFontsLoaded();
    // On failure QVERIFY returns from this helper only, so the rest of the set-up is skipped while
    // the calling setUp carries on.
    QVERIFY(server.start());
    server.clearRequests();
    // Needs the server to be started already, as it passes on the server's URL.
    resetSales(server.url());
    server.on("GET", "business-settings/me/",
              FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                               {"enabled_currencies", QJsonArray{"SLSH"}},
                                               {"currency_symbols", QJsonObject{{"USD", "$"}}}}));
}

inline void stopReturnsServer(FakeServer &server)
{
    // The dialog answer and the approval limit are static, so they outlive the test object's own
    // state and are reset here even if the test set neither.
    DialogResponder::clear();
    SalesReturnApproval::setLimitForTests(std::nullopt);
    server.stop();
    server.clearRoutes();
    server.clearRequests();
}

// Answers every dialog opened through awaitDialog: the confirm button (or accept), or cancel.
inline void answerDialogs(bool yes = true)
{
    // The handler runs after this function has returned, so it captures the answer by value.
    // Clicking the named button takes the dialog's own path, with whatever is connected to it;
    // accept or reject is the fallback for a dialog without such a button.
    DialogResponder::set([yes](QDialog *dialog) {
        if (auto *button = dialog->findChild<QAbstractButton *>(
                yes ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton"))) {
            button->click();
            return;
        }
        yes ? dialog->accept() : dialog->reject();
    });
}

inline QJsonObject returnRow(qint64 id, const QString &status = QStringLiteral("DRAFT"))
{
    // The id drives both numbers: id 7 gives RET-00007 and INV-107. The refund account is in USD,
    // so the native refund equals the USD total.
    return QJsonObject{{"id", id},
                       {"return_no", QStringLiteral("RET-%1").arg(id, 5, 10, QLatin1Char('0'))},
                       {"sale_invoice_no", QStringLiteral("INV-%1").arg(100 + id)},
                       {"customer_name", "Blue Sky Trading"},
                       {"status", status},
                       {"items_count", 2},
                       {"refund_account_name", "Main Store cash drawer"},
                       {"refund_account_currency", "USD"},
                       {"total_amount_usd", "12.50"},
                       {"total_refund_native", "12.50"}};
}

inline QJsonArray returnRows(int count, int approvedEvery = 3)
{
    QJsonArray out;
    // Ids start at 1, so with approvedEvery 3 and 7 rows, ids 3 and 6 are approved. approvedEvery
    // must not be 0, as it is the divisor; a value above count leaves every row a draft.
    for (int i = 1; i <= count; ++i)
        out.append(returnRow(i, i % approvedEvery == 0 ? QStringLiteral("APPROVED")
                                                       : QStringLiteral("DRAFT")));
    return out;
}

// An approved invoice with three lines: 3 sold with 1 left, 2 sold with nothing left, 4 sold
// with no figure (all of it left).
inline QJsonObject invoiceDetail()
{
    // Quantities come as strings and as numbers, and the line type in lower case, in upper case or
    // not at all, so the reader has to cope with each. Item 504 has qty 0 and is there to be left
    // out, which is why tests expect three lines from four items.
    return QJsonObject{
        {"id", 41},
        {"invoice_no", "INV-0041"},
        {"status", "APPROVED"},
        {"fx_rate_used", "8500"},
        {"items", QJsonArray{QJsonObject{{"id", 501},
                                         {"product_name", "Cooking oil 5L"},
                                         {"line_type", "product"},
                                         {"qty", "3.000"},
                                         {"approved_returned_qty", "2.000"},
                                         {"remaining_returnable_qty", "1.000"},
                                         {"unit_currency", "USD"},
                                         {"unit_price_usd", "12.50"}},
                             QJsonObject{{"id", 502},
                                         {"product_name", "Rice 25kg"},
                                         {"qty", 2},
                                         {"approved_returned_qty", 2},
                                         {"remaining_returnable_qty", 0},
                                         {"unit_currency", "USD"},
                                         {"unit_price_usd", "30"}},
                             QJsonObject{{"id", 503},
                                         {"service_item_name", "Delivery"},
                                         {"line_type", "SERVICE"},
                                         {"qty", "4"},
                                         {"unit_currency", "USD"},
                                         {"unit_price_usd", "0.10"}},
                             QJsonObject{{"id", 504}, {"product_name", "Gift"}, {"qty", 0}}}}};
}

inline QJsonObject invoiceRow()
{
    // Customer 7 and warehouse 3 end up in the create request. The total matches the lines of
    // invoiceDetail: 3 x 12.50 + 2 x 30 + 4 x 0.10 = 97.90.
    return QJsonObject{{"id", 41},
                       {"invoice_no", "INV-0041"},
                       {"status", "APPROVED"},
                       {"customer", 7},
                       {"customer_name", "Blue Sky Trading"},
                       {"warehouse", 3},
                       {"warehouse_name", "Main Store"},
                       {"issue_date", "2026-12-14T10:00:00Z"},
                       {"grand_total_usd", "97.90"}};
}

inline QJsonArray refundAccounts()
{
    // The closed till is to be filtered out, leaving two accounts; the first two have no is_active
    // key and still count as active. Order matters, since tests choose by index: 0 is the USD
    // drawer and 1 the SLSH one.
    return QJsonArray{
        QJsonObject{{"id", 1}, {"name", "Main Store cash drawer"}, {"currency", "USD"}},
        QJsonObject{{"id", 2}, {"name", "Shilling drawer"}, {"currency", "SLSH"}},
        QJsonObject{{"id", 9}, {"name", "Closed till"}, {"currency", "USD"}, {"is_active", false}}};
}

} // namespace mirvanto::test
