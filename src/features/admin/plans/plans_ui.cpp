/*
 * Builds the pieces the plans screens share: percent text and a share bar, a clickable frame, a
 * painted progress ring, a box that swaps its content by width, and two dialogs that are awaited
 * for an answer. The pieces share no state beyond the theme colours they read. The percent text
 * and the ring both round through percentOf, so a fraction in 0..1 reads alike in both. The ring
 * paints from members fixed at construction, while the responsive box calls its build function
 * again from its resize events. The dialogs are coroutines that build their widgets first and then
 * suspend until the dialog ends.
 */
#include "features/admin/plans/plans_ui.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/document_editor/document_spinner.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsBlurEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace mirvanto::plans_ui {

bool darkAppearance()
{
    return TilloraKitColors::current().dark;
}

// The result isn't held to 0..100: 1.2 gives 120.
int percentOf(double fraction)
{
    // Converting NaN or an infinity to int is undefined, so both read as 0; a share of an empty
    // total (0.0 / 0.0) then shows 0.
    if (!std::isfinite(fraction)) return 0;
    return int(std::round(fraction * 100.0));
}

QString percentText(double fraction)
{
    return QString::number(percentOf(fraction)) + QLatin1Char('%');
}

// Splits the bar by layout stretch instead of painting it. The two parts get factors in
// thousandths that add up to 1000: a fraction of 0.256 gives 256 and 744, and the layout keeps
// that ratio as the width changes.
QFrame *shareBar(double fraction, const module_kit::KitColor &color, int height, QWidget *parent)
{
    auto *track = new QFrame(parent);
    track->setFixedHeight(height);
    auto *bar = new QHBoxLayout(track);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    const int share = int(std::round(std::clamp(fraction, 0.0, 1.0) * 1000));
    auto *fill = new QFrame(track);
    // Both sheet functions capture by value, so they don't depend on this call's arguments staying
    // alive.
    themedSheet(fill, [color, height] {
        return QStringLiteral("background: %1; border-radius: %2px;")
            .arg(color.resolve(&primary).name())
            .arg(height / 2);
    });
    auto *rest = new QFrame(track);
    themedSheet(rest, [height] {
        return QStringLiteral("background: %1; border-radius: %2px;")
            .arg(border().name())
            .arg(height / 2);
    });
    bar->addWidget(fill, share);
    bar->addWidget(rest, 1000 - share);
    // A hidden widget takes no room in a box layout, so an empty bar shows the track alone and a
    // full one the fill alone. The test is on the rounded share: 0.0004 gives 0 and hides the fill
    // too.
    if (share == 0) fill->hide();
    if (share == 1000) rest->hide();
    return track;
}

void snack(QWidget *context, const QString &text, bool error)
{
    showTilloraSnackBar(context, tilloraSnackBar(text, error));
}

ClickableFrame::ClickableFrame(std::function<void()> onClick, QWidget *parent)
    : QFrame(parent)
    , m_onClick(std::move(onClick))
{
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets Tab reach the frame as well as a click; without focus keyPressEvent would
    // get no keys.
    setFocusPolicy(Qt::StrongFocus);
}

void ClickableFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // The click counts on release and inside the frame, so dragging off before letting go cancels
    // it. Other buttons, and a frame without an action, go to the base class.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onClick) {
        // The action may delete this frame, for instance by rebuilding the list it stands in, and
        // m_onClick goes with it. The local copy keeps the function alive while it runs, and the
        // return right after touches no member.
        const auto action = m_onClick;
        action();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void ClickableFrame::keyPressEvent(QKeyEvent *event)
{
    // Return and Space do what a click does, with a local copy for the same reason. Other keys go
    // to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && m_onClick) {
        const auto action = m_onClick;
        action();
        return;
    }
    QFrame::keyPressEvent(event);
}

// A fraction that isn't finite counts as 0 and the rest is held in 0..1, so paintEvent needs no
// range checks. The finite test has to come first because std::clamp hands NaN back unchanged.
ProgressRing::ProgressRing(double fraction, const QColor &color, int side, Look look,
                           QWidget *parent)
    : QWidget(parent)
    , m_fraction(std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0))
    , m_color(color)
    , m_look(look)
{
    // The raised ring's shadows reach past its square.
    const int room = look == Look::Raised ? 12 : 0;
    // The extra 12 px lie at the right and bottom: paintEvent takes them off again and draws the
    // ring in the top left square. A raised ring of side 100 is a 112 px widget. The 12 here and
    // the 12 in paintEvent must change together.
    setFixedSize(side + room, side + room);
    setAttribute(Qt::WA_TranslucentBackground);
}

