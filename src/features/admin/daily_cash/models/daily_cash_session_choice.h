#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// Choosing among open cash sessions, for every picker of one (the count page, the sales list):
// which one a page starts on, and how each choice names itself so that two sessions of the
// same shift and day can be told apart.
class DailyCashSessionChoice
{
public:
    DailyCashSessionChoice() = delete;

    // The index of the session to start on: among the sessions of the selected branch (all
    // when no branch is selected or the rows do not say their branch), the signed-in user's
    // own when the rows say who opened them, else the first of them; else the first session.
    // None for an empty list.
    static std::optional<qsizetype> preferredIndex(const QList<QJsonObject> &sessions);
    static std::optional<QJsonObject> preferred(const QList<QJsonObject> &sessions);

    // "Session 12 · Harbour · opened by cashier2": the session's label (its own label, else its
    // number, else its id), its branch (the row's name for it, else the known branch's name,
    // else "Branch #id") and who opened it, each when known.
    static QString identity(const QJsonObject &session);
};

} // namespace mirvanto
