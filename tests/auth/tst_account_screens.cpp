// The account screens on the fake server: sign-up (rules, payload as JSON and multipart, the
// session it follows, a retry that only signs in, the two-step dialog), password recovery's
// steps, the security centre (score and checklist, every action failing, one at a time) and the
// profile page (failed read, only changed fields, a reply that is not the profile); a
// walkthrough on the demo backend.

#include "features/admin/settings/models/account_readers.h"
#include "features/admin/settings/security_settings_content.h"
#include "features/admin/settings/settings_colors.h"
#include "features/admin/settings/totp_qr_box.h"
#include "features/admin/settings/user_profile_settings_content.h"
#include "features/auth/forgot_password_screen.h"
#include "features/auth/login_screen.h"
#include "features/auth/signup_rules.h"
#include "features/auth/signup_screen.h"
#include "features/auth/two_step_dialog.h"
#include "platform/dialogs.h"
#include "routes/app_routes.h"
#include "session_fixture.h"
#include "shared/data/tillora_countries.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyleOptionViewItem>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Gives an empty string when no bar is up, so a comparison with a real message fails in that case
// too instead of reading through a null pointer. The text comes from the bar's "text" property,
// and any widget on the screen can serve as the context.
QString snackText(QWidget *context)
{
    QWidget *bar = activeTilloraSnackBar(context);
    return bar ? bar->property("text").toString() : QString();
}

// The base currency choice of the step shown now (a rebuilt step hides the old one, which
// stays until it is deleted).
QComboBox *shownCurrency(QWidget *screen)
{
    // Searches by object name, which the old and the rebuilt step share, so the first hit may be
    // the one on its way out. A box is dropped as soon as it or a parent below the screen was
    // hidden by an explicit call.
    for (QComboBox *box : screen->findChildren<QComboBox *>(QStringLiteral("signupCurrency"))) {
        bool dropped = false;
        // isHidden() is also true for a child widget that was just made and not shown yet. The
        // explicit show/hide attribute tells the two apart: a new box still waiting to be shown is
        // accepted, one that was put away by hide() is not.
        for (QWidget *w = box; w && w != screen && !dropped; w = w->parentWidget())
            dropped = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (!dropped) return box;
    }
    // Ends the run instead of giving null, so callers may use the result at once, as in
    // shownCurrency(screen)->currentData().
    qFatal("no base currency choice is shown");
}

// A form that passes both steps. The blanks around the values are there on purpose: the payload
// must trim the name and the e-mail but keep the one after "secret1 ", and later sign-ins have to
// use the password with that blank. Base currency and language are left alone, so the payload
// shows the form's defaults, "USD" and "english".
signup_rules::Form validForm()
{
    signup_rules::Form f;
    f.fullName = QStringLiteral("  Amina Warsame ");
    f.email = QStringLiteral(" amina@shop.example ");
    f.password = QStringLiteral("secret1 ");
    f.confirmation = f.password;
    f.businessName = QStringLiteral("Amina Shop ");
    f.phone = QStringLiteral(" 063 111 ");
    f.address = QStringLiteral("Main road");
    f.country = QStringLiteral("Somaliland");
    f.area = QStringLiteral("Hargeisa");
    return f;
}

// The code an authenticator shows now for a base32 secret.
QString totpNow(const QString &secret)
{
    // The base32 alphabet in value order: the index of a character is its five-bit value, so "A"
    // is 0, "Z" is 25 and "7" is 31.
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray key;
    int buffer = 0;
    int bits = 0;
    for (const QChar c : secret.toUpper()) {
        const int v = int(alphabet.indexOf(char(c.toLatin1())));
        // Characters outside the alphabet, such as the "=" padding or blanks between groups, are
        // skipped and add no bits.
        if (v < 0) continue;
        // Five bits come in per character and a byte goes out when eight are waiting. For "ABCD"
        // the bits are 00000 00001 00010 00011, which gives the bytes 0x00 and 0x44; the last four
        // bits do not fill a byte and are dropped. At most seven bits wait between characters, so
        // one character completes one byte at most.
        buffer = (buffer << 5) | v;
        bits += 5;
        if (bits >= 8) {
            // The buffer still holds bits that were already used above the waiting ones. The shift
            // brings the eight oldest waiting bits to the bottom and the mask cuts off the used
            // ones.
            key.append(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    // The moving factor is the number of whole 30-second steps since the epoch: second 59 is in
    // step 1, second 60 in step 2. A code worked out just before a step ends therefore belongs to
    // the step before the one in which it may arrive.
    const quint64 counter = quint64(QDateTime::currentSecsSinceEpoch() / 30);
    QByteArray message(8, 0);
    // The counter is hashed as eight bytes with the highest first. The lowest byte, at i = 0, goes
    // to message[7], so counter 1 becomes seven zero bytes and then a 1.
    for (int i = 0; i < 8; ++i)
        message[7 - i] = char((counter >> (8 * i)) & 0xFF);
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    // The low four bits of the last byte choose where the code is read. They give 0 to 15, and a
    // SHA-1 result has 20 bytes, so the last byte read, at offset + 3, is at most number 18.
    const int offset = mac.at(mac.size() - 1) & 0x0F;
    // Joins four bytes, highest first, into a 31-bit number; the 0x7F mask drops the top bit, so
    // FF 00 00 01 becomes 0x7F000001. The uchar casts matter where char is signed: without them a
    // byte of 0x80 or more would spread its sign over the higher bits.
    const quint32 binary = (quint32(uchar(mac[offset]) & 0x7F) << 24) |
                           (quint32(uchar(mac[offset + 1])) << 16) |
                           (quint32(uchar(mac[offset + 2])) << 8) | quint32(uchar(mac[offset + 3]));
    // Keeps the last six decimal digits and fills up with zeros on the left, because the code is
    // compared as text: 42 has to read "000042".
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

} // namespace

// Full screens go through showOnNavigator and land in m_nav, settings panels go through showPanel
// and land in m_host. The tests put their replies on m_server before they show a panel, because a
// panel starts to load by itself and the tests then wait for isLoading() to turn false. Most steps
// finish on the event loop, hence the QTRY checks after them.
class TestAccountScreens : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Declared after m_server, so the windows are destroyed before the server they talk to.
    std::unique_ptr<Navigator> m_nav;
    // Held as a plain QWidget, but showPanel puts nothing other than a QScrollArea here. The
    // static casts in showPanel and profileFitsItsWidth depend on that.
    std::unique_ptr<QWidget> m_host;

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        // The server object is shared by all the tests of this class. Without clearing, a route of
        // an earlier test would still answer, and requestsTo(...).first() could return a request
        // that an earlier test sent.
        m_server.clearRoutes();
        m_server.clearRequests();
        // Needs the server started, since it hands the server's URL to the client. It also drops
        // the stored token, so a test begins signed out unless it calls signedIn() or signs in
        // itself.
        resetSession(m_server);
        // Has to follow clearRoutes(), which would remove this route again.
        serveBranches(m_server);
    }
    void tearDown() override
    {
        DialogResponder::clear();
        // Takes the widgets down at the end of the test, so that no screen is left alive while the
        // next setUp resets the stores and the client address.
        m_host.reset();
        m_nav.reset();
    }

    // Puts the screen on a fresh navigator above the login page. The routes a screen may move on
    // to are filled with empty pages, so a test can check the route name without building the real
    // page. A second call replaces m_nav and the earlier screen with it, so a pointer from the
    // first call must not be used after that.
    template <class Screen> Screen *showOnNavigator(Screen *screen, int width = 1100)
    {
        m_nav = std::make_unique<Navigator>();
        m_nav->resize(width, 820);
        for (const QString &route :
             QStringList{AppRoutes::kLogin, AppRoutes::kBusinessSetup, QStringLiteral("/admin"),
                         QStringLiteral("/employee")})
            m_nav->registerRoute(route, [route](const RouteArgs &) {
                auto *page = new QWidget;
                page->setObjectName(route);
                return page;
            });
        // The route hands out this one existing object and does not build a new one. The QPointer
        // turns null once the screen is deleted, so opening the route again later would give null
        // and not a dangling pointer.
        QPointer<Screen> made(screen);
        m_nav->registerRoute(QStringLiteral("/test/screen"),
                             [made](const RouteArgs &) -> QWidget * { return made.data(); });
        m_nav->show();
        // Login goes in first so that the screen has a page beneath it.
        m_nav->replaceAll(AppRoutes::kLogin);
        m_nav->push(QStringLiteral("/test/screen"));
        return screen;
    }

    // Hosts the panel in a scroll area that is 20 px wider than the given width. A caller who
    // wants a window of an exact width passes 20 less: 400 gives a host of 420. A second call
    // destroys the previous host together with its panel.
    template <class Panel> Panel *showPanel(Panel *panel, int width = 1000)
    {
        m_host = std::make_unique<QScrollArea>();
        auto *scroll = static_cast<QScrollArea *>(m_host.get());
        scroll->setWidgetResizable(true);
        // The scroll area takes ownership here, so resetting m_host deletes the panel as well.
        // Being resizable, it stretches the panel to the viewport, but does not press it below its
        // minimum width.
        scroll->setWidget(panel);
        m_host->resize(width + 20, 900);
        m_host->show();
        return panel;
    }

    // Puts a token that lasts an hour both in the secret store and in the client. The state of
    // authProvider() is left as it was, so this serves panels that need an authorised client, not
    // tests that look at isAuthenticated.
    void signedIn()
    {
        waitForTask(SecretStore::write(QStringLiteral("jwt_token"), makeJwt(3600)));
        ApiClient::setAuthToken(makeJwt(3600));
    }

    void serveProfile(const QJsonObject &profile)
    {
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, profile));
    }

    // The owner's profile, e-mail verified.
    static QJsonObject ownerProfile()
    {
        return QJsonObject{{"full_name", "Amina Warsame"},  {"username", "amina"},
                           {"email", "owner@shop.example"}, {"role", "business_owner"},
                           {"business_name", "Amina Shop"}, {"is_email_verified", true}};
    }

