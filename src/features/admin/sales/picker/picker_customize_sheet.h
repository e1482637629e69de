#pragma once

#include "features/admin/sales/picker/picker_table_prefs.h"
#include "shared/ui/tillora_dialog_shell.h"

class QLabel;
class QSlider;

namespace mirvanto {

// "Customize Table": font size, row height and the optional columns of the picker's tables,
// edited on a copy; Save accepts it, Cancel or a click outside changes nothing.
class PickerCustomizeSheet : public TilloraDialogShell
{
    Q_OBJECT
public:
    PickerCustomizeSheet(QWidget *context, const PickerTablePrefs &prefs, bool allowCostView);

    // The working copy.
    PickerTablePrefs prefs() const { return m_prefs; }

private:
    PickerTablePrefs m_prefs;
    bool m_allowCostView;
    QSlider *m_font = nullptr;
    QSlider *m_rowHeight = nullptr;
};

} // namespace mirvanto
