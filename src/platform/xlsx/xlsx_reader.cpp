/*
 * Reads an Excel workbook held in memory into rows of typed cell values. Construction opens the
 * archive, follows its relationships to the workbook part, lists the sheets and loads the shared
 * texts, so damage found there throws before a reader exists. readSheetRows() then scans one sheet
 * as a stream of tokens and hands its rows to a callback, and readSheet() gathers them into a
 * list. Cells name shared texts by position, so that list must be complete before a sheet is
 * scanned. The optional control object carries the cancel request in and the progress out.
 */
#include "platform/xlsx/xlsx_reader.h"

#include "platform/loadable_module.h"
#include "platform/xlsx/xml_scanner.h"
#include "platform/xlsx/zip_archive_api.h"

#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <cstring>
#include <future>
#include <system_error>

namespace mirvanto {

namespace {

constexpr int kMaxRows = 1048576; // the format's own limits
constexpr int kMaxColumns = 16384;

const QString kNotAWorkbook = QStringLiteral("The file is not an Excel workbook (.xlsx).");

QString damaged(const QString &what)
{
    return QStringLiteral("The workbook is damaged: ") + what;
}

// A reference with bytes past ASCII, whose letters are read as Latin-1 ones.
int latin1ReferenceColumn(QByteArrayView ref)
{
    // The whole run of letters is counted before converting, so a reference with four letters
    // fails instead of being cut to three.
    qsizetype letters = 0;
    while (letters < ref.size() && QChar::isLetter(uchar(ref.at(letters))))
        ++letters;
    if (letters < 1 || letters > 3) return -1;
    int column = 0;
    for (qsizetype k = 0; k < letters; ++k)
        column = column * 26 + (QChar::toUpper(uchar(ref.at(k))) - 'A' + 1);
    return column - 1;
}

// "xl/worksheets/../sharedStrings.xml" -> "xl/sharedStrings.xml"; a leading "/" is the root.
QString resolvePart(const QString &baseDir, const QString &target)
{
    // baseDir must be empty or end in a slash, since the target is appended to it directly.
    QString path = target.startsWith(u'/') ? target.mid(1) : baseDir + target;
    QStringList out;
    for (const QString &piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == QStringLiteral(".")) continue;
        if (piece == QStringLiteral("..")) {
            // A ".." at the root is ignored: "../../a.xml" from "xl/" gives "a.xml".
            if (!out.isEmpty()) out.removeLast();
            continue;
        }
        out.push_back(piece);
    }
    return out.join(u'/');
}

// The column of a cell reference ("B7" = 1); -1 when it has no one to three letters.
int referenceColumn(QByteArrayView ref)
{
    // Letters count in base 26 with A as 1, not 0: "AB" is 1 * 26 + 2 = 28, and the final minus
    // one makes it index 27.
    int column = 0;
    qsizetype letters = 0;
    for (; letters < ref.size(); ++letters) {
        const uchar c = uchar(ref.at(letters));
        int digit = 0;
        if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 1;
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 1;
        else if (c < 0x80)
            break;
        else
            return latin1ReferenceColumn(ref);
        // A fourth letter fails before it is added, so the number stays at or below 18278 ("ZZZ").
        // The caller still has to compare the result with kMaxColumns.
        if (letters == 3) return -1;
        column = column * 26 + digit;
    }
    return letters >= 1 ? column - 1 : -1;
}

// Whether `text` is `literal`, compared inline (a cell's type, for every cell).
template <qsizetype N> bool is(QByteArrayView text, const char (&literal)[N])
{
    // N counts the literal's closing zero, hence N - 1. The sizes are compared first, so memcmp
    // does not read past the end of the text.
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

// A value as written without white space around it; mostly there is none to take off.
QByteArrayView trimmedRaw(QByteArrayView raw)
{
    // std::from_chars skips no white space, so a value such as " 12 " would fail to parse if it
    // were not trimmed.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    if (raw.isEmpty() || (!space(raw.front()) && !space(raw.back()))) return raw;
    return raw.trimmed();
}

// One entry of a .rels part. Its Id is the key of the map that relationships() returns.
struct Relationship
{
    QString type;
    QString target;
};

} // namespace

// Everything the reader holds, kept behind a pointer so that its address survives a move of the
// XlsxReader: the unpacking thread works through that address.
struct XlsxReader::Impl
{
    QByteArray bytes;
    const ZipArchiveApi *zip = nullptr;
    void *archive = nullptr;
    struct Sheet
    {
        QString name;
        QString path;
    };
    QList<Sheet> sheets;
    QStringList sharedStrings;
    bool date1904 = false;
    // Not owned, and null when the caller wants neither cancelling nor progress. The unpacking
    // thread uses it too, so it must outlive this object.
    XlsxReadControl *control = nullptr;

