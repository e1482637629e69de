/*
 * Shows how well an account is protected and runs the actions that change it, from password and
 * two-step verification to ending sessions. load fetches the summary and then the sessions into
 * members, and rebuild draws the whole view again from those members. Each server action goes
 * through run, which lets one run at a time by way of m_busy, keeps a failure in m_error and,
 * except when authenticator setup starts, loads everything again after success. Typed values are
 * read through input and removed from m_inputs once the request has succeeded. Since the panel can
 * be destroyed during a request, load and run check a QPointer after each wait before they touch
 * members.
 */
#include "features/admin/settings/security_settings_content.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/settings/security_settings_parts.h"
#include "features/admin/settings/settings_colors.h"
#include "features/admin/settings/settings_ui.h"
#include "features/admin/settings/summary_card_parts.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using settings_ui::text;

using security_settings_ui::errorBox;
using security_settings_ui::infoLine;

namespace {

// The support dialog's text and its copy button both take the address from here, so the two cannot
// differ.
QString kSupportEmail()
{
    return QStringLiteral("hello@mirvanto.app");
}

// The security score's ring: the band's colour on its own track, the figure in the text colour.
class SecurityScoreRing : public settings_ui::ScoreRing
{
public:
    // The band's two colours are copied when the ring is made, while the figure's colour is asked
    // of the theme each time it is needed. A new score or band therefore needs a new ring, which
    // rebuild creates.
    SecurityScoreRing(int score, const security_rules::Band &band, QWidget *parent)
        : settings_ui::ScoreRing(score, band.label, parent)
        , m_colour(band.colour)
        , m_track(band.track)
    {
        setObjectName(QStringLiteral("securityScoreRing"));
    }

protected:
    QColor arcColour() const override { return m_colour; }
    QColor trackColour() const override { return settings_colors::scoreTrack(m_track, m_colour); }
    QColor figureColour() const override { return OperationsThemeColors::operationsText(); }

private:
    QColor m_colour;
    QColor m_track;
};

QWidget *iconTile(const QString &icon, QWidget *parent)
{
    return settings_ui::iconTile(icon, 36, 20,
                                 module_kit::fade(OperationsThemeColors::operationsMuted(), 0.12),
                                 Qt::transparent, parent);
}

// The flag only picks the dot's colour. The wording comes from the caller, so the two have to be
// passed in agreement, as rowsList does with "Active" and "Inactive".
QWidget *statusDot(const QString &label, bool on, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("statusDot"));
    box->setProperty("label", label);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto *dot = new QFrame(box);
    dot->setFixedSize(7, 7);
    // The style is handed over as a function rather than a finished text, so the colour is looked
    // up whenever the function is called. A radius of 3 on a 7 pixel square makes the dot round.
    module_kit::themedSheet(dot, [on] {
        return QStringLiteral("background:%1;border-radius:3px;")
            .arg((on ? settings_colors::statusOn() : settings_colors::statusOff()).name());
    });
    row->addWidget(dot);
    auto *l = text(label, 12, 500, true, box);
    l->setWordWrap(false);
    row->addWidget(l);
    return box;
}

} // namespace

// ---- The panel ---------------------------------------------------------------------------

SecuritySettingsContent::SecuritySettingsContent(QWidget *parent)
    : settings_ui::RebuiltSection(QStringLiteral("securitySettingsContent"), {740, 760}, 980,
                                  parent)
{
    // The task is not awaited here, so nobody above would see an exception from it; load has to
    // deal with its own request failures, and does so in its catch block.
    start([this] { load(); });
}

void SecuritySettingsContent::message(const QString &value)
{
    TilloraSnackBar bar = tilloraSnackBar(value);
    showTilloraSnackBar(this, bar);
}

