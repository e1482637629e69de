// The inventory kit: the colour functions in both appearances, the page frame (header, end gap,
// refresh), the empty and error panels, the dialog frame, with a screenshot of a page.

#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/inventory/inventory_dialog.h"
#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/inventory_floating_action.h"
#include "features/admin/inventory/inventory_image_url.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/inventory_page_header.h"
#include "shared/ui/tillora_button.h"
#include "support/pull_down.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// Qt Test runs each slot that has a _data partner once for every row the partner adds. QFETCH
// looks a column up by name and type, so a column renamed or retyped in the _data slot has to
// change in its test too.
class TestInventoryKit : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Each row lists the stripes of table rows 0, 1 and 2. The third repeats the first, so the
    // rows ask for two alternating colours and not just a different second row.
    void colours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QList<QColor>>("stripes");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("header");

        // The light theme is built here because its even stripes are expected to be the scheme's
        // own surface, whatever that is. The dark row spells its stripes out as fixed colours
        // instead.
        const TilloraTheme light = AppTheme::light(TilloraThemeName::tilloraPurple);
        QTest::newRow("light") << false
                               << QList<QColor>{light.scheme.surface, QColor(0xFB, 0xFC, 0xFE),
                                                light.scheme.surface}
                               << QColor(0xED, 0xF1, 0xF5) << QColor(0xF8, 0xFA, 0xFC);
        QTest::newRow("dark") << true
                              << QList<QColor>{QColor(0x1D, 0x25, 0x30), QColor(0x21, 0x2A, 0x35),
                                               QColor(0x1D, 0x25, 0x30)}
                              << QColor(0x30, 0x3B, 0x49) << QColor(0x24, 0x2E, 0x3A);
    }
    void colours()
    {
        QFETCH(bool, dark);
        QFETCH(QList<QColor>, stripes);
        QFETCH(QColor, border);
        QFETCH(QColor, header);
        const TilloraTheme theme = dark ? AppTheme::dark(TilloraThemeName::tilloraPurple)
                                        : AppTheme::light(TilloraThemeName::tilloraPurple);
        // The loop bound matches the three colours in each data row; at() does not accept an index
        // past the end, so a longer loop needs longer lists.
        for (int row = 0; row < 3; ++row)
            QCOMPARE(inventoryTableStripe(theme, row), stripes.at(row));
        QCOMPARE(inventoryBorder(theme), border);
        QCOMPARE(inventoryTableHeader(theme), header);
        // The surface is compared with the theme's own and not with a column, since it has to pass
        // through unchanged in both appearances.
        QCOMPARE(inventorySurface(theme), theme.scheme.surface);

        // The module theme is derived from the page's theme, and its divider has to be the
        // inventory border of that same theme: #EDF1F5 in light, #303B49 in dark.
        const TilloraTheme module = inventoryModuleTheme(theme);
        QCOMPARE(module.cardRadius, 8);
        QCOMPARE(module.cardElevation, 0.0);
        QCOMPARE(module.dividerColor, border);
        QVERIFY(module.compactDensity);
    }

    // Server paths land on the API's origin; addresses with a scheme stand as they are (the
    // image cache sends the session's headers to the API's origin only); other schemes never load.
    void pictureAddresses_data()
    {
        // An empty url column means that forRow() gives no address at all.
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("url");
        QTest::newRow("absolute path") << QJsonObject{{"product_image_url", "/media/p/1.jpg"}}
                                       << "https://shop.example:8443/media/p/1.jpg";
        // The blanks around the path are trimmed before the slash goes in; otherwise the blank
        // would end up between the origin and "media".
        QTest::newRow("relative path gets a slash")
            << QJsonObject{{"product_image_url", " media/p/1.jpg "}}
            << "https://shop.example:8443/media/p/1.jpg";
        QTest::newRow("another host as it stands")
            << QJsonObject{{"product_image_url", "https://cdn.example/p/1.jpg?s=42"}}
            << "https://cdn.example/p/1.jpg?s=42";
        // This is the four-letter text "null", not a JSON null. Taken as a relative path it would
        // become an address ending in /null, so it has to count as no picture.
        QTest::newRow("null text") << QJsonObject{{"product_image_url", "null"}} << QString();
        QTest::newRow("empty") << QJsonObject{{"product_image_url", "  "}} << QString();
        // A refused scheme has to give nothing, rather than being joined to the origin as if it
        // were a relative path.
        QTest::newRow("file scheme")
            << QJsonObject{{"image_url", "file:///etc/passwd"}} << QString();
        QTest::newRow("javascript") << QJsonObject{{"image", "javascript:alert(1)"}} << QString();
        // Here the first key holds a real JSON null, so the search has to go on to thumbnail_url
        // instead of stopping at the first key present.
        QTest::newRow("later key when the first is null")
            << QJsonObject{{"product_image_url", QJsonValue()}, {"thumbnail_url", "/t/2.png"}}
            << "https://shop.example:8443/t/2.png";
    }
    void pictureAddresses()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, url);
        // The server address is static state of ApiClient and has to be set before forRow(), which
        // joins paths to it. The port is part of the origin, so it shows up in the expected
        // addresses.
        ApiClient::setServerAddress("https://shop.example:8443");
        const auto resolved = InventoryImageUrl::forRow(row);
        // A missing result is folded into an empty string, which lets one text column cover both
        // the resolved and the refused rows.
        QCOMPARE(resolved ? resolved->toString() : QString(), url);
    }

    void mutedTextFallsBackToOnSurface()
    {
        TilloraTheme theme = AppTheme::light(TilloraThemeName::tilloraPurple);
        // The muted colour is optional in the scheme. Clearing it on this local copy forces the
        // fallback, which has to be the full-strength text colour.
        theme.scheme.onSurfaceVariant = std::nullopt;
        QCOMPARE(inventoryMutedText(theme), theme.scheme.onSurface);
    }

    void pageFrame()
    {
        // The counter is declared before the page, so it is destroyed after it and the reference
        // held by the refresh function stays valid for the page's whole life.
        int refreshes = 0;
        InventoryPage::Options options;
        options.title = "Warehouses";
        options.subtitle = "Where your stock is kept.";
        options.content = new InventoryEmptyPanel("No warehouses yet",
                                                  "Create a warehouse to start keeping stock.");
        // The co_return makes this lambda a coroutine although it awaits nothing. The captured
        // reference lives in the lambda object and not in the coroutine's frame, so the lambda has
        // to outlive any task it starts.
        options.refresh = [&refreshes]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        };
        options.floatingAction = new InventoryFloatingAction("add", "New warehouse", [] {});
        InventoryPage page(options);
        page.resize(900, 600);
        page.show();
        // The clicks and the geometry checks below need a window that is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QCOMPARE(page.header()->title(), QString("Warehouses"));
        QCOMPARE(page.header()->subtitle(), QString("Where your stock is kept."));
        QVERIFY(page.canRefresh());
        // The button, F5 and the wheel are tried in turn, and the counter has to reach exactly 1,
        // 2 and 3. A trigger that refreshed twice would be caught by the next comparison.
        click(findByName(&page, "inventoryRefresh"));
        QTRY_COMPARE(refreshes, 1);
        QTest::keyClick(&page, Qt::Key_F5);
        QTRY_COMPARE(refreshes, 2);
        // A pull past the top of the column refreshes too.
        wheelOver(page.scrollArea());
        QTRY_COMPARE(refreshes, 3);
        // The floating action sits over the bottom right corner.
        const QRect fab = page.floatingAction()->geometry();
        // At 900 px wide, right() has to lie from 861 to 900. geometry() is relative to the
        // action's parent, so the comparison holds while that parent shares the page's origin and
        // size.
        QVERIFY(fab.right() <= page.width() && fab.right() > page.width() - 40);
        QVERIFY(fab.bottom() <= page.height() && fab.bottom() > page.height() - 40);
        // The column ends with the gap that keeps the last row clear of the floating action.
        QWidget *column = page.scrollArea()->widget();
        // Size hints are compared rather than heights, because a scroll area may stretch a short
        // column to fill its viewport and hide a missing gap. The header adds to the hint as well,
        // hence "at least".
        QVERIFY(column->sizeHint().height() >=
                page.content()->sizeHint().height() + InventoryPage::kEndGap);
        saveScreenshot(&page, "inventory_kit_page");
    }

    void pageWithoutHeaderOrRefresh()
    {
        InventoryPage::Options options;
        options.title = "Hidden";
        options.content = new QLabel("rows");
        // The title stays set on purpose: the last check can then prove that a hidden header
        // leaves no trace of it on the page.
        options.showHeader = false;
        InventoryPage page(options);
        QVERIFY(!page.header());
        // No refresh function was given, which has to switch refreshing off and keep the button
        // from being built, not merely disable it.
        QVERIFY(!page.canRefresh());
        QVERIFY(!page.findChild<QWidget *>("inventoryRefresh"));
        QVERIFY(!showsText(&page, "Hidden"));
    }

    void emptyPanel()
    {
        // A message made of blanks counts as none: message() comes back empty and no label is
        // created, so no empty line takes up room. Without a third argument action() is null.
        InventoryEmptyPanel bare("No warehouses", "   ");
        QCOMPARE(bare.message(), QString());
        QVERIFY(!bare.findChild<QWidget *>("inventoryEmptyMessage"));
        QVERIFY(!bare.action());

        bool pressed = false;
        auto *action = new TilloraButton("Add warehouse", [&pressed] { pressed = true; });
        InventoryEmptyPanel full("No warehouses", "Create the first one.", action);
        full.resize(400, 220);
        full.show();
        QCOMPARE(full.message(), QString("Create the first one."));
        // The button is clicked through the panel's accessor, which shows that the panel hands
        // back the very button it was given.
        click(full.action());
        QVERIFY(pressed);
    }

    void errorPanelRetries()
    {
        int retries = 0;
        InventoryErrorPanel panel("Could not load balances.", [&retries] { ++retries; });
        panel.resize(520, 80);
        panel.show();
        QCOMPARE(panel.message(), QString("Could not load balances."));
        QCOMPARE(widgetText(panel.retryButton()), QString("Retry"));
        click(panel.retryButton());
        // A plain comparison is enough, as the retry function has to run within the click itself.
        // If it ever became queued, this would need a waiting check.
        QCOMPARE(retries, 1);
        saveScreenshot(&panel, "inventory_kit_error_panel");
    }

    // The message keeps to one line while the row has room for it, with Retry beside it and
    // both centred on one line; in a narrow panel Retry goes under the message, which wraps
    // whole, never cut off.
    void errorPanelRow_data()
    {
        // The message and Retry fit side by side in 1000 px and cannot in 260 px; the widths sit
        // well apart so that font differences do not change the form.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("wide") << 1000 << true;
        QTest::newRow("narrow") << 260 << false;
    }
    void errorPanelRow()
    {
        QFETCH(int, width);
        QFETCH(bool, oneRow);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *panel = new InventoryErrorPanel(
            "Could not connect to the server (connection refused).", [] {}, &host);
        column->addWidget(panel);
        // The stretch takes the spare height of the 400 px host. Without it the panel would be
        // pulled taller and its label could look tall enough when it is not.
        column->addStretch();
        host.resize(width, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *message = findByName<QLabel>(panel, "inventoryErrorMessage");
        QVERIFY(message);
        // Both rectangles are mapped into the host, since the label and the button need not share
        // a parent and their own positions could not be compared.
        const QRect text(message->mapTo(&host, QPoint()), message->size());
        const QRect retry(panel->retryButton()->mapTo(&host, QPoint()),
                          panel->retryButton()->size());
        // heightForWidth() gives the height that the wrapped text needs at the label's present
        // width, so a smaller label would cut off a line. This holds in both forms.
        QVERIFY2(message->height() >= message->heightForWidth(message->width()),
                 qPrintable(QString::number(message->height())));
        if (oneRow) {
            // Anything under two line spacings can hold one line only.
            QVERIFY2(message->height() < 2 * message->fontMetrics().lineSpacing(),
                     qPrintable(QString::number(message->height())));
            QVERIFY(retry.left() > text.right());
            // One pixel is allowed because QRect rounds its centre to whole pixels, which shifts
            // odd and even heights against each other.
            QVERIFY2(
                std::abs(retry.center().y() - text.center().y()) <= 1,
                qPrintable(QStringLiteral("%1 %2").arg(retry.center().y()).arg(text.center().y())));
        } else {
            QVERIFY(retry.top() > text.bottom());
        }
        // The width goes into the name so that the second row does not overwrite the first row's
        // picture.
        saveScreenshot(&host, QStringLiteral("inventory_kit_error_row_%1").arg(width));
    }

    void dialogFrame()
    {
        QWidget host;
        host.resize(1000, 700);
        host.show();
        auto *plain = new InventoryDialog(&host, "Warehouse details", "store_mall_directory",
                                          new QLabel("body"));
        // Without a list of actions the dialog has to leave the row out altogether. This dialog is
        // never shown, and deleteLater() leaves its deletion to the event loop.
        QVERIFY(!plain->hasActionRow());
        plain->deleteLater();

        auto *withActions = new InventoryDialog(
            &host, "New adjustment", "edit_note", new QLabel("form"),
            {new TilloraButton("Cancel"), new TilloraButton("Save")}, InventoryDialog::kWideWidth);
        QVERIFY(withActions->hasActionRow());
        QCOMPARE(withActions->title(), QString("New adjustment"));
        withActions->show();
        // The width is read after show(), once the dialog has been laid out; kWideWidth is an
        // upper limit here, not an exact width.
        QVERIFY(withActions->content()->width() <= InventoryDialog::kWideWidth);
        saveScreenshot(withActions, "inventory_kit_dialog");
        withActions->close();
        withActions->deleteLater();
    }
};

// The class is defined in this source file and not in a header, so its meta-object code has to be
// included after it.
MIRVANTO_TEST_MAIN(TestInventoryKit)
#include "tst_inventory_kit.moc"
