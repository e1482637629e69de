/*
 * Builds a dialog that lists sessions and remembers the one clicked. The constructor lays out a
 * header above a list, and gives each list item a row widget that paints its texts and icons.
 * Items are added in the order of m_sessions, and that shared order lets pick turn a row number
 * back into a session. A click stores the session and accepts the dialog, while the close button
 * rejects it and leaves the picked value empty. Colours are handed on as functions, not values, so
 * they can be read again when the theme changes.
 */
#include "features/admin/sales/list/sales_session_picker_dialog.h"

#include "core/theme/app_theme.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "features/admin/sales/list/sales_session_texts.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace mirvanto {

namespace {

// Height of one entry in pixels. It feeds both the card's wanted height and each item's size hint;
// if the two differed, the card would cut off entries or leave a gap below the last one.
constexpr int kRowHeight = 58;

// A line of text in the kit's font, in a colour of the theme, read again after a switch.
QLabel *line(const QString &text, double px, int weight, module_kit::KitColor color,
             QWidget *parent)
{
    return module_kit::label(text, px, weight, std::move(color), parent);
}

// An icon that is drawn again in its colour of the theme after a switch.
QLabel *icon(const QString &name, std::function<QColor()> color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Runs once below for the first pixmap and is then given to followTheme for later switches. It
    // holds its own copies of the name and the colour function, since the parameters are gone by
    // then.
    const auto paint = [label, name, color = std::move(color), size] {
        label->setPixmap(TilloraIcons::pixmap(name, color(), size));
    };
    paint();
    followTheme(label, paint);
    label->setFixedSize(size, size);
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
        // Five sessions want 80 + 5 * 58 = 370, which fits a window 600 high, where the limit is
        // 468. Twenty want 1240, so the card stops at 468 and the list scrolls. The row count is
        // captured by value because the function is called after the constructor's locals are
        // gone.
        const int wanted = 80 + rows * kRowHeight;
        return QSize(std::min(560, window.width() - 48),
                     std::min(wanted, int(window.height() * 0.78)));
    });
    setFillWidth(true);
    // The theme's colours, read again after a switch.
    const auto accent = [] { return ThemeController::palette().primary; };
    const auto muted = [] { return OperationsThemeColors::operationsMuted(); };
    const auto text = [] { return OperationsThemeColors::operationsText(); };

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
    layout->addWidget(module_kit::divider(card()));

    m_list = new QListWidget(card());
    m_list->setObjectName(QStringLiteral("sessionPickerList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // The list paints no selection of its own, yet itemClicked still fires. The current session is
    // marked by the row widget's colour, weight and check instead.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The colours are written as HexArgb to keep their alpha; the plain name() form would drop it
    // and turn the 6 % hover tint into a solid accent.
    module_kit::themedSheet(m_list, [accent] {
        return QStringLiteral("QListWidget { background: transparent; }"
                              "QListWidget::item { border-bottom: 1px solid %1; }"
                              "QListWidget::item:hover { background: %2; }")
            .arg(OperationsThemeColors::operationsBorder().name(QColor::HexArgb),
                 withAlpha(accent(), 0.06).name(QColor::HexArgb));
    });
    // as_const keeps the loop from detaching the shared list and copying it.
    for (const QJsonObject &session : std::as_const(m_sessions)) {
        // Without a selected id no entry is marked. The test is by id alone, so sessions that
        // shared an id would all be marked.
        const bool selected = selectedId && SalesListRows::sessionId(session) == *selectedId;
        const QString note = SalesSessionTexts::noteLabel(session);
        const QString subtitle = SalesSessionTexts::pickerSubtitle(session);
        // Giving the list as parent appends the item at once and makes the list its owner. Each
        // session gets one item, with none skipped or sorted, so row n is m_sessions[n]; pick
        // depends on this.
        auto *item = new QListWidgetItem(m_list);
        // The texts stay on the item for readers and accessibility.
        item->setText(note + QLatin1Char('\n') + subtitle);
        // An item widget is fitted into its item's rectangle and does not enlarge it, so the
        // height must come from this hint.
        item->setSizeHint(QSize(0, kRowHeight));
        item->setData(Qt::UserRole, selected);

        // Created without a parent because setItemWidget below hands it to the list, which then
        // owns it.
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("sessionPickerRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(14, 6, 14, 6);
        rowLayout->setSpacing(12);
        // accent and muted are lambdas of different types, so one side is named as std::function
        // to give the ?: a common type. The note's colour below uses KitColor for the same reason.
        rowLayout->addWidget(icon(QStringLiteral("groups"),
                                  selected ? std::function<QColor()>(accent) : muted, 22, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *noteLabel = line(note, 14, selected ? 700 : 600,
                               selected ? module_kit::KitColor(accent) : text, row);
        noteLabel->setObjectName(QStringLiteral("sessionPickerNote"));
        auto *subtitleLabel = line(subtitle, 12, 400, muted, row);
        subtitleLabel->setObjectName(QStringLiteral("sessionPickerSubtitle"));
        texts->addWidget(noteLabel);
        texts->addWidget(subtitleLabel);
        rowLayout->addLayout(texts, 1);
        if (selected) {
            auto *check = icon(QStringLiteral("check_circle"), accent, 20, row);
            check->setObjectName(QStringLiteral("sessionPickerCheck"));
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
    // An index outside the list, such as the -1 that QListWidget::row gives for an unknown item,
    // leaves the dialog open and nothing picked.
    if (index < 0 || index >= m_sessions.size()) return;
    // Stored before accept, because whoever waits for the dialog reads picked() once it has
    // closed.
    m_picked = m_sessions[index];
    accept();
}

} // namespace mirvanto