// Draws the loading state, waits for the summary and then the sessions, and draws the result. A
// failed request does not throw to the caller: it ends up as text in m_error, which rebuild shows
// above the rest of the view. That is why run can await this method without treating a failed
// reload as a failed action.
QCoro::Task<> SecuritySettingsContent::load()
{
    QPointer<SecuritySettingsContent> self(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        QCoro::Task<QJsonObject> summaryLoad = m_service.securitySummary();
        const QJsonObject summary = co_await summaryLoad;
        // The panel may have been closed while the request was under way. After each wait the
        // pointer is tested first, because reading or writing a member of a destroyed panel would
        // be undefined behaviour.
        if (!self) co_return;
        QCoro::Task<QList<QJsonObject>> sessionsLoad = m_service.activeSessions();
        const QList<QJsonObject> sessions = co_await sessionsLoad;
        if (!self) co_return;
        // Members are replaced only after both requests have succeeded. If the sessions request
        // fails, the earlier summary and the earlier sessions both stay, so the view never mixes a
        // new summary with an old list.
        m_rawSummary = summary;
        m_summary = security_rules::Summary::of(summary);
        m_sessions = sessions;
        // The account's question is preselected if it is among those offered; otherwise the first
        // offered one is taken. A choice not yet saved is overwritten by this on every successful
        // load.
        m_question = m_summary.questions.contains(m_summary.question) ? m_summary.question
                                                                      : m_summary.questions.first();
    } catch (...) {
        if (!self) co_return;
        m_error = failureOwnText(std::current_exception(), QStringLiteral("Network error"));
    }
    // Has to be cleared before the redraw, on success and on failure alike, because rebuild stops
    // at the loading panel while it is set.
    m_loading = false;
    rebuild();
}

// Common path of the server actions: refuse if busy, run the action, report success, optionally
// reload, then redraw the panel and the dialog. The result says whether the action itself went
// through. An exception thrown by the action is caught here and kept as text in m_error, so
// callers need no handling of their own.
QCoro::Task<bool> SecuritySettingsContent::run(std::function<QCoro::Task<>()> action,
                                               QString success, bool reload)
{
    QPointer<SecuritySettingsContent> self(this);
    // A second action started during the first is dropped without a message and its function is
    // never called. There is no wait between this test and setting the flag, so two calls on the
    // same thread cannot both pass.
    if (m_busy) co_return false;
    m_busy = true;
    m_error.reset();
    // Only the dialog is redrawn at this point. The panel's widgets stay as they were, so their
    // buttons still have handlers during the request, and the busy tests here and in the revoke
    // methods are what stop a second action.
    rebuildDialog();
    bool ok = false;
    try {
        QCoro::Task<> running = action();
        co_await running;
        if (!self) co_return false;
        // Set before the reload, so the action still counts as done if fetching the new state
        // fails. In that case the success message has been shown and m_error holds the reload's
        // problem.
        ok = true;
        message(success);
        if (reload) {
            QCoro::Task<> reloading = load();
            co_await reloading;
            // The panel went away during the reload, but the action had already succeeded, hence
            // true here and false in the other early exits.
            if (!self) co_return true;
        }
    } catch (...) {
        if (!self) co_return false;
        m_error = failureOwnText(std::current_exception(), QStringLiteral("Network error"));
    }
    // Cleared before the redraw because rebuild leaves out the handlers of rows and buttons while
    // it is set. The reload inside this method draws the panel while still busy, so without this
    // later redraw those handlers would stay missing.
    m_busy = false;
    rebuild();
    // The open dialog shows what the action changed, and its error.
    rebuildDialog();
    co_return ok;
}

// Sends the four password fields and forgets them only after the service call has returned without
// an exception. After a refusal they remain in m_inputs, so the user can correct one field without
// typing the others again.
QCoro::Task<> SecuritySettingsContent::changePassword()
{
    QCoro::Task<bool> running = run(
        [this]() -> QCoro::Task<> {
            QCoro::Task<> sending = m_service.changePassword(input("pwCurrent"), input("pwNew"),
                                                             input("pwConfirm"), input("pwCode"));
            co_await sending;
            for (const char *k : {"pwCurrent", "pwNew", "pwConfirm", "pwCode"})
                m_inputs.remove(QLatin1String(k));
        },
        QStringLiteral("Password changed."));
    co_await running;
}

QCoro::Task<> SecuritySettingsContent::sendEmailCode()
{
    QCoro::Task<bool> running = run(
        [this]() -> QCoro::Task<> {
            QCoro::Task<> sending = m_service.sendEmailVerificationCode();
            co_await sending;
        },
        QStringLiteral("Verification code was sent."));
    co_await running;
}

