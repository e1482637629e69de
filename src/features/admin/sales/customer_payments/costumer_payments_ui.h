#pragma once

#include "core/theme/operations_theme_colors.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <QCoroTask>

#include <functional>

namespace mirvanto::costumer_payments_ui {

// The customer payments' own colours, the same in light and dark: a draft, an approved payment
// or money received, a balance owed or a failure, a warning; the page's title.
inline QColor draftOrange()
{
    return QColor::fromRgba(0xFFF57C00);
}
inline QColor approvedGreen()
{
    return QColor::fromRgba(0xFF388E3C);
}
inline QColor balanceRed()
{
    return QColor::fromRgba(0xFFD32F2F);
}
inline QColor warningOrange()
{
    return QColor::fromRgba(0xFFEF6C00);
}

inline QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

using module_kit::label;

inline QLabel *muted(const QString &text, QWidget *parent, int px = 12)
{
    return label(text, px, 400, module_kit::muted, parent);
}

// A one-line label whose text ends with "..." when it does not fit; text() keeps the whole
// text.
class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString &text, QWidget *parent)
        : QLabel(text, parent)
    {
        setToolTip(text);
    }
    QSize minimumSizeHint() const override
    {
        return QSize(qMin(24, QLabel::sizeHint().width()), QLabel::minimumSizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        p.drawText(area, int(alignment()) | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// The text colour is `color`, the theme's text colour by default; a role is read again on a
// theme change.
inline ElidedLabel *elided(const QString &text, QWidget *parent, int px = 13, int weight = 400,
                           const module_kit::KitColor &color = {})
{
    auto *l = new ElidedLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    l->setTextFormat(Qt::PlainText);
    const auto paint = [l, color] {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, color.resolve(module_kit::text));
        l->setPalette(pal);
    };
    paint();
    if (color.followsTheme()) followTheme(l, paint);
    return l;
}

// Runs a task to its end without the caller waiting.
template <typename T> void detach(QCoro::Task<T> task)
{
    [](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task));
}

inline QWidget *twoLines(QWidget *top, QWidget *bottom, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    top->setParent(box);
    column->addWidget(top);
    if (bottom) {
        bottom->setParent(box);
        column->addWidget(bottom);
    }
    return box;
}

} // namespace mirvanto::costumer_payments_ui
