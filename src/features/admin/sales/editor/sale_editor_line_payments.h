#pragma once

#include "core/money/decimal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class CombinedRow;
class SaleEditorState;

// The payment line of each saved line of a server invoice: a "DRAFT" sale payment line for the
// line's total in its currency, on a money account of that currency, at a paid-at time. Also
// the money-account lookups of the lines.
class SaleEditorLinePayments
{
public:
    SaleEditorLinePayments() = delete;
    using Bucket = std::optional<QJsonObject>;

    static QString bucketCurrency(const SaleEditorState &state, const Bucket &bucket);
    static bool bucketMatchesCurrency(const SaleEditorState &state, const Bucket &bucket,
                                      const QString &code);
    // The account when it is in `code`, else the default account of `code`.
    static Bucket bucketForCurrency(const SaleEditorState &state, const Bucket &bucket,
                                    const QString &code);
    static Bucket defaultPaymentBucket(const SaleEditorState &state, const QString &code);
    static QList<QJsonObject> bucketsForRow(const SaleEditorState &state, const CombinedRow &row);
    // The account shown for a line; remembered for it.
    static Bucket selectedBucketForRow(SaleEditorState &state, const CombinedRow &row);
    // Stores the choice (a saved line is then marked for its payment line to be written).
    static void changeRowBucket(SaleEditorState &state, const CombinedRow &row, Bucket bucket);

    static QList<QJsonObject> salePaymentLines(const SaleEditorState &state);
    static QList<QJsonObject> draftLinePaymentsForItem(const SaleEditorState &state, qint64 itemId);
    static void upsertLocalPaymentLine(SaleEditorState &state, const QJsonObject &line);
    static void removeLocalPaymentLineIds(SaleEditorState &state, const QSet<qint64> &ids);

    // "hh:mm a" today, or "yyyy-MM-dd HH:mm"; ISO 8601 without a zone; none otherwise.
    static std::optional<QString> apiDateTimeFromText(const QString &text,
                                                      const QDate &today = QDate::currentDate());
    static QString fmtDisplayTime(const QDateTime &time);
    // The paid-at text shown for a line.
    static QString selectedTimeForRow(SaleEditorState &state, const CombinedRow &row);
    // The paid-at time the user picked for a saved line (marks its payment line).
    static void setPaidAt(SaleEditorState &state, const CombinedRow &row, const QTime &time);
    // The picked day and time: both are sent with the line's payment.
    static void setPaidAt(SaleEditorState &state, const CombinedRow &row, const QDateTime &moment);
    // The moment the line's payment was made: as picked, else its draft payment's, else now.
    static QDateTime selectedMomentForRow(SaleEditorState &state, const CombinedRow &row);

    // The body written for the line's payment, or none when nothing is to be written. Throws
    // UserFacingError when a rate is missing or an amount is out of range.
    static std::optional<QJsonObject> paymentBody(SaleEditorState &state, const CombinedRow &row,
                                                  std::optional<Decimal> rate);
    // Writes the payment line of a saved line (`key`): updates its draft payment line, or makes
    // one when the cashier chose the line's payment (`paymentChosenItemIds`); throws the
    // request's failure.
    static QCoro::Task<> saveLinePaymentForRow(QPointer<SaleEditorState> state, quint64 key,
                                               std::optional<Decimal> rate);
};

} // namespace mirvanto
