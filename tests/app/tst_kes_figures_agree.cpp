// A day of the demo business whose base currency is the Kenyan shilling, recorded as the client
// speaks to the server: a sale with a discount, a sale on credit paid later, a money expense paid
// from a drawer, a product expense, a service usage and a purchase with a dollar line. Then the
// owner reads the screens that show them in the program's window: each figure is there as the
// same number in shillings, the figures the server sums come back unchanged, and no screen shows
// a "$" or an amount headed "(USD)".

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "auth/session_fixture.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/sales/sales_nav.h"
#include "features/admin/services/services_nav.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/login_screen.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_text_field.h"
#include "support/demo_backend_process.h"
#include "support/network_watch.h"
#include "support/session_wait.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAbstractItemView>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

double amountOf(const QJsonValue &v)
{
    return v.isDouble() ? v.toDouble() : v.toString().toDouble();
}

QJsonArray rowsOf(const QJsonValue &body)
{
    return body.isArray() ? body.toArray() : body.toObject().value("results").toArray();
}

// An amount as the screens write it: grouped thousands, two decimals.
QString grouped(double amount)
{
    return QLocale(QLocale::English).toString(amount, 'f', 2);
}

// The module whose nested navigator holds a screen.
enum class Module { Home, Sales, Services, Expenses, Purchases, Reports };

} // namespace

class TestKesFiguresAgree : public mirvanto::test::TestCase
{
    Q_OBJECT

public:
    TestKesFiguresAgree()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    QNetworkAccessManager m_network;
    QByteArray m_token;
    std::unique_ptr<MirvantoBootstrap> m_window;
    // The month's figures the server sums: the services dashboard's expenses, every approved
    // expense of the P&L, the purchases and what they still owe.
    double m_servicesExpenses = -1;
    double m_allExpenses = -1;
    double m_purchases = -1;
    double m_payables = -1;
    // The invoices the purchases figures count (drafts are listed, not counted).
    int m_countedPurchases = -1;

    static double summaryOf(const QJsonObject &report, const QString &label)
    {
        for (const QJsonValue &v : report.value("summary").toArray())
            if (v.toObject().value("label").toString() == label)
                return amountOf(v.toObject().value("value"));
        return -1;
    }

    // A figure of the day: an amount as it stands, or one of the sums above (-1 to -4).
    double figure(double amount) const
    {
        if (amount >= 0) return amount;
        const double sums[] = {m_servicesExpenses, m_allExpenses, m_purchases, m_payables};
        return sums[int(-amount) - 1];
    }

    struct Reply
    {
        int status = 0;
        QJsonValue body;
        QByteArray bytes;
    };

