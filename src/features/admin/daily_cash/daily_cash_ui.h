#pragma once

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_module_kit.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>

namespace mirvanto::daily_cash_ui {

// The daily cash screens' own colours: the accent of a title and a currency pill, the same in
// light and dark; the frame of a preset not chosen, a light grey in light and the theme's border
// in dark, where that grey glares on the card.
inline QColor accentBlue()
{
    return QColor::fromRgba(0xFF3B73D5);
}
inline QColor chipBorderIn(const TilloraTheme &theme)
{
    return theme.isDark() ? OperationsThemeColors::operationsBorder(theme)
                          : QColor::fromRgba(0xFFD1D5DB);
}
inline QColor chipBorder()
{
    return chipBorderIn(ThemeController::theme());
}

// A colour as a style-sheet value.
inline QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

using module_kit::label;

// A dialog card of the daily cash screens: a title over a column the caller fills.
class TitledCard : public TilloraDialogShell
{
public:
    TitledCard(QWidget *context, const QString &name, const QString &title, int width)
        : TilloraDialogShell(context)
    {
        setObjectName(name);
        setMaximumCardSize([width](const QSize &w) {
            return QSize(qMin(width, w.width() - 32), w.height() - 48);
        });
        m_column = new QVBoxLayout(card());
        m_column->setContentsMargins(20, 18, 20, 16);
        m_column->setSpacing(10);
        QLabel *heading = label(title, 16, 600, {}, card());
        heading->setWordWrap(true);
        m_column->addWidget(heading);
    }
    QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column = nullptr;
};

} // namespace mirvanto::daily_cash_ui
