#pragma once

#include <functional>

namespace mirvanto {

// What a second copy of the program does while one runs on the same stored files.
class SecondCopyNotice
{
public:
    SecondCopyNotice() = delete;

    // Asks the running copy to come forward through `tell` (run off the GUI thread; true once
    // that copy said it heard). A copy that has not answered within `noticeAfterMs` is busy or
    // frozen: "Mirvanto is already open." shows then, and the wait goes on behind it; once
    // heard, the notice closes by itself. Returns the exit code: 0 when heard, 1 when the wait
    // ended unheard and the notice was closed, or the notice was closed first. `stillAsking`
    // tells whether `tell` was still running then: the caller ends the process without
    // waiting for it.
    static int handOver(std::function<bool()> tell, int noticeAfterMs, bool *stillAsking);

    // The notice's text, and its object name.
    static const char *text();
    static const char *objectName();
};

} // namespace mirvanto