    void checkCancelled() const
    {
        // Relaxed order is enough because no other data is published through the flag. A request
        // may be noticed slightly later.
        if (control && control->cancel.load(std::memory_order_relaxed)) throw XlsxCancelled();
    }

    // This body runs before the members are destroyed, so the archive may close while the first
    // sheet is still being unpacked. The thread has an archive of its own, and the bytes it reads
    // live until the future has waited for it.
    ~Impl()
    {
        if (archive) zip->close(archive);
    }

    // The first sheet, unpacked on another thread (over an archive of its own) while the
    // shared strings are read; destroyed, and so waited for, before anything it uses.
    struct Unpacked
    {
        bool opened = false;
        ZipArchiveApi::Entry status = ZipArchiveApi::Missing;
        QByteArray bytes;
    };
    // Mutable because the const sheetEntry() takes the result out. For that reason two threads
    // must not read sheets of one reader at the same time.
    mutable std::future<Unpacked> firstSheet;

    // Both threads unpack through here, so the size limit and the cancel flag apply to every
    // entry.
    ZipArchiveApi::Entry unpack(void *from, const QString &name, QByteArray *out) const
    {
        const std::atomic<bool> *cancel = control ? &control->cancel : nullptr;
        return zip->entry(from, name.toUtf8(), kMaxEntryBytes, cancel, out);
    }

    void startUnpackingFirstSheet()
    {
        if (sheets.isEmpty()) return;
        try {
            // The path is copied into the task. Through `this` it reads only bytes, zip and
            // control, which open() no longer changes after this point.
            firstSheet = std::async(std::launch::async, [this, path = sheets.first().path] {
                Unpacked unpacked;
                void *own = zip->open(bytes);
                if (!own) return unpacked;
                unpacked.opened = true;
                unpacked.status = unpack(own, path, &unpacked.bytes);
                zip->close(own);
                return unpacked;
            });
        } catch (const std::system_error &) {
            // No thread to spare: the sheet is unpacked when it is read.
        }
    }

    // The unpacked bytes of sheet `index`.
    std::optional<QByteArray> sheetEntry(int index) const
    {
        const QString &path = sheets.at(index).path;
        // get() waits for the thread and leaves the future invalid, so a second read of the first
        // sheet unpacks it again through entry(). The same happens when the thread could not open
        // its archive.
        if (index == 0 && firstSheet.valid()) {
            Unpacked unpacked = firstSheet.get();
            if (unpacked.opened) return entryOf(path, unpacked.status, std::move(unpacked.bytes));
        }
        return entry(path);
    }

    // The unpacked bytes of an entry; none when the archive has no such entry.
    std::optional<QByteArray> entry(const QString &name) const
    {
        QByteArray out;
        const ZipArchiveApi::Entry status = unpack(archive, name, &out);
        return entryOf(name, status, std::move(out));
    }

    // Turns the module's status into bytes, nothing or an exception. A failure on the unpacking
    // thread is stored as a status and reaches the caller here, when the sheet is read and not
    // when the workbook is opened.
    std::optional<QByteArray> entryOf(const QString &name, ZipArchiveApi::Entry status,
                                      QByteArray out) const
    {
        switch (status) {
        case ZipArchiveApi::Read:
            return out;
        case ZipArchiveApi::Missing:
            return std::nullopt;
        case ZipArchiveApi::NotStated:
            throw XlsxError(damaged(QStringLiteral("cannot read ") + name));
        case ZipArchiveApi::TooLarge:
            throw XlsxError(damaged(name + QStringLiteral(" is too large")));
        case ZipArchiveApi::NotOpened:
            throw XlsxError(damaged(QStringLiteral("cannot open ") + name));
        case ZipArchiveApi::Cancelled:
            throw XlsxCancelled();
        // Leaves the switch for the throw below, which also covers a status outside the enum.
        case ZipArchiveApi::NotUnpacked:
            break;
        }
        throw XlsxError(damaged(QStringLiteral("cannot unpack ") + name));
    }

