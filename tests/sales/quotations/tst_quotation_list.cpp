/*
 * Checks the quotation list in two layers: the totals per currency worked out straight from JSON
 * rows, and the screen that loads such rows from a fake server. The summary tests need no widgets;
 * they feed rows and a fixed set of rates to the calculation and compare amounts, order and text.
 * The screen tests set a route first, then show the screen, which loads by itself, and wait until
 * loading has ended before they read it. Setting a route again replaces its reply, which is how a
 * failure is followed by a good answer.
 */
#include "core/theme/app_text_styles.h"
#include "features/admin/sales/quotations/quotation_list_screen.h"
#include "features/admin/sales/quotations/quotation_list_summary.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// What the toast on screen says; empty when none shows.
QString toastText()
{
    const QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Rates are units for one unit of the base, so 8,000 SLSH make 1 USD. SOS has neither a symbol nor
// a rate here, and the test for missing rates depends on that.
TilloraCurrencyDisplayData display()
{
    TilloraCurrencyDisplayData d;
    d.loaded = true;
    d.baseCurrency = d.displayCurrency = QStringLiteral("USD");
    d.symbols = {{QStringLiteral("USD"), QStringLiteral("$")},
                 {QStringLiteral("SLSH"), QStringLiteral("Sh")}};
    d.rates = {{QStringLiteral("USD"), Decimal::fromInt(1)},
               {QStringLiteral("SLSH"), Decimal::fromInt(8000)}};
    return d;
}

// Builds one quotation line. An undefined value leaves its key out, but an argument written as {}
// is a null QJsonValue, so the key is present with JSON null. The summaries have to take such a
// null as not given.
QJsonObject line(const QJsonValue &total, const QJsonValue &qty, const QJsonValue &price,
                 const QString &currency)
{
    QJsonObject o{{"unit_currency", currency}};
    if (!total.isUndefined()) o.insert("line_total", total);
    if (!qty.isUndefined()) o.insert("qty", qty);
    if (!price.isUndefined()) o.insert("unit_price", price);
    return o;
}

// Rows with ids from 1 to count, one item each and a total of 10 times the id. Ids divisible by 3
// are SENT, the rest DRAFT; even ids have a blank customer name. Six rows therefore hold two sent
// and four draft quotations, which tests changing single rows have to keep in mind.
QList<QJsonObject> rows(int count)
{
    QList<QJsonObject> out;
    for (int i = 1; i <= count; ++i)
        out << QJsonObject{{"id", i},
                           {"quote_no", QStringLiteral("QT-%1").arg(i)},
                           {"status", i % 3 == 0 ? "SENT" : "DRAFT"},
                           {"customer_name", i % 2 ? "Blue Sky Trading" : ""},
                           {"issue_date", "2026-12-01"},
                           {"total_usd", QString::number(10 * i)},
                           {"items", QJsonArray{QJsonObject{{"qty", "1"}}}}};
    return out;
}

QJsonArray array(const QList<QJsonObject> &list)
{
    QJsonArray a;
    for (const auto &o : list)
        a.append(o);
    return a;
}

} // namespace

class TestQuotationList : public TestCase
{
    Q_OBJECT

private:
    // Shared by all tests of the class, hence the clearing of requests in setUp and of routes in
    // tearDown.
    FakeServer m_server;

    // The caller has to keep this value for as long as it uses the screen, because the scope
    // around the screen is destroyed with it.
    struct Shown
    {
        std::unique_ptr<SalesAccessScope> scope;
        QuotationListScreen *screen = nullptr;
    };
    // The route for the quotations has to be set before this call, since the screen starts its
    // first load without being asked. The default width of 1500 gives the table; narrow widths
    // such as 420 give cards.
    Shown show(int width = 1500, SalesAccessPtr access = SalesAccess::admin())
    {
        Shown s;
        s.screen = new QuotationListScreen;
        s.scope = std::make_unique<SalesAccessScope>(access, s.screen);
        s.scope->resize(width, 900);
        s.scope->show();
        return s;
    }

protected:
    void setUp() override
    {
        AppTextStyles::ensureFontsLoaded();
        QVERIFY(m_server.start());
        m_server.clearRequests();
        resetSales(m_server.url());
        // The base is USD and the enabled list names just SLSH, so other codes used in the rows,
        // such as KES or EUR, are not enabled ones.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                                     {"enabled_currencies", QJsonArray{"SLSH"}}}));
    }
    // The screens are locals of the tests, so what remains here is the responder and the server.
    void tearDown() override
    {
        DialogResponder::clear();
        m_server.stop();
        m_server.clearRoutes();
    }

private Q_SLOTS:
    // ---- Summaries ----------------------------------------------------------------------

