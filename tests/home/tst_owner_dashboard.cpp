// The owner's dashboard as it loads: its header kept through a load and renewed by Refresh, its
// canvas laid out whole as soon as the reads are in, and the fitting label of its key figures.

#include "core/network/api_client.h"
#include "features/admin/home/pro/admin_pro_dashboard_data.h"
#include "features/admin/home/pro/admin_pro_dashboard_screen.h"
#include "features/admin/notifications/tillora_notification_bell.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/tillora_profile_hooks.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

QString monthPillText(const QWidget *screen)
{
    const QWidget *pill = screen->findChild<QWidget *>(QStringLiteral("proMonthPill"));
    if (!pill) return {};
    for (const QLabel *l : pill->findChildren<QLabel *>())
        if (!l->text().isEmpty()) return l->text();
    return {};
}

// Whether the currency selector has its currencies and takes room in the header.
bool selectorShown(const QWidget *screen)
{
    const QWidget *selector = screen->findChild<QWidget *>(QStringLiteral("currencySelector"));
    return selector && selector->sizeHint().width() > 0;
}

} // namespace

class TestOwnerDashboard : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    std::unique_ptr<QWidget> m_host;

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        TilloraProfileHooks::setNotificationBellFactory(
            [](QWidget *parent) -> QWidget * { return new TilloraNotificationBell(22, parent); });
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, R"({"base_currency":"USD","enabled_currencies":["USD"]})"));
        m_server.on("GET", "notifications/unread-count/", FakeReply::json(200, R"({"count":2})"));
        m_server.on("GET", "sales/dashboard/",
                    FakeReply::json(200, R"({"sales_summary":{"total_sales_usd":"1250.50"},
                        "top_customers":[{"customer":"Idil","total_sales_usd":"800"}],
                        "aging":{"0-30":"120"}})"));
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, R"({"results":[{"name":"Till","currency":"USD",
                        "balance":"50"}]})"));
        m_server.on("GET", "payments/transactions/",
                    FakeReply::json(200, R"({"results":[{"created_at":"2026-03-02T10:00:00Z",
                        "txn_type":"CASH_IN","reference":"TR-1","amount_to":50,
                        "currency_to":"USD","status":"APPROVED"}]})"));
        m_server.on("GET", "expenses/", FakeReply::json(200, R"({"results":[{"category_name":"Rent",
                        "amount_base":"40"}]})"));
        m_server.on("GET", "purchases/", FakeReply::json(200, R"({"results":[]})"));
        m_server.on("GET", "reports/profit-loss/", FakeReply::json(200, "{}"));
        m_server.on("GET", "reports/purchases-payables/", FakeReply::json(200, "{}"));
    }
    void tearDown() override
    {
        m_host.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    AdminProDashboardScreen *open(int width, int height = 900)
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(width, height);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new AdminProDashboardScreen(m_host.get());
        layout->addWidget(screen);
        m_host->show();
        return screen;
    }