    // A missing part gives an empty map, since a package may do without one, while a part with
    // malformed XML throws. When an Id is repeated, the later entry replaces the earlier one.
    QHash<QString, Relationship> relationships(const QString &relsPath) const
    {
        QHash<QString, Relationship> out;
        const auto xmlBytes = entry(relsPath);
        if (!xmlBytes) return out;
        QXmlStreamReader xml(*xmlBytes);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() != u"Relationship") continue;
            const auto attrs = xml.attributes();
            out.insert(attrs.value(QStringLiteral("Id")).toString(),
                       {attrs.value(QStringLiteral("Type")).toString(),
                        attrs.value(QStringLiteral("Target")).toString()});
        }
        if (xml.hasError()) throw XlsxError(damaged(xml.errorString()));
        return out;
    }

    // Runs once, from the constructor. The workbook's relationships are read before its XML
    // because they give the sheet paths. Unpacking of the first sheet starts as soon as its path
    // is known, just before the shared texts are read, so that the two run side by side.
    void open()
    {
        zip = loadableModule<ZipArchiveApi>(kZipArchiveModule, kZipArchiveEntry);
        if (!zip)
            throw XlsxError(QStringLiteral("The workbook reader of this installation is missing."));
        archive = zip->open(bytes);
        if (!archive) throw XlsxError(kNotAWorkbook);

        // The workbook part: named by the package relationships, else the usual place.
        QString workbookPath = QStringLiteral("xl/workbook.xml");
        const auto packageRels = relationships(QStringLiteral("_rels/.rels"));
        for (const Relationship &rel : packageRels) {
            if (rel.type.endsWith(QStringLiteral("/officeDocument"))) {
                workbookPath = resolvePart(QString(), rel.target);
                break;
            }
        }
        const auto workbook = entry(workbookPath);
        if (!workbook) throw XlsxError(kNotAWorkbook);
        // For "xl/workbook.xml" this gives the folder "xl/" and the relationships part
        // "xl/_rels/workbook.xml.rels". Without a slash the index is -1, so the folder is empty
        // and mid(0) takes the whole name.
        const int slash = int(workbookPath.lastIndexOf(u'/'));
        const QString baseDir = slash >= 0 ? workbookPath.left(slash + 1) : QString();
        const QString relsPath = baseDir + QStringLiteral("_rels/") + workbookPath.mid(slash + 1) +
                                 QStringLiteral(".rels");
        const auto rels = relationships(relsPath);

        QXmlStreamReader xml(*workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const auto attrs = xml.attributes();
            if (xml.name() == u"workbookPr") {
                const auto v = attrs.value(QStringLiteral("date1904"));
                date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                QString id;
                // name() leaves the prefix out, so the relationship id matches under any prefix,
                // while "sheetId" does not.
                for (const auto &attr : attrs) {
                    if (attr.name() == u"id") id = attr.value().toString(); // r:id
                }
                const auto rel = rels.constFind(id);
                // Without a matching relationship the path follows from the position: with two
                // sheets already listed, the next one is looked for at "worksheets/sheet3.xml"
                // under the workbook's folder.
                const QString path = rel != rels.constEnd()
                                         ? resolvePart(baseDir, rel->target)
                                         : baseDir + QStringLiteral("worksheets/sheet") +
                                               QString::number(sheets.size() + 1) +
                                               QStringLiteral(".xml");
                sheets.push_back({attrs.value(QStringLiteral("name")).toString(), path});
            }
        }
        if (xml.hasError()) throw XlsxError(damaged(xml.errorString()));

        startUnpackingFirstSheet();
        // A workbook without shared texts is accepted. The list then stays empty, and a cell that
        // refers to it fails as damaged.
        for (const Relationship &rel : rels) {
            if (!rel.type.endsWith(QStringLiteral("/sharedStrings"))) continue;
            readSharedStrings(resolvePart(baseDir, rel.target));
            break;
        }
    }

    // Adds one text per "si" item in file order. An item may hold several pieces, which are
    // joined: "Ab" and "c" give "Abc".
    void readSharedStrings(const QString &path)
    {
        const auto data = entry(path);
        if (!data) return;
        using xlsx_detail::XmlScanner;
        XmlScanner xml(*data);
        bool inItem = false;
        bool inText = false;
        // Depth of open "rPh" elements. Text inside one is a pronunciation guide and must not join
        // the item's own text.
        int phonetic = 0;
        QString current;
        for (;;) {
            const XmlScanner::Token token = xml.next();
            if (token == XmlScanner::Token::End) break;
            if (token == XmlScanner::Token::Error) throw XlsxError(damaged(xml.errorString()));
            if (token == XmlScanner::Token::StartTag) {
                if (xml.is("si")) {
                    current.clear();
                    inItem = !xml.isSelfClosing();
                    // An empty item still takes its place, or the indexes of the texts after it
                    // would be off by one.
                    if (xml.isSelfClosing()) sharedStrings.push_back(QString());
                } else if (xml.is("rPh")) {
                    if (!xml.isSelfClosing()) ++phonetic;
                } else if (xml.is("t")) {
                    inText = !xml.isSelfClosing() && phonetic == 0;
                } else if (xml.is("sst")) {
                    const int count = xml.attribute("uniqueCount").toByteArray().toInt();
                    // The count is only a hint for reserving memory. An unreadable count is 0 and
                    // reserves nothing, as does one of ten million or more; the list grows as
                    // needed either way.
                    if (count > 0 && count < 10'000'000) sharedStrings.reserve(count);
                }
            } else if (token == XmlScanner::Token::EndTag) {
                if (xml.is("si")) {
                    sharedStrings.push_back(current);
                    inItem = false;
                } else if (xml.is("rPh")) {
                    --phonetic;
                } else if (xml.is("t")) {
                    inText = false;
                }
            } else if (inItem && inText) {
                current += xml.text();
            }
        }
    }
};

