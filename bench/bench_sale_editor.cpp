// The sale editor, offscreen, against a small local responder on its own thread that answers at
// once (so the figures are the client's own work plus the loopback): opening an invoice of 200
// lines, from the request for the invoice to the first painted frame (bench_sale_editor_open.h),
// and a scanned barcode to its saved line beside the same three requests made bare through the
// HTTP client.

#include "app/module_seams.h"
#include "bench_check.h"
#include "bench_stamp.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/sales/editor/sale_editor_line_saver.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/sales_access.h"
#include "platform/loadable_module.h"
#include "platform/preferences_store.h"
#include "platform/sound_output_api.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>

#include <QCoroTask>

#include <algorithm>
#include <functional>

#include <benchmark/benchmark.h>

#include "bench_fixtures.h"
#include "bench_probe.h"
#include "bench_sale_editor_open.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

// A server holding one draft invoice that scans add lines to: the barcode search (a stock
// row of the warehouse), the product's detail and the added line, each answered at once.
class ScanServer
{
public:
    explicit ScanServer(int lines)
        : m_items(invoiceItems(lines))
        , m_server([this](const QByteArray &method, const QByteArray &path,
                          const QByteArray &body) { return answer(method, path, body); })
    {}
    QString url() const { return m_server.url(); }
    static QString barcodeOf(int product)
    {
        return QStringLiteral("6150%1").arg(product, 9, 10, QChar('0'));
    }
    // The line a scan of the product adds, as the editor sends it.
    static QJsonObject scannedLine(int product)
    {
        return QJsonObject{{"base_qty", "1"},
                           {"discount_percent", "0.00"},
                           {"line_type", "PRODUCT"},
                           {"note", "Cash sale (USD)"},
                           {"product", product},
                           {"qty", "1"},
                           {"service_item", QJsonValue()},
                           {"tax_percent", "0"},
                           {"unit_code", "pcs"},
                           {"unit_currency", "USD"},
                           {"unit_factor_to_base", "1"},
                           {"unit_name", "Pieces"},
                           {"unit_price_usd", "3"}};
    }
    QJsonObject lastAdded() const
    {
        const QMutexLocker lock(&m_lastAddedLock);
        return m_lastAdded;
    }

private:
    static QJsonObject productRow(int product)
    {
        return QJsonObject{{"id", product},
                           {"name", QStringLiteral("Scanned product %1").arg(product)},
                           {"barcode", barcodeOf(product)},
                           {"sku", QStringLiteral("SKU-%1").arg(product)},
                           {"uom", "pcs"},
                           {"base_unit", "pcs"},
                           {"is_active", true},
                           {"selling_price", "3.00"},
                           {"price_currency", "USD"},
                           {"units", QJsonArray{QJsonObject{{"unit_code", "pcs"},
                                                            {"unit_name", "Pieces"},
                                                            {"factor_to_base", 1},
                                                            {"is_base", true}}}}};
    }
    QByteArray answer(const QByteArray &method, const QByteArray &path, const QByteArray &body)
    {
        const QUrl url(QString::fromLatin1(path));
        const QString route = url.path();
        if (route == QStringLiteral("/api/inventory/balances/")) {
            const QString code = QUrlQuery(url).queryItemValue(QStringLiteral("search"));
            const int product = code.mid(4).toInt();
            QJsonObject row{{"product", product},
                            {"product_name", QStringLiteral("Scanned product %1").arg(product)},
                            {"barcode", code},
                            {"qty", "50"},
                            {"selling_price", "3.00"},
                            {"price_currency", "USD"},
                            {"uom", "pcs"}};
            return compact(
                QJsonObject{{"count", 1}, {"next", QJsonValue()}, {"results", QJsonArray{row}}});
        }
        if (route.startsWith(QStringLiteral("/api/products/products/")))
            return compact(productRow(route.section(u'/', 4, 4).toInt()));
        if (method == "POST" && route == QStringLiteral("/api/sales/1/add_item/")) {
            QJsonObject item = QJsonDocument::fromJson(body).object();
            {
                const QMutexLocker lock(&m_lastAddedLock);
                m_lastAdded = item;
            }
            item.insert("id", m_nextItemId++);
            item.insert("line_type", "PRODUCT");
            m_items.append(item);
            return compact(invoice(m_items));
        }
        if (route.startsWith(QStringLiteral("/api/sales/1/"))) return compact(invoice(m_items));
        const QByteArray settings = editorSettingsBody(path);
        return settings.isEmpty() ? QByteArray("{}") : settings;
    }

    QJsonArray m_items;
    qint64 m_nextItemId = 50000;
    mutable QMutex m_lastAddedLock;
    QJsonObject m_lastAdded;
    // Last: its thread ends before the items it answers from go.
    ServerThread m_server;
};

