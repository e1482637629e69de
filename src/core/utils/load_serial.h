#pragma once

#include <limits>

namespace mirvanto {

// Tickets for overlapping loads of one screen: each load takes a ticket with next() before it
// awaits, and after every await drops its reply unless isCurrent(ticket), so a slow old reply
// never overwrites a newer one.
//
//     const int ticket = m_loads.next();
//     auto rows = co_await service.list();
//     if (!self || !m_loads.isCurrent(ticket)) co_return;
class LoadSerial
{
public:
    // A new ticket; every ticket handed out before it is stale from now on.
    int next()
    {
        m_current = m_current == std::numeric_limits<int>::max() ? 1 : m_current + 1;
        return m_current;
    }
    // Whether `ticket` is the newest one handed out.
    bool isCurrent(int ticket) const { return ticket != 0 && ticket == m_current; }
    // Makes every outstanding ticket stale without starting a load (the screen was cleared).
    void invalidate() { next(); }

private:
    int m_current = 0;
};

} // namespace mirvanto
