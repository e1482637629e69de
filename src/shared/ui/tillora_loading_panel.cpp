/*
 * Centres a narrow column, a short bar above a message, in whatever room the panel is given; only
 * the message changes after construction.
 */
#include "shared/ui/tillora_loading_panel.h"

#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"

#include <QVBoxLayout>

namespace mirvanto {

TilloraLoadingPanel::TilloraLoadingPanel(const QString &message, int minHeight, QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(minHeight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 24, 16, 24);
    // This stretch and the equal one after the column share the spare height, which keeps the
    // column in the middle.
    outer->addStretch(1);
    auto *column = new QWidget;
    // The cap makes a long message wrap into a block not much wider than the bar.
    column->setMaximumWidth(220);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *bar = new TilloraLoadingBar(4);
    bar->setFixedWidth(120);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    m_message =
        new TilloraLabel(message, AppTextStyles::caption(), TilloraLabel::onSurfaceVariant());
    m_message->setObjectName(QStringLiteral("loadingMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

QString TilloraLoadingPanel::message() const
{
    return m_message->plainText();
}

void TilloraLoadingPanel::setMessage(const QString &message)
{
    m_message->setPlainText(message);
}

} // namespace mirvanto
