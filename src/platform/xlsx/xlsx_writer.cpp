/*
 * Drives libxlsxwriter through the function table lxw() finds, with the state of one workbook held
 * in Impl. The constructor starts the workbook on a file in the temporary folder, addSheet() hands
 * out indexes, and the cell, pane, width and validation calls turn an index back into a worksheet
 * through Impl::sheet(). Status codes from the library become XlsxError in check(). finish()
 * closes the workbook, which completes the file on disk, and reads it back while the folder still
 * exists; from then on Impl::sheet() and addSheet() refuse further work.
 */
#include "platform/xlsx/xlsx_writer.h"

#include "platform/loadable_module.h"
#include "platform/xlsx/xlsx_writer_api.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <vector>

namespace mirvanto {

namespace {

const XlsxWriterApi &lxw()
{
    // Looked up by module and entry name; a null result becomes an XlsxError here, so callers can
    // use the reference without testing it.
    const auto *api = loadableModule<XlsxWriterApi>(kXlsxWriterModule, kXlsxWriterEntry);
    if (!api)
        throw XlsxError(QStringLiteral("The workbook writer of this installation is missing."));
    return *api;
}

// Turns a library status into an exception: `what` names the failed step in plain ASCII, and the
// library's own text for the code follows it.
void check(lxw_error error, const char *what)
{
    if (error == LXW_NO_ERROR) return;
    throw XlsxError(QStringLiteral("Could not write the workbook (%1): %2")
                        .arg(QString::fromLatin1(what), QString::fromUtf8(lxw().strerror(error))));
}

} // namespace

struct XlsxWriter::Impl
{
    // Members are destroyed only after the destructor body has run, so the folder is still there
    // when ~Impl() closes the workbook.
    QTemporaryDir dir;
    QString path;
    // Kept here rather than in the constructor, so the pointer passed as lxwOptions.tmpdir stays
    // valid for as long as the workbook is open.
    QByteArray tmpdir;
    QByteArray title;
    QByteArray author;
    // Null before the workbook is started and again once finish() has taken it over; non-null
    // means ~Impl() still has to close it.
    lxw_workbook *workbook = nullptr;
    // Borrowed pointers: the workbook owns the worksheets and frees them on close. The position in
    // this list is the index addSheet() returned.
    QList<lxw_worksheet *> sheets;
    bool finished = false;

    ~Impl()
    {
        // A writer dropped before finish(): close quietly, the folder goes with it.
        if (workbook) lxw().workbookClose(workbook);
    }

