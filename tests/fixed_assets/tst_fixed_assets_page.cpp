/*
 * Drives the fixed-assets page against a fake HTTP server, so a case decides what each request is
 * answered with, how late, and can read afterwards what was sent. setUp points ApiClient at the
 * server and registers a good answer for the lists the page reads; a case then replaces single
 * routes, opens the page and calls its task-returning methods. Dialogs are operated by a responder
 * lambda that runs while the case waits for the method that opened them, so the lambda has to get
 * the dialog closed or the wait does not end. A route must be in place before the request it is
 * meant to answer. The formatting helpers are tested directly, without opening a page.
 */
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "features/admin/fixed_assets/fixed_assets_access.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "features/auth/auth_notifier.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_date_field.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <mutex>

using namespace mirvanto;
using namespace mirvanto::test;

namespace fa = fixed_assets;
namespace fa_ui = fixed_assets_ui;

namespace {

// Lets JSON be written in C++ strings with single quotes: {'id':7} becomes {"id":7}. Each single
// quote is replaced, so the text itself cannot hold an apostrophe.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Text that does not parse as a JSON object gives an empty object and no error, so a typing slip
// here shows up as missing values in the case.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

QJsonObject bodyOf(const FakeRequest &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// Builds the rights of an employee who holds exactly these permission codes and nothing more.
FixedAssetsAccess accessWith(const QStringList &codes)
{
    EmployeePermissionSnapshot s;
    for (const QString &c : codes)
        s.permissions.insert(c);
    return FixedAssetsAccess{s};
}

// The message of the toast now showing, or an empty string when there is none, so it can be polled
// safely inside a wait.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Sets the text by code. Where a case needs the form to react as it does to keystrokes, it uses
// typeText on the line edit instead.
void setField(QWidget *root, const char *name, const QString &value)
{
    if (auto *f = findByName<TilloraTextField>(root, QString::fromLatin1(name))) f->setText(value);
}

// Like a user's click, this has no effect on a disabled button.
void press(QWidget *root, const char *name)
{
    if (auto *b = findByName<QAbstractButton>(root, QString::fromLatin1(name))) b->click();
}

// Turns the action sheet into comparable text, keeping the order and marking an entry that is
// shown but disabled: a blocked delete becomes "delete(off)".
QStringList keysOf(const QList<fa::SheetEntry> &entries)
{
    QStringList keys;
    for (const fa::SheetEntry &e : entries)
        keys << (e.enabled ? e.key : e.key + QStringLiteral("(off)"));
    return keys;
}

} // namespace

// The fixed-assets page against the fake server: its readers and figures, the load's rights,
// the forms and dialogs that stay open while they send, and the counting workspace.
class TestFixedAssetsPage : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the window and, as its child, the page. Resetting it is how a case makes the page
    // disappear.
    std::unique_ptr<QWidget> m_host;
    // Not owned; it is valid while m_host holds the page and is cleared when the host goes.
    FixedAssetsPage *m_page = nullptr;

protected:
    // The server is started first because its address is known only then. The token is set so that
    // requests go out as a signed-in user.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // A toast stays until the test reads it, however long a loaded machine takes to get
        // there (a success toast otherwise goes after two seconds).
        TilloraToasts::setTimeScaleForTests(20);
        serveModule();
    }
    // The page is deleted before the server stops, so it cannot send to a server that is gone. The
    // payment wait is static and one case shortens it to 300 ms, so the usual 20 seconds are put
    // back here. Routes and requests are emptied because the next case counts its own.
    void tearDown() override
    {
        DialogResponder::clear();
        FixedAssetsPage::setPaymentWaitMsForTests(20000);
        m_host.reset();
        m_page = nullptr;
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Answers for a healthy module. Cases lean on its values: asset 7 is a pending van and comes
    // first, asset 8 is an active desk, category 3 has a threshold of 500 and a life of 60 months,
    // and account 9 is the one money account. It can be called again in the middle of a case to
    // put good answers back over broken ones.
    void serveModule()
    {
        m_server.on("GET", "hr/permissions/me/",
                    FakeReply::json(200, j("{'is_full_access':true,'permissions':[]}")));
        m_server.on("GET", "currencies/",
                    FakeReply::json(200, j("[{'code':'KES','symbol':'KSh'}]")));
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':['KES','EUR']}")));
        // The figure 2 matches the two assets of the register below.
        m_server.on("GET", "fixed-assets/dashboard/",
                    FakeReply::json(200, j("{'position':{'count':2}}")));
        m_server.on("GET", "fixed-assets/",
                    FakeReply::json(
                        200, j("[{'id':7,'asset_number':'FA-0007','name':'Van','status':'PENDING',"
                               "'acquisition_cost':'1200.00','branch':1,'events':[]},"
                               "{'id':8,'asset_number':'FA-0008','name':'Desk','status':'ACTIVE',"
                               "'acquisition_cost':'300','branch':1}]")));
        m_server.on(
            "GET", "asset-categories/",
            FakeReply::json(200,
                            j("[{'id':3,'name':'Vehicles','code':'VEH','is_active':true,"
                              "'depreciation_method':'STRAIGHT_LINE','useful_life_months':60,"
                              "'residual_value_percent':'10','capitalization_threshold':'500'}]")));
        m_server.on("GET", "asset-depreciation-runs/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "asset-counts/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "asset-maintenance/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "asset-journal-entries/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "branches/", FakeReply::json(200, j("[{'id':1,'name':'Main'}]")));
        m_server.on("GET", "fixed-assets/custodians/",
                    FakeReply::json(200, j("[{'id':4,'name':'Ali'}]")));
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("[{'id':9,'name':'Till'}]")));
        m_server.on("GET", "asset-documents/", FakeReply::json(200, j("[]")));
    }

    // Waits for the first load to end but does not ask whether it succeeded, since several cases
    // open the page on purpose with a broken route.
    void openPage(const QString &home = QStringLiteral("/admin"))
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(1200, 800);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new FixedAssetsPage(home, home + QStringLiteral("/purchases"));
        layout->addWidget(m_page);
        m_host->show();
        QTRY_VERIFY(!m_page->isLoading());
    }

    // Collects the titles of the sidebar's entries and of their children in one list, so a case
    // can ask whether an entry is offered at either level.
    QStringList sidebarTitles() const
    {
        QStringList titles;
        for (const TilloraSidebarItem &item : m_page->frame()->entries()) {
            titles << item.title;
            for (const TilloraSidebarItem &child : item.children)
                titles << child.title;
        }
        return titles;
    }

