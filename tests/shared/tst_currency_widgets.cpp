/*
 * Drives the currency flag, picker and selector widgets against a local fake HTTP server and
 * checks what they show, send and store. A selector test first installs its replies, then builds
 * the widget, waits until it is ready and reads its menu or makes a choice. The replies must be in
 * place first, because the selector starts out not ready and takes its currencies from them. A
 * PATCH changes the served profile and raises a shared counter, so a test can tell a saved choice
 * from an ignored one. Dialogs are answered by a responder installed beforehand, which acts while
 * the test waits for the task that opened them.
 */
#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "core/user/tillora_user_settings_state.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_currency_flag.h"
#include "shared/widgets/tillora_currency_picker.h"
#include "shared/widgets/tillora_currency_selector.h"

#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QHBoxLayout>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <atomic>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;

namespace {

// The code must be in the built-in table, since the lookup's result is dereferenced at once. ZMW
// is not in it, so screenshots() spells that option out by hand.
TilloraCurrencyOption builtIn(const char *code)
{
    return *TilloraCurrencies::findBuiltIn(QString::fromLatin1(code));
}

// Keeps the order of the options, so a comparison of the codes checks the sorting as well as the
// matches.
QStringList codesOf(const QList<TilloraCurrencyOption> &options)
{
    QStringList codes;
    for (const auto &o : options)
        codes << o.code;
    return codes;
}

} // namespace

// The server and the PATCH counter are the state the tests share. setUp() renews both, so no route
// and no count carries over from an earlier test.
class CurrencyWidgetsTest : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    void setUp() override;
    void tearDown() override;

private Q_SLOTS:
    void flagContent_data();
    void flagContent();
    void flagGeometry();
    void search_data();
    void search();
    void pickerFieldStates();
    void pickerDialogPicksAndDismisses();
    void pickerRowsFollowTheWindow();

    void selectorWithoutBusinessExchange();
    void selectorTurnsAutoExchangeOn();
    void selectorsStayInStep();
    void compactSwitchSavesOnce();
    void selectorFailedSaveRestores();
    void selectorFallbackAndErrors();
    void selectorHidesDuringBranchReload();
    void selectorFollowsThemeSwitch();

    void screenshots_data();
    void screenshots();

private:
    // Installs the business settings reply as given and a profile with the given auto exchange
    // switch and compact money off. A test that needs another reply registers it afterwards for
    // the same path.
    void serve(const QByteArray &settings, bool userAutoExchange);

    std::unique_ptr<FakeServer> m_server;
    // The PATCH handler holds its own reference to this counter, so the count does not depend on
    // the lifetime of the test object. It is atomic because the handler raises it outside its lock
    // while the test reads it.
    std::shared_ptr<std::atomic<int>> m_patches = std::make_shared<std::atomic<int>>(0);
};

void CurrencyWidgetsTest::setUp()
{
    // A new server has no routes, so a test gets only the replies it installs itself.
    m_server = std::make_unique<FakeServer>();
    QVERIFY(m_server->start());
    // The address comes from the running server, so this has to follow start().
    ApiClient::setServerAddress(m_server->url());
    *m_patches = 0;
}

void CurrencyWidgetsTest::tearDown()
{
    // A responder left behind would answer dialogs of the next test.
    DialogResponder::clear();
    m_server->stop();
    m_server.reset();
}

