#pragma once

#include "platform/pdf/receipt_sheet.h"

#include <QString>

namespace mirvanto {

// The receipt printer of this device and how its receipts look, kept in the preferences store
// under keys that begin "receipt_" and that survive a sign-out (the till keeps its printer
// whoever signs in): the print queue, the roll's width, whether every approval prints a
// receipt, and the footer text printed under each receipt.
struct ReceiptSettings
{
    QString printerName; // empty: not chosen yet
    ReceiptPaper paper = ReceiptPaper::roll80();
    bool printOnApproval = false;
    QString footer;

    static ReceiptSettings load();
    void save() const;

    // The prefix of the keys, for the session's wipe to keep.
    static QString keyPrefix();
};

} // namespace mirvanto
