#pragma once

#include "platform/xlsx/xlsx_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace mirvanto {

// The import template: one sheet, "Products Upload", whose first row holds the import's column
// keys (without last_purchase_cost for a user without the cost permission) and whose next 50
// rows are sample products that pass every row rule of the import check. The header row is
// frozen; uom offers the allowed units as a drop-down, and the number columns accept only
// numbers of 0 or more.
class ProductsImportTemplate
{
public:
    ProductsImportTemplate() = delete;

    static constexpr int kSampleRows = 50;
    // Rows below the samples that the drop-down and number validations still cover.
    static constexpr int kValidatedRows = 1000;

    static QString fileName()
    {
        return QStringLiteral("mirvanto_products_upload_template_50_items.xlsx");
    }
    static QString sheetName() { return QStringLiteral("Products Upload"); }

    // The header row.
    static QStringList headers(bool canViewCost);
    // The 50 sample rows, in the header's column order.
    static QList<XlsxRow> dataRows(bool canViewCost);
    // The workbook's bytes. Throws XlsxError when the workbook cannot be written.
    static QByteArray buildBytes(bool canViewCost);
};

} // namespace mirvanto
