#pragma once

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "shared/ui/tillora_module_kit.h"

namespace mirvanto {

// Small building blocks of the plans screens: colours, labels and boxes in the module's look,
// the percent text, the snack bar, a clickable card, the painted progress ring and the date
// picker dialog.
namespace plans_ui {

using module_kit::border;
using module_kit::box;
using module_kit::elide;
using module_kit::glyph;
using module_kit::label;
using module_kit::muted;
using module_kit::primary;
using module_kit::styleBox;
using module_kit::surface;
using module_kit::tableHeader;
using module_kit::text;
using module_kit::themedSheet;
using module_kit::withAlpha;
bool darkAppearance();

// The nearest whole percent of a fraction, halves away from zero: 1/8 gives 13.
int percentOf(double fraction);
// percentOf followed by "%".
QString percentText(double fraction);

// A bar `height` px tall, `color` (the accent when none) over `fraction` of its width (held in
// 0..1) and the border colour over the rest, both parts with rounded ends.
QFrame *shareBar(double fraction, const module_kit::KitColor &color, int height,
                 QWidget *parent = nullptr);

// Shows the snack bar at the bottom of `context`'s window.
void snack(QWidget *context, const QString &text, bool error = true);

// A frame that runs an action when it is clicked.
class ClickableFrame : public QFrame
{
public:
    explicit ClickableFrame(std::function<void()> onClick, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onClick;
};

// A ring that shows a fraction: a track and an arc from twelve o'clock, clockwise, with the
// percent in the middle. The plan card's form is raised (shadows, a raised disc, a highlight and
// a gradient arc); the flat form is a plain ring.
class ProgressRing : public QWidget
{
public:
    enum class Look { Raised, Flat };
    ProgressRing(double fraction, const QColor &color, int side, Look look,
                 QWidget *parent = nullptr);
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction;
    QColor m_color;
    Look m_look;
};

// A box whose content is built for its own width: again whenever that width crosses
// `breakpoint` (the content then gets `wide` true from the breakpoint on).
class ResponsiveBox : public QWidget
{
public:
    using Build = std::function<QWidget *(bool wide, QWidget *parent)>;
    ResponsiveBox(int breakpoint, Build build, QWidget *parent = nullptr);
    bool isWide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    int m_breakpoint;
    Build m_build;
    bool m_wide = false;
    bool m_settled = false;
    QWidget *m_content = nullptr;
};

// The kit's turning circle in the accent colour, `side` px square, named "plansSpinner".
QWidget *spinner(int side, QWidget *parent = nullptr);

// Asks a question with "Cancel" and a red confirm button; true only for the confirm button.
// Dialog "plansConfirmDialog", buttons "plansConfirmCancel" and "plansConfirmOk".
QCoro::Task<bool> confirmDanger(QWidget *context, QString title, QString message,
                                QString confirmLabel);

// The standard date picker: a month calendar between `first` and `last` opened on `initial`.
// The picked day, or none when it was cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last,
                                           QString title = {});

} // namespace plans_ui

} // namespace mirvanto
