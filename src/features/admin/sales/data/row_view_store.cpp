/*
 * Turns a sale id, with a product or item id for line entries, into a text key and reads, writes
 * or removes the value under it in PreferencesStore. The class holds no state, so saving and
 * reading meet only through the shared key functions; changing a key's text leaves values saved
 * under the old text unread.
 */
#include "features/admin/sales/data/row_view_store.h"

#include "platform/preferences_store.h"

namespace mirvanto {

QString RowViewStore::keyInvoiceAccount(qint64 saleId)
{
    return QStringLiteral("sale:%1:invoice:account").arg(saleId);
}

QString RowViewStore::keyInvoiceCurrency(qint64 saleId)
{
    return QStringLiteral("sale:%1:invoice:currency").arg(saleId);
}

QString RowViewStore::keyProduct(qint64 saleId, qint64 productId)
{
    return QStringLiteral("sale:%1:product:%2:ccy").arg(saleId).arg(productId);
}

QString RowViewStore::keyItem(qint64 saleId, qint64 itemId)
{
    return QStringLiteral("sale:%1:item:%2:ccy").arg(saleId).arg(itemId);
}

void RowViewStore::setInvoiceDefault(qint64 saleId, std::optional<qint64> accountId,
                                     const QString &currency)
{
    // An id of 0 or below counts as no account. Removing the key then keeps an earlier account
    // from staying beside a newly saved currency.
    if (accountId && *accountId >= 1)
        PreferencesStore::setInt(keyInvoiceAccount(saleId), *accountId);
    else
        PreferencesStore::remove(keyInvoiceAccount(saleId));

    // " usd " is stored as USD; a text of spaces trims to empty and removes the key.
    const QString code = currency.trimmed().toUpper();
    if (!code.isEmpty())
        PreferencesStore::setString(keyInvoiceCurrency(saleId), code);
    else
        PreferencesStore::remove(keyInvoiceCurrency(saleId));
}

std::optional<qint64> RowViewStore::getInvoiceDefaultAccountId(qint64 saleId)
{
    return PreferencesStore::getInt(keyInvoiceAccount(saleId));
}

std::optional<QString> RowViewStore::getInvoiceDefaultCurrency(qint64 saleId)
{
    return PreferencesStore::getString(keyInvoiceCurrency(saleId));
}

void RowViewStore::delProduct(qint64 saleId, qint64 productId)
{
    PreferencesStore::remove(keyProduct(saleId, productId));
}

void RowViewStore::delItem(qint64 saleId, qint64 itemId)
{
    PreferencesStore::remove(keyItem(saleId, itemId));
}

} // namespace mirvanto
