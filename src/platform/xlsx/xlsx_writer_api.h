#pragma once

#include <xlsxwriter.h>

namespace mirvanto {

// The libxlsxwriter calls XlsxWriter makes, from the module that links the library
// (libmirvanto_xlsx_writer.so, loaded on first use).
struct XlsxWriterApi
{
    decltype(&lxw_strerror) strerror;
    decltype(&workbook_new_opt) workbookNewOpt;
    decltype(&workbook_set_properties) workbookSetProperties;
    decltype(&workbook_validate_sheet_name) workbookValidateSheetName;
    decltype(&workbook_add_worksheet) workbookAddWorksheet;
    decltype(&workbook_close) workbookClose;
    decltype(&worksheet_write_string) writeString;
    decltype(&worksheet_write_number) writeNumber;
    decltype(&worksheet_write_boolean) writeBoolean;
    decltype(&worksheet_freeze_panes) freezePanes;
    decltype(&worksheet_set_column) setColumn;
    decltype(&worksheet_data_validation_range) dataValidationRange;
};

inline constexpr char kXlsxWriterModule[] = "mirvanto_xlsx_writer";
inline constexpr char kXlsxWriterEntry[] = "mirvanto_xlsx_writer_api";

} // namespace mirvanto
