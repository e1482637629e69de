#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>

namespace mirvanto {

// What the libzip module (libmirvanto_zip_archive.so, loaded on first use) offers XlsxReader.
struct ZipArchiveApi
{
    enum Entry { Read = 0, Missing, NotStated, TooLarge, NotOpened, NotUnpacked, Cancelled };

    // A read-only archive over `bytes`, which must outlive it; nullptr when they are no ZIP.
    void *(*open)(const QByteArray &bytes);
    void (*close)(void *archive);
    // The unpacked bytes of the entry named `utf8Name` (matched exactly, else ignoring case)
    // into `out`, up to `maxBytes`; stops with Cancelled once `cancel` (when given) is set.
    Entry (*entry)(void *archive, const QByteArray &utf8Name, qint64 maxBytes,
                   const std::atomic<bool> *cancel, QByteArray *out);
};

inline constexpr char kZipArchiveModule[] = "mirvanto_zip_archive";
inline constexpr char kZipArchiveEntry[] = "mirvanto_zip_archive_api";

} // namespace mirvanto
