/*
 * Walks the user through a password reset in three steps: name the account, pass one of the checks
 * the server offers for it, set a new password. The current step is not stored; it follows from
 * whether the options and the reset token are held. Server calls go through one runner, which
 * admits a single call at a time, keeps the error text and rebuilds the body before and after, so
 * a result shows up as the next step. Typed text lives in the screen's members, which the fields
 * write to, so it outlasts the widgets replaced by a rebuild.
 */
#include "features/auth/forgot_password_screen.h"

#include "core/network/error_message.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/auth/auth_screen_parts.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Fixes the order of the method chips, whatever order the reply has. The same keys are looked up
// in the reply's "methods" and handed to the service on verification.
const QStringList &methodKeys()
{
    static const QStringList keys{QStringLiteral("email"), QStringLiteral("authenticator"),
                                  QStringLiteral("recovery_code"),
                                  QStringLiteral("security_question")};
    return keys;
}

} // namespace

// Builds the parts that stay for the life of the screen: the back bar, the shortcut and the empty
// body. Later only the content of the body is replaced, so m_body must have its layout before the
// first rebuild at the end.
ForgotPasswordScreen::ForgotPasswordScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("forgotPasswordScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 0);
    QPointer<ForgotPasswordScreen> self(this);
    // Shared by the button and Alt+Left. When the navigator has nothing to go back to, both do
    // nothing.
    const auto goBack = [self] {
        if (!self) return;
        if (auto *nav = Navigator::of(self); nav && nav->canPop()) nav->pop();
    };
    auto *back = new TilloraButton(QStringLiteral("Back"), goBack, TilloraButtonVariant::ghost,
                                   QStringLiteral("arrow_back"), this);
    back->setObjectName(QStringLiteral("forgotBack"));
    bar->addWidget(back);
    bar->addWidget(tilloraText(QStringLiteral("Reset password"), 16, 600, false, this), 1);
    outer->addLayout(bar);
    auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(shortcut, &QShortcut::activated, this, goBack);
    QVBoxLayout *centre = auth_screen::scrolledColumn(outer, 24);
    QWidget *content = centre->parentWidget();
    m_body = new QWidget(content);
    m_body->setMaximumWidth(460);
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    // Centred in a row with room each side rather than by alignment: the column then asks the
    // wrapped introduction for its height at the width the body is given (at most 460).
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(0);
    line->addWidget(m_body, 1);
    line->addStretch(0);
    centre->addLayout(line);
    centre->addStretch(1);
    rebuild();
}

// The token is tested first because the options stay set after verification. With both held the
// answer is the password step; tested the other way round, the screen would never leave the method
// step.
ForgotPasswordScreen::Step ForgotPasswordScreen::step() const
{
    if (m_resetToken) return Step::password;
    if (m_options) return Step::method;
    return Step::identity;
}

// Accepts true and the text "true" in any case. Other values count as not offered: the number 1,
// the text "1", null, and the undefined value that a missing key gives.
bool ForgotPasswordScreen::offered(const QJsonValue &value)
{
    if (value.isBool()) return value.toBool();
    if (value.isString()) return value.toString().toLower() == QLatin1String("true");
    return false;
}

// A "methods" that is missing or not an object reads as an empty object, so the list is empty and
// no chips appear. For example, email true, authenticator "True" and recovery_code 0 give email
// and authenticator.
QStringList ForgotPasswordScreen::offeredMethods() const
{
    QStringList out;
    if (!m_options) return out;
    const QJsonObject methods = m_options->value(QStringLiteral("methods")).toObject();
    for (const QString &key : methodKeys())
        if (offered(methods.value(key))) out << key;
    return out;
}

// Ignores a method that is not offered, which covers every method while no options are held. An
// error already shown stays until the next call starts or another account is chosen.
void ForgotPasswordScreen::selectMethod(const QString &method)
{
    if (!offeredMethods().contains(method)) return;
    m_method = method;
    rebuild();
}

// Dropping the options is what leads back to the identity step; m_identity is kept, so the field
// comes up with the previous text. Refused during a call, because a verification that then
// succeeded would set the reset token and jump to the password step for the account just left.
void ForgotPasswordScreen::useAnotherAccount()
{
    if (m_busy) return;
    m_options.reset();
    m_method.reset();
    m_error.reset();
    rebuild();
}

