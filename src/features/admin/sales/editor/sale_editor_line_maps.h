#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

namespace mirvanto {

// What the editor remembers per line besides the line itself: the money account chosen for a
// saved line (by its item id) or for a line not yet saved (by its key), the paid-at text of a
// saved line, the last save failure of a line and the pick highlight token.
struct SaleEditorLineMaps
{
    QHash<qint64, QJsonObject> bucketByItemId;
    QHash<quint64, QJsonObject> bucketByRow;
    QHash<qint64, QString> paidAtByItemId;
    // The full moment the user picked for a saved line's payment (date and time).
    QHash<qint64, QDateTime> paidAtMomentByItemId;
    QHash<quint64, QString> saveErrorByRow;
    QHash<quint64, int> pickedFeedback;
    int pickedFeedbackSeq = 0;
};

} // namespace mirvanto
