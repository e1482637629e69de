#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <variant>

namespace mirvanto {

// One cell as a workbook stores it: nothing, a text, a number or a flag. Dates are numbers
// (serial days, see XlsxReader::dateTimeFromSerial).
using XlsxValue = std::variant<std::monostate, QString, double, bool>;
using XlsxRow = QList<XlsxValue>;

// What went wrong reading a workbook; what() and message() are user-facing.
class XlsxError : public std::exception
{
public:
    explicit XlsxError(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Lets another thread follow a long read and stop it: the reader sets `permille` as it scans a
// sheet and, once `cancel` is set, stops with XlsxCancelled at its next check.
struct XlsxReadControl
{
    std::atomic<bool> cancel{false};
    std::atomic<int> permille{0};
};

// A read stopped through XlsxReadControl::cancel.
class XlsxCancelled : public XlsxError
{
public:
    XlsxCancelled()
        : XlsxError(QStringLiteral("Reading was cancelled."))
    {}
};

// Reads an Office Open XML workbook (.xlsx) from memory: its sheets in the workbook's order and
// each sheet's cells (shared strings, inline strings, formula results, numbers, booleans,
// errors as their text). Not thread-bound: make and use one in a worker thread for large files.
// Throws XlsxError for anything that is not a readable workbook (not a ZIP archive, no
// workbook part, damaged XML, an entry too large to be a real sheet).
class XlsxReader
{
public:
    // Any one entry larger than this when unpacked is refused (a damaged or hostile file).
    static constexpr qint64 kMaxEntryBytes = 512ll * 1024 * 1024;

    // `control`, when given, must outlive the reader.
    explicit XlsxReader(QByteArray bytes, XlsxReadControl *control = nullptr);
    ~XlsxReader();
    XlsxReader(XlsxReader &&) noexcept;
    XlsxReader &operator=(XlsxReader &&) noexcept;
    XlsxReader(const XlsxReader &) = delete;
    XlsxReader &operator=(const XlsxReader &) = delete;

    // Sheet names in the workbook's order.
    QStringList sheetNames() const;
    int sheetCount() const;
    // Whether dates count from 1904 (a workbook setting).
    bool uses1904Dates() const;

    // The rows of sheet `index` (0 = first), top to bottom from row 1 to the last row that has a
    // cell; a row missing from the file is an empty list; each row runs from column A to its
    // last cell, empty cells as std::monostate. A cell whose text is empty (a shared, inline or
    // formula text) is an empty cell. Throws XlsxError for a bad index or damaged XML.
    QList<XlsxRow> readSheet(int index) const;
    // The same rows one at a time, without holding the sheet: onRow(rowIndex, row) for each row
    // that has a cell (0-based, ascending in a well-formed sheet), as soon as the row is read.
    // Returning false stops the read.
    using RowSink = std::function<bool(int rowIndex, XlsxRow &row)>;
    void readSheetRows(int index, const RowSink &onRow) const;

    // The text of a value: a text as it is, a number in its shortest form ("8", "1.25",
    // "95050001"), a flag as "true"/"false", nothing as "".
    static QString textOf(const XlsxValue &value);
    static bool isEmpty(const XlsxValue &value)
    {
        return std::holds_alternative<std::monostate>(value);
    }
    // A date serial number (days since 1899-12-30, or since 1904-01-01) as a local date-time
    // without time zone (Qt::LocalTime); invalid for a negative or absurd serial.
    static QDateTime dateTimeFromSerial(double serial, bool date1904 = false);
    // "A" = 0, "Z" = 25, "AA" = 26; -1 for text that is no column reference.
    static int columnIndex(QStringView letters);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace mirvanto