// A business with the given settings; the profile keeps what PATCH sends it.
void CurrencyWidgetsTest::serve(const QByteArray &settings, bool userAutoExchange)
{
    // These settings never change during a test unless the test registers the path again.
    m_server->on("GET", "business-settings/me/", FakeReply::json(200, settings));
    // Both handlers below share this object and its lock, and they outlive this call, hence the
    // shared pointers. A GET after a PATCH therefore returns the saved values.
    auto profile = std::make_shared<QJsonObject>();
    auto lock = std::make_shared<std::mutex>();
    profile->insert(QStringLiteral("auto_exchange_money_display"), userAutoExchange);
    profile->insert(QStringLiteral("compact_money_display"), false);
    m_server->on("GET", "accounts/profile/", [profile, lock](const test::FakeRequest &) {
        std::lock_guard guard(*lock);
        return FakeReply::json(200, *profile);
    });
    // A local copy lets the handler capture the counter itself and not the test object.
    auto patches = m_patches;
    m_server->on("PATCH", "accounts/profile/",
                 [profile, lock, patches](const test::FakeRequest &r) {
                     // Counted as the request is handled, before the delayed reply goes out, so a
                     // save still in flight is already included.
                     ++*patches;
                     std::lock_guard guard(*lock);
                     const QJsonObject body = r.jsonObject();
                     // Only the keys sent are replaced. A body with just
                     // auto_exchange_money_display leaves compact_money_display as it was.
                     for (auto it = body.begin(); it != body.end(); ++it)
                         profile->insert(it.key(), it.value());
                     // The 80 ms delay keeps a save in flight long enough for
                     // compactSwitchSavesOnce() to make a second choice during it.
                     return FakeReply::json(200, *profile).delayed(80);
                 });
}

// ---- Flags ------------------------------------------------------------------------------

void CurrencyWidgetsTest::flagContent_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("countryCode");
    // The enum travels as an int, so it needs no metatype registration for the data table.
    QTest::addColumn<int>("content");
    using C = TilloraCurrencyFlag::Content;
    QTest::newRow("so lower-case") << "SOS"
                                   << "so" << int(C::Flag);
    // S1 has the right length but is not two letters, so it counts as no country code and gives
    // the globe, as do the three-letter and the empty code below.
    QTest::newRow("S1") << "XXX"
                        << "S1" << int(C::Globe);
    QTest::newRow("USA") << "XXX"
                         << "USA" << int(C::Globe);
    QTest::newRow("empty") << "XXX"
                           << "" << int(C::Globe);
    // SL is a well-formed country code of its own, yet the currency code SLSH decides here and
    // selects the drawn Somaliland flag.
    QTest::newRow("SLSH drawn although SL") << "SLSH"
                                            << "SL" << int(C::Somaliland);
    QTest::newRow("shipped picture") << "ZMW"
                                     << "ZM" << int(C::Flag);
    // QQ is well formed but has no flag. That gives the plate with the currency code, not the
    // globe kept for malformed codes.
    QTest::newRow("no flag at all") << "XXX"
                                    << "QQ" << int(C::CodePlate);
}

void CurrencyWidgetsTest::flagContent()
{
    QFETCH(QString, code);
    QFETCH(QString, countryCode);
    QFETCH(int, content);
    // Only the currency code and the country code, the fourth field, vary between the rows. The
    // rest is filler.
    TilloraCurrencyOption o{code, code, {}, countryCode, code, 2};
    QCOMPARE(int(TilloraCurrencyFlag::contentFor(o)), content);
}

void CurrencyWidgetsTest::flagGeometry()
{
    // Every country of the built-in table has a painted flag.
    for (const auto &o : TilloraCurrencies::builtIn())
        QVERIFY2(o.code == u"SLSH" || TilloraCurrencyFlag::hasDesign(o.countryCode),
                 qPrintable(o.code));

    // The rectangular form is 0.72 times as high as it is wide: 28 * 0.72 = 20.16. Without the
    // last argument the box is square, as the 36 by 36 case shows.
    TilloraCurrencyFlag rect(builtIn("SLSH"), 28, true);
    QCOMPARE(rect.boxSize(), QSizeF(28, 20.16));
    TilloraCurrencyFlag round(builtIn("USD"), 36);
    QCOMPARE(round.boxSize(), QSizeF(36, 36));

    QImage image(40, 40, QImage::Format_ARGB32);
    // Starting from full transparency makes the alpha check at the end meaningful: the centre
    // pixel can only be opaque if a flag was painted over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Even in a 6 by 6 box the returned size must not fall below 3. This small drawing stays in
    // the corner, so it cannot affect the pixel tested at 20, 20.
    const qreal tiny = TilloraCurrencyFlag::paintSomaliland(painter, QRectF(0, 0, 6, 6), Qt::gray);
    QVERIFY(tiny >= 3);
    // A drawn flag is opaque in its middle (no emoji font involved).
    TilloraCurrencyFlag::paint(painter, QRectF(0, 0, 40, 40), builtIn("JPY"), false);
    // Painting ends before the pixels are read.
    painter.end();
    QVERIFY(qAlpha(image.pixel(20, 20)) == 255);
}