XlsxReader::XlsxReader(QByteArray bytes, XlsxReadControl *control)
    : d(std::make_unique<Impl>())
{
    // Must be set before open(), which already passes the cancel flag to the unpacking.
    d->control = control;
    d->bytes = std::move(bytes);
    if (d->bytes.isEmpty()) throw XlsxError(kNotAWorkbook);
    d->open();
}

// The destructor and the moves are defaulted here, where Impl is complete, because unique_ptr
// needs the full type to delete it.
XlsxReader::~XlsxReader() = default;
XlsxReader::XlsxReader(XlsxReader &&) noexcept = default;
XlsxReader &XlsxReader::operator=(XlsxReader &&) noexcept = default;

QStringList XlsxReader::sheetNames() const
{
    QStringList names;
    for (const auto &sheet : d->sheets)
        names.push_back(sheet.name);
    return names;
}

int XlsxReader::sheetCount() const
{
    return int(d->sheets.size());
}

bool XlsxReader::uses1904Dates() const
{
    return d->date1904;
}

// Counts as referenceColumn() does, but takes letters alone: "AA" is 27, so index 26, while "A1"
// gives -1. The format's column limit is not applied, so "ZZZ" gives 18277.
int XlsxReader::columnIndex(QStringView letters)
{
    if (letters.isEmpty() || letters.size() > 3) return -1;
    int n = 0;
    for (const QChar c : letters) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            n = n * 26 + (u - 'A' + 1);
        else if (u >= 'a' && u <= 'z')
            n = n * 26 + (u - 'a' + 1);
        else
            return -1;
    }
    return n - 1;
}

