/*
 * Holds a page back until the server allows the employee in, and meanwhile shows a waiting card
 * over a blurred picture of that page. loadStatus() turns each answer into the status, error and
 * loading fields, and render() picks from them between the loading screen, the open page and the
 * page under veil and panel. A ticker moves the countdown and asks again once the opening time has
 * come, while a slower poller asks regardless. When the server cannot be reached its remembered
 * answer may stand in, and a 401 signs out.
 */
#include "features/employee/employee_access_gate.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/theme/app_text_styles.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_colors.h"
#include "features/employee/employee_offline_access.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_app_loading_screen.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Holds the replacement clock; while it is empty, nowLocal() uses the system time.
std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> c;
    return c;
}

// Read when a gate is constructed, so a change reaches only the gates made after it.
int g_tickMs = 1000;
int g_pollMs = 15000;

QDateTime nowLocal()
{
    return clock() ? clock()() : QDateTime::currentDateTime();
}

// The dimmed page: a blurred picture of the page at 86 % opacity under a 54 % white layer. It
// covers the page, so the page itself takes no pointer input.
class Veil : public QWidget
{
public:
    explicit Veil(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("accessGateVeil"));
    }

    // An 800 by 600 page goes through 200 by 150 and back. The small size is at least 1 by 1,
    // since a page 1 px high would otherwise round to 0 and leave no picture.
    void setPage(const QPixmap &page)
    {
        // A cheap blur: down to a quarter and back up, smoothly.
        const QSize small = (QSizeF(page.size()) / 4.0).toSize().expandedTo(QSize(1, 1));
        m_page = page.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .scaled(page.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The opaque ground comes first, otherwise the sharp page below would show through the
        // picture, which is not fully opaque.
        p.fillRect(rect(), TilloraKitColors::current().background);
        if (!m_page.isNull()) {
            p.setOpacity(0.86);
            p.drawPixmap(rect(), m_page);
            p.setOpacity(1.0);
        }
        p.fillRect(rect(), QColor(255, 255, 255, 138));
    }

private:
    QPixmap m_page;
};

class Card : public QWidget
{
public:
    explicit Card(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("accessGateCard"));
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TilloraKitColors colors = TilloraKitColors::current();
        // A widget cannot paint outside its own rectangle, so the box is drawn smaller to leave
        // room for the shadow. The shadow is shifted 6 px down, hence 18 px below against 10
        // above.
        const QRectF box = QRectF(rect()).adjusted(14, 10, -14, -18);
        paintBoxShadow(p, box, 20, QColor(0, 0, 0, 24), QPointF(0, 6), 12);
        QPainterPath path;
        path.addRoundedRect(box, 20, 20);
        p.fillPath(path, colors.surface);
        p.setPen(QPen(colors.divider, 1));
        p.drawPath(path);
    }
};

class StatusDot : public QWidget
{
public:
    explicit StatusDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(employee_colors::signedInDot());
        p.drawEllipse(rect());
    }
};

