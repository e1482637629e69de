#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

class EmployeeAccessWaitingPanel;
class TilloraAppLoadingScreen;

// The working-time gate around every employee route. It asks "accounts/access-status/" when it
// opens, every 15 s, at every 1 s tick once the announced opening time has passed, and on the
// panel's refresh; checks never overlap. While the server allows access the page shows as it
// is. Otherwise the page stays visible but dimmed, blurred and inert under a waiting panel (the
// title, the server's message, a countdown to the opening time). A 401 ends the session and
// opens the login page. A later failed check keeps the last answer, so an open page stays usable.
//
// The page is built once the first answer (or failure) is in, so nothing behind a closed window
// starts loading while the first check runs.
class EmployeeAccessGate : public QWidget
{
    Q_OBJECT
public:
    using ChildFactory = std::function<QWidget *()>;

    explicit EmployeeAccessGate(ChildFactory child, QWidget *parent = nullptr);
    ~EmployeeAccessGate() override;

    // "loading", "allowed" or "waiting".
    QString state() const;
    bool isChecking() const { return m_checking; }
    QWidget *child() const { return m_child; }
    EmployeeAccessWaitingPanel *panel() const { return m_panel; }
    std::optional<QJsonObject> status() const { return m_status; }

    bool accessAllowed() const;
    bool gateRequired() const;
    // "next_allowed_at" as an ISO 8601 time, in local time; none when missing or unreadable.
    std::optional<QDateTime> nextAllowedAt() const;

    // Asks the server (does nothing while a check runs).
    QCoro::Task<> loadStatus();

    // The countdown's units for a remaining time: ("DAYS", "01") only with a whole day, then
    // hours, minutes and seconds, each number at least two digits.
    static QList<QPair<QString, QString>> countdownUnits(qint64 remainingSeconds);
    // "Workspace opens Sat, Mar 1  11:00 AM" for a local time.
    static QString openingText(const QDateTime &local);

    static void setClockForTests(std::function<QDateTime()> clock);
    static void setIntervalsForTests(int tickMs, int pollMs);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void tick();
    void render();
    void placeLayers();
    QCoro::Task<> logout();

    ChildFactory m_factory;
    QWidget *m_body = nullptr; // holds the child
    QPointer<QWidget> m_child;
    QWidget *m_veil = nullptr;
    EmployeeAccessWaitingPanel *m_panel = nullptr;
    TilloraAppLoadingScreen *m_loadingView = nullptr;
    QTimer m_ticker;
    QTimer m_poller;
    std::optional<QJsonObject> m_status;
    QDateTime m_now;
    bool m_loading = true;
    bool m_checking = false;
    std::optional<QString> m_error;
};

// The card over a closed workspace. Children: "accessGateHeadline" ("Signed in - waiting for
// shift"), "accessGateRefresh", "accessGateLogout", "accessGateTitle", "accessGateMessage",
// "accessGateCountdown" (units "countdownUnit" with "countdownValue" and "countdownLabel"),
// "accessGateOpensAt", "accessGateFootnote".
class EmployeeAccessWaitingPanel : public QWidget
{
    Q_OBJECT
public:
    struct View
    {
        bool busy = false;
        bool gateRequired = false;
        std::optional<QDateTime> opensAt;
        qint64 remainingSeconds = 0;
        QString message;
    };

    EmployeeAccessWaitingPanel(std::function<void()> refresh, std::function<void()> logout,
                               QWidget *parent = nullptr);

    void setView(const View &view, bool compact);

    QString title() const;
    QString message() const;
    // The countdown as shown: "DAYS 01 HOURS 02 ..."; empty when hidden.
    QString countdownText() const;
    QString openingText() const;
    bool refreshEnabled() const;

private:
    QWidget *m_card = nullptr;
    QWidget *m_headline = nullptr;
    QWidget *m_refresh = nullptr;
    QWidget *m_title = nullptr;
    QWidget *m_message = nullptr;
    QWidget *m_countdown = nullptr;
    QWidget *m_opensAt = nullptr;
    QList<QPair<QString, QString>> m_units;
    bool m_compact = false;
    bool m_unitsCompact = false;
};

} // namespace mirvanto