// The code is dropped from m_inputs only once it has been accepted. The reload that follows brings
// in the new verified state, which changes the email row's subtitle and dot.
QCoro::Task<> SecuritySettingsContent::confirmEmailCode()
{
    QCoro::Task<bool> running = run(
        [this]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> sending =
                m_service.confirmEmailVerificationCode(input("emailCode"));
            co_await sending;
            m_inputs.remove(QStringLiteral("emailCode"));
        },
        QStringLiteral("Email verified."));
    co_await running;
}

// Starts the authenticator setup and keeps the reply in m_setup. Two-step verification is not on
// yet at this point; enableTotp has to confirm a code first. The false argument skips the reload,
// so the panel does not go through its loading state, and run's closing redraw of the dialog can
// pick up m_setup.
QCoro::Task<> SecuritySettingsContent::setupTotp()
{
    QCoro::Task<bool> running = run(
        [this]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> sending = m_service.setupTotp();
            const QJsonObject reply = co_await sending;
            m_setup = reply;
        },
        QStringLiteral("Authenticator setup was started."), false);
    co_await running;
}

namespace {

// A missing or non-array value gives an empty list, since toArray returns an empty array for it.
// Callers therefore test for an array first, to tell "no codes sent" from "an empty list sent".
// Each entry is converted to text, so the codes need not arrive as strings.
QStringList codesOf(const QJsonObject &reply)
{
    QStringList out;
    for (const QJsonValue &v : reply.value(QStringLiteral("recovery_codes")).toArray())
        out << lenient::textForm(v);
    return out;
}

} // namespace

QCoro::Task<> SecuritySettingsContent::enableTotp()
{
    QCoro::Task<bool> running = run(
        [this]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> sending = m_service.confirmTotp(input("totpOnCode"));
            const QJsonObject reply = co_await sending;
            // Codes are replaced only when the reply carries an array. A reply without one leaves
            // m_codes as it was instead of emptying it.
            if (reply.value(QStringLiteral("recovery_codes")).isArray()) m_codes = codesOf(reply);
            m_inputs.remove(QStringLiteral("totpOnCode"));
            // Setup is finished once the code is confirmed, so the data of the pending setup is
            // dropped before the dialog is redrawn.
            m_setup.reset();
        },
        QStringLiteral("Two-step verification enabled."));
    co_await running;
}

// Needs both the password and a code. After success it also clears the pending setup and the
// recovery codes held in memory, so that a redrawn dialog cannot offer codes from a setup that has
// been turned off.
QCoro::Task<> SecuritySettingsContent::disableTotp()
{
    QCoro::Task<bool> running = run(
        [this]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> sending =
                m_service.disableTotp(input("totpOffPassword"), input("totpOffCode"));
            co_await sending;
            m_inputs.remove(QStringLiteral("totpOffPassword"));
            m_inputs.remove(QStringLiteral("totpOffCode"));
            m_setup.reset();
            m_codes.clear();
        },
        QStringLiteral("Two-step verification disabled."));
    co_await running;
}

// Uses its own pair of input keys, separate from those for turning verification off, so text typed
// for one action is not sent with the other. The new codes replace the list in m_codes as a whole.
QCoro::Task<> SecuritySettingsContent::regenerateCodes()
{
    QCoro::Task<bool> running = run(
        [this]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> sending =
                m_service.regenerateRecoveryCodes(input("codesPassword"), input("codesCode"));
            const QJsonObject reply = co_await sending;
            if (reply.value(QStringLiteral("recovery_codes")).isArray()) m_codes = codesOf(reply);
            m_inputs.remove(QStringLiteral("codesPassword"));
            m_inputs.remove(QStringLiteral("codesCode"));
        },
        QStringLiteral("Recovery codes regenerated."));
    co_await running;
}