TilloraLabel *label(const QString &name, const TilloraTextStyle &style,
                    TilloraLabel::ColorRole color, QWidget *parent)
{
    auto *l = new TilloraLabel(QString(), style, color, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace

// ---- EmployeeAccessWaitingPanel --------------------------------------------------------------

EmployeeAccessWaitingPanel::EmployeeAccessWaitingPanel(std::function<void()> refresh,
                                                       std::function<void()> logout,
                                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accessGatePanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Scroll area, viewport and content must all stay unfilled; one that paints its background
    // would hide the veil behind the card.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *area = new QWidget;
    area->setAutoFillBackground(false);
    auto *centre = new QVBoxLayout(area);
    centre->setContentsMargins(16, 24, 16, 24);
    // Together with the stretch after the card this centres it vertically while there is room; in
    // a lower window the area scrolls.
    centre->addStretch(1);

    m_card = new Card(area);
    m_card->setMaximumWidth(760);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(m_card);
    // Counted from the widget's edge, not from the painted box: of the 44 px at the left, 14 lie
    // outside it. setView() sets these again for each width mode.
    column->setContentsMargins(44, 32, 44, 40);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new StatusDot(m_card), 0, Qt::AlignVCenter);
    auto *headline = new TilloraLabel(QString(), tilloraTextStyle(13, 600),
                                      TilloraLabel::onSurfaceVariant(), m_card);
    headline->setObjectName(QStringLiteral("accessGateHeadline"));
    m_headline = headline;
    header->addWidget(headline, 1);
    auto *refreshButton =
        new TilloraIconButton(QStringLiteral("refresh"), tr("Check access again"), refresh, m_card);
    refreshButton->setObjectName(QStringLiteral("accessGateRefresh"));
    m_refresh = refreshButton;
    header->addWidget(refreshButton);
    auto *logoutButton =
        new TilloraIconButton(QStringLiteral("logout"), tr("Logout"), std::move(logout), m_card);
    logoutButton->setObjectName(QStringLiteral("accessGateLogout"));
    logoutButton->setDanger(true);
    header->addWidget(logoutButton);
    column->addLayout(header);

    m_title = label(QStringLiteral("accessGateTitle"), tilloraTextStyle(26, 800),
                    TilloraLabel::onSurface(), m_card);
    column->addWidget(m_title);
    m_message = label(QStringLiteral("accessGateMessage"), tilloraTextStyle(15, 500),
                      TilloraLabel::onSurfaceVariant(), m_card);
    m_message->setMaximumWidth(560);
    auto *messageRow = new QHBoxLayout;
    messageRow->addStretch(0);
    messageRow->addWidget(m_message, 1);
    messageRow->addStretch(0);
    column->addLayout(messageRow);

    // The row starts empty; setView() makes the units in it.
    m_countdown = new QWidget(m_card);
    m_countdown->setObjectName(QStringLiteral("accessGateCountdown"));
    auto *units = new QHBoxLayout(m_countdown);
    units->setContentsMargins(0, 6, 0, 0);
    units->setSpacing(12);
    column->addWidget(m_countdown, 0, Qt::AlignHCenter);

    m_opensAt = new QWidget(m_card);
    m_opensAt->setObjectName(QStringLiteral("accessGateOpensAt"));
    auto *opens = new QHBoxLayout(m_opensAt);
    opens->setContentsMargins(0, 0, 0, 0);
    opens->setSpacing(6);
    opens->addWidget(new TilloraIcon(QStringLiteral("calendar_month"), 18, true, m_opensAt));
    auto *opensText = new TilloraLabel(QString(), tilloraTextStyle(14, 600),
                                       TilloraLabel::onSurface(), m_opensAt);
    opensText->setObjectName(QStringLiteral("accessGateOpensAtText"));
    opens->addWidget(opensText);
    column->addWidget(m_opensAt, 0, Qt::AlignHCenter);

    auto *foot = label(QStringLiteral("accessGateFootnote"), AppTextStyles::caption(),
                       TilloraLabel::onSurfaceVariant(), m_card);
    foot->setPlainText(tr("Your dashboard will unlock automatically."));
    column->addWidget(foot);

    auto *cardRow = new QHBoxLayout;
    cardRow->addStretch(0);
    cardRow->addWidget(m_card, 1);
    cardRow->addStretch(0);
    centre->addLayout(cardRow);
    centre->addStretch(1);
    scroll->setWidget(area);
    area->setAutoFillBackground(false); // setWidget turns it on: the veil shows through
    outer->addWidget(scroll);
}

// Brings the whole panel in line with one View, so it can be called on every tick. The casts in it
// rely on the constructor having put TilloraLabel objects into m_headline, m_title and m_message.
void EmployeeAccessWaitingPanel::setView(const View &view, bool compact)
{
    m_compact = compact;
    static_cast<TilloraLabel *>(m_headline)
        ->setPlainText(compact ? tr("Signed in") : tr("Signed in - waiting for shift"));
    // loadStatus() ignores calls while a check runs, so the button is off for that time.
    m_refresh->setEnabled(!view.busy);
    auto *title = static_cast<TilloraLabel *>(m_title);
    title->setPlainText(view.gateRequired ? tr("Your shift starts soon")
                                          : tr("Workspace access is unavailable"));
    title->setTextStyle(tilloraTextStyle(compact ? 20 : 26, 800));
    auto *message = static_cast<TilloraLabel *>(m_message);
    message->setPlainText(view.message);
    message->setTextStyle(tilloraTextStyle(compact ? 13 : 15, 500));
    m_card->layout()->setContentsMargins(compact ? 30 : 44, compact ? 26 : 32, compact ? 30 : 44,
                                         compact ? 32 : 40);

    // Needs both a required gate and a known time. Otherwise the units become an empty list, which
    // also clears the row below and empties countdownText().
    const bool showCountdown = view.gateRequired && view.opensAt.has_value();
    m_countdown->setVisible(showCountdown);
    m_opensAt->setVisible(showCountdown);
    m_units = showCountdown ? EmployeeAccessGate::countdownUnits(view.remainingSeconds)
                            : QList<QPair<QString, QString>>{};
    auto *row = static_cast<QHBoxLayout *>(m_countdown->layout());
    const int box = compact ? 64 : 88;
    // The units are made again only when their number changes; each tick sets their texts.
    if (row->count() != m_units.size() || compact != m_unitsCompact) {
        // The mode counts as well, because box size and fonts are fixed when a unit is made. The
        // number falls from 4 to 3 when less than a day is left: 86400 seconds still show DAYS,
        // 86399 do not.
        m_unitsCompact = compact;
        // takeAt() only takes the item out of the layout, so both widget and item are deleted
        // here, the widget first because it is reached through the item.
        while (QLayoutItem *item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (qsizetype i = 0; i < m_units.size(); ++i) {
            auto *unit = new QWidget(m_countdown);
            unit->setObjectName(QStringLiteral("countdownUnit"));
            unit->setFixedSize(box, box);
            module_kit::themedSheet(unit, [] {
                const QColor tint = employee_colors::countdownTint();
                return QStringLiteral("#countdownUnit { border-radius: 14px; "
                                      "background: rgba(%1, %2, %3, 0.10); }")
                    .arg(tint.red())
                    .arg(tint.green())
                    .arg(tint.blue());
            });
            unit->setAttribute(Qt::WA_StyledBackground);
            auto *c = new QVBoxLayout(unit);
            c->setContentsMargins(4, 6, 4, 6);
            c->setSpacing(0);
            auto *number = new TilloraLabel(QString(), tilloraTextStyle(compact ? 22 : 30, 800),
                                            TilloraLabel::onSurface(), unit);
            number->setObjectName(QStringLiteral("countdownValue"));
            number->setAlignment(Qt::AlignCenter);
            c->addWidget(number);
            auto *caption = new TilloraLabel(QString(), tilloraTextStyle(compact ? 9 : 11, 700),
                                             TilloraLabel::onSurfaceVariant(), unit);
            caption->setObjectName(QStringLiteral("countdownLabel"));
            caption->setAlignment(Qt::AlignCenter);
            c->addWidget(caption);
            row->addWidget(unit);
            // A widget created under a parent that is already visible starts out hidden.
            unit->show();
        }
    }
    // Row and m_units now have the same length and order; in each pair the first part is the
    // caption, the second the number.
    for (qsizetype i = 0; i < m_units.size(); ++i) {
        QWidget *unit = row->itemAt(int(i))->widget();
        unit->findChild<TilloraLabel *>(QStringLiteral("countdownValue"))
            ->setPlainText(m_units.at(i).second);
        unit->findChild<TilloraLabel *>(QStringLiteral("countdownLabel"))
            ->setPlainText(m_units.at(i).first);
    }
    // Without a time the old text stays, but its row is hidden and openingText() then gives an
    // empty string.
    if (view.opensAt)
        m_opensAt->findChild<TilloraLabel *>(QStringLiteral("accessGateOpensAtText"))
            ->setPlainText(EmployeeAccessGate::openingText(*view.opensAt));
}

QString EmployeeAccessWaitingPanel::title() const
{
    return static_cast<QLabel *>(m_title)->text();
}

QString EmployeeAccessWaitingPanel::message() const
{
    return static_cast<QLabel *>(m_message)->text();
}

QString EmployeeAccessWaitingPanel::countdownText() const
{
    // Caption before value, such as "HOURS 01 MINUTES 05 SECONDS 09".
    QStringList parts;
    for (const auto &[name, value] : m_units)
        parts << name << value;
    return parts.join(QLatin1Char(' '));
}

QString EmployeeAccessWaitingPanel::openingText() const
{
    // isHidden() asks whether this row itself was hidden, so the answer is right even while the
    // whole panel is not on screen.
    if (m_opensAt->isHidden()) return QString();
    return m_opensAt->findChild<QLabel *>(QStringLiteral("accessGateOpensAtText"))->text();
}

bool EmployeeAccessWaitingPanel::refreshEnabled() const
{
    return m_refresh->isEnabled();
}

// ---- EmployeeAccessGate ----------------------------------------------------------------------

EmployeeAccessGate::EmployeeAccessGate(ChildFactory child, QWidget *parent)
    : QWidget(parent)
    , m_factory(std::move(child))
    , m_now(nowLocal())
{
    setObjectName(QStringLiteral("employeeAccessGate"));
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("accessGateBody"));
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_veil = new Veil(this);
    m_panel = new EmployeeAccessWaitingPanel([this] { loadStatus(); }, [this] { logout(); }, this);
    m_loadingView = new TilloraAppLoadingScreen(tr("Checking your access time..."), this);
    m_loadingView->setObjectName(QStringLiteral("accessGateLoading"));

    m_ticker.setInterval(g_tickMs);
    m_poller.setInterval(g_pollMs);
    connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
    connect(&m_poller, &QTimer::timeout, this, [this] { loadStatus(); });
    render();
    // Not awaited: it runs up to its first wait and goes on from the event loop when the reply
    // arrives. The timers can therefore start at once.
    loadStatus();
    m_ticker.start();
    m_poller.start();
}

EmployeeAccessGate::~EmployeeAccessGate() = default;

void EmployeeAccessGate::setClockForTests(std::function<QDateTime()> c)
{
    // An empty function brings the system clock back.
    clock() = std::move(c);
}

void EmployeeAccessGate::setIntervalsForTests(int tickMs, int pollMs)
{
    // Zero or less restores the normal interval.
    g_tickMs = tickMs > 0 ? tickMs : 1000;
    g_pollMs = pollMs > 0 ? pollMs : 15000;
}

QString EmployeeAccessGate::state() const
{
    if (m_loading) return QStringLiteral("loading");
    return accessAllowed() ? QStringLiteral("allowed") : QStringLiteral("waiting");
}

bool EmployeeAccessGate::accessAllowed() const
{
    if (!m_status) return false;
    // Only a JSON true opens the page. A missing key, null, the text "true" or the number 1 all
    // count as no.
    const QJsonValue v = m_status->value(QStringLiteral("access_allowed"));
    return v.isBool() && v.toBool();
}

bool EmployeeAccessGate::gateRequired() const
{
    if (!m_status) return false;
    const QJsonValue v = m_status->value(QStringLiteral("gate_required"));
    return v.isBool() && v.toBool();
}

std::optional<QDateTime> EmployeeAccessGate::nextAllowedAt() const
{
    if (!m_status) return std::nullopt;
    const QJsonValue v = m_status->value(QStringLiteral("next_allowed_at"));
    if (!v.isString()) return std::nullopt;
    const QString text = v.toString().trimmed();
    // Tried with fractions of a second first, then without. The result is turned into local time
    // for the countdown and the opening text: 09:00Z becomes 11:00 at UTC+2.
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) return std::nullopt;
    return at.toLocalTime();
}

