// The libzip module: entries of a ZIP archive in memory, behind ZipArchiveApi.

#include "platform/xlsx/zip_archive_api.h"

#include <zip.h>

#include <algorithm>

namespace mirvanto {

namespace {

// Opens the archive over the caller's bytes without copying them: the array must stay alive and
// unchanged until close. The 0 passed with the buffer leaves its memory to the caller.
void *open(const QByteArray &bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    // A failed open leaves the source with us; after a successful one the archive owns it.
    if (!archive) zip_source_free(source);
    return archive;
}

void close(void *archive)
{
    if (archive) zip_discard(static_cast<zip_t *>(archive));
}

ZipArchiveApi::Entry entry(void *handle, const QByteArray &utf8Name, qint64 maxBytes,
                           const std::atomic<bool> *cancel, QByteArray *out)
{
    auto *archive = static_cast<zip_t *>(handle);
    zip_int64_t index = zip_name_locate(archive, utf8Name.constData(), 0);
    // The exact name wins; another letter case is tried only when it is not there.
    if (index < 0) index = zip_name_locate(archive, utf8Name.constData(), ZIP_FL_NOCASE);
    if (index < 0) return ZipArchiveApi::Missing;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0) return ZipArchiveApi::NotStated;
    // Checked before the resize below, so an entry stating more than maxBytes is refused without
    // allocating its size.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(maxBytes))
        return ZipArchiveApi::TooLarge;
    zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file) return ZipArchiveApi::NotOpened;
    // The stated size is unpacked in place; reading goes on to the end of the entry, where
    // libzip checks its CRC, and takes in whatever lies beyond the stated size too.
    out->clear();
    if (st.valid & ZIP_STAT_SIZE) out->resize(qsizetype(st.size));
    qsizetype got = 0;
    char buffer[64 * 1024];
    ZipArchiveApi::Entry result = ZipArchiveApi::Read;
    for (;;) {
        // With a stated size of 100000 and full reads, 65536 bytes go to offset 0 and 34464 to
        // offset 65536; from then on got equals the size and reads go through the buffer.
        const bool inPlace = got < out->size();
        char *into = inPlace ? out->data() + got : buffer;
        const qsizetype room = inPlace ? std::min<qsizetype>(out->size() - got, sizeof buffer)
                                       : qsizetype(sizeof buffer);
        const zip_int64_t n = zip_fread(file, into, zip_uint64_t(room));
        if (n < 0) {
            result = ZipArchiveApi::NotUnpacked;
            break;
        }
        if (n == 0) break;
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result = ZipArchiveApi::Cancelled;
            break;
        }
        // The stated size already fits, so this stops entries that state none or hold more than
        // they state.
        if (got + n > maxBytes) {
            result = ZipArchiveApi::TooLarge;
            break;
        }
        if (!inPlace) out->append(buffer, qsizetype(n));
        got += qsizetype(n);
    }
    // Fewer bytes came than stated, or the loop broke off: the unfilled tail is cut.
    if (got < out->size()) out->truncate(got);
    zip_fclose(file);
    return result;
}

const ZipArchiveApi kApi{&open, &close, &entry};

} // namespace

} // namespace mirvanto

extern "C" __attribute__((visibility("default"))) const void *mirvanto_zip_archive_api()
{
    return &mirvanto::kApi;
}
