/*
 * Turns a session's JSON and the state of the sales list into the short texts shown for them.
 * Fields are read leniently and trimmed, and a blank one counts as missing: a label then moves on
 * to its next source and a subtitle leaves the part out. The two functions that take the list's
 * state check its cases in a fixed order and use the per-session texts once a session is selected.
 * Nothing is stored, so each text depends on its arguments alone.
 */
#include "features/admin/sales/list/sales_session_texts.h"

#include "core/utils/lenient.h"
#include "features/admin/daily_cash/models/daily_cash_session_choice.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "features/admin/sales/list/sales_list_state.h"

namespace mirvanto {

namespace {

QString trimmedText(const QJsonObject &o, const char *key)
{
    return lenient::textForm(o.value(QLatin1String(key))).trimmed();
}

} // namespace

QString SalesSessionTexts::noteLabel(const QJsonObject &session)
{
    // The keys stand in order of preference. Trimming comes after one value has been chosen, so a
    // chosen value of only blanks leads to fallbackLabel and not to the next key.
    const QString note =
        lenient::textForm(lenient::firstPresent(session, {"opening_note", "note", "closing_note"}))
            .trimmed();
    return note.isEmpty() ? fallbackLabel(session) : note;
}

QString SalesSessionTexts::fallbackLabel(const QJsonObject &session)
{
    // Label first, then shift, then number, so the result is never empty. An id below 1 counts as
    // none: 42 gives "Session #42", 0 gives "Session".
    if (const QString label = trimmedText(session, "session_label"); !label.isEmpty()) return label;
    if (const QString shift = trimmedText(session, "shift_name"); !shift.isEmpty()) return shift;
    const qint64 id = SalesListRows::sessionId(session);
    return id < 1 ? QStringLiteral("Session") : QStringLiteral("Session #%1").arg(id);
}

QString SalesSessionTexts::subtitle(const QJsonObject &session)
{
    // Parts are collected first and joined at the end, so a missing one leaves no stray separator.
    // With no shift or user the text may read "2024-05-01  |  open".
    QStringList parts;
    if (const auto d = SalesListRows::sessionDate(session))
        parts << d->toString(QStringLiteral("yyyy-MM-dd"));
    for (const char *key : {"shift_name", "status", "user_username"}) {
        const QString t = trimmedText(session, key);
        if (!t.isEmpty()) parts << t;
    }
    return parts.join(QStringLiteral("  |  "));
}

QString SalesSessionTexts::pickerSubtitle(const QJsonObject &session)
{
    QStringList parts;
    if (const auto d = SalesListRows::sessionDate(session))
        parts << d->toString(QStringLiteral("yyyy-MM-dd"));
    for (const char *key : {"shift_name", "status"}) {
        const QString t = trimmedText(session, key);
        if (!t.isEmpty()) parts << t;
    }
    // Takes the place of the user name that subtitle puts last.
    const QString identity = DailyCashSessionChoice::identity(session);
    if (!identity.isEmpty()) parts << identity;
    return parts.join(QStringLiteral("  |  "));
}

QString SalesSessionTexts::selectedDateLabel(std::optional<QDate> start, std::optional<QDate> end)
{
    // Both ends are needed; a range with one open end also reads "All dates". Equal ends are shown
    // as a single date.
    if (!start || !end) return QStringLiteral("All dates");
    const QString a = start->toString(QStringLiteral("yyyy-MM-dd"));
    const QString b = end->toString(QStringLiteral("yyyy-MM-dd"));
    return a == b ? a : a + QStringLiteral(" - ") + b;
}

QString SalesSessionTexts::sessionFilterLabel(const SalesListState &state)
{
    // The first case that holds wins: loading hides even a selected session, and a selected
    // session hides the notice. The notice is trimmed only for the test and returned as it stands.
    if (state.sessionsLoading) return QStringLiteral("Loading sessions...");
    if (state.selectedSession) return noteLabel(*state.selectedSession);
    if (!state.sessionsNotice.trimmed().isEmpty()) return state.sessionsNotice;
    if (state.sessions.isEmpty())
        return state.latestSessionsMode ? QStringLiteral("No recent sessions")
                                        : QStringLiteral("No sessions in range");
    return QStringLiteral("Select session");
}

QString SalesSessionTexts::selectedSessionSubtitle(const SalesListState &state)
{
    if (state.selectedSession) return subtitle(*state.selectedSession);
    // An empty list gets no second line; sessionFilterLabel has the wording for that case.
    if (state.sessions.isEmpty()) return {};
    return state.latestSessionsMode
               ? QStringLiteral("Latest %1 sessions").arg(state.sessions.size())
               : QStringLiteral("%1 session(s) available").arg(state.sessions.size());
}

} // namespace mirvanto
