#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace mirvanto {

// The fields of AuthState::copyWith; a field left unset keeps the current value.
struct AuthStateChanges
{
    std::optional<bool> isAuthenticated;
    std::optional<bool> loading;
    std::optional<QString> error;
    std::optional<QString> role;
    std::optional<QDateTime> exp;
    std::optional<bool> twoStepRequired;
    std::optional<QString> challengeToken;
    std::optional<qint64> businessId;
    // Drops error (an error given here is then ignored).
    bool clearError = false;
    // Sets twoStepRequired false and drops challengeToken (their values here are ignored).
    bool clearTwoStep = false;
};

// The one session state of the application.
struct AuthState
{
    bool isAuthenticated = false;
    // True while a sign-in, two-step completion or sign-up runs.
    bool loading = false;
    // The printable text of the last failure ("Exception: " and the message).
    std::optional<QString> error;
    // The canonical role.
    std::optional<QString> role;
    // The access token's expiry (local time).
    std::optional<QDateTime> exp;
    bool twoStepRequired = false;
    std::optional<QString> challengeToken;
    std::optional<qint64> businessId;

    // role, exp and businessId cannot be dropped here; only a fresh state drops them.
    AuthState copyWith(const AuthStateChanges &changes) const;

    bool operator==(const AuthState &other) const = default;
};

} // namespace mirvanto

Q_DECLARE_METATYPE(mirvanto::AuthState)