private Q_SLOTS:
    // A table's row paints its cells itself: each cell's whole text is a child of the row for
    // accessibility, and a cell too narrow for its text shows it cut, the whole text its
    // tooltip, while a cell that fits has none.
    void tableCellsStayReachable()
    {
        const QString reference = QStringLiteral("WO-2026-03-000123-TRANSFER-TO-BANK");
        m_server.on("GET", "payments/transactions/",
                    FakeReply::json(200, QStringLiteral(
                                             R"({"results":[{"created_at":"2026-03-02T10:00:00Z",
                        "txn_type":"BANK_TRANSFER","reference":"%1","to_account_name":"Bank",
                        "amount_from":50,"amount_to":0,"currency_from":"USD",
                        "status":"APPROVED"}]})")
                                             .arg(reference)
                                             .toUtf8()));
        AdminProDashboardScreen *screen = open(1280);
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        QWidget *panel = nullptr;
        QTRY_VERIFY((panel = screen->findChild<QWidget *>(
                         QStringLiteral("proTransactionsPanel"))) != nullptr);
        const QList<QWidget *> rows = panel->findChildren<QWidget *>(QStringLiteral("proTableRow"));
        QCOMPARE(rows.size(), 1);
        QWidget *row = rows.first();
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Row);
        QCOMPARE(a->childCount(), 6);
        QStringList texts;
        for (int i = 0; i < a->childCount(); ++i) {
            QCOMPARE(a->child(i)->role(), QAccessible::StaticText);
            QCOMPARE(a->indexOfChild(a->child(i)), i);
            texts.push_back(a->child(i)->text(QAccessible::Name));
        }
        QCOMPARE(texts.mid(0, 4),
                 (QStringList{QStringLiteral("Mar 2"), QStringLiteral("Bank Transfer"), reference,
                              QStringLiteral("Bank")}));
        QVERIFY2(texts[4].startsWith(QStringLiteral("50")), qPrintable(texts[4]));
        QCOMPARE(texts[5], QStringLiteral("Approved"));

        const auto tipAt = [row](const QAccessibleInterface *cell) {
            const QPoint global = cell->rect().center();
            QHelpEvent help(QEvent::ToolTip, row->mapFromGlobal(global), global);
            QCoreApplication::sendEvent(row, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const QAccessibleInterface *cut = a->child(2);
        QVERIFY(QFontMetrics(tilloraFont(12, 400)).horizontalAdvance(reference) >
                cut->rect().width());
        QCOMPARE(tipAt(cut), reference);
        QCOMPARE(a->childAt(cut->rect().center().x(), cut->rect().center().y()), cut);
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        QCOMPARE(tipAt(a->child(3)), QString());
    }

    // The header stays through a load: its refresh button waits for the reads and its currency
    // selector, once it has its currencies, does not drop out when the figures come in.
    void headerStaysThroughALoad()
    {
        // The dashboard's read is answered once the selector is seen (or after 10 s).
        auto answer = std::make_shared<std::atomic<bool>>(false);
        m_server.on("GET", "sales/dashboard/", [answer](const FakeRequest &) {
            for (int i = 0; i < 1000 && !*answer; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return FakeReply::json(200, "{}");
        });
        const auto release = qScopeGuard([answer] { *answer = true; });
        AdminProDashboardScreen *screen = open(1500);
        QPointer<QAbstractButton> refresh =
            screen->findChild<QAbstractButton *>(QStringLiteral("proRefreshButton"));
        QVERIFY(refresh);
        QTRY_VERIFY(screen->isLoading());
        QVERIFY(!refresh->isEnabled());
        QCOMPARE(monthPillText(screen), QStringLiteral("This Month"));
        QTRY_VERIFY_WITH_TIMEOUT(selectorShown(screen), 5000);
        QVERIFY(screen->isLoading());
        *answer = true;

        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        QVERIFY(refresh);
        QVERIFY(refresh->isEnabled());
        QVERIFY(selectorShown(screen));
        QCOMPARE(monthPillText(screen), pro_dashboard::MonthRange::current().label());
    }

    // Refresh renews the header too, so its bell reads its count again, and the new refresh
    // button waits for the reload.
    void refreshRenewsTheHeader()
    {
        AdminProDashboardScreen *screen = open(1500);
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        QTRY_COMPARE(m_server.requestsTo("GET", "notifications/unread-count/").size(), 1);
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, "{}").delayed(800));
        QPointer<QAbstractButton> before =
            screen->findChild<QAbstractButton *>(QStringLiteral("proRefreshButton"));
        click(before);
        QTRY_VERIFY(!before);
        auto *after = screen->findChild<QAbstractButton *>(QStringLiteral("proRefreshButton"));
        QVERIFY(after);
        QVERIFY(!after->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000);
        QVERIFY(after->isEnabled());
        QTRY_COMPARE(m_server.requestsTo("GET", "notifications/unread-count/").size(), 2);
    }

    // When a load ends, the new canvas is already shown at its full height, scrolled to the
    // top, before any event is served: the frame painted next is the whole dashboard.
    void canvasLaidOutWhenTheReadsAreIn_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 700;
        QTest::newRow("wide") << 1500;
    }
    void canvasLaidOutWhenTheReadsAreIn()
    {
        QFETCH(int, width);
        AdminProDashboardScreen *screen = open(width);
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("proDashboardCanvas"));
        QVERIFY(scroll);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());

        waitForTask(screen->reload());
        const QList<QWidget *> canvases =
            screen->findChildren<QWidget *>(QStringLiteral("proCanvas"));
        QWidget *canvas = nullptr;
        for (QWidget *c : canvases)
            if (c->isVisible()) canvas = c;
        QVERIFY(canvas);
        QCOMPARE(canvas->width(), scroll->viewport()->width() - 32);
        QVERIFY2(canvas->height() >= canvas->heightForWidth(canvas->width()),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(canvas->height())
                                .arg(canvas->heightForWidth(canvas->width()))));
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        const QList<QWidget *> cards =
            canvas->findChildren<QWidget *>(QStringLiteral("proKpiCard"));
        QCOMPARE(cards.size(), 5);
        for (const QWidget *card : cards)
            QVERIFY(card->isVisible() && card->height() > 40);
        // The page it replaced goes; one stays.
        QTRY_COMPARE(screen->findChildren<QWidget *>(QStringLiteral("proCanvasBody")).size(), 1);
    }

    // The first canvas is laid out once, at the width it keeps: beside the scroll bar when it is
    // taller than the viewport (not first without the bar, then again with it), and the bar
    // comes and goes as needed after.
    void firstCanvasLaidOutOnce_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("bar");
        QTest::newRow("taller than the viewport") << 700 << 900 << true;
        QTest::newRow("fits") << 1500 << 2400 << false;
    }
    void firstCanvasLaidOutOnce()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, bar);
        struct Resizes : QObject
        {
            QHash<QObject *, int> counts;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Resize &&
                    watched->objectName() == QLatin1String("proTableHead"))
                    ++counts[watched];
                return false;
            }
        } resizes;
        qApp->installEventFilter(&resizes);
        const auto removed = qScopeGuard([&resizes] { qApp->removeEventFilter(&resizes); });
        AdminProDashboardScreen *screen = open(width, height);
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("proDashboardCanvas"));
        QVERIFY(scroll);
        QCOMPARE(scroll->verticalScrollBar()->isVisible(), bar);
        QCOMPARE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QVERIFY(!resizes.counts.isEmpty());
        for (auto it = resizes.counts.cbegin(); it != resizes.counts.cend(); ++it)
            QCOMPARE(it.value(), 1);
    }

    // The first figures wait for the currencies that write their money: the canvas is built
    // once they are in, not first with "..." for every amount and then again.
    void firstCanvasWaitsForTheCurrencies()
    {
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, R"({"base_currency":"USD","enabled_currencies":["USD"]})")
                        .delayed(700));
        AdminProDashboardScreen *screen = open(1500);
        int placeholders = 0;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, screen, [&placeholders, screen] {
            for (const QWidget *card :
                 screen->findChildren<QWidget *>(QStringLiteral("proKpiCard")))
                placeholders += card->property("kpiValue").toString() == QStringLiteral("...");
        });
        watch.start();
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen->findChildren<QWidget *>(QStringLiteral("proKpiCard")).isEmpty(), 10000);
        QCOMPARE(placeholders, 0);
        const QList<QWidget *> cards =
            screen->findChildren<QWidget *>(QStringLiteral("proKpiCard"));
        QCOMPARE(cards.size(), 5);
        const QString sales = cards.first()->property("kpiValue").toString();
        QVERIFY2(!sales.isEmpty() && sales != QStringLiteral("..."), qPrintable(sales));
    }

    // Through any run of widths the label shows its text at the largest size that fits, and cut
    // with an ellipsis (the whole text its tooltip) only when the smallest does not fit.
    void fitLabelFollowsItsWidth()
    {
        const QString text = QStringLiteral("1,234,567.89$");
        TilloraFitLabel label(text, 20, 13, 700);
        const auto advance = [&](int px) {
            return QFontMetrics(tilloraFont(px, 700)).horizontalAdvance(text);
        };
        const int full = advance(20);
        const int smallest = advance(13);
        for (const int width :
             {full + 10, smallest / 2, full + 10, (advance(16) + advance(17)) / 2 + 2, smallest / 3,
              smallest / 2, full + 10}) {
            label.resize(width, 30);
            QResizeEvent resize(label.size(), QSize());
            QCoreApplication::sendEvent(&label, &resize);
            const int px = label.font().pixelSize();
            QVERIFY2(px >= 13 && px <= 20, qPrintable(QString::number(width)));
            const int room = label.contentsRect().width();
            if (px < 20) QVERIFY(advance(px + 1) > room - 2);
            if (px > 13) QVERIFY(advance(px) <= room - 2);
            const bool cut = label.text() != text;
            QCOMPARE(cut, advance(13) > room);
            QVERIFY(QFontMetrics(label.font()).horizontalAdvance(label.text()) <= room);
            if (cut) {
                QVERIFY(label.text().endsWith(QChar(0x2026)));
                QCOMPARE(label.text(),
                         QFontMetrics(label.font()).elidedText(text, Qt::ElideRight, room));
            }
            QCOMPARE(label.toolTip(), cut ? text : QString());
        }
        QCOMPARE(label.sizeHint().width(), full + 2);
    }

    // The owner's dashboard, its figures in, fits the window at 420, 800 and 1400 px in both
    // appearances.
    void dashboardFits_data() { addFitRows(FitRows::widthsInOne); }
    void dashboardFits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        AdminProDashboardScreen *screen = open(1400);
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        QTest::qWait(300); // the charts' animation
        checkFitsAtEveryWidth(m_host.get(), QStringLiteral("owner_dashboard"), 900, dark);
    }

    // The expenses' legend shows its categories' names whole at 420, 800 and 1400 px: the
    // donut beside it gives way.
    void expenseLegendNamesWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    void expenseLegendNamesWhole()
    {
        QFETCH(int, width);
        m_server.on("GET", "expenses/", FakeReply::json(200, R"({"results":[
                        {"category_name":"Repairs","amount_base":"410"},
                        {"category_name":"Cleaning","amount_base":"230"},
                        {"category_name":"Transport","amount_base":"78"}]})"));
        AdminProDashboardScreen *screen = open(width);
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        QWidget *panel = nullptr;
        QTRY_VERIFY((panel = screen->findChild<QWidget *>(QStringLiteral("proExpensePanel"))));
        const QFont type = tilloraFont(12, 400);
        QTRY_COMPARE(panel->findChildren<QWidget *>(QStringLiteral("proSliceRow")).size(), 3);
        const auto cutNames = [panel, type] {
            QStringList cut;
            for (QWidget *row : panel->findChildren<QWidget *>(QStringLiteral("proSliceRow"))) {
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
                const QAccessibleInterface *name = a ? a->child(0) : nullptr;
                if (!name) return QStringList{QStringLiteral("no cells")};
                const QString text = name->text(QAccessible::Name);
                if (QFontMetrics(type).horizontalAdvance(text) > name->rect().width()) cut << text;
            }
            return cut;
        };
        QTRY_VERIFY2(cutNames().isEmpty(), qPrintable(cutNames().join(u',')));
        saveScreenshot(m_host.get(), QStringLiteral("owner_dashboard_expenses_%1").arg(width));
    }

    // A window narrowed below the wide canvas, and widened again, has the canvas built for its
    // width: the panels stack, then stand side by side again.
    void canvasFollowsTheWindowsWidth()
    {
        AdminProDashboardScreen *screen = open(1400);
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        const auto canvasIsWide = [screen] {
            const QWidget *canvas = screen->findChild<QWidget *>(QStringLiteral("proCanvas"));
            return canvas && canvas->property("wide").toBool();
        };
        QTRY_VERIFY(canvasIsWide());
        m_host->resize(800, 900);
        QTRY_VERIFY(!canvasIsWide());
        m_host->resize(1400, 900);
        QTRY_VERIFY(canvasIsWide());
    }
};

MIRVANTO_TEST_MAIN(TestOwnerDashboard)
#include "tst_owner_dashboard.moc"