QList<XlsxRow> XlsxReader::readSheet(int index) const
{
    QList<XlsxRow> rows;
    readSheetRows(index, [&rows](int rowIndex, XlsxRow &row) {
        // Keeps list positions equal to row indexes: when rows 0 and 1 are stored and row 4
        // arrives, two empty rows go in first.
        while (rows.size() < rowIndex)
            rows.push_back({});
        if (rows.size() == rowIndex) {
            // The row may be moved from, because readSheetRows() clears it before filling it
            // again.
            rows.push_back(std::move(row));
            return true;
        }
        // A row given again (out of order): its cells join the earlier ones.
        XlsxRow &earlier = rows[rowIndex];
        if (earlier.size() < row.size()) earlier.resize(row.size());
        // Only filled cells overwrite, so a gap in the later row does not wipe an earlier value.
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (!isEmpty(row.at(c))) earlier[c] = std::move(row[c]);
        }
        return true;
    });
    // Rows that held only empty cells do not count towards the sheet's end.
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// Hands rows on in file order and leaves out those without a filled cell, which is why the
// callback also gets the row's index. The row it receives is reused for the next one. A false from
// the callback ends the scan.
void XlsxReader::readSheetRows(int index, const RowSink &onRow) const
{
    if (index < 0 || index >= d->sheets.size())
        throw XlsxError(QStringLiteral("The workbook has no sheet %1.").arg(index + 1));
    const auto &sheet = d->sheets.at(index);
    const auto data = d->sheetEntry(index);
    if (!data)
        throw XlsxError(
            damaged(QStringLiteral("the sheet ") + sheet.name + QStringLiteral(" is missing")));

    using xlsx_detail::XmlScanner;
    XmlScanner xml(*data);
    int rowIndex = -1;
    XlsxRow current;
    XlsxRow *row = nullptr;
    int rowsRead = 0;
    // Hands the row read so far on; false when the reader is told to stop.
    auto finishRow = [&]() {
        // Null means no row is open, so a second call does nothing. The start of the next row and
        // the end of the sheet call this too, for a row that had no end tag of its own.
        if (!row) return true;
        row = nullptr;
        // True at rows 256, 512 and so on, which keeps the cancel check and the progress update
        // cheap. Rows without filled cells count as well.
        if ((++rowsRead & 255) == 0) {
            d->checkCancelled();
            if (d->control)
                d->control->permille.store(int(xml.progress() * 1000), std::memory_order_relaxed);
        }
        if (current.isEmpty()) return true;
        return onRow(rowIndex, current);
    };
    // The cell being read.
    bool inCell = false;
    int column = 0;
    QByteArrayView type; // points into the sheet's bytes
    bool inValue = false;
    bool haveValue = false;
    QByteArrayView valueRaw; // one plain text piece, as written
    QString valueText;       // several pieces, or CDATA: unescaped and joined
    bool valueJoined = false;
    bool inInline = false;
    bool inInlineText = false;
    int phonetic = 0;
    QString inlineText;
    bool haveInline = false;

    for (;;) {
        const XmlScanner::Token token = xml.next();
        if (token == XmlScanner::Token::End) break;
        if (token == XmlScanner::Token::Error) throw XlsxError(damaged(xml.errorString()));
        if (token == XmlScanner::Token::StartTag) {
            if (xml.is("row")) {
                const QByteArrayView r = xml.attribute("r");
                // The number to assume when the row states none: one step to the next row and one
                // from zero-based to one-based. At the start rowIndex is -1, which gives row 1.
                int given = rowIndex + 2;
                if (!r.isEmpty()) {
                    const auto [end, ec] = std::from_chars(r.data(), r.data() + r.size(), given);
                    // A number that overflows or has other characters after it, such as "12x",
                    // becomes 0 and is refused by the range check below.
                    if (ec != std::errc() || end != r.data() + r.size()) given = 0;
                }
                if (given < 1 || given > kMaxRows)
                    throw XlsxError(damaged(QStringLiteral("a row number is invalid")));
                // Must come before rowIndex and current change, since it hands on the previous row
                // under its own index.
                if (!finishRow()) return;
                rowIndex = given - 1;
                current.clear();
                current.reserve(16);
                row = &current;
            } else if (xml.is("c")) {
                if (!row) throw XlsxError(damaged(QStringLiteral("a cell lies outside any row")));
                const QByteArrayView ref = xml.attribute("r");
                column = int(row->size());
                if (!ref.isEmpty()) {
                    column = referenceColumn(ref);
                    if (column < 0 || column >= kMaxColumns)
                        throw XlsxError(damaged(QStringLiteral("a cell reference is invalid")));
                }
                type = xml.attribute("t");
                inCell = !xml.isSelfClosing();
                // Reset for each cell, or a cell without a value would take over the text of the
                // one before it.
                haveValue = false;
                valueJoined = false;
                valueText.clear();
                haveInline = false;
                inlineText.clear();
            } else if (inCell && xml.is("v")) {
                inValue = !xml.isSelfClosing();
                haveValue = true;
                valueRaw = {};
            } else if (inCell && xml.is("is")) {
                inInline = !xml.isSelfClosing();
                haveInline = true;
            } else if (inInline && xml.is("rPh")) {
                if (!xml.isSelfClosing()) ++phonetic;
            } else if (inInline && xml.is("t")) {
                inInlineText = !xml.isSelfClosing() && phonetic == 0;
            }
            continue;
        }
        if (token == XmlScanner::Token::Text) {
            if (inValue) {
                // A single plain piece is kept as a view into the sheet's bytes, without a copy. A
                // second piece or CDATA switches to joining: "a" followed by CDATA "b" unescapes
                // the first piece once and gives "ab".
                if (!valueJoined && valueRaw.isEmpty() && !xml.textIsCdata()) {
                    valueRaw = xml.rawText();
                } else {
                    if (!valueJoined) valueText = XmlScanner::unescape(valueRaw);
                    valueJoined = true;
                    valueText += xml.text();
                }
            } else if (inInlineText) {
                inlineText += xml.text();
            }
            continue;
        }
        // End tags.
        if (xml.is("v")) {
            inValue = false;
        } else if (xml.is("t")) {
            inInlineText = false;
        } else if (xml.is("rPh")) {
            --phonetic;
        } else if (xml.is("is")) {
            inInline = false;
        } else if (xml.is("row")) {
            if (!finishRow()) return;
        } else if (xml.is("c") && inCell) {
            inCell = false;
            XlsxValue value;
            if (haveValue) {
                if (is(type, "s")) {
                    int i = -1;
                    const QByteArrayView raw =
                        valueJoined ? QByteArrayView() : trimmedRaw(valueRaw);
                    const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), i);
                    // The value must be one whole number within the list: with three shared texts,
                    // "2" is accepted, while "3", "-1" and "2x" throw.
                    if (valueJoined || ec != std::errc() || end != raw.data() + raw.size() ||
                        i < 0 || i >= d->sharedStrings.size())
                        throw XlsxError(damaged(QStringLiteral("a shared text is missing")));
                    value = d->sharedStrings.at(i);
                } else if (is(type, "b")) {
                    const QByteArrayView raw =
                        valueJoined ? QByteArrayView() : trimmedRaw(valueRaw);
                    // Any other content counts as false, an empty value included.
                    value = raw == "1" || raw == "true";
                } else if (is(type, "str") || is(type, "e") || is(type, "d") ||
                           is(type, "inlineStr")) {
                    value = valueJoined ? valueText : XmlScanner::unescape(valueRaw);
                } else {
                    // Cells without a type, or with one not named above, are tried as numbers.
                    // What does not parse completely to a finite number is kept as text: "12.5"
                    // becomes a number, while "n/a" and the out-of-range "1e999" stay as written.
                    // A joined value leaves raw empty and so stays text.
                    const QByteArrayView raw =
                        valueJoined ? QByteArrayView() : trimmedRaw(valueRaw);
                    double number = 0;
                    const auto [end, ec] =
                        std::from_chars(raw.data(), raw.data() + raw.size(), number);
                    if (!raw.isEmpty() && ec == std::errc() && end == raw.data() + raw.size() &&
                        std::isfinite(number))
                        value = number;
                    else if (!raw.isEmpty() || valueJoined)
                        value = valueJoined ? valueText : XmlScanner::unescape(valueRaw);
                }
            } else if (haveInline) {
                value = inlineText;
            }
            // An empty text is an empty cell, however the sheet stores it.
            if (const QString *text = std::get_if<QString>(&value); text && text->isEmpty())
                continue;
            // Empty cells are not stored, so a row that has nothing else stays empty and
            // finishRow() does not hand it on.
            if (isEmpty(value) || !row) continue;
            // The next column in turn is appended. After a gap the row is widened first: with two
            // cells stored, column 5 grows it to six. A column already present is overwritten.
            if (row->size() == column) {
                row->emplace_back(std::move(value));
            } else {
                if (row->size() < column) row->resize(column + 1);
                (*row)[column] = std::move(value);
            }
        }
    }
    finishRow();
    // Not reached when the callback stopped the scan inside the loop or an error was thrown.
    if (d->control) d->control->permille.store(1000, std::memory_order_relaxed);
}