QCoro::Task<> SecuritySettingsContent::saveQuestion()
{
    // The success text is settled before the request starts. The reload afterwards updates the
    // summary, and by then a first question would already look like an existing one.
    const bool had = m_hadQuestion;
    QCoro::Task<bool> running = run(
        [this]() -> QCoro::Task<> {
            // Without a choice the first offered question is sent. value(0) gives an empty text
            // for an empty list, where first() would not be allowed.
            const QString question =
                m_question.isEmpty() ? m_summary.questions.value(0) : m_question;
            QCoro::Task<QJsonObject> sending = m_service.setSecurityQuestion(
                input("questionPassword"), input("questionCode"), question, input("answer"));
            co_await sending;
            for (const char *k : {"questionPassword", "questionCode", "answer"})
                m_inputs.remove(QLatin1String(k));
        },
        had ? QStringLiteral("Security question updated.")
            : QStringLiteral("Security question saved."));
    co_await running;
}

// Repeats the tests rowsList made when it created the button, because the panel is not redrawn
// when an action starts: a button drawn before that still calls this method. The id is read before
// the request and captured by value, so the action does not depend on the session object or on
// m_sessions, which the reload replaces.
QCoro::Task<> SecuritySettingsContent::revokeSession(QJsonObject session)
{
    if (!security_rules::revocable(session) || m_busy) co_return;
    const qint64 id = security_rules::count(session.value(QStringLiteral("id")));
    QCoro::Task<bool> running = run(
        [this, id]() -> QCoro::Task<> {
            QCoro::Task<> sending = m_service.revokeSession(id);
            co_await sending;
        },
        QStringLiteral("Session revoked."));
    co_await running;
}

// Works like revokeSession, but the id belongs to a trusted device and goes to a different service
// call. The two kinds of id must not be swapped; rowsList picks the method by its sessions flag.
QCoro::Task<> SecuritySettingsContent::revokeDevice(QJsonObject device)
{
    if (!security_rules::revocable(device) || m_busy) co_return;
    const qint64 id = security_rules::count(device.value(QStringLiteral("id")));
    QCoro::Task<bool> running = run(
        [this, id]() -> QCoro::Task<> {
            QCoro::Task<> sending = m_service.revokeTrustedDevice(id);
            co_await sending;
        },
        QStringLiteral("Trusted device revoked."));
    co_await running;
}

// With no tracked sessions nothing is sent and no message appears. devicesPanel leaves the button
// without a handler under the same condition, so the two tests should stay alike.
QCoro::Task<> SecuritySettingsContent::revokeAll()
{
    if (m_busy || m_sessions.isEmpty()) co_return;
    QCoro::Task<bool> running = run(
        [this]() -> QCoro::Task<> {
            QCoro::Task<> sending = m_service.revokeAllSessions();
            co_await sending;
        },
        QStringLiteral("Sessions revoked."));
    co_await running;
}

// Blank text leaves the clipboard untouched and shows no message, so the confirmation appears only
// when something was put there.
void SecuritySettingsContent::copy(const QString &value, const QString &done)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) return;
    QApplication::clipboard()->setText(trimmed);
    message(done);
}

// ---- The panel's view --------------------------------------------------------------------

