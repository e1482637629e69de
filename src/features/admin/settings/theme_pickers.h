#pragma once

#include "core/theme/tillora_theme_palette.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// A round swatch of one palette's brand gradient; a check when selected. A change of selection
// moves the ring (1 px divider to 2 px on-surface) and the check over 160 ms.
class ThemeSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSelectionMs = 160;

    ThemeSwatch(TilloraThemeName theme, bool selected, QWidget *parent = nullptr);
    TilloraThemeName theme() const { return m_theme; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(40, 40); }
    // Shows the selection coming from `wasSelected`: the ring and check move to the swatch's
    // own state over kSelectionMs.
    void animateFrom(bool wasSelected);
    // 0 unselected .. 1 selected, as drawn now.
    qreal selection() const { return m_selection; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Only the circle takes a press, not the corners around it.
    bool hitButton(const QPoint &pos) const override;

private:
    TilloraThemeName m_theme;
    bool m_selected;
    qreal m_selection;
    QVariantAnimation m_animation;
};

// The twelve swatches in order and the current palette's label; a tap calls `onPick`. A picker
// built again under the same prefix while the one before it is still there (a page redrawn after
// a pick) moves the selection from the theme that one showed.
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
    // The icon of the workspace mode drawn in the header's halo: sun, moon or eye.
    static QString modeIconName(TilloraAppearanceMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TilloraThemeName m_theme;
    TilloraAppearanceMode m_mode;
    bool m_document;
};

// A miniature document card drawn in one palette: full ("INVOICE" and the title under it) or
// compact ("INV", no title), at a fixed aspect ratio and at most 340 (compact 170) wide.
class InvoiceThemeSample : public QWidget
{
    Q_OBJECT
public:
    InvoiceThemeSample(TilloraThemeName theme, QString title, bool compact,
                       QWidget *parent = nullptr);
    TilloraThemeName theme() const { return m_theme; }
    bool isCompact() const { return m_compact; }
    // The heading the card shows: "INV" when compact, else "INVOICE".
    QString heading() const;
    // The line under the heading; empty when compact.
    QString titleLine() const;
    int maximumSampleWidth() const { return m_compact ? 170 : 340; }
    double aspectRatio() const { return m_compact ? 2.45 : 2.18; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Keeps the card's aspect at the width it got: layouts that do not ask heightForWidth
    // still leave it the height it needs.
    void resizeEvent(QResizeEvent *event) override;

private:
    TilloraThemeName m_theme;
    QString m_title;
    bool m_compact;
};

// One palette to choose in the document colour dialog: its compact sample, its label and, when
// selected, a check in the palette's colour; 170 wide.
class ThemeChoiceTile : public QAbstractButton
{
    Q_OBJECT
public:
    ThemeChoiceTile(TilloraThemeName theme, bool selected, QWidget *parent = nullptr);
    TilloraThemeName theme() const { return m_theme; }
    bool isSelected() const { return m_selected; }
    InvoiceThemeSample *sample() const { return m_sample; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TilloraThemeName m_theme;
    bool m_selected;
    InvoiceThemeSample *m_sample = nullptr;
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
    // A choice changes the dialog's look by a cross-fade this long.
    static constexpr int kTileFadeMs = 200;
    bool isFading() const { return m_fade != nullptr; }
    void select(TilloraThemeName theme);

private:
    void refresh();
    QString m_document;
    TilloraThemeName m_selected;
    QWidget *m_tiles = nullptr;
    QWidget *m_sample = nullptr;
    QPointer<QWidget> m_fade;
    QWidget *m_label = nullptr;
};

QCoro::Task<std::optional<TilloraThemeName>>
showDocumentThemeDialog(QWidget *context, QString document, TilloraThemeName current);

} // namespace mirvanto
