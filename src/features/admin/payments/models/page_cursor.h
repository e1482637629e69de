#pragma once

#include <optional>

namespace mirvanto::payments {

// Where a list read a page at a time stands: the page asked last and the next one, when the
// server said more follow.
struct PageCursor
{
    int page = 1;
    std::optional<int> next;

    // Back to the first page, nothing known after it.
    void restart()
    {
        page = 1;
        next.reset();
    }
    // Page `asked` was read; `hasNext` says whether another follows it.
    void read(int asked, bool hasNext)
    {
        next = hasNext ? std::optional<int>(asked + 1) : std::nullopt;
    }
    // Moves on to the next page; false when there is none.
    bool advance()
    {
        if (!next) return false;
        page = *next;
        return true;
    }
};

} // namespace mirvanto::payments
