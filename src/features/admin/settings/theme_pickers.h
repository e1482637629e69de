#pragma once

#include "core/theme/tillora_theme_palette.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QAbstractButton>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// A round swatch of one palette's brand gradient; a check when selected.
class ThemeSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    ThemeSwatch(TilloraThemeName theme, bool selected, QWidget *parent = nullptr);
    TilloraThemeName theme() const { return m_theme; }
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TilloraThemeName m_theme;
    bool m_selected;
};

// The twelve swatches in order and the current palette's label; a tap calls `onPick`.
QWidget *makeThemePicker(TilloraThemeName current, std::function<void(TilloraThemeName)> onPick,
                         const QString &namePrefix, QWidget *parent);

// A miniature workspace (or document) in a palette and an appearance mode.
class ThemePreview : public QWidget
{
    Q_OBJECT
public:
    ThemePreview(TilloraThemeName theme, TilloraAppearanceMode mode, bool document,
                 QWidget *parent = nullptr);
    QSize sizeHint() const override
    {
        return QSize(m_document ? 240 : 360, m_document ? 110 : 132);
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TilloraThemeName m_theme;
    TilloraAppearanceMode m_mode;
    bool m_document;
};

// "Choose <document> Color": the twelve palettes as tiles; "Apply" gives the selected one,
// "Cancel" none. Object names: "documentThemeDialog", "documentThemeApply",
// "documentThemeCancel", tiles "documentThemeTile_<storage key>".
class DocumentThemeDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    DocumentThemeDialog(QWidget *context, const QString &document, TilloraThemeName current);
    TilloraThemeName selected() const { return m_selected; }
    void select(TilloraThemeName theme);

private:
    void refresh();
    TilloraThemeName m_selected;
    QWidget *m_tiles = nullptr;
    QWidget *m_sample = nullptr;
};

QCoro::Task<std::optional<TilloraThemeName>>
showDocumentThemeDialog(QWidget *context, QString document, TilloraThemeName current);

} // namespace mirvanto