void CurrencyWidgetsTest::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("codes");
    // The order of the codes is part of the expectation, since the lists are compared element by
    // element.
    QTest::newRow("shil") << "shil" << QStringList{"SLSH", "SOS", "KES", "TZS", "UGX"};
    // The sign is expected to find USD alone, although the table also holds other dollars such as
    // CAD.
    QTest::newRow("dollar sign") << "$" << QStringList{"USD"};
}

void CurrencyWidgetsTest::search()
{
    QFETCH(QString, query);
    const auto found = filterTilloraCurrencyOptions(TilloraCurrencies::builtIn(), query);
    // Every hit must justify itself: its search text has to contain the query after trimming and
    // lower-casing.
    for (const auto &o : found)
        QVERIFY(o.searchText().contains(query.trimmed().toLower()));
    QTEST(codesOf(found), "codes");
    // Spaces around the query and its case make no difference, so " KE " and "ke" give the same
    // list.
    QCOMPARE(codesOf(filterTilloraCurrencyOptions(TilloraCurrencies::builtIn(), u" KE "_qs)),
             codesOf(filterTilloraCurrencyOptions(TilloraCurrencies::builtIn(), u"ke"_qs)));
    // An empty query filters nothing out. The 70 is the size of the built-in table and has to
    // change along with it.
    QCOMPARE(filterTilloraCurrencyOptions(TilloraCurrencies::builtIn(), {}).size(), 70);
}

// ---- Picker -----------------------------------------------------------------------------

void CurrencyWidgetsTest::pickerFieldStates()
{
    // With no options at all the field reads as still loading and cannot be used.
    TilloraCurrencyPicker::Options options;
    options.label = u"Currency"_qs;
    TilloraCurrencyPicker empty(options);
    QCOMPARE(empty.displayText(), u"Loading currencies..."_qs);
    QVERIFY(!empty.isUsable());

    options.options = {builtIn("USD"), builtIn("SLSH")};
    // EUR is not among the two options, so the field shows its prompt as if nothing were chosen,
    // but it can still be opened.
    options.value = u"EUR"_qs;
    TilloraCurrencyPicker missing(options);
    QCOMPARE(missing.displayText(), u"Select currency"_qs);
    QVERIFY(missing.isUsable());

    options.value = u"SLSH"_qs;
    // The compact field names the code and the country, not the full currency name.
    options.compact = true;
    TilloraCurrencyPicker compact(options);
    QCOMPARE(compact.displayText(), u"SLSH - Somaliland"_qs);

    options.enabled = false;
    TilloraCurrencyPicker disabled(options);
    QVERIFY(!disabled.isUsable());
    QVERIFY(!disabled.frame()->isEnabled());
    bool opened = false;
    // Should a dialog open after all, it is recorded and rejected, so the test fails on the flag
    // and does not hang.
    DialogResponder::Scope responder([&](QDialog *d) {
        opened = true;
        d->reject();
    });
    // The task of a disabled picker must still finish, only without showing a dialog.
    test::waitForTask(disabled.open());
    QVERIFY(!opened);
}