namespace {

// A stroke drawn into its own layer, blurred and laid down moved by `offset`.
void blurredStroke(QPainter &painter, const QSize &size, qreal dpr, QPointF offset, qreal sigma,
                   const std::function<void(QPainter &)> &draw)
{
    // The layer is in device pixels, while its pixel ratio lets draw work in the widget's own
    // coordinates. The premultiplied format matters to the blur: its channels can be averaged
    // separately without a dark fringe at the transparent edge.
    QImage layer(size * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    // A new QImage has undefined pixels, so it is cleared before drawing.
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer's pixels are read.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    // A box blur of the layer in three passes comes close to a gaussian of this sigma.
    const int radius = std::max(1, int(std::round(sigma * dpr)));
    // The radius is in device pixels: sigma 6 at a ratio of 2 gives 12, a window of 25 pixels. A
    // pass reads blurred and writes next by way of tmp, so nothing is averaged from values already
    // replaced.
    QImage blurred = layer;
    for (int pass = 0; pass < 3; ++pass) {
        QImage next(blurred.size(), blurred.format());
        next.setDevicePixelRatio(dpr);
        const int w = blurred.width();
        const int h = blurred.height();
        // Horizontal then vertical running sums.
        QImage tmp(blurred.size(), blurred.format());
        for (int y = 0; y < h; ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(blurred.constScanLine(y));
            QRgb *dst = reinterpret_cast<QRgb *>(tmp.scanLine(y));
            int sum[4] = {0, 0, 0, 0};
            // Sums the window around x = 0, reading places outside the row as its edge pixel. The
            // sums are alpha, red, green and blue, in that order.
            for (int x = -radius; x <= radius; ++x) {
                const QRgb c = src[std::clamp(x, 0, w - 1)];
                sum[0] += qAlpha(c), sum[1] += qRed(c), sum[2] += qGreen(c), sum[3] += qBlue(c);
            }
            const int n = 2 * radius + 1;
            // One step to the right drops the window's leftmost pixel and adds the next one, so
            // the work per pixel doesn't grow with the radius. With radius 2, going from x = 5 to
            // 6 drops pixel 3 and adds pixel 8.
            for (int x = 0; x < w; ++x) {
                dst[x] = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
                const QRgb out = src[std::clamp(x - radius, 0, w - 1)];
                const QRgb in = src[std::clamp(x + radius + 1, 0, w - 1)];
                sum[0] += qAlpha(in) - qAlpha(out);
                sum[1] += qRed(in) - qRed(out);
                sum[2] += qGreen(in) - qGreen(out);
                sum[3] += qBlue(in) - qBlue(out);
            }
        }
        // The same running sum down the columns, reading the horizontal result in tmp and writing
        // next.
        for (int x = 0; x < w; ++x) {
            int sum[4] = {0, 0, 0, 0};
            auto at = [&](int y) {
                return reinterpret_cast<const QRgb *>(
                    tmp.constScanLine(std::clamp(y, 0, h - 1)))[x];
            };
            for (int y = -radius; y <= radius; ++y) {
                const QRgb c = at(y);
                sum[0] += qAlpha(c), sum[1] += qRed(c), sum[2] += qGreen(c), sum[3] += qBlue(c);
            }
            const int n = 2 * radius + 1;
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb *>(next.scanLine(y))[x] =
                    qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
                const QRgb out = at(y - radius);
                const QRgb in = at(y + radius + 1);
                sum[0] += qAlpha(in) - qAlpha(out);
                sum[1] += qRed(in) - qRed(out);
                sum[2] += qGreen(in) - qGreen(out);
                sum[3] += qBlue(in) - qBlue(out);
            }
        }
        blurred = next;
    }
    painter.drawImage(offset, blurred);
}

QColor mixedTowardBlack(const QColor &c, double t)
{
    return QColor::fromRgbF(float(c.redF() * (1 - t)), float(c.greenF() * (1 - t)),
                            float(c.blueF() * (1 - t)), c.alphaF());
}

} // namespace