    Reply send(const QByteArray &verb, const QString &path, const QJsonValue &body = {})
    {
        QNetworkRequest request(QUrl(m_backend.url() + QStringLiteral("/api/") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!m_token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + m_token);
        const QByteArray bytes =
            body.isUndefined() ? QByteArray()
            : body.isArray()   ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        std::unique_ptr<QNetworkReply> reply(
            m_network.sendCustomRequest(request, verb, verb == "GET" ? QByteArray() : bytes));
        QEventLoop loop;
        connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.bytes = reply->readAll();
        const QJsonDocument doc = QJsonDocument::fromJson(out.bytes);
        out.body = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        return out;
    }

    qint64 created(const QByteArray &verb, const QString &path, const QJsonObject &body)
    {
        const Reply made = send(verb, path, body);
        if (made.status >= 300) qWarning() << path << made.status << made.bytes;
        return made.status < 300 ? made.body.toObject().value("id").toInteger() : 0;
    }

    // A sale of one line, approved after its payment in shillings (none: on credit).
    qint64 sell(const QJsonObject &line, const QString &paid, qint64 customer = 0)
    {
        QJsonObject draft{{"warehouse", 1}};
        if (customer > 0) draft.insert("customer", customer);
        const qint64 id = created("POST", "sales/", draft);
        if (id <= 0) return 0;
        if (send("POST", QStringLiteral("sales/%1/add_item/").arg(id), line).status >= 300)
            return 0;
        if (!paid.isEmpty() && created("POST", "sale-payment-lines/",
                                       QJsonObject{{"sale", id},
                                                   {"account", 1},
                                                   {"currency", "KES"},
                                                   {"amount_native", paid},
                                                   {"fx_rate_used", "1"}}) <= 0)
            return 0;
        return send("POST", QStringLiteral("sales/%1/approve/").arg(id)).status == 200 ? id : 0;
    }

    // A product expense (or, with a service item, a service usage) of one line, approved.
    qint64 useProducts(const QString &title, const QJsonObject &line)
    {
        const qint64 usage =
            created("POST", "service-usages/",
                    QJsonObject{{"title", title},
                                {"performed_at", QDate::currentDate().toString(Qt::ISODate)}});
        if (usage <= 0) return 0;
        QJsonObject withUsage = line;
        withUsage.insert("usage", usage);
        if (created("POST", "service-usage-lines/", withUsage) <= 0) return 0;
        return send("POST", QStringLiteral("service-usages/%1/approve/").arg(usage)).status == 200
                   ? usage
                   : 0;
    }

    Navigator *nav() const
    {
        return m_window && m_window->app() ? m_window->app()->navigator() : nullptr;
    }

    static Navigator *nestedNav(Module module)
    {
        switch (module) {
        case Module::Sales:
            return SalesNav::nav();
        case Module::Services:
            return ServicesNav::nav();
        case Module::Expenses:
            return ExpensesNav::nav();
        default:
            return nullptr;
        }
    }

    // What a person reads on the window: its labels, buttons and fields, and the cells and
    // headings of its tables.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (QWidget *w : m_window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(m_window.get())) continue;
            const QString text = widgetText(w).trimmed();
            if (!text.isEmpty()) texts << text;
            if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
                const QAbstractItemModel *model = view->model();
                for (int c = 0; c < model->columnCount(); ++c)
                    texts << model->headerData(c, Qt::Horizontal).toString();
                for (int r = 0; r < std::min(model->rowCount(), 60); ++r)
                    for (int c = 0; c < model->columnCount(); ++c)
                        texts << model->index(r, c).data().toString();
            }
        }
        return texts;
    }

    // Whether `amount` is on the window in shillings: a text that holds the number and the
    // currency, or a table cell with the number under a heading that names the currency.
    bool showsInShillings(double amount) const
    {
        static const QRegularExpression base(QStringLiteral("KES|KSh"));
        const QRegularExpression number(QStringLiteral("(^|[^0-9.,])") +
                                        QRegularExpression::escape(grouped(amount)) +
                                        QStringLiteral("($|[^0-9])"));
        for (QWidget *w : m_window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(m_window.get())) continue;
            const QString text = widgetText(w);
            if (text.contains(number) && text.contains(base)) return true;
            auto *view = qobject_cast<QAbstractItemView *>(w);
            if (!view || !view->model()) continue;
            const QAbstractItemModel *model = view->model();
            for (int c = 0; c < model->columnCount(); ++c) {
                const bool headed = model->headerData(c, Qt::Horizontal).toString().contains(base);
                for (int r = 0; r < model->rowCount(); ++r) {
                    const QString cell = model->index(r, c).data().toString();
                    if (cell.contains(number) && (headed || cell.contains(base))) return true;
                }
            }
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(
            m_backend.start(&error, {QStringLiteral("--base-currency"), QStringLiteral("KES")}),
            qPrintable(error));
        const Reply login = send("POST", "accounts/login/",
                                 QJsonObject{{"identity", "owner"}, {"password", "demo-owner"}});
        m_token = login.body.toObject().value("access").toString().toUtf8();
        QVERIFY(!m_token.isEmpty());
    }

    void cleanupTestCase()
    {
        if (m_window) waitForTask(authProvider()->logout());
        m_window.reset();
        m_network.clearConnectionCache();
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    void theDayIsRecorded()
    {
        // 2 x 9.52 less 10 % is 17.136: 17.14, paid in full.
        const qint64 discounted = sell(QJsonObject{{"line_type", "PRODUCT"},
                                                   {"product", 1},
                                                   {"qty", "2"},
                                                   {"unit_price_usd", "9.52"},
                                                   {"discount_percent", "10"}},
                                       "17.14");
        QVERIFY(discounted > 0);
        const QJsonObject sale =
            send("GET", QStringLiteral("sales/%1/").arg(discounted)).body.toObject();
        QCOMPARE(sale.value("base_currency").toString(), QStringLiteral("KES"));
        QCOMPARE(sale.value("grand_total_usd").toString(), QStringLiteral("17.14"));

        const qint64 credit = sell(QJsonObject{{"line_type", "PRODUCT"},
                                               {"product", 1},
                                               {"qty", "1"},
                                               {"unit_price_usd", "31.27"}},
                                   QString(), 2);
        QVERIFY(credit > 0);
        // The debt is paid into the open session.
        const QJsonValue session = send("GET", "sessions/current/").body.toObject().value("id");
        QVERIFY(session.toInteger() > 0);
        const qint64 receipt = created("POST", "customer-payments/",
                                       QJsonObject{{"customer", 2},
                                                   {"drawer_session", session},
                                                   {"account", 1},
                                                   {"currency", "KES"},
                                                   {"amount", "31.27"}});
        QVERIFY(receipt > 0);
        QCOMPARE(send("POST", QStringLiteral("customer-payments/%1/approve/").arg(receipt)).status,
                 200);
        // The list's rows name the customer and who made the sale.
        for (const QJsonValue &v : rowsOf(send("GET", "sales/?page_size=500").body)) {
            const QJsonObject row = v.toObject();
            if (row.value("id").toInteger() != credit) continue;
            QVERIFY(!row.value("customer_name").toString().isEmpty());
            QVERIFY(!row.value("created_by_name").toString().isEmpty());
            QCOMPARE(row.value("base_currency").toString(), QStringLiteral("KES"));
        }

        // A money expense paid from the shilling drawer: the drawer's history shows it.
        const QJsonArray categories = rowsOf(send("GET", "expense-categories/").body);
        QVERIFY(!categories.isEmpty());
        const qint64 expense =
            created("POST", "expenses/",
                    QJsonObject{{"category", categories.first().toObject().value("id")},
                                {"amount", "412.60"},
                                {"currency", "KES"},
                                {"pay_from", 1},
                                {"vendor", "Nairobi Water"},
                                {"expense_date", QDate::currentDate().toString(Qt::ISODate)}});
        QVERIFY(expense > 0);
        QCOMPARE(
            send("POST", QStringLiteral("expenses/%1/approve/").arg(expense), QJsonObject{}).status,
            200);
        bool moved = false;
        for (const QJsonValue &v : rowsOf(send("GET", "payments/transactions/?page_size=500").body))
            moved = moved || (v.toObject().value("from_account").toInteger() == 1 &&
                              amountOf(v.toObject().value("amount_from")) == 412.60);
        QVERIFY2(moved, "the paying drawer has no transaction of the expense");

        // 2 x 4.375 is 8.75 of products used; the service usage takes 12.40 of them.
        QVERIFY(useProducts(QStringLiteral("Kitchen stock"),
                            QJsonObject{{"product", 1},
                                        {"warehouse", 1},
                                        {"qty", "2"},
                                        {"unit_cost_usd", "4.375"}}) > 0);
        QVERIFY(useProducts(QStringLiteral("Car wash"), QJsonObject{{"product", 2},
                                                                    {"warehouse", 1},
                                                                    {"service_item", 1},
                                                                    {"qty", "1"},
                                                                    {"unit_cost_usd", "12.40"}}) >
                0);

        // A purchase in shillings with a line of 10 dollars: 1,294.00 at 129.40 a dollar.
        const qint64 purchase =
            created("POST", "purchases/",
                    QJsonObject{{"supplier", 1}, {"warehouse", 1}, {"currency", "KES"}});
        QVERIFY(purchase > 0);
        QVERIFY(created("POST", "purchase-items/",
                        QJsonObject{{"purchase", purchase},
                                    {"item_kind", "PRODUCT"},
                                    {"product", 1},
                                    {"qty_ordered", "1"},
                                    {"unit_cost_native", "10.00"},
                                    {"currency", "USD"}}) > 0);
        const QJsonObject bought =
            send("GET", QStringLiteral("purchases/%1/").arg(purchase)).body.toObject();
        QCOMPARE(amountOf(bought.value("grand_total")), 1294.0);
        QCOMPARE(send("POST", QStringLiteral("purchases/%1/approve/").arg(purchase)).status, 200);

        // The services dashboard's month, as the server sums it.
        const QJsonObject overview = send("GET", "dashboard/overview/").body.toObject();
        m_servicesExpenses = amountOf(overview.value("kpis").toObject().value("expenses_usd"));
        QVERIFY(m_servicesExpenses >= 8.75 + 12.40);

        // Every approved expense of the month, as the P&L, the Expenses report and the owner's
        // dashboard count it: the money expense and the products used are in it.
        const QDate today = QDate::currentDate();
        const QString from = QDate(today.year(), today.month(), 1).toString(Qt::ISODate);
        const QString to = today.toString(Qt::ISODate);
        const QString month = QStringLiteral("start_date=%1&end_date=%2").arg(from, to);
        m_allExpenses = summaryOf(send("GET", "reports/profit-loss/?" + month).body.toObject(),
                                  QStringLiteral("Operating expenses"));
        QCOMPARE(summaryOf(send("GET", "reports/expenses/?" + month).body.toObject(),
                           QStringLiteral("Approved expenses")),
                 m_allExpenses);
        QVERIFY(m_allExpenses >= m_servicesExpenses + 412.60);
        // The month's purchases and open payables, alike in the purchases list and its report.
        const QJsonObject listed =
            send("GET", QStringLiteral("purchases/?document_type=INVOICE&date_from=%1&date_to=%2")
                            .arg(from, to))
                .body.toObject()
                .value("summary")
                .toObject();
        m_purchases = amountOf(listed.value("total_base"));
        m_payables = amountOf(listed.value("balance_base"));
        m_countedPurchases = listed.value("counted_count").toInt(-1);
        QVERIFY(m_countedPurchases > 0);
        const QJsonObject payables =
            send("GET", "reports/purchases-payables/?" + month).body.toObject();
        QCOMPARE(summaryOf(payables, QStringLiteral("Purchase Invoices")), m_purchases);
        QCOMPARE(summaryOf(payables, QStringLiteral("Outstanding payables")), m_payables);
        QVERIFY(m_purchases >= 1294.0);
        // The owner reads the dashboard with the month's figures.
        QCOMPARE(send("PATCH", "accounts/profile/", QJsonObject{{"dashboard_mode", "pro"}}).status,
                 200);

        // The reports speak the base: headings and the sheet's numbers.
        const QJsonObject sales = send("GET", "reports/sales/").body.toObject();
        const QString columns =
            QJsonDocument(
                sales.value("sections").toArray().first().toObject().value("columns").toArray())
                .toJson();
        QVERIFY2(columns.contains("(KES)") && !columns.contains("(USD)"), qPrintable(columns));
        const Reply sheet = send("GET", "reports/sales/export/?file_format=xlsx");
        QCOMPARE(sheet.status, 200);
        QVERIFY(sheet.bytes.startsWith("PK"));
    }

    void theOwnerSignsIn()
    {
        resetSession(m_backend.url());
        m_window = std::make_unique<MirvantoBootstrap>(QStringList{"#/auth/login"});
        m_window->resize(1400, 950);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->isReady());
        LoginScreen *screen = nullptr;
        QTRY_VERIFY((screen = m_window->findChild<LoginScreen *>()) && screen->isVisible());
        typeText(findByName<TilloraTextField>(screen, "identityField")->lineEdit(), "owner");
        typeText(findByName<TilloraTextField>(screen, "passwordField")->lineEdit(), "demo-owner");
        click(findByName(screen, "loginButton"));
        QTRY_VERIFY_WITH_TIMEOUT(nav() && nav()->routeNames() == QStringList{"/admin"}, 15000);
        QVERIFY(waitForTheSignedInBranch());
    }

    void eachScreenShowsTheSameShillings_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QList<double>>("amounts");
        const auto in = [](Module m) { return int(m); };
        // -1 to -4 stand for the month's sums the server makes (see figure()).
        QTest::newRow("owner's dashboard")
            << "/admin" << in(Module::Home) << "" << QList<double>{-2, -3};
        QTest::newRow("sales dashboard")
            << "/admin/sales" << in(Module::Sales) << "/dashboard" << QList<double>{};
        QTest::newRow("sales list")
            << "/admin/sales" << in(Module::Sales) << "/sales" << QList<double>{17.14, 31.27};
        QTest::newRow("services dashboard")
            << "/admin/services" << in(Module::Services) << "/dashboard" << QList<double>{-1};
        QTest::newRow("services product expenses")
            << "/admin/services" << in(Module::Services) << "/product-expense"
            << QList<double>{8.75, 12.40};
        QTest::newRow("expenses list")
            << "/admin/expenses" << in(Module::Expenses) << "/expenses" << QList<double>{412.60};
        QTest::newRow("expenses products") << "/admin/expenses" << in(Module::Expenses)
                                           << "/expenses/products" << QList<double>{8.75, 12.40};
        QTest::newRow("expenses dashboard")
            << "/admin/expenses" << in(Module::Expenses) << "/dashboard" << QList<double>{};
        QTest::newRow("purchases dashboard")
            << "/admin/purchases" << in(Module::Purchases) << "" << QList<double>{-3, -4};
        QTest::newRow("reports") << "/admin/reports" << in(Module::Reports) << ""
                                 << QList<double>{-2};
    }
    void eachScreenShowsTheSameShillings()
    {
        QFETCH(QString, route);
        QFETCH(int, module);
        QFETCH(QString, page);
        QFETCH(QList<double>, amounts);
        QVERIFY(nav());
        if (nav()->currentRouteName() != QStringLiteral("/admin"))
            nav()->replaceAll(QStringLiteral("/admin"));
        QTRY_COMPARE(nav()->currentRouteName(), QStringLiteral("/admin"));
        if (route != QStringLiteral("/admin")) {
            nav()->push(route);
            QTRY_COMPARE(nav()->currentRouteName(), route);
        }
        if (!page.isEmpty()) {
            // The module's own navigator, not the one of its screen opened before.
            QTRY_VERIFY(nestedNav(Module(module)) &&
                        nestedNav(Module(module))->isVisibleTo(m_window.get()));
            nestedNav(Module(module))->replaceAll(page);
            QTRY_COMPARE(nestedNav(Module(module))->currentRouteName(), page);
        }
        static const QRegularExpression base(QStringLiteral("KES|KSh"));
        // The owner's dashboard may hold no amount at all; the others show one in the base.
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle() && (route == QStringLiteral("/admin") ||
                                                          shownTexts().join(' ').contains(base)),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        for (double amount : amounts) {
            const double expected = figure(amount);
            QTRY_VERIFY2_WITH_TIMEOUT(showsInShillings(expected), qPrintable(grouped(expected)),
                                      20000);
        }
        // Figures beside each other count the same records: the split of the owner's expenses
        // adds up to their total, and the purchases' invoice count is that of their figures.
        const auto shownNamed = [this](const char *name) {
            for (QWidget *w : m_window->findChildren<QWidget *>(QLatin1String(name)))
                if (w->isVisibleTo(m_window.get())) return widgetText(w);
            return QString();
        };
        static const QRegularExpression notANumber(QStringLiteral("[^0-9.,]"));
        if (route == QStringLiteral("/admin"))
            QTRY_COMPARE(shownNamed("proDonutTotal").remove(notANumber), grouped(m_allExpenses));
        else if (module == int(Module::Purchases))
            QTRY_COMPARE(shownNamed("purchaseDashboardValue0"),
                         QString::number(m_countedPurchases));
        saveScreenshot(m_window.get(),
                       QStringLiteral("kes_figures_%1").arg(QString(QTest::currentDataTag())));
        static const QRegularExpression dollars(QStringLiteral("\\$|\\(USD\\)"));
        QStringList wrong;
        for (const QString &text : shownTexts())
            if (text.contains(dollars)) wrong << text;
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 8).join(QStringLiteral(" | "))));
    }
};

MIRVANTO_TEST_MAIN(TestKesFiguresAgree)
#include "tst_kes_figures_agree.moc"
