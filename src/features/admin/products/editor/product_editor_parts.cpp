/*
 * Small helpers for the editor's sections: themed style sheets, captions, captioned inputs and the
 * removal of widgets.
 */
#include "features/admin/products/editor/product_editor_parts.h"

#include "core/theme/theme_controller.h"
#include "features/admin/products/products_theme_colors.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace mirvanto::product_editor_ui {

void useDecimalKeys(QLineEdit *edit)
{
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

QString argbText(const QColor &c)
{
    // HexArgb writes #AARRGGBB, so the alpha is kept: black at alpha 128 becomes #80000000.
    return c.name(QColor::HexArgb);
}

void paintThemed(QWidget *widget, std::function<QString()> sheet)
{
    module_kit::themedSheet(widget, std::move(sheet));
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    paintThemed(label, [] {
        return QStringLiteral("color:%1;font-size:12px;border:none;background:transparent;")
            .arg(argbText(ProductsThemeColors::mutedText()));
    });
    return label;
}

// Creates only the caption; the input and message must already exist. The returned layout has no
// parent, so the caller has to add it to one.
QVBoxLayout *labelled(const QString &label, QWidget *input, QWidget *parent, QWidget *message)
{
    auto *col = new QVBoxLayout;
    col->setSpacing(3);
    col->addWidget(caption(label, parent));
    col->addWidget(input);
    if (message) col->addWidget(message);
    return col;
}

void discard(QWidget *widget)
{
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    // Deletion waits for the event loop, so pointers to the widget stay valid until the current
    // handler returns.
    widget->deleteLater();
}

} // namespace mirvanto::product_editor_ui