private Q_SLOTS:
    // The small readers must cope with whatever the server stores: blank text, grouped digits,
    // missing values and timestamps.
    void readsValues()
    {
        QCOMPARE(fa::initials(QStringLiteral("   ")), QStringLiteral("FA"));
        QCOMPARE(fa::initials(QStringLiteral("desk")), QStringLiteral("DE"));
        QCOMPARE(fa::initials(QStringLiteral("x")), QStringLiteral("X"));
        // Three letters at the most are taken, one from the start of each word, and the double
        // space does not count as an empty word. A single word gives its first two letters
        // instead, as "desk" does above.
        QCOMPARE(fa::initials(QStringLiteral("red  fork lift truck")), QStringLiteral("RFL"));
        QCOMPARE(fa::titleCase(QStringLiteral("WRITTEN__OFF")), QStringLiteral("Written Off"));
        // The grouping comma is ignored: "1,250.50" is 125050 hundredths.
        QCOMPARE(fa::number(QJsonValue(QStringLiteral("1,250.50"))),
                 Decimal::fromMinorUnits(125050, 2));
        // A missing value and an unreadable one both count as zero, so one bad row does not spoil
        // a total.
        QCOMPARE(fa::number(QJsonValue()), Decimal());
        QCOMPARE(fa::number(QJsonValue(QStringLiteral("abc"))), Decimal());
        // Zero is read as "no value" here, and a fraction is cut off and not rounded, so 7.9 gives
        // 7.
        QCOMPARE(fa::asNullableInt(QJsonValue(QStringLiteral("0"))), std::nullopt);
        QCOMPARE(fa::asNullableInt(QJsonValue(7.9)), std::optional<qint64>(7));
        QCOMPARE(fa::date(QJsonValue(QStringLiteral("   "))), std::nullopt);
        // The day is taken from the timestamp as written, without a shift into the local time
        // zone.
        QCOMPARE(fa::date(QJsonValue(QStringLiteral("2026-03-04T10:00:00Z"))),
                 std::optional<QDate>(QDate(2026, 3, 4)));
        QCOMPARE(fa::money(Decimal::fromMinorUnits(123456789, 2), QStringLiteral("$")),
                 QStringLiteral("$1,234,567.89"));
        // One of eight is 12.5 percent. A total of zero must give 0% and not a division by zero.
        QCOMPARE(fa::percentDetail(1, 8), QStringLiteral("12.5% of total"));
        QCOMPARE(fa::percentDetail(3, 0), QStringLiteral("0% of total"));
    }

    // In the expected values %1 stands for the fake server's address. A picture address that names
    // another host keeps its path and query, but is asked of the API server.
    void imageAddress_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rooted path") << "/media/a.png"
                                     << "%1/media/a.png";
        QTest::newRow("bare path") << "media/a.png"
                                   << "%1/media/a.png";
        QTest::newRow("other host") << "https://cdn.example.com/m/a.png?x=1"
                                    << "%1/m/a.png?x=1";
        QTest::newRow("blank") << "   "
                               << "";
    }
    void imageAddress()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // No address at all is expected for a blank value; value_or turns that into an empty
        // string so that the rows share one comparison.
        const std::optional<QString> url = fa::imageUrl(QJsonObject{{"image", value}});
        // arg() is skipped for the blank row, because Qt warns when the string has no %1 to
        // replace.
        QCOMPARE(url.value_or(QString()),
                 expected.isEmpty() ? QString() : expected.arg(m_server.url()));
    }

    // The rows sit on both sides of a step: at 699 px there are four columns of low cards, and
    // from 700 px three columns of taller ones. At 150 px one column must remain, since zero
    // columns could not be laid out.
    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("height");
        QTest::newRow("699") << 699 << 4 << 190;
        QTest::newRow("700") << 700 << 3 << 210;
        QTest::newRow("150") << 150 << 1 << 190;
    }
    void gridColumns()
    {
        QFETCH(int, width);
        const fa::GridGeometry g = fa::gridGeometry(width);
        QTEST(g.columns, "columns");
        QTEST(g.cardHeight, "height");
    }

    // Feeds the chart helpers hand-made rows in which the order, the zero counts and the missing
    // names matter.
    void dashboardFigures()
    {
        const QList<QColor> colors = fa::chartColors(Qt::black);
        const QJsonObject dashboard = obj(
            "{'position':{'by_category':[{'category':'A','count':1},{'category':'B','count':'5'},"
            "{'category':'C','count':0},{'category':'D','count':2},{'category':'E','count':3},"
            "{'category':'F','count':1},{'category':'G','count':1},{'count':4}]},"
            "'maintenance_due_count':4}");
        // C is dropped for its zero count, and the text '5' is read as a number. The rest is
        // ordered by count and cut to four: B with 5, the entry without a name with 4, E with 3
        // and D with 2. Colours are handed out before the sorting, so a slice's colour depends on
        // its place in the reply and not on its rank.
        const QList<fa::Slice> slices = fa::categorySlices(dashboard, colors);
        QCOMPARE(slices.size(), 4);
        QCOMPARE(slices.at(0).label, QStringLiteral("B"));
        QCOMPARE(slices.at(1).label, QStringLiteral("Uncategorized"));
        QCOMPARE(slices.at(1).color, colors.at(0)); // seventh kept entry cycles back
        // Branch names come before the ids the rows also carry.
        const QList<QJsonObject> rows{
            obj("{'branch':1,'branch_name':'Main','acquisition_date':'2026-01-02'}"),
            obj("{'branch':2,'branch_name':'Port'}"),
            obj("{'branch':1,'branch_name':'Main','acquisition_date':'2026-05-02'}"),
            obj("{'branch':3}")};
        // Rows are grouped by branch: Main has two assets, Port one, and the last branch, which
        // carries no name, is labelled with its id, "3".
        const QList<fa::Slice> bars = fa::branchBars(rows, colors);
        QCOMPARE(bars.size(), 3);
        QCOMPARE(bars.at(0).label, QStringLiteral("Main"));
        QCOMPARE(bars.at(0).value, 2);
        QCOMPARE(bars.at(2).label, QStringLiteral("3"));
        // The latest acquisition date comes first, and rows without a date go to the end instead
        // of being dropped.
        const QList<QJsonObject> recent = fa::recentAssets(rows);
        QCOMPARE(recent.first().value("acquisition_date").toString(), QStringLiteral("2026-05-02"));
        QVERIFY(!recent.last().contains("acquisition_date"));
        const QDate today(2026, 6, 10);
        // With today at 10 June, the job of 1 June is past its date, while the one dated today
        // still counts as scheduled. The completed job is old but not overdue, which is why three
        // slices come out of three rows.
        QList<fa::Slice> upkeep =
            fa::maintenanceSlices({obj("{'status':'CANCELLED','scheduled_date':'2026-06-01'}"),
                                   obj("{'status':'cancelled','scheduled_date':'2026-06-10'}"),
                                   obj("{'status':'COMPLETED','scheduled_date':'2026-01-01'}")},
                                  0, today, colors);
        QCOMPARE(upkeep.size(), 3);
        QCOMPARE(upkeep.at(0).label, QStringLiteral("Scheduled"));
        QCOMPARE(upkeep.at(2).label, QStringLiteral("Overdue"));
        // With no maintenance rows to count, the dashboard's own due count is used, so the chart
        // shows one slice worth 4.
        upkeep = fa::maintenanceSlices({}, 4, today, colors);
        QCOMPARE(upkeep.size(), 1);
        QCOMPARE(upkeep.first().value, 4);
        // A row without a status is the active one, a cancelled one is not, and "completed"
        // matches in small letters. A row counts as paid when it names a transaction.
        const fa::MaintenanceSummary s = fa::maintenanceSummary(
            {obj("{'status':'CANCELLED','cost':'1,000.50','money_transaction':3}"),
             obj("{'cost':2}"), obj("{'status':'completed','cost':'x'}")});
        QCOMPARE(s.active, 1);
        QCOMPARE(s.completed, 1);
        QCOMPARE(s.paid, 1);
        // 1,000.50 plus 2 plus zero for the unreadable cost makes 1002.50, which is 100250
        // hundredths.
        QCOMPARE(s.totalCost, Decimal::fromMinorUnits(100250, 2));
    }

    // Each row gives a status, the permission codes held and the entries expected, in order. The
    // order is part of the test, because the keys are joined into one string before they are
    // compared.
    void sheetEntries_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("keys");
        const QStringList all{"fixedassets.manage", "fixedassets.transfer",
                              "fixedassets.accounting", "fixedassets.dispose"};
        QTest::newRow("pending")
            << "PENDING" << all << ""
            << "view edit activate maintenance transfer impair dispose write_off delete";
        // Activation is offered for a pending asset, so an active one has the same list without
        // it.
        QTest::newRow("active") << "ACTIVE" << all << ""
                                << "view edit maintenance transfer impair dispose write_off delete";
        // The right to dispose does not bring the right to edit: viewing, disposal and write-off
        // are what is left.
        QTest::newRow("fully depreciated, dispose only")
            << "FULLY_DEPRECIATED" << QStringList{"fixedassets.dispose"} << ""
            << "view dispose write_off";
        // A closed asset can still be looked at and edited, while deletion stays visible but is
        // switched off, so the user can see that it exists.
        QTest::newRow("closed") << "DISPOSED" << all << ""
                                << "view edit delete(off)";
        // The test behind "activate" is exact about case: a status in small letters gets the same
        // list as an active asset.
        QTest::newRow("lower-case pending")
            << "pending" << all << ""
            << "view edit maintenance transfer impair dispose write_off delete";
        QTest::newRow("with activity") << "ACTIVE" << QStringList{"fixedassets.manage"} << "events"
                                       << "view edit maintenance delete(off)";
    }
    void sheetEntries()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, codes);
        QFETCH(QString, extra);
        // The purchase is an explicit null, which must count as "not made by a purchase";
        // otherwise the delete entry would be off in each row.
        QJsonObject asset{{"status", status}, {"purchase", QJsonValue()}};
        // An acquisition event alone, here in small letters, is how an asset begins and does not
        // count as activity. The added TRANSFER does, and it switches deletion off.
        asset.insert("events", extra == QStringLiteral("events")
                                   ? QJsonArray{QJsonObject{{"event_type", "acquisition"}},
                                                QJsonObject{{"event_type", "TRANSFER"}}}
                                   : QJsonArray{QJsonObject{{"event_type", "acquisition"}}});
        QTEST(keysOf(fa::sheetEntries(asset, accessWith(codes))).join(' '), "keys");
    }

    // More than one reason may apply to an asset, and the first in a fixed order is reported: the
    // missing right, then the source purchase, then the closed status, then the activity.
    void deleteGuard_data()
    {
        QTest::addColumn<QByteArray>("asset");
        QTest::addColumn<bool>("manage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no right")
            << j("{}") << false << "You need Fixed Assets management permission to delete assets.";
        // This asset is both purchase-made and closed. The purchase must win, because its message
        // tells the user where the asset can be undone.
        QTest::newRow("purchase before closed")
            << j("{'purchase':5,'status':'DISPOSED'}") << true
            << "Purchase-created assets must be reversed from the source purchase or handled with "
               "disposal/write-off.";
        QTest::newRow("closed") << j("{'status':'written_off'}") << true
                                << "Closed assets cannot be deleted.";
        // An event that does not say what it is counts as activity, so deletion is refused in
        // doubt.
        QTest::newRow("event without type")
            << j("{'events':[{}]}") << true
            << "Assets with lifecycle activity must use disposal or write-off.";
        QTest::newRow("acquisition only")
            << j("{'events':[{'event_type':'Acquisition'}]}") << true << "";
    }
    void deleteGuard()
    {
        QFETCH(QByteArray, asset);
        QFETCH(bool, manage);
        // An access object built without a snapshot may manage assets; the other one holds nothing
        // but the right to view.
        const FixedAssetsAccess access =
            manage ? FixedAssetsAccess{} : accessWith({"fixedassets.view"});
        // No reason means the asset may be deleted, and that is written as an empty string in the
        // rows.
        QTEST(fa::deleteBlockReason(QJsonDocument::fromJson(asset).object(), access)
                  .value_or(QString()),
              "reason");
    }

    // Each row pairs a route, a role and a permissions reply with what the page must then show and
    // what it must ask the server for.
    void loadFollowsTheRights_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("snapshotStatus");
        QTest::addColumn<QByteArray>("snapshot");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("registerEntry");
        QTest::addColumn<bool>("journalAsked");
        QTest::addColumn<bool>("accountsAsked");
        QTest::addColumn<bool>("banner");
        QTest::newRow("owner") << "/admin"
                               << "business_owner" << 200 << j("{'is_full_access':true}") << false
                               << true << true << true << false;
        // An owner does not depend on the permissions reply: when it fails, the page loads with
        // full rights all the same.
        QTest::newRow("owner without a snapshot")
            << "/admin"
            << "business_owner" << 500 << j("{}") << false << true << true << true << false;
        QTest::newRow("view only") << "/employee"
                                   << "employee" << 200 << j("{'permissions':['fixedassets.view']}")
                                   << false << false << false << false << true;
        // The right to dispose brings the money accounts with it, but neither the journal nor the
        // entry for registering an asset. Since this employee can act on assets, the view-only
        // banner stays away.
        QTest::newRow("dispose without manage")
            << "/employee"
            << "employee" << 200 << j("{'permissions':['fixedassets.dispose']}") << false << false
            << false << true << false;
        // For an employee the rights are unknown without the snapshot, so the load fails as a
        // whole; guessing could show too much or too little.
        QTest::newRow("employee without a snapshot")
            << "/employee"
            << "employee" << 503 << j("{}") << true << false << false << false << false;
        // The admin route by itself grants nothing. It is the owner's role that makes up for a
        // missing snapshot.
        QTest::newRow("admin-route staff without a snapshot")
            << "/admin"
            << "inventory_manager" << 500 << j("{}") << true << false << false << false << false;
    }
    // The role and the permissions route have to be set before the page opens, because the load
    // reads both.
    void loadFollowsTheRights()
    {
        QFETCH(QString, home);
        QFETCH(QString, role);
        QFETCH(int, snapshotStatus);
        QFETCH(QByteArray, snapshot);
        AuthState state;
        state.role = role;
        authProvider()->setStateForTests(state);
        m_server.on("GET", "hr/permissions/me/", FakeReply::json(snapshotStatus, snapshot));
        openPage(home);
        QTEST(m_page->loadError().has_value(), "failed");
        QTEST(sidebarTitles().contains(QStringLiteral("Register Asset")), "registerEntry");
        // The server's request log is checked and not the page's lists: a list the user has no
        // right to must not even be asked for.
        QTEST(!m_server.requestsTo("GET", "asset-journal-entries/").isEmpty(), "journalAsked");
        QTEST(!m_server.requestsTo("GET", "payments/accounts/").isEmpty(), "accountsAsked");
        QTEST(!m_page->findChildren<QFrame *>(QStringLiteral("faAccessBanner")).isEmpty(),
              "banner");
        // A failed load must offer Retry and show no assets, even though the register route itself
        // would have answered.
        if (m_page->loadError()) {
            QVERIFY(showsText(m_page, QStringLiteral("Retry")));
            QVERIFY(m_page->assets().isEmpty());
        }
    }

    // Custodians may be missing without harm, while branches are needed: the same failure in the
    // second list fails the load.
    void optionalListsFailQuietly()
    {
        m_server.on("GET", "fixed-assets/custodians/",
                    FakeReply::json(500, j("{'detail':'down'}")));
        openPage();
        QVERIFY(!m_page->loadError());
        QVERIFY(m_page->custodians().isEmpty());
        QCOMPARE(m_page->baseCurrency(), QStringLiteral("KES"));
        // The symbol comes from the currencies list and the base from the business settings, so
        // "1200" turns into KSh1,200.00.
        QCOMPARE(m_page->money(QJsonValue(QStringLiteral("1200"))), QStringLiteral("KSh1,200.00"));
        m_server.on("GET", "branches/", FakeReply::json(500, j("{'detail':'down'}")));
        // The page that is already open is loaded again, so this also shows that a later failure
        // replaces a good state with the error.
        waitForTask(m_page->loadAll());
        QVERIFY(m_page->loadError().has_value());
        QVERIFY(showsText(m_page, QStringLiteral("Retry")));
        m_server.on("GET", "branches/", FakeReply::json(200, j("[{'id':1,'name':'Main'}]")));
        // Retry is pressed after the route has been mended, and it has to clear the error on the
        // same page.
        press(m_page, "loadFailureRetry");
        QTRY_VERIFY(!m_page->isLoading() && !m_page->loadError());
    }

    // The journal list may fail without failing the page, but its section then shows the
    // failure with Retry, never "No asset journal entries have been posted."; Retry reads it.
    void unreadableJournalShowsAFailure()
    {
        // Set before the page opens, so the first load already meets the failure.
        m_server.on("GET", "asset-journal-entries/", FakeReply::json(500, j("{'detail':'down'}")));
        openPage();
        QVERIFY(!m_page->loadError());
        m_page->select(FixedAssetsPage::Section::journal);
        // The section shows its own failure area while the page as a whole counts as loaded.
        QTRY_VERIFY(findByName<QWidget>(m_page, "journalLoadFailure")->isVisible());
        QVERIFY(!showsText(m_page, QStringLiteral("No asset journal entries have been posted.")));
        m_server.on("GET", "asset-journal-entries/",
                    FakeReply::json(200, j("[{'id':1,'entry_date':'2026-01-02','event_type':"
                                           "'ACQUISITION','asset_number':'FA-1'}]")));
        press(m_page, "loadFailureRetry");
        QTRY_COMPARE(m_page->journals().size(), 1);
        // The failure area must be gone and not merely covered by the list that takes its place.
        QTRY_VERIFY(!m_page->findChild<QWidget *>(QStringLiteral("journalLoadFailure")));
        QVERIFY(findByName<QWidget>(m_page, "journalList"));
    }

    // A reply of the wrong shape (an object for a list, a list for the dashboard's object), a
    // 500 or a page of HTML is a failed load with Retry, never zeros or an empty register;
    // Retry loads again.
    void unreadableRegisterIsAFailedLoad_data()
    {
        // Each row names the route to break and the reply it gives. The replies differ in how they
        // fail: a wrong shape, an error status, a body that is not JSON, JSON cut off in the
        // middle, or fields that are null.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("register: object for the list")
            << "fixed-assets/" << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("register: server error")
            << "fixed-assets/" << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("register: html")
            << "fixed-assets/" << 200 << QByteArray("<html><body>proxy</body></html>");
        QTest::newRow("dashboard: list for the object")
            << "fixed-assets/dashboard/" << 200 << QByteArray(R"([{"position":{"count":2}}])");
        QTest::newRow("dashboard: html 500")
            << "fixed-assets/dashboard/" << 500 << QByteArray("<html><body>oops</body></html>");
        // The shape is right, yet the row has no id to work with, so it must not appear as an
        // empty asset.
        QTest::newRow("register: rows of nulls")
            << "fixed-assets/" << 200
            << QByteArray(
                   R"({"results":[{"id":null,"name":null,"amount":null,"status":null}],"next":null})");
        // Null figures are not zeros: showing 0 here would tell the owner that the business has no
        // assets.
        QTest::newRow("dashboard: every figure null")
            << "fixed-assets/dashboard/" << 200
            << QByteArray(R"({"position":{"count":null,"carrying_amount":null,"rows":[]},)"
                          R"("maintenance_due_count":null,"warranty_expiring_count":null})");
        QTest::newRow("categories: object for the list")
            << "asset-categories/" << 200 << QByteArray(R"({"id":3,"name":"Vehicles"})");
        QTest::newRow("maintenance: html")
            << "asset-maintenance/" << 200 << QByteArray("<html></html>");
        QTest::newRow("dashboard: truncated json")
            << "fixed-assets/dashboard/" << 200 << QByteArray(R"({"position":{"count":2)");
        QTest::newRow("register: truncated json")
            << "fixed-assets/" << 200 << QByteArray("[{\"id\":7,\"asset_number\":\"FA-");
    }
    void unreadableRegisterIsAFailedLoad()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The kind of reply follows from the body: one that begins with '<' is sent as HTML, the
        // others as JSON, cut-off JSON included.
        m_server.on("GET", path,
                    body.startsWith('<') ? FakeReply::html(status, body)
                                         : FakeReply::json(status, body));
        openPage();
        QVERIFY(m_page->loadError().has_value());
        QVERIFY(m_page->assets().isEmpty());
        QTRY_VERIFY(findByName<QWidget>(m_page, "faErrorState")->isVisible());
        // Puts the good answers back over the broken route before Retry is pressed.
        serveModule();
        press(m_page, "loadFailureRetry");
        QTRY_VERIFY(!m_page->isLoading() && !m_page->loadError());
        QCOMPARE(m_page->assets().size(), 2);
        QCOMPARE(m_page->dashboard().value("position").toObject().value("count").toInt(), 2);
        // Retry shows what a first load of the same replies shows. The sidebar's rebuilt
        // entries are shown a turn of the event loop after the render that adds them: read the
        // page once they are, or the reading misses them and never matches a settled page.
        QTRY_VERIFY(showsText(m_page, QStringLiteral("Physical Counts")));
        const QStringList retried = shownTexts(m_page);
        // A second page is opened on the same good answers, and its texts are compared with those
        // of the page that recovered. Anything the failure left behind, or Retry forgot to fill,
        // makes the two lists differ.
        openPage();
        QTRY_COMPARE(shownTexts(m_page), retried);
    }

    // Without the business settings the base currency is unknown: no "USD" stands in for it,
    // and the forms that send money say so and send nothing.
    void moneyFormsNeedTheBase()
    {
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(500, j("{'detail':'settings down'}")));
        openPage();
        QVERIFY(!m_page->loadError());
        QVERIFY(!m_page->baseKnown());
        // Without a known base there is no symbol to print, so the bare amount is shown.
        QCOMPARE(m_page->money(QJsonValue(QStringLiteral("1200"))), QStringLiteral("1,200.00"));
        const QString refused = QStringLiteral("The business's base currency could not be "
                                               "loaded, so amounts cannot be saved. Reload the "
                                               "page and try again.");
        QStringList labels;
        // One responder serves the three forms. Each is filled in properly first, so that the
        // refusal can come from the unknown currency and not from an empty field.
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() == QStringLiteral("assetFormDialog")) {
                for (const QLabel *l : d->findChildren<QLabel *>())
                    labels << l->text();
                // A field's label belongs to its input frame and is not a QLabel, so it has to be
                // collected separately.
                for (const TilloraTextField *f : d->findChildren<TilloraTextField *>())
                    labels << f->frame()->decoration().label;
                setField(d, "assetName", QStringLiteral("Lorry"));
                setField(d, "assetOriginalCost", QStringLiteral("900"));
                setField(d, "assetAcquisitionCost", QStringLiteral("900"));
                press(d, "assetFormSave");
                // The check is made before anything is sent, so the toast is there as soon as the
                // press returns and needs no wait.
                QCOMPARE(toastText(), refused);
                press(d, "assetFormCancel");
            } else if (d->objectName() == QStringLiteral("maintenanceFormDialog")) {
                setField(d, "maintenanceDescription", QStringLiteral("Tyres"));
                setField(d, "maintenanceCost", QStringLiteral("80"));
                press(d, "maintenanceSave");
                QCOMPARE(toastText(), refused);
                press(d, "maintenanceCancel");
            } else if (d->objectName() == QStringLiteral("impairAssetDialog")) {
                setField(d, "impairAmount", QStringLiteral("10"));
                press(d, "actionConfirm");
                // The action dialogs put their own words in front of the reason, so the end of the
                // toast is compared, and the toast is waited for.
                QVERIFY(waitFor([&] { return toastText().endsWith(refused); }));
                press(d, "actionCancel");
            }
        });
        waitForTask(m_page->openAssetForm());
        waitForTask(m_page->openMaintenanceForm(m_page->assets().first()));
        waitForTask(m_page->impairAsset(m_page->assets().first()));
        // Shows that labels really were collected; on an empty list the search for "USD" below
        // would pass without testing anything.
        QVERIFY(labels.contains(QStringLiteral("Acquisition cost")));
        for (const QString &text : labels)
            QVERIFY2(!text.contains(QStringLiteral("USD")), qPrintable(text));
        // The three routes that would have received an amount must not have been called. The first
        // asset has id 7, which explains the last path.
        QVERIFY(m_server.requestsTo("POST", "fixed-assets/").isEmpty());
        QVERIFY(m_server.requestsTo("POST", "asset-maintenance/").isEmpty());
        QVERIFY(m_server.requestsTo("POST", "fixed-assets/7/impair/").isEmpty());
    }

    // Amounts go out in the currency's own places (KWD has three) and the rate with every
    // digit it was given.
    void amountsKeepTheirDigits()
    {
        m_server.on("GET", "currencies/",
                    FakeReply::json(200, j("[{'code':'KWD','decimal_places':3},{'code':'EUR'}]")));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'KWD','enabled_currencies':['KWD',"
                                           "'EUR']}")));
        // The refusal is wanted: the request is recorded for the checks below, and the form stays
        // open to be cancelled.
        m_server.on("POST", "fixed-assets/", FakeReply::json(400, j("{'detail':'No.'}")));
        openPage();
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("assetFormDialog")) return;
            setField(d, "assetName", QStringLiteral("Press"));
            // Emits the choice's signal as a pick by the user would. It comes before the rate is
            // set, because picking a currency can write the rate field itself.
            Q_EMIT findByName<fa_ui::ChoiceField>(d, QStringLiteral("assetCurrency"))
                ->picked(QJsonValue(QStringLiteral("EUR")));
            setField(d, "assetOriginalCost", QStringLiteral("2000.25"));
            // Ten decimal places, far more than an amount has: a rate rounded like money would be
            // sent as 0.327.
            setField(d, "assetFxRate", QStringLiteral("0.3271234567"));
            setField(d, "assetAcquisitionCost", QStringLiteral("654.247"));
            setField(d, "assetResidual", QStringLiteral("10.125"));
            press(d, "assetFormSave");
            QVERIFY(waitFor([] { return toastText().startsWith("Unable to save asset"); }));
            press(d, "assetFormCancel");
        });
        waitForTask(m_page->openAssetForm());
        const QByteArray sent = m_server.requestsTo("POST", "fixed-assets/").first().body;
        const QJsonObject body = QJsonDocument::fromJson(sent).object();
        QCOMPARE(body.value("original_currency").toString(), QStringLiteral("EUR"));
        // Compared as decimal text, so that a lost or rounded digit shows; with doubles the
        // comparison could hide a small difference.
        QCOMPARE(Decimal::fromJson(body.value("acquisition_cost"))->toText(),
                 QStringLiteral("654.247"));
        QCOMPARE(Decimal::fromJson(body.value("residual_value"))->toText(),
                 QStringLiteral("10.125"));
        QCOMPARE(Decimal::fromJson(body.value("original_cost"))->toText(),
                 QStringLiteral("2000.25"));
        QCOMPARE(Decimal::fromJson(body.value("fx_rate_used"))->toText(),
                 QStringLiteral("0.3271234567"));
    }

    // Another currency takes the known rate (its units per one base unit, as the label says)
    // and works the base cost out of the original cost; a rate the user types is used instead.
    void foreignCostTakesTheKnownRate()
    {
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':['KES',"
                                           "'USD']}")));
        // One KES is 0.008 USD here. The base currency is the one unit and the foreign currency is
        // counted against it, so turning a foreign cost into the base means dividing by the rate.
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(200, j("{'base':'KES','quote':'USD','rate':'0.008'}")));
        // As the save is refused, the form stays open and the switch back to the base currency can
        // be tried afterwards.
        m_server.on("POST", "fixed-assets/", FakeReply::json(400, j("{'detail':'No.'}")));
        openPage();
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("assetFormDialog")) return;
            setField(d, "assetName", QStringLiteral("Laptop"));
            Q_EMIT findByName<fa_ui::ChoiceField>(d, QStringLiteral("assetCurrency"))
                ->picked(QJsonValue(QStringLiteral("USD")));
            auto *rate = findByName<TilloraTextField>(d, "assetFxRate");
            auto *cost = findByName<TilloraTextField>(d, "assetAcquisitionCost");
            QCOMPARE(rate->frame()->accessibleName(),
                     QStringLiteral("FX rate used (USD per 1 KES)"));
            // The rate is asked of the server after the pick, so it arrives a little later.
            QVERIFY(waitFor([rate] { return rate->text() == QStringLiteral("0.008"); }));
            // Typed and not set, because the base cost is worked out in answer to the user's
            // typing.
            typeText(findByName<TilloraTextField>(d, "assetOriginalCost")->lineEdit(), "500");
            // 500 USD divided by 0.008 USD per KES makes 62500 KES.
            QCOMPARE(cost->text(), QStringLiteral("62500.00"));
            typeText(rate->lineEdit(), "0.0075");
            // The typed rate replaces the known one: 500 divided by 0.0075 is 66666.666...,
            // rounded to the two places of the base currency.
            QCOMPARE(cost->text(), QStringLiteral("66666.67"));
            press(d, "assetFormSave");
            QVERIFY(waitFor([] { return toastText().startsWith("Unable to save asset"); }));
            // Back to the base: its rate is 1 and says no direction.
            Q_EMIT findByName<fa_ui::ChoiceField>(d, QStringLiteral("assetCurrency"))
                ->picked(QJsonValue(QStringLiteral("KES")));
            // Back in the base currency the rate is fixed at 1, and the typed 0.0075 must not
            // survive the switch.
            QCOMPARE(rate->text(), QStringLiteral("1"));
            QCOMPARE(rate->frame()->accessibleName(), QStringLiteral("FX rate used"));
            press(d, "assetFormCancel");
        });
        waitForTask(m_page->openAssetForm());
        // The question must name the currencies the same way round as the label does; swapped, the
        // answer would be the inverse rate.
        const FakeRequest asked = m_server.requestsTo("GET", "payments/fxrates/latest/").first();
        QCOMPARE(asked.queryValue("base"), QStringLiteral("KES"));
        QCOMPARE(asked.queryValue("quote"), QStringLiteral("USD"));
        const QJsonObject body =
            QJsonDocument::fromJson(m_server.requestsTo("POST", "fixed-assets/").first().body)
                .object();
        // The user's rate is sent, together with the cost worked out from it, so the two figures
        // agree on the server.
        QCOMPARE(Decimal::fromJson(body.value("fx_rate_used"))->toText(), QStringLiteral("0.0075"));
        QCOMPARE(Decimal::fromJson(body.value("acquisition_cost"))->toText(),
                 QStringLiteral("66666.67"));
        QCOMPARE(Decimal::fromJson(body.value("original_cost"))->toText(), QStringLiteral("500"));
    }

    // A registration whose answer is lost (the client's time-out) is read back before it may be
    // sent again: made, the form ends as a success; not there yet, the form stays with what was
    // typed and says so, and the next press reads back first, so an asset that reached the
    // server after the read-back is not registered twice; an earlier asset of the same name is
    // not taken for it.
    void lostRegistrationIsReadBack_data()
    {
        // "arrives" means the server has the asset although its answer comes too late. "late"
        // means the asset turns up only after the form has read the list back. With both false the
        // first request had no effect at all.
        QTest::addColumn<bool>("arrives");
        QTest::addColumn<bool>("late");
        QTest::newRow("made, answered too late") << true << false;
        QTest::newRow("never arrived") << false << false;
        QTest::newRow("made after the read-back") << false << true;
    }
    void lostRegistrationIsReadBack()
    {
        QFETCH(bool, arrives);
        QFETCH(bool, late);
        m_server.on("GET", "currencies/",
                    FakeReply::json(200, j("[{'code':'KWD','decimal_places':3},{'code':'EUR'}]")));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'KWD','enabled_currencies':['KWD',"
                                           "'EUR']}")));
        // The page loads under the normal time limit. Only afterwards is the limit cut down, so a
        // slow first load is not mistaken for the lost answer.
        openPage();
        HttpClient::setDefaultDeadlineMs(2000);
        // The limit applies to the whole process, so a guard restores it, even when a failing
        // check leaves the case early.
        const auto restore =
            qScopeGuard([] { HttpClient::setDefaultDeadlineMs(HttpClient::kDefaultDeadlineMs); });
        // The handlers keep shared pointers, so this state stays alive for as long as the server
        // holds them, also for a request that is still being answered when the case ends.
        auto saved = std::make_shared<std::atomic<bool>>(false);
        auto made = std::make_shared<QJsonObject>();
        // Guards the record, which the POST handler writes and the GET handler reads.
        auto lock = std::make_shared<std::mutex>();
        // Has the same name as the asset being registered. A read-back that went by the name alone
        // would take this one for the new asset and report a success that did not happen.
        const QJsonObject earlier = obj("{'id':70,'asset_number':'FA-0070','name':'Press',"
                                        "'status':'ACTIVE','branch':1,'category':3}");
        // The register as the server has it at this moment: the earlier asset, and the new one as
        // soon as it counts as saved.
        m_server.on("GET", "fixed-assets/", [lock, saved, made, earlier](const FakeRequest &) {
            std::lock_guard guard(*lock);
            QJsonArray rows{earlier};
            if (*saved) rows.append(*made);
            return FakeReply::json(200, rows);
        });
        // Builds the stored record out of the request itself, so the read-back sees the values
        // that were typed, plus the id, number and status a server would add. A copy is returned
        // while the lock is held.
        const auto keep = [lock, made](const FakeRequest &request) {
            std::lock_guard guard(*lock);
            *made = QJsonDocument::fromJson(request.body).object();
            made->insert("id", 71);
            made->insert("asset_number", "FA-0071");
            made->insert("status", "PENDING");
            return *made;
        };
        m_server.on("POST", "fixed-assets/", [arrives, saved, keep](const FakeRequest &request) {
            const QJsonObject record = keep(request);
            if (arrives) *saved = true;
            // Six seconds against a limit of two: the client gives up long before this answer
            // arrives.
            return FakeReply::json(201, record).delayed(6000);
        });
        bool ended = false;
        DialogResponder::Scope responder([&](QDialog *d) {
            // The details open after a successful save and must be closed too, or the awaited call
            // would not return.
            if (d->objectName() == QStringLiteral("assetDetailsDialog")) {
                press(d, "assetDetailsClose");
                return;
            }
            if (d->objectName() != QStringLiteral("assetFormDialog")) return;
            setField(d, "assetName", QStringLiteral("Press"));
            Q_EMIT findByName<fa_ui::ChoiceField>(d, QStringLiteral("assetCurrency"))
                ->picked(QJsonValue(QStringLiteral("EUR")));
            setField(d, "assetOriginalCost", QStringLiteral("2000.25"));
            setField(d, "assetFxRate", QStringLiteral("0.5"));
            setField(d, "assetAcquisitionCost", QStringLiteral("1000.125"));
            // The dialog may be deleted once the form succeeds; the guarded pointer then turns
            // null instead of dangling.
            const QPointer<QDialog> form(d);
            press(d, "assetFormSave");
            if (!arrives) {
                // The message appears after the time-out and the read-back that follows it, which
                // is why the wait is so much longer than the two-second limit.
                QVERIFY(
                    waitFor([] { return toastText().contains("nothing was saved yet"); }, 15000));
                QVERIFY(form && form->isVisible());
                // From here on the server has the asset, after the form has already looked and not
                // found it.
                if (late) *saved = true;
                // The route now answers at once and saves, so a second request would succeed, and
                // the request count at the end would show it.
                m_server.on("POST", "fixed-assets/", [saved, keep](const FakeRequest &request) {
                    const QJsonObject record = keep(request);
                    *saved = true;
                    return FakeReply::json(201, record);
                });
                // The second press reads the list first. In the late case it finds the asset and
                // ends there; in the other it finds nothing new and registers the asset again.
                press(d, "assetFormSave");
            }
            ended = waitFor([form] { return !form || !form->isVisible(); }, 15000);
        });
        waitForTask(m_page->openAssetForm());
        QVERIFY(ended);
        // The condition groups as (arrives or late): one request when the server has the asset,
        // whether early or late, and two when the first one was really lost.
        QCOMPARE(m_server.requestsTo("POST", "fixed-assets/").size(), arrives || late ? 1 : 2);
    }

    // An asset the server keeps without an acquisition cost is still edited and saved: the
    // acquisition values are never asked of an edit.
    void editWithoutStoredCost()
    {
        openPage();
        m_server.on("PATCH", "fixed-assets/9/",
                    FakeReply::json(200, j("{'id':9,'name':'Old safe'}")));
        // Deliberately without acquisition_cost. The category has a threshold of 500, so a form
        // that checked the cost on an edit would stop here.
        const QJsonObject asset = obj("{'id':9,'asset_number':'FA-0009','name':'Old safe',"
                                      "'status':'ACTIVE','branch':1,'category':3,"
                                      "'residual_value':'50'}");
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() == QStringLiteral("assetDetailsDialog")) {
                // Closes the details that may follow the save, so that the awaited call can end.
                press(d, "assetDetailsClose");
                return;
            }
            if (d->objectName() != QStringLiteral("assetFormDialog")) return;
            setField(d, "assetLocation", QStringLiteral("Vault"));
            press(d, "assetFormSave");
            // The dialog may be gone by the time the wait looks again.
            QVERIFY(waitFor([gone = QPointer<QDialog>(d)] { return !gone || !gone->isVisible(); }));
        });
        waitForTask(m_page->openAssetForm(asset));
        QCOMPARE(m_server.requestsTo("PATCH", "fixed-assets/9/").size(), 1);
        const QJsonObject sent = bodyOf(m_server.requestsTo("PATCH", "fixed-assets/9/").first());
        QCOMPARE(sent.value("location").toString(), QStringLiteral("Vault"));
        // The edit must leave the acquisition cost out altogether; sending an empty or zero value
        // could overwrite what the server holds.
        QVERIFY(!sent.contains("acquisition_cost"));
        QCOMPARE(toastText(), QStringLiteral("Asset details updated."));
    }

    // The category form's save may end after the page (and the form with it) is gone: nothing
    // it left behind is written to then. Run under the address sanitizer this shows the fault.
    void categorySaveOutlivesThePage()
    {
        openPage();
        FakeReply slow = FakeReply::json(201, j("{'id':5}"));
        // Long enough for the page to be deleted while the save is still on its way.
        slow.delayMs = 300;
        m_server.on("POST", "asset-categories/", slow);
        NetworkWatch watch;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("categoryFormDialog")) return;
            setField(d, "category_name", QStringLiteral("Tools"));
            setField(d, "category_code", QStringLiteral("TL"));
            press(d, "categorySave");
            // Deletes the page, and the dialog with it, on the next turn of the event loop. Doing
            // it right here would destroy the dialog while its own responder is still running.
            QTimer::singleShot(0, [this] { m_host.reset(); });
        });
        // The task is kept outside the page, so it can be waited for after the page is gone.
        QCoro::Task<bool> form = m_page->openCategoryForm();
        // A form that vanished with its page reports that no category was saved, though the
        // request itself goes on.
        QVERIFY(!waitForTask(std::move(form)));
        // The page was deleted with its host, so the pointer is cleared before anything can use
        // it.
        m_page = nullptr;
        // The case stays until the answer has come in, because that is the moment when code
        // resumed after the save would touch the deleted form.
        QTRY_COMPARE(watch.finished("asset-categories/"), 1);
        QVERIFY(m_server.requestsTo("POST", "asset-categories/").size() == 1);
    }

    // The sections and the Run Depreciation dialog with its preview, at phone and desktop
    // widths: every control inside the window.
    // Opened in light, each section follows a switch to dark and back.
    void followsThemeSwitch()
    {
        openPage();
        m_host->resize(1280, 860);
        for (FixedAssetsPage::Section section :
             {FixedAssetsPage::Section::dashboard, FixedAssetsPage::Section::assets,
              FixedAssetsPage::Section::maintenance}) {
            m_page->select(section);
            QTRY_VERIFY(!m_page->isLoading());
            // The helper reports its own failures. Stopping at the first keeps one fault from
            // being repeated for the remaining sections.
            if (!checkFollowsTheme(m_host.get(),
                                   QStringLiteral("fixed_assets_section%1").arg(int(section))))
                return;
        }
    }

    // Opened in light, each dialog of the module follows a switch to dark and back.
    void dialogsFollowThemeSwitch_data()
    {
        // Each row's value is the object name of a dialog, which both selects the call that opens
        // it and is what the responder waits for.
        QTest::addColumn<QString>("dialog");
        for (const char *name :
             {"assetFormDialog", "assetDetailsDialog", "assetActionSheet", "maintenanceFormDialog",
              "depreciationDialog", "categoryFormDialog", "deleteAssetDialog"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void dialogsFollowThemeSwitch()
    {
        QFETCH(QString, dialog);
        m_server.on("POST", "asset-depreciation-runs/preview/",
                    FakeReply::json(200, j("{'rows':[1,2],'total_amount':'1250.5'}")));
        // The starting appearance is set outright, so the case does not depend on what ran before
        // it.
        test::useAppearance(false);
        openPage();
        bool seen = false;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != dialog) return;
            seen = true;
            // The summary is there only after a preview, so it is fetched first; otherwise its
            // colours would go unchecked.
            if (dialog == QStringLiteral("depreciationDialog")) {
                press(d, "depreciationPreview");
                QVERIFY(waitFor([d] {
                    return d->findChild<QWidget *>(QStringLiteral("depreciationSummary")) !=
                           nullptr;
                }));
            }
            // The card inside the dialog is checked on its own. The cast is unchecked and rests on
            // the dialogs of this list being built on TilloraDialogShell, so a dialog of another
            // kind must not be added to the rows.
            if (checkFollowsTheme(d, QStringLiteral("fixed_assets_") + dialog))
                checkCardFollowsTheme(static_cast<TilloraDialogShell *>(d));
            // Light is restored before the dialog closes, since the check may have stopped
            // halfway, in dark.
            test::useAppearance(false);
            d->reject();
        });
        // The van is pending and has no events, so it can be edited and deleted and the dialogs
        // for both do open.
        const QJsonObject asset = m_page->assets().first();
        if (dialog == QStringLiteral("assetFormDialog")) waitForTask(m_page->openAssetForm(asset));
        if (dialog == QStringLiteral("assetDetailsDialog"))
            waitForTask(m_page->openAssetDetails(asset));
        if (dialog == QStringLiteral("assetActionSheet"))
            waitForTask(m_page->openAssetActions(asset));
        if (dialog == QStringLiteral("maintenanceFormDialog"))
            waitForTask(m_page->openMaintenanceForm(asset));
        if (dialog == QStringLiteral("depreciationDialog"))
            waitForTask(m_page->openDepreciationDialog());
        if (dialog == QStringLiteral("categoryFormDialog"))
            waitForTask(m_page->openCategoryForm(m_page->categories().first()));
        if (dialog == QStringLiteral("deleteAssetDialog")) waitForTask(m_page->deleteAsset(asset));
        // Without this a dialog that did not open, or that was renamed, would pass unnoticed.
        QVERIFY(seen);
    }

    void screens_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("1280") << 1280;
    }
    void screens()
    {
        QFETCH(int, width);
        m_server.on("POST", "asset-depreciation-runs/preview/",
                    FakeReply::json(200, j("{'rows':[1,2],'total_amount':'1250.5'}")));
        openPage();
        // The page is opened at its usual size and then resized, so the sections have to follow a
        // change of width and not just start at it.
        m_host->resize(width, 860);
        const QString suffix = QString::number(width);
        for (FixedAssetsPage::Section section :
             {FixedAssetsPage::Section::dashboard, FixedAssetsPage::Section::assets,
              FixedAssetsPage::Section::maintenance}) {
            m_page->select(section);
            QTRY_VERIFY(!m_page->isLoading());
            saveScreenshot(
                m_host.get(),
                QStringLiteral("fixed_assets_section%1_%2").arg(int(section)).arg(suffix));
        }
        bool shown = false;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("depreciationDialog")) return;
            press(d, "depreciationPreview");
            QVERIFY(waitFor([d] {
                return d->findChild<QWidget *>(QStringLiteral("depreciationSummary")) != nullptr;
            }));
            // The dialog has grown to hold the summary: nothing to scroll.
            auto *scroll = findByName<QScrollArea>(d, QStringLiteral("faDialogScroll"));
            // The dialog grows in steps after the summary is added, so three things are waited for
            // together: it fits the window's width, the scroll bar is gone and the Create button
            // can be seen.
            QVERIFY(waitFor([&] {
                return d->geometry().width() <= width &&
                       !scroll->verticalScrollBar()->isVisible() &&
                       findByName<QWidget>(d, "depreciationCreate")->isVisible();
            }));
            saveScreenshot(d, QStringLiteral("fixed_assets_run_depreciation_%1").arg(suffix));
            shown = true;
            press(d, "depreciationCancel");
        });
        waitForTask(m_page->openDepreciationDialog());
        // A responder that did not meet the dialog would otherwise leave the case green with
        // nothing checked.
        QVERIFY(shown);
    }

    // The details of an asset read their fallbacks; its long name and place take two lines at
    // most; the picture stands above the text in a narrow window and beside it in a wide one.
    void assetDetailsLinesAndHero_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("1280") << 1280;
    }
    void assetDetailsLinesAndHero()
    {
        QFETCH(int, width);
        openPage();
        m_host->resize(width, 860);
        const QString longName = QStringLiteral(
            "Refrigerated delivery van with tail lift, roof rack and the second spare wheel set "
            "bought for the coastal routes");
        // Works on a copy, so the awkward values below go to the dialog without changing the
        // page's own list.
        QJsonObject asset = m_page->assets().first();
        asset.insert("name", longName);
        // The purchase is a bare id without a number of its own, so the details are expected to
        // say "Purchase 41".
        asset.insert("purchase", 41);
        // No original currency is given. The base currency, KES, is expected in front of the
        // amount.
        asset.insert("original_cost", "1200.00");
        asset.insert("category_name", "Vehicles");
        asset.insert("branch_name", "Main branch of the business on the coast road");
        asset.insert("location", "Yard behind the warehouse at the far end of the industrial area");
        // The event's amount is "0", and the expected line is just the date and the note, with no
        // amount in it.
        asset.insert("events", QJsonArray{QJsonObject{{"event_type", "ACQUIRED"},
                                                      {"effective_date", "2026-01-05"},
                                                      {"note", "Delivered"},
                                                      {"amount", "0"}}});
        bool seen = false;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("assetDetailsDialog")) return;
            seen = true;
            QVERIFY(showsText(d, QStringLiteral("Purchase 41")));
            QVERIFY(showsText(d, QStringLiteral("KES 1200.00")));
            // The asset carries no condition, and "Good" is what the details show in its place.
            QVERIFY(showsText(d, QStringLiteral("Good")));
            QVERIFY(showsText(d, QStringLiteral("2026-01-05 • Delivered")));
            QWidget *hero = findByName<QWidget>(d, "assetDetailsHero");
            auto *name = findByName<QLabel>(d, "assetDetailsName");
            auto *place = findByName<QLabel>(d, "assetDetailsPlace");
            QVERIFY(hero && name && place);
            // Until the first layout the labels have no width, and their heights would say nothing
            // about the wrapping.
            QTRY_VERIFY(name->width() > 0);
            // Two lines of the label's own font, with 4 px to spare for rounding and margins. A
            // third line would go well beyond that.
            for (QLabel *line : {name, place})
                QVERIFY(line->height() <= 2 * QFontMetrics(line->font()).lineSpacing() + 4);
            // Where the name starts tells which layout is in use: below 150 px the picture must be
            // above it, nearer the top the picture is at its side.
            const bool above = name->mapTo(hero, QPoint()).y() > 150;
            // The limit is the hero's own width and not the window's. In the 420 px window the
            // hero is narrower than 620, so the picture has to be on top.
            QCOMPARE(above, hero->width() < 620);
            saveScreenshot(d, QStringLiteral("fixed_assets_details_%1").arg(width));
            press(d, "assetDetailsClose");
        });
        waitForTask(m_page->openAssetDetails(asset));
        QVERIFY(seen);
    }

    void searchAndFilterReloadTheAssets()
    {
        openPage();
        m_page->select(FixedAssetsPage::Section::assets);
        auto *search = findByName<TilloraTextField>(m_page, QStringLiteral("assetSearchField"));
        QVERIFY(search);
        // Emptied so that the wait below counts the search's request and not those of the first
        // load.
        m_server.clearRequests();
        search->setText(QStringLiteral("   "));
        // Emits what pressing Enter in the field emits. Three spaces are no search, so the request
        // must go out without a q parameter at all.
        Q_EMIT search->submitted(search->text());
        QVERIFY(m_server.waitForRequests(1));
        QVERIFY(!m_server.lastRequest().hasQuery(QStringLiteral("q")));
        m_server.on("GET", "fixed-assets/", FakeReply::json(500, j("{'detail':'boom'}")));
        Q_EMIT search->submitted(QStringLiteral("van"));
        QTRY_COMPARE(toastText(), QStringLiteral("Unable to load assets: boom"));
        // A failed search keeps the list that was showing; emptying it would look like a search
        // with no results.
        QCOMPARE(m_page->assets().size(), 2);
    }

    // Takes one form through four presses of Save: a cost below the threshold, a refusal by the
    // server, an asset saved without its picture, and at last the picture. What was typed must
    // survive each of them, and the asset must be created once.
    void assetFormKeepsWhatWasTypedAndNeverMakesTwo()
    {
        openPage();
        m_server.on("POST", "fixed-assets/",
                    FakeReply::json(400, j("{'detail':'Branch is closed.'}")));
        // The upload of the picture is a request of its own, sent once the asset has an id, so it
        // can fail after the asset has been saved.
        m_server.on("POST", "fixed-assets/21/image/",
                    FakeReply::json(500, j("{'detail':'disk full'}")));
        m_server.on("PATCH", "fixed-assets/21/",
                    FakeReply::json(200, j("{'id':21,'name':'Lorry'}")));
        // Hands over a picture without opening the system's dialog. The bytes need not be a real
        // JPEG, since the fake server does not look at them.
        FixedAssetsPage::setFilePickerForTests(
            [](QWidget *, bool) -> QCoro::Task<std::optional<FixedAssetsPage::PickedFile>> {
                co_return FixedAssetsPage::PickedFile{QStringLiteral("lorry.jpg"),
                                                      QByteArray("jpegbytes")};
            });
        int step = 0;
        QJsonObject created;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() == QStringLiteral("assetDetailsDialog")) {
                press(d, "assetDetailsClose");
                return;
            }
            if (d->objectName() != QStringLiteral("assetFormDialog")) return;
            setField(d, "assetName", QStringLiteral("Lorry"));
            setField(d, "assetOriginalCost", QStringLiteral("400"));
            setField(d, "assetAcquisitionCost", QStringLiteral("400"));
            press(d, "assetChooseImage");
            // Put off by one turn of the event loop, so the picked file can reach the form before
            // the first save. The references it captures stay valid, because the case is still
            // waiting in openAssetForm.
            QTimer::singleShot(0, d, [&, d] {
                // 400 is less than the category's 500, so the form stops by itself and sends no
                // request.
                press(d, "assetFormSave"); // below the threshold of 500
                QCOMPARE(toastText(),
                         QStringLiteral(
                             "The asset cost is below the category capitalization threshold."));
                setField(d, "assetAcquisitionCost", QStringLiteral("2,500"));
                setField(d, "assetOriginalCost", QStringLiteral("2,500"));
                press(d, "assetFormSave");
                QVERIFY(waitFor([&] {
                    return toastText().startsWith(QStringLiteral("Unable to save asset"));
                }));
                QCOMPARE(toastText(), QStringLiteral("Unable to save asset: Branch is closed."));
                QVERIFY(d->isVisible());
                QCOMPARE(findByName<TilloraTextField>(d, QStringLiteral("assetName"))->text(),
                         QStringLiteral("Lorry"));
                // Taken after the refusal, so this is the body of the first request that was
                // really sent.
                created = bodyOf(m_server.requestsTo("POST", "fixed-assets/").last());
                // The same route now accepts the asset and gives it the id 21, which the later
                // edit and the pictures use in their paths.
                m_server.on(
                    "POST", "fixed-assets/",
                    FakeReply::json(201, j("{'id':21,'asset_number':'FA-0021','name':'Lorry'}")));
                press(d, "assetFormSave");
                QVERIFY(waitFor([&] {
                    return toastText().contains(QStringLiteral("picture could not be saved"));
                }));
                QVERIFY(d->isVisible());
                // The asset exists by now, so the form has turned into an edit of it. The button's
                // label is what the user sees of that change, and it is also what keeps the next
                // press from creating a second asset.
                QCOMPARE(findByName<TilloraButton>(d, QStringLiteral("assetFormSave"))->label(),
                         QStringLiteral("Save Changes"));
                m_server.on("POST", "fixed-assets/21/image/",
                            FakeReply::json(200, j("{'id':21,'name':'Lorry','image':'/m/l.jpg'}")));
                // Recorded just before the last press, so the check after the wait shows that the
                // earlier steps were all passed.
                step = 1;
                press(d, "assetFormSave");
            });
        });
        waitForTask(m_page->openAssetForm());
        QCOMPARE(step, 1);
        // Two, the refused request and the accepted one. The press below the threshold sent
        // nothing, and the last press sent a PATCH.
        QCOMPARE(m_server.requestsTo("POST", "fixed-assets/").size(), 2);
        QCOMPARE(m_server.requestsTo("PATCH", "fixed-assets/21/").size(), 1);
        // The picture failed once and was sent again with the last save.
        QCOMPARE(m_server.requestsTo("POST", "fixed-assets/21/image/").size(), 2);
        const QStringList keys{"name",
                               "description",
                               "category",
                               "branch",
                               "serial_number",
                               "barcode",
                               "location",
                               "custodian",
                               "residual_value",
                               "useful_life_months",
                               "depreciation_method",
                               "condition",
                               "warranty_expiry_date",
                               "available_for_use_date",
                               "acquisition_date",
                               "original_currency",
                               "original_cost",
                               "fx_rate_used",
                               "acquisition_cost"};
        // QJsonObject returns its keys in sorted order, so the readable list above is sorted
        // before the two are compared. An extra or a missing key fails the comparison.
        QStringList sorted = keys;
        sorted.sort();
        QCOMPARE(created.keys(), sorted);
        QCOMPARE(created.value("acquisition_cost").toDouble(), 2500.0);
        QCOMPARE(created.value("original_currency").toString(), QStringLiteral("KES"));
        // No custodian was chosen, which is sent as null and not left out, so the server is told
        // that there is none.
        QCOMPARE(created.value("custodian"), QJsonValue(QJsonValue::Null));
        // Nobody typed a useful life; the 60 months come from the category.
        QCOMPARE(created.value("useful_life_months").toInt(), 60);
        const QJsonObject edit = bodyOf(m_server.requestsTo("PATCH", "fixed-assets/21/").first());
        // The second save is an edit, and acquisition values are not part of an edit, although
        // they are still in the form.
        QVERIFY(!edit.contains("acquisition_cost"));
        // For the user the whole sequence was one registration, so that is what the last message
        // says, even though the last save was a PATCH.
        QCOMPARE(toastText(), QStringLiteral("Asset registered successfully."));
        // The picker is static and would otherwise answer for later cases too.
        FixedAssetsPage::setFilePickerForTests({});
    }

    void categoryFormSendsTheDefaults()
    {
        openPage();
        m_server.on("POST", "asset-categories/", FakeReply::json(201, j("{'id':5}")));
        DialogResponder::Scope responder([](QDialog *d) {
            if (d->objectName() != QStringLiteral("categoryFormDialog")) return;
            setField(d, "category_name", QStringLiteral(" Tools "));
            setField(d, "category_code", QStringLiteral(" tl "));
            // Not a whole number, so it is not used: 60 is sent, and neither 36 nor 37.
            setField(d, "category_useful_life_months", QStringLiteral("36.5"));
            setField(d, "category_depreciation_expense_account_code", QString());
            press(d, "categorySave");
            // The first press is held back by the form itself, so the request read below belongs
            // to the second press.
            QVERIFY(d->isVisible()); // a required account code is blank
            setField(d, "category_depreciation_expense_account_code", QStringLiteral("6100"));
            // Unlike the expense account, the asset account may stay blank, and the form must
            // accept it.
            setField(d, "category_asset_account_code", QString());
            press(d, "categorySave");
        });
        QVERIFY(waitForTask(m_page->openCategoryForm()));
        const QJsonObject sent = bodyOf(m_server.requestsTo("POST", "asset-categories/").first());
        QCOMPARE(sent.value("code").toString(), QStringLiteral("TL"));
        QCOMPARE(sent.value("name").toString(), QStringLiteral("Tools"));
        QCOMPARE(sent.value("useful_life_months").toInt(), 60);
        QCOMPARE(sent.value("asset_account_code").toString(), QString());
        // The case does not touch this field, so "1000" is the value the form starts with.
        QCOMPARE(sent.value("cash_account_code").toString(), QStringLiteral("1000"));
        QCOMPARE(sent.value("is_active").toBool(), true);
    }

    // A refused action leaves its dialog open with the typed amount in it, and the second try from
    // the same dialog goes through.
    void actionDialogsSendAndStayOpenOnFailure()
    {
        openPage();
        const QJsonObject van = m_page->assets().first();
        m_server.on("POST", "fixed-assets/7/impair/",
                    FakeReply::json(400, j("{'detail':'Too much.'}")));
        int attempts = 0;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("impairAssetDialog")) return;
            setField(d, "impairAmount", QStringLiteral("1,250.5"));
            setField(d, "impairNote", QStringLiteral(" storm "));
            press(d, "actionConfirm");
            QVERIFY(waitFor([&] {
                return toastText() == QStringLiteral("Unable to post impairment: Too much.");
            }));
            QVERIFY(d->isVisible());
            QCOMPARE(findByName<TilloraTextField>(d, QStringLiteral("impairAmount"))->text(),
                     QStringLiteral("1,250.5"));
            // Marks that the checks after the refusal were passed; a check that fails inside the
            // lambda leaves just the lambda, not the case.
            attempts = 1;
            // The route is mended while the dialog is still open, so the same button now leads to
            // a success.
            m_server.on("POST", "fixed-assets/7/impair/", FakeReply::json(200, j("{'id':7}")));
            press(d, "actionConfirm");
        });
        waitForTask(m_page->impairAsset(van));
        QCOMPARE(attempts, 1);
        const QList<FakeRequest> sent = m_server.requestsTo("POST", "fixed-assets/7/impair/");
        QCOMPARE(sent.size(), 2);
        // The raw bytes are compared, because the quotes matter: the amount goes out as text with
        // two places, so "1,250.5" becomes "1250.50" and is not rounded through a double.
        QVERIFY(sent.last().body.contains("\"amount\":\"1250.50\""));
        // The spaces typed around the note are trimmed off.
        QVERIFY(sent.last().body.contains("\"note\":\"storm\""));
        QCOMPARE(toastText(), QStringLiteral("Impairment posted."));

        m_server.on("POST", "fixed-assets/7/write-off/", FakeReply::json(200, j("{'id':7}")));
        // The earlier responder is still in scope, but it reacts to the impairment dialog alone,
        // so the two do not get in each other's way.
        DialogResponder::Scope writeOff([](QDialog *d) {
            if (d->objectName() == QStringLiteral("writeOffAssetDialog")) press(d, "actionConfirm");
        });
        // The second argument turns the disposal into a write-off, which has its own route.
        // Nothing is received for such an asset, so the proceeds are zero and no money account is
        // named.
        waitForTask(m_page->disposeAsset(van, true));
        const QByteArray body =
            m_server.requestsTo("POST", "fixed-assets/7/write-off/").last().body;
        QVERIFY(!body.contains("money_account"));
        QVERIFY(body.contains("\"proceeds\":\"0.00\""));
    }

    void deleteNeedsTheTypedNumber()
    {
        openPage();
        // A copy, so that an event can be added to it further down without touching the page's
        // list.
        QJsonObject desk = m_page->assets().at(1);
        m_server.on("DELETE", "fixed-assets/8/", FakeReply::empty(204));
        DialogResponder::Scope responder([](QDialog *d) {
            if (d->objectName() != QStringLiteral("deleteAssetDialog")) return;
            auto *confirm = findByName<TilloraButton>(d, QStringLiteral("actionConfirm"));
            auto *typed = findByName<TilloraTextField>(d, QStringLiteral("deleteConfirmField"));
            QVERIFY(!confirm->isEnabled());
            // Small letters are not accepted: the number must be typed as it is written on the
            // asset.
            typed->lineEdit()->setText(QStringLiteral("fa-0008"));
            // The text was set by code, so the field's signal is emitted by hand to have the
            // dialog compare again.
            Q_EMIT typed->changed(typed->text());
            QVERIFY(!confirm->isEnabled());
            // Spaces around the number do no harm, and the request below carries it without them.
            typed->lineEdit()->setText(QStringLiteral("  FA-0008 "));
            Q_EMIT typed->changed(typed->text());
            QVERIFY(confirm->isEnabled());
            confirm->click();
        });
        waitForTask(m_page->deleteAsset(desk));
        // The typed number travels in the body of the DELETE, so the server can check it as well.
        QCOMPARE(
            QJsonDocument::fromJson(m_server.requestsTo("DELETE", "fixed-assets/8/").first().body)
                .object()
                .value("confirm_asset_number")
                .toString(),
            QStringLiteral("FA-0008"));
        // With a transfer in its history the asset may not be deleted. The refusal goes by the
        // asset that is passed in and is shown as a toast.
        desk.insert("events", QJsonArray{QJsonObject{{"event_type", "TRANSFER"}}});
        waitForTask(m_page->deleteAsset(desk));
        QCOMPARE(toastText(),
                 QStringLiteral("Assets with lifecycle activity must use disposal or write-off."));
    }

    // Create is allowed just for a date that has been previewed. The case changes the date while a
    // preview is under way, whose answer then belongs to the wrong date.
    void depreciationPreviewBelongsToItsDate()
    {
        openPage();
        FakeReply slow = FakeReply::json(200, j("{'rows':[1,2,3],'total_amount':'90'}"));
        // Late enough for the date to be changed before the answer arrives.
        slow.delayMs = 600;
        m_server.on("POST", "asset-depreciation-runs/preview/", slow);
        m_server.on("POST", "asset-depreciation-runs/", FakeReply::json(201, j("{'id':1}")));
        bool checked = false;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("depreciationDialog")) return;
            auto *create = findByName<TilloraButton>(d, QStringLiteral("depreciationCreate"));
            // Nothing has been previewed yet, so there is nothing to create.
            QVERIFY(!create->isEnabled());
            press(d, "depreciationPreview");
            auto *date = findByName<TilloraDateField>(d, QStringLiteral("depreciationDate"));
            // Setting the value by code is followed by the signal that a change by the user sends,
            // since the dialog has to hear of the new date.
            date->setValue(QDate(2026, 1, 31));
            Q_EMIT date->dateChanged(QDate(2026, 1, 31));
            // The first preview answers after the date changed: it is dropped.
            auto *preview = findByName<TilloraButton>(d, QStringLiteral("depreciationPreview"));
            QVERIFY(waitFor([preview] { return !preview->isLoading(); }, 15000));
            QVERIFY(!d->findChild<QWidget *>(QStringLiteral("depreciationSummary")));
            // Had the late answer been accepted, a run could be created for 31 January on the
            // strength of figures for another day.
            QVERIFY(!create->isEnabled());
            m_server.on("POST", "asset-depreciation-runs/preview/",
                        FakeReply::json(200, j("{'rows':[1],'total_amount':'30'}")));
            press(d, "depreciationPreview");
            QVERIFY(waitFor([d] {
                return d->findChild<QWidget *>(QStringLiteral("depreciationSummary")) != nullptr;
            }));
            QVERIFY(create->isEnabled());
            // The dialog grows for the summary: it shows without scrolling.
            auto *scroll = findByName<QScrollArea>(d, QStringLiteral("faDialogScroll"));
            QVERIFY(waitFor([d, scroll] {
                auto *summary = d->findChild<QWidget *>(QStringLiteral("depreciationSummary"));
                // The summary's rectangle in the viewport's coordinates; it counts as visible when
                // the viewport holds the whole of it.
                const QRect shown(summary->mapTo(scroll->viewport(), QPoint(0, 0)),
                                  summary->size());
                return scroll->viewport()->rect().contains(shown);
            }));
            saveScreenshot(d, "fixed_assets_depreciation_preview");
            checked = true;
            create->click();
        });
        waitForTask(m_page->openDepreciationDialog());
        QVERIFY(checked);
        const QList<FakeRequest> previews =
            m_server.requestsTo("POST", "asset-depreciation-runs/preview/");
        // The second preview has to ask for the new date, and the run created from it has to carry
        // the same one.
        QCOMPARE(bodyOf(previews.last()).value("through_date").toString(),
                 QStringLiteral("2026-01-31"));
        QVERIFY(m_server.requestsTo("POST", "asset-depreciation-runs/")
                    .first()
                    .body.contains("\"through_date\":\"2026-01-31\""));
        QCOMPARE(toastText(), QStringLiteral("Draft depreciation run created."));
    }

    // A payment must not be made twice. The case lets the first request outlast the page's
    // patience and checks what each further press does while it is on its way and after it has
    // landed.
    void maintenancePayThatTimesOutIsReadBack()
    {
        m_server.on(
            "GET", "asset-maintenance/",
            FakeReply::json(
                200,
                j("[{'id':5,'asset':7,'description':'Tyres','status':'PLANNED','cost':'80'}]")));
        openPage();
        // The page waits 300 ms for a payment, the answer takes 1500, so the wait ends while the
        // request is still running.
        FixedAssetsPage::setPaymentWaitMsForTests(300);
        FakeReply hang = FakeReply::json(200, j("{'id':5}"));
        hang.delayMs = 1500;
        // Created before the payment, because it has to see that request finish later on.
        NetworkWatch watch;
        m_server.on("PATCH", "asset-maintenance/5/", hang);
        bool sawNotice = false;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("maintenanceFormDialog")) return;
            press(d, "maintenancePay");
            QVERIFY(waitFor([d] {
                return findByName<QLabel>(d, QStringLiteral("maintenanceNotice"))->isVisible();
            }));
            // The first press ends with the list read back. It still shows the job as planned, so
            // the notice says that no payment was made yet.
            sawNotice = findByName<QLabel>(d, QStringLiteral("maintenanceNotice"))
                            ->text()
                            .contains(QStringLiteral("no payment was made yet"));
            // Paying again while the first request is still on its way sends nothing.
            press(d, "maintenancePay");
            QVERIFY(waitFor([d] {
                return findByName<QLabel>(d, QStringLiteral("maintenanceNotice"))
                    ->text()
                    .contains(QStringLiteral("has not answered yet"));
            }));
            QCOMPARE(m_server.requestsTo("PATCH", "asset-maintenance/5/").size(), 1);
            // The first request lands and the server shows the payment: the next press reads
            // it back, reports it and closes without paying again.
            QTRY_COMPARE_WITH_TIMEOUT(watch.finished("asset-maintenance/5/"), 1, 10000);
            m_server.on("GET", "asset-maintenance/",
                        FakeReply::json(200, j("[{'id':5,'asset':7,'description':'Tyres','status':'"
                                               "COMPLETED','cost':'80','money_transaction':44}]")));
            press(d, "maintenancePay");
        });
        waitForTask(m_page->openMaintenanceForm(std::nullopt, m_page->maintenance().first()));
        QVERIFY(sawNotice);
        // Three presses, one PATCH: the second was held back and the third found the payment in
        // the list.
        QCOMPARE(m_server.requestsTo("PATCH", "asset-maintenance/5/").size(), 1);
        const QJsonObject sent =
            bodyOf(m_server.requestsTo("PATCH", "asset-maintenance/5/").first());
        QCOMPARE(sent.value("status").toString(), QStringLiteral("COMPLETED"));
        // The user did not choose an account; the only one on offer, id 9, was taken.
        QCOMPARE(sent.value("money_account").toInt(), 9);
        QCOMPARE(sent.value("currency").toString(), QStringLiteral("KES"));
        QCOMPARE(sent.value("completed_date").toString(), fa::dateText(QDate::currentDate()));
        QCOMPARE(toastText(),
                 QStringLiteral("Maintenance payment approved. Transaction #44 created."));
    }

    // Paying needs an amount, so a cost that is not a number is stopped in the form, before any
    // request.
    void maintenanceChecksBeforeSaving()
    {
        openPage();
        DialogResponder::Scope responder([](QDialog *d) {
            if (d->objectName() != QStringLiteral("maintenanceFormDialog")) return;
            setField(d, "maintenanceDescription", QStringLiteral("Service"));
            setField(d, "maintenanceCost", QStringLiteral("abc"));
            press(d, "maintenancePay");
            QCOMPARE(toastText(),
                     QStringLiteral("Enter a maintenance cost before approving payment."));
            QVERIFY(d->isVisible());
            // The form rightly stays open, so the case has to close it for the awaited call to
            // end.
            d->reject();
        });
        waitForTask(m_page->openMaintenanceForm());
        QVERIFY(m_server.requestsTo("POST", "asset-maintenance/").isEmpty());
    }

    void countTicksOneAtATimeAndReportsFailures()
    {
        // The count has no items yet, so the workspace asks the server to fill it, and item 31
        // comes from that second answer.
        m_server.on("GET", "asset-counts/",
                    FakeReply::json(
                        200, j("[{'id':3,'status':'COUNTING','branch_name':'Main','items':[]}]")));
        m_server.on(
            "POST", "asset-counts/3/populate/",
            FakeReply::json(200, j("{'id':3,'status':'COUNTING','branch_name':'Main','items':"
                                   "[{'id':31,'asset_number':'FA-0007','asset_name':'Van'}]}")));
        FakeReply slow = FakeReply::json(200, j("{'id':31}"));
        // Gives the case time to see the box disabled while its tick is being saved.
        slow.delayMs = 400;
        m_server.on("PATCH", "asset-count-items/31/", slow);
        // A list where an object is expected: the submit succeeds on the server, but the page
        // cannot read the answer.
        m_server.on("POST", "asset-counts/3/submit/", FakeReply::json(200, j("[1,2]")));
        openPage();
        bool done = false;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("countWorkspace")) return;
            auto *box = findByName<QCheckBox>(d, QStringLiteral("countItemBox"));
            box->click();
            // The click rebuilds the rows. The old box is only marked for deletion, and until it
            // is really gone a search by name could still find it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto *busy = findByName<QCheckBox>(d, QStringLiteral("countItemBox"));
            // While a tick is being saved the box takes no further click, so one click makes one
            // request.
            QVERIFY(!busy->isEnabled());
            QVERIFY(waitFor([d] {
                auto *b = d->findChild<QCheckBox *>(QStringLiteral("countItemBox"));
                return b && b->isEnabled() && b->isChecked();
            }));
            QCOMPARE(m_server.requestsTo("PATCH", "asset-count-items/31/").size(), 1);
            m_server.on("PATCH", "asset-count-items/31/",
                        FakeReply::json(400, j("{'detail':'Count is closed.'}")));
            // This click would take the tick away. The server refuses, so after the toast the box
            // must show the tick again, as the server still has it.
            findByName<QCheckBox>(d, QStringLiteral("countItemBox"))->click();
            QVERIFY(waitFor([] {
                return toastText() == QStringLiteral("Unable to update count: Count is closed.");
            }));
            QVERIFY(waitFor([d] {
                auto *b = d->findChild<QCheckBox *>(QStringLiteral("countItemBox"));
                return b && b->isEnabled() && b->isChecked();
            }));
            // The server's count as the workspace reads it again after a reply it cannot read.
            m_server.on("GET", "asset-counts/",
                        FakeReply::json(200, j("[{'id':3,'status':'COUNTING','branch_name':'Main',"
                                               "'items':[{'id':31,'asset_number':'FA-0007',"
                                               "'asset_name':'Van','observed':true}]}]")));
            press(d, "countSubmit");
            QVERIFY(waitFor(
                [] { return toastText().contains(QStringLiteral("reply could not be read")); }));
            // After the unreadable reply the workspace must show its items again and not end up
            // empty.
            QVERIFY(waitFor([d] {
                return d->findChild<QCheckBox *>(QStringLiteral("countItemBox")) != nullptr;
            }));
            done = true;
            press(d, "countClose");
        });
        waitForTask(m_page->openCountWorkspace(m_page->counts().first()));
        QVERIFY(done);
        // A tick sends this one field and leaves the rest of the item alone.
        QCOMPARE(bodyOf(m_server.requestsTo("PATCH", "asset-count-items/31/").first()),
                 QJsonObject({{"observed", true}}));
    }

    // The dashboard (its "Total Value" card holding a large book value), the asset list and
    // the asset dialog fit the window at 420, 800 and 1400 px in both appearances.
    void screensFit_data() { addFitRows(FitRows::widthsInOne); }
    void screensFit()
    {
        QFETCH(bool, dark);
        // Holds the appearance for the length of the case.
        const InAppearance appearance(dark);
        // An amount of nine digits and two category names of different length put the cards and
        // the chart's legend under strain.
        m_server.on("GET", "fixed-assets/dashboard/",
                    FakeReply::json(200, j("{'position':{'count':2,'carrying_amount':"
                                           "'128450750.50','by_category':[{'category':"
                                           "'Vehicles','count':1},{'category':'Office furniture',"
                                           "'count':1}]},'maintenance_due_count':1}")));
        m_server.on("GET", "fixed-assets/",
                    FakeReply::json(
                        200, j("[{'id':7,'asset_number':'FA-0007','name':'Delivery van for the "
                               "east route','status':'PENDING','acquisition_cost':'98450000.00',"
                               "'carrying_amount':'98450000.00','branch':1,'branch_name':'Main',"
                               "'category_name':'Vehicles','acquisition_date':'2026-01-02',"
                               "'events':[]},{'id':8,'asset_number':'FA-0008','name':'Desk',"
                               "'status':'ACTIVE','acquisition_cost':'300','branch':2,"
                               "'branch_name':'Port','acquisition_date':'2026-02-02'}]")));
        openPage();
        // The case starts at the widest size; the check goes through the widths itself.
        m_host->resize(1400, 860);
        using Section = FixedAssetsPage::Section;
        for (const auto section :
             {Section::dashboard, Section::registration, Section::assets, Section::categories,
              Section::depreciation, Section::counts, Section::maintenance, Section::journal}) {
            m_page->select(section);
            QTRY_VERIFY(!m_page->isLoading());
            // False means that a section did not fit, which the helper has reported, so the
            // remaining ones are skipped.
            if (!checkFitsAtEveryWidth(m_host.get(),
                                       QStringLiteral("fixed_assets_section%1").arg(int(section)),
                                       860, dark))
                return;
        }
        bool checked = false;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("assetFormDialog")) return;
            checkFitsAtEveryWidth(d, QStringLiteral("fixed_assets_asset_dialog"), 860, dark);
            // Recorded outside the dialog, so a form that did not open cannot count as fitting.
            checked = true;
            press(d, "assetFormCancel");
        });
        waitForTask(m_page->openAssetForm());
        QVERIFY(checked);
    }

    // An asset's details, its actions and each action's dialog, the maintenance, depreciation
    // and category forms, a journal entry, a count and a counted item fit the window at 420, 800
    // and 1400 px in both appearances.
    void dialogsFit_data() { addFitRows(FitRows::widthsInOne); }
    // Opens the dialogs one after another and notes the name of each that fits, so one comparison
    // at the end shows which are missing.
    void dialogsFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("POST", "asset-depreciation-runs/preview/",
                    FakeReply::json(200, j("{'rows':[1,2],'total_amount':'1250.5'}")));
        openPage();
        // fitWidths() lists the widest size first, and the dialogs are opened in it.
        m_host->resize(fitWidths().first(), 860);
        QStringList checked;
        DialogResponder::Scope responder([&](QDialog *d) {
            if (d->objectName() == QStringLiteral("depreciationDialog")) {
                press(d, "depreciationPreview");
                QVERIFY(waitFor([d] {
                    return d->findChild<QWidget *>(QStringLiteral("depreciationSummary")) !=
                           nullptr;
                }));
            }
            // In the widest window each card grows with its content: it scrolls only once it is
            // as high as the window lets it be.
            const auto *shell = static_cast<TilloraDialogShell *>(d);
            // A dialog passes when it fits at each width and has either nothing left to scroll or
            // a card as high as the window allows. In a window 860 px high that means a card of at
            // least 827 px.
            if (checkFitsAtEveryWidth(d, QStringLiteral("fixed_assets_") + d->objectName(), 860,
                                      dark) &&
                (scrollRangeLeft(d, QStringLiteral("faDialogScroll")) <= 0 ||
                 shell->card()->height() >= shell->hostSize().height() - 33))
                checked << d->objectName();
            // The check has tried narrower windows, so the widest one is set again for the next
            // dialog.
            m_host->resize(fitWidths().first(), 860);
            // An item of the count opens its own dialog over the workspace.
            if (d->objectName() == QStringLiteral("countWorkspace")) {
                // Pressed after the workspace has been noted, which is why the item's dialog comes
                // after it in the list below. That dialog is answered by this same lambda, called
                // again while this call waits.
                press(d, "countItemEdit");
                QVERIFY(waitFor(
                    [&checked] { return checked.contains(QStringLiteral("countItemDialog")); }));
            }
            d->reject();
        });
        const QJsonObject asset = m_page->assets().first();
        waitForTask(m_page->openAssetDetails(asset));
        waitForTask(m_page->openAssetActions(asset));
        waitForTask(m_page->transferAsset(asset));
        waitForTask(m_page->impairAsset(asset));
        waitForTask(m_page->disposeAsset(asset, false)); // a write-off's is the same dialog
        waitForTask(m_page->deleteAsset(asset));
        waitForTask(m_page->openMaintenanceForm(asset));
        waitForTask(m_page->openDepreciationDialog());
        waitForTask(m_page->openCategoryForm(m_page->categories().first()));
        // The run is passed in directly and does not come from the page's list, which is empty
        // here.
        waitForTask(m_page->openRunActions(
            obj("{'id':1,'status':'DRAFT','through_date':'2026-11-30','total_amount':'1250.5',"
                "'entries':[{'asset_number':'FA-0007','asset_name':'Delivery van for the east "
                "route','period_start':'2026-11-01','period_end':'2026-11-30','category_name':"
                "'Vehicles','amount':'1250.5'}]}")));
        // This call hands back nothing to wait for, so the end of the check is seen by the
        // dialog's name turning up in the list.
        m_page->showJournal(
            obj("{'id':4,'description':'Depreciation for November 2026 on the delivery fleet',"
                "'lines':[{'account_code':'6100','account_name':'Depreciation expense','memo':"
                "'Delivery van for the east route','debit':'1250.5','credit':'0'},{"
                "'account_code':'1590','account_name':'Accumulated depreciation','debit':'0',"
                "'credit':'1250.5'}]}"));
        QVERIFY(waitFor([&checked] { return checked.contains(QStringLiteral("journalDialog")); }));
        // This count already has an item, so its workspace has a row whose edit button can be
        // pressed.
        waitForTask(m_page->openCountWorkspace(
            obj("{'id':3,'status':'COUNTING','branch_name':'Main','items':[{'id':31,"
                "'asset_number':'FA-0007','asset_name':'Delivery van for the east route'}]}")));
        // The names stand in the order of the calls above. One that is missing did not open or did
        // not fit, and a dialog that appeared unasked would show up as an extra name.
        QCOMPARE(checked,
                 (QStringList{"assetDetailsDialog", "assetActionSheet", "transferAssetDialog",
                              "impairAssetDialog", "disposeAssetDialog", "deleteAssetDialog",
                              "maintenanceFormDialog", "depreciationDialog", "categoryFormDialog",
                              "runDialog", "journalDialog", "countWorkspace", "countItemDialog"}));
    }
};

MIRVANTO_TEST_MAIN(TestFixedAssetsPage)
#include "tst_fixed_assets_page.moc"