// 93784 seconds give 1 day, 2 hours, 3 minutes and 4 seconds: 93784 / 3600 is 26, and 26 % 24
// leaves 2. A time already past counts as 0, and DAYS appears only from one full day on.
QList<QPair<QString, QString>> EmployeeAccessGate::countdownUnits(qint64 remaining)
{
    remaining = std::max<qint64>(0, remaining);
    const qint64 days = remaining / 86400;
    const qint64 hours = (remaining / 3600) % 24;
    const qint64 minutes = (remaining / 60) % 60;
    const qint64 seconds = remaining % 60;
    auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QList<QPair<QString, QString>> units;
    if (days > 0) units.push_back({QStringLiteral("DAYS"), two(days)});
    units.push_back({QStringLiteral("HOURS"), two(hours)});
    units.push_back({QStringLiteral("MINUTES"), two(minutes)});
    units.push_back({QStringLiteral("SECONDS"), two(seconds)});
    return units;
}

QString EmployeeAccessGate::openingText(const QDateTime &local)
{
    // A fixed locale keeps day and month names and AM/PM in English, whatever the system language
    // is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Workspace opens ") +
           english.toString(local, QStringLiteral("ddd, MMM d  h:mm AP"));
}

void EmployeeAccessGate::tick()
{
    // A hidden gate leaves m_now as it is and catches up on the first tick after it is shown. The
    // poller does not depend on this.
    if (!isVisible()) return;
    m_now = nowLocal();
    render();
    const auto opens = nextAllowedAt();
    // Reaching zero does not open the page; only an answer with access allowed does. Until the
    // status changes, each further tick asks again, one check at a time.
    if (gateRequired() && opens && *opens <= m_now) loadStatus();
}