QWidget *SecuritySettingsContent::rowsList(const QString &title, const QList<QJsonObject> &rows,
                                           bool sessions, const QString &empty, QWidget *parent)
{
    // Serves both the login sessions and the trusted devices; the sessions flag selects the object
    // name, the label, the time field and the revoke method. The rows come out as a table or as
    // cards, depending on the panel's width at the moment of drawing.
    QPointer<SecuritySettingsContent> self(this);
    auto *box = new QWidget(parent);
    box->setObjectName(sessions ? QStringLiteral("sessionsList") : QStringLiteral("devicesList"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(text(title, 13, 600, false, box));
    // An empty list shows the caller's note and returns before the grid is made, so no column
    // headings stand above nothing.
    if (rows.isEmpty()) {
        column->addWidget(infoLine(QStringLiteral("info"), empty, box));
        return box;
    }
    // From 780 pixels on the rows form a table; at 779 they are cards.
    const bool table = width() >= 740 + 40;
    box->setProperty("table", table);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    if (table) {
        int c = 0;
        for (const char *h : {"Device", "Location / IP", "Last active", "Status", "Action"})
            grid->addWidget(text(QString::fromLatin1(h), 12, 800, true, box), 0, c++);
        // Spare width is shared 5:4:4:3 among the first four columns. The action column has no
        // stretch and gets a minimum of 88 pixels, so the button keeps its room when the texts are
        // long.
        grid->setColumnStretch(0, 5);
        grid->setColumnStretch(1, 4);
        grid->setColumnStretch(2, 4);
        grid->setColumnStretch(3, 3);
        grid->setColumnMinimumWidth(4, 88);
    }
    // Row 0 holds the headings in the table, so data begins at 1; cards have no headings and begin
    // at 0.
    int r = table ? 1 : 0;
    for (const QJsonObject &row : rows) {
        const QString label =
            sessions ? security_rules::sessionLabel(row) : security_rules::deviceLabel(row);
        const QString where = security_rules::location(row);
        // Sessions and devices keep their last activity under different keys, so the flag must
        // match the kind of rows passed in.
        const QString when = security_rules::lastActive(
            row.value(sessions ? QStringLiteral("last_seen_at") : QStringLiteral("last_used_at")));
        const bool active = security_rules::flag(row.value(QStringLiteral("is_active")));
        auto *revoke = new TilloraButton(QStringLiteral("Revoke"), box);
        revoke->setObjectName(QStringLiteral("revoke"));
        revoke->setVariant(TilloraButtonVariant::ghost);
        // The button is created for each row, but it gets a handler only when the row can be
        // revoked and no action is running.
        if (security_rules::revocable(row) && !m_busy)
            revoke->setOnPressed([self, row, sessions] {
                if (!self) return;
                // Neither task is awaited from the click. Failures still reach the user, because
                // run stores them in m_error and redraws.
                if (sessions)
                    self->revokeSession(row);
                else
                    self->revokeDevice(row);
            });
        if (table) {
            grid->addWidget(text(label, 12, 400, false, box), r, 0);
            grid->addWidget(text(where, 12, 400, false, box), r, 1);
            grid->addWidget(text(when, 12, 400, false, box), r, 2);
            grid->addWidget(
                statusDot(active ? QStringLiteral("Active") : QStringLiteral("Inactive"), active,
                          box),
                r, 3);
            grid->addWidget(revoke, r, 4);
        } else {
            auto *card = new settings_ui::Panel(box, 10);
            auto *line = new QHBoxLayout;
            // The device kind is guessed from the label's wording, ignoring case: a label such as
            // "Chrome on Android" gets the phone icon. A label with none of the three words gets
            // the desktop icon.
            const QString lower = label.toLower();
            const bool phone = lower.contains(QLatin1String("android")) ||
                               lower.contains(QLatin1String("iphone")) ||
                               lower.contains(QLatin1String("ipad"));
            line->addWidget(new TilloraIcon(phone ? QStringLiteral("smartphone")
                                                  : QStringLiteral("desktop_windows"),
                                            20, true, card),
                            0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(text(label, 13, 600, false, card));
            texts->addWidget(text(where + QStringLiteral(" - ") + when, 12, 400, true, card));
            texts->addWidget(statusDot(
                active ? QStringLiteral("Active") : QStringLiteral("Inactive"), active, card));
            line->addLayout(texts, 1);
            // The button was made as a child of the outer box before the layout was known. In the
            // card layout it has to belong to the card it is shown in.
            revoke->setParent(card);
            line->addWidget(revoke, 0, Qt::AlignVCenter);
            // The cast is unchecked and relies on Panel using a QVBoxLayout. If that layout type
            // changes, the casts here, in devicesPanel and in rebuild must change with it.
            static_cast<QVBoxLayout *>(card->layout())->addLayout(line);
            grid->addWidget(card, r, 0);
        }
        ++r;
    }
    column->addLayout(grid);
    return box;
}

QWidget *SecuritySettingsContent::devicesPanel(QWidget *parent)
{
    QPointer<SecuritySettingsContent> self(this);
    auto *panel = new settings_ui::Panel(parent, 18);
    panel->setObjectName(QStringLiteral("devicesPanel"));
    auto *column = static_cast<QVBoxLayout *>(panel->layout());
    auto *head = new QHBoxLayout;
    head->addWidget(iconTile(QStringLiteral("desktop_windows"), panel));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(QStringLiteral("Logged in Devices"), 14, 600, false, panel));
    // Counts only the sessions flagged active, so with three sessions of which one is inactive the
    // line says 2. The device figure comes from the summary's own count, not from the length of
    // the list below.
    int active = 0;
    for (const QJsonObject &s : std::as_const(m_sessions))
        active += security_rules::flag(s.value(QStringLiteral("is_active"))) ? 1 : 0;
    auto *counts = text(QStringLiteral("%1 active sessions - %2 trusted 2FA devices")
                            .arg(active)
                            .arg(m_summary.trustedCount),
                        12, 400, true, panel);
    counts->setObjectName(QStringLiteral("devicesCounts"));
    titles->addWidget(counts);
    head->addLayout(titles, 1);
    auto *all = new TilloraButton(QStringLiteral("Log Out All Devices"), panel);
    all->setObjectName(QStringLiteral("revokeAll"));
    all->setVariant(TilloraButtonVariant::outline);
    all->setIconName(QStringLiteral("logout"));
    // Any tracked session is enough, active or not, which is the same test revokeAll makes.
    if (!m_busy && !m_sessions.isEmpty())
        all->setOnPressed([self] {
            if (self) self->revokeAll();
        });
    head->addWidget(all, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addWidget(rowsList(QStringLiteral("Login sessions"), m_sessions, true,
                               QStringLiteral("No tracked sessions yet."), panel));
    column->addWidget(rowsList(QStringLiteral("Trusted 2FA devices"), m_summary.devices, false,
                               QStringLiteral("No trusted devices yet."), panel));
    return panel;
}

// Draws the view from the members alone and keeps no widget for later updates, so whoever changes
// those members has to call this again for the change to show. The width is read here too, and
// decides the layout of the score card and of the lists.
void SecuritySettingsContent::rebuild()
{
    QVBoxLayout *column = newBody(14);
    QPointer<SecuritySettingsContent> self(this);
    if (m_loading) {
        column->addWidget(new TilloraLoadingPanel(QString(), 360, m_body));
        return;
    }
    // Wide from 810 pixels on. Below that the heading, the line under it and the recommendations
    // button are centred instead of left-aligned.
    const bool wide = width() >= 760 + 50;

    // Header.
    auto *header = new QHBoxLayout;
    auto *tile = new settings_ui::Panel(m_body, 0);
    tile->setFixedSize(40, 40);
    tile->setFill(settings_ui::primary(0.1));
    tile->setBorderColor(Qt::transparent);
    auto *shield = new TilloraIcon(QStringLiteral("shield"), 22, false, tile);
    tile->layout()->addWidget(shield);
    tile->layout()->setAlignment(shield, Qt::AlignCenter);
    header->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title =
        settings_ui::coloured(QStringLiteral("Security"), 24, 800, settings_ui::primary(), m_body);
    title->setObjectName(QStringLiteral("sectionTitle"));
    titles->addWidget(title);
    titles->addWidget(text(QStringLiteral("Manage your account security and keep your data safe."),
                           12, 400, true, m_body));
    header->addLayout(titles, 1);
    auto *support = new TilloraButton(
        QStringLiteral("Contact Support"),
        [self] {
            if (!self) return;
            TilloraTitledDialog::Options o;
            o.title = QStringLiteral("Contact Support");
            o.icon = QStringLiteral("support_agent");
            o.content = new QWidget;
            auto *c = new QVBoxLayout(o.content);
            c->setContentsMargins(0, 0, 0, 0);
            auto *mail = text(kSupportEmail(), 14, 600, false, o.content);
            mail->setObjectName(QStringLiteral("supportEmail"));
            mail->setTextInteractionFlags(Qt::TextSelectableByMouse);
            c->addWidget(mail);
            auto *copyButton = new TilloraButton(QStringLiteral("Copy email"));
            copyButton->setObjectName(QStringLiteral("copySupportEmail"));
            copyButton->setVariant(TilloraButtonVariant::outline);
            copyButton->setIconName(QStringLiteral("content_copy"));
            auto *closeButton = new TilloraButton(QStringLiteral("Close"));
            closeButton->setVariant(TilloraButtonVariant::ghost);
            o.actions = {copyButton, closeButton};
            auto *dialog = new TilloraTitledDialog(self, o);
            dialog->setObjectName(QStringLiteral("supportDialog"));
            // Handlers are set only after the dialog exists, because the close button's handler
            // captures the dialog's pointer.
            copyButton->setOnPressed([self] {
                if (self) self->copy(kSupportEmail(), QStringLiteral("Support email copied."));
            });
            closeButton->setOnPressed([dialog] { dialog->reject(); });
            awaitDialog(dialog);
        },
        TilloraButtonVariant::outline, QStringLiteral("support_agent"), m_body);
    support->setObjectName(QStringLiteral("contactSupport"));
    header->addWidget(support, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Failures of load and of run share this one text. Each clears it on starting, so the box
    // never shows a problem from before the latest attempt.
    if (m_error) column->addWidget(errorBox(*m_error, QStringLiteral("securityError"), m_body));

    // Score card.
    const int score = security_rules::score(m_summary);
    const security_rules::Band band = security_rules::bandOf(score);
    const QList<security_rules::ChecklistItem> items = security_rules::checklist(m_summary);
    // The remaining count is taken from the same checklist that the recommendations dialog lists:
    // five items with three done give 2, and the dialog shows two of them as open.
    int left = 0;
    for (const auto &item : items)
        left += item.done ? 0 : 1;
    auto *card = new settings_ui::Panel(m_body, 24);
    card->setObjectName(QStringLiteral("securityScoreCard"));
    QWidget *scoreBlock = settings_ui::scoreColumn(QStringLiteral("Security Score"),
                                                   new SecurityScoreRing(score, band, card), card);
    auto *texts = new QWidget(card);
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    auto *headingLabel = text(security_rules::heading(score), 18, 800, false, texts);
    headingLabel->setObjectName(QStringLiteral("securityHeading"));
    auto *leftLabel = text(security_rules::remainingLine(left), 13, 400, true, texts);
    leftLabel->setObjectName(QStringLiteral("securityRemaining"));
    headingLabel->setAlignment(wide ? Qt::AlignLeft : Qt::AlignHCenter);
    leftLabel->setAlignment(wide ? Qt::AlignLeft : Qt::AlignHCenter);
    textColumn->addWidget(headingLabel);
    textColumn->addWidget(leftLabel);
    // The handler holds its own copy of the checklist. The dialog therefore matches the card it
    // was opened from and does not refer to a local variable that is gone once rebuild returns.
    auto *recommend = new TilloraButton(
        QStringLiteral("View recommendations"),
        [self, items] {
            if (!self) return;
            TilloraTitledDialog::Options o;
            o.title = QStringLiteral("Security recommendations");
            o.icon = QStringLiteral("tips_and_updates");
            o.content = new QWidget;
            auto *c = new QVBoxLayout(o.content);
            c->setContentsMargins(0, 0, 0, 0);
            for (const auto &item : items) {
                auto *row = new QHBoxLayout;
                auto *icon = new TilloraIcon(item.done ? QStringLiteral("check_circle")
                                                       : QStringLiteral("radio_button_unchecked"),
                                             18, !item.done, o.content);
                row->addWidget(icon);
                row->addWidget(
                    settings_ui::coloured(item.label, 13, 500,
                                          item.done ? theme_role::success() : theme_role::neutral(),
                                          o.content),
                    1);
                c->addLayout(row);
            }
            auto *closeButton = new TilloraButton(QStringLiteral("Close"));
            closeButton->setVariant(TilloraButtonVariant::ghost);
            o.actions = {closeButton};
            auto *dialog = new TilloraTitledDialog(self, o);
            dialog->setObjectName(QStringLiteral("recommendationsDialog"));
            closeButton->setOnPressed([dialog] { dialog->reject(); });
            awaitDialog(dialog);
        },
        TilloraButtonVariant::outline, QStringLiteral("tips_and_updates"), texts);
    recommend->setObjectName(QStringLiteral("viewRecommendations"));
    textColumn->addWidget(recommend, 0, wide ? Qt::AlignLeft : Qt::AlignHCenter);
    settings_ui::layScoreCard(card, scoreBlock, texts, QStringLiteral("verified_user"), 150, wide);
    column->addWidget(card);

    // The five rows.
    struct Row
    {
        Action action;
        const char *icon;
        QString title;
        QString subtitle;
        // Without a value no dot is drawn. When there is one, the dot always has the "on" colour,
        // so this is only for good states such as "Verified" or "Enabled".
        std::optional<QString> dot;
        // An empty text means the row ends in a chevron instead of a button; among the rows below
        // only the password row sets it.
        QString button;
        // Becomes the row's object name, and with "Subtitle" added that of its second line, as in
        // "emailRowSubtitle".
        const char *name;
    };
    const security_rules::Summary &s = m_summary;
    // The texts are worked out from the summary at drawing time. With verification on and 8 codes
    // left, the recovery row says "8 unused codes" and its dot "8 available"; with none left it
    // says "0 unused codes" and has no dot.
    const QList<Row> rows{
        {Action::password, "lock", QStringLiteral("Password"),
         QStringLiteral("Protected with account password"), std::nullopt, QStringLiteral("Change"),
         "passwordRow"},
        {Action::email,
         "mail",
         QStringLiteral("Email verification"),
         s.emailVerified ? QStringLiteral("Verified") : QStringLiteral("Code verification pending"),
         s.emailVerified ? std::optional<QString>(QStringLiteral("Verified")) : std::nullopt,
         {},
         "emailRow"},
        {Action::twoFactor,
         "phone_android",
         QStringLiteral("Two-Factor Authentication (2FA)"),
         s.twoFactor ? QStringLiteral("Enabled") : QStringLiteral("Not enabled"),
         s.twoFactor ? std::optional<QString>(QStringLiteral("Enabled")) : std::nullopt,
         {},
         "twoFactorRow"},
        {Action::recoveryCodes,
         "key",
         QStringLiteral("Recovery Codes"),
         s.twoFactor ? QStringLiteral("%1 unused codes").arg(s.unusedCodes)
                     : QStringLiteral("Enable 2FA first"),
         s.unusedCodes >= 1
             ? std::optional<QString>(QStringLiteral("%1 available").arg(s.unusedCodes))
             : std::nullopt,
         {},
         "recoveryRow"},
        {Action::question,
         "help",
         QStringLiteral("Security Question"),
         s.hasQuestion ? QStringLiteral("Question configured") : QStringLiteral("Not configured"),
         s.hasQuestion ? std::optional<QString>(QStringLiteral("Saved")) : std::nullopt,
         {},
         "questionRow"}};
    for (const Row &row : rows) {
        const Action action = row.action;
        // Stays empty while an action is running, and an empty function converts to false, which
        // is what the button's test further down relies on. The closure takes a copy of the
        // action, since the list of rows lives only until rebuild returns.
        std::function<void()> open;
        if (!m_busy)
            open = [self, action] {
                if (self) self->openDialog(action);
            };
        auto *rowCard = new settings_ui::PressablePanel(open, m_body);
        rowCard->setObjectName(QString::fromLatin1(row.name));
        auto *line = new QHBoxLayout;
        line->addWidget(iconTile(QString::fromLatin1(row.icon), rowCard));
        auto *rowTexts = new QVBoxLayout;
        rowTexts->setSpacing(2);
        rowTexts->addWidget(text(row.title, 14, 600, false, rowCard));
        auto *subtitle = text(row.subtitle, 12, 400, true, rowCard);
        subtitle->setObjectName(QString::fromLatin1(row.name) + QStringLiteral("Subtitle"));
        rowTexts->addWidget(subtitle);
        line->addLayout(rowTexts, 1);
        if (row.dot) line->addWidget(statusDot(*row.dot, true, rowCard));
        if (!row.button.isEmpty()) {
            auto *b = new TilloraButton(row.button, rowCard);
            b->setVariant(TilloraButtonVariant::outline);
            // The button gets the same handler as the row around it, so pressing either opens the
            // same dialog.
            if (open) b->setOnPressed(open);
            line->addWidget(b);
        } else {
            line->addWidget(new TilloraIcon(QStringLiteral("chevron_right"), 20, true, rowCard));
        }
        static_cast<QVBoxLayout *>(rowCard->layout())->addLayout(line);
        column->addWidget(rowCard);
    }
    // The sessions and devices come last and are drawn from the same load as the score above them,
    // so the counts and the score belong to one state.
    column->addWidget(devicesPanel(m_body));
}

} // namespace mirvanto