// Returns true only when the action ended without an exception and the screen still exists; when
// another call is running it returns false and the action is not started. The action is taken by
// value so that its closure, whose captures the inner coroutine reads after it resumes, lives in
// this frame until the call ends.
QCoro::Task<bool> ForgotPasswordScreen::run(std::function<QCoro::Task<>()> action)
{
    QPointer<ForgotPasswordScreen> self(this);
    if (m_busy) co_return false;
    // Set before the rebuild, so that the buttons come up loading and without press handlers while
    // the call runs.
    m_busy = true;
    m_error.reset();
    rebuild();
    bool ok = false;
    try {
        QCoro::Task<> running = action();
        co_await running;
        ok = true;
    } catch (...) {
        // The screen can be deleted while the call is awaited, so self is tested before this
        // function writes a member again.
        if (!self) co_return false;
        m_error = failureOwnText(std::current_exception(), QStringLiteral("Network error"));
    }
    if (!self) co_return false;
    // Must come before the rebuild: press handlers are attached only when not busy, so in the
    // other order the buttons would stay dead after the call.
    m_busy = false;
    rebuild();
    co_return ok;
}

// Tests m_busy itself, although run does too, because the branch for empty input sets the error
// and rebuilds outside run. An identity of blanks only trims to empty and is refused without a
// call.
QCoro::Task<> ForgotPasswordScreen::submitIdentity()
{
    if (m_busy) co_return;
    const QString identity = m_identity.trimmed();
    if (identity.isEmpty()) {
        m_error = QStringLiteral("Enter your email, username, or phone.");
        rebuild();
        co_return;
    }
    QCoro::Task<bool> running = run([this, identity]() -> QCoro::Task<> {
        QCoro::Task<QJsonObject> asking = m_service.passwordResetOptions(identity);
        const QJsonObject options = co_await asking;
        // Holding options makes run's closing rebuild draw the method step. When the call throws,
        // this is not reached and the identity step stays, with the error.
        m_options = options;
        m_method.reset();
    });
    co_await running;
}

// The step does not change here, so the message is the only sign of success. It depends on run's
// result: a failed call, or one refused because another is running, shows no message.
QCoro::Task<> ForgotPasswordScreen::sendCode()
{
    QPointer<ForgotPasswordScreen> self(this);
    QCoro::Task<bool> running = run([this]() -> QCoro::Task<> {
        QCoro::Task<> sending = m_service.requestPasswordResetCode(m_identity);
        co_await sending;
    });
    const bool ok = co_await running;
    if (self && ok)
        showTilloraSnackBar(this, tilloraSnackBar(QStringLiteral("Reset code was sent.")));
}

QCoro::Task<> ForgotPasswordScreen::verify()
{
    if (!m_method || m_busy) co_return;
    const QString method = *m_method;
    const bool question = method == QLatin1String("security_question");
    // Just one of the two is set: the answer for "security_question", the code for the other
    // methods. They are copied here, as the fields can still change the members during the call.
    const std::optional<QString> code = question ? std::nullopt : std::optional<QString>(m_code);
    const std::optional<QString> answer =
        question ? std::optional<QString>(m_answer) : std::nullopt;
    QCoro::Task<bool> running = run([this, method, code, answer]() -> QCoro::Task<> {
        QCoro::Task<QString> asking =
            m_service.verifyPasswordResetMethod(m_identity, method, code, answer);
        const QString token = co_await asking;
        // From here step() answers password, which run's closing rebuild then draws.
        m_resetToken = token;
    });
    co_await running;
}

// Checks the input locally before any call, the length first: a pair that is both short and
// different reports the length. The size counts UTF-16 units, so 7 are refused and 8 pass.
QCoro::Task<> ForgotPasswordScreen::changePassword()
{
    QPointer<ForgotPasswordScreen> self(this);
    if (m_busy) co_return;
    if (m_password.size() < 8) {
        m_error = QStringLiteral("Password must be at least 8 characters.");
        rebuild();
        co_return;
    }
    if (m_confirmation != m_password) {
        m_error = QStringLiteral("Passwords do not match.");
        rebuild();
        co_return;
    }
    const QString token = m_resetToken.value_or(QString());
    const QString password = m_password;
    QCoro::Task<bool> running = run([this, token, password]() -> QCoro::Task<> {
        QCoro::Task<> sending = m_service.completePasswordReset(token, password);
        co_await sending;
    });
    const bool ok = co_await running;
    if (!self || !ok) co_return;
    // The options are still held, so without the token step() would answer method again; no
    // rebuild is made here, and the screen is left through the navigator.
    m_resetToken.reset();
    m_password.clear();
    m_confirmation.clear();
    if (auto *nav = Navigator::of(this)) {
        // The message is shown on the navigator and not on this screen, because the pop or
        // replaceAll below takes this screen away while the message is still to be read.
        QWidget *host = nav;
        showTilloraSnackBar(host,
                            tilloraSnackBar(QStringLiteral("Password was changed. Login again.")));
        if (nav->canPop()) {
            nav->pop();
        } else {
            nav->replaceAll(AppRoutes::kLogin);
        }
    }
}