    lxw_worksheet *sheet(int index) const
    {
        // `finished` is tested first because the list keeps its pointers after the close, when
        // they no longer point to live worksheets. The message counts from 1: index 2 in a
        // workbook of two sheets reports "no sheet 3".
        if (finished || index < 0 || index >= sheets.size())
            throw XlsxError(QStringLiteral("The workbook has no sheet %1.").arg(index + 1));
        return sheets.at(index);
    }
};

XlsxWriter::XlsxWriter()
    : XlsxWriter(Options{})
{}

XlsxWriter::XlsxWriter(const Options &options)
    : d(std::make_unique<Impl>())
{
    // Throwing from here on is clean: `d` is already built, so its destructor removes the folder
    // and closes a workbook that was started.
    if (!d->dir.isValid())
        throw XlsxError(QStringLiteral("Could not make a temporary folder for the workbook."));
    d->path = d->dir.filePath(QStringLiteral("workbook.xlsx"));
    d->tmpdir = QFile::encodeName(d->dir.path());
    lxw_workbook_options lxwOptions{};
    lxwOptions.constant_memory = options.constantMemory ? LXW_TRUE : LXW_FALSE;
    lxwOptions.tmpdir = d->tmpdir.data();
    d->workbook = lxw().workbookNewOpt(QFile::encodeName(d->path).constData(), &lxwOptions);
    if (!d->workbook) throw XlsxError(QStringLiteral("Could not start the workbook."));
    if (!options.title.isEmpty() || !options.author.isEmpty()) {
        d->title = options.title.toUtf8();
        d->author = options.author.toUtf8();
        lxw_doc_properties properties{};
        // A null pointer leaves the property out, so a title without an author does not write an
        // empty author.
        properties.title = d->title.isEmpty() ? nullptr : d->title.data();
        properties.author = d->author.isEmpty() ? nullptr : d->author.data();
        check(lxw().workbookSetProperties(d->workbook, &properties), "properties");
    }
}

// Defined here because destroying `d` needs the complete Impl, which the header only declares.
XlsxWriter::~XlsxWriter() = default;

int XlsxWriter::addSheet(const QString &name)
{
    // After finish() the workbook pointer is null, so this must come before the library is called
    // with it.
    if (d->finished) throw XlsxError(QStringLiteral("The workbook is already finished."));
    const QByteArray utf8 = name.toUtf8();
    // Checking the name first gives a bad one, such as one that is too long or already taken, its
    // own message instead of the general failure below.
    if (lxw().workbookValidateSheetName(d->workbook, utf8.constData()) != LXW_NO_ERROR)
        throw XlsxError(QStringLiteral("\"%1\" cannot name a sheet.").arg(name));
    lxw_worksheet *sheet = lxw().workbookAddWorksheet(d->workbook, utf8.constData());
    if (!sheet) throw XlsxError(QStringLiteral("Could not add the sheet \"%1\".").arg(name));
    d->sheets.push_back(sheet);
    return int(d->sheets.size() - 1);
}

void XlsxWriter::write(int sheet, int row, int column, const XlsxValue &value)
{
    // Dispatches on the type held. An empty value matches no branch, so nothing is written and the
    // sheet index is not looked at.
    if (const auto *text = std::get_if<QString>(&value))
        writeString(sheet, row, column, *text);
    else if (const auto *number = std::get_if<double>(&value))
        writeNumber(sheet, row, column, *number);
    else if (const auto *flag = std::get_if<bool>(&value))
        writeBool(sheet, row, column, *flag);
}

void XlsxWriter::writeString(int sheet, int row, int column, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The null last argument means no cell format, here and in the other cell writers.
    check(lxw().writeString(d->sheet(sheet), lxw_row_t(row), lxw_col_t(column), utf8.constData(),
                            nullptr),
          "text cell");
}

void XlsxWriter::writeNumber(int sheet, int row, int column, double value)
{
    check(lxw().writeNumber(d->sheet(sheet), lxw_row_t(row), lxw_col_t(column), value, nullptr),
          "number cell");
}

void XlsxWriter::writeBool(int sheet, int row, int column, bool value)
{
    check(lxw().writeBoolean(d->sheet(sheet), lxw_row_t(row), lxw_col_t(column), value ? 1 : 0,
                             nullptr),
          "flag cell");
}

void XlsxWriter::writeRow(int sheet, int row, const XlsxRow &values)
{
    // Empty values still use up their column: a text, an empty value and a number land in columns
    // 0 and 2, with column 1 left blank.
    for (int column = 0; column < values.size(); ++column)
        write(sheet, row, column, values.at(column));
}

void XlsxWriter::freezeRows(int sheet, int rows)
{
    // The split is at column 0, so no columns are frozen. The library call returns no status,
    // hence no check(); a bad sheet index still throws.
    lxw().freezePanes(d->sheet(sheet), lxw_row_t(rows), 0);
}

void XlsxWriter::setColumnWidth(int sheet, int column, double width)
{
    // The library takes a first and a last column; passing the same one twice sets a single
    // column.
    check(lxw().setColumn(d->sheet(sheet), lxw_col_t(column), lxw_col_t(column), width, nullptr),
          "column width");
}

void XlsxWriter::addListValidation(int sheet, int firstRow, int lastRow, int column,
                                   const QStringList &items, const QString &message)
{
    // Owns the encoded items while `list` points into them; both must live until the library call
    // returns.
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(items.size()));
    for (const QString &item : items)
        utf8.push_back(item.toUtf8());
    std::vector<const char *> list;
    for (const QByteArray &item : utf8)
        list.push_back(item.constData());
    // The library gets no count, so the null pointer marks the end of the list.
    list.push_back(nullptr);
    const QByteArray error = message.toUtf8();
    lxw_data_validation validation{};
    validation.validate = LXW_VALIDATION_TYPE_LIST;
    validation.value_list = const_cast<char **>(list.data());
    // Without a message the field stays null from the zero initialisation, and the spreadsheet
    // program shows its default text.
    if (!error.isEmpty()) validation.error_message = const_cast<char *>(error.constData());
    check(lxw().dataValidationRange(d->sheet(sheet), lxw_row_t(firstRow), lxw_col_t(column),
                                    lxw_row_t(lastRow), lxw_col_t(column), &validation),
          "list validation");
}

void XlsxWriter::addMinimumValidation(int sheet, int firstRow, int lastRow, int column,
                                      double minimum, const QString &message)
{
    const QByteArray error = message.toUtf8();
    lxw_data_validation validation{};
    validation.validate = LXW_VALIDATION_TYPE_DECIMAL;
    // The minimum itself is accepted: with 0, a cell takes 0 and 2.5 but not -1.
    validation.criteria = LXW_VALIDATION_CRITERIA_GREATER_THAN_OR_EQUAL_TO;
    validation.value_number = minimum;
    if (!error.isEmpty()) validation.error_message = const_cast<char *>(error.constData());
    check(lxw().dataValidationRange(d->sheet(sheet), lxw_row_t(firstRow), lxw_col_t(column),
                                    lxw_row_t(lastRow), lxw_col_t(column), &validation),
          "number validation");
}

QByteArray XlsxWriter::finish()
{
    if (d->finished) throw XlsxError(QStringLiteral("The workbook is already finished."));
    // Set before closing, so a failed close also leaves the writer finished and a second finish()
    // throws instead of closing again.
    d->finished = true;
    lxw_workbook *workbook = d->workbook;
    // Closing frees the workbook even when it reports an error, so the pointer is cleared first to
    // keep ~Impl() from closing it a second time.
    d->workbook = nullptr;
    check(lxw().workbookClose(workbook), "close");
    QFile file(d->path);
    if (!file.open(QIODevice::ReadOnly))
        throw XlsxError(QStringLiteral("Could not read the finished workbook."));
    return file.readAll();
}

} // namespace mirvanto