QCoro::Task<> EmployeeAccessGate::loadStatus()
{
    // Ticker, poller and refresh button can all end up here; the flag lets one request run at a
    // time and is cleared again after the reply or failure.
    if (m_checking) co_return;
    m_checking = true;
    render();
    // The gate can be destroyed while the request is under way. After each wait, self is tested
    // before any member is touched.
    QPointer<EmployeeAccessGate> self(this);
    bool signedOut = false;
    try {
        const HttpResponse reply =
            co_await ApiClient::client().get(QStringLiteral("accounts/access-status/"));
        const QJsonValue body = reply.json();
        if (!self) co_return;
        // A reply that is not an object changes nothing, so a gate that is still loading goes on
        // loading until a later check.
        if (body.isObject()) {
            m_status = body.toObject();
            m_error.reset();
            m_loading = false;
            m_now = nowLocal();
            EmployeeOfflineAccess::rememberAccess(*m_status, m_now);
        }
    } catch (const HttpFailure &failure) {
        if (!self) co_return;
        if (failure.kind() == HttpFailure::Kind::BadResponse && failure.status() == 401) {
            // C++ allows no co_await inside a catch block, so this only notes the 401 and the
            // logout follows at the end.
            signedOut = true;
        } else if (const auto kept = EmployeeOfflineAccess::isUnreachable(std::current_exception())
                                         ? EmployeeOfflineAccess::accessAt(nowLocal())
                                         : std::nullopt) {
            // The server cannot be reached: its last answer decides, within the working time
            // it named.
            m_status = *kept;
            // A remembered answer is treated like a fresh one. If there is none for the present
            // time, the failure goes on to the next branch.
            m_error.reset();
            m_loading = false;
            m_now = nowLocal();
        } else if (failure.kind() != HttpFailure::Kind::BadData) {
            // The last status is kept, so a page that is already open stays open through a failed
            // check; render() shows this text only while access is refused.
            m_error = tr("Unable to check your access time.");
            m_loading = false;
        }
    } catch (...) {
        // Not a failure of the request: nothing changes.
    }
    if (!self) co_return;
    // Cleared before render(), which passes it on as the busy mark and so enables the refresh
    // button again.
    m_checking = false;
    render();
    // Comes last because the gate may be gone afterwards.
    if (signedOut) co_await logout();
}

