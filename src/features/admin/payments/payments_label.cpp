/*
 * Creates the labels and text fields of the payments forms, each owned by the parent widget passed
 * in.
 */
#include "features/admin/payments/payments_label.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QPalette>

namespace mirvanto {

QLabel *paymentsLabel(const QString &text, int px, int weight, const module_kit::KitColor &color,
                      QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    // Captures by value because the callback can outlive this call once followTheme() holds it. It
    // starts from the label's current palette and replaces only the text colour.
    const auto paint = [label, color] {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color.resolve(&module_kit::text));
        label->setPalette(pal);
    };
    paint();
    // The first paint covers every label; only a colour that depends on the theme needs repainting
    // later.
    if (color.followsTheme()) followTheme(label, paint);
    return label;
}

TilloraTextField *addPaymentsField(QWidget *parent, QBoxLayout *form, const QString &label,
                                   const QString &hint, const QString &objectName)
{
    TilloraTextField::Options options;
    options.label = label;
    options.hint = hint;
    auto *field = new TilloraTextField(options, parent);
    field->setObjectName(objectName);
    form->addWidget(field);
    return field;
}

} // namespace mirvanto