// The dialog is modal to the test, so the typing and clicking happen inside the responder while
// open() is being waited for. The results are compared after the task has ended.
void CurrencyWidgetsTest::pickerDialogPicksAndDismisses()
{
    QWidget window;
    window.resize(900, 760);
    auto *layout = new QVBoxLayout(&window);
    QStringList reported;
    TilloraCurrencyPicker::Options options;
    options.label = u"Currency"_qs;
    options.options = TilloraCurrencies::builtIn();
    options.value = u"USD"_qs;
    options.onChanged = [&](const QString &code) { reported << code; };
    auto *field = new TilloraCurrencyPicker(options);
    layout->addWidget(field);
    window.show();

    // Search, then tap the first result.
    {
        // The inner block ends this responder before the one for Escape is installed.
        DialogResponder::Scope responder([&](QDialog *d) {
            QCOMPARE(d->objectName(), u"currencyPickerDialog"_qs);
            auto *search = test::findByName<TilloraTextField>(d, u"currencySearchField"_qs);
            auto *list = test::findByName<QListView>(d, u"currencyList"_qs);
            QVERIFY(search && list);
            // Typed text replaces what the field held. If it were appended, the third search would
            // be "shilzzzsomali" and could not give two rows.
            test::typeText(search->lineEdit(), u"shil"_qs);
            QCOMPARE(list->model()->rowCount(), 5);
            test::typeText(search->lineEdit(), u"zzz"_qs);
            QVERIFY(test::findByName(d, u"currencyPickerEmpty"_qs)->isVisible());
            test::typeText(search->lineEdit(), u"somali"_qs);
            QCOMPARE(list->model()->rowCount(), 2);
            // Index 1 is the second of the two rows, the one reported as SOS afterwards.
            const QRect first = list->visualRect(list->model()->index(1, 0));
            // visualRect() is in viewport coordinates, so the click goes to the viewport and not
            // to the list itself.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
        });
        test::waitForTask(field->open());
    }
    // Exactly one report, with the code of the clicked row.
    QCOMPARE(reported, QStringList{u"SOS"_qs});
    // The field holds no value of its own.
    QCOMPARE(field->value(), std::optional<QString>(u"USD"_qs));

    // Escape dismisses: nothing is reported.
    {
        DialogResponder::Scope responder([](QDialog *d) { test::pressKey(d, Qt::Key_Escape); });
        test::waitForTask(field->open());
    }
    // Still the single report from the first block.
    QCOMPARE(reported.size(), 1);

    // The dialog on its own gives none when rejected.
    DialogResponder::Scope responder([](QDialog *d) { d->reject(); });
    // Called directly, the picker hands back an empty optional on rejection, which is how a caller
    // tells a dismissal from a choice.
    const auto none = test::waitForTask(showTilloraCurrencyPicker(&window, options.options));
    QVERIFY(!none);
}

// Opened in a wide window, the picker's rows follow the window when it narrows to a phone's
// width (each row, its code at the right, stays inside the list) and when it widens back.
void CurrencyWidgetsTest::pickerRowsFollowTheWindow()
{
    QWidget window;
    window.resize(1400, 760);
    auto *layout = new QVBoxLayout(&window);
    TilloraCurrencyPicker::Options options;
    options.label = u"Currency"_qs;
    options.options = TilloraCurrencies::builtIn();
    auto *field = new TilloraCurrencyPicker(options);
    layout->addWidget(field);
    window.show();
    // A failed check inside the responder leaves only the lambda. This flag is set at its very end
    // and shows that all the steps ran.
    bool checked = false;
    DialogResponder::Scope responder([&](QDialog *d) {
        // Closes the dialog on every way out of the lambda, so open() can finish even when a check
        // fails early.
        const auto close = qScopeGuard([d] { d->reject(); });
        auto *list = test::findByName<QListView>(d, u"currencyList"_qs);
        QVERIFY(list);
        const QModelIndex first = list->model()->index(0, 0);
        // Establishes the wide state first. Without it, the narrow checks could pass on a list
        // that was never wide.
        QTRY_VERIFY(list->visualRect(first).width() > 480);
        window.resize(420, 760);
        // Waits for the narrowing to reach the list before the rows are examined, since the layout
        // follows the resize through the event loop.
        QTRY_VERIFY(list->viewport()->width() < 420);
        QTRY_VERIFY2(test::rowsPastViewport(list).isEmpty(),
                     qPrintable(test::rowsPastViewport(list).join(u'\n')));
        test::saveScreenshot(d, u"currency_picker_narrowed_420"_qs);
        window.resize(1400, 760);
        QTRY_VERIFY(list->viewport()->width() > 480);
        // Back in the wide window, a row must fill the viewport exactly. A row left at its narrow
        // width would fail here.
        QTRY_COMPARE(list->visualRect(first).width(), list->viewport()->width());
        checked = true;
    });
    test::waitForTask(field->open());
    QVERIFY(checked);
}

