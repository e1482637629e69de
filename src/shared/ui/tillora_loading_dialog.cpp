/*
 * Fills the dialog shell's card with an icon tile, two texts, a bar and a caption, and lets the
 * caller change the texts and the progress while its work runs. The constructor makes the whole
 * widget tree once. The setters then write straight into the labels and the bar, and the getters
 * read the labels back, so no second copy has to be kept in step. The caption's row alone is shown
 * and hidden, and its setter refits the card.
 */
#include "shared/ui/tillora_loading_dialog.h"

#include "platform/dialogs.h"
#include "shared/ui/tillora_gradient_tile.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mirvanto {

TilloraLoadingDialog::TilloraLoadingDialog(QWidget *context, const QString &title,
                                           const QString &message, const QString &icon,
                                           const std::optional<QString> &caption,
                                           std::optional<double> progress)
    : TilloraDialogShell(context)
{
    setObjectName(QStringLiteral("tilloraLoadingDialog"));
    setWindowTitle(title);
    setDismissible(false);
    setCardRadius(16);
    setCardShadow(QColor(0, 0, 0, 20), QPointF(0, 12), 24);
    setFillWidth(true);
    // Leaves 48 px in all between card and window in each direction: a 400 by 700 window gives
    // min(380, 352) = 352 by 652, while in a 1200 px wide one the card stops at 380.
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(380, window.width() - 48), window.height() - 48);
    });
    followTheme(this, [this] { setCardBorder(TilloraKitColors::current().divider, 1); });
    // The callback above renews the border when the theme changes; this call gives it its first
    // colour.
    setCardBorder(TilloraKitColors::current().divider, 1);

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new TilloraGradientTile(icon, 8, 20), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new TilloraLabel(title, AppTextStyles::subtitle().withWeight(600),
                               TilloraLabel::onSurface());
    m_title->setObjectName(QStringLiteral("loadingTitle"));
    m_title->setWordWrap(true);
    m_title->setMaxLines(2);
    m_message =
        new TilloraLabel(message, AppTextStyles::caption(), TilloraLabel::onSurfaceVariant());
    m_message->setObjectName(QStringLiteral("loadingMessage"));
    m_message->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    row->addLayout(texts, 1);
    column->addLayout(row);
    column->addSpacing(16);
    m_bar = new TilloraLoadingBar(6, progress);
    column->addWidget(m_bar);
    // Made even without a caption, so that setCaption() can bring one in later. The 8 px gap above
    // it is the label's own margin and not layout spacing, so it goes away with the hidden label.
    m_caption =
        new TilloraLabel(caption.value_or(QString()), AppTextStyles::caption().withWeight(500),
                         TilloraLabel::onSurfaceVariant());
    m_caption->setObjectName(QStringLiteral("loadingCaption"));
    m_caption->setAlignment(Qt::AlignRight);
    m_caption->setContentsMargins(0, 8, 0, 0);
    m_caption->setVisible(caption.has_value());
    column->addWidget(m_caption);
}

void TilloraLoadingDialog::setTitle(const QString &title)
{
    m_title->setPlainText(title);
}

void TilloraLoadingDialog::setMessage(const QString &message)
{
    m_message->setPlainText(message);
}

// No value hides the row, while a value, even an empty text, keeps it shown. The row's height may
// have come or gone, so a dialog already on screen is fitted again.
void TilloraLoadingDialog::setCaption(const std::optional<QString> &caption)
{
    m_caption->setPlainText(caption.value_or(QString()));
    m_caption->setVisible(caption.has_value());
    if (isVisible()) refit();
}

void TilloraLoadingDialog::setProgress(std::optional<double> progress)
{
    m_bar->setValue(progress);
}

QString TilloraLoadingDialog::title() const
{
    return m_title->plainText();
}

QString TilloraLoadingDialog::message() const
{
    return m_message->plainText();
}

// The pointer holds only until the dialog closes, so the caller must drop it after finish().
TilloraLoadingDialog *showTilloraLoadingDialog(QWidget *context, const QString &title,
                                               const QString &message, const QString &icon,
                                               const std::optional<QString> &caption,
                                               std::optional<double> progress)
{
    auto *dialog = new TilloraLoadingDialog(context, title, message, icon, caption, progress);
    // Not awaited here: whoever does the work closes it.
    awaitDialog(dialog);
    return dialog;
}

} // namespace mirvanto
