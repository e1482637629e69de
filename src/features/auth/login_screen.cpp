/*
 * Builds the sign-in page and drives it from the session state behind authProvider(). The
 * constructor lays out the form and wires the fields; submit() validates and awaits login(), but
 * the outcome comes back through onStateChanged(), which fills the banner, opens the two-step
 * dialog or leaves for the landing route. Coroutines that wait for a dialog or the session keep a
 * QPointer to their widget and stop if it was destroyed meanwhile. LoginSessionGate runs earlier:
 * it awaits init() and then either replaces the page stack or shows a LoginScreen inside itself.
 */
#include "features/auth/login_screen.h"

#include "core/network/api_client.h"
#include "core/network/server_address.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/auth/auth_colors.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/server_dialog.h"
#include "features/auth/two_step_dialog.h"
#include "features/auth/validators.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_app_loading_screen.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_wordmark.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// The card of the form: surface colour, 1 px border, radius 16, a soft shadow.
class LoginCard : public QWidget
{
public:
    explicit LoginCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("loginCard"));
        setMaximumWidth(420);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(28);
        shadow->setOffset(0, 8);
        shadow->setColor(QColor(15, 23, 42, 22));
        setGraphicsEffect(shadow);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path, so the box is inset by half a pixel: at 420 px wide
        // it runs from 0.5 to 419.5 and the border fills the outermost pixels without being cut
        // off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The colours are read at paint time, so a theme change needs no more than a repaint.
        p.setPen(QPen(auth_colors::cardBorder(ThemeController::theme()), 1));
        p.setBrush(TilloraKitColors::current().surface);
        p.drawRoundedRect(box, 16, 16);
    }
};

// The scrolling page behind the card: the card takes up to 420 px of its width.
class LoginContent : public QWidget
{
public:
    explicit LoginContent(QWidget *parent)
        : QWidget(parent)
    {}
    void setCard(QWidget *card) { m_card = card; }

protected:
    // The card follows the page's width, so the page never asks for more than it is given: a
    // narrow window gets a narrower card, not a sideways scroll.
    QSize minimumSizeHint() const override { return QSize(0, QWidget::minimumSizeHint().height()); }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // 32 is the page's left and right layout margin of 16 px each. A 400 px page gives a 368
        // px card, a 500 px page stops at 420, and a page narrower than 32 px gives 0 instead of a
        // negative width.
        if (m_card) m_card->setFixedWidth(std::max(0, std::min(420, width() - 32)));
    }

private:
    // Null until setCard(), and a resize may come before that, hence the check in resizeEvent().
    QWidget *m_card = nullptr;
};

// The word-mark (or the brand name where the image is not shipped) and the "Login" label.
QWidget *makeBrand(QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("loginBrand"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tilloraWordmark(QStringLiteral("loginWordmark"), row));
    // The stretch takes the spare width and pushes the label to the right edge.
    layout->addStretch(1);
    auto *tag = new TilloraLabel(QObject::tr("Login"), tilloraTextStyle(12, 600),
                                 TilloraLabel::onSurfaceVariant(), row);
    layout->addWidget(tag);
    return row;
}

// The red banner of a failed sign-in, with its dismiss button.
class ErrorBanner : public QWidget
{
public:
    // The banner does not hide itself: the dismiss button runs onDismiss, and the owner clears the
    // text and hides it.
    ErrorBanner(QWidget *parent, std::function<void()> onDismiss)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("loginErrorBanner"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 4, 8);
        layout->setSpacing(8);
        auto *icon = new QLabel(this);
        icon->setPixmap(
            tilloraGlyph(QStringLiteral("error_outline"), theme_role::danger(), 18, this));
        icon->setFixedSize(18, 18);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        m_message =
            new TilloraLabel(QString(), tilloraTextStyle(12, 400), &theme_role::danger, this);
        m_message->setObjectName(QStringLiteral("loginErrorMessage"));
        m_message->setWordWrap(true);
        m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(m_message, 1);
        auto *dismiss = new TilloraIconButton(QStringLiteral("close"), QObject::tr("Dismiss"),
                                              std::move(onDismiss), this);
        dismiss->setObjectName(QStringLiteral("loginErrorDismissButton"));
        dismiss->setBoxSize(32);
        dismiss->setGlyphSize(20);
        layout->addWidget(dismiss, 0, Qt::AlignVCenter);
    }

    void setMessage(const QString &text) { m_message->setPlainText(text); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Both colours are copies of the theme's danger colour, so changing their alpha leaves the
        // role itself alone: 6% for the fill, 20% for the border.
        QColor fill = theme_role::danger();
        fill.setAlphaF(0.06);
        QColor border = theme_role::danger();
        border.setAlphaF(0.20);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    TilloraLabel *m_message = nullptr;
};

} // namespace

