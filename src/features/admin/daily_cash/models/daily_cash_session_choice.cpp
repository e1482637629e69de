/*
 * Picks the open cash session a page should start on and writes the line that tells one session
 * from another. preferredIndex() scores the raw JSON rows against the selected branch and the
 * stored user id, and preferred() returns the row at that index. identity() joins label, branch
 * and opener, each found by trying several fields in turn. The branch, the user id and the known
 * branches are read afresh on each call, so the same rows can give another answer after a branch
 * switch.
 */
#include "features/admin/daily_cash/models/daily_cash_session_choice.h"

#include "core/branch/branch_controller.h"
#include "core/network/api_client.h"
#include "core/utils/lenient.h"
#include "platform/preferences_store.h"

#include <QStringList>

namespace mirvanto {

namespace {

std::optional<qint64> idIn(const QJsonObject &row, const QString &key)
{
    return lenient::serverIdOf(row.value(key));
}

QString branchName(const QJsonObject &session)
{
    // Names on the row itself win over the nested object and the known branches. A name of blanks
    // only is trimmed to nothing, and the search goes on.
    for (const char *key : {"branch_name", "branch_display_name"}) {
        const QString name = lenient::toTrimmedString(session.value(QLatin1String(key)));
        if (!name.isEmpty()) return name;
    }
    const QJsonValue branch = session.value(QStringLiteral("branch"));
    if (branch.isObject()) {
        const QString name =
            lenient::toTrimmedString(branch.toObject().value(QStringLiteral("name")));
        if (!name.isEmpty()) return name;
    }
    const std::optional<qint64> id = idIn(session, QStringLiteral("branch"));
    if (!id) return {};
    // This works on the branches the controller holds at the time of the call. An id not among
    // them is shown by number, such as "Branch #7".
    for (const BranchModel &known : BranchController::instance()->state().branches) {
        if (known.id == *id) return known.displayName();
    }
    return QStringLiteral("Branch #") + QString::number(*id);
}

QString openedBy(const QJsonObject &session)
{
    for (const char *key : {"opened_by_name", "user_username", "opened_by_username", "username"}) {
        const QString name = lenient::toTrimmedString(session.value(QLatin1String(key)));
        if (!name.isEmpty()) return name;
    }
    const QJsonValue user = session.value(QStringLiteral("user"));
    if (user.isObject()) {
        const QString name =
            lenient::toTrimmedString(user.toObject().value(QStringLiteral("username")));
        if (!name.isEmpty()) return name;
    }
    // A row with only a user id has no name to show, so identity() leaves the opener out.
    return {};
}

} // namespace

// A row scores 3 for own branch and own user, 2 for the branch alone, 1 for the user alone and 0
// for neither. Rows that lack these fields score 0 and are not excluded.
std::optional<qsizetype> DailyCashSessionChoice::preferredIndex(const QList<QJsonObject> &sessions)
{
    if (sessions.isEmpty()) return std::nullopt;
    const std::optional<qint64> branch = ApiClient::branchId();
    const std::optional<qint64> user =
        lenient::serverIdOf(PreferencesStore::getInt(QStringLiteral("user_id")).value_or(0));
    // Two points for the branch, one for the user: another branch's session of the same user
    // is no better than a colleague's session at this branch.
    std::optional<qsizetype> best;
    // Starting below 0 lets the first row win even with no match, so a list that is not empty
    // always yields an index.
    int bestScore = -1;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const QJsonObject &s = sessions.at(i);
        int score = 0;
        // A branch id of 0 or less counts as no selection, and then no row gets the branch points.
        if (branch && branch > 0) {
            const auto own = idIn(s, QStringLiteral("branch"));
            if (own && *own == *branch) score += 2;
        }
        if (user) {
            const auto owner = idIn(s, QStringLiteral("user"));
            if (owner && *owner == *user) score += 1;
        }
        // The strict comparison keeps the earliest of equal rows: scores 1, 2, 2 choose index 1.
        // With >= the last one would win.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

std::optional<QJsonObject> DailyCashSessionChoice::preferred(const QList<QJsonObject> &sessions)
{
    const auto index = preferredIndex(sessions);
    if (!index) return std::nullopt;
    return sessions.at(*index);
}

QString DailyCashSessionChoice::identity(const QJsonObject &session)
{
    QStringList parts;
    QString label = lenient::toTrimmedString(session.value(QStringLiteral("session_label")));
    // The "#" marks a number that comes from the id: a count of 12 gives "Session 12", while id 40
    // without a count gives "Session #40".
    if (label.isEmpty()) {
        const QString count =
            lenient::toTrimmedString(session.value(QStringLiteral("session_count")));
        const QString id = lenient::toTrimmedString(session.value(QStringLiteral("id")));
        if (!count.isEmpty())
            label = QStringLiteral("Session ") + count;
        else if (!id.isEmpty())
            label = QStringLiteral("Session #") + id;
    }
    // Unknown parts are left out of the list instead of added empty, so join() leaves no stray
    // separators. With nothing known the result is empty.
    if (!label.isEmpty()) parts << label;
    const QString branch = branchName(session);
    if (!branch.isEmpty()) parts << branch;
    const QString who = openedBy(session);
    if (!who.isEmpty()) parts << QStringLiteral("opened by ") + who;
    return parts.join(QStringLiteral(" · "));
}

} // namespace mirvanto
