// The company profile (score, body, the two-step save, the logo tile), backup and restore (file
// names, download, the restore's checks and progress) and the session shifts (reading, sorting,
// saving, switching, the form), on the fake server; a walkthrough on the demo backend.

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/settings/backup_restore_section.h"
#include "features/admin/settings/business_settings_page.h"
#include "features/admin/settings/company_profile_section.h"
#include "features/admin/settings/models/backup_restore.h"
#include "features/admin/settings/models/company_profile.h"
#include "features/admin/settings/models/session_shift.h"
#include "features/admin/settings/security_settings_content.h"
#include "features/admin/settings/session_shifts_section.h"
#include "features/admin/settings/settings_access.h"
#include "features/admin/settings/settings_api.h"
#include "features/admin/settings/settings_ui.h"
#include "features/auth/auth_notifier.h"
#include "platform/app_folders.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_time_picker.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Reads the text from the active toast's "message" property and gives an empty string when no
// toast is up. An empty result therefore stands for "nothing was said", which
// profileDialogPickAndClear relies on after a cancelled pick.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Encodes a small picture in memory, so the tests that pick or upload a logo need no image file on
// disk. The result is real PNG data, not arbitrary bytes.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    // A QImage built from a size alone holds undefined pixels, so it is filled before it is
    // encoded.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A record in which all eight scored items are present: name, country, area, language, first
// phone, email, address and logo. The second phone and the website are extra and do not count.
// Tests derive their cases by removing or replacing keys, and the id 7 must match the
// "businesses/7/" route they register for PATCH.
QJsonObject fullBusiness()
{
    return QJsonObject{{"id", 7},
                       {"name", "Hodan Stores"},
                       {"country", "Somaliland"},
                       {"area", "Berbera"},
                       {"language", "english"},
                       {"phone1", "+252 1"},
                       {"phone2", "+252 2"},
                       {"email", "a@hodan.example"},
                       {"address", "Main St"},
                       {"website", "https://hodan.example"},
                       {"logo", "/media/logo.png"}};
}

} // namespace

// Each test works through the members below and not through locals, because a failed QVERIFY or
// QCOMPARE returns from the test at once; tearDown can then still destroy the widgets and undo the
// static overrides. Tests that have a _data slot run once per row, with the same preparation
// around each run.
class TestSettingsSections : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the page that open() builds. The raw pointers the tests get from open(), and the
    // sections they take from that page, are valid until the next open() or until tearDown resets
    // this.
    std::unique_ptr<BusinessSettingsPage> m_page;
    // Parent for a section or form that is tested without the settings page around it. It has no
    // layout, so a child keeps the size it is given.
    std::unique_ptr<QWidget> m_host;
    // Holds the Downloads and Documents folders used during a test, so a downloaded backup lands
    // here and is removed with the directory.
    std::unique_ptr<QTemporaryDir> m_folders;

protected:
    // Gives every test the same start: an empty route table, a signed-in owner and answers for the
    // requests behind the settings page. A test adds its own routes on top, before it opens the
    // page or section that asks for them.
    void setUp() override
    {
        // The server has to run before anything else here, because its address is handed to
        // ApiClient below. If it does not start, QVERIFY leaves setUp at this point.
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        // The reset comes before the address and the token are set, so that it cannot undo them.
        // shiftLostCreateIsReadBack keeps the same order when it resets the client again.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // The time scale is static and would carry over into later tests, so tearDown sets it back
        // to 1.
        TilloraToasts::setTimeScaleForTests(100);
        m_folders = std::make_unique<QTemporaryDir>();
        // Neither subfolder is created here. The download test depends on that being harmless:
        // listing a folder that does not exist gives an empty list, the same as a folder without
        // files.
        AppFolders::setOverridesForTests(m_folders->filePath("Downloads"),
                                         m_folders->filePath("Documents"));
        // The businesses come as a list, here with one entry. Its values are what page->profile()
        // holds after open(), for example the name "Hodan Stores" that profileSave expects to be
        // sent unchanged.
        m_server.on("GET", "businesses/", FakeReply::json(200, QJsonArray{fullBusiness()}));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "USD"}}));
        m_server.on("GET", "currencies/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"code", "USD"}}}));
        m_server.on("GET", "inventory/warehouses/", FakeReply::json(200, QJsonArray{}));
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, QJsonArray{}));
        // The state is copied, changed in two fields and set back as a whole, so its other fields
        // keep the values they had.
        AuthState state = authProvider()->state();
        state.isAuthenticated = true;
        state.role = QStringLiteral("business_owner");
        authProvider()->setStateForTests(state);
    }
    // Undoes setUp in an order that matters: the picker and the dialog responder go first, as they
    // may refer to a finished test's locals, then the widgets, and the temporary folder last,
    // after the folder overrides that point into it are gone.
    void tearDown() override
    {
        settings_ui::setFilePickerForTests({});
        DialogResponder::clear();
        m_page.reset();
        m_host.reset();
        AppFolders::resetForTests();
        m_folders.reset();
        TilloraToasts::setTimeScaleForTests(1);
    }

    // Builds a shown page at the given section and returns once it has loaded. The tests use
    // section 1 for the company profile, 5 for the shifts, 7 for backup and 8 for security. A
    // timeout gives a warning instead of a failure, because QVERIFY contains a plain return and
    // cannot be used in a function that returns a value.
    BusinessSettingsPage *open(int section, int width = 1280)
    {
        // The new page is built before the assignment destroys the old one, so both exist for a
        // moment unless the caller resets m_page first, as screenshots() does between widths.
        m_page = std::make_unique<BusinessSettingsPage>(section, QStringLiteral("/admin"), false);
        m_page->resize(width, 900);
        m_page->show();
        BusinessSettingsPage *page = m_page.get();
        if (!waitFor([page] { return !page->isLoading(); }, 10000))
            qWarning("the settings page is still loading");
        return page;
    }

    // Shows the shifts section alone, without the page. Like open(), it waits for the first load
    // and warns when that does not end; the caller must have registered the "shifts/" route before
    // calling it.
    SessionShiftsSettingsSection *shiftsSection(int width = 1000)
    {
        m_host = std::make_unique<QWidget>();
        // The host owns the section. It is created before the host is shown, so that it becomes
        // visible together with it; a child added to a visible parent would need its own show().
        auto *section = new SessionShiftsSettingsSection(m_host.get());
        m_host->resize(width, 800);
        section->resize(width, 800);
        m_host->show();
        if (!waitFor([section] { return !section->isLoading(); }))
            qWarning("the shifts are still loading");
        return section;
    }

