/*
 * Keeps scroll areas in step with content whose size changes. One helper restores a scroll
 * position while the range is still moving, another sets the least height of a band that scrolls
 * sideways, and the area class passes its content's height on to the layout around it. They react
 * to Qt's signals and events instead of measuring once.
 */
#include "shared/ui/tillora_fit_scroll_area.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace mirvanto {

void keepScrollPlace(QScrollBar *bar, int place)
{
    if (!bar || place <= 0) return;
    bar->setValue(place);
    // The range shrinks and grows again while the new content is laid out: the place is set
    // again on each change for a short while, and no more once the user scrolls.
    auto links = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    // The pair is shared because this handler has to exist before the second connection can be
    // made with it; it reads both connections only when it runs.
    const auto drop = [links] {
        QObject::disconnect(links->first);
        QObject::disconnect(links->second);
    };
    // The bar clamps to its range: a place of 400 becomes 250 while the maximum is 250, and this
    // sets 400 again once the maximum has grown past it.
    links->first = QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                                    [bar, place] { bar->setValue(place); });
    // actionTriggered comes from the user's scrolling and not from setValue(), so restoring the
    // place doesn't end itself.
    links->second = QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, drop);
    QTimer::singleShot(500, bar, drop);
}

namespace {

// A child of the band, so it is deleted with it. It watches the band and the content, since a
// change in either can decide whether the scroll bar is needed.
class SidewaysBandFit : public QObject
{
public:
    explicit SidewaysBandFit(QScrollArea *band)
        : QObject(band)
        , m_band(band)
    {
        band->installEventFilter(this);
        // The content is watched only if the band already holds it, so set the band's widget
        // before calling fitSidewaysBand().
        if (band->widget()) band->widget()->installEventFilter(this);
        connect(band->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fit(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) fit();
        return false;
    }

private:
    void fit()
    {
        QWidget *content = m_band->widget();
        if (!content) return;
        const QScrollBar *bar = m_band->horizontalScrollBar();
        // Room for the bar is added when the content can't get narrow enough or the bar already
        // has a range. Content 200 high with a 12 px bar and a 1 px frame gives 214, or 202
        // without the bar.
        const bool sideways =
            content->minimumSizeHint().width() > m_band->viewport()->width() || bar->maximum() > 0;
        const int height = content->sizeHint().height() +
                           (sideways ? bar->sizeHint().height() : 0) + 2 * m_band->frameWidth();
        if (m_band->minimumHeight() != height) m_band->setMinimumHeight(height);
    }

    QScrollArea *m_band;
};

} // namespace

void fitSidewaysBand(QScrollArea *band)
{
    if (band) new SidewaysBandFit(band);
}

TilloraFitScrollArea::TilloraFitScrollArea(QWidget *content, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    setWidget(content);
    // setWidget() turns the content's background on; the card shows through instead.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TilloraFitScrollArea::setFitHeight(bool fit)
{
    m_fit = fit;
    updateGeometry();
}

void TilloraFitScrollArea::setCountLeastHeight(bool count)
{
    m_countLeast = count;
    updateGeometry();
}

int TilloraFitScrollArea::heightForWidth(int width) const
{
    // Zero means no wish for height, which also makes sizeHint() report none while fitting is off.
    if (!m_fit || !widget()) return 0;
    int height = widget()->sizeHint().height();
    if (widget()->hasHeightForWidth())
        height = widget()->heightForWidth(width);
    else if (widget()->layout() && widget()->layout()->hasHeightForWidth())
        height = widget()->layout()->totalHeightForWidth(width);
    // With counting on, a measured height of 180 and a content minimum of 240 give 240; with it
    // off, 180.
    return m_countLeast ? std::max(height, widget()->minimumHeight()) : height;
}

QSize TilloraFitScrollArea::sizeHint() const
{
    if (!widget()) return QSize(0, 0);
    const QSize hint = widget()->sizeHint();
    return QSize(hint.width(), m_fit ? heightForWidth(hint.width()) : 0);
}

QSize TilloraFitScrollArea::minimumSizeHint() const
{
    return QSize(40, 40);
}

bool TilloraFitScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // The content asks for a new layout when what it holds changes; the layout around the area
    // still holds the old measurements of the area until it is told.
    if (m_fit && watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    // QScrollArea filters its content's events too, to keep its scroll bars right, so the event
    // must still reach the base class.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace mirvanto
