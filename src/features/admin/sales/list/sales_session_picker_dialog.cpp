#include "features/admin/sales/list/sales_session_picker_dialog.h"

#include "core/theme/app_theme.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "features/admin/sales/list/sales_session_texts.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

constexpr int kRowHeight = 58;

QLabel *line(const QString &text, double px, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(tilloraFont(px, weight));
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

} // namespace

SalesSessionPickerDialog::SalesSessionPickerDialog(QList<QJsonObject> sessions,
                                                   std::optional<qint64> selectedId,
                                                   bool latestMode, QWidget *parent)
    : TilloraDialogShell(parent)
    , m_sessions(std::move(sessions))
{
    setObjectName(QStringLiteral("salesSessionPicker"));
    const int rows = int(m_sessions.size());
    // At most 560 wide and 78 % of the window's height.
    setMaximumCardSize([rows](const QSize &window) {
        const int wanted = 80 + rows * kRowHeight;
        return QSize(std::min(560, window.width() - 48),
                     std::min(wanted, int(window.height() * 0.78)));
    });
    setFillWidth(true);
    const QColor accent = ThemeController::palette().primary;
    const QColor muted = OperationsThemeColors::operationsMuted();
    const QColor text = OperationsThemeColors::operationsText();
    const QColor border = OperationsThemeColors::operationsBorder();

    auto *layout = new QVBoxLayout(card());
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 8, 10);
    auto *title =
        line(latestMode ? QStringLiteral("Latest 20 Sessions") : QStringLiteral("Select Session"),
             16, 700, text, card());
    title->setObjectName(QStringLiteral("sessionPickerTitle"));
    header->addWidget(title, 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    close->setObjectName(QStringLiteral("sessionPickerClose"));
    header->addWidget(close);
    layout->addLayout(header);
    auto *divider = new QFrame(card());
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(border.name(QColor::HexArgb)));
    layout->addWidget(divider);

    m_list = new QListWidget(card());
    m_list->setObjectName(QStringLiteral("sessionPickerList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; }"
                       "QListWidget::item { border-bottom: 1px solid %1; }"
                       "QListWidget::item:hover { background: %2; }")
            .arg(border.name(QColor::HexArgb), withAlpha(accent, 0.06).name(QColor::HexArgb)));
    for (const QJsonObject &session : std::as_const(m_sessions)) {
        const bool selected = selectedId && SalesListRows::sessionId(session) == *selectedId;
        const QString note = SalesSessionTexts::noteLabel(session);
        const QString subtitle = SalesSessionTexts::pickerSubtitle(session);
        auto *item = new QListWidgetItem(m_list);
        // The texts stay on the item for readers and accessibility.
        item->setText(note + QLatin1Char('\n') + subtitle);
        item->setSizeHint(QSize(0, kRowHeight));
        item->setData(Qt::UserRole, selected);

        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("sessionPickerRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(14, 6, 14, 6);
        rowLayout->setSpacing(12);
        auto *icon = new QLabel(row);
        icon->setPixmap(
            TilloraIcons::pixmap(QStringLiteral("groups"), selected ? accent : muted, 22));
        icon->setFixedSize(22, 22);
        rowLayout->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *noteLabel = line(note, 14, selected ? 700 : 600, selected ? accent : text, row);
        noteLabel->setObjectName(QStringLiteral("sessionPickerNote"));
        auto *subtitleLabel = line(subtitle, 12, 400, muted, row);
        subtitleLabel->setObjectName(QStringLiteral("sessionPickerSubtitle"));
        texts->addWidget(noteLabel);
        texts->addWidget(subtitleLabel);
        rowLayout->addLayout(texts, 1);
        if (selected) {
            auto *check = new QLabel(row);
            check->setObjectName(QStringLiteral("sessionPickerCheck"));
            check->setPixmap(TilloraIcons::pixmap(QStringLiteral("check_circle"), accent, 20));
            check->setFixedSize(20, 20);
            rowLayout->addWidget(check);
        }
        // The widget paints the texts; the item's own text would show through behind it.
        item->setForeground(Qt::transparent);
        m_list->setItemWidget(item, row);
    }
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