void typeKey(QWidget *target, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Off the clock, the editor finishes opening as the cashier sees it before the first scan: the
// reads it started beside the invoice (accounts, settings, the rate) have come back and its
// frame is painted. Without this, the first scan's time holds the rest of the opening: its
// redraws and its first two paints of the whole window. A read that follows another may start
// a turn of the event loop after it, so the network must stay idle for a few checks.
void settleOpened(SaleEditorScreen *screen, QWidget *window)
{
    waitUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    int idleChecks = 0;
    waitUntil([&idleChecks] {
        const auto replies = HttpClient::networkManager()->findChildren<QNetworkReply *>();
        const bool idle =
            std::none_of(replies.cbegin(), replies.cend(),
                         [](const QNetworkReply *reply) { return reply->isRunning(); });
        idleChecks = idle ? idleChecks + 1 : 0;
        return idleChecks >= 10;
    });
    screen->redrawNow();
    window->repaint();
    QCoreApplication::processEvents();
}

// A barcode typed by the scanner into the open editor (the keys and Return, as a wedge scanner
// sends them), until the new line is saved on the server: the lookup, the line, its save.
void BM_SaleEditorScanToSavedLine(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    ScanServer server(20);
    ApiClient::setServerAddress(server.url());
    ApiClient::setAuthToken(QStringLiteral("bench-token"));
    SaleEditorScreen::Params params;
    params.saleId = 1;
    auto *screen = new SaleEditorScreen(params);
    SalesAccessScope scope(SalesAccess::admin(), screen);
    scope.resize(1600, 900);
    scope.show();
    scope.activateWindow();
    const SaleEditorState *opened = screen->state();
    runUntil([opened] { return opened->hasInvoice() && !opened->busy; }, opened,
             &SaleEditorState::changed);
    settleOpened(screen, &scope);
    // A signed-in session has loaded the sound module by the time the cashier scans (the client
    // loads it off the window's thread two seconds into the session), so the first scan's beep
    // does not load the audio stack here either.
    loadableModuleApi(kSoundOutputModule, kSoundOutputEntry);
    int saved = 0;
    QObject::connect(screen->lineSaver(), &SaleEditorLineSaver::rowSaved, &scope,
                     [&saved] { ++saved; });
    int product = 5000;
    bench::LoopCheck check(state);
    for (auto _ : state) {
        if (check.failed()) continue;
        state.PauseTiming();
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        const int before = saved;
        const QString code = ScanServer::barcodeOf(++product);
        state.ResumeTiming();
        for (const QChar c : code)
            typeKey(screen, Qt::Key_0 + c.digitValue(), QString(c));
        typeKey(screen, Qt::Key_Return, QStringLiteral("\r"));
        check.expect(runUntil([&saved, before] { return saved != before; }, screen->lineSaver(),
                              &SaleEditorLineSaver::rowSaved),
                     "the scanned line was not saved");
        check.expect(server.lastAdded() == ScanServer::scannedLine(product),
                     "the editor added another line than its yardstick adds");
    }
    check.expect(screen->state()->rows.size() == 20 + qsizetype(state.iterations()),
                 "a scan did not add its own line");
}

// The yardstick of the scan: the same three requests the scan makes (the barcode search with
// the editor's query, the product's detail and the added line as the editor sends it), one after
// another through the HTTP client, against the same server, with nothing done with the replies
// but reading them as JSON. The server so stores the same lines for both, and its invoice replies
// are as long.
QCoro::Task<bool> threeBareRequests(int product)
{
    const HttpClient &client = ApiClient::client();
    QUrlQuery search;
    search.addQueryItem(QStringLiteral("page_size"), QStringLiteral("100"));
    search.addQueryItem(QStringLiteral("search"), ScanServer::barcodeOf(product));
    search.addQueryItem(QStringLiteral("ordering"), QStringLiteral("product__name"));
    search.addQueryItem(QStringLiteral("warehouse"), QStringLiteral("1"));
    search.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    const HttpResponse found = co_await client.get(QStringLiteral("inventory/balances/"), search);
    const HttpResponse detail =
        co_await client.get(QStringLiteral("products/products/%1/").arg(product));
    const HttpResponse added =
        co_await client.post(QStringLiteral("sales/1/add_item/"), ScanServer::scannedLine(product));
    co_return found.json().isObject() && detail.json().isObject() && added.json().isObject();
}

void BM_ScanRequestsBare(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    ScanServer server(20);
    ApiClient::setServerAddress(server.url());
    ApiClient::setAuthToken(QStringLiteral("bench-token"));
    int product = 5000;
    bench::LoopCheck check(state);
    for (auto _ : state) {
        if (check.failed()) continue;
        bool answered = false;
        bool done = false;
        QEventLoop loop;
        auto run = [&]() -> QCoro::Task<> {
            answered = co_await threeBareRequests(++product);
            done = true;
            loop.quit();
        };
        auto task = run();
        if (!done) loop.exec();
        check.expect(answered, "a bare request was not answered");
    }
}

} // namespace

BENCHMARK(BM_ScanRequestsBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_SaleEditorOpen200Lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaleEditorScanToSavedLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // A preferences folder of its own: the scans write the offline product cache there, and a
    // run starts from an empty one whatever ran before or runs beside it.
    QCoreApplication::setApplicationName(
        QStringLiteral("mirvanto-bench-sale-editor-%1").arg(QCoreApplication::applicationPid()));
    PreferencesStore::resetForTests();
    AppTextStyles::ensureFontsLoaded();
    installModuleSeams();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PreferencesStore::resetForTests();
    return 0;
}
