/*
 * Reads and writes the device's receipt settings in the preferences store, falling back to
 * defaults for missing values.
 */
#include "features/admin/sales/documents/receipt_settings.h"

#include "platform/preferences_store.h"

namespace mirvanto {

namespace {

// Each key has to begin with the text keyPrefix() returns, or it falls outside that prefix.
const QString kPrinter = QStringLiteral("receipt_printer_name");
const QString kPaper = QStringLiteral("receipt_paper_width_mm");
const QString kOnApproval = QStringLiteral("receipt_print_on_approval");
const QString kFooter = QStringLiteral("receipt_footer_text");

} // namespace

ReceiptSettings ReceiptSettings::load()
{
    ReceiptSettings s;
    s.printerName = PreferencesStore::getString(kPrinter).value_or(QString()).trimmed();
    // A missing or unknown width becomes 80, so a stored 72 loads as the 80 mm roll.
    s.paper = PreferencesStore::getInt(kPaper).value_or(80) == 58 ? ReceiptPaper::roll58()
                                                                  : ReceiptPaper::roll80();
    s.printOnApproval = PreferencesStore::getBool(kOnApproval).value_or(false);
    s.footer = PreferencesStore::getString(kFooter).value_or(QString());
    return s;
}

void ReceiptSettings::save() const
{
    PreferencesStore::setString(kPrinter, printerName.trimmed());
    PreferencesStore::setInt(kPaper, paper.widthMm == 58 ? 58 : 80);
    PreferencesStore::setBool(kOnApproval, printOnApproval);
    PreferencesStore::setString(kFooter, footer.trimmed());
    // Flushes once, after the four values are set.
    PreferencesStore::sync();
}

QString ReceiptSettings::keyPrefix()
{
    return QStringLiteral("receipt_");
}

} // namespace mirvanto
