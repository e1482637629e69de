/*
 * Rewrites the numbers in a workbook's sheet XML in place, inside the zip archive. Each sheet
 * entry is read whole into memory, passed through a regex-based text pass, and queued as a
 * replacement for the same entry index. Nothing reaches the disk until the archive is closed, so a
 * failure on one sheet drops the changes to all of them.
 */
#include "workbook_numbers.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QRegularExpression>

#include <zip.h>

#include <cstdlib>
#include <memory>

namespace mirvanto::demo {

namespace {

// "<v>8795.120000000001</v>" as "<v>8795.12</v>"; other values as they are.
QByteArray shortened(const QByteArray &xml)
{
    static const QRegularExpression value(QStringLiteral("<v>([-+0-9.eE]+)</v>"));
    const QString text = QString::fromUtf8(xml);
    QString out;
    out.reserve(text.size());
    // End of the text already copied to `out`; the tags around each number are carried over with
    // the gaps between captures.
    qsizetype at = 0;
    for (auto it = value.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const double number = m.captured(1).toDouble(&ok);
        out += QStringView(text).mid(at, m.capturedStart(1) - at);
        // Text that matches the pattern but does not parse, such as "1e999" (overflow) or "-",
        // stays as written.
        out += ok ? QString::number(number, 'g', QLocale::FloatingPointShortest) : m.captured(1);
        at = m.capturedEnd(1);
    }
    out += QStringView(text).mid(at);
    return out.toUtf8();
}

} // namespace

bool shortenWorkbookNumbers(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    int error = 0;
    zip_t *archive = zip_open(name.constData(), 0, &error);
    if (!archive) return false;
    // The rewritten sheets live until the archive is closed: libzip reads them then.
    QList<std::shared_ptr<QByteArray>> kept;
    bool ok = true;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < entries; ++i) {
        const QString entry = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        if (!entry.startsWith(QLatin1String("xl/worksheets/")) ||
            !entry.endsWith(QLatin1String(".xml")))
            continue;
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_file_t *file = nullptr;
        // The size must be known before reading, since it sets the buffer length.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 ||
            !(file = zip_fopen_index(archive, zip_uint64_t(i), 0))) {
            ok = false;
            break;
        }
        QByteArray xml(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, xml.data(), stat.size);
        zip_fclose(file);
        // Catches both a short read and the -1 that zip_fread returns on error.
        if (read != zip_int64_t(stat.size)) {
            ok = false;
            break;
        }
        auto rewritten = std::make_shared<QByteArray>(shortened(xml));
        kept.push_back(rewritten);
        zip_source_t *source =
            zip_source_buffer(archive, rewritten->constData(), zip_uint64_t(rewritten->size()), 0);
        if (!source || zip_file_replace(archive, zip_uint64_t(i), source, 0) != 0) {
            // A successful replace hands the source to the archive; after a failed one it is still
            // ours to free.
            if (source) zip_source_free(source);
            ok = false;
        }
    }
    if (!ok) {
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

} // namespace mirvanto::demo