private Q_SLOTS:
    // ---- Sign-up -----------------------------------------------------------------------

    void signupRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("value");
        // An empty message means that the rule accepts the value.
        QTest::addColumn<QString>("message");
        QTest::newRow("five characters") << "password"
                                         << "12345"
                                         << "Furaha sirta ugu yaraan 6 xaraf.";
        // The password is counted as typed, blanks included, so six blanks make six characters and
        // pass.
        QTest::newRow("six spaces pass") << "password"
                                         << "      "
                                         << "";
        // The name is trimmed before it is counted: "  Al  " has six characters but two letters,
        // and fails, while "  Ali " below leaves three and passes.
        QTest::newRow("two letters") << "name"
                                     << "  Al  "
                                     << "Magaca ugu yaraan 3 xaraf.";
        QTest::newRow("three letters") << "name"
                                       << "  Ali "
                                       << "";
        QTest::newRow("no dot") << "email"
                                << "a@b"
                                << "Geli email sax ah.";
        QTest::newRow("empty email") << "email"
                                     << "  "
                                     << "Email waa waajib.";
        QTest::newRow("spaced email") << "email"
                                      << " a@b.so "
                                      << "";
        // Compared with the password "secret1" in the test body. The blank at the end makes the
        // two differ, so the confirmation is not trimmed.
        QTest::newRow("trailing space") << "confirm"
                                        << "secret1 "
                                        << "Furayaasha isma waafaqaan.";
        QTest::newRow("blank required") << "required"
                                        << "   "
                                        << "Qaybtan waa waajib.";
    }
    void signupRules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // Stays empty when the rule name matches none of the lines below. Such a row would pass if
        // its message is empty too, so a new row has to use one of these five names.
        std::optional<QString> got;
        if (rule == "password") got = signup_rules::passwordMin(value);
        if (rule == "name") got = signup_rules::nameMin(value);
        if (rule == "email") got = signup_rules::emailOnly(value);
        if (rule == "confirm") got = signup_rules::confirmPassword(value, "secret1");
        if (rule == "required") got = signup_rules::required(value);
        QCOMPARE(got.value_or(QString()), message);
    }

    void signupPayloadAndCountries()
    {
        signup_rules::Form f = validForm();
        QVariantMap p = signup_rules::payload(f);
        QCOMPARE(p.value("full_name").toString(), QStringLiteral("Amina Warsame"));
        QCOMPARE(p.value("email").toString(), QStringLiteral("amina@shop.example"));
        QCOMPARE(p.value("password").toString(), QStringLiteral("secret1 "));
        // QVariantMap gives an invalid value for a key it lacks, and that counts as null as well.
        // This line therefore accepts a missing key; signupSends checks on the JSON body that the
        // key is really sent.
        QVERIFY(p.value("username").isNull());
        QCOMPARE(p.value("base_currency").toString(), QStringLiteral("USD"));
        QCOMPARE(p.value("language").toString(), QStringLiteral("english"));
        f.area = QStringLiteral("  ");
        // An area of blanks counts as not given and becomes null, not an empty string.
        QVERIFY(signup_rules::payload(f).value("area").isNull());
        // Pins the size of the table, so adding or removing a country means changing this number.
        QCOMPARE(TilloraCountries::all().size(), 198);
        QCOMPARE(TilloraCountries::codeOf("Somaliland"), QStringLiteral("SLD"));
        QCOMPARE(TilloraCountries::codeOf("Kosovo"), QStringLiteral("XK"));
        QCOMPARE(TilloraCountries::areasOf("Kenya").size(), 8);
        // A flag is two regional indicator characters, counted from U+1F1E6 for "A". S is 18
        // further, U+1F1F8, and O is 14 further, U+1F1F4. The code may be in small letters.
        QCOMPARE(TilloraCountries::flagEmoji("so"), QString::fromUcs4(U"\U0001F1F8\U0001F1F4"));
        // A flag needs a two-letter code, so the three-letter code that the table holds for
        // Somaliland has none.
        QVERIFY(TilloraCountries::flagEmoji("SLD").isEmpty());
    }

    // JSON without a logo (nulls kept), multipart with one (nulls left out); then the session.
    void signupSends_data()
    {
        QTest::addColumn<bool>("logo");
        QTest::newRow("json") << false;
        QTest::newRow("multipart") << true;
    }
    void signupSends()
    {
        QFETCH(bool, logo);
        m_server.on("POST", "accounts/auth/signup-with-business/",
                    FakeReply::json(201, QJsonObject{{"detail", "Business created."}}));
        m_server.on("POST", "accounts/login/",
                    FakeReply::json(200, signInReply("business_owner", makeJwt(3600))));
        auto *screen = showOnNavigator(new SignupScreen);
        // The fields are written straight into the form, past setCountry(), which would clear the
        // area on a change of country.
        screen->form() = validForm();
        screen->form().area = QString();
        screen->form().country = QStringLiteral("Spain");
        screen->form().area = QStringLiteral("Madrid");
        if (logo) {
            screen->form().logoBytes = QByteArray("PNGDATA");
            screen->form().logoName = QStringLiteral("shop.png");
        }
        // Leaves the account step only when its fields are valid; submit() belongs to the business
        // step.
        screen->nextStep();
        QCOMPARE(screen->step(), 1);
        screen->submit();
        QTRY_VERIFY(authProvider()->state().isAuthenticated);
        const FakeRequest sent =
            m_server.requestsTo("POST", "accounts/auth/signup-with-business/").first();
        // The business is created before there is a session, so the request must carry no token.
        QVERIFY(!sent.hasHeader("Authorization"));
        if (logo) {
            // QVERIFY leaves the test when it fails, so the next line can use the part without a
            // null check.
            QVERIFY(sent.part("business_logo"));
            QCOMPARE(sent.part("business_logo")->fileName, QStringLiteral("shop.png"));
            QVERIFY(!sent.part("username"));
            QCOMPARE(sent.part("password")->text(), QStringLiteral("secret1 "));
        } else {
            const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
            // Without a logo the empty user name travels as an explicit JSON null. In the
            // multipart form above, the part is left out.
            QVERIFY(body.contains("username") && body.value("username").isNull());
            QCOMPARE(body.value("area").toString(), QStringLiteral("Madrid"));
        }
        const QJsonObject login =
            QJsonDocument::fromJson(m_server.requestsTo("POST", "accounts/login/").first().body)
                .object();
        // The sign-in that follows uses the trimmed e-mail of the form as its identity;
        // validForm() has blanks on both sides of it.
        QCOMPARE(login.value("identity").toString(), QStringLiteral("amina@shop.example"));
        QTRY_COMPARE(m_nav->currentRouteName(), AppRoutes::kBusinessSetup);
    }

    // Refusals keep the business step; after the server made the business a second press only
    // signs in; a two-step sign-in opens the dialog.
    void signupRetryOnlySignsIn()
    {
        m_server.on("POST", "accounts/auth/signup-with-business/",
                    FakeReply::json(201, QJsonObject{{"detail", "Business created."}}));
        // Counts the sign-in requests the server has answered, which lets one route reply
        // differently on the first and on the later attempts.
        int logins = 0;
        m_server.on("POST", "accounts/login/", [&logins](const FakeRequest &) {
            ++logins;
            if (logins == 1) return FakeReply::json(500, QJsonObject{{"detail", "Try later."}});
            return FakeReply::json(
                200, QJsonObject{{"two_step_required", true}, {"challenge_token", "challenge-1"}});
        });
        auto *screen = showOnNavigator(new SignupScreen);
        screen->form() = validForm();
        screen->nextStep();
        screen->submit();
        QTRY_COMPARE(logins, 1);
        // The counter rises when the server handles the request, before the client has read the
        // reply. Without waiting for loading to end, the snack bar and the step could be checked
        // too early.
        QTRY_VERIFY(!authProvider()->state().loading);
        // The server made the business although the sign-in failed. This flag is what the second
        // submit() relies on to leave out the sign-up, which would otherwise be sent twice for the
        // same e-mail.
        QVERIFY(screen->accountCreated());
        QCOMPARE(snackText(screen), QStringLiteral("Try later."));
        QCOMPARE(screen->step(), 1);
        screen->submit();
        QTRY_COMPARE(logins, 2);
        QCOMPARE(m_server.requestsTo("POST", "accounts/auth/signup-with-business/").size(), 1);
        // The second reply asks for a second step in place of giving a token, so the screen opens
        // its dialog and does not finish the sign-in.
        QTRY_VERIFY(screen->twoStepDialog());
    }

    void signupChecks()
    {
        auto *screen = showOnNavigator(new SignupScreen, 700);
        // The form is still empty here, so the account step refuses and the screen stays on step
        // 0.
        screen->nextStep();
        QCOMPARE(screen->step(), 0);
        QCOMPARE(snackText(screen), QStringLiteral("Fadlan sax xogta User."));
        screen->form() = validForm();
        // Without country and area the account step still passes, because they belong to the
        // business step; submit() is then the one that refuses.
        screen->form().country.reset();
        screen->form().area.reset();
        screen->nextStep();
        QCOMPARE(screen->step(), 1);
        // The business step fades in; a redraw within the step does not fade again.
        QVERIFY(TilloraCrossFade::isFadingIn(findByName(screen, "business-step")));
        // The fade must be over before submit() redraws the step; otherwise the check after it
        // could not tell a restarted fade from the first one.
        QTRY_VERIFY(!TilloraCrossFade::isFadingIn(findByName(screen, "business-step")));
        screen->submit();
        QCOMPARE(snackText(screen), QStringLiteral("Fadlan sax xogta Business."));
        QVERIFY(!TilloraCrossFade::isFadingIn(findByName(screen, "business-step")));
        screen->setCountry(QStringLiteral("Kenya"));
        // The name of the area field carries the country, so finding it also proves that the field
        // was rebuilt for Kenya. Kenya has a list of areas and gets a choice; Spain, further down,
        // gets a text field.
        auto *area = findByName<QComboBox>(screen, "area-dropdown-Kenya");
        QCOMPARE(area->count(), 8);
        QCOMPARE(area->itemText(0), QStringLiteral("Nairobi"));
        screen->form().area = QStringLiteral("Coast");
        screen->setCountry(QStringLiteral("Spain"));
        // An area belongs to its country: "Coast" was set for Kenya and must not stay when the
        // country becomes Spain.
        QVERIFY(!screen->form().area);
        QTRY_VERIFY(screen->findChild<TilloraTextField *>("area-text-Spain"));
        auto *country = findByName<QComboBox>(screen, "signupCountry");
        QCOMPARE(country->itemText(0), QStringLiteral("Afghanistan"));
        QCOMPARE(shownCurrency(screen)->currentData().toString(), QStringLiteral("EUR"));
        // The limit itself still gives one column: 620 px is narrow, 621 px is the first width
        // with two.
        QVERIFY(!SignupScreen::twoColumns(620));
        QVERIFY(SignupScreen::twoColumns(621));
        QTest::qWait(50);
        saveScreenshot(m_nav.get(), QStringLiteral("signup_business_narrow_light"));
    }

    // The base currency is the chosen country's until the user picks one; a country whose
    // currency the table lacks gives "USD"; the user's pick then stays whatever the country.
    void signupBaseFollowsCountry()
    {
        auto *screen = showOnNavigator(new SignupScreen, 700);
        screen->form() = validForm();
        screen->form().country.reset();
        screen->nextStep();
        // Looks the box up on each call, because setCountry() rebuilds the step and a pointer kept
        // from before would point at the hidden old box.
        const auto shown = [screen] { return shownCurrency(screen)->currentData().toString(); };
        QCOMPARE(shown(), QStringLiteral("USD"));
        // The order matters for Afghanistan: it follows the United Kingdom, so "USD" shows that
        // the currency falls back and does not simply keep GBP from the country before.
        const QList<QPair<const char *, const char *>> cases = {
            {"Kenya", "KES"},   {"Somaliland", "SLSH"},    {"Germany", "EUR"},
            {"Senegal", "XOF"}, {"United Kingdom", "GBP"}, {"Afghanistan", "USD"},
            {"Ethiopia", "ETB"}};
        for (const auto &[name, code] : cases) {
            screen->setCountry(QString::fromLatin1(name));
            QCOMPARE(screen->form().baseCurrency, QString::fromLatin1(code));
            QCOMPARE(shown(), QString::fromLatin1(code));
        }
        QComboBox *currency = shownCurrency(screen);
        const int tzs = currency->findData(QStringLiteral("TZS"));
        currency->setCurrentIndex(tzs);
        // QComboBox sends activated() when a user picks an entry, not when code calls
        // setCurrentIndex(). It is sent by hand here so that the screen takes TZS for the user's
        // own choice; after that Kenya no longer brings back KES.
        emit currency->activated(tzs);
        screen->setCountry(QStringLiteral("Kenya"));
        QCOMPARE(shown(), QStringLiteral("TZS"));
        QCOMPARE(signup_rules::payload(screen->form()).value("base_currency").toString(),
                 QStringLiteral("TZS"));
    }

    // The word-mark's lettering stands out from its card in both themes, and changes with the
    // theme while the screen is open.
    void wordmarkReadsInBothThemes()
    {
        // Returns the strongest contrast that any pixel of the lettering has against the card's
        // surface colour. It works on a grabbed picture, so it measures what is really painted,
        // not what a palette says.
        const auto lettering = [](QWidget *mark) {
            // The card behind the picture, painted with it; the badge is the left fifth.
            QWidget *card = mark->parentWidget();
            // Climbs to the nearest parent with "Card" in its object name, in any case of letters.
            // If there is none, the whole window is grabbed instead.
            while (card &&
                   !card->objectName().contains(QStringLiteral("Card"), Qt::CaseInsensitive))
                card = card->parentWidget();
            if (!card) card = mark->window();
            const QImage shot = card->grab().toImage();
            // The mark's place inside the grabbed picture, in the coordinates of the card.
            const QRect box(mark->mapTo(card, QPoint(0, 0)), mark->size());
            const QColor surface = TilloraKitColors::current().surface;
            // 1 is the lowest contrast ratio there is, that of two equal colours. The scan starts
            // a quarter of the way in, which clears the badge: in a mark 200 px wide the badge
            // takes 40 px and the scan begins at 50.
            double best = 1;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left() + box.width() / 4; x <= box.right(); ++x)
                    best = std::max(best, contrastRatio(shot.pixelColor(x, y), surface));
            return best;
        };
        for (const bool signup : {false, true}) {
            // Light is set before the screen is built, so the dark check further down really tests
            // a change on an open screen.
            useAppearance(false);
            QWidget *screen = signup
                                  ? static_cast<QWidget *>(showOnNavigator(new SignupScreen, 700))
                                  : showOnNavigator(new LoginScreen, 700);
            const char *name = signup ? "signupWordmark" : "loginWordmark";
            QWidget *mark = findByName(screen, name);
            QTest::qWait(20);
            QVERIFY2(lettering(mark) > 7, name);
            useAppearance(true);
            // The repaint comes after the switch, so the card is grabbed again on each try until
            // the lettering reads.
            QTRY_VERIFY2(lettering(mark) > 7, name);
            saveScreenshot(m_nav.get(), QString::fromLatin1(name) + QStringLiteral("_dark"));
            useAppearance(false);
            QTRY_VERIFY2(lettering(mark) > 7, name);
        }
    }

    // Opened in light, both sign-up steps and a recovery step with its error follow a switch to
    // dark and back.
    void followsThemeSwitch()
    {
        ThemeController::setApplyToApplication(true); // the switch reaches every widget
        // Puts the setting back however the test ends, since a failing check returns from the
        // middle of the function.
        const auto restore = qScopeGuard([] { ThemeController::setApplyToApplication(false); });
        auto *signup = showOnNavigator(new SignupScreen, 700);
        QTest::qWait(20);
        if (!checkFollowsTheme(m_nav.get(), QStringLiteral("signup_account"))) return;
        signup->form() = validForm();
        signup->nextStep();
        QCOMPARE(signup->step(), 1);
        // Colours are compared after the fade, because a half-faded step shows mixed colours.
        QTRY_VERIFY(!TilloraCrossFade::isFadingIn(findByName(signup, "business-step")));
        if (!checkFollowsTheme(m_nav.get(), QStringLiteral("signup_business"))) return;

        // This replaces m_nav, so the sign-up screen is gone from here on and its pointer must not
        // be used.
        auto *recovery = showOnNavigator(new ForgotPasswordScreen, 600);
        // Blanks are enough to bring up the error without any reply from the server, so this test
        // needs no recovery route.
        recovery->setIdentity(QStringLiteral("   "));
        waitForTask(recovery->submitIdentity());
        QVERIFY(recovery->error());
        QTRY_VERIFY(findByName(recovery, "forgotError")->isVisible());
        checkFollowsTheme(m_nav.get(), QStringLiteral("recovery_identity_error"));
    }

    // Opened in light, the profile page follows a switch to dark and back.
    void profileFollowsThemeSwitch()
    {
        ThemeController::setApplyToApplication(true); // the switch reaches every widget
        const auto restore = qScopeGuard([] { ThemeController::setApplyToApplication(false); });
        signedIn();
        serveProfile(ownerProfile());
        auto *profile = showPanel(new UserProfileSettingsContent, 1000);
        QTRY_VERIFY(!profile->isLoading());
        if (!checkFollowsTheme(m_host.get(), QStringLiteral("profile_page"),
                               {&settings_colors::rowStateIn}))
            return;
        // The contact row's "Verified" reads on its card in either theme.
        for (const bool dark : {true, false}) {
            useAppearance(dark);
            // The label is looked up anew for each theme, so the check does not lean on a label
            // from before the switch. Null after the search means that the row shows no
            // "Verified", which the QVERIFY catches before the palette is read.
            QLabel *state = nullptr;
            for (QLabel *l : findByName(profile, "profileRow1")->findChildren<QLabel *>())
                if (l->text() == QStringLiteral("Verified")) state = l;
            QVERIFY(state);
            const double contrast = contrastRatio(state->palette().color(QPalette::WindowText),
                                                  TilloraKitColors::current().surface);
            QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast, 'f', 2)));
        }
    }

    // The open lists name each entry over a small line: a country's code, a currency's country,
    // with the currency's symbol at the right; the closed field reads the name alone.
    void signupChoiceEntries()
    {
        auto *screen = showOnNavigator(new SignupScreen, 700);
        screen->form() = validForm();
        screen->nextStep();
        auto *country = findByName<QComboBox>(screen, "signupCountry");
        const int somaliland = country->findData(QStringLiteral("Somaliland"));
        QCOMPARE(country->itemText(somaliland), QStringLiteral("Somaliland"));
        QCOMPARE(country->itemData(somaliland, kSignupOptionSubLineRole).toString(),
                 QStringLiteral("SLD"));
        QCOMPARE(
            country->itemData(country->findData(QStringLiteral("Kenya")), kSignupOptionSubLineRole)
                .toString(),
            QStringLiteral("KE"));
        // The plain lookup by name is enough here: setCountry() is not called in this test, so the
        // business step was not rebuilt and there is no hidden second box.
        auto *currency = findByName<QComboBox>(screen, "signupCurrency");
        const int usd = currency->findData(QStringLiteral("USD"));
        QCOMPARE(currency->itemText(usd), QStringLiteral("USD - US Dollar"));
        QCOMPARE(currency->itemData(usd, kSignupOptionSubLineRole).toString(),
                 QStringLiteral("United States"));
        QCOMPARE(currency->itemData(usd, kSignupOptionTrailingRole).toString(),
                 QStringLiteral("$"));
        // Two-line entries stand taller than the closed field's one line.
        const QModelIndex entry = currency->model()->index(usd, 0);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, 20);
        // The offered rectangle is 20 px high, so 48 has to come from the entry's two lines and
        // not from the room it was given.
        QCOMPARE(currency->itemDelegate()->sizeHint(option, entry).height(), 48);
        currency->showPopup();
        QTRY_VERIFY(currency->view()->isVisible());
        QTest::qWait(50);
        // The open list lives in a window of its own, so the picture is taken of the view's window
        // and not of the navigator.
        saveScreenshot(currency->view()->window(), QStringLiteral("signup_currency_list_light"));
        currency->hidePopup();
    }

    // ---- Recovery ----------------------------------------------------------------------

    // Four methods do not fit one line of a narrow window: the chips wrap, none is squeezed.
    void recoveryChipsWrap()
    {
        m_server.on(
            "POST", "accounts/password-reset/options/",
            FakeReply::json(200, QJsonObject{{"methods", QJsonObject{{"email", true},
                                                                     {"authenticator", true},
                                                                     {"recovery_code", true},
                                                                     {"security_question", true}}},
                                             {"masked_email", "am***@example.com"}}));
        auto *screen = showOnNavigator(new ForgotPasswordScreen, 420);
        screen->setIdentity(QStringLiteral("amina"));
        waitForTask(screen->submitIdentity());
        QCOMPARE(screen->step(), ForgotPasswordScreen::Step::method);
        QWidget *first = nullptr;
        // The chips appear some time after the step has changed. The assignment inside the check
        // repeats the search until it finds one, and leaves the pointer ready for the lines below.
        QTRY_VERIFY((first = screen->findChild<QWidget *>("method_email")));
        auto *last = findByName(screen, "method_security_question");
        // A lower top edge of the last chip means that the row has wrapped. This is polled because
        // the layout settles on the event loop.
        QTRY_VERIFY(last->y() > first->y());
        for (const char *name : {"method_email", "method_authenticator", "method_recovery_code",
                                 "method_security_question"}) {
            auto *chip = qobject_cast<QWidget *>(findByName(screen, name));
            QVERIFY(chip->width() >= chip->sizeHint().width());
            // Maps the chip's right edge into the screen's coordinates, so that a chip running out
            // of the window is caught even when it has its full width.
            QVERIFY(chip->mapTo(screen, QPoint(chip->width(), 0)).x() <= screen->width());
        }
        saveScreenshot(m_nav.get(), QStringLiteral("recovery_methods_420_light"));
    }

    void recoverySteps()
    {
        // The four flags test how a method is read: true and the text "TRUE" count as offered, the
        // number 1 and the text "yes" do not. That leaves email and authenticator in the check
        // below.
        m_server.on("POST", "accounts/password-reset/options/",
                    FakeReply::json(
                        200, QJsonObject{{"methods", QJsonObject{{"email", "TRUE"},
                                                                 {"authenticator", true},
                                                                 {"recovery_code", 1},
                                                                 {"security_question", "yes"}}}}));
        m_server.on("POST", "accounts/password-reset/request-code/",
                    FakeReply::json(500, QJsonObject{{"detail", "Mail is down."}}));
        m_server.on("POST", "accounts/password-reset/verify-method/",
                    FakeReply::json(200, QJsonObject{{"reset_token", "reset-1"}}));
        m_server.on("POST", "accounts/password-reset/complete/",
                    FakeReply::json(200, QJsonObject{{"detail", "ok"}}));
        auto *screen = showOnNavigator(new ForgotPasswordScreen, 600);
        screen->setIdentity(QStringLiteral("   "));
        waitForTask(screen->submitIdentity());
        QCOMPARE(screen->error().value_or(QString()),
                 QStringLiteral("Enter your email, username, or phone."));
        // Holds for the whole server, not just this route: a blank identity is refused before
        // anything is sent, and opening the screen sends nothing either.
        QVERIFY(m_server.requests().isEmpty());
        screen->setIdentity(QStringLiteral(" amina "));
        waitForTask(screen->submitIdentity());
        QCOMPARE(screen->step(), ForgotPasswordScreen::Step::method);
        QCOMPARE(screen->offeredMethods(), (QStringList{"email", "authenticator"}));
        QTRY_VERIFY(showsText(screen, "Email code"));
        QTRY_VERIFY(showsText(screen, "Choose a recovery method to continue."));
        screen->selectMethod(QStringLiteral("email"));
        waitForTask(screen->sendCode());
        QCOMPARE(screen->error().value_or(QString()), QStringLiteral("Mail is down."));
        // A failed code request leaves the screen on the method step, so another method can still
        // be chosen.
        screen->selectMethod(QStringLiteral("authenticator"));
        screen->setCode(QStringLiteral("123456"));
        saveScreenshot(m_nav.get(), QStringLiteral("recovery_method_light"));
        waitForTask(screen->verify());
        const QJsonObject verify =
            QJsonDocument::fromJson(
                m_server.requestsTo("POST", "accounts/password-reset/verify-method/").first().body)
                .object();
        QCOMPARE(verify.value("method").toString(), QStringLiteral("authenticator"));
        QCOMPARE(verify.value("code").toString(), QStringLiteral("123456"));
        // The body carries just what the chosen method needs: a code for the authenticator, an
        // answer for the security question. recoveryNoTokenAndNoMethods checks the other half.
        QVERIFY(!verify.contains("answer"));
        QCOMPARE(screen->step(), ForgotPasswordScreen::Step::password);
        // Breaks both rules at once, with seven characters and a different repeat. The length is
        // reported first; the next attempt has eight characters and so reaches the comparison.
        screen->setPasswords(QStringLiteral("1234567"), QStringLiteral("other"));
        waitForTask(screen->changePassword());
        QCOMPARE(screen->error().value_or(QString()),
                 QStringLiteral("Password must be at least 8 characters."));
        screen->setPasswords(QStringLiteral("12345678"), QStringLiteral("1234567x"));
        waitForTask(screen->changePassword());
        QCOMPARE(screen->error().value_or(QString()), QStringLiteral("Passwords do not match."));
        // Both refusals happened on the screen, so the server has not been asked to complete
        // anything yet.
        QVERIFY(m_server.requestsTo("POST", "accounts/password-reset/complete/").isEmpty());
        screen->setPasswords(QStringLiteral("12345678"), QStringLiteral("12345678"));
        QPointer<ForgotPasswordScreen> alive(screen);
        waitForTask(screen->changePassword());
        const QJsonObject done =
            QJsonDocument::fromJson(
                m_server.requestsTo("POST", "accounts/password-reset/complete/").first().body)
                .object();
        // The token from the verify reply has to be carried over into the last request; it is the
        // link between the two steps.
        QCOMPARE(done.value("reset_token").toString(), QStringLiteral("reset-1"));
        // Success leaves for the login route, so from here the test asks the navigator and no
        // longer the screen.
        QCOMPARE(m_nav->currentRouteName(), AppRoutes::kLogin);
    }

    void recoveryNoTokenAndNoMethods()
    {
        m_server.on(
            "POST", "accounts/password-reset/options/",
            FakeReply::json(200, QJsonObject{{"methods", QJsonObject{{"security_question", true}}},
                                             {"security_question", "First school?"}}));
        // A success status without a reset token. The screen must treat it as a failure and stay
        // on the method step, as the last step would have nothing to send.
        m_server.on("POST", "accounts/password-reset/verify-method/",
                    FakeReply::json(200, QJsonObject{}));
        auto *screen = showOnNavigator(new ForgotPasswordScreen, 600);
        screen->setIdentity(QStringLiteral("amina"));
        waitForTask(screen->submitIdentity());
        screen->selectMethod(QStringLiteral("security_question"));
        // A code is filled in as well, to show that it is left out of the body when the security
        // question is the chosen method.
        screen->setCode(QStringLiteral("999"));
        screen->setAnswer(QStringLiteral("Hargeisa"));
        waitForTask(screen->verify());
        const QJsonObject verify =
            QJsonDocument::fromJson(
                m_server.requestsTo("POST", "accounts/password-reset/verify-method/").first().body)
                .object();
        QVERIFY(!verify.contains("code"));
        QCOMPARE(verify.value("answer").toString(), QStringLiteral("Hargeisa"));
        QCOMPARE(screen->error().value_or(QString()), QStringLiteral("Reset token not found"));
        QCOMPARE(screen->step(), ForgotPasswordScreen::Step::method);
        screen->useAnotherAccount();
        QCOMPARE(screen->step(), ForgotPasswordScreen::Step::identity);
    }

    // ---- Security centre ---------------------------------------------------------------

    void securityScore_data()
    {
        // The rows fit a base of 15 plus 20 for the verified e-mail, 30 for the authenticator, 20
        // for the question and 15 for unused recovery codes, together 100. E-mail, question and
        // codes give 15 + 20 + 20 + 15 = 70. The last column counts the items still open out of
        // these four.
        QTest::addColumn<QJsonObject>("summary");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("band");
        QTest::addColumn<int>("left");
        QTest::newRow("nothing") << QJsonObject{} << 15 << "Risk" << 4;
        QTest::newRow("e-mail") << QJsonObject{{"is_email_verified", true}} << 35 << "Risk" << 3;
        QTest::newRow("authenticator as True")
            << QJsonObject{{"two_factor_enabled", "True"}} << 45 << "Risk" << 3;
        // Flags are true as a boolean or as text in any case shown here, "True" or "true"; the
        // number 1 does not switch anything on.
        QTest::newRow("1 is off") << QJsonObject{{"two_factor_enabled", 1}} << 15 << "Risk" << 4;
        QTest::newRow("e-mail, question, codes") << QJsonObject{{"is_email_verified", true},
                                                                {"has_security_question", true},
                                                                {"unused_recovery_codes", "4"}}
                                                 << 70 << "Caution" << 1;
        // "4.0" is not read as a whole number, so the codes add nothing: 15 + 20 + 30 = 65, with
        // the question and the codes left open. The text "4" in the row above does count.
        QTest::newRow("4.0 counts nothing") << QJsonObject{{"is_email_verified", true},
                                                           {"two_factor_enabled", true},
                                                           {"unused_recovery_codes", "4.0"}}
                                            << 65 << "Caution" << 2;
        QTest::newRow("e-mail, authenticator, codes") << QJsonObject{{"is_email_verified", true},
                                                                     {"two_factor_enabled", true},
                                                                     {"unused_recovery_codes", 3}}
                                                      << 80 << "Secure" << 1;
        QTest::newRow("all") << QJsonObject{{"is_email_verified", true},
                                            {"two_factor_enabled", true},
                                            {"has_security_question", "true"},
                                            {"unused_recovery_codes", 2}}
                             << 100 << "Secure" << 0;
    }
    void securityScore()
    {
        QFETCH(QJsonObject, summary);
        QFETCH(int, score);
        QFETCH(QString, band);
        QFETCH(int, left);
        const auto s = security_rules::Summary::of(summary);
        QCOMPARE(security_rules::score(s), score);
        QCOMPARE(security_rules::bandOf(score).label, band);
        // Counts the unfinished items of the checklist, so a weight and its item cannot drift
        // apart without a row failing.
        int open = 0;
        for (const auto &item : security_rules::checklist(s))
            open += item.done ? 0 : 1;
        QCOMPARE(open, left);
    }

    void securityReaders()
    {
        // Entries that are blank after trimming are dropped, and a list with nothing left falls
        // back to the built-in questions.
        QCOMPARE(
            security_rules::Summary::of(QJsonObject{{"security_questions", QJsonArray{" ", ""}}})
                .questions,
            security_rules::builtInQuestions());
        QCOMPARE(security_rules::sessionLabel(QJsonObject{{"user_agent", "Macintosh"}}),
                 QStringLiteral("Mac device"));
        // The text names both systems, and Android wins: it has to be tested before Windows.
        QCOMPARE(security_rules::sessionLabel(QJsonObject{{"user_agent", "Windows; Android"}}),
                 QStringLiteral("Android device"));
        // A text that is not a date is shown trimmed as it came, while an empty one reads "Never".
        QCOMPARE(security_rules::lastActive(QJsonValue(" soon ")), QStringLiteral("soon"));
        QCOMPARE(security_rules::lastActive(QJsonValue("")), QStringLiteral("Never"));
        // A session can be ended when it is active and its id is a number; the text "abc" fails
        // the second condition, the inactive session the first.
        QVERIFY(!security_rules::revocable(QJsonObject{{"id", "abc"}, {"is_active", true}}));
        QVERIFY(!security_rules::revocable(QJsonObject{{"id", 4}, {"is_active", false}}));
        QVERIFY(security_rules::revocable(QJsonObject{{"id", 4}, {"is_active", true}}));
        QCOMPARE(security_rules::remainingLine(1),
                 QStringLiteral("1 security item left to complete."));
    }

    // Each action failing: its error shows in the open dialog, inputs stay; the dialog is
    // rebuilt after an action; a second press while one runs sends nothing.
    void securityActions()
    {
        signedIn();
        QJsonObject summary{{"email", "a@b.so"}, {"two_factor_enabled", false}};
        // The handler reads the summary at each request, so the change made by the confirm route
        // below shows up at the next reload.
        m_server.on("GET", "accounts/security/summary/",
                    [&summary](const FakeRequest &) { return FakeReply::json(200, summary); });
        m_server.on(
            "GET", "accounts/security/sessions/",
            FakeReply::json(200,
                            QJsonObject{{"sessions", QJsonArray{QJsonObject{{"id", 3},
                                                                            {"user_agent", "Linux"},
                                                                            {"is_active", true}},
                                                                "junk"}}}));
        // The delay keeps the first request running while the second press happens; with an
        // instant reply the test could not show that the second is refused.
        m_server.on("PUT", "accounts/change-password/",
                    FakeReply::json(400, QJsonObject{{"new_password", QJsonArray{"Too short."}}})
                        .delayed(150));
        m_server.on(
            "POST", "accounts/security/totp/setup/",
            FakeReply::json(200, QJsonObject{{"secret", "ABCD"},
                                             {"otpauth_uri", "otpauth://totp/x?secret=ABCD"}}));
        m_server.on("POST", "accounts/security/totp/confirm/", [&summary](const FakeRequest &) {
            summary.insert("two_factor_enabled", true);
            summary.insert("unused_recovery_codes", 2);
            return FakeReply::json(200, QJsonObject{{"recovery_codes", QJsonArray{"C-1", "C-2"}}});
        });
        auto *panel = showPanel(new SecuritySettingsContent);
        QTRY_VERIFY(!panel->isLoading());
        // The list also holds the text "junk". Entries that are not objects are dropped, which
        // leaves one session.
        QCOMPARE(panel->sessions().size(), 1);
        QCOMPARE(panel->score(), 15);
        // Change password fails: the error shows in the dialog, the inputs stay.
        QTest::qWait(0);
        // The coroutine is started and not waited for, because the test has to go on while the
        // dialog is open. The panel is passed as an argument on purpose: arguments are copied into
        // the coroutine, whereas a capture would live in the temporary lambda, which is gone after
        // this statement.
        [](SecuritySettingsContent *p) -> QCoro::Task<> {
            co_await p->openDialog(SecuritySettingsContent::Action::password);
        }(panel);
        QTRY_VERIFY(panel->openDialogWidget());
        panel->setInput("pwCurrent", "old");
        panel->setInput("pwNew", "x");
        // Both calls are made before the event loop runs again, so the second one meets the first
        // still in progress. Both tasks are then waited for, and the server must have seen one
        // request.
        auto first = panel->changePassword();
        auto second = panel->changePassword();
        waitForTask(std::move(first));
        waitForTask(std::move(second));
        QCOMPARE(m_server.requestsTo("PUT", "accounts/change-password/").size(), 1);
        // An error given per field is shown as the field name, a colon and its first message.
        QCOMPARE(panel->error().value_or(QString()), QStringLiteral("new_password: Too short."));
        QTRY_VERIFY(panel->openDialogWidget()->findChild<QWidget *>("dialogError"));
        QCOMPARE(panel->input("pwCurrent"), QStringLiteral("old"));
        panel->openDialogWidget()->reject();
        // The next dialog is opened after this one has really gone, since openDialogWidget() holds
        // one dialog at a time.
        QTRY_VERIFY(!panel->openDialogWidget());
        // The authenticator: set up (no reload), then enable; the dialog turns to the
        // switch-off form and the codes are held.
        [](SecuritySettingsContent *p) -> QCoro::Task<> {
            co_await p->openDialog(SecuritySettingsContent::Action::twoFactor);
        }(panel);
        QTRY_VERIFY(panel->openDialogWidget());
        // The count before the set-up, to compare with the count after it: asking for a secret
        // changes nothing on the account, so the summary must not be read again.
        const int summaries = int(m_server.requestsTo("GET", "accounts/security/summary/").size());
        waitForTask(panel->setupTotp());
        QCOMPARE(int(m_server.requestsTo("GET", "accounts/security/summary/").size()), summaries);
        QTRY_VERIFY(panel->openDialogWidget()->findChild<TotpQrBox *>("totpQrBox"));
        QVERIFY(panel->openDialogWidget()->findChild<TotpQrBox *>("totpQrBox")->hasCode());
        saveScreenshot(panel->openDialogWidget(), QStringLiteral("security_totp_setup_light"));
        panel->setInput("totpOnCode", "123456");
        waitForTask(panel->enableTotp());
        QCOMPARE(panel->recoveryCodes(), (QStringList{"C-1", "C-2"}));
        QVERIFY(!panel->totpSetup());
        // Comes from the summary read again after the confirm route has changed it, not from the
        // reply itself, which holds just the codes.
        QVERIFY(panel->summary().twoFactor);
        QTRY_VERIFY(panel->openDialogWidget()->findChild<QWidget *>("disableTotp"));
        panel->openDialogWidget()->reject();
        QTRY_VERIFY(!panel->openDialogWidget());
        // 15 as the base, 30 for the authenticator and 15 for the two unused codes. The e-mail is
        // not verified in this summary and adds nothing.
        QCOMPARE(panel->score(), 60);
        // The question choice: a long question does not widen the field; the open list wraps
        // it on two lines, while a short one keeps one.
        [](SecuritySettingsContent *p) -> QCoro::Task<> {
            co_await p->openDialog(SecuritySettingsContent::Action::question);
        }(panel);
        QTRY_VERIFY(panel->openDialogWidget());
        QComboBox *choice = nullptr;
        QTRY_VERIFY(
            (choice = panel->openDialogWidget()->findChild<QComboBox *>("securityQuestionChoice")));
        const QString longQuestion =
            QStringLiteral("What was the name of the street where your grandparents lived when "
                           "you first visited them as a child?");
        choice->addItem(longQuestion);
        // The box must not take its width from the longest entry, or one long question would push
        // the dialog wider.
        QVERIFY(choice->minimumSizeHint().width() < 300);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, 20);
        // Captures the option by reference, so the narrower width set further down applies to the
        // later calls as well.
        const auto heightOf = [&](int row) {
            return choice->itemDelegate()
                ->sizeHint(option, choice->model()->index(row, 0))
                .height();
        };
        const int shortHeight = heightOf(1); // "In what city were you born?"
        QVERIFY(heightOf(choice->count() - 1) > shortHeight);
        // However narrow the list, never a third line.
        option.rect.setWidth(60);
        // At 60 px the question would need many lines. Staying below twice the height of a
        // one-line entry shows that it is cut off after the second.
        QVERIFY(heightOf(choice->count() - 1) < shortHeight * 2);
        panel->openDialogWidget()->reject();
        QTRY_VERIFY(!panel->openDialogWidget());
    }

    // A blank otpauth URI gives the grey QR glyph at 76 px in the box's centre, not a code.
    void totpQrBoxBlankUri()
    {
        for (const QString &uri : {QString(), QStringLiteral("   ")}) {
            TotpQrBox box(uri);
            QVERIFY(!box.hasCode());
            QImage image(box.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            box.render(&image);
            // Grows into the smallest rectangle around all the pixels taken for the glyph; joining
            // an empty rectangle with a first pixel gives just that pixel.
            QRect grey;
            // The outer two pixels on every side are left out, so that the edge of the box is not
            // taken for part of the glyph.
            for (int y = 2; y < image.height() - 2; ++y)
                for (int x = 2; x < image.width() - 2; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // A glyph pixel is fairly dark and its blue differs from its red. A pixel of
                    // 100 red and 139 blue counts; the white ground, with 255 red, and a neutral
                    // grey with equal parts do not.
                    if (c.red() < 200 && qAbs(c.blue() - c.red()) > 8) grey |= QRect(x, y, 1, 1);
                }
            QVERIFY2(
                grey.width() >= 50 && grey.height() >= 50,
                qPrintable(QStringLiteral("glyph %1x%2").arg(grey.width()).arg(grey.height())));
            // Together with the check above this brackets the size: at least 50 px, as the drawing
            // need not fill its square, and at most the square itself.
            QVERIFY(grey.width() <= TotpQrBox::kBlankIconSize);
            QVERIFY(qAbs(grey.center().x() - box.width() / 2) <= 2);
            QVERIFY(qAbs(grey.center().y() - box.height() / 2) <= 2);
        }
        TotpQrBox coded(QStringLiteral("otpauth://totp/Mirvanto:a?secret=ABC"));
        QVERIFY(coded.hasCode());
    }

    void securityLoadFailure()
    {
        signedIn();
        // The reply is an HTML page and not JSON, as a gateway in front of the server might send.
        // Loading must still end, with an error on the page.
        m_server.on("GET", "accounts/security/summary/", FakeReply::htmlErrorPage(502));
        auto *panel = showPanel(new SecuritySettingsContent);
        QTRY_VERIFY(!panel->isLoading());
        QVERIFY(panel->error());
        // The same score as for an empty summary: without data nothing counts as done.
        QCOMPARE(panel->score(), 15);
        QVERIFY(panel->findChild<QWidget *>("securityError"));
    }

    // ---- Profile -----------------------------------------------------------------------

    void profileReaders_data()
    {
        // The rows fit a score in eighths, over the six texts and the two flags of the full
        // profile. One gap gives 7/8, 87.5 rounded to 88, and two give 6/8, which is 75.
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("status");
        QTest::newRow("empty") << QJsonObject{} << 0 << 6 << "U"
                               << "Needs details";
        // The double blank in the name and the one after "TRUE" are on purpose: the initials come
        // from the first two words, and the flag is trimmed and read in any case of letters.
        const QJsonObject full{{"full_name", "Amina  Warsame Ali"},
                               {"username", "amina"},
                               {"email", "a@b.so"},
                               {"phone", "063"},
                               {"gender", "female"},
                               {"business_name", "Shop"},
                               {"is_email_verified", "TRUE "},
                               {"is_approved", true}};
        QJsonObject noPhone = full;
        noPhone.remove("phone");
        QTest::newRow("all but phone") << noPhone << 88 << 1 << "AW"
                                       << "Almost complete";
        QJsonObject unapproved = full;
        unapproved.insert("is_approved", false);
        // The same score as the row before but another status. The missing approval costs an
        // eighth, yet is nothing the user can fill in, so no item is missing and the profile reads
        // complete.
        QTest::newRow("unapproved") << unapproved << 88 << 0 << "AW"
                                    << "Complete";
        QJsonObject numberVerified = full;
        numberVerified.insert("is_email_verified", 1);
        numberVerified.insert("full_name", "");
        // Two gaps: the number 1 does not count as verified, and the name is empty. The initials
        // then fall back to the user name, "amina", and give "A"; the empty profile above ends at
        // "U".
        QTest::newRow("1 is not verified") << numberVerified << 75 << 2 << "A"
                                           << "Almost complete";
    }
    void profileReaders()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(int, score);
        QFETCH(int, missing);
        QFETCH(QString, initials);
        QFETCH(QString, status);
        QCOMPARE(profile_rules::score(profile), score);
        QCOMPARE(int(profile_rules::missing(profile).size()), missing);
        // One truth: the card reads complete exactly when no item is left to complete.
        QCOMPARE(profile_rules::status(score, missing), status);
        QCOMPARE(profile_rules::headline(score, missing),
                 status == QLatin1String("Complete")
                     ? QStringLiteral("Your profile information is complete")
                     : QStringLiteral("Your profile needs a few details"));
        QCOMPARE(profile_rules::initials(profile), initials);
        QCOMPARE(profile_rules::label(QJsonValue("business_owner")),
                 QStringLiteral("Business Owner"));
        QCOMPARE(profile_rules::label(QJsonValue("PRO")), QStringLiteral("Pro"));
    }

    // Only changed fields go; a new e-mail carries the password (and the code when typed).
    void profileBody_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        // The keys must be written in alphabetical order, because QJsonObject::keys() returns them
        // sorted and the lists are compared as they stand.
        QTest::addColumn<QStringList>("keys");
        // The e-mail is trimmed and compared without regard to case, so this is no change: neither
        // it nor the password is sent.
        QTest::newRow("same e-mail in capitals") << " A@B.so "
                                                 << "" << QStringList{"phone"};
        QTest::newRow("new e-mail, no code") << "new@b.so"
                                             << "" << QStringList{"email", "password", "phone"};
        QTest::newRow("new e-mail and code")
            << "new@b.so"
            << " 123456 " << QStringList{"code", "email", "password", "phone"};
    }
    void profileBody()
    {
        QFETCH(QString, email);
        QFETCH(QString, code);
        QFETCH(QStringList, keys);
        const QJsonObject profile{{"full_name", "Amina"}, {"email", "a@b.so"}, {"phone", "1"}};
        // The edits start as a copy of the profile, so a field that is not touched, here the full
        // name, equals the stored value and stays out of the body.
        profile_rules::Edits e = profile_rules::Edits::of(profile);
        e.email = email;
        e.phone = QStringLiteral(" 2 ");
        // The password keeps its blanks while the phone loses them: " pw " goes out as typed, " 2
        // " as "2".
        e.password = QStringLiteral(" pw ");
        e.code = code;
        const QJsonObject body = profile_rules::changedBody(e, profile);
        QStringList got = body.keys();
        QCOMPARE(got, keys);
        QCOMPARE(body.value("phone").toString(), QStringLiteral("2"));
        if (body.contains("password"))
            QCOMPARE(body.value("password").toString(), QStringLiteral(" pw "));
        if (body.contains("email"))
            QCOMPARE(body.value("email").toString(), QStringLiteral("new@b.so"));
    }

    void profileFailedReadAndSave()
    {
        signedIn();
        // Tells the three reads apart: the first, when the panel opens, fails; the second, from
        // load(), gives the phone "1"; the third, after the save, gives "777".
        int reads = 0;
        m_server.on("GET", "accounts/profile/", [&reads](const FakeRequest &) {
            ++reads;
            if (reads == 1) return FakeReply::json(500, QJsonObject{{"detail", "Down."}});
            return FakeReply::json(200, QJsonObject{{"full_name", "Amina"},
                                                    {"username", "amina"},
                                                    {"email", "a@b.so"},
                                                    {"phone", reads > 2 ? "777" : "1"}});
        });
        // An array where a profile object is expected, sent with a success status.
        m_server.on("PATCH", "accounts/profile/", FakeReply::json(200, QJsonArray{}));
        auto *panel = showPanel(new UserProfileSettingsContent);
        QTRY_VERIFY(!panel->isLoading());
        QVERIFY(!panel->hasProfile());
        QVERIFY(panel->findChild<QWidget *>("profileLoadFailure"));
        QVERIFY(!panel->findChild<QWidget *>("editUserProfile"));
        // Without a profile that was read there is nothing to compare the edits with, so save()
        // reports false and sends nothing.
        QVERIFY(!waitForTask(panel->save()));
        QVERIFY(m_server.requestsTo("PATCH", "accounts/profile/").isEmpty());
        waitForTask(panel->load());
        QVERIFY(panel->hasProfile());
        QTRY_VERIFY(panel->findChild<QWidget *>("editUserProfile"));
        panel->edits().phone = QStringLiteral("777");
        QVERIFY(waitForTask(panel->save()));
        const QJsonObject sent =
            QJsonDocument::fromJson(m_server.requestsTo("PATCH", "accounts/profile/").first().body)
                .object();
        QCOMPARE(sent.keys(), QStringList{"phone"});
        // The reply was no profile: it was read again rather than blanked.
        QCOMPARE(panel->profile().value("full_name").toString(), QStringLiteral("Amina"));
        // The phone "777" is given from the third read on, so this shows that the profile was
        // fetched again after the save.
        QCOMPARE(panel->profile().value("phone").toString(), QStringLiteral("777"));
    }

    // ---- Screens -----------------------------------------------------------------------

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        // Set before any widget is built, so the pictures show screens made in this theme and not
        // ones that were switched to it.
        useAppearance(dark);
        signedIn();
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        m_server.on(
            "GET", "accounts/security/summary/",
            FakeReply::json(200, QJsonObject{{"email", "owner@shop.example"},
                                             {"is_email_verified", true},
                                             {"two_factor_enabled", true},
                                             {"unused_recovery_codes", 3},
                                             {"trusted_devices_count", 1},
                                             {"trusted_devices",
                                              QJsonArray{QJsonObject{{"id", 1},
                                                                     {"device_label", "iPad"},
                                                                     {"is_active", true}}}}}));
        m_server.on("GET", "accounts/security/sessions/",
                    FakeReply::json(
                        200, QJsonObject{{"sessions", QJsonArray{QJsonObject{
                                                          {"id", 3},
                                                          {"user_agent", "Windows NT"},
                                                          {"ip_address", "10.0.0.2"},
                                                          {"last_seen_at", "2026-03-07T14:05:00Z"},
                                                          {"is_active", true}}}}}));
        serveProfile(ownerProfile());
        for (int width : {1280, 480}) {
            const QString size = width == 1280 ? QStringLiteral("1280") : QStringLiteral("480");
            auto *security = showPanel(new SecuritySettingsContent, width - 32);
            QTRY_VERIFY(!security->isLoading());
            QTest::qWait(50);
            saveScreenshot(m_host.get(), QStringLiteral("security_centre_%1%2").arg(size, suffix));
            // Frees the panel before the next one is made, so the two do not live side by side.
            m_host.reset();
            auto *profile = showPanel(new UserProfileSettingsContent, width - 32);
            QTRY_VERIFY(!profile->isLoading());
            QTest::qWait(50);
            saveScreenshot(m_host.get(), QStringLiteral("profile_page_%1%2").arg(size, suffix));
            m_host.reset();
            auto *signup = showOnNavigator(new SignupScreen, width);
            QTest::qWait(50);
            saveScreenshot(m_nav.get(), QStringLiteral("signup_account_%1%2").arg(size, suffix));
            signup->form() = validForm();
            signup->nextStep();
            // Shot once the step has faded in.
            QTRY_VERIFY(!TilloraCrossFade::isFadingIn(findByName(signup, "business-step")));
            QTest::qWait(50);
            saveScreenshot(m_nav.get(), QStringLiteral("signup_business_%1%2").arg(size, suffix));
            m_nav.reset();
            showOnNavigator(new ForgotPasswordScreen, width);
            QTest::qWait(50);
            saveScreenshot(m_nav.get(), QStringLiteral("recovery_identity_%1%2").arg(size, suffix));
            m_nav.reset();
        }
        useAppearance(false);
    }

    // My Profile at 420, 800 and 1400 px: every control inside the page, nothing wider than
    // the room it has.
    void profileFitsItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Three widths in two themes make six rows, named like "420-dark".
        for (int width : {420, 800, 1400})
            for (bool dark : {false, true})
                QTest::addRow("%d-%s", width, dark ? "dark" : "light") << width << dark;
    }
    void profileFitsItsWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useAppearance(dark);
        signedIn();
        serveProfile(QJsonObject{{"full_name", "Amina Warsame Abdullahi"},
                                 {"username", "amina.warsame"},
                                 {"email", "amina.warsame@shop.example"},
                                 {"phone", "+252 63 4412345"},
                                 {"role", "business_owner"},
                                 {"business_name", "Amina Shop"},
                                 {"is_email_verified", true}});
        // showPanel adds 20 px, so the window has exactly the width of the row.
        auto *profile = showPanel(new UserProfileSettingsContent, width - 20);
        QTRY_VERIFY(!profile->isLoading());
        QVERIFY(profile->hasProfile());
        QTest::qWait(50);
        QCoreApplication::processEvents();
        auto *scroll = static_cast<QScrollArea *>(m_host.get());
        saveScreenshot(m_host.get(),
                       QStringLiteral("profile_fits_%1_%2")
                           .arg(width)
                           .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        // A resizable scroll area fits the panel to its viewport unless the panel's minimum width
        // is larger. A panel wider than the viewport therefore means that some content refuses to
        // shrink and the page would scroll sideways.
        QVERIFY2(
            profile->width() <= scroll->viewport()->width(),
            qPrintable(
                QStringLiteral("%1 > %2").arg(profile->width()).arg(scroll->viewport()->width())));
        for (QWidget *w : profile->findChildren<QWidget *>()) {
            // Leaves out what is hidden inside the page and what has no width; their position says
            // nothing about the layout. Visibility is asked relative to the page, so the state of
            // the window does not matter.
            if (!w->isVisibleTo(profile) || w->width() == 0) continue;
            const QRect r(w->mapTo(profile, QPoint()), w->size());
            // QRect::right() is the last pixel inside, so a control that fills a page of 400 px
            // ends at 399. The limit of 401 leaves two pixels of slack.
            QVERIFY2(r.right() <= profile->width() + 1,
                     qPrintable(QStringLiteral("%1 (%2) ends at %3 of %4")
                                    .arg(w->objectName(), w->metaObject()->className())
                                    .arg(r.right())
                                    .arg(profile->width())));
        }
        useAppearance(false);
    }

    // ---- The demo backend --------------------------------------------------------------

    // Sign up a business; recover a password with the demo code; switch the authenticator on
    // and off; edit the profile.
    void demoWalkthrough()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.start(&error), qPrintable(error));
        // setUp has pointed the client at the fake server. This starts over with the address of
        // the demo backend, so the routes of m_server play no part in this test.
        resetSession(backend.url());
        auto *signup = showOnNavigator(new SignupScreen);
        signup->form() = validForm();
        signup->form().email = QStringLiteral("amina@new-shop.example");
        signup->nextStep();
        signup->submit();
        // Sign-up and sign-in run against a separate process, so this waits up to 10 seconds and
        // not the usual 5 of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(authProvider()->state().isAuthenticated, 10000);
        QTRY_COMPARE(m_nav->currentRouteName(), AppRoutes::kBusinessSetup);
        m_nav.reset();

        // The security centre: the authenticator on with a real code, then off.
        auto *security = showPanel(new SecuritySettingsContent);
        QTRY_VERIFY(!security->isLoading());
        QVERIFY2(!security->error(), qPrintable(security->error().value_or(QString())));
        waitForTask(security->setupTotp());
        // Checked first because the next line reads the secret through this optional value.
        QVERIFY(security->totpSetup());
        const QString secret = security->totpSetup()->value("secret").toString();
        // The backend checks the code against its own clock, so the code is worked out from the
        // secret at the moment it is needed.
        security->setInput("totpOnCode", totpNow(secret));
        waitForTask(security->enableTotp());
        QVERIFY2(security->summary().twoFactor, qPrintable(security->error().value_or("")));
        QVERIFY(!security->recoveryCodes().isEmpty());
        // The password of validForm() with its blank at the end; it was sent like that at sign-up
        // and must be given in the same form here.
        security->setInput("totpOffPassword", "secret1 ");
        // Worked out again and not reused, since a 30-second step may have ended since the
        // authenticator was switched on.
        security->setInput("totpOffCode", totpNow(secret));
        waitForTask(security->disableTotp());
        QVERIFY2(!security->summary().twoFactor, qPrintable(security->error().value_or("")));
        m_host.reset();

        // The profile: a new phone.
        auto *profile = showPanel(new UserProfileSettingsContent);
        QTRY_VERIFY(!profile->isLoading());
        QVERIFY(profile->hasProfile());
        QCOMPARE(profile->profile().value("business_name").toString(),
                 QStringLiteral("Amina Shop"));
        profile->edits().phone = QStringLiteral("063 999");
        QVERIFY(waitForTask(profile->save()));
        QCOMPARE(profile->profile().value("phone").toString(), QStringLiteral("063 999"));
        m_host.reset();

        // Recovery with the demo e-mail code, then sign in with the new password.
        waitForTask(authProvider()->logout());
        // Runs after the sign-out: recovery is for a user without a session, and the sign-in at
        // the end then proves that the new password works.
        auto *recovery = showOnNavigator(new ForgotPasswordScreen);
        recovery->setIdentity(QStringLiteral("amina@new-shop.example"));
        waitForTask(recovery->submitIdentity());
        QVERIFY(recovery->offeredMethods().contains("email"));
        recovery->selectMethod(QStringLiteral("email"));
        waitForTask(recovery->sendCode());
        // The fixed code that the demo backend accepts in place of one sent by e-mail.
        recovery->setCode(QStringLiteral("135790"));
        waitForTask(recovery->verify());
        QCOMPARE(recovery->step(), ForgotPasswordScreen::Step::password);
        recovery->setPasswords(QStringLiteral("brand-new-1"), QStringLiteral("brand-new-1"));
        waitForTask(recovery->changePassword());
        QVERIFY2(!recovery->error(), qPrintable(recovery->error().value_or("")));
        // Signs in through the provider and not through the screen, as the point here is the new
        // password and not the login form.
        waitForTask(authProvider()->login(QStringLiteral("amina@new-shop.example"),
                                          QStringLiteral("brand-new-1")));
        QVERIFY(authProvider()->state().isAuthenticated);
    }
};

// The class with Q_OBJECT is declared in this .cpp and not in a header, so its moc file has to be
// included below, after the whole class is known.
MIRVANTO_TEST_MAIN(TestAccountScreens)
#include "tst_account_screens.moc"
