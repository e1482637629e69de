#include "features/admin/wallet/wallet_kit.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"

#include <QComboBox>
#include <QLabel>

namespace mirvanto::wallet {

QFont pxFont(int px, int weight)
{
    QFont font;
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel *label(const QString &text, int px, int weight, const module_kit::KitColor &color,
              QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(pxFont(px, weight));
    const auto paint = [l, color] {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, color.resolve(&module_kit::text));
        l->setPalette(pal);
    };
    paint();
    if (color.followsTheme()) followTheme(l, paint);
    return l;
}

TilloraButton *loadMoreButton(const QString &objectName, std::function<void()> loadMore)
{
    auto *button = new TilloraButton(QStringLiteral("Load more"), std::move(loadMore),
                                     TilloraButtonVariant::outline, QStringLiteral("expand_more"));
    button->setObjectName(objectName);
    return button;
}

QComboBox *choiceBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    styleTilloraInput(box, 13);
    box->setMinimumHeight(42);
    return box;
}

} // namespace mirvanto::wallet