// ---- LoginScreen --------------------------------------------------------------------------

LoginScreen::LoginScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loginScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Opened over another page (the public site): a way back, also by Alt+Left.
    const auto goBack = [this] {
        // Shared by the button and the shortcut. The shortcut stays active while the button is
        // hidden, so canPop() is asked again here.
        if (auto *nav = Navigator::of(this); nav && nav->canPop()) nav->pop();
    };
    m_back = new TilloraButton(tr("Back"), goBack, TilloraButtonVariant::ghost,
                               QStringLiteral("arrow_back"), this);
    m_back->setObjectName(QStringLiteral("loginBackButton"));
    // Stays hidden until showEvent() can ask the navigator whether there is a page to go back to.
    m_back->hide();
    auto *backRow = new QHBoxLayout;
    backRow->setContentsMargins(12, 8, 12, 0);
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    outer->addLayout(backRow);
    auto *backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(backKey, &QShortcut::activated, this, goBack);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    // The scroll area resizes the content to its viewport, and that is what triggers
    // LoginContent::resizeEvent() and so the card's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no sideways bar, content wider than the viewport could not be reached; the page's zero
    // minimum width keeps that from happening.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *content = new LoginContent(scroll);
    content->setObjectName(QStringLiteral("loginContent"));
    scroll->setWidget(content);
    auto *centre = new QVBoxLayout(content);
    // The layout must not force a minimum size on the page, or the card's fixed width could keep
    // it wide and undo the zero width of minimumSizeHint().
    centre->setSizeConstraint(QLayout::SetNoConstraint);
    centre->setContentsMargins(16, 16, 16, 16);
    // Equal stretches above and below the card centre it when the page is taller than the form.
    centre->addStretch(1);
    auto *card = new LoginCard(content);
    content->setCard(card);
    // A starting width until the first resizeEvent() of the page sets the real one.
    card->setFixedWidth(420);
    centre->addWidget(card, 0, Qt::AlignHCenter);
    centre->addStretch(1);

    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(24, 24, 24, 24);
    form->setSpacing(0);
    form->addWidget(makeBrand(card));
    form->addSpacing(24);

    auto *title = new TilloraLabel(tr("Welcome back"), tilloraTextStyle(20, 600),
                                   TilloraLabel::onSurface(), card);
    title->setObjectName(QStringLiteral("loginTitle"));
    form->addWidget(title);
    form->addSpacing(4);
    auto *subtitle =
        new TilloraLabel(tr("Login to continue managing your business."), tilloraTextStyle(14, 500),
                         TilloraLabel::onSurfaceVariant(), card);
    subtitle->setWordWrap(true);
    form->addWidget(subtitle);

    // The wrapper carries the 16 px gap above the banner, so hiding the wrapper removes the gap as
    // well. setBanner() therefore shows and hides this parent, not the banner.
    auto *bannerBox = new QWidget(card);
    auto *bannerLayout = new QVBoxLayout(bannerBox);
    bannerLayout->setContentsMargins(0, 16, 0, 0);
    m_banner = new ErrorBanner(bannerBox, [this] { setBanner(std::nullopt); });
    bannerLayout->addWidget(m_banner);
    bannerBox->hide();
    form->addWidget(bannerBox);
    form->addSpacing(16);

    TilloraTextField::Options identity;
    identity.label = tr("Username or email");
    identity.hint = QLatin1String(validators::kSampleEmail);
    identity.prefixIcon = new TilloraIcon(QStringLiteral("person_outline"), 20, true);
    identity.validator = [](const QString &text) { return validators::usernameOrEmail(text); };
    m_identity = new TilloraTextField(identity, card);
    m_identity->setObjectName(QStringLiteral("identityField"));
    form->addWidget(m_identity);
    form->addSpacing(12);

    TilloraTextField::Options password;
    password.label = tr("Password");
    password.hint = tr("Enter password");
    password.prefixIcon = new TilloraIcon(QStringLiteral("lock_outline"), 20, true);
    password.obscureText = true;
    password.validator = [](const QString &text) { return validators::passwordMin(text); };
    // The starting icon and tooltip must agree with obscureText above and with m_hidePassword
    // being true; afterwards setPasswordHidden() keeps them in step. The callback uses m_password,
    // which is created below, but it runs no earlier than a click.
    m_eye = new TilloraIconButton(QStringLiteral("visibility_off"), tr("Show password"),
                                  [this] { setPasswordHidden(!m_hidePassword); });
    m_eye->setObjectName(QStringLiteral("passwordVisibilityButton"));
    m_eye->setBoxSize(32);
    password.suffixIcon = m_eye;
    m_password = new TilloraTextField(password, card);
    m_password->setObjectName(QStringLiteral("passwordField"));
    form->addWidget(m_password);

    auto *forgotRow = new QHBoxLayout;
    forgotRow->setContentsMargins(0, 4, 0, 0);
    forgotRow->addStretch(1);
    m_forgot = new TilloraButton(
        tr("Forgot password?"),
        [this] {
            if (auto *nav = Navigator::of(this)) nav->push(AppRoutes::kForgotPassword);
        },
        TilloraButtonVariant::ghost, {}, card);
    m_forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    m_forgot->setButtonHeight(36);
    forgotRow->addWidget(m_forgot);
    form->addLayout(forgotRow);
    form->addSpacing(12);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The returned task is dropped on purpose: a QCoro task starts at once and carries on without
    // its handle.
    m_login = new TilloraButton(
        tr("Login"), [this] { submit(); }, TilloraButtonVariant::primary, QStringLiteral("login"),
        card);
    m_login->setObjectName(QStringLiteral("loginButton"));
    m_login->setExpanded(true);
    m_signup = new TilloraButton(
        tr("Signup"),
        [this] {
            if (auto *nav = Navigator::of(this)) nav->push(AppRoutes::kSignup);
        },
        TilloraButtonVariant::outline, QStringLiteral("person_add"), card);
    m_signup->setObjectName(QStringLiteral("signupButton"));
    m_signup->setExpanded(true);
    buttons->addWidget(m_login, 1);
    buttons->addWidget(m_signup, 1);
    form->addLayout(buttons);

    // The server this form signs in to, and the way to another.
    form->addSpacing(16);
    auto *serverRow = new QHBoxLayout;
    serverRow->setSpacing(8);
    auto *serverIcon = new TilloraIcon(QStringLiteral("dns"), 16, true, card);
    serverRow->addWidget(serverIcon, 0, Qt::AlignVCenter);
    m_server = new TilloraLabel(QString(), tilloraTextStyle(12, 500),
                                TilloraLabel::onSurfaceVariant(), card);
    m_server->setObjectName(QStringLiteral("loginServerAddress"));
    m_server->setWordWrap(true);
    m_server->setTextInteractionFlags(Qt::TextSelectableByMouse);
    serverRow->addWidget(m_server, 1);
    m_changeServer = new TilloraButton(
        tr("Change"), [this] { changeServer(); }, TilloraButtonVariant::ghost,
        QStringLiteral("edit"), card);
    m_changeServer->setObjectName(QStringLiteral("loginServerChangeButton"));
    m_changeServer->setButtonHeight(32);
    m_changeServer->setToolTip(tr("Change the server"));
    serverRow->addWidget(m_changeServer, 0, Qt::AlignVCenter);
    form->addLayout(serverRow);
    // Asked once, while the form is built, so the note does not appear or vanish later.
    if (ServerAddress::insecureAllowed()) {
        form->addSpacing(6);
        auto *insecure = new TilloraLabel(
            tr("Started with --allow-insecure-server: a server may be reached over plain "
               "http://, which sends passwords and data unencrypted."),
            tilloraTextStyle(12, 500), &theme_role::danger, card);
        insecure->setObjectName(QStringLiteral("loginInsecureNote"));
        insecure->setWordWrap(true);
        form->addWidget(insecure);
    }
    showServer();

    // Validation runs on each edit, so a field's message follows the text without waiting for a
    // submit.
    connect(m_identity, &TilloraTextField::changed, this, [this] { m_identity->validate(); });
    connect(m_password, &TilloraTextField::changed, this, [this] { m_password->validate(); });
    // Enter in the first field moves on to the password; Enter there submits just as the button
    // does.
    connect(m_identity, &TilloraTextField::submitted, this, [this] { m_password->setFocus(); });
    connect(m_password, &TilloraTextField::submitted, this, [this] { submit(); });
    // Connected before the state is read below, and with this screen as receiver, so the
    // connection ends with it.
    connect(authProvider(), &AuthNotifier::stateChanged, this, &LoginScreen::onStateChanged);
    // A load may already be under way when the screen is built, and stateChanged reports later
    // changes, not the present state.
    followLoading(authProvider()->state().loading);
    // Focus waits for the next turn of the event loop, after the constructor has returned. With
    // m_identity as context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, m_identity, [this] { m_identity->setFocus(); });
}