// ---- Selector ---------------------------------------------------------------------------

void CurrencyWidgetsTest::selectorWithoutBusinessExchange()
{
    // The business has exchange switched off while the user has it on, so this shows that the
    // business setting wins.
    serve(
        R"({"base_currency":"SLSH","secondary_currency":"USD","auto_currency_exchange_enabled":false})",
        true);
    // A choice remembered on the device that may not be used while switching is off.
    PreferencesStore::setString(TilloraCurrencyState::kStorageKey, u"USD"_qs);
    TilloraCurrencySelector selector;
    // The replies need the event loop, so right after construction nothing has arrived. Until then
    // the selector asks for no space, which keeps it out of the layout.
    QVERIFY(!selector.isReady());
    QCOMPARE(selector.sizeHint(), QSize(0, 0));
    QTRY_VERIFY(selector.isReady());
    QCOMPARE(selector.selectedCode(), u"SLSH"_qs);
    QCOMPARE(selector.menuCodes(), QStringList{u"SLSH"_qs});
    QVERIFY(!selector.isSwitchingAllowed());

    const auto entries = selector.menuEntries();
    // The two switches come first and the currencies follow, here only the base currency. Later
    // indexes into the entries rely on this order.
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].title, u"Auto exchange"_qs);
    QCOMPARE(entries[0].subtitle, u"Disabled in business settings"_qs);
    // The switch shows as off although the profile says on, because the business forbids it.
    QVERIFY(!entries[0].enabled && !entries[0].switchOn);
    QCOMPARE(entries[1].title, u"Compact money"_qs);
    QVERIFY(entries[1].enabled);
    QCOMPARE(entries[2].value, u"SLSH"_qs);
    QCOMPARE(entries[2].subtitle, u"Somaliland Shilling"_qs);
    QVERIFY(!entries[2].enabled);

    // Choosing a code while switching is off does nothing; nor does the disabled switch.
    test::waitForTask(selector.choose(u"SLSH"_qs));
    // The switches go through choose() too, each under a reserved value in place of a currency
    // code.
    test::waitForTask(selector.choose(QLatin1String(TilloraCurrencySelector::kAutoExchangeValue)));
    QCOMPARE(*m_patches, 0);
    // Neither loading nor the refused choices replaced the remembered USD with the SLSH on
    // display.
    QCOMPARE(PreferencesStore::getString(TilloraCurrencyState::kStorageKey), u"USD"_qs);
}

