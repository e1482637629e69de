#pragma once

#include <QString>

#include <optional>

namespace mirvanto {

// The user's standard folders where the client saves finished files. Each lookup makes the
// folder when it is missing and gives its absolute path, or an empty text when the platform
// has no such folder or it cannot be made.
class AppFolders
{
public:
    AppFolders() = delete;

    // The downloads folder.
    static QString downloads();
    // The documents folder.
    static QString documents();

    // Tests only: replaces the platform's answers. std::nullopt keeps the platform's folder; an
    // empty text stands for a platform that has no such folder.
    static void setOverridesForTests(std::optional<QString> downloads,
                                     std::optional<QString> documents);
    // Tests only: back to the platform's folders.
    static void resetForTests();
};

} // namespace mirvanto
