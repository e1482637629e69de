/*
 * Lays out an icon, a title, a reason and a Retry button in one column centred both ways in the
 * panel. The texts live in the labels and are read back from there, while the line cap is also
 * kept here because it decides whether the reason gets a tooltip.
 */
#include "shared/ui/tillora_load_failure_panel.h"

#include "core/theme/app_text_styles.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

TilloraLoadFailurePanel::TilloraLoadFailurePanel(const QString &title, int minHeight,
                                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loadFailurePanel"));
    setMinimumHeight(minHeight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 24, 16, 24);
    outer->addStretch(1);
    auto *column = new QWidget;
    // Wide enough that a one-line reason stays on one line, narrower only when the room is.
    column->setMaximumWidth(340);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new TilloraIcon(QStringLiteral("cloud_off"), 36, true), 0, Qt::AlignHCenter);
    m_title = new TilloraLabel(title, AppTextStyles::subtitle(), TilloraLabel::onSurface());
    m_title->setObjectName(QStringLiteral("loadFailureTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_message =
        new TilloraLabel(QString(), AppTextStyles::caption(), TilloraLabel::onSurfaceVariant());
    m_message->setObjectName(QStringLiteral("loadFailureMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    layout->addSpacing(6);
    m_retry = new TilloraButton(QStringLiteral("Retry"));
    m_retry->setObjectName(QStringLiteral("loadFailureRetry"));
    m_retry->setIconName(QStringLiteral("refresh"));
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    // The column outweighs the side stretches 100 to 1, so it takes nearly all the width until its
    // cap of 340. In a panel 1000 wide, 968 remain inside the margins and each side gets about
    // 314.
    centred->addWidget(column, 100);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);
}

QString TilloraLoadFailurePanel::title() const
{
    return m_title->plainText();
}

// Returns the whole reason even when the label shows it cut.
QString TilloraLoadFailurePanel::message() const
{
    return m_message->plainText();
}

void TilloraLoadFailurePanel::setMessage(const QString &message)
{
    m_message->setPlainText(message);
    // An empty reason is hidden so that it takes no row or spacing between the title and the
    // button.
    m_message->setVisible(!message.isEmpty());
    // Under a cap the tooltip is set whether or not the reason was really cut.
    m_message->setToolTip(m_maxLines > 0 ? message : QString());
}

void TilloraLoadFailurePanel::setMessageMaxLines(int lines)
{
    m_maxLines = std::max(lines, 0);
    m_message->setMaxLines(m_maxLines);
    // The tooltip is refreshed here as well as in setMessage, so the two may be called in either
    // order. A negative count has become 0 by now and clears it.
    m_message->setToolTip(m_maxLines > 0 ? m_message->plainText() : QString());
}

void TilloraLoadFailurePanel::setOnRetry(std::function<void()> retry)
{
    m_retry->setOnPressed(std::move(retry));
}

} // namespace mirvanto
