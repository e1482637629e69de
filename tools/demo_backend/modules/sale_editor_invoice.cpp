/*
 * Three POST routes each start from one stored sale, looked up by ownSale(), and test its status
 * before writing anything. Approving and returning to draft are opposite moves over the same three
 * tables: sales, payment lines and customer invoices. Their order matters: payment lines and sale
 * are stored first, the full view is built from them, and keepCustomerInvoice() copies its figures
 * from that view. The quotation route leaves the sale as it is and stores a new row with copies of
 * its lines, and it answers with that quotation.
 */
#include "../demo_server.h"
#include "sale_view.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

// The sale editor's whole-invoice actions: approving a draft, returning an approved invoice to
// draft, and making a quotation from a draft. Each answers with the invoice as it now stands.

using namespace mirvanto::demo;

namespace {

// The user's own sale, or a 404 reply.
std::optional<QJsonObject> ownSale(DemoServer &server, const httplib::Request &req,
                                   httplib::Response &res)
{
    const auto user = server.requireAuth(req, res);
    if (!user) return std::nullopt;
    // The route pattern admits digits only. A number too large for 64 bits converts to 0.
    const qint64 id = QString::fromStdString(req.matches[1].str()).toLongLong();
    const auto sale = server.row(QStringLiteral("sales"), id);
    // A sale that does not exist and a sale of another business get the same 404, so the caller
    // cannot tell them apart.
    if (!sale || idOf(sale->value(QStringLiteral("business"))) !=
                     idOf(user->value(QStringLiteral("business")))) {
        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return std::nullopt;
    }
    // The caller receives a copy. Changes to it count only after putRow() on the sales table.
    return sale;
}

// Copies the matching rows in table order. An empty array means that the sale has none, which the
// approve route uses as its test for an invoice without items.
QJsonArray rowsOfSale(DemoServer &server, const QString &table, qint64 saleId)
{
    QJsonArray out;
    for (const QJsonValue &v : server.table(table))
        if (idOf(v.toObject().value(QStringLiteral("sale"))) == saleId) out.push_back(v);
    return out;
}

// The sale with its lines, payment lines and figures, as GET sales/<id>/ answers it.
QJsonObject withLines(DemoServer &server, QJsonObject sale)
{
    return mirvanto::demo::fullSaleView(server, std::move(sale));
}

// Letter case does not matter, and a sale without a status counts as not approved.
bool isApproved(const QJsonObject &sale)
{
    return sale.value(QStringLiteral("status")).toString().toUpper() == QStringLiteral("APPROVED");
}

// Payment lines of the sale move to `status`.
void setPaymentStatus(DemoServer &server, qint64 saleId, const QString &status)
{
    // The table has to be taken by reference, and each changed line put back with replace(),
    // because toObject() returns a copy.
    QJsonArray &lines = server.table(QStringLiteral("sale_payment_lines"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonObject line = lines.at(i).toObject();
        if (idOf(line.value(QStringLiteral("sale"))) != saleId) continue;
        line.insert(QStringLiteral("status"), status);
        lines.replace(i, line);
    }
}

// An approved invoice of a customer is one of the customer's invoices (the customers module
// reads the balance from them, and a customer payment pays them); back to draft, it is not.
void keepCustomerInvoice(DemoServer &server, const QJsonObject &view, bool approved)
{
    const QString invoices = QStringLiteral("customer_invoices");
    const qint64 saleId = idOf(view.value(QStringLiteral("id")));
    const qint64 customer = idOf(view.value(QStringLiteral("customer")));
    // Stays empty when the sale has no customer invoice yet. Otherwise it carries the found row,
    // id included, so the inserts below update that row and do not add a second one.
    QJsonObject row;
    for (const QJsonValue &v : server.table(invoices))
        if (idOf(v.toObject().value(QStringLiteral("sale"))) == saleId) row = v.toObject();
    // A sale without a customer is treated like a draft: it gets no row, and one left from before
    // is removed.
    if (!approved || customer <= 0) {
        if (!row.isEmpty()) server.removeRow(invoices, idOf(row.value(QStringLiteral("id"))));
        return;
    }
    const QString issued = view.value(QStringLiteral("issue_date")).toString();
    row.insert(QStringLiteral("business"), view.value(QStringLiteral("business")));
    row.insert(QStringLiteral("customer"), customer);
    row.insert(QStringLiteral("sale"), saleId);
    row.insert(QStringLiteral("from_till"), true);
    row.insert(QStringLiteral("invoice_no"), view.value(QStringLiteral("invoice_no")));
    row.insert(QStringLiteral("issue_date"), issued);
    // Without a due date the invoice is due on its issue day.
    row.insert(QStringLiteral("due_date"), view.value(QStringLiteral("due_date")).toString(issued));
    row.insert(QStringLiteral("grand_total_usd"), view.value(QStringLiteral("grand_total_usd")));
    row.insert(QStringLiteral("amount_paid_usd"), view.value(QStringLiteral("amount_paid_usd")));
    // The view gives the amount as text; anything that is not text reads as 0.
    const double due = view.value(QStringLiteral("amount_due_usd")).toString().toDouble();
    // An overpaid invoice shows a balance of 0.00, not a negative one: -5 is stored as 0.00.
    row.insert(QStringLiteral("balance_usd"), QString::number(std::max(0.0, due), 'f', 2));
    // The small margin absorbs floating-point remainders: 0.003 still counts as PAID, while one
    // cent is UNPAID. A partly paid invoice is UNPAID too.
    row.insert(QStringLiteral("payment_status"),
               due > 0.004 ? QStringLiteral("UNPAID") : QStringLiteral("PAID"));
    row.insert(QStringLiteral("status"), QStringLiteral("APPROVED"));
    server.putRow(invoices, row);
}

} // namespace

DEMO_MODULE(sale_editor_invoice)
{
    server.post("/api/sales/(\\d+)/approve/", [&server](const httplib::Request &req,
                                                        httplib::Response &res) {
        auto sale = ownSale(server, req, res);
        if (!sale) return;
        // Both refusals come before the first write, so a rejected request leaves the sale and its
        // payment lines unchanged.
        if (isApproved(*sale))
            return DemoServer::replyDetail(res, 400,
                                           QStringLiteral("Invoice is already approved."));
        const qint64 id = idOf(sale->value(QStringLiteral("id")));
        if (rowsOfSale(server, QStringLiteral("sale_items"), id).isEmpty())
            return DemoServer::replyDetail(res, 400, QStringLiteral("Add at least one item."));
        sale->insert(QStringLiteral("status"), QStringLiteral("APPROVED"));
        // Has to run before the view is built, so that the reply shows the payment lines as
        // POSTED.
        setPaymentStatus(server, id, QStringLiteral("POSTED"));
        const QJsonObject view = withLines(server, server.putRow(QStringLiteral("sales"), *sale));
        // Needs the finished view and not the bare sale, since the totals, the paid amount and the
        // amount due are read from it.
        keepCustomerInvoice(server, view, true);
        DemoServer::reply(res, 200, view);
    });

    server.post("/api/sales/(\\d+)/return-to-draft/", [&server](const httplib::Request &req,
                                                                httplib::Response &res) {
        auto sale = ownSale(server, req, res);
        if (!sale) return;
        if (!isApproved(*sale))
            return DemoServer::replyDetail(
                res, 400, QStringLiteral("Only approved invoices can be unapproved."));
        sale->insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
        // Undoes the posting for all of the sale's payment lines, again ahead of the view.
        setPaymentStatus(server, idOf(sale->value(QStringLiteral("id"))), QStringLiteral("DRAFT"));
        const QJsonObject view = withLines(server, server.putRow(QStringLiteral("sales"), *sale));
        // With false the customer's invoice row is removed, so the balance no longer includes this
        // sale.
        keepCustomerInvoice(server, view, false);
        DemoServer::reply(res, 200, view);
    });

    server.post("/api/sales/(\\d+)/to-quotation/", [&server](const httplib::Request &req,
                                                             httplib::Response &res) {
        const auto sale = ownSale(server, req, res);
        if (!sale) return;
        if (isApproved(*sale))
            return DemoServer::replyDetail(res, 400,
                                           QStringLiteral("Only draft invoices can be converted."));
        const qint64 id = idOf(sale->value(QStringLiteral("id")));
        // The lines are stored inside the quotation as copies, so later edits to the sale's lines
        // do not reach it. source_sale keeps the link back.
        QJsonObject quotation{
            {QStringLiteral("business"), sale->value(QStringLiteral("business"))},
            {QStringLiteral("customer"), sale->value(QStringLiteral("customer"))},
            {QStringLiteral("customer_name"), sale->value(QStringLiteral("customer_name"))},
            {QStringLiteral("warehouse"), sale->value(QStringLiteral("warehouse"))},
            {QStringLiteral("currency"), sale->value(QStringLiteral("currency"))},
            {QStringLiteral("issue_date"), sale->value(QStringLiteral("issue_date"))},
            {QStringLiteral("note"), sale->value(QStringLiteral("note"))},
            {QStringLiteral("status"), QStringLiteral("DRAFT")},
            {QStringLiteral("source_sale"), id},
            {QStringLiteral("items"), rowsOfSale(server, QStringLiteral("sale_items"), id)}};
        // Stored twice on purpose: the number is made from the id, which is known only after the
        // first putRow(). Id 42 gives QT-000042; an id longer than six digits is not cut.
        quotation = server.putRow(QStringLiteral("quotations"), quotation);
        quotation.insert(QStringLiteral("quotation_no"),
                         QStringLiteral("QT-%1").arg(idOf(quotation.value(QStringLiteral("id"))), 6,
                                                     10, QLatin1Char('0')));
        // The second putRow() carries the id from the first, so it adds the number to the same
        // row.
        DemoServer::reply(res, 201, server.putRow(QStringLiteral("quotations"), quotation));
    });
}
