#include "features/admin/sales/list/sales_session_picker_dialog.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "features/admin/sales/list/sales_session_texts.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace mirvanto {

SalesSessionPickerDialog::SalesSessionPickerDialog(QList<QJsonObject> sessions,
                                                   std::optional<qint64> selectedId,
                                                   bool latestMode, QWidget *parent)
    : QDialog(parent)
    , m_sessions(std::move(sessions))
{
    setObjectName(QStringLiteral("salesSessionPicker"));
    setModal(true);
    const int windowHeight = parent && parent->window() ? parent->window()->height() : 800;
    resize(560, std::min(int(windowHeight * 0.78), 60 + int(m_sessions.size()) * 58));
    setMaximumWidth(560);
    setMaximumHeight(int(windowHeight * 0.78));
    const QColor accent = ThemeController::palette().primary;
    const QColor muted = OperationsThemeColors::operationsMuted();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 8, 10);
    auto *title = new QLabel(
        latestMode ? QStringLiteral("Latest 20 Sessions") : QStringLiteral("Select Session"), this);
    title->setObjectName(QStringLiteral("sessionPickerTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    title->setFont(tf);
    header->addWidget(title, 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, this);
    close->setObjectName(QStringLiteral("sessionPickerClose"));
    header->addWidget(close);
    layout->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("sessionPickerList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(22, 22));
    for (const QJsonObject &session : std::as_const(m_sessions)) {
        const bool selected = selectedId && SalesListRows::sessionId(session) == *selectedId;
        auto *item = new QListWidgetItem(
            TilloraIcons::icon(QStringLiteral("groups"), selected ? accent : muted, 22),
            SalesSessionTexts::noteLabel(session) + QLatin1Char('\n') +
                SalesSessionTexts::subtitle(session));
        QFont f = m_list->font();
        f.setWeight(selected ? QFont::Bold : QFont::DemiBold);
        item->setFont(f);
        item->setSizeHint(QSize(0, 56));
        if (selected) item->setForeground(accent);
        m_list->addItem(item);
    }
    m_list->setStyleSheet(
        QStringLiteral("QListWidget::item { border-bottom: 1px solid %1; padding: 4px 12px; }")
            .arg(OperationsThemeColors::operationsBorder().name()));
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { pick(m_list->row(item)); });
    layout->addWidget(m_list, 1);
}

void SalesSessionPickerDialog::pick(int index)
{
    if (index < 0 || index >= m_sessions.size()) return;
    m_picked = m_sessions[index];
    accept();
}

} // namespace mirvanto
