/*
 * Requests the user's branches through the shared client and lets BranchSnapshot interpret the
 * JSON body, whatever its shape.
 */
#include "core/branch/branch_api.h"

#include "core/network/api_client.h"

namespace mirvanto {

QCoro::Task<BranchSnapshot> BranchApi::fetchMine() const
{
    co_await ApiClient::ensureInitialized();
    const HttpResponse reply = co_await ApiClient::client().get(QStringLiteral("branches/me/"));
    co_return BranchSnapshot::fromReply(reply.json());
}

} // namespace mirvanto
