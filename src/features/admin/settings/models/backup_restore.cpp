/*
 * Names backup files, words the result of a restore and estimates how far a running restore has
 * come. A reply's count maps are summed first, and the sums then become one sentence. The progress
 * state runs from start() through upload reports and timed ticks to finish(), or to stop(), which
 * empties it. Upload reports and ticks share one value that neither of them lowers.
 */
#include "features/admin/settings/models/backup_restore.h"

#include "core/utils/lenient.h"

#include <QRegularExpression>

#include <cmath>

namespace mirvanto {

namespace backup_rules {

QString safeFilePart(const QString &text)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x{0000}-\\x{001F}]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString out = text;
    // Replacing with a blank keeps words apart, and the blanks pass must follow to merge what this
    // leaves: "A/B: C" becomes "A B  C", then "A B C".
    out.replace(unsafe, QStringLiteral(" "));
    out.replace(blanks, QStringLiteral(" "));
    out = out.trimmed();
    if (out.isEmpty()) return QStringLiteral("Business");
    // Trimmed again because the cut can fall just after a blank.
    if (out.size() > 48) out = out.left(48).trimmed();
    return out;
}

QString fileName(const QString &businessName, const QDateTime &when)
{
    return safeFilePart(businessName) + QLatin1Char(' ') +
           when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + QStringLiteral(".mirvanto");
}

namespace {

int sumOf(const QJsonValue &counts)
{
    if (!counts.isObject()) return 0;
    int total = 0;
    const QJsonObject map = counts.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isDouble()) {
            const double d = v.toDouble();
            // Only whole numbers count: {"a": 3, "b": "4", "c": 2.5} sums to 7.
            if (d == std::floor(d)) total += int(d);
        } else if (v.isString()) {
            bool ok = false;
            const int n = v.toString().trimmed().toInt(&ok);
            if (ok) total += n;
        }
    }
    return total;
}

} // namespace

RestoreSums sumsOf(const QJsonObject &result)
{
    return {sumOf(result.value(QStringLiteral("restored_counts"))),
            sumOf(result.value(QStringLiteral("skipped_counts")))};
}

QString summaryText(const RestoreSums &sums)
{
    if (sums.skipped < 1) return QStringLiteral("%1 records restored.").arg(sums.restored);
    return QStringLiteral("%1 records restored, %2 skipped.").arg(sums.restored).arg(sums.skipped);
}

int percentOf(double progress)
{
    const double value = qBound(0.0, progress, 1.0);
    // Adding 0.5 before the floor rounds halves up, so 0.125 gives 13.
    return qBound(0, int(std::floor(value * 100 + 0.5)), 100);
}

} // namespace backup_rules

void RestoreProgress::start()
{
    value = 0.02;
    label = QStringLiteral("Preparing restore...");
}

void RestoreProgress::tick()
{
    // Without a value the creep counts from 0 and sets one, so ticking has to end before stop()
    // for the progress to stay empty.
    const double p = value.value_or(0.0);
    if (p >= 0.96) return;
    double step = 0.0012;
    if (p < 0.35)
        step = 0.012;
    else if (p < 0.75)
        step = 0.006;
    else if (p < 0.9)
        step = 0.003;
    // The cap leaves the last 4 % to finish(); later ticks return early.
    const double next = std::min(p + step, 0.96);
    value = next;
    if (next >= 0.25) label = QStringLiteral("Restoring data... keep this page open.");
}

void RestoreProgress::upload(qint64 sent, qint64 total)
{
    if (total <= 0) return;
    const double f = qBound(0.0, double(sent) / double(total), 1.0);
    // A half-sent file gives 0.02 + 0.23 * 0.5 = 0.135 and a full one 0.25. The maximum keeps the
    // bar from moving back when ticks have already passed that point.
    value = std::max(value.value_or(0.0), 0.02 + 0.23 * f);
    label = f >= 1.0 ? QStringLiteral("Backup uploaded. Restoring data...")
                     : QStringLiteral("Uploading backup...");
}

void RestoreProgress::finish()
{
    value = 1.0;
    label = QStringLiteral("Restore complete.");
}

void RestoreProgress::stop()
{
    value.reset();
    label.clear();
}

} // namespace mirvanto