// Draws the whole step anew from the members, so a change of state needs only the member set and
// this call. Typing does not come here: the fields just store their text, and so keep their focus
// and cursor.
void ForgotPasswordScreen::rebuild()
{
    QLayout *column = m_body->layout();
    auth_screen::emptyLayout(column);
    QPointer<ForgotPasswordScreen> self(this);
    auto *box = new QWidget(m_body);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(new TilloraIcon(QStringLiteral("lock_reset"), 44, false, box), 0,
                 Qt::AlignHCenter);
    auto *title = tilloraText(QStringLiteral("Forgot password"), 20, 600, false, box);
    title->setAlignment(Qt::AlignHCenter);
    v->addWidget(title);
    auto *intro = tilloraText(QStringLiteral("Recover your account using email code, Google "
                                             "Authenticator, or your security question."),
                              14, 500, true, box);
    intro->setAlignment(Qt::AlignHCenter);
    v->addWidget(intro);
    if (m_error) {
        auto *errorBox = new QFrame(box);
        errorBox->setObjectName(QStringLiteral("forgotError"));
        // The "#forgotError" selector must match the object name set above; it keeps the
        // background and radius off the label inside. The colour is read within the function, so
        // each call of it takes the current one.
        module_kit::themedSheet(errorBox, [] {
            QColor tint = TilloraKitColors::current().error;
            tint.setAlphaF(0.12f);
            return QStringLiteral("#forgotError{background:%1;border-radius:8px;}")
                .arg(tint.name(QColor::HexArgb));
        });
        auto *row = new QVBoxLayout(errorBox);
        row->setContentsMargins(12, 10, 12, 10);
        auto *text = new TilloraLabel(
            *m_error, TilloraTextStyle{}.withSize(13),
            [] { return TilloraKitColors::current().error; }, errorBox);
        text->setObjectName(QStringLiteral("forgotErrorText"));
        text->setWordWrap(true);
        row->addWidget(text);
        v->addWidget(errorBox);
    }
    // Makes a field bound to a member through `target`. A maxLength of 0 means no limit; 6 with
    // digits gives the pattern \d{0,6}, and 19 without digits gives .{0,19}. As `target` points
    // into the screen, self is tested before the write.
    const auto input = [&](const QString &labelText, QString *target, const QString &name,
                           bool hidden, int maxLength, bool digits, std::function<void()> onEnter) {
        TilloraTextField::Options o;
        o.label = labelText;
        o.obscureText = hidden;
        if (maxLength > 0)
            o.inputValidator = new QRegularExpressionValidator(
                QRegularExpression(digits ? QStringLiteral("\\d{0,%1}").arg(maxLength)
                                          : QStringLiteral(".{0,%1}").arg(maxLength)));
        auto *f = new TilloraTextField(o, box);
        f->setObjectName(name);
        // Filled before the changed signal is connected, so restoring the text does not run the
        // handler.
        f->setText(*target);
        connect(f, &TilloraTextField::changed, f, [self, target](const QString &t) {
            if (self) *target = t;
        });
        connect(f, &TilloraTextField::submitted, f, [onEnter = std::move(onEnter)] { onEnter(); });
        return f;
    };
    const auto primaryButton = [&](const QString &text, const QString &icon, const QString &name,
                                   bool enabled, std::function<void()> onPress) {
        auto *b = new TilloraButton(text, box);
        b->setObjectName(name);
        b->setIconName(icon);
        b->setLoading(m_busy);
        b->setExpanded(true);
        // A button that is not enabled, or is drawn during a call, gets no press handler at all;
        // the rebuild after the call attaches it.
        if (enabled && !m_busy) b->setOnPressed(std::move(onPress));
        return b;
    };
    switch (step()) {
    case Step::identity: {
        auto *identity = input(QStringLiteral("Email, username, or phone"), &m_identity,
                               QStringLiteral("forgotIdentity"), false, 0, false, [self] {
                                   // The returned task is dropped on purpose: a QCoro task starts
                                   // at the call and runs on without being awaited.
                                   if (self) self->submitIdentity();
                               });
        v->addWidget(identity);
        // Focus waits for the next turn of the event loop, because the box joins the column only
        // at the end of this function. With the field as context, the call is dropped if the field
        // is deleted first.
        QTimer::singleShot(0, identity, [identity] {
            if (identity->lineEdit()) identity->lineEdit()->setFocus();
        });
        v->addWidget(primaryButton(QStringLiteral("Continue"), QStringLiteral("arrow_forward"),
                                   QStringLiteral("forgotContinue"), true, [self] {
                                       if (self) self->submitIdentity();
                                   }));
        break;
    }
    case Step::method: {
        const QStringList methods = offeredMethods();
        // The chips wrap onto further lines when they do not fit the width.
        auto *chips = new TilloraFlowLayout(nullptr, 8);
        chips->setLineSpacing(8);
        for (const QString &key : methods) {
            QString text;
            if (key == QLatin1String("email")) {
                const QString masked =
                    lenient::textForm(m_options->value(QStringLiteral("masked_email")));
                text = masked.isEmpty() ? QStringLiteral("Email code") : masked;
            } else if (key == QLatin1String("authenticator")) {
                text = QStringLiteral("Authenticator");
            } else if (key == QLatin1String("recovery_code")) {
                text = QStringLiteral("Recovery code");
            } else {
                text = QStringLiteral("Security question");
            }
            // Chips keep their handler during a call, unlike the other buttons. Choosing one then
            // only changes the selection, since verify works on its own copy of the method.
            auto *chip = new TilloraButton(
                text,
                [self, key] {
                    if (self) self->selectMethod(key);
                },
                m_method == key ? TilloraButtonVariant::primary : TilloraButtonVariant::outline, {},
                box);
            chip->setObjectName(QStringLiteral("method_") + key);
            chips->addWidget(chip);
        }
        v->addLayout(chips);
        // Used by both Enter and the button. The fields keep their Enter handler during a call, so
        // it is the busy test in verify that stops a second request.
        const auto verifyNow = [self] {
            if (self) self->verify();
        };
        if (!m_method) {
            v->addWidget(tilloraText(QStringLiteral("Choose a recovery method to continue."), 13,
                                     400, true, box));
        } else if (*m_method == QLatin1String("security_question")) {
            auto *q = tilloraText(
                lenient::textForm(m_options->value(QStringLiteral("security_question"))), 14, 600,
                false, box);
            q->setObjectName(QStringLiteral("forgotQuestion"));
            v->addWidget(q);
            v->addWidget(input(QStringLiteral("Security answer"), &m_answer,
                               QStringLiteral("forgotAnswer"), true, 0, false, verifyNow));
        } else {
            if (*m_method == QLatin1String("email")) {
                auto *send = new TilloraButton(QStringLiteral("Send code"), box);
                send->setObjectName(QStringLiteral("forgotSendCode"));
                send->setVariant(TilloraButtonVariant::outline);
                send->setIconName(QStringLiteral("mail"));
                if (!m_busy)
                    send->setOnPressed([self] {
                        if (self) self->sendCode();
                    });
                v->addWidget(send, 0, Qt::AlignLeft);
            }
            const bool recovery = *m_method == QLatin1String("recovery_code");
            const QString fieldLabel = *m_method == QLatin1String("email")
                                           ? QStringLiteral("Email code")
                                       : recovery ? QStringLiteral("Recovery code")
                                                  : QStringLiteral("Authenticator code");
            // The code methods share m_code, and a validator does not check text set by the
            // program. After a switch from a 19-character recovery code to the email code, only
            // the first 6 characters are kept.
            if (m_code.size() > (recovery ? 19 : 6)) m_code = m_code.left(recovery ? 19 : 6);
            v->addWidget(input(fieldLabel, &m_code, QStringLiteral("forgotCode"), false,
                               recovery ? 19 : 6, !recovery, verifyNow));
        }
        v->addWidget(primaryButton(QStringLiteral("Verify recovery"), QStringLiteral("verified"),
                                   QStringLiteral("forgotVerify"), m_method.has_value(),
                                   verifyNow));
        auto *other = new TilloraButton(QStringLiteral("Use another account"), box);
        other->setObjectName(QStringLiteral("forgotOtherAccount"));
        other->setVariant(TilloraButtonVariant::ghost);
        if (!m_busy)
            other->setOnPressed([self] {
                if (self) self->useAnotherAccount();
            });
        v->addWidget(other, 0, Qt::AlignHCenter);
        break;
    }
    case Step::password: {
        // Enter does nothing in the first field; only the second submits, once both can have been
        // filled.
        v->addWidget(input(QStringLiteral("New password"), &m_password,
                           QStringLiteral("forgotNewPassword"), true, 0, false, [] {}));
        v->addWidget(input(QStringLiteral("Confirm password"), &m_confirmation,
                           QStringLiteral("forgotConfirmPassword"), true, 0, false, [self] {
                               if (self) self->changePassword();
                           }));
        v->addWidget(primaryButton(QStringLiteral("Change password"), QStringLiteral("lock_open"),
                                   QStringLiteral("forgotChange"), true, [self] {
                                       if (self) self->changePassword();
                                   }));
        break;
    }
    }
    column->addWidget(box);
}

} // namespace mirvanto
