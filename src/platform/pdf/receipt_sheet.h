#pragma once

#include "platform/pdf/pdf_document.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace mirvanto {

// The width of a receipt roll. A receipt's page is as wide as its roll and as long as its
// content: one page, never a sheet size.
struct ReceiptPaper
{
    int widthMm = 80;

    static ReceiptPaper roll58() { return {58}; }
    static ReceiptPaper roll80() { return {80}; }
    double widthPoints() const { return widthMm * 72.0 / 25.4; }
};

// A label and its value on one receipt line: the value right-aligned, with an optional second
// line under it in a lighter colour (a payment's amount in the base currency).
struct ReceiptRow
{
    ReceiptRow() = default;
    ReceiptRow(QString label, QString value, bool strong = false, QString note = {})
        : label(std::move(label))
        , value(std::move(value))
        , strong(strong)
        , note(std::move(note))
    {}

    QString label;
    QString value;
    bool strong = false;
    QString note;
};

// One sold line: its name over "quantity × price" and the line's total.
struct ReceiptItem
{
    QString name;
    QString detail;
    QString amount;
};

// What a receipt shows, top to bottom, as texts: a header (logo, name, lines such as the
// address), an optional notice in a frame, the details (number, date, people), the sold lines,
// blocks of figures each under a rule, and a footer text. The sheet knows nothing of sales; it
// lays the texts out on a roll.
struct ReceiptSheet
{
    QImage logo; // none: no logo
    QString title;
    QStringList headerLines;
    QString notice;
    QList<ReceiptRow> details;
    QList<ReceiptItem> items;
    QList<QList<ReceiptRow>> sections;
    QString footer;
    QString documentTitle; // the PDF's title and the print job's name

    // One page as wide as `paper` and as long as the content, fonts embedded. Any thread.
    PdfDocument document(ReceiptPaper paper) const;
};

} // namespace mirvanto