QCoro::Task<> EmployeeAccessGate::logout()
{
    QPointer<EmployeeAccessGate> self(this);
    co_await authProvider()->logout();
    if (!self) co_return;
    if (Navigator *root = Navigator::rootOf(self)) root->replaceAll(AppRoutes::kLogin);
}

// Draws everything from the current fields and can be called at any time. The layers are siblings
// of equal size, so showing, hiding and raising them decides what is seen.
void EmployeeAccessGate::render()
{
    if (m_loading) {
        m_loadingView->show();
        m_loadingView->raise();
        m_body->hide();
        m_veil->hide();
        m_panel->hide();
        placeLayers();
        return;
    }
    m_loadingView->hide();
    // Made once, after loading has ended, and also when access is refused, since the veil needs a
    // picture of it. A factory that gives null is asked again at the next render.
    if (!m_child && m_factory) {
        m_child = m_factory();
        if (m_child) m_body->layout()->addWidget(m_child);
    }
    m_body->show();
    const bool allowed = accessAllowed();
    if (allowed) {
        m_body->setEnabled(true);
        m_veil->hide();
        m_panel->hide();
        placeLayers();
        return;
    }
    // The veil stops the pointer; disabling the page keeps the keyboard out too.
    m_body->setEnabled(false);
    EmployeeAccessWaitingPanel::View view;
    view.busy = m_checking;
    view.gateRequired = gateRequired();
    view.opensAt = nextAllowedAt();
    // Counts from m_now, the time of the last tick or answer. With 08:58:30 there and an opening
    // at 09:00:00 this gives 90, shown as 00, 01 and 30.
    view.remainingSeconds = view.opensAt ? std::max<qint64>(0, m_now.secsTo(*view.opensAt)) : 0;
    if (m_error) {
        view.message = *m_error;
    } else {
        // A missing or null message gets the general text, as do lists and objects. Numbers and
        // booleans are written out, and an empty string is shown as it is.
        const QJsonValue message =
            m_status ? m_status->value(QStringLiteral("message")) : QJsonValue();
        if (message.isUndefined() || message.isNull())
            view.message = tr("Contact your manager for assistance.");
        else if (message.isString())
            view.message = message.toString();
        else if (message.isDouble())
            view.message = QString::number(message.toDouble(), 'g', 17);
        else if (message.isBool())
            view.message = message.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else
            view.message = tr("Contact your manager for assistance.");
    }
    const QWidget *top = window();
    // The window's width decides, not the gate's own, so a side bar does not switch the panel to
    // compact.
    m_panel->setView(view, (top ? top->width() : width()) < 680);
    // Sizes the page before it is grabbed, so the picture fits the veil. grab() paints the page
    // itself, not the screen, so the layers above it are not in the picture.
    placeLayers();
    static_cast<Veil *>(m_veil)->setPage(m_body->grab());
    m_veil->show();
    m_panel->show();
    // The veil goes up first, so the panel ends on top of it.
    m_veil->raise();
    m_panel->raise();
    placeLayers();
}

void EmployeeAccessGate::placeLayers()
{
    // Hidden layers are sized too and have the right place as soon as they are shown.
    for (QWidget *w :
         {m_body, m_veil, static_cast<QWidget *>(m_panel), static_cast<QWidget *>(m_loadingView)})
        w->setGeometry(rect());
}

void EmployeeAccessGate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture is not taken again here; the veil stretches the old one to its new size until
    // the next render.
    placeLayers();
}

} // namespace mirvanto