void CurrencyWidgetsTest::selectorTurnsAutoExchangeOn()
{
    // The settings leave out auto_currency_exchange_enabled, and the switch is still offered: a
    // missing key does not forbid exchange. The profile starts with the switch off.
    serve(R"({"base_currency":"USD","secondary_currency":"SLSH","enabled_currencies":["ZMW"]})",
          false);
    TilloraCurrencySelector selector;
    QTRY_VERIFY(selector.isReady());
    // The base currency leads, then the secondary one, then the enabled ones.
    QCOMPARE(selector.menuCodes(), (QStringList{u"USD"_qs, u"SLSH"_qs, u"ZMW"_qs}));
    QCOMPARE(selector.selectedCode(), u"USD"_qs);
    auto entries = selector.menuEntries();
    QVERIFY(entries[0].enabled && !entries[0].switchOn);
    // After the two switches, index 2 is USD, 3 is SLSH and 4 is ZMW. The base currency is
    // selected but cannot be tapped while exchange is off.
    QVERIFY(!entries[2].enabled && entries[2].selected);
    QVERIFY(entries[4].subtitle.isEmpty()); // ZMW: not in the built-in table

    test::waitForTask(selector.choose(QLatin1String(TilloraCurrencySelector::kAutoExchangeValue)));
    QCOMPARE(*m_patches, 1);
    // Only the changed key is sent, so a save cannot overwrite other profile settings.
    QCOMPARE(m_server->requestsTo("PATCH", "accounts/profile/").last().jsonObject(),
             QJsonObject({{u"auto_exchange_money_display"_qs, true}}));
    // Waits for the new setting to take effect, since the currencies become selectable only then.
    QTRY_VERIFY(selector.isReady() && selector.isSwitchingAllowed());
    entries = selector.menuEntries();
    QVERIFY(entries[0].switchOn && entries[3].enabled);

    // The code is trimmed and upper-cased before it is matched, and the stored form is the tidy
    // one.
    test::waitForTask(selector.choose(u" slsh"_qs));
    QCOMPARE(selector.selectedCode(), u"SLSH"_qs);
    QCOMPARE(PreferencesStore::getString(TilloraCurrencyState::kStorageKey), u"SLSH"_qs);
    // A code not offered is ignored.
    test::waitForTask(selector.choose(u"EUR"_qs));
    QCOMPARE(selector.selectedCode(), u"SLSH"_qs);
}

void CurrencyWidgetsTest::selectorsStayInStep()
{
    // USD is both the base currency and in the enabled list. The two selectors differ in form: the
    // first is compact, the second is not.
    serve(R"({"base_currency":"USD","enabled_currencies":["USD","KES"]})", true);
    TilloraCurrencySelector a(true, 54);
    TilloraCurrencySelector b;
    QTRY_VERIFY(a.isReady() && b.isReady());
    QVERIFY(a.isSwitchingAllowed());
    test::waitForTask(a.choose(u"KES"_qs));
    // The choice is made in one selector only. The other has to pick it up by itself, possibly a
    // little later.
    QTRY_COMPARE(b.selectedCode(), u"KES"_qs);
    // The compact form names the current code in its tool tip, while the full form keeps the
    // general word.
    QCOMPARE(a.toolTip(), u"KES"_qs);
    QCOMPARE(b.toolTip(), u"Currency"_qs);
}

void CurrencyWidgetsTest::compactSwitchSavesOnce()
{
    serve(R"({"base_currency":"USD"})", true);
    TilloraCurrencySelector selector;
    QTRY_VERIFY(selector.isReady());
    const QString value = QLatin1String(TilloraCurrencySelector::kCompactMoneyValue);
    // Deliberately not waited for: the task has to be under way while the next lines look at it.
    auto first = selector.choose(value);
    QVERIFY(selector.isSavingCompactMoney());
    // The new value shows at once, before the server has answered.
    QVERIFY(selector.compactMoney());
    test::waitForTask(selector.choose(value)); // arrives while the first runs: ignored
    test::waitForTask(std::move(first));
    // One PATCH for two choices. Had the second one counted, it would also have switched the
    // setting off again.
    QCOMPARE(*m_patches, 1);
    QVERIFY(selector.compactMoney());
    QVERIFY(!selector.isSavingCompactMoney());
    // The saved value has reached the shared user settings too, not just this widget.
    QVERIFY(TilloraUserSettingsState::snapshot().compactMoneyDisplay);
}

void CurrencyWidgetsTest::selectorFailedSaveRestores()
{
    serve(R"({"base_currency":"USD"})", true);
    // Takes the place of the PATCH route installed by serve(), so the save fails.
    m_server->on("PATCH", "accounts/profile/", FakeReply::json(500, "{}"));
    QWidget window;
    // The selector lives inside a window because the error message is looked up as a snack bar of
    // that window.
    auto *selector = new TilloraCurrencySelector(false, 98, &window);
    window.show();
    QTRY_VERIFY(selector->isReady());
    test::waitForTask(selector->choose(QLatin1String(TilloraCurrencySelector::kCompactMoneyValue)));
    // The switch shows the new value while saving, so a failure has to bring back the old one,
    // here off.
    QVERIFY(!selector->compactMoney());
    QWidget *bar = activeTilloraSnackBar(&window);
    QVERIFY(bar);
    QCOMPARE(bar->property("text").toString(), u"Unable to update compact money setting."_qs);
}

