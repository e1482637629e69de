#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace mirvanto {

namespace backup_rules {

// A business name made safe for a file name: runs of path and control characters and of white
// space become one blank, trimmed; "Business" when empty, at most 48 characters.
QString safeFilePart(const QString &text);
// "<safe name> YYYY-MM-DD HH-mm-ss.mirvanto".
QString fileName(const QString &businessName, const QDateTime &when);

// Restored and skipped totals of a restore reply ("restored_counts", "skipped_counts").
struct RestoreSums
{
    int restored = 0;
    int skipped = 0;
};
RestoreSums sumsOf(const QJsonObject &result);
QString summaryText(const RestoreSums &sums);
// The whole percent of a progress, kept within 0..100.
int percentOf(double progress);

} // namespace backup_rules

// The estimated progress of a restore: the upload's share of the first quarter, then a timed
// creep that slows towards 96 % while the server works.
struct RestoreProgress
{
    static constexpr int kTickMs = 800;
    std::optional<double> value;
    QString label;

    void start();
    void tick();
    void upload(qint64 sent, qint64 total);
    void finish();
    void stop();
};

} // namespace mirvanto
