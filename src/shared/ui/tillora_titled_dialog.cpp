/*
 * Assembles a dialog card from an Options value: title row, content, then an optional row of
 * actions. The constructor does all the layout once and copies what it needs later, since
 * `options` belongs to the caller. Colours are the part that changes afterwards: applyColors()
 * sets them at the end of construction and again through followTheme().
 */
#include "shared/ui/tillora_titled_dialog.h"

#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mirvanto {

TilloraTitledDialog::TilloraTitledDialog(QWidget *context, const Options &options)
    : TilloraDialogShell(context)
    , m_titleText(options.title)
    , m_iconName(options.icon)
    , m_colors(options.colors)
    , m_content(options.content)
{
    setWindowTitle(options.title);
    setCardRadius(16);

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 16, 16, 0);
    titleRow->setSpacing(8);
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("tilloraDialogIcon"));
    m_icon->setFixedSize(20, 20);
    titleRow->addWidget(m_icon, 0, Qt::AlignTop);
    // The colour function is copied into the lambda because the label may ask for its colour long
    // after `options` is gone.
    m_title = new TilloraLabel(options.title, tilloraTextStyle(16, 600),
                               [text = options.colors.text] { return text(); });
    m_title->setObjectName(QStringLiteral("tilloraDialogTitle"));
    m_title->setWordWrap(true);
    m_title->setMaxLines(2);
    titleRow->addWidget(m_title, 1);
    if (options.closeButton) {
        titleRow->setContentsMargins(16, 10, 10, 0);
        auto *close = new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Close"),
                                            [this] { reject(); });
        close->setObjectName(QStringLiteral("tilloraDialogClose"));
        close->setBoxSize(40);
        close->setGlyphSize(20);
        titleRow->addWidget(close, 0, Qt::AlignTop);
        m_close = close;
        // The title stands level with the button's middle.
        titleRow->setAlignment(m_icon, Qt::AlignVCenter);
        titleRow->setAlignment(m_title, Qt::AlignVCenter);
    }
    // With both a close button and a trailing view, the view is added second and so stands to the
    // right of the button. The smaller top and right margins are the same in both cases.
    if (options.titleTrailing) {
        titleRow->setContentsMargins(16, 10, 10, 0);
        titleRow->addWidget(options.titleTrailing, 0, Qt::AlignTop);
        titleRow->setAlignment(m_icon, Qt::AlignVCenter);
        titleRow->setAlignment(m_title, Qt::AlignVCenter);
    }
    column->addLayout(titleRow);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(options.contentPadding);
    // Without content the body layout is still added and, through its stretch, takes the spare
    // height above the actions.
    if (m_content) body->addWidget(m_content);
    column->addLayout(body, 1);

    if (!options.actions.isEmpty()) {
        m_actionRow = new QWidget;
        m_actionRow->setObjectName(QStringLiteral("tilloraDialogActions"));
        auto *flow = new TilloraFlowLayout(m_actionRow, 8);
        flow->setRowAlignment(Qt::AlignRight);
        flow->setContentsMargins(16, 8, 16, 16);
        for (QWidget *action : options.actions)
            flow->addWidget(action);
        column->addWidget(m_actionRow);
        keepTilloraSnackBarsClearOf(m_actionRow);
    }

    // `maxWidth` limits the content, so the side paddings are added to get the card's limit: by
    // default 420 + 16 + 16 = 452. With the default inset a window 1000 x 700 allows 452 x 652,
    // and one 400 wide allows 352.
    const int inset = options.insetPadding.value_or(24);
    const int maxWidth =
        options.maxWidth + options.contentPadding.left() + options.contentPadding.right();
    setMaximumCardSize([inset, maxWidth](const QSize &window) {
        return QSize(std::min(maxWidth, window.width() - 2 * inset), window.height() - 2 * inset);
    });
    setFillWidth(true);
    if (options.atBottom) setBottomGap(inset);
    applyColors();
    followTheme(this, [this] { applyColors(); });
}

// The surface and border functions are called anew each time to get the current colours. The icon
// is a pixmap with its colour painted in, so it has to be made again; the title is left out
// because its label holds a colour function of its own.
void TilloraTitledDialog::applyColors()
{
    setCardColor(m_colors.surface());
    setCardBorder(m_colors.border(), 1);
    m_icon->setPixmap(tilloraGlyph(m_iconName, tilloraPalette().icon, 20, this));
}

} // namespace mirvanto