// Keeps the stored text, the label and the visibility together, so go through here to change any
// of them. No value hides the banner; an empty string still counts as a value and shows it.
void LoginScreen::setBanner(const std::optional<QString> &text)
{
    m_bannerText = text;
    // The member is a plain QWidget because ErrorBanner is local to this file; the constructor
    // assigns nothing else to it, which makes the cast valid.
    static_cast<ErrorBanner *>(m_banner)->setMessage(text.value_or(QString()));
    m_banner->parentWidget()->setVisible(text.has_value());
}

void LoginScreen::setPasswordHidden(bool hidden)
{
    m_hidePassword = hidden;
    m_password->lineEdit()->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // The icon shows the present state while the tooltip names what a click will do: a hidden
    // password has the crossed eye and "Show password".
    m_eye->setIconName(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"));
    m_eye->setToolTip(hidden ? tr("Show password") : tr("Hide password"));
}

// Locks the actions that would start a second sign-in, leave the page or change the server during
// a load. The text fields stay enabled, so submit() has its own check for Enter.
void LoginScreen::followLoading(bool loading)
{
    m_login->setLoading(loading);
    m_login->setEnabled(!loading);
    m_signup->setEnabled(!loading);
    m_forgot->setEnabled(!loading);
    m_changeServer->setEnabled(!loading);
}

QString LoginScreen::serverText() const
{
    // Reads the label back, so the result includes the "Server:" prefix and any source suffix.
    return m_server->plainText();
}

void LoginScreen::showServer()
{
    const QString address = ApiClient::serverAddress();
    QString text = tr("Server: %1").arg(address);
    const auto source = ServerAddress::runSource();
    // The suffix appears when the address was set for this run by the command line or the
    // environment; with another source the address stands alone.
    if (source == ServerAddress::Source::CommandLine ||
        source == ServerAddress::Source::Environment)
        text += QStringLiteral(" (%1)").arg(ServerAddress::describe(source));
    m_server->setPlainText(text);
}

QCoro::Task<> LoginScreen::changeServer()
{
    // m_serverDialog is a QPointer and turns null when the dialog is deleted, so it doubles as the
    // "already open" flag. The server must also not change under a running sign-in.
    if (m_serverDialog || authProvider()->state().loading) co_return;
    QPointer self(this);
    auto *dialog = new ServerDialog(this);
    m_serverDialog = dialog;
    const int result = co_await awaitDialog(dialog);
    if (!self) co_return;
    // A banner from the former server no longer applies. After a cancel both the banner and the
    // shown address stay.
    if (result == QDialog::Accepted) {
        setBanner(std::nullopt);
        showServer();
    }
}

QCoro::Task<> LoginScreen::submit()
{
    // Enter in the password field gets here even while the login button is disabled.
    if (authProvider()->state().loading) co_return;
    if (!validateTilloraFields(this)) co_return;
    setBanner(std::nullopt);
    // Locks the buttons at once instead of waiting for the first stateChanged.
    followLoading(true);
    QPointer self(this);
    // The name loses outer spaces, so " cashier1 " is sent as "cashier1"; the password goes as
    // typed, since spaces may belong to it. The result is not read here: errors and success arrive
    // in onStateChanged().
    co_await authProvider()->login(m_identity->text().trimmed(), m_password->text());
    if (!self) co_return;
    // Takes the current state instead of assuming false, because the session may be loading again
    // by now.
    followLoading(authProvider()->state().loading);
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto *nav = Navigator::of(this);
    // Asked on each show, because the pages underneath can differ from one time to the next.
    m_back->setVisible(nav && nav->canPop());
}

void LoginScreen::onStateChanged(const AuthState &previous, const AuthState &next)
{
    followLoading(next.loading);
    // A state without an error leaves the banner as it is; clearing is left to submit(), the
    // dismiss button and an accepted server change.
    if (next.error) setBanner(next.error);
    if (next.twoStepRequired && next.challengeToken && !m_twoStepOpen) {
        // Set now and not when the dialog opens: another state change with the same challenge
        // could arrive before the timer fires and would open a second dialog.
        m_twoStepOpen = true;
        // Copied because next is a reference that may not outlive this call, while the timer runs
        // later.
        const QString challenge = *next.challengeToken;
        QTimer::singleShot(0, this, [this, challenge] { showTwoStepDialog(challenge); });
    }
    // The move happens on the change from signed out to signed in; later updates of a live session
    // must not navigate again.
    if (previous.isAuthenticated) return;
    // While the two-step dialog is open, showTwoStepDialog() does the navigating once the dialog
    // has closed, so the page is not replaced beneath it.
    if (next.isAuthenticated && !next.error && !m_twoStepOpen) goToHome();
}

// The token is taken by value so the coroutine holds its own copy across the wait; a reference
// would dangle once the calling lambda is gone.
QCoro::Task<> LoginScreen::showTwoStepDialog(QString challengeToken)
{
    QPointer self(this);
    auto *dialog = new TwoStepDialog(challengeToken, this);
    m_dialog = dialog;
    const int result = co_await awaitDialog(dialog);
    if (!self) co_return;
    // Cleared for either result, so that after a cancel a new challenge can open the dialog again.
    m_twoStepOpen = false;
    if (result == QDialog::Accepted) {
        // Deferred so this coroutine has finished before the page stack is replaced.
        QTimer::singleShot(0, this, [this] { goToHome(); });
    }
}

void LoginScreen::goToHome()
{
    // Only the page on top moves the session on: a sign-up opened over this screen goes where
    // its own session belongs.
    auto *nav = Navigator::of(this);
    if (!nav) return;
    QWidget *top = nav->currentPage();
    // The top page may be this screen or a page that contains it, as when LoginSessionGate hosts
    // it. A null top page also returns here.
    if (top != this && !(top && top->isAncestorOf(this))) return;
    nav->replaceAll(authProvider()->landingRoute());
}

// ---- LoginSessionGate ---------------------------------------------------------------------

LoginSessionGate::LoginSessionGate(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loginSessionGate"));
    auto *stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_loading = new TilloraAppLoadingScreen(tr("Checking your session..."), this);
    stack->addWidget(m_loading);
    // Started from the event loop, so the constructor has returned before the restore begins.
    QTimer::singleShot(0, this, [this] { restoreOrShowLogin(); });
}

QCoro::Task<> LoginSessionGate::restoreOrShowLogin()
{
    QPointer self(this);
    co_await authProvider()->init();
    if (!self) co_return;
    const AuthState &state = authProvider()->state();
    if (state.isAuthenticated) {
        // The loading screen stays up and m_checking stays true until the stack is replaced, so
        // the form does not flash by for a signed-in user.
        QTimer::singleShot(0, this, [this] {
            if (auto *nav = Navigator::of(this)) nav->replaceAll(authProvider()->landingRoute());
        });
        co_return;
    }
    m_checking = false;
    m_login = new LoginScreen(this);
    // Valid because the constructor installed a QStackedLayout as this widget's layout.
    auto *stack = static_cast<QStackedLayout *>(layout());
    stack->addWidget(m_login);
    // Adding a page does not make it current when the stack already shows one, so the switch is
    // explicit.
    stack->setCurrentWidget(m_login);
}

} // namespace mirvanto