// Paints from back to front, since later steps cover earlier ones; the flat form returns early and
// the rest is the raised form.
void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height()) - (m_look == Look::Raised ? 12 : 0);
    const QRectF area(0, 0, side, side);
    const QPointF c = area.center();
    // The text is rounded to a whole percent but the arc isn't: 0.996 reads 100% with a span of
    // 5737 out of 5760.
    const int percent = percentOf(m_fraction);
    const qreal dpr = devicePixelRatioF();

    if (m_look == Look::Flat) {
        // At side 40 the stroke is 4.4 px and the radius 20 - 2.2 - 1 = 16.8, which leaves the
        // outer edge 1 px inside the square. Below a side of about 27 the 3 px floor takes over.
        const qreal w = std::max(3.0, side * 0.11);
        const qreal r = side / 2.0 - w / 2.0 - 1;
        const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
        p.setPen(QPen(border(), w, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(circle);
        if (m_fraction > 0) {
            p.setPen(QPen(m_color, w, Qt::SolidLine, Qt::RoundCap));
            // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. So
            // 90 * 16 is twelve o'clock and the negative span turns clockwise: 0.25 gives -1440.
            p.drawArc(circle, 90 * 16, -int(std::round(m_fraction * 360 * 16)));
        }
        p.setPen(m_color);
        p.setFont(tilloraFont(std::max(9.0, side * 0.24), 700));
        p.drawText(area, Qt::AlignCenter, QString::number(percent) + QLatin1Char('%'));
        return;
    }

    // The donut: stroke w, radius r, its outer edge 3 px inside the area.
    const qreal w = 0.23 * side;
    // At side 100 the stroke is 23 and the radius 35.5, so the ring reaches from 24 to 47 px off
    // the centre. The disc drawn later has radius 32 and covers the inner part, leaving a visible
    // band of 15 px.
    const qreal r = side / 2.0 - w / 2.0 - 3;
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    const int sweep = -int(std::round(m_fraction * 360 * 16));
    const QColor shadow = withAlpha(text(), 0.12);
    blurredStroke(p, size(), dpr, QPointF(4, 7), 6, [&](QPainter &q) {
        q.setPen(QPen(shadow, w, Qt::SolidLine, Qt::FlatCap));
        q.drawEllipse(circle);
    });
    p.setPen(QPen(border(), w, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(circle);
    // A fraction under 1/11520 rounds to a sweep of 0 and leaves the track bare.
    if (sweep != 0) {
        blurredStroke(p, size(), dpr, QPointF(3, 5), 4, [&](QPainter &q) {
            q.setPen(QPen(withAlpha(m_color, 0.30), w, Qt::SolidLine, Qt::RoundCap));
            q.drawArc(circle, 90 * 16, sweep);
        });
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0.0, withAlpha(m_color, 0.84));
        gradient.setColorAt(0.56, m_color);
        gradient.setColorAt(1.0, mixedTowardBlack(m_color, 0.10));
        p.setPen(QPen(QBrush(gradient), w, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(circle, 90 * 16, sweep);
        const qreal gr = r - 0.14 * w;
        const QRectF gloss(c.x() - gr, c.y() - gr, 2 * gr, 2 * gr);
        // The gloss follows the arc up to 93.6 degrees: 0.2 gives 72, and from 0.26 on it stays at
        // 93.6. It starts 0.08 radians, about 4.6 degrees, clockwise of twelve.
        const double glossSweep = std::min(m_fraction * 2 * M_PI, 0.52 * M_PI) - 0.0;
        p.setPen(QPen(withAlpha(Qt::white, 0.16), 0.34 * w, Qt::SolidLine, Qt::RoundCap));
        const double startDeg = 90.0 - 0.08 * 180.0 / M_PI;
        p.drawArc(gloss, int(std::round(startDeg * 16)),
                  -int(std::round(glossSweep * 180.0 / M_PI * 16)));
    }
    // The raised disc with its two shadows, and the highlight.
    const qreal disc = 0.64 * side;
    const QRectF discRect(c.x() - disc / 2, c.y() - disc / 2, disc, disc);
    // The text-coloured shadow falls to the lower right and the surface-coloured one to the upper
    // left. Both come before the disc, which covers their middle.
    paintBoxShadow(p, discRect, disc / 2, withAlpha(text(), 0.20), QPointF(4, 7), 10);
    paintBoxShadow(p, discRect, disc / 2, withAlpha(surface(), 0.90), QPointF(-3, -4), 10);
    p.setPen(Qt::NoPen);
    p.setBrush(surface());
    p.drawEllipse(discRect);
    const qreal hl = 0.16 * side;
    p.setBrush(withAlpha(Qt::white, 0.38));
    p.drawEllipse(QRectF(area.left() + 0.2 * side, area.top() + 0.1 * side, hl, hl));
    // The value and "Progress".
    const double valueSize = side > 128 ? 25 : side >= 96 ? 23 : 15.5;
    const QFont valueFont = tilloraFont(valueSize, 700);
    const QFont captionFont = tilloraFont(10.5, 400);
    const QFontMetricsF vm(valueFont);
    const QFontMetricsF cm(captionFont);
    // The two lines and the 4 px between them are centred as one block on the ring's centre.
    const qreal total = vm.height() + 4 + cm.height();
    const qreal top = c.y() - total / 2;
    p.setFont(valueFont);
    p.setPen(m_color);
    p.drawText(QRectF(area.left(), top, side, vm.height()), Qt::AlignCenter,
               QString::number(percent) + QLatin1Char('%'));
    p.setFont(captionFont);
    p.setPen(muted());
    p.drawText(QRectF(area.left(), top + vm.height() + 4, side, cm.height()), Qt::AlignCenter,
               QStringLiteral("Progress"));
}

ResponsiveBox::ResponsiveBox(int breakpoint, Build build, QWidget *parent)
    : QWidget(parent)
    , m_breakpoint(breakpoint)
    , m_build(std::move(build))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The box hasn't been laid out yet, so the first form is guessed from the parent's width, or
    // from 0 without a parent. A later resizeEvent corrects a wrong guess.
    m_wide = (parent ? parent->width() : 0) >= breakpoint;
    rebuild();
}

void ResponsiveBox::rebuild()
{
    if (m_content) {
        // The old content leaves the layout and the screen at once but is deleted by the event
        // loop. Until then it is still a child, so a search by object name can find both the old
        // and the new widget.
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = m_build(m_wide, this);
    layout()->addWidget(m_content);
    // A child added to a visible widget stays hidden until shown; before the box's first show,
    // that show brings the content along.
    if (isVisible()) m_content->show();
    layout()->activate();
}

void ResponsiveBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Once shown, the box grows back into its wide form only a scroll bar's width past the
    // breakpoint. A form whose height brings up (or takes away) the enclosing scroll bar moves
    // the box's width across the breakpoint by that much, and would otherwise flip the box
    // between its forms without end.
    const int width = event->size().width();
    // With a breakpoint of 700 and a 16 px scroll bar the band is 20: a settled box turns narrow
    // at 699 and wide again at 720.
    const int band =
        m_settled ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 4 : 0;
    const bool wide = m_wide ? width >= m_breakpoint : width >= m_breakpoint + band;
    // Set after the band is worked out, so the first resize while visible is still judged by the
    // bare breakpoint.
    if (isVisible()) m_settled = true;
    if (wide == m_wide) return;
    // Changed before rebuild, which passes it to the build function.
    m_wide = wide;
    rebuild();
}

QWidget *spinner(int side, QWidget *parent)
{
    // The stroke is a ninth of the side but at least 2 px: side 36 gives 4, side 12 gives 2.
    auto *turning = new DocumentSpinner(side, side, std::max(2.0, side / 9.0), &primary, parent);
    turning->setObjectName(QStringLiteral("plansSpinner"));
    return turning;
}

QCoro::Task<bool> confirmDanger(QWidget *context, QString title, QString message,
                                QString confirmLabel)
{
    auto *dialog = new TilloraDialogShell(context);
    dialog->setObjectName(QStringLiteral("plansConfirmDialog"));
    auto *column = new QVBoxLayout(dialog->card());
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(10);
    column->addWidget(label(title, 17, 700, {}, dialog->card()));
    auto *text = label(message, 13.5, 400, muted, dialog->card());
    text->setObjectName(QStringLiteral("plansConfirmText"));
    text->setWordWrap(true);
    // A wrapping label can shrink to a very narrow column, so it gets a least width.
    text->setMinimumWidth(300);
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog->card());
    cancel->setObjectName(QStringLiteral("plansConfirmCancel"));
    cancel->setFlat(true);
    themedSheet(cancel, [] {
        return QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 14px; }")
            .arg(primary().name());
    });
    auto *ok = new QPushButton(confirmLabel, dialog->card());
    ok->setObjectName(QStringLiteral("plansConfirmOk"));
    themedSheet(ok, [] {
        return QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                              "border-radius: 10px; padding: 8px 18px; font-weight: 600; }")
            .arg(theme_role::danger().name());
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int result = co_await std::move(asking);
    // Whatever way the dialog ends, a result other than Accepted counts as no. Neither the dialog
    // nor context is touched after the wait.
    co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last,
                                           QString title)
{
    auto *dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("plansDatePicker"));
    dialog->setWindowTitle(title.isEmpty() ? QStringLiteral("Select date") : title);
    auto *layout = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("plansDatePickerCalendar"));
    calendar->setDateRange(first, last);
    // std::clamp needs first not to be after last, so callers must pass the range in order.
    calendar->setSelectedDate(std::clamp(initial, first, last));
    calendar->setGridVisible(false);
    layout->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("plansDatePickerOk"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setObjectName(QStringLiteral("plansDatePickerCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Activating a day, by double click or Enter, accepts the dialog without the OK button.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // The day is read back through the calendar's object name, so this string and the one set
    // above must stay the same.
    auto picking = awaitDialogResult(dialog, [](QDialog *d) {
        return d->findChild<QCalendarWidget *>(QStringLiteral("plansDatePickerCalendar"))
            ->selectedDate();
    });
    co_return co_await std::move(picking);
}

} // namespace mirvanto::plans_ui
