#pragma once

#include <QString>

#include <optional>

namespace mirvanto::validators {

// The sample address of the identity field's hint and of the e-mail message.
inline constexpr const char *kSampleEmail = "name@example.com";

// A username (3+ letters, digits, "_", "." or "-") or an e-mail address; blanks around it are
// ignored. Gives the message to show, or nothing when the value passes.
std::optional<QString> usernameOrEmail(const std::optional<QString> &value);
// At least 6 characters, not trimmed.
std::optional<QString> passwordMin(const std::optional<QString> &value);

} // namespace mirvanto::validators