void CurrencyWidgetsTest::selectorFallbackAndErrors()
{
    // With the business settings failing, the base currency must come from the products
    // configuration.
    m_server->on("GET", "business-settings/me/", FakeReply::json(500, "{}"));
    m_server->on("GET", "products/products/config/",
                 FakeReply::json(200, R"({"base_currency":"KES"})"));
    {
        TilloraCurrencySelector selector;
        QTRY_VERIFY(selector.isReady());
        // A fallback that works is not an error for the user.
        QVERIFY(!selector.errorMessage());
        QCOMPARE(selector.selectedCode(), u"KES"_qs);
    }
    m_server->on("GET", "products/products/config/",
                 FakeReply::json(503, R"({"detail":"Service paused"})"));
    TilloraCurrencySelector selector;
    QTRY_VERIFY(selector.isReady());
    // With both sources failing, the detail text of the server's reply becomes the message.
    QCOMPARE(selector.errorMessage(), std::optional<QString>(u"Service paused"_qs));
    // Nothing read and nothing on the device: no currency is named, never a dollar.
    QCOMPARE(selector.selectedCode(), QString());
    QCOMPARE(selector.menuCodes(), QStringList());
    QVERIFY(!selector.isSwitchingAllowed());
    // Puts a cached copy of the settings on the device, in the stored form with its outer
    // "settings" object. Both routes still fail, so the KES below can come only from here.
    PreferencesStore::setString(u"business_currency_settings_cache"_qs,
                                uR"({"settings":{"base_currency":"KES"}})"_qs);
    TilloraCurrencySelector known;
    QTRY_VERIFY(known.isReady());
    QCOMPARE(known.selectedCode(), u"KES"_qs);
    QCOMPARE(known.menuCodes(), QStringList{u"KES"_qs});
    // Removed again so that no later test starts with a known currency.
    PreferencesStore::remove(u"business_currency_settings_cache"_qs);
}

void CurrencyWidgetsTest::selectorHidesDuringBranchReload()
{
    serve(R"({"base_currency":"USD"})", true);
    TilloraCurrencySelector selector;
    QTRY_VERIFY(selector.isReady());
    // Slows the next load by 150 ms so that the hidden state can be observed.
    m_server->on("GET", "business-settings/me/",
                 FakeReply::json(200, R"({"base_currency":"USD"})").delayed(150));
    // Announces a change of branch. The check follows without running the event loop, so the
    // selector has to hide immediately and not when the reply comes.
    ApiClient::branchChanges().bump();
    QVERIFY(!selector.isReady());
    QCOMPARE(selector.sizeHint(), QSize(0, 0));
    QTRY_VERIFY(selector.isReady());
    QVERIFY(selector.sizeHint().height() >= 38);
}

// ---- Screenshots ------------------------------------------------------------------------

// Opened in light, the selector's faces and its open menu follow a switch to dark and back.
void CurrencyWidgetsTest::selectorFollowsThemeSwitch()
{
    serve(
        R"({"base_currency":"USD","secondary_currency":"SLSH","enabled_currencies":["KES","EUR"]})",
        true);
    QWidget page;
    page.resize(520, 420);
    auto *header = new QHBoxLayout(&page);
    // The layout hands the selector over to the page, which deletes it.
    auto *selector = new TilloraCurrencySelector(false, 98);
    header->addWidget(selector);
    header->addWidget(new TilloraCurrencySelector(true, 54));
    header->addStretch();
    page.show();
    QTRY_VERIFY(selector->isReady());
    // The menu is not examined when the page itself already failed.
    if (!test::checkFollowsTheme(&page, u"currency_selectors"_qs)) return;
    selector->openMenu();
    // The menu is tested for null first, as it need not exist until it has been opened.
    QTRY_VERIFY(selector->menu() && selector->menu()->isVisible());
    test::checkFollowsTheme(selector->menu(), u"currency_selector_menu"_qs);
    selector->closeMenu();
}

