#pragma once

#include "core/network/api_client.h"
#include "core/network/http_client.h"

#include <QTest>

namespace mirvanto::test {

// While alive, a request gives up after `ms` milliseconds, on the shared client and on any
// other: a slow fake reply becomes a time-out. The usual deadline comes back at its end.
class ShortDeadline
{
public:
    explicit ShortDeadline(int ms)
    {
        HttpClient::setDefaultDeadlineMs(ms);
        ApiClient::client().setDeadlineMs(ms);
    }
    ~ShortDeadline()
    {
        HttpClient::setDefaultDeadlineMs(HttpClient::kDefaultDeadlineMs);
        ApiClient::client().setDeadlineMs(HttpClient::kDefaultDeadlineMs);
    }
    ShortDeadline(const ShortDeadline &) = delete;
    ShortDeadline &operator=(const ShortDeadline &) = delete;
};

// The two cases of a request that got no answer, as a bool column "arrived": the server holds
// what was sent, or it never arrived.
inline void addArrivalRows()
{
    QTest::addColumn<bool>("arrived");
    QTest::newRow("the server holds it") << true;
    QTest::newRow("it never arrived") << false;
}

} // namespace mirvanto::test