QString XlsxReader::textOf(const XlsxValue &value)
{
    if (const auto *text = std::get_if<QString>(&value)) return *text;
    if (const auto *number = std::get_if<double>(&value)) {
        // Whole numbers print without decimals or an exponent, so 42.0 gives "42". The limit keeps
        // the cast within qint64. Other numbers use the fewest digits that read back as the same
        // double.
        if (*number == std::trunc(*number) && std::fabs(*number) < 1e15)
            return QString::number(qint64(*number));
        return QString::number(*number, 'g', QLocale::FloatingPointShortest);
    }
    if (const auto *flag = std::get_if<bool>(&value))
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QDateTime XlsxReader::dateTimeFromSerial(double serial, bool date1904)
{
    // A serial outside the range gives an invalid QDateTime, which the caller has to check for.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return {};
    // Excel counts a 29 February 1900 that never existed. Starting from 30 December 1899 makes up
    // for it from serial 61 on, which gives 1 March 1900.
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const qint64 days = qint64(std::floor(serial));
    // The fraction is the part of a day: 45000.5 gives 0.5 * 86400000 = 43200000 ms, which is
    // noon. Rounding removes the small error of the binary fraction, and a result of a full day
    // carries over to the next date.
    const qint64 ms = qint64(std::llround((serial - double(days)) * 86400000.0));
    return QDateTime(epoch.addDays(days), QTime(0, 0)).addMSecs(ms);
}

} // namespace mirvanto