void CurrencyWidgetsTest::screenshots_data()
{
    QTest::addColumn<QString>("appearance");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

void CurrencyWidgetsTest::screenshots()
{
    QFETCH(QString, appearance);
    // The theme is set before any widget exists, so the pictures show widgets built in that theme,
    // unlike selectorFollowsThemeSwitch(), which changes it afterwards.
    test::waitForTask(ThemeController::instance()->applyTheme(appearance, u"tillora_purple"_qs));
    serve(
        R"({"base_currency":"USD","secondary_currency":"SLSH","enabled_currencies":["KES","EUR"]})",
        true);

    QWidget page;
    // Makes the page paint its own background, so the picture shows the theme's colour behind the
    // controls.
    page.setAutoFillBackground(true);
    page.resize(760, 640);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *header = new QHBoxLayout;
    auto *selector = new TilloraCurrencySelector(false, 98);
    auto *compactSelector = new TilloraCurrencySelector(true, 54);
    header->addWidget(selector);
    header->addWidget(compactSelector);
    header->addStretch();
    layout->addLayout(header);
    TilloraCurrencyPicker::Options options;
    options.label = u"Currency"_qs;
    options.options = TilloraCurrencies::builtIn();
    options.value = u"SLSH"_qs;
    layout->addWidget(new TilloraCurrencyPicker(options));
    options.compact = true;
    options.value = u"KES"_qs;
    options.label = u"Quote"_qs;
    layout->addWidget(new TilloraCurrencyPicker(options));
    auto *flags = new QHBoxLayout;
    for (const char *code : {"USD", "SLSH", "EUR", "GBP", "KES", "ETB", "JPY", "CAD", "INR"})
        flags->addWidget(new TilloraCurrencyFlag(builtIn(code), 26));
    flags->addWidget(new TilloraCurrencyFlag(builtIn("SLSH"), 28, true));
    // Not in the built-in table, hence written out. The XXX option after it has no country code
    // and so shows the globe.
    flags->addWidget(new TilloraCurrencyFlag({u"ZMW"_qs, u"Kwacha"_qs, {}, u"ZM"_qs, {}, 2}, 26));
    flags->addWidget(new TilloraCurrencyFlag({u"XXX"_qs, u"Unknown"_qs, {}, {}, {}, 2}, 26));
    flags->addStretch();
    layout->addLayout(flags);
    layout->addStretch();
    page.show();
    QTRY_VERIFY(selector->isReady() && compactSelector->isReady());
    QTest::qWait(200); // the face's width animation
    // An empty result means that no picture was saved.
    QVERIFY(!test::saveScreenshot(&page, u"currency_controls_"_qs + appearance).isEmpty());

    selector->openMenu();
    QTRY_VERIFY(selector->menu() && selector->menu()->isVisible());
    QVERIFY(!test::saveScreenshot(selector->menu(), u"currency_selector_menu_"_qs + appearance)
                 .isEmpty());
    selector->closeMenu();

    DialogResponder::Scope responder([&](QDialog *d) {
        auto *search = test::findByName<TilloraTextField>(d, u"currencySearchField"_qs);
        test::typeText(search->lineEdit(), u"shil"_qs);
        // Gives the list a moment to show the filtered rows before the picture is taken.
        QTest::qWait(50);
        test::saveScreenshot(d, u"currency_picker_dialog_"_qs + appearance);
        d->reject();
    });
    test::waitForTask(showTilloraCurrencyPicker(&page, TilloraCurrencies::builtIn(), u"SLSH"_qs));
    // The theme controller is one shared instance, so light is restored for whatever runs next.
    test::waitForTask(ThemeController::instance()->applyTheme(u"light"_qs, u"tillora_purple"_qs));
}

// The test class is defined in this .cpp with Q_OBJECT, so the generated moc code has to be
// included at its end.
MIRVANTO_TEST_MAIN(CurrencyWidgetsTest)
#include "tst_currency_widgets.moc"
