// Opening a sale invoice of 200 lines in the sale editor, from the request for the invoice to
// the first painted frame of the editor, offscreen. The server is a small local responder that
// answers the editor's requests (the invoice, the business settings, the FX rate, the money
// accounts) at once, so the figure is the client's own work plus the loopback.

#include "core/network/api_client.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/sales_access.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

using namespace mirvanto;

namespace {

QByteArray invoiceBody(int lines)
{
    QJsonArray items;
    for (int i = 0; i < lines; ++i) {
        QJsonObject item{{"id", 1000 + i},
                         {"line_type", "PRODUCT"},
                         {"product", 1 + i},
                         {"product_name", QStringLiteral("Product %1 of the catalogue").arg(i)},
                         {"qty", QString::number(1 + i % 5)},
                         {"unit_code", "pcs"},
                         {"unit_name", "pcs"},
                         {"product_base_unit", "pcs"},
                         {"product_units",
                          QJsonArray{QJsonObject{{"unit_code", "pcs"},
                                                 {"factor_to_base", 1},
                                                 {"is_base", true},
                                                 {"selling_price", "3.00"}},
                                     QJsonObject{{"unit_code", "box"}, {"factor_to_base", 12}}}}};
        if (i % 4 == 3) {
            item.insert("unit_currency", "SLSH");
            item.insert("unit_price", "25500");
        } else {
            item.insert("unit_currency", "USD");
            item.insert("unit_price_usd", QString::number(2.5 + i % 7));
        }
        items.append(item);
    }
    const QJsonObject sale{{"id", 1},
                           {"status", "DRAFT"},
                           {"invoice_no", "INV-1"},
                           {"currency", "USD"},
                           {"warehouse", 1},
                           {"warehouse_name", "Main Store"},
                           {"customer", 2},
                           {"customer_name", "Amina Hassan"},
                           {"items", items}};
    return QJsonDocument(sale).toJson(QJsonDocument::Compact);
}

// Answers every request on one connection with the body its path asks for, then closes.
class Responder : public QTcpServer
{
public:
    explicit Responder(int lines)
        : m_invoice(invoiceBody(lines))
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_buffers[socket] += socket->readAll();
                    const QByteArray &buffer = m_buffers[socket];
                    if (!buffer.contains("\r\n\r\n")) return;
                    const QByteArray path = buffer.split(' ').value(1);
                    m_buffers.remove(socket);
                    const QByteArray body = bodyFor(path);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    QByteArray bodyFor(const QByteArray &path) const
    {
        if (path.startsWith("/api/sales/1/")) return m_invoice;
        if (path.startsWith("/api/business-settings/me/"))
            return R"({"base_currency":"USD","secondary_currency":"SLSH",)"
                   R"("enabled_currencies":["USD","SLSH"]})";
        if (path.startsWith("/api/payments/fxrates/latest/"))
            return R"({"base":"USD","quote":"SLSH","rate":"8500"})";
        if (path.startsWith("/api/payments/accounts/"))
            return R"([{"id":1,"name":"Till","currency":"USD","branch":1,"is_active":true}])";
        return "{}";
    }

    QByteArray m_invoice;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

void BM_SaleEditorOpen200Lines(benchmark::State &state)
{
    Responder server(200);
    ApiClient::setServerAddress(server.url());
    ApiClient::setAuthToken(QStringLiteral("bench-token"));
    for (auto _ : state) {
        SaleEditorScreen::Params params;
        params.saleId = 1;
        auto *screen = new SaleEditorScreen(params);
        SalesAccessScope scope(SalesAccess::admin(), screen);
        scope.resize(1600, 900);
        scope.show();
        QElapsedTimer guard;
        guard.start();
        while ((screen->state()->rows.size() != 200 || screen->state()->busy) &&
               guard.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        screen->redrawNow();
        // The first frame as the user sees it.
        const QPixmap frame = scope.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        if (screen->editor()->inputs().lines.size() != 200)
            state.SkipWithError("the invoice did not open");
        scope.hide();
    }
}

} // namespace

BENCHMARK(BM_SaleEditorOpen200Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AppTextStyles::ensureFontsLoaded();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
