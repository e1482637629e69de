#include "features/admin/wallet/wallet_kit.h"

#include "shared/ui/tillora_input_style.h"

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

QLabel *label(const QString &text, int px, int weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(pxFont(px, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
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
