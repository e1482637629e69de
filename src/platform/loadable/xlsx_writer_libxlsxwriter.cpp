// The libxlsxwriter module: the library's calls, behind XlsxWriterApi.

#include "platform/xlsx/xlsx_writer_api.h"

namespace {

// The entries are matched by position, so their order has to follow XlsxWriterApi.
const mirvanto::XlsxWriterApi kApi{
    &lxw_strerror,
    &workbook_new_opt,
    &workbook_set_properties,
    &workbook_validate_sheet_name,
    &workbook_add_worksheet,
    &workbook_close,
    &worksheet_write_string,
    &worksheet_write_number,
    &worksheet_write_boolean,
    &worksheet_freeze_panes,
    &worksheet_set_column,
    &worksheet_data_validation_range,
};

} // namespace

// The table has static storage: the caller gets a pointer that holds while the module is loaded,
// and frees nothing.
extern "C" __attribute__((visibility("default"))) const void *mirvanto_xlsx_writer_api()
{
    return &kApi;
}
