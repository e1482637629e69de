#pragma once

#include "platform/xlsx/xlsx_reader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace mirvanto {

// A small C++ face of libxlsxwriter that builds a workbook in memory: add sheets, write cells
// (texts, numbers, flags), freeze header rows, add data validations, then finish() for the
// file's bytes. The library writes through a private temporary folder that goes away with the
// writer. Errors throw XlsxError.
class XlsxWriter
{
public:
    struct Options
    {
        // Rows must then be written top to bottom; texts are written inline in the sheet
        // rather than in a shared table, and memory use stays flat for large sheets.
        bool constantMemory = false;
        QString title;
        QString author;
    };

    XlsxWriter();
    explicit XlsxWriter(const Options &options);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // Adds a sheet and gives its index (0 for the first).
    int addSheet(const QString &name);

    // Rows and columns count from 0. A std::monostate value writes nothing.
    void write(int sheet, int row, int column, const XlsxValue &value);
    void writeString(int sheet, int row, int column, const QString &text);
    void writeNumber(int sheet, int row, int column, double value);
    void writeBool(int sheet, int row, int column, bool value);
    // Writes a whole row from column 0.
    void writeRow(int sheet, int row, const XlsxRow &values);

    // Keeps the first `rows` rows in view while scrolling.
    void freezeRows(int sheet, int rows);
    void setColumnWidth(int sheet, int column, double width);
    // Cells of a column range that accept only one of `items` (a drop-down list).
    void addListValidation(int sheet, int firstRow, int lastRow, int column,
                           const QStringList &items, const QString &message = {});
    // Cells that accept only a decimal number of at least `minimum`.
    void addMinimumValidation(int sheet, int firstRow, int lastRow, int column, double minimum,
                              const QString &message = {});

    // Closes the workbook and gives its bytes. The writer cannot be used afterwards.
    QByteArray finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace mirvanto
