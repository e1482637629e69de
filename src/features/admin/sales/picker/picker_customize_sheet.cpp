/*
 * Builds a dialog card for editing table preferences, with two sliders and a row of checkable
 * chips laid out in one pass by the constructor. Each control starts from m_prefs and its signal
 * handler writes back into that same member, so the working copy changes while the user is still
 * editing. Nothing is stored here: the buttons just end the dialog as accepted or rejected, and
 * the caller then reads prefs(). Colours are passed as functions instead of finished strings, so a
 * theme switch can evaluate them again.
 */
#include "features/admin/sales/picker/picker_customize_sheet.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace mirvanto {

PickerCustomizeSheet::PickerCustomizeSheet(QWidget *context, const PickerTablePrefs &prefs,
                                           bool allowCostView)
    : TilloraDialogShell(context)
    , m_prefs(prefs)
    , m_allowCostView(allowCostView)
{
    setObjectName(QStringLiteral("pickerCustomizeSheet"));
    // Without the right, the flag is cleared even if the caller passed it as true. The Cost chip
    // is not built in that case either, so nothing in the sheet can turn it back on.
    if (!m_allowCostView) m_prefs.showCost = false;
    using C = OperationsThemeColors;
    setCardColor(C::operationsSurface());
    followTheme(this, [this] { setCardColor(OperationsThemeColors::operationsSurface()); });
    // Leaves 24 pixels of the window free in both directions and stops growing at 520 wide: a 400
    // pixel window gives 376, a 1000 pixel one gives 520.
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(window.width() - 24, 520), window.height() - 24);
    });
    // The sheets below read the theme when they are set, and again after a switch.
    const auto textCss = [](const QString &more = {}) {
        // The returned function holds its own copy of `more`, because it is called again after the
        // constructor has ended.
        return [more] {
            return QStringLiteral("color:%1;").arg(OperationsThemeColors::operationsText().name()) +
                   more;
        };
    };

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(20, 10, 20, 16);
    column->setSpacing(10);
    auto *handle = new QFrame(card());
    handle->setFixedSize(40, 4);
    module_kit::themedSheet(handle, [] {
        return QStringLiteral("background:%1;border-radius:2px;")
            .arg(OperationsThemeColors::operationsBorder().name());
    });
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Customize Table"), card());
    module_kit::themedSheet(title, textCss(QStringLiteral("font-weight:bold;font-size:16px;")));
    column->addWidget(title);

    const auto sliderRow = [this, column, &textCss](const QString &label, int min, int max,
                                                    int step, double value, const QString &name) {
        auto *row = new QHBoxLayout;
        auto *caption = new QLabel(label, card());
        module_kit::themedSheet(caption, textCss());
        caption->setMinimumWidth(90);
        auto *slider = new QSlider(Qt::Horizontal, card());
        slider->setObjectName(name);
        slider->setRange(min, max);
        slider->setSingleStep(step);
        slider->setPageStep(step);
        slider->setTickInterval(step);
        // Set before any handler is connected, so opening the sheet writes nothing back. The
        // slider holds whole numbers: a stored 16.5 shows as 16, while m_prefs keeps 16.5 until
        // the slider moves.
        slider->setValue(int(value));
        auto *shown = new QLabel(QString::number(int(value)), card());
        module_kit::themedSheet(shown, textCss());
        shown->setMinimumWidth(28);
        connect(slider, &QSlider::valueChanged, shown, [slider, shown, min, step](int v) {
            // Rounds to the nearest step counted from min. With min 58 and step 2, a drag to 61
            // gives (3 + 1) / 2 = 2 steps, so 62. With step 1 each value maps to itself.
            const int snapped = min + ((v - min + step / 2) / step) * step;
            if (snapped != v) {
                // setValue() emits valueChanged again at once, and that nested call writes the
                // label. Returning here keeps this outer call from overwriting it with the
                // unsnapped number.
                slider->setValue(snapped);
                return;
            }
            shown->setText(QString::number(v));
        });
        row->addWidget(caption);
        row->addWidget(slider, 1);
        row->addWidget(shown);
        column->addLayout(row);
        return slider;
    };
    // Both slider ranges repeat the bounds in PickerTablePrefs (15 to 20 and 58 to 76). Change
    // them together, since load() clamps to those bounds and would cut a value from a wider
    // slider.
    m_font = sliderRow(QStringLiteral("Font size"), 15, 20, 1, m_prefs.fontSize,
                       QStringLiteral("pickerFontSlider"));
    m_rowHeight = sliderRow(QStringLiteral("Row height"), 58, 76, 2, m_prefs.rowHeight,
                            QStringLiteral("pickerRowHeightSlider"));
    connect(m_font, &QSlider::valueChanged, this, [this](int v) { m_prefs.fontSize = v; });
    connect(m_rowHeight, &QSlider::valueChanged, this, [this](int v) { m_prefs.rowHeight = v; });

    auto *divider = new QFrame(card());
    divider->setFixedHeight(1);
    module_kit::themedSheet(divider, [] {
        return QStringLiteral("background:%1;")
            .arg(OperationsThemeColors::operationsBorder().name());
    });
    column->addWidget(divider);

    auto *chips = new QWidget(card());
    auto *flow = new TilloraFlowLayout(chips, 8);
    const auto chipCss = [] {
        return QStringLiteral("QPushButton{border:1px solid %1;border-radius:14px;padding:5px 14px;"
                              "color:%2;background:transparent;}"
                              "QPushButton:checked{background:%3;color:white;border-color:%3;}")
            .arg(OperationsThemeColors::operationsBorder().name(),
                 OperationsThemeColors::operationsText().name(),
                 ThemeController::theme().scheme.primary.name());
    };
    // The pointer to member lets one helper serve every flag. The toggled handler copies `flag`
    // because it outlives this lambda's by-reference captures, and setChecked() runs before the
    // connection so that the start state triggers no write.
    const auto chip = [&](const QString &label, const QString &name, bool PickerTablePrefs::*flag) {
        auto *button = new QPushButton(label, chips);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setChecked(m_prefs.*flag);
        module_kit::themedSheet(button, chipCss);
        connect(button, &QPushButton::toggled, this, [this, flag](bool on) { m_prefs.*flag = on; });
        flow->addWidget(button);
    };
    chip(QStringLiteral("SKU"), QStringLiteral("pickerChipSku"), &PickerTablePrefs::showSku);
    chip(QStringLiteral("BARCODE"), QStringLiteral("pickerChipBarcode"),
         &PickerTablePrefs::showBarcode);
    chip(QStringLiteral("Category"), QStringLiteral("pickerChipCategory"),
         &PickerTablePrefs::showCategory);
    if (m_allowCostView)
        chip(QStringLiteral("Cost"), QStringLiteral("pickerChipCost"), &PickerTablePrefs::showCost);
    chip(QStringLiteral("Selling"), QStringLiteral("pickerChipSelling"),
         &PickerTablePrefs::showSelling);
    column->addWidget(chips);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Rejecting does not roll m_prefs back, so prefs() still holds the edits after a cancel. The
    // caller must use it only when the dialog was accepted.
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline, {}, card());
    cancel->setObjectName(QStringLiteral("pickerCustomizeCancel"));
    cancel->setButtonHeight(40);
    auto *save = new TilloraButton(
        QStringLiteral("Save"), [this] { accept(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), card());
    save->setObjectName(QStringLiteral("pickerCustomizeSave"));
    save->setButtonHeight(40);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
}

} // namespace mirvanto