    void rowTotalsByCurrency_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QString>("expected");
        // "1,200" is read with its comma and "slsh" in any case. The second line has a null total,
        // so 2 times 5 counts, and its blank currency means the base: USD 10. "abc" is no number
        // and adds nothing, and the bare 3 is no line at all.
        QTest::newRow("lines, with a line total and without")
            << QJsonObject{{"total_usd", 0},
                           {"items",
                            QJsonArray{line("1,200", {}, {}, "slsh"), line(QJsonValue(), 2, 5, " "),
                                       line("abc", {}, {}, "USD"), QJsonValue(3)}}}
            << QStringList{"USD", "SLSH"} << "USD=10;SLSH=1200";
        // Without lines the two total fields are used. The 500 in total_slsh goes to SOS, as the
        // field stands for the secondary currency whatever its name says, and the zero USD amount
        // gets no entry.
        QTest::newRow("no lines: secondary is the first enabled other code")
            << QJsonObject{{"total_usd", 0}, {"total_slsh", 500}} << QStringList{"USD", "SOS"}
            << "SOS=500";
        // With no second enabled code to take, the secondary currency falls back to SLSH. Text
        // amounts are read like numbers, comma included.
        QTest::newRow("no lines, only base enabled: SLSH")
            << QJsonObject{{"total_slsh", "500"}, {"total_usd", "1,250.5"}} << QStringList{"USD"}
            << "USD=1250.5;SLSH=500";
        // ZAR stands first in the row but last in the result: enabled USD leads, then EUR and ZAR
        // by name.
        QTest::newRow("other codes after the enabled ones, alphabetically")
            << QJsonObject{{"items", QJsonArray{line(5, {}, {}, "ZAR"), line(5, {}, {}, "EUR"),
                                                line(5, {}, {}, "USD")}}}
            << QStringList{"USD"} << "USD=5;EUR=5;ZAR=5";
    }
    void rowTotalsByCurrency()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QStringList, enabled);
        QFETCH(QString, expected);
        const QuotationListSummaries sums(QStringLiteral("USD"), enabled, display());
        QStringList got;
        // The entries are joined in the order returned, so the comparison checks the order of the
        // currencies as well as the amounts.
        for (const auto &[code, amount] : sums.totalsByCurrency(row))
            got << code + QLatin1Char('=') + QString::number(amount.toDouble());
        QCOMPARE(got.join(QLatin1Char(';')), expected);
    }

    // A list whose business base is not known yet names the base the device last read, else
    // none: never a dollar.
    void unknownBaseIsNoDollar()
    {
        TilloraCurrencyDisplayData blank;
        blank.loaded = true;
        blank.baseCurrency = blank.displayCurrency = QString();
        // The field total_usd holds the amount in the base currency, whichever that is; here it
        // ends up under KES.
        const QJsonObject row{{"total_usd", "5"}};
        const QuotationListSummaries none(QString(), {}, blank);
        QCOMPARE(none.totalsByCurrency(row).value(0).first, QString());
        // Written after the first half has been checked, so the same row is seen first without a
        // known base and then with the one from this cache.
        PreferencesStore::setString(QStringLiteral("business_currency_settings_cache"),
                                    R"({"settings":{"base_currency":"KES"}})");
        const QuotationListSummaries cached(QString(), {}, blank);
        QCOMPARE(cached.totalsByCurrency(row).value(0).first, QStringLiteral("KES"));
    }

    void baseValuesConvertOrNameMissingRates()
    {
        const QuotationListSummaries sums(QStringLiteral("USD"), {QStringLiteral("USD")},
                                          display());
        // The statuses cover the counting rules too: "accepted" counts in lower case, a blank
        // status is a draft, and CANCELLED counts as a quotation but in none of the three groups.
        const QList<QJsonObject> list = {
            QJsonObject{{"status", "accepted"},
                        {"total_usd", "1,250.5"},
                        {"items", QJsonArray{line(9, {}, {}, "SLSH")}}},
            QJsonObject{{"status", " "},
                        {"items", QJsonArray{line(16000, {}, {}, "SLSH"), line(3, {}, {}, "USD")}}},
            QJsonObject{{"status", "SENT"}, {"items", QJsonArray{line(700, {}, {}, "SOS")}}},
            QJsonObject{{"status", "CANCELLED"}}};
        // "total_usd" wins over the lines; 16,000 SLSH at 8,000 is 2; SOS has no rate and is
        // left out (not added as 700 base units).
        const QuotationListSummary s = sums.summaryForRows(list);
        // 1,250.5 from the first row plus 2 and 3 from the second make 1,255.5; the SOS row and
        // the one without amounts add nothing.
        QCOMPARE(s.baseValue, *Decimal::parse(u"1255.5"));
        QCOMPARE(s.missingRates, QStringList{QStringLiteral("SOS")});
        QCOMPARE(s.quotations, 4);
        QCOMPARE(s.accepted, 1);
        QCOMPARE(s.drafts, 1);
        QCOMPARE(s.sent, 1);
        QStringList order;
        // Only the codes are compared: the enabled USD first, then the others by name.
        for (const auto &e : sums.sortedCurrencyTotals(s.totals))
            order << e.first;
        QCOMPARE(order, (QStringList{"USD", "SLSH", "SOS"}));
        QCOMPARE(sums.totalText(list.at(0)), QStringLiteral("1,250.50$"));
        QCOMPARE(sums.totalText(list.at(1)), QStringLiteral("5.00$"));
        // A row whose currency has no rate shows what could be converted, here nothing, and names
        // the code it left out, so the figure is not taken for the whole.
        QCOMPARE(sums.totalText(list.at(2)), QStringLiteral("0.00$ (excl. SOS)"));
        QCOMPARE(sums.nativeMoney(Decimal(), QStringLiteral("USD")), QStringLiteral("0.00$"));
        // SLSH is written without decimals, unlike USD with its two.
        QCOMPARE(sums.nativeMoney(Decimal::fromInt(1234567), QStringLiteral("SLSH")),
                 QStringLiteral("1,234,567Sh"));
    }

    // ---- Screen -------------------------------------------------------------------------

    void pagingAndPageWindow_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("text");
        // An empty list still has one page, and its text counts from 0, not from 1.
        QTest::newRow("none") << 0 << 1 << 1 << "1"
                              << "Showing 0 to 0 of 0 quotations";
        QTest::newRow("20 rows, one page") << 20 << 1 << 1 << "1"
                                           << "Showing 1 to 20 of 20 quotations";
        QTest::newRow("21 rows, page 2") << 21 << 2 << 2 << "1,2"
                                         << "Showing 21 to 21 of 21 quotations";
        // 57 rows at 20 a page make 3 pages. Page 9 is brought back to 3, which holds rows 41 to
        // 57.
        QTest::newRow("beyond the last page") << 57 << 9 << 3 << "1,2,3"
                                              << "Showing 41 to 57 of 57 quotations";
        // The lower end is held in the same way: page 0 becomes page 1.
        QTest::newRow("page 0") << 57 << 0 << 3 << "1,2,3"
                                << "Showing 1 to 20 of 57 quotations";
        // At most five numbers are shown, with the current page in the middle where there is room:
        // 3 to 7 around page 5.
        QTest::newRow("10 pages, page 5") << 200 << 5 << 10 << "3,4,5,6,7"
                                          << "Showing 81 to 100 of 200 quotations";
        // At the end the window moves back instead of shrinking, so page 10 still has five
        // numbers, 6 to 10.
        QTest::newRow("10 pages, page 10") << 200 << 10 << 10 << "6,7,8,9,10"
                                           << "Showing 181 to 200 of 200 quotations";
    }
    void pagingAndPageWindow()
    {
        QFETCH(int, count);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QString, window);
        QFETCH(QString, text);
        m_server.on("GET", "sales/quotations/", FakeReply::json(200, array(rows(count))));
        Shown s = show();
        // The page can be chosen only once the rows are in, because the requested number is held
        // to the pages that exist.
        QTRY_VERIFY(!s.screen->isLoading());
        s.screen->goToPage(page);
        QCOMPARE(s.screen->totalPages(), pages);
        QStringList numbers;
        for (int n : s.screen->pageWindow())
            numbers << QString::number(n);
        QCOMPARE(numbers.join(QLatin1Char(',')), window);
        QCOMPARE(s.screen->pagerText(), text);
        // The end index lies one past the last row, so the difference is the row count: 17 on the
        // last page of 57.
        QCOMPARE(int(s.screen->pagedRows().size()),
                 s.screen->pageEndIndex() - s.screen->pageStartIndex());
    }

    // Scrolled to the end, the last row lies clear of the floating "New Quotation", whatever the
    // width, with the pager pinned under a narrow list or not.
    void newButtonLeavesTheLastRowClear_data()
    {
        // 23 rows need a second page and so a pager, 12 fit on one. The short heights leave less
        // room between the rows and the floating button.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("count");
        QTest::newRow("narrow, paged") << 700 << 900 << 23;
        QTest::newRow("phone, paged") << 420 << 900 << 23;
        QTest::newRow("phone, short, paged") << 420 << 560 << 23;
        QTest::newRow("narrow, one page") << 700 << 900 << 12;
        QTest::newRow("wide, short, paged") << 1200 << 600 << 23;
        QTest::newRow("wide, paged") << 1500 << 900 << 23;
    }
    void newButtonLeavesTheLastRowClear()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, count);
        m_server.on("GET", "sales/quotations/", FakeReply::json(200, array(rows(count))));
        Shown s = show(width);
        // show() sets a height of 900, so the wanted height is applied afterwards.
        s.scope->resize(width, height);
        QTRY_VERIFY(!s.screen->isLoading());
        auto *scroll = findByName<QScrollArea>(s.screen, "quotationScroll");
        auto *button = findByName<QWidget>(s.screen, "quotationNew");
        QTRY_VERIFY(button->isVisible());
        QTRY_VERIFY(!s.screen->findChildren<QWidget *>("quotationRow").isEmpty());
        // The scroll bar's maximum is right only after the layout has been worked out; scrolling
        // before that would stop short of the end.
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        // Let the scrolled positions take effect before they are measured.
        QApplication::processEvents();
        const QList<QWidget *> lines = s.screen->findChildren<QWidget *>("quotationRow");
        QWidget *last = lines.last();
        for (QWidget *line : lines) {
            // The order in which findChildren() returns widgets says nothing about where they lie,
            // so the last row is the one with the lowest top edge.
            if (line->mapTo(s.screen, QPoint(0, 0)).y() > last->mapTo(s.screen, QPoint(0, 0)).y())
                last = line;
        }
        // Row and button have different parents, so both rectangles are mapped to the screen
        // widget before they are compared.
        const QRect lastRect(last->mapTo(s.screen, QPoint(0, 0)), last->size());
        const QRect buttonRect(button->mapTo(s.screen, QPoint(0, 0)), button->size());
        // Saved before the check, so a failing run leaves its picture too.
        saveScreenshot(s.scope.get(),
                       QStringLiteral("quotation_list_end_%1x%2").arg(width).arg(height));
        QVERIFY2(!lastRect.intersects(buttonRect),
                 qPrintable(QStringLiteral("row bottom %1, button top %2")
                                .arg(lastRect.bottom())
                                .arg(buttonRect.top())));
    }

    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Set before the screen is built and held until the test ends, so the widgets are both
        // created and measured in this appearance.
        const InAppearance appearance(dark);
        m_server.on("GET", "sales/quotations/", FakeReply::json(200, array(rows(23))));
        Shown s = show(fitWidths().first());
        QTRY_VERIFY(!s.screen->isLoading());
        QTRY_VERIFY(!s.screen->findChildren<QWidget *>("quotationRow").isEmpty());
        checkFitsAtEveryWidth(s.scope.get(), QStringLiteral("fit_quotation_list"), 900, dark);
    }

    // Opened in light, the quotation list (table and cards) follows a switch to dark and back.
    void followsThemeSwitch()
    {
        m_server.on("GET", "sales/quotations/", FakeReply::json(200, array(rows(23))));
        Shown s = show();
        QTRY_VERIFY(!s.screen->isLoading());
        QTRY_VERIFY(!s.screen->findChildren<QWidget *>("quotationRow").isEmpty());
        // The cards are looked at only after the table has passed.
        if (!checkFollowsTheme(s.scope.get(), QStringLiteral("quotation_list"))) return;
        s.scope->resize(420, 900);
        // The card's presence shows that the narrow layout has replaced the table; before that,
        // the second check would look at the table again.
        QTRY_VERIFY(s.screen->findChild<QWidget *>("quotationListCard"));
        checkFollowsTheme(s.scope.get(), QStringLiteral("quotation_list_cards"));
    }

    // In dark the summary's figures in the quotations' own colours (the sent count, each
    // currency's total) read on their cards.
    void summaryFiguresReadInDark()
    {
        QList<QJsonObject> list = rows(6);
        int id = 100;
        // Three drafts with 5 in one currency each, which bring three more total cards beside the
        // USD one of the six plain rows.
        for (const QString currency : {"SLSH", "KES", "EUR"})
            list << QJsonObject{{"id", ++id},
                                {"status", "DRAFT"},
                                {"items", QJsonArray{line("5", "1", "5", currency)}}};
        m_server.on("GET", "sales/quotations/", FakeReply::json(200, array(list)));
        const InAppearance appearance(true);
        Shown s = show();
        QTRY_VERIFY(!s.screen->isLoading());
        // The EUR figure appears once the summary has been drawn from the loaded rows, so waiting
        // for it avoids reading a half-built summary.
        QTRY_VERIFY(s.screen->findChild<QWidget *>("quotationCardTotal_EURValue"));
        int checked = 0;
        for (auto *figure : s.screen->findChildren<QLabel *>()) {
            const QString name = figure->objectName();
            if ((name != QStringLiteral("quotationCardSentValue") &&
                 !name.startsWith(QStringLiteral("quotationCardTotal_"))) ||
                !figure->isVisible())
                continue;
            QWidget *card = figure->parentWidget();
            // The fill is taken from the painted card, not from a palette, so it is the colour
            // really behind the figure. The point lies 4 pixels below the top edge, at half the
            // width.
            const QColor fill = card->grab().toImage().pixelColor(card->width() / 2, 4);
            const QColor ink = figure->palette().color(QPalette::WindowText);
            QVERIFY2(contrastRatio(ink, fill) >= 3,
                     qPrintable(name + QStringLiteral(": ") + ink.name() + QStringLiteral(" on ") +
                                fill.name()));
            ++checked;
        }
        // The sent count and the totals in USD, SLSH, KES and EUR make five. Without this count
        // the loop would pass if no label matched the names.
        QCOMPARE(checked, 5);
    }

    void latestSearchWinsAndBlankSendsNoSearch()
    {
        // A search is answered at once with 2 rows, a request without one after 400 ms with 30, so
        // the replies arrive in the opposite order of the requests. The search reply also wraps
        // its rows in "data", while the other is a bare array, and both forms have to be read.
        m_server.on("GET", "sales/quotations/", [](const FakeRequest &r) {
            if (r.hasQuery("search"))
                return FakeReply::json(200, QJsonObject{{"data", array(rows(2))}});
            return FakeReply::json(200, array(rows(30))).delayed(400);
        });
        Shown s = show();
        // The first, unfiltered load is on its way before the search is typed.
        QTRY_COMPARE(m_server.requestsTo("GET", "sales/quotations/").size(), 1);
        // The spaces around the word are there to be trimmed: the request has to carry "blue".
        s.screen->searchField()->setText(QStringLiteral("  blue  "));
        waitForTask(s.screen->fetch());
        QCOMPARE(s.screen->rows().size(), 2);
        // The first (slow, unfiltered) load answers later and changes nothing.
        QTest::qWait(500);
        QCOMPARE(s.screen->rows().size(), 2);
        // The late reply must not leave the loading state on either.
        QVERIFY(!s.screen->isLoading());
        const auto sent = m_server.requestsTo("GET", "sales/quotations/");
        // With a blank search the parameter is left out altogether, not sent empty.
        QVERIFY(!sent.first().hasQuery("search"));
        QCOMPARE(sent.last().queryValue("search"), QStringLiteral("blue"));
    }

    // A reply that is no list, a 500 or a page of HTML is a failure with Retry, never "no
    // quotations"; Retry loads again.
    void unreadableRepliesShowAFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"detail":"ok"})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("html") << 200 << QByteArray("<html><body>proxy</body></html>");
        QTest::newRow("html 500") << 500 << QByteArray("<html><body>Bad gateway</body></html>");
        QTest::newRow("page without rows") << 200 << QByteArray(R"({"next":null})");
        // The list has one entry, but it carries no id or any other value, so it counts as
        // unreadable and not as one blank quotation.
        QTest::newRow("rows of nulls")
            << 200
            << QByteArray(R"({"results":[{"id":null,"quotation_no":null,"status":null,)"
                          R"("grand_total":null,"customer_name":null}],"next":null})");
        // The reply starts like a good list and breaks off inside a string, so the whole of it is
        // refused, not read up to the break.
        QTest::newRow("truncated json") << 200 << QByteArray("[{\"id\":1,\"quotation_no\":\"Q");
    }
    void unreadableRepliesShowAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.on("GET", "sales/quotations/", FakeReply::json(status, body));
        Shown s = show();
        QTRY_VERIFY(s.screen->loadError().has_value());
        QVERIFY(s.screen->rows().isEmpty());
        QWidget *panel = nullptr;
        // The assignment inside the condition is intended: it is repeated until the panel turns
        // up, and the pointer is then used to reach its button.
        QTRY_VERIFY((panel = findByName<QWidget>(s.screen, "quotationLoadFailure")));
        // The failure alone: no summary of zeros, no "No quotations found.".
        QTRY_VERIFY(!s.screen->findChild<QWidget *>(QStringLiteral("quotationSummary")));
        QVERIFY(!showsText(s.screen, QStringLiteral("No quotations found.")));
        // The good reply has to be in place before Retry is clicked, or the reload would meet the
        // failing one again.
        m_server.on("GET", "sales/quotations/", FakeReply::json(200, array(rows(2))));
        auto *panelFailure = qobject_cast<TilloraLoadFailurePanel *>(panel);
        QVERIFY(panelFailure);
        click(panelFailure->retryButton());
        QTRY_COMPARE(s.screen->rows().size(), 2);
        QVERIFY(!s.screen->loadError());
        QTRY_VERIFY(s.screen->findChild<QWidget *>(QStringLiteral("quotationSummary")));
        // Retry shows what a first load of the same reply shows.
        QTRY_VERIFY(!s.screen->isLoading());
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        const QStringList retried = shownTexts(s.scope.get());
        // A second screen on the same route, opened while the first is still alive, serves as the
        // measure: the text shown after a failure and a retry has to equal that of a load that
        // never failed.
        Shown first = show();
        QTRY_VERIFY(first.screen->rows().size() == 2 && !first.screen->isLoading());
        QTRY_COMPARE(shownTexts(first.scope.get()), retried);
    }

    void failedLoadKeepsRows()
    {
        int calls = 0;
        m_server.on("GET", "sales/quotations/", [&calls](const FakeRequest &) {
            // The first request succeeds and all later ones fail, so the rows are there before the
            // failure comes.
            return ++calls == 1 ? FakeReply::json(200, array(rows(3)))
                                : FakeReply::json(500, QJsonObject{{"detail", "Down for upkeep."}});
        });
        Shown s = show();
        QTRY_COMPARE(s.screen->rows().size(), 3);
        waitForTask(s.screen->fetch());
        QCOMPARE(s.screen->rows().size(), 3);
        // The toast puts its own words before the server's detail, while loadError() below holds
        // the detail alone.
        QCOMPARE(toastText(), QStringLiteral("Quotations failed: Down for upkeep."));
        // The failure stays on the page with Retry, above the rows it kept.
        QCOMPARE(s.screen->loadError().value_or(QString()), QStringLiteral("Down for upkeep."));
        QTRY_VERIFY(findByName<QWidget>(s.screen, "quotationLoadFailure"));
    }

    void deleteAsksThenReloads()
    {
        m_server.on("GET", "sales/quotations/", FakeReply::json(200, array(rows(3))));
        // Id 57 is not among the loaded rows 1 to 3; the row to delete is taken from the argument,
        // not looked up in the list.
        m_server.on("DELETE", "sales/quotations/57/", FakeReply::empty(204));
        Shown s = show();
        QTRY_VERIFY(!s.screen->isLoading());
        QString question;
        bool yes = false;
        // One responder plays both answers: it notes the question, then rejects or confirms
        // depending on yes, which the test flips between the two calls. It captures locals by
        // reference, so it may not be used beyond this test; tearDown clears it.
        DialogResponder::set([&](QDialog *dialog) {
            if (auto *m = dialog->findChild<QLabel *>(QStringLiteral("confirmMessage")))
                question = m->text();
            if (yes)
                click(dialog->findChild<QWidget *>(QStringLiteral("confirmButton")));
            else
                dialog->reject();
        });
        // The blank status counts as a draft, so deleting is allowed. There is no quotation
        // number, so the question names the id instead.
        const QJsonObject draft{{"id", 57}, {"status", " "}};
        waitForTask(s.screen->confirmDelete(draft));
        QVERIFY(
            question.contains(QStringLiteral("Are you sure you want to delete Quotation #57?")));
        QVERIFY(m_server.requestsTo("DELETE", "sales/quotations/57/").isEmpty());
        yes = true;
        // Taken before the second call, so the comparison below counts just the reload that
        // follows the delete.
        const int loads = int(m_server.requestsTo("GET", "sales/quotations/").size());
        waitForTask(s.screen->confirmDelete(draft));
        QCOMPARE(m_server.requestsTo("DELETE", "sales/quotations/57/").size(), 1);
        QCOMPARE(int(m_server.requestsTo("GET", "sales/quotations/").size()), loads + 1);
        // The status is trimmed and compared in any case, so " sent " is known as sent and refused
        // with a message.
        waitForTask(s.screen->confirmDelete(QJsonObject{{"id", 58}, {"status", " sent "}}));
        QCOMPARE(toastText(), QStringLiteral("Only draft quotations can be deleted."));
    }

    // The narrow list counts one item in the singular and any other count in the plural.
    void narrowLineCountsItems()
    {
        // The first row keeps its single item, the second gets two and the third none, so the
        // three forms appear side by side.
        QList<QJsonObject> list = rows(3);
        list[1].insert("items", QJsonArray{line(1, {}, {}, "USD"), line(2, {}, {}, "USD")});
        list[2].insert("items", QJsonArray{});
        m_server.on("GET", "sales/quotations/", FakeReply::json(200, array(list)));
        Shown s = show(420);
        QTRY_VERIFY(!s.screen->isLoading());
        QTRY_COMPARE(s.screen->findChildren<QWidget *>("quotationRow").size(), 3);
        QStringList counts;
        for (QWidget *row : s.screen->findChildren<QWidget *>("quotationRow"))
            for (QLabel *l : row->findChildren<QLabel *>())
                if (l->text().contains(QStringLiteral("  |  ")))
                    counts << l->text().section(QStringLiteral("  |  "), 1);
        // Sorted, as the order of the found widgets is not what is tested.
        counts.sort();
        QCOMPARE(counts, (QStringList{"0 items", "1 item", "2 items"}));
    }

    void readersOfRows()
    {
        // Without a customer name the initials come from the parts of the quotation number: Q from
        // QT and 1 from 12.
        QCOMPARE(QuotationListScreen::quotationInitials(QJsonObject{{"quote_no", "QT-12"}}),
                 QStringLiteral("Q1"));
        QCOMPARE(QuotationListScreen::quotationInitials(QJsonObject{}), QStringLiteral("Q"));
        // First and last word give the letters, so the middle "Sky" is passed over.
        QCOMPARE(QuotationListScreen::quotationInitials(
                     QJsonObject{{"customer_name", "Blue Sky Trading"}}),
                 QStringLiteral("BT"));
        QCOMPARE(QuotationListScreen::statusLabel(QStringLiteral(" sent ")),
                 QStringLiteral("Sent"));
        // A status the list does not know is shown as Draft, not as its raw text.
        QCOMPARE(QuotationListScreen::statusLabel(QStringLiteral("PENDING")),
                 QStringLiteral("Draft"));
        // The display name wins as soon as its key is there, even when blank. The blank then reads
        // as a walk-in customer, and "X" is not used.
        QCOMPARE(QuotationListScreen::customerName(
                     QJsonObject{{"customer_name_display", ""}, {"customer_name", "X"}}),
                 QStringLiteral("Walk-in Customer"));
    }

    // The list at the widths it is shown in (1000 and 1160 are its share of a 1280 and a 1440
    // window beside the module's sidebar), light and dark. Every status badge and heading
    // shows whole: a column is at least as wide as what it holds.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (const int width : {420, 700, 1000, 1160, 1600})
            for (const bool dark : {false, true})
                QTest::addRow("%d_%s", width, dark ? "dark" : "light") << width << dark;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useAppearance(dark);
        QList<QJsonObject> list = rows(23);
        list[1].insert("status", "ACCEPTED");
        // With total_usd at 0 the row's money sits in its lines: 170,000 SLSH, which is 20 USD at
        // the served rate of 8500, and another 20 USD.
        list[4].insert("total_usd", 0);
        list[4].insert("items", QJsonArray{line(170000, {}, {}, "SLSH"), line(20, {}, {}, "USD")});
        list[6].insert("valid_until", "2027-01-15");
        // A long amount, to test the width of the total column.
        list[0].insert("total_usd", "1234567.5");
        list[2].insert("total_usd", 0);
        list[2].insert("items", QJsonArray{line(500, {}, {}, "SOS"), line(20, {}, {}, "USD")});
        m_server.on("GET", "sales/quotations/", FakeReply::json(200, array(list)));
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(200, QJsonObject{{"rate", "8500"}}));
        auto *screen = new QuotationListScreen;
        auto *access = new SalesAccessScope(SalesAccess::admin(), screen);
        // The list is wrapped in a currency display scope here, which show() does not do, so the
        // widgets are put together by hand.
        TilloraCurrencyDisplayScope money(access);
        money.resize(width, 900);
        money.show();
        // The currency data has to be loaded before totals are drawn from it.
        QTRY_VERIFY(money.data().loaded);
        Shown s;
        // The scope member stays null, so this Shown destroys nothing; the widgets are held
        // through money.
        s.screen = screen;
        QTRY_VERIFY(!s.screen->isLoading());
        // Redrawn after both the currency data and the rows are in, so the widths measured below
        // belong to the final texts. The short wait lets the new layout settle.
        s.screen->redrawNow();
        QTest::qWait(50);
        QVERIFY(showsText(&money, QStringLiteral("Showing 1 to 20 of 23 quotations")));
        // The badge and heading checks are for the table, so the widths 420 and 700 skip them.
        if (width >= 900) {
            const auto badges =
                screen->findChildren<QLabel *>(QStringLiteral("quotationStatusBadge"));
            // An empty result would let the loop below pass without checking a thing.
            QVERIFY(!badges.isEmpty());
            for (QLabel *badge : badges)
                QVERIFY2(badge->width() >= badge->sizeHint().width(),
                         qPrintable(badge->text() + QStringLiteral(" cut at ") +
                                    QString::number(badge->width())));
            auto *head = findByName<QWidget>(screen, "quotationTableHead");
            for (QLabel *heading : head->findChildren<QLabel *>())
                QVERIFY2(heading->width() >= heading->sizeHint().width(),
                         qPrintable(heading->text()));
        }
        // Every row's total shows whole, a large one and one that leaves a currency out too.
        const auto totals = screen->findChildren<QLabel *>(QStringLiteral("quotationRowTotal"));
        QVERIFY(!totals.isEmpty());
        for (QLabel *total : totals) {
            // A total shortened from the left would begin with dots and lose its leading digits,
            // which could be misread as a smaller amount.
            QVERIFY2(!total->text().startsWith(QStringLiteral("...")), qPrintable(total->text()));
            QVERIFY2(total->width() >= total->sizeHint().width(),
                     qPrintable(total->text() + QStringLiteral(" cut at ") +
                                QString::number(total->width())));
        }
        QVERIFY(!saveScreenshot(&money,
                                QStringLiteral("quotation_list_%1").arg(QTest::currentDataTag()))
                     .isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestQuotationList)
#include "tst_quotation_list.moc"