private Q_SLOTS:
    // ---- Company profile -------------------------------------------------------------

    void profileScore_data()
    {
        QTest::addColumn<QJsonObject>("business");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("ring");
        QTest::addColumn<QStringList>("missing");
        // An empty record still scores one item of eight, because the language counts without
        // being sent: 1 / 8 is 12.5 percent, rounded to 13. That is also why the language is
        // absent from the missing list.
        QTest::newRow("language only")
            << QJsonObject{} << 13 << "Needs details"
            << "Needs info"
            << QStringList{"business name",  "country", "area",         "primary phone",
                           "business email", "address", "business logo"};
        // Three items of eight are 37.5 percent, rounded up to 38, which is still in the "Needs
        // details" band.
        QTest::newRow("name, country, language")
            << QJsonObject{{"name", "A"}, {"country", "Kenya"}, {"language", "english"}} << 38
            << "Needs details"
            << "Needs info"
            << QStringList{"area", "primary phone", "business email", "address", "business logo"};
        // The word "null" as text and a phone of blanks both count as empty, so the result equals
        // that of the empty record, 13 with seven items missing.
        QTest::newRow("null text counts as empty")
            << QJsonObject{{"name", "null"}, {"phone1", "  "}} << 13 << "Needs details"
            << "Needs info"
            << QStringList{"business name",  "country", "area",         "primary phone",
                           "business email", "address", "business logo"};
        // Two of the eight items are taken out, and 6 / 8 gives exactly 75. This row holds the
        // "Almost complete" band at 75, while the row with 38 lies below it.
        QJsonObject six = fullBusiness();
        six.remove("logo");
        six.remove("address");
        QTest::newRow("six of eight") << six << 75 << "Almost complete"
                                      << "Almost" << QStringList{"address", "business logo"};
        // 7 / 8 is 87.5, rounded to 88. One missing item is enough to keep the profile out of
        // "Complete".
        QJsonObject seven = fullBusiness();
        seven.remove("logo");
        QTest::newRow("seven of eight") << seven << 88 << "Almost complete"
                                        << "Almost" << QStringList{"business logo"};
        QTest::newRow("all") << fullBusiness() << 100 << "Complete"
                             << "Complete" << QStringList{};
        // The area is filled but does not belong to the record's country, so it counts as missing:
        // the score is 88, as if the field were empty.
        QJsonObject foreignArea = fullBusiness();
        foreignArea.insert("area", "Nairobi");
        QTest::newRow("area of another country") << foreignArea << 88 << "Almost complete"
                                                 << "Almost" << QStringList{"area"};
    }
    // Fills the values from a record and compares everything that is derived from them. The ring
    // caption and the headline are computed from the score, the remaining line from the number of
    // missing items, so a rounding or counting change in one of them shows up as a disagreement
    // here.
    void profileScore()
    {
        QFETCH(QJsonObject, business);
        QFETCH(int, score);
        QFETCH(QString, status);
        QFETCH(QString, ring);
        QFETCH(QStringList, missing);
        CompanyProfileValues p;
        p.hydrate(business, QUrl("http://10.0.0.1:8000/api/"));
        QCOMPARE(p.score(), score);
        QCOMPARE(p.status(), status);
        QCOMPARE(BusinessScoreRing::caption(score), ring);
        QCOMPARE(p.missing(), missing);
        // One truth: complete exactly when nothing is left to complete.
        QCOMPARE(BusinessSummaryCard::headline(score),
                 missing.isEmpty() ? QStringLiteral("Your company profile is complete")
                                   : QStringLiteral("Your company profile needs details"));
        // The phrase must appear exactly when something is missing. Comparing the two booleans
        // covers both directions with one check for every row.
        QCOMPARE(BusinessSummaryCard::remainingLine(int(missing.size()))
                     .contains(QStringLiteral("left to complete")),
                 !missing.isEmpty());
    }

    // Follows one awkward record from reading to display to the body of a save. The order counts:
    // the area is checked before and after the country changes, and the body is taken last, when
    // the area has already been dropped.
    void profileValues()
    {
        CompanyProfileValues p;
        p.hydrate(QJsonObject{{"name", "null"},
                              {"country", "Somalia"},
                              {"area", "Baidoa"},
                              {"language", "french"},
                              {"logo", "media/l.png"},
                              {"phone2", "  "}},
                  QUrl("http://10.0.0.1:8000/api/"));
        // The first detail is the name. The text "null" is displayed as a dash, although body()
        // further down still sends it as it stands.
        QCOMPARE(p.detailItems().first().value, QStringLiteral("-"));
        // A language outside the kept ones is displayed under its own name, while the body below
        // sends "english" for it.
        QCOMPARE(p.detailItems().at(3).value, QStringLiteral("French"));
        // The logo path has no leading slash and is still resolved against the server's root, not
        // beneath the "api/" path that the base address ends with.
        QCOMPARE(p.logoUrl, std::optional<QString>("http://10.0.0.1:8000/media/l.png"));
        // Choosing the country that is already set must not touch the area. A different country
        // clears it, since an area is tied to its country.
        p.setCountry(QStringLiteral("Somalia"));
        QCOMPARE(p.area, std::optional<QString>("Baidoa"));
        p.setCountry(QStringLiteral("Kenya"));
        QVERIFY(!p.area);
        // Empty and blank fields become JSON null in the body instead of empty strings: the blank
        // second phone, the email that was never given and the area that the country change
        // removed.
        const QJsonObject body = p.body();
        QCOMPARE(body.value("language").toString(), QStringLiteral("english"));
        QVERIFY(body.value("phone2").isNull());
        QVERIFY(body.value("email").isNull());
        QVERIFY(body.value("area").isNull());
        QCOMPARE(body.value("name").toString(), QStringLiteral("null"));
        // One item uses the singular and three the plural; with nothing left the line becomes a
        // different sentence, without a number.
        QCOMPARE(BusinessSummaryCard::remainingLine(1),
                 QStringLiteral("1 company item left to complete."));
        QCOMPARE(BusinessSummaryCard::remainingLine(3),
                 QStringLiteral("3 company items left to complete."));
        QCOMPARE(BusinessSummaryCard::remainingLine(0),
                 QStringLiteral("Receipts, reports, and documents have the right business "
                                "identity."));
    }

    // Fields go as JSON with their nulls; a picked logo follows alone; a logo failure keeps
    // the saved fields and the pick.
    void profileSave_data()
    {
        QTest::addColumn<bool>("withLogo");
        QTest::addColumn<bool>("logoFails");
        // A refused logo needs a logo, so the fourth combination of the two flags has no row:
        // without a picked image the failing branch of the route is never reached.
        QTest::newRow("fields only") << false << false;
        QTest::newRow("with logo") << true << false;
        QTest::newRow("logo refused") << true << true;
    }
    // Calls company_profile::save directly on a loaded page and looks at both ends: the requests
    // that reached the server and the profile values left on the page.
    void profileSave()
    {
        QFETCH(bool, withLogo);
        QFETCH(bool, logoFails);
        // The fields and the logo go to the same address, so the handler tells them apart by the
        // multipart parts: a JSON body has none, an upload has. The first branch answers with the
        // stored record overlaid with the fields that were sent.
        m_server.on("PATCH", "businesses/7/", [logoFails](const FakeRequest &r) {
            if (r.parts.isEmpty()) {
                QJsonObject row = fullBusiness();
                const QJsonObject sent = QJsonDocument::fromJson(r.body).object();
                for (auto it = sent.begin(); it != sent.end(); ++it)
                    row.insert(it.key(), it.value());
                return FakeReply::json(200, row);
            }
            if (logoFails)
                return FakeReply::json(400, QJsonObject{{"logo", QJsonArray{"Bad image."}}});
            QJsonObject row = fullBusiness();
            // fullBusiness() carries a second phone. The answer to the upload has to repeat that
            // it was cleared, or the last record returned would contradict the empty phone checked
            // after the save.
            row.insert("phone2", QJsonValue());
            row.insert("logo", "/media/new.png");
            return FakeReply::json(200, row);
        });
        auto *page = open(1);
        QVERIFY(page->findChild<QWidget *>("businessSummaryCard"));
        // Blanks alone must be sent as null and must come back as an empty field, not as three
        // spaces.
        page->profile().phone2 = QStringLiteral("   ");
        if (withLogo) {
            page->profile().logoBytes = pngBytes();
            // With bytes but no file name the upload has to name itself; the expected name further
            // down is "business-logo.jpg", whatever format the bytes have.
            page->profile().logoFileName.reset();
        }
        waitForTask(company_profile::save(page, {}));
        const auto patches = m_server.requestsTo("PATCH", "businesses/7/");
        // The fields always go first, so patches.first() is the JSON request and patches.at(1),
        // when there is one, is the upload.
        QCOMPARE(patches.size(), withLogo ? 2 : 1);
        const QJsonObject sent = QJsonDocument::fromJson(patches.first().body).object();
        // The key must be present with a null value. A key left out would read as undefined, which
        // is not null, and would not tell the server to clear the phone.
        QVERIFY(sent.contains("phone2") && sent.value("phone2").isNull());
        QCOMPARE(sent.value("name").toString(), QStringLiteral("Hodan Stores"));
        QVERIFY(page->profile().phone2.isEmpty());
        if (withLogo) {
            const FakeRequest &upload = patches.at(1);
            // The upload carries nothing but the logo, so a refused image cannot take the already
            // saved fields down with it.
            QCOMPARE(upload.parts.size(), 1);
            QCOMPARE(upload.parts.first().name, QStringLiteral("logo"));
            QCOMPARE(upload.parts.first().fileName, QStringLiteral("business-logo.jpg"));
        }
        if (logoFails) {
            // The message has to say both things: that the fields are stored and why the logo is
            // not. The server's reason appears as key and list, "logo: [Bad image.]". The picked
            // bytes stay, so another save can send them again.
            QVERIFY2(toastText().startsWith("Business information saved, but the logo"),
                     qPrintable(toastText()));
            QVERIFY(toastText().contains("logo: [Bad image.]"));
            QVERIFY(!page->profile().logoBytes.isEmpty());
        } else {
            QCOMPARE(toastText(), QStringLiteral("Business information saved."));
            QVERIFY(page->profile().logoBytes.isEmpty());
        }
        QVERIFY(!page->isSaving());
    }

    // "Save Changes" low in the profile dialog: the dialog keeps its place and says it saved,
    // over itself.
    void profileDialogSaveKeepsThePlace()
    {
        m_server.on("PATCH", "businesses/7/", [](const FakeRequest &r) {
            QJsonObject row = fullBusiness();
            const QJsonObject sent = QJsonDocument::fromJson(r.body).object();
            for (auto it = sent.begin(); it != sent.end(); ++it)
                row.insert(it.key(), it.value());
            return FakeReply::json(200, row);
        });
        auto *page = open(1);
        // The low window forces the form to scroll. More than 100 px of range is required below,
        // so that a jump back to the top would be clearly visible in the scroll position.
        page->resize(1280, 560);
        click(findByName(page, "editProfile"));
        QDialog *dialog = nullptr;
        // The dialog may appear after the click has returned, so the lookup is repeated until it
        // succeeds. The inner parentheses turn the assignment into the value that is tested.
        QTRY_VERIFY((dialog = page->findChild<QDialog *>(QStringLiteral("companyProfileDialog"))));
        QTRY_VERIFY(dialog->isVisible());
        auto *scroll = findByName<QScrollArea>(dialog, "companyProfileScroll");
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 100);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const int place = scroll->verticalScrollBar()->value();
        // More than one widget can carry this name, so the test takes one that is visible. The
        // QVERIFY after the loop catches the case that none is.
        QWidget *save = nullptr;
        for (QWidget *w : dialog->findChildren<QWidget *>(QStringLiteral("profileSave")))
            if (w->isVisible()) save = w;
        QVERIFY(save);
        click(save);
        QTRY_COMPARE(toastText(), QStringLiteral("Business information saved."));
        QTRY_VERIFY(!page->isSaving());
        // Gives updates that follow the end of the save time to run before the position is read.
        // Without the pause, a late rebuild that moves the form could go unnoticed.
        QTest::qWait(100);
        QVERIFY(dialog->isVisible());
        QCOMPARE(scroll->verticalScrollBar()->value(), place);
        QWidget *toast = TilloraToasts::activeToast();
        QVERIFY(toast && toast->isVisible());
        // The toast has to live in the dialog's own window. One that belonged to the page would
        // lie beneath the dialog.
        QCOMPARE(toast->window(), dialog->window());
        saveScreenshot(dialog, QStringLiteral("settings_profile_dialog_saved"));
        dialog->reject();
    }

    // When the fields are refused, the server's "detail" text becomes the toast and the typed name
    // stays in the profile, so the user can correct it instead of typing it again.
    void profileSaveFailureKeepsEdits()
    {
        m_server.on("PATCH", "businesses/7/",
                    FakeReply::json(400, QJsonObject{{"detail", "Name is taken."}}));
        auto *page = open(1);
        page->profile().name = QStringLiteral("Typed name");
        waitForTask(company_profile::save(page, {}));
        QCOMPARE(toastText(), QStringLiteral("Name is taken."));
        QCOMPARE(page->profile().name, QStringLiteral("Typed name"));
    }

    void logoTile_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("status");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "No image selected";
        QTest::newRow("saved") << "http://x/logo.png"
                               << ""
                               << "Current image is set";
        // A picked file takes precedence over the stored image, and its name is shown trimmed: "
        // logo.png " becomes "logo.png".
        QTest::newRow("picked") << "http://x/logo.png"
                                << " logo.png "
                                << "logo.png";
    }
    // The table uses plain strings, so an empty one is turned into std::nullopt here. That makes
    // the "nothing" row pass two absent values and not two empty texts.
    void logoTile()
    {
        QFETCH(QString, url);
        QFETCH(QString, fileName);
        QFETCH(QString, status);
        QCOMPARE(ImageUploadTile::statusLine(
                     url.isEmpty() ? std::nullopt : std::optional<QString>(url),
                     fileName.isEmpty() ? std::nullopt : std::optional<QString>(fileName)),
                 status);
    }

    // With no image, the tile's 64 px circle is drawn: its outline at the edge, its tinted
    // inside around the placeholder, the corners outside it left bare.
    void logoTileDrawsItsCircle()
    {
        // No image address, bytes or file name are given, which leaves the placeholder as the
        // tile's content. The tile lives on the stack and is destroyed when the test ends.
        ImageUploadTile tile(QStringLiteral("Business Logo"), std::nullopt, QByteArray(),
                             std::nullopt, QStringLiteral("business"), [] {}, {});
        tile.resize(420, 100);
        tile.show();
        auto *circle = findByName<QWidget>(&tile, "imageUploadCircle");
        QVERIFY(circle);
        QCOMPARE(circle->size(), QSize(64, 64));
        // The circle has its centre at (32, 32) and a radius of 32. The point (2, 2) is about 42
        // px from the centre and so outside, (32, 0) lies on the outline, and (32, 8) is 24 px
        // away, inside but clear of the placeholder in the middle.
        const QImage drawn = tile.grab().toImage();
        const QPoint at = circle->mapTo(&tile, QPoint(0, 0));
        const QColor corner = drawn.pixelColor(at + QPoint(2, 2));
        const QColor edge = drawn.pixelColor(at + QPoint(32, 0));
        const QColor inside = drawn.pixelColor(at + QPoint(32, 8));
        QVERIFY2(edge != corner, qPrintable(edge.name() + corner.name()));
        QVERIFY2(inside != corner, qPrintable(inside.name() + corner.name()));
        saveScreenshot(&tile, QStringLiteral("settings_logo_tile"));
    }

    // The business record keeps three languages: the form offers those, and a profile holding
    // another shows it as what a save keeps, never turned into English unannounced.
    void profileOffersTheKeptLanguages_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("kept") << "arabic" << QStringList{"Somali", "Arabic", "English"};
        // A language that is not kept adds a fourth entry to the three, with the label stating
        // what a save will make of it.
        QTest::newRow("another") << "french"
                                 << QStringList{"Somali", "Arabic", "English",
                                                "French (saved as English)"};
    }
    void profileOffersTheKeptLanguages()
    {
        QFETCH(QString, held);
        QFETCH(QStringList, offered);
        auto *page = open(1);
        // The language is set before the dialog is built, because the combo box is read straight
        // after show() without waiting for an update.
        page->profile().language = held;
        auto *dialog = new CompanyProfileDialog(page);
        dialog->show();
        auto *combo = findByName<QComboBox>(dialog, "profileLanguage");
        QStringList labels;
        for (int i = 0; i < combo->count(); ++i)
            labels << combo->itemText(i);
        QCOMPARE(labels, offered);
        // The selected entry still carries the language that is held, here "french". The change to
        // English belongs to the save body, as profileValues checks, not to opening the dialog.
        QCOMPARE(combo->currentData().toString(), held);
        delete dialog;
    }

    // The dialog: picking shows the file and the clear button; clearing goes back.
    void profileDialogPickAndClear()
    {
        auto *page = open(1);
        // The picker hands over bytes and a name in place of the system's file dialog. The three
        // possible results are all used in this test: a file, std::nullopt for a cancelled pick,
        // and a name with empty bytes for a file that could not be read.
        settings_ui::setFilePickerForTests([](const QString &) {
            return std::optional<settings_ui::PickedFile>({pngBytes(), "logo.png"});
        });
        auto *dialog = new CompanyProfileDialog(page);
        dialog->show();
        // The saved logo alone gives no clear button; the button belongs to a fresh pick and
        // disappears again when that pick is cleared.
        QVERIFY(!dialog->findChild<QWidget *>("imageUploadClear"));
        QCOMPARE(widgetText(findByName(dialog, "imageUploadStatus")),
                 QStringLiteral("Current image is set"));
        click(findByName(dialog, "imageUploadChoose"));
        QTRY_VERIFY(dialog->findChild<QWidget *>("imageUploadClear"));
        QTRY_COMPARE(widgetText(findByName(dialog, "imageUploadStatus")),
                     QStringLiteral("logo.png"));
        saveScreenshot(dialog, QStringLiteral("settings_profile_dialog_light"));
        // A cancelled pick keeps the picked logo and says nothing.
        settings_ui::setFilePickerForTests([](const QString &) { return std::nullopt; });
        click(findByName(dialog, "imageUploadChoose"));
        // A cancelled pick changes nothing that could be waited for, so the pending events are
        // processed once and the old state is then checked.
        QCoreApplication::processEvents();
        QCOMPARE(toastText(), QString());
        QCOMPARE(page->profile().logoFileName, QStringLiteral("logo.png"));
        QVERIFY(dialog->findChild<QWidget *>("imageUploadClear"));
        // Clearing drops the picked bytes and leaves the stored logo alone, so the tile falls back
        // to the image the record already has.
        click(findByName(dialog, "imageUploadClear"));
        QTRY_VERIFY(!dialog->findChild<QWidget *>("imageUploadClear"));
        QVERIFY(page->profile().logoBytes.isEmpty());
        settings_ui::setFilePickerForTests([](const QString &) {
            return std::optional<settings_ui::PickedFile>({QByteArray(), "broken.png"});
        });
        click(findByName(dialog, "imageUploadChoose"));
        QTRY_COMPARE(toastText(), QStringLiteral("Image file could not be read."));
        delete dialog;
    }

    // ---- Backup and restore ----------------------------------------------------------

    void backupFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Hodan Stores"
                               << "Hodan Stores 2026-03-04 05-06-07.mirvanto";
        // Each run of unsafe characters and blanks becomes one space: the slash, then the colon
        // with its blank and quote, then the quote up to the bar, then the tab. That leaves "A B C
        // D E".
        QTest::newRow("unsafe runs") << "A/B: \"C\"*?<>|D\tE"
                                     << "A B C D E 2026-03-04 05-06-07.mirvanto";
        // When nothing usable remains, the name falls back to "Business", the same as for an empty
        // name in the next row.
        QTest::newRow("only unsafe") << "//::**"
                                     << "Business 2026-03-04 05-06-07.mirvanto";
        QTest::newRow("empty") << ""
                               << "Business 2026-03-04 05-06-07.mirvanto";
        // The name part is cut to 48 characters: the text up to and including the blank after
        // "Theta" has 46, so two letters of "Iota" are kept. The date and the extension come on
        // top of that limit.
        QTest::newRow("60 characters")
            << QString("Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa La")
            << "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Io 2026-03-04 05-06-07.mirvanto";
        // The 48th character is the blank after the 47 letters. It is trimmed after the cut,
        // otherwise two spaces would stand before the date.
        QTest::newRow("cut before a blank")
            << QString(47, 'x') + QStringLiteral(" yyyyyyyyyyyy")
            << QString(47, 'x') + QStringLiteral(" 2026-03-04 05-06-07.mirvanto");
    }
    // The moment is passed in, so the result does not depend on the clock. The single digits in it
    // also check the padding: 5:06:07 becomes "05-06-07".
    void backupFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(backup_rules::fileName(name, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))), file);
    }

    void download_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("toast");
        QTest::newRow("saved") << 200 << QByteArray("ENCRYPTED") << "Backup saved: ";
        // A successful status with an empty body counts as a failure: no file may be written for
        // it, and the message says that none could be created.
        QTest::newRow("empty") << 200 << QByteArray() << "Backup file could not be created.";
        QTest::newRow("refused") << 403 << QByteArray(R"({"detail":"Owner only."})")
                                 << "Owner only.";
    }
    void download()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, toast);
        // A successful answer delivers raw bytes and the refused one JSON, so that the server's
        // "detail" text can be read from it.
        m_server.on("GET", "accounts/backup/export/",
                    status == 200 ? FakeReply::bytes(status, bytes)
                                  : FakeReply::json(status, bytes));
        auto *page = open(7);
        // The file takes the name as currently typed, not the stored one. The colon is unsafe, so
        // "Typed: Name" turns into "Typed Name" in the file name below.
        page->profile().name = QStringLiteral("Typed: Name");
        auto *backup = page->backupSection();
        QVERIFY(backup);
        waitForTask(backup->download());
        // Only the beginning is compared, because the full path of the written file follows
        // "Backup saved: ".
        QVERIFY2(toastText().startsWith(toast), qPrintable(toastText()));
        QVERIFY(!backup->isDownloading());
        const auto request = m_server.requestsTo("GET", "accounts/backup/export/").value(0);
        QVERIFY(request.header("Accept").startsWith("application/vnd.mirvanto.backup"));
        const QStringList files = QDir(m_folders->filePath("Downloads")).entryList(QDir::Files);
        if (status == 200 && !bytes.isEmpty()) {
            QCOMPARE(files.size(), 1);
            // The real clock is used here, so the check stops after the first two digits of the
            // year.
            QVERIFY2(files.first().startsWith("Typed Name 20"), qPrintable(files.first()));
            QVERIFY(files.first().endsWith(".mirvanto"));
        } else {
            QVERIFY(files.isEmpty());
        }
    }

    // Changing tab fades the old tab's picture out over the new one; the owner password has
    // its lock and is masked with bullets.
    void backupTabsCrossFadeAndPasswordField()
    {
        auto *page = open(7);
        auto *backup = page->backupSection();
        // The fade starts from a picture of the old tab, so the section has to be on screen before
        // the tab is changed.
        QTRY_VERIFY(backup->isVisible());
        QVERIFY(!backup->isCrossFading());
        backup->setTab(1);
        // The fade and the new tab must both be there as soon as setTab() returns: the ghost
        // already holds a picture, and the password field already exists beneath it.
        QVERIFY(backup->isCrossFading());
        auto *ghost = findByName<QLabel>(backup, "backupTabGhost");
        QVERIFY(!ghost->pixmap().isNull());
        QVERIFY(backup->findChild<QLineEdit *>("ownerPassword"));
        // Twenty times the fade's own length leaves room for a slow machine and still follows
        // kTabFadeMs when that value changes.
        QTRY_VERIFY_WITH_TIMEOUT(!backup->isCrossFading(), BackupRestoreSection::kTabFadeMs * 20);
        auto *password = findByName<QLineEdit>(backup, "ownerPassword");
        // The lock is an action placed in the line edit, not a separate widget, so it is looked up
        // by object name among the field's actions.
        const QList<QAction *> actions = password->actions();
        QVERIFY(std::any_of(actions.begin(), actions.end(), [](const QAction *a) {
            return a->objectName() == QLatin1String("ownerPasswordLock") && !a->icon().isNull();
        }));
        // Asks the field's own style for the mask character, the same way QLineEdit does when it
        // paints. 0x2022 is the code point of the bullet.
        QCOMPARE(
            password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
            0x2022);
        backup->setTab(0);
        QVERIFY(backup->isCrossFading());
        QVERIFY(backup->findChild<QWidget *>("downloadBackup"));
    }

    // A long backup file name is cut inside its pill: the restore tab still fits a 420 px
    // window.
    void longBackupNameFitsANarrowWindow()
    {
        auto *page = open(7, 420);
        auto *backup = page->backupSection();
        backup->setTab(1);
        // A run of 110 letters without a blank cannot be wrapped, so it would push the layout
        // wider than 420 px if the label asked for its full width.
        const QString longName = QStringLiteral("shop ") + QString(110, QLatin1Char('x')) +
                                 QStringLiteral(" 2026-03-04 05-06-07.mirvanto");
        settings_ui::setFilePickerForTests([longName](const QString &) {
            return std::optional<settings_ui::PickedFile>({"BYTES", longName});
        });
        waitForTask(backup->pickFile());
        // The section keeps the whole name; the shortening happens in the label alone. The text
        // that is sent or compared must therefore come from pickedName().
        QCOMPARE(backup->pickedName(), longName);
        QWidget *pill = findByName(backup, "backupFilePill");
        QTRY_VERIFY(pill->isVisible() && pill->width() > 0);
        QVERIFY2(pill->width() <= backup->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(pill->width()).arg(backup->width())));
        QVERIFY(backup->width() <= page->width());
        // The name shown fits the label and ends in an ellipsis; the whole name is its tip.
        auto *name = findByName<QLabel>(pill, "backupFileName");
        // Measures the shown text with the label's own font. It is retried, because the text is
        // fitted again once the layout has given the label its final width.
        QTRY_VERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->width());
        QVERIFY(name->text().endsWith(QChar(0x2026)));
        QCOMPARE(name->toolTip(), longName);
        saveScreenshot(page, QStringLiteral("settings_backup_long_name_420"));
    }

    // The checks in order, the confirmation, the parts sent, and what stays after a failure.
    void restore()
    {
        // Counts the restore requests that reach the server. The first gets a refusal and later
        // ones succeed, so a single route serves both halves of the test, and a count of 0 proves
        // that Cancel sent nothing.
        int answers = 0;
        m_server.on("POST", "accounts/backup/restore/", [&answers](const FakeRequest &) {
            ++answers;
            if (answers == 1)
                return FakeReply::json(400, QJsonObject{{"detail", "Wrong password."}});
            // The restored counts mix a number with a number as text: 12 + 40 gives the 52 in the
            // summary below. The skipped count "x" is not a number and adds 0, so the summary
            // names no skipped records.
            return FakeReply::json(
                200, QJsonObject{{"restored_counts", QJsonObject{{"a", 12}, {"b", "40"}}},
                                 {"skipped_counts", QJsonObject{{"c", "x"}}}});
        });
        auto *page = open(7);
        auto *backup = page->backupSection();
        backup->setTab(1);
        // Neither a file nor a password is given yet. The message about the file shows that the
        // file is checked first.
        waitForTask(backup->restore());
        QCOMPARE(toastText(), QStringLiteral("Choose a backup file first."));
        settings_ui::setFilePickerForTests([](const QString &filter) {
            // The picker gives the file only when the filter offers the backup extension. With a
            // wrong filter it acts like a cancelled pick, and the check of pickedName() fails.
            if (!filter.contains("*.mirvanto")) return std::optional<settings_ui::PickedFile>();
            return std::optional<settings_ui::PickedFile>({"BYTES", "shop.mirvanto"});
        });
        waitForTask(backup->pickFile());
        QCOMPARE(backup->pickedName(), QStringLiteral("shop.mirvanto"));
        // A cancelled pick keeps the file and says nothing; an unreadable one says so.
        settings_ui::setFilePickerForTests([](const QString &) { return std::nullopt; });
        waitForTask(backup->pickFile());
        QCOMPARE(backup->pickedName(), QStringLiteral("shop.mirvanto"));
        // An earlier toast may still be up, so the test rules out the one wrong message instead of
        // expecting no toast.
        QVERIFY(toastText() != QStringLiteral("Backup file could not be read."));
        settings_ui::setFilePickerForTests([](const QString &) {
            return std::optional<settings_ui::PickedFile>({QByteArray(), "torn.mirvanto"});
        });
        waitForTask(backup->pickFile());
        QCOMPARE(toastText(), QStringLiteral("Backup file could not be read."));
        QCOMPARE(backup->pickedName(), QStringLiteral("shop.mirvanto"));
        auto *password = findByName<QLineEdit>(backup, "ownerPassword");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        password->setText(QStringLiteral("   "));
        waitForTask(backup->restore());
        QCOMPARE(toastText(), QStringLiteral("Enter the business owner password."));
        // The field is looked up again after the refused restore, since the tab's widgets may have
        // been rebuilt and the old pointer would then be stale.
        password = findByName<QLineEdit>(backup, "ownerPassword");
        // The blanks around the password belong to it. Blanks alone are refused above, but a real
        // password has to reach the server untrimmed, as the sent parts show further down.
        password->setText(QStringLiteral(" secret "));
        // Cancel sends nothing and starts no progress.
        {
            DialogResponder::Scope answer([](QDialog *d) { d->reject(); });
            waitForTask(backup->restore());
        }
        QCOMPARE(answers, 0);
        QVERIFY(!backup->progress().value);
        // A failure keeps the file and the password, and hides the progress.
        DialogResponder::set([](QDialog *d) { click(findByName(d, "confirmButton")); });
        // The responder set above confirms every dialog until it is cleared, so it serves this
        // failing restore and the successful one that follows.
        waitForTask(backup->restore());
        QCOMPARE(answers, 1);
        QCOMPARE(toastText(), QStringLiteral("Wrong password."));
        QCOMPARE(backup->password(), QStringLiteral(" secret "));
        QCOMPARE(backup->pickedName(), QStringLiteral("shop.mirvanto"));
        QVERIFY(!backup->progress().value);
        const FakeRequest sent = m_server.requestsTo("POST", "accounts/backup/restore/").first();
        // Three parts are expected: the file and the same password under two names,
        // "owner_password" and "password".
        QCOMPARE(sent.parts.size(), 3);
        QCOMPARE(sent.part("file")->fileName, QStringLiteral("shop.mirvanto"));
        QCOMPARE(sent.part("file")->data, QByteArray("BYTES"));
        QCOMPARE(sent.part("owner_password")->text(), QStringLiteral(" secret "));
        QCOMPARE(sent.part("password")->text(), QStringLiteral(" secret "));
        // Success: complete, the summary, the password cleared, the page reloaded.
        m_server.clearRequests();
        // The requests were cleared just before, so the "businesses/" request found below must
        // come from the reload after the success and not from opening the page.
        waitForTask(backup->restore());
        DialogResponder::clear();
        QCOMPARE(toastText(), QStringLiteral("Backup restored."));
        QCOMPARE(backup->progress().value, std::optional<double>(1.0));
        QCOMPARE(backup->progress().label, QStringLiteral("Restore complete."));
        QVERIFY(backup->password().isEmpty());
        QTRY_VERIFY(!m_server.requestsTo("GET", "businesses/").isEmpty());
        QTRY_VERIFY(!page->isLoading());
        // The reload may rebuild the page's widgets. The summary and the 100 percent have to be
        // there once it is over, which shows that the section keeps its result across it.
        QTRY_VERIFY(page->findChild<QWidget *>("restoreSummaryLine"));
        QCOMPARE(widgetText(findByName(page, "restoreSummaryText")),
                 QStringLiteral("52 records restored."));
        QCOMPARE(widgetText(findByName(page, "restoreProgressPercent")), QStringLiteral("100%"));
        page->resize(600, 900);
        QTest::qWait(50);
        saveScreenshot(page, QStringLiteral("settings_backup_restore_narrow_light"));
    }

    // The estimate: ticks creep and slow down, uploads lift it within the first quarter.
    // The upload's bytes drive the progress line while the file goes out: the line reaches the
    // upload's quarter and says the backup is uploaded before the server answers. A report that
    // comes after a failed restore brings no line back.
    void restoreReportsTheUpload()
    {
        FakeReply slow =
            FakeReply::json(200, QJsonObject{{"restored_counts", QJsonObject{{"a", 3}}}});
        // Holds the answer back for 1.5 seconds. That opens a stretch in which all bytes are out
        // and no result is in, the state this test wants to see.
        slow.delayMs = 1500;
        m_server.on("POST", "accounts/backup/restore/", slow);
        auto *page = open(7);
        auto *backup = page->backupSection();
        backup->setTab(1);
        // Two mebibytes give the upload a body whose sending can be reported.
        const QByteArray file(2 * 1024 * 1024, 'b');
        settings_ui::setFilePickerForTests([file](const QString &) {
            return std::optional<settings_ui::PickedFile>({file, "big.mirvanto"});
        });
        waitForTask(backup->pickFile());
        findByName<QLineEdit>(backup, "ownerPassword")->setText(QStringLiteral("secret"));
        DialogResponder::set([](QDialog *d) { click(findByName(d, "confirmButton")); });
        // The task is kept and not awaited here, so the test can look at the progress while the
        // restore is running. It is awaited further down, before the route is replaced.
        QCoro::Task<> restoring = backup->restore();
        QTRY_COMPARE(backup->progress().label,
                     QStringLiteral("Backup uploaded. Restoring data..."));
        QVERIFY(backup->isRestoring());
        // The upload lifts the value to 0.25, and ticks may already have moved it on, so the check
        // is a lower bound and not an equality.
        QVERIFY(*backup->progress().value >= 0.25);
        QTRY_VERIFY(page->findChild<QWidget *>("restoreProgressLine"));
        QCOMPARE(widgetText(findByName(page, "restoreProgressLabel")),
                 QStringLiteral("Backup uploaded. Restoring data..."));
        saveScreenshot(page, QStringLiteral("settings_restore_uploaded"));
        waitForTask(std::move(restoring));
        QCOMPARE(backup->progress().label, QStringLiteral("Restore complete."));

        m_server.on("POST", "accounts/backup/restore/",
                    FakeReply::json(400, QJsonObject{{"detail", "Wrong password."}}));
        // The reload that follows a success has to end first, or it could replace the field while
        // the test types into it. The password is typed again because a success clears it.
        QTRY_VERIFY(!page->isLoading());
        findByName<QLineEdit>(backup, "ownerPassword")->setText(QStringLiteral("secret"));
        waitForTask(backup->restore());
        QCOMPARE(toastText(), QStringLiteral("Wrong password."));
        QVERIFY(!backup->progress().value);
        // 10 of 10 would normally read as fully uploaded. After the failure there is no running
        // restore that the report could belong to, so the progress must stay without a value.
        backup->uploadProgress(10, 10);
        QVERIFY(!backup->progress().value);
    }

    void restoreProgress_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("start") << "" << 0.02 << "Preparing restore...";
        // One tick adds 0.012 to the starting value 0.02.
        QTest::newRow("one tick") << "t" << 0.032 << "Preparing restore...";
        // The upload fills the span from 0.02 to 0.25, which is 0.23 wide. Half of the bytes give
        // 0.02 + 0.5 * 0.23 = 0.135.
        QTest::newRow("half uploaded") << "u50" << 0.135 << "Uploading backup...";
        QTest::newRow("all uploaded") << "u100" << 0.25 << "Backup uploaded. Restoring data...";
        // A later report of 10 percent would compute 0.02 + 0.1 * 0.23 = 0.043. The value stays at
        // 0.25, while the label does follow the report and returns to uploading.
        QTest::newRow("upload never lowers") << "u100,u10" << 0.25 << "Uploading backup...";
        // The tick goes on from where the upload ended, 0.25 + 0.012, and changes the label as the
        // value passes the quarter.
        QTest::newRow("tick past a quarter")
            << "u100,t" << 0.262 << "Restoring data... keep this page open.";
        // 400 ticks are more than enough to reach the ceiling. Ticks are an estimate and must not
        // claim completion; the value 1.0 comes with the success, as restore() checks.
        QTest::newRow("ticks stop at 96")
            << "T400" << 0.96 << "Restoring data... keep this page open.";
        // A total of zero cannot be turned into a fraction, so the report must change neither the
        // value nor the label.
        QTest::newRow("zero total ignored") << "u0/0" << 0.02 << "Preparing restore...";
    }
    // The events are a small comma-separated script: "t" is one tick, "T400" is 400 ticks, and
    // "u50" reports 50 of 100 bytes. An empty script leaves the state right after start().
    void restoreProgress()
    {
        QFETCH(QString, events);
        QFETCH(double, value);
        QFETCH(QString, label);
        RestoreProgress p;
        p.start();
        for (const QString &e : events.split(',', Qt::SkipEmptyParts)) {
            if (e == "t") p.tick();
            if (e.startsWith("T"))
                for (int i = 0; i < e.mid(1).toInt(); ++i)
                    p.tick();
            // This has to be tested before the general "u" branch, which would also match it and
            // report 0 of 100 instead of a zero total.
            if (e == "u0/0")
                p.upload(0, 0);
            else if (e.startsWith("u"))
                p.upload(e.mid(1).toInt(), 100);
        }
        QVERIFY(p.value);
        // The values are sums of decimal fractions that a double cannot hold exactly, hence a
        // tolerance and not an equality.
        QVERIFY2(qAbs(*p.value - value) < 1e-9, qPrintable(QString::number(*p.value)));
        QCOMPARE(p.label, label);
    }

    void restoreIndicators_data()
    {
        QTest::addColumn<QJsonObject>("result");
        QTest::addColumn<QString>("summary");
        QTest::newRow("number and text")
            << QJsonObject{{"restored_counts", QJsonObject{{"a", 12}, {"b", "40"}}}}
            << "52 records restored.";
        // The text "4.5" is not a whole number and the array is no number at all, so both add 0
        // and only the 2 remains. Skipped counts that are not an object add up to 0 as well.
        QTest::newRow("junk counts 0")
            << QJsonObject{{"restored_counts",
                            QJsonObject{{"a", "4.5"}, {"b", QJsonArray{1}}, {"c", 2}}},
                           {"skipped_counts", QJsonArray{3}}}
            << "2 records restored.";
        // The skipped part is added to the sentence only when its sum is above zero; the rows
        // before this one end after "restored".
        QTest::newRow("skipped") << QJsonObject{{"restored_counts", QJsonObject{{"a", 52}}},
                                                {"skipped_counts", QJsonObject{{"b", 1}}}}
                                 << "52 records restored, 1 skipped.";
    }
    void restoreIndicators()
    {
        QFETCH(QJsonObject, result);
        QFETCH(QString, summary);
        QCOMPARE(backup_rules::summaryText(backup_rules::sumsOf(result)), summary);
        // Percentages are rounded and capped: 0.4 becomes 0, 99.5 becomes 100, 170 is held at 100,
        // and 12.5 goes up to 13.
        QCOMPARE(backup_rules::percentOf(0.004), 0);
        QCOMPARE(backup_rules::percentOf(0.995), 100);
        QCOMPARE(backup_rules::percentOf(1.7), 100);
        QCOMPARE(backup_rules::percentOf(0.125), 13);
    }

    // ---- Session shifts --------------------------------------------------------------

    void shiftReader_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("range");
        // An order sent as text is read as a number, and the seconds of "08:30:00" are dropped.
        // With no "is_active" key the shift counts as active.
        QTest::newRow("seconds ignored")
            << QJsonObject{{"order", "2"}, {"start_time", "08:30:00"}, {"end_time", "17:00"}} << 2
            << true << "08:30 - 17:00";
        // The fraction is cut off and not rounded, so 2.9 becomes 2. The one-digit hour is
        // accepted and shown with two digits.
        QTest::newRow("one-digit hour, fraction order")
            << QJsonObject{{"order", 2.9}, {"start_time", "8:30"}} << 2 << true
            << "Starts at 08:30";
        // A shift is inactive only when the flag is the boolean false. The text "false" here and
        // the number 0 in the next row both leave it active.
        QTest::newRow("text false is active")
            << QJsonObject{{"is_active", "false"}, {"end_time", "06:00"}} << 0 << true
            << "Ends at 06:00";
        QTest::newRow("number 0 is active")
            << QJsonObject{{"is_active", 0}} << 0 << true << "Time not set";
        // Hour 24 and minute 60 are out of range, so each time reads as not set instead of being
        // wrapped or clamped.
        QTest::newRow("boolean false")
            << QJsonObject{{"is_active", false}, {"start_time", "24:00"}, {"end_time", "08:60"}}
            << 0 << false << "Time not set";
        // An order that is not a number falls back to 0, and a time without its colon is refused.
        QTest::newRow("no separator")
            << QJsonObject{{"order", "x"}, {"start_time", "0830"}} << 0 << true << "Time not set";
        // An equal start and end is read as a full day and not as an empty shift, so the end lies
        // on the next day, just as for an end earlier than the start.
        QTest::newRow("same start and end")
            << QJsonObject{{"start_time", "22:00"}, {"end_time", "22:00"}} << 0 << true
            << "22:00 - 22:00 (next day)";
        QTest::newRow("overnight") << QJsonObject{{"start_time", "22:00"}, {"end_time", "06:00"}}
                                   << 0 << true << "22:00 - 06:00 (next day)";
    }
    void shiftReader()
    {
        QFETCH(QJsonObject, row);
        QFETCH(int, order);
        QFETCH(bool, active);
        QFETCH(QString, range);
        const SessionShift s = SessionShift::fromMap(row);
        QCOMPARE(s.order, order);
        QCOMPARE(s.active, active);
        QCOMPARE(shift_rules::timeRange(s.start, s.end), range);
    }

    void shiftRules()
    {
        // The bare number 5 is skipped, since it is not an object. The rest is sorted by order and
        // then by name, so "B" comes before "b" although it was sent after it.
        const QList<SessionShift> list =
            shift_rules::readList(QJsonArray{QJsonObject{{"id", 1}, {"name", "b"}, {"order", 1}},
                                             QJsonObject{{"id", 2}, {"name", "B"}, {"order", 1}}, 5,
                                             QJsonObject{{"id", 3}, {"name", "A"}, {"order", 0}}});
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).name, QStringLiteral("A"));
        QCOMPARE(list.at(1).name, QStringLiteral("B"));
        QCOMPARE(list.at(2).name, QStringLiteral("b"));
        // A list wrapped in an object is an error and must not pass for "no shifts", even when the
        // wrapped list is empty.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 shift_rules::readList(QJsonObject{{"results", QJsonArray{}}}));
        QCOMPARE(shift_rules::nextOrder({}), 0);
        // The orders 1, 5 and 3 give 6: the highest plus one, regardless of position or of how
        // many shifts there are.
        QList<SessionShift> orders(3);
        orders[0].order = 1;
        orders[1].order = 5;
        orders[2].order = 3;
        QCOMPARE(shift_rules::nextOrder(orders), 6);
        QCOMPARE(shift_rules::twelveHour(QTime(8, 0)), QStringLiteral("8:00 AM"));
        QCOMPARE(shift_rules::twelveHour(QTime(17, 30)), QStringLiteral("5:30 PM"));
        // Midnight and noon are the special cases, because hour 0 and hour 12 are both written as
        // 12: 0:05 is "12:05 AM" and 12:00 is "12:00 PM".
        QCOMPARE(shift_rules::twelveHour(QTime(0, 5)), QStringLiteral("12:05 AM"));
        QCOMPARE(shift_rules::twelveHour(QTime(12, 0)), QStringLiteral("12:00 PM"));
        // The draft holds name, start, end and the active flag, and the order is passed
        // separately. The name is trimmed, an absent start goes as null, and 6:05 is padded to
        // "06:05".
        const QJsonObject body =
            shift_rules::body({" Night ", std::nullopt, QTime(6, 5), false}, 4);
        QCOMPARE(body.value("name").toString(), QStringLiteral("Night"));
        QVERIFY(body.value("start_time").isNull());
        QCOMPARE(body.value("end_time").toString(), QStringLiteral("06:05"));
        QCOMPARE(body.value("order").toInt(), 4);
        QCOMPARE(body.value("is_active").toBool(), false);
    }

    // A new shift goes with the highest order plus one, then a quiet reload.
    void shiftCreate()
    {
        // Both routes share this list by reference: the POST appends to it, so the next GET
        // returns the new shift, as a real server would.
        QJsonArray rows{
            QJsonObject{{"id", 1}, {"name", "Morning"}, {"order", 1}},
            QJsonObject{{"id", 2}, {"name", "Late"}, {"order", 5}, {"is_active", false}},
            QJsonObject{{"id", 3}, {"name", "Noon"}, {"order", 3}}};
        m_server.on("GET", "shifts/",
                    [&rows](const FakeRequest &) { return FakeReply::json(200, rows); });
        m_server.on("POST", "shifts/", [&rows](const FakeRequest &r) {
            QJsonObject row = QJsonDocument::fromJson(r.body).object();
            row.insert("id", 4);
            rows.append(row);
            return FakeReply::json(201, row);
        });
        auto *section = shiftsSection();
        QCOMPARE(m_server.requestsTo("GET", "shifts/").first().queryValue("include_inactive"),
                 QStringLiteral("1"));
        QCOMPARE(section->shifts().size(), 3);
        // Two shifts carry no "is_active" key and count as active; the one with the boolean false
        // counts as inactive.
        QCOMPARE(findByName(section, "shiftsActive")->property("value").toInt(), 2);
        QCOMPARE(findByName(section, "shiftsInactive")->property("value").toInt(), 1);
        // The answer must be in place before openShiftForm() is awaited, because that call does
        // not finish until the form is closed. Dialogs of another type are left alone.
        DialogResponder::Scope answer([](QDialog *d) {
            auto *form = qobject_cast<ShiftFormDialog *>(d);
            if (!form) return;
            findByName<TilloraTextField>(form, "shiftName")->setText("  Evening ");
            form->setTimes(QTime(18, 0), QTime(23, 0));
            form->submit();
        });
        waitForTask(section->openShiftForm());
        const QJsonObject sent =
            QJsonDocument::fromJson(m_server.requestsTo("POST", "shifts/").first().body).object();
        QCOMPARE(sent.value("name").toString(), QStringLiteral("Evening"));
        // The highest order, 5, belongs to the inactive shift. It still counts, so the new shift
        // gets 6 and cannot collide when the old one is switched on again.
        QCOMPARE(sent.value("order").toInt(), 6);
        QCOMPARE(sent.value("start_time").toString(), QStringLiteral("18:00"));
        QCOMPARE(toastText(), QStringLiteral("Session shift created."));
        // The fourth shift is in the list the server returns after the POST, so this count shows
        // that the section has loaded the list again.
        QCOMPARE(section->shifts().size(), 4);
        QVERIFY(!section->isLoading());
        saveScreenshot(m_host.get(), QStringLiteral("settings_session_shifts_wide_light"));
    }

    // Switching sends the whole row with the new flag; its own toast; a failed quiet reload
    // keeps the list and shows the error.
    void shiftSwitch()
    {
        // The first GET fills the list; each later one fails, which makes the reload after the
        // switch the failing one.
        int gets = 0;
        m_server.on("GET", "shifts/", [&gets](const FakeRequest &) {
            ++gets;
            if (gets > 1) return FakeReply::json(500, QJsonObject{{"detail", "Down."}});
            return FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1},
                                                               {"name", "Morning"},
                                                               {"order", 4},
                                                               {"start_time", "08:00"},
                                                               {"end_time", "14:00"}}});
        });
        m_server.on("PATCH", "shifts/1/", FakeReply::json(200, QJsonObject{}));
        auto *section = shiftsSection(500);
        auto *toggle = findByName<TilloraSwitch>(section, "shiftSwitch");
        QVERIFY(toggle->isChecked());
        // The method is called directly and not through a click on the switch, so that the test
        // can wait for the task to end.
        waitForTask(section->toggleShift(section->shifts().first(), false));
        const QJsonObject sent =
            QJsonDocument::fromJson(m_server.requestsTo("PATCH", "shifts/1/").first().body)
                .object();
        // The default is true, so a body without the key would fail here instead of passing as
        // switched off.
        QCOMPARE(sent.value("is_active").toBool(true), false);
        QCOMPARE(sent.value("order").toInt(), 4);
        QCOMPARE(sent.value("start_time").toString(), QStringLiteral("08:00"));
        QCOMPARE(toastText(), QStringLiteral("Morning deactivated."));
        // The reload has failed at this point. The list keeps its one row next to the error, so a
        // passing server problem does not empty the screen, and the toast still reports the switch
        // itself.
        QCOMPARE(section->shifts().size(), 1);
        QVERIFY(section->error());
        QVERIFY(section->findChild<QWidget *>("shiftErrorPanel"));
    }

    // A create whose answer is lost is read back: the shift that reached the server counts as
    // created, once, and the form does not open again.
    void shiftLostCreateIsReadBack()
    {
        // The flag is shared by two route handlers, which stay registered after this function
        // returns, so they own it together. Being atomic, it can be set and read from different
        // threads.
        auto saved = std::make_shared<std::atomic<bool>>(false);
        m_server.on("GET", "shifts/", [saved](const FakeRequest &) {
            QJsonArray rows{QJsonObject{{"id", 1}, {"name", "Morning"}, {"order", 1}}};
            if (*saved)
                rows.append(QJsonObject{{"id", 4},
                                        {"name", "Evening"},
                                        {"order", 2},
                                        {"start_time", "18:00"},
                                        {"end_time", "23:00"}});
            return FakeReply::json(200, rows);
        });
        m_server.on("POST", "shifts/", [saved](const FakeRequest &) {
            *saved = true;
            // The shift counts as saved before the answer is due. With 1500 ms of delay against a
            // deadline of 400 ms, the client gives up on a request that did its work.
            return FakeReply::json(201, QJsonObject{{"id", 4}}).delayed(1500);
        });
        // The deadline is set before the client is reset and given its address again, so the
        // requests of this test run under the short limit.
        HttpClient::setDefaultDeadlineMs(400);
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        auto *section = shiftsSection();
        int opened = 0;
        DialogResponder::Scope answer([&opened](QDialog *d) {
            auto *form = qobject_cast<ShiftFormDialog *>(d);
            if (!form) return;
            // A second opening is the failure this test looks for. It is counted and closed, so
            // that the test ends with a wrong count instead of waiting for a dialog.
            if (++opened > 1) {
                form->reject();
                return;
            }
            findByName<TilloraTextField>(form, "shiftName")->setText("Evening");
            form->setTimes(QTime(18, 0), QTime(23, 0));
            form->submit();
        });
        waitForTask(section->openShiftForm(), 10000);
        // Restored before the checks, because a failing check leaves the function and the short
        // deadline would then apply to later tests.
        HttpClient::setDefaultDeadlineMs(HttpClient::kDefaultDeadlineMs);
        QCOMPARE(opened, 1);
        // Reading the list back has to replace sending again: a second POST could create the same
        // shift twice.
        QCOMPARE(m_server.requestsTo("POST", "shifts/").size(), 1);
        QCOMPARE(toastText(), QStringLiteral("Session shift created."));
        QCOMPARE(section->shifts().size(), 2);
    }

    // A refused save reopens the form with what was typed.
    void shiftSaveFailureReopens()
    {
        m_server.on("GET", "shifts/", FakeReply::json(200, QJsonArray{}));
        m_server.on("POST", "shifts/",
                    FakeReply::json(400, QJsonObject{{"name", QJsonArray{"Taken."}}}));
        auto *section = shiftsSection();
        QVERIFY(section->findChild<QWidget *>("shiftEmptyState"));
        int opened = 0;
        QString reopenedName;
        // The first opening types a name and submits it; the second records what the form shows
        // and cancels. Without that cancel the refused save would keep bringing the form back.
        DialogResponder::Scope answer([&](QDialog *d) {
            auto *form = qobject_cast<ShiftFormDialog *>(d);
            if (!form) return;
            ++opened;
            if (opened == 1) {
                findByName<TilloraTextField>(form, "shiftName")->setText("Night");
                form->submit();
            } else {
                reopenedName = findByName<TilloraTextField>(form, "shiftName")->text();
                form->reject();
            }
        });
        waitForTask(section->openShiftForm());
        QCOMPARE(opened, 2);
        QCOMPARE(reopenedName, QStringLiteral("Night"));
        QVERIFY(!section->isBusy());
        QCOMPARE(m_server.requestsTo("POST", "shifts/").size(), 1);
    }

    // The start and end times stand side by side once the form has 420 px for them (a window
    // of 500 px: 24 px insets and the card's 16 px sides), one under the other below that.
    void shiftTimesByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("420") << 420 << false;
        // 499 px less the two insets of 24 and the two sides of 16 leaves 419, one short of the
        // 420 that the form needs to put the times next to each other.
        QTest::newRow("499") << 499 << false;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("800") << 800 << true;
    }
    // Opens the form in a host of the given width and compares where the two time fields end up.
    // Both times are set first, so that the fields are measured with their content.
    void shiftTimesByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        m_host = std::make_unique<QWidget>();
        m_host->resize(width, 700);
        m_host->show();
        auto *form = new ShiftFormDialog(m_host.get(), std::nullopt);
        form->setTimes(QTime(8, 0), QTime(17, 0));
        form->show();
        QTest::qWait(50);
        QTRY_VERIFY(form->findChild<QWidget *>("shiftStart"));
        QWidget *start = findByName(form, "shiftStart");
        QWidget *end = findByName(form, "shiftEnd");
        QTRY_VERIFY(start->width() > 0);
        // Both corners are mapped to the form, since the fields may sit in different containers
        // and their own positions would not be comparable.
        const QPoint a = start->mapTo(form, QPoint());
        const QPoint b = end->mapTo(form, QPoint());
        if (sideBySide) {
            QCOMPARE(b.y(), a.y());
            QVERIFY(b.x() > a.x());
            // Two fields sharing 420 px get at most 210 each before the gap, so 200 checks that
            // neither is squeezed.
            QVERIFY(start->width() >= 200);
        } else {
            QVERIFY(b.y() > a.y());
            QCOMPARE(b.x(), a.x());
        }
        if (width == 420 || width == 800)
            saveScreenshot(form, QStringLiteral("settings_shift_times_%1").arg(width));
        delete form;
    }

    // Walks one form through its states in sequence: an inactive shift without times, then three
    // pairs of times, a cleared start, a cancelled picker and a blank name. Each step builds on
    // the state the step before it left.
    void shiftForm()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(900, 700);
        m_host->show();
        SessionShift inactive;
        inactive.id = 3;
        inactive.name = QStringLiteral("Night");
        inactive.active = false;
        auto *form = new ShiftFormDialog(m_host.get(), inactive);
        form->show();
        QCOMPARE(form->title(), QStringLiteral("Edit Session Shift"));
        QCOMPARE(widgetText(findByName(form, "shiftActiveSubtitle")),
                 QStringLiteral("The shift remains saved but cannot be selected."));
        QVERIFY(!form->findChild<QWidget *>("shiftNextDayNote"));
        // The note follows the rule of the range text: it shows when the end is not later than the
        // start, so for 22:00 to 06:00 and for 09:00 to 09:00, and goes away for 08:00 to 17:00.
        form->setTimes(QTime(22, 0), QTime(6, 0));
        QVERIFY(form->showsNextDayNote());
        QTRY_VERIFY(form->findChild<QWidget *>("shiftNextDayNote"));
        QCOMPARE(findByName<TilloraIconButton>(form, "clearStart")->toolTip(),
                 QStringLiteral("Clear Start time"));
        form->setTimes(QTime(9, 0), QTime(9, 0));
        QVERIFY(form->showsNextDayNote());
        form->setTimes(QTime(8, 0), QTime(17, 0));
        QVERIFY(!form->showsNextDayNote());
        QTest::qWait(50);
        saveScreenshot(form, QStringLiteral("settings_shift_form_light"));
        // Clearing removes the value and the clear button with it, since an empty field has
        // nothing to clear.
        click(findByName(form, "clearStart"));
        QTRY_VERIFY(!form->findChild<QWidget *>("clearStart"));
        QVERIFY(!form->startTime());
        // The picker proposes 08:00 for an empty start; cancelling keeps none.
        QTime proposed;
        {
            // Records the time the picker starts with and then cancels, so the proposal is seen
            // without being taken over.
            DialogResponder::Scope answer([&proposed](QDialog *d) {
                if (auto *t = qobject_cast<TilloraTimeDialog *>(d)) {
                    proposed = t->selectedTime();
                    d->reject();
                }
            });
            waitForTask(form->pickTime(true));
        }
        QCOMPARE(proposed, QTime(8, 0));
        QVERIFY(!form->startTime());
        // A name of blanks counts as empty: submit() is refused and the form stays open.
        findByName<TilloraTextField>(form, "shiftName")->setText("   ");
        form->submit();
        QVERIFY(form->isVisible());
        delete form;
        auto *fresh = new ShiftFormDialog(m_host.get(), std::nullopt);
        QCOMPARE(fresh->title(), QStringLiteral("New Session Shift"));
        // A new shift starts out active, unlike the edited one above, which brought its own flag.
        QVERIFY(fresh->draft().active);
        delete fresh;
    }

    // ---- Screens ---------------------------------------------------------------------

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        // The appearance is switched for more than this function, so the last line sets it back to
        // light.
        useAppearance(dark);
        m_server.on("GET", "shifts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "Morning"},
                                                                {"order", 1},
                                                                {"start_time", "08:00"},
                                                                {"end_time", "14:00"}},
                                                    QJsonObject{{"id", 2},
                                                                {"name", "Night"},
                                                                {"order", 2},
                                                                {"is_active", false},
                                                                {"start_time", "22:00"},
                                                                {"end_time", "06:00"}}}));
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        for (int width : {1280, 700}) {
            auto *page = open(1, width);
            QTRY_COMPARE(findByName(page, "businessSummaryCard")->property("wide").toBool(),
                         width == 1280);
            // The three sections are visited on the same page, so each picture is taken after a
            // change of section and not on a freshly opened page.
            for (int section : {1, 5, 7}) {
                page->selectSection(section);
                if (section == 5)
                    QTRY_VERIFY(page->shiftsSection() && !page->shiftsSection()->isLoading());
                // The wide page shows the download tab and the narrow one the restore tab, so both
                // tabs are pictured without doubling the number of screenshots.
                if (section == 7) page->backupSection()->setTab(width == 1280 ? 0 : 1);
                QTest::qWait(80);
                saveScreenshot(page, QStringLiteral("settings_%1_%2%3")
                                         .arg(settingsSections().at(section).key)
                                         .arg(width == 1280 ? "wide" : "narrow")
                                         .arg(suffix));
            }
            // Destroys this page before the next width opens its own; otherwise the two would
            // overlap while the new one is being built.
            m_page.reset();
        }
        auto *page = open(1, 700);
        auto *dialog = new CompanyProfileDialog(page);
        dialog->show();
        QTest::qWait(50);
        saveScreenshot(dialog, QStringLiteral("settings_profile_dialog_narrow") + suffix);
        delete dialog;
        m_host = std::make_unique<QWidget>();
        m_host->resize(700, 600);
        m_host->show();
        auto *form = new ShiftFormDialog(m_host.get(), std::nullopt);
        form->show();
        QTest::qWait(50);
        saveScreenshot(form, QStringLiteral("settings_shift_form_new") + suffix);
        delete form;
        useAppearance(false);
    }

    // ---- The demo backend ------------------------------------------------------------

    // The owner clears phone 2 and uploads a logo, downloads a backup and restores it, and
    // adds an "Evening" shift that a cashier then finds among the session shifts.
    void demoWalkthrough()
    {
        // Without the demo backend the walkthrough is skipped and not failed.
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        DemoBackendProcess backend;
        QString error;
        // The sign-in has to come before the page is opened, because everything the page loads
        // from here on must come from this backend and not from the fake server.
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        PreferencesStore::setInt(QStringLiteral("business_id"), 1);
        auto *page = open(1);
        QVERIFY(!page->loadError());
        QCOMPARE(page->profile().phone2, QStringLiteral("+252 63 421 0001"));
        page->profile().phone2.clear();
        page->profile().logoBytes = pngBytes();
        page->profile().logoFileName = QStringLiteral("logo.png");
        waitForTask(company_profile::save(page, {}));
        QCOMPARE(toastText(), QStringLiteral("Business information saved."));
        // Asks the server again instead of trusting the page, so this shows what was stored. The
        // server keeps the logo as a path, while the page's own value is a full address on that
        // server.
        const QJsonObject stored = waitForTask(SettingsApi::business());
        QVERIFY(stored.value("phone2").isNull());
        QVERIFY(stored.value("logo").toString().startsWith("/media/business/"));
        QVERIFY(page->profile().logoUrl.value_or(QString()).startsWith(backend.url()));
        // The full score is reached although the second phone is now empty, since that field is
        // not one of the eight scored items.
        QCOMPARE(page->profile().score(), 100);

        page->selectSection(7);
        auto *backup = page->backupSection();
        waitForTask(backup->download());
        QVERIFY2(toastText().startsWith("Backup saved: "), qPrintable(toastText()));
        // "Backup saved: " is 14 characters long, and the rest of the toast is the path of the
        // written file.
        const QString saved = toastText().mid(14);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("MIRVANTO-DEMO-BACKUP"));
        // The restore is fed with the very bytes that were just downloaded, under the name they
        // were saved with, which closes the circle between the two tabs.
        settings_ui::setFilePickerForTests([bytes, saved](const QString &) {
            return std::optional<settings_ui::PickedFile>({bytes, QFileInfo(saved).fileName()});
        });
        backup->setTab(1);
        waitForTask(backup->pickFile());
        findByName<QLineEdit>(backup, "ownerPassword")->setText(QStringLiteral("demo-owner"));
        {
            // The scope ends with the block, so the confirming answer is gone before the shift
            // form gets its own responder below.
            DialogResponder::Scope answer(
                [](QDialog *d) { click(findByName(d, "confirmButton")); });
            waitForTask(backup->restore());
        }
        QCOMPARE(toastText(), QStringLiteral("Backup restored."));
        QVERIFY(backup->result());
        QVERIFY(backup_rules::sumsOf(*backup->result()).restored >= 5);

        page->selectSection(5);
        auto *shifts = page->shiftsSection();
        QTRY_VERIFY(shifts && !shifts->isLoading());
        QCOMPARE(shifts->shifts().size(), 3);
        DialogResponder::Scope answer([](QDialog *d) {
            auto *form = qobject_cast<ShiftFormDialog *>(d);
            if (!form) return;
            findByName<TilloraTextField>(form, "shiftName")->setText("Evening");
            form->setTimes(QTime(18, 0), QTime(23, 0));
            form->submit();
        });
        waitForTask(shifts->openShiftForm());
        QCOMPARE(toastText(), QStringLiteral("Session shift created."));
        QCOMPARE(shifts->shifts().size(), 4);
        // Reads the shifts through the daily cash API and not the settings one. The new shift has
        // to be active there and have its start as the text "18:00".
        const QList<DailyCashShift> cashier = waitForTask(DailyCashApi::shifts(false));
        bool found = false;
        for (const DailyCashShift &s : cashier)
            found = found || (s.name == QStringLiteral("Evening") && s.isActive &&
                              s.startTime == std::optional<QString>("18:00"));
        QVERIFY(found);
    }

    // The company profile dialog and the shift form fit the window at 420, 800 and 1400 px in
    // both appearances.
    void dialogsFit_data() { addFitRows(FitRows::widthsInOne); }
    // checkFitsAtEveryWidth() returns its verdict, and the test acts on it: a failed check inside
    // a helper leaves that helper, not this function, so the remaining steps have to be skipped by
    // hand.
    void dialogsFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        auto *page = open(1, 1400);
        auto *profile = new CompanyProfileDialog(page);
        profile->show();
        bool fits =
            checkFitsAtEveryWidth(profile, QStringLiteral("settings_profile_dialog"), 860, dark);
        // A window with room for the whole form shows it whole.
        if (fits) {
            // The fit check alone would accept a form that scrolls, so the remaining scroll range
            // is checked as well and has to be 0.
            fits = scrollRangeLeft(profile, QStringLiteral("companyProfileScroll")) == 0;
            QVERIFY2(fits, "the profile form scrolls in a window with room for it");
        }
        delete profile;
        if (!fits) return;
        m_host = std::make_unique<QWidget>();
        m_host->resize(1400, 860);
        m_host->show();
        auto *form = new ShiftFormDialog(m_host.get(), std::nullopt);
        form->show();
        checkFitsAtEveryWidth(form, QStringLiteral("settings_shift_form"), 860, dark);
        delete form;
    }

    // The security score's ring keeps its pale track in light; in dark the track is the band's
    // colour faint, not a pale ring glaring on the dark card.
    void securityRingTrackReadsInDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void securityRingTrackReadsInDark()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        // Nothing is switched on in this answer, which keeps the score low and its arc short. The
        // lower part of the ring then shows the bare track.
        m_server.on("GET", "accounts/security/summary/",
                    FakeReply::json(200, QJsonObject{{"email_verified", false},
                                                     {"two_factor_enabled", false},
                                                     {"unused_recovery_codes", 0}}));
        m_server.on("GET", "accounts/security/sessions/",
                    FakeReply::json(200, QJsonObject{{"sessions", QJsonArray{}}}));
        auto *page = open(8, 1400);
        QWidget *ring = nullptr;
        QTRY_VERIFY((ring = page->findChild<QWidget *>(QStringLiteral("securityScoreRing"))));
        QTRY_VERIFY(ring->isVisible());
        // The track at the bottom of the ring, where a low score's arc does not reach.
        QWidget *window = ring->window();
        // The point is on the vertical middle line, 5 px above the ring's lower edge, so it falls
        // within the stroke. The picture is taken of the whole window, because a faint track gets
        // its visible colour from the card behind it.
        const QPoint at = ring->mapTo(window, QPoint(ring->width() / 2, ring->height() - 5));
        const QColor track = window->grab().toImage().pixelColor(at);
        // Lightness runs from 0 to 255. The two limits lie far apart, so small changes of shade
        // pass while a pale ring on the dark card does not.
        if (dark)
            QVERIFY2(track.lightness() < 110, qPrintable(track.name()));
        else
            QVERIFY2(track.lightness() > 200, qPrintable(track.name()));
    }

    // Each security dialog (the authenticator's once its code is set up) and the restore
    // confirmation of a long file name fit the window at 420, 800 and 1400 px in both
    // appearances.
    void securityAndBackupDialogsFit_data() { addFitRows(FitRows::widthsInOne); }
    void securityAndBackupDialogsFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("GET", "accounts/security/summary/",
                    FakeReply::json(200, QJsonObject{{"email", "owner@hodan.example"},
                                                     {"email_verified", false},
                                                     {"two_factor_enabled", false},
                                                     {"unused_recovery_codes", 4}}));
        m_server.on("GET", "accounts/security/sessions/",
                    FakeReply::json(200, QJsonObject{{"sessions", QJsonArray{}}}));
        // A long setup code and its address fill the authenticator dialog, which is the state that
        // needs the most room.
        m_server.on(
            "POST", "accounts/security/totp/setup/",
            FakeReply::json(200, QJsonObject{{"secret", "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI"},
                                             {"otpauth_uri", "otpauth://totp/Mirvanto:owner@hodan."
                                                             "example?secret=JBFHX9CSUMMI2IFV"}}));
        auto *page = open(8, 1400);
        SecuritySettingsContent *security = nullptr;
        QTRY_VERIFY((security = page->findChild<SecuritySettingsContent *>()));
        QTRY_VERIFY(!security->isLoading());
        using Action = SecuritySettingsContent::Action;
        // The two-factor action appears twice, because its dialog has two states: as it opens, and
        // after setupTotp() has brought the code. The second name selects that extra step in the
        // loop.
        const QList<std::pair<Action, QString>> actions{
            {Action::password, QStringLiteral("password")},
            {Action::email, QStringLiteral("email")},
            {Action::twoFactor, QStringLiteral("two_factor")},
            {Action::twoFactor, QStringLiteral("two_factor_setup")},
            {Action::recoveryCodes, QStringLiteral("recovery_codes")},
            {Action::question, QStringLiteral("question")}};
        for (const auto &[action, name] : actions) {
            // The check before left the window at another width, so each dialog starts again from
            // the wide one.
            page->resize(1400, 860);
            // openDialog() is awaited inside a small coroutine that the loop does not wait for, as
            // the dialog is still to be examined. The section and the action are parameters and
            // not captures: parameters are copied into the coroutine, while captures would die
            // with this temporary lambda.
            [](SecuritySettingsContent *s, Action a) -> QCoro::Task<> {
                co_await s->openDialog(a);
            }(security, action);
            QTRY_VERIFY(security->openDialogWidget());
            if (name == QStringLiteral("two_factor_setup")) waitForTask(security->setupTotp());
            bool fits =
                checkFitsAtEveryWidth(security->openDialogWidget(),
                                      QStringLiteral("settings_security_") + name, 860, dark);
            // In a narrow window as high as this one, what the action shows is seen whole,
            // without scrolling inside the dialog.
            if (fits && checkFits(security->openDialogWidget(),
                                  QStringLiteral("settings_security_") + name, 420, 860, dark)) {
                // A maximum of 0 on both scroll bars means that the content fits the area. A
                // dialog without a scroll area fails here too, because the check needs the pointer
                // first.
                const auto *area = security->openDialogWidget()->findChild<QScrollArea *>();
                fits = area && area->verticalScrollBar()->maximum() == 0 &&
                       area->horizontalScrollBar()->maximum() == 0;
                QVERIFY2(fits, qPrintable(name + QStringLiteral(" scrolls inside its dialog")));
            }
            // The header ends with the close button; no row of actions under the body.
            QWidget *dialog = security->openDialogWidget();
            auto *close = findByName<QWidget>(dialog, "tilloraDialogClose");
            QCOMPARE(close->toolTip(), QStringLiteral("Close"));
            // The button's lower edge must be above the top of the scrolling body, which places it
            // in the header. Both points are mapped to the dialog to make them comparable.
            QVERIFY(close->mapTo(dialog, QPoint(0, close->height())).y() <
                    dialog->findChild<QScrollArea *>()->mapTo(dialog, QPoint(0, 0)).y());
            QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("tilloraDialogActions")));
            security->openDialogWidget()->reject();
            // The next action may open its dialog only after this one is gone; otherwise the loop
            // could pick up the old widget and measure it again.
            QTRY_VERIFY(!security->openDialogWidget());
            if (!fits) return;
        }

        page->selectSection(7);
        QTRY_VERIFY(!page->isLoading());
        auto *backup = page->backupSection();
        QTRY_VERIFY(backup && backup->isVisible());
        backup->setTab(1);
        const QString longName = QStringLiteral("hodan stores main branch ") +
                                 QString(60, QLatin1Char('x')) +
                                 QStringLiteral(" 2026-03-04 05-06-07.mirvanto");
        settings_ui::setFilePickerForTests([longName](const QString &) {
            return std::optional<settings_ui::PickedFile>({"BYTES", longName});
        });
        waitForTask(backup->pickFile());
        findByName<QLineEdit>(backup, "ownerPassword")->setText(QStringLiteral("secret"));
        // The fit is checked inside the responder, which would simply not run if no confirmation
        // appeared. The flag turns that silence into a failure.
        bool asked = false;
        DialogResponder::Scope answer([&](QDialog *d) {
            asked = true;
            checkFitsAtEveryWidth(d, QStringLiteral("settings_restore_confirm"), 860, dark);
            // Cancelled after measuring, so no restore is sent; this test registers no route for
            // one.
            d->reject();
        });
        waitForTask(backup->restore());
        QVERIFY(asked);
    }
};

// Supplies the program's entry point for this class. The .moc include after it is needed because a
// class with Q_OBJECT is defined in this .cpp, so its generated code has to be compiled here.
MIRVANTO_TEST_MAIN(TestSettingsSections)
#include "tst_settings_sections.moc"
