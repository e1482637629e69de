#pragma once

#include "features/admin/suppliers/supplier.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class HttpClient;
class HttpFailure;

// The suppliers REST client: static, no state. Every call makes its own client scoped to
// "suppliers/" (ApiClient::scoped). A failed exchange reaches the caller as UserFacingError
// with errorText(); a reply of the wrong shape as the UserFacingError of the reading.
class SuppliersApi
{
public:
    SuppliersApi() = delete;

    // GET "suppliers/?ordering=company_name" with "q" = the trimmed search when it is not blank.
    // A bare list or a page's "results" (the first page only); any other reply gives no rows.
    static QCoro::Task<QList<Supplier>> fetchSuppliers(std::optional<QString> search = {});
    // GET "suppliers/<id>/": one supplier.
    static QCoro::Task<Supplier> fetchSupplier(qint64 supplierId);
    // POST "suppliers/" with toPayload(); the supplier the server saved.
    static QCoro::Task<Supplier> createSupplier(Supplier supplier);
    // PATCH "suppliers/<id>/" with toPayload(), or with toUpdatePayload(previous) when the
    // record as it was before the edit is given; the supplier the server saved.
    static QCoro::Task<Supplier> updateSupplier(Supplier supplier,
                                                std::optional<Supplier> previous = {});
    // GET "suppliers/<id>/balance/". A failed exchange gives zeros and the failure's text as
    // the note; only a reply that is not an object throws.
    static QCoro::Task<SupplierBalance> fetchSupplierBalance(qint64 supplierId);

    // The text of a failed exchange: the body's "detail"; else one "key: message" line per
    // field (a list gives its first message); else the body as compact JSON; a list body's
    // items joined by ", "; without a body, "401 Unauthorized - please log in again." for 401,
    // else the failure's own message, else "Network error".
    static QString errorText(const HttpFailure &failure);

private:
    static HttpClient client();
};

} // namespace mirvanto
