/*
 * Lays out the bar at the top of a dashboard: menu button, actions and bell on the left, the title
 * in the middle, branch selector and business chip on the right. The window's width, not the
 * header's own, selects one of three size classes, and relayout() rebuilds the row from that
 * class's metrics. Resizes reach it through an event filter on the window, or through
 * resizeEvent() when the header is itself the window. The menu button, actions, bell and title
 * live as long as the header, while the selector and chip are made anew in each rebuild.
 */
#include "shared/widgets/dashboard_header.h"

#include "platform/preferences_store.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/tillora_branch_selector.h"
#include "shared/widgets/tillora_profile_hooks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace mirvanto {

namespace {

// Deletes the layout items only. The widgets they held stay alive as children of their parents,
// which lets relayout() add the same ones again.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
}

// The centred page title: bold, the palette's primary, one line cut at its maximum width.
class HeaderTitle : public QWidget
{
public:
    HeaderTitle(QString text, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
    {
        setObjectName(QStringLiteral("dashboardHeaderTitle"));
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        followTheme(this);
    }
    void setStyle(int fontSize, int maxWidth)
    {
        m_fontSize = fontSize;
        m_maxWidth = maxWidth;
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    int fontSize() const { return m_fontSize; }
    int maxTitleWidth() const { return m_maxWidth; }
    QFont titleFont() const { return tilloraFont(m_fontSize, 700); }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(titleFont());
        // Rounded up with 2 pixels to spare, so a title that fits is not cut by a rounding
        // difference: an advance of 180.3 asks for 183. The hint never exceeds the maximum width.
        const int advance = int(std::ceil(fm.horizontalAdvance(m_text))) + 2;
        return QSize(std::min(m_maxWidth, m_text.isEmpty() ? 0 : advance),
                     int(std::ceil(fm.height())));
    }
    // A minimum width of 0 lets the layout squeeze the title, which then shortens with an
    // ellipsis.
    QSize minimumSizeHint() const override { return QSize(0, QFontMetrics(titleFont()).height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_text.isEmpty()) return;
        QPainter p(this);
        p.setFont(titleFont());
        p.setPen(TilloraKitColors::current().palette.primary);
        p.drawText(rect(), Qt::AlignCenter,
                   QFontMetrics(titleFont()).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    int m_fontSize = 20;
    int m_maxWidth = 360;
};

// The business name on the brand gradient.
class BusinessChip : public QWidget
{
public:
    BusinessChip(int maxWidth, QWidget *parent)
        : QWidget(parent)
        , m_maxWidth(maxWidth)
    {
        setObjectName(QStringLiteral("businessChip"));
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_name = QStringLiteral("Business Name");
        refresh();
        followTheme(this);
    }
    // Reads the stored name afresh and asks for a new layout, since the chip's width depends on
    // the text.
    void refresh()
    {
        m_name = DashboardHeader::loadBusinessName();
        setAccessibleName(m_name);
        updateGeometry();
        update();
    }
    QString name() const { return m_name; }
    static QFont chipFont() { return tilloraFont(16, 700); }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(chipFont());
        // The 32 is the 16 of padding on each side that paintEvent() takes off, and the 16 in the
        // height is 8 above and below. A name 120.4 wide asks for 121 + 34 = 155, unless the limit
        // is lower.
        return QSize(std::min(m_maxWidth, int(std::ceil(fm.horizontalAdvance(m_name))) + 32 + 2),
                     int(std::ceil(fm.height())) + 16);
    }
    QSize minimumSizeHint() const override { return QSize(48, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        const TilloraThemePalette palette = TilloraKitColors::current().palette;
        QPainterPath path;
        path.addRoundedRect(box, 16, 16);
        p.fillPath(path, palette.brandGradient.toLinearGradient(box));
        p.setFont(chipFont());
        p.setPen(Qt::white);
        const QRect text = rect().adjusted(16, 8, -16, -8);
        p.drawText(text, Qt::AlignCenter,
                   QFontMetrics(chipFont()).elidedText(m_name, Qt::ElideRight, text.width()));
    }

private:
    int m_maxWidth;
    QString m_name;
};

} // namespace

DashboardHeader::DashboardHeader(std::optional<QString> title, QWidget *menuButton,
                                 QList<QWidget *> actions, bool branchLocked, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_menuButton(menuButton)
    , m_actions(std::move(actions))
    , m_branchLocked(branchLocked)
{
    setObjectName(QStringLiteral("dashboardHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(0);

    m_leftArea = new QWidget(this);
    m_leftArea->setObjectName(QStringLiteral("dashboardHeaderLeft"));
    m_rightArea = new QWidget(this);
    m_rightArea->setObjectName(QStringLiteral("dashboardHeaderRight"));
    // Both areas share the free width equally, so the title stays in the middle.
    for (QWidget *area : {m_leftArea, m_rightArea}) {
        // Ignored makes the layout disregard the areas' own hints. With the same stretch in
        // relayout() they then get equal widths, whatever each one contains.
        area->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *layout = new QHBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (m_menuButton) m_menuButton->setParent(this);
    for (QWidget *action : m_actions)
        action->setParent(m_leftArea);
    // The bell is made once, and only if a factory has been set; otherwise m_bell is tested and
    // skipped in relayout().
    if (const auto &factory = TilloraProfileHooks::notificationBellFactory())
        m_bell = factory(m_leftArea);
    m_titleWidget = new HeaderTitle(m_title.value_or(QString()), this);
    followTheme(this);
    // Forced, because the row is still empty and the selector does not exist yet.
    relayout(true);
}

DashboardHeader::SizeClass DashboardHeader::sizeClassFor(int windowWidth)
{
    // The limits differ in kind: 640 is still compact, 641 to 979 is medium, and 980 is already
    // wide.
    if (windowWidth <= 640) return SizeClass::compact;
    if (windowWidth < 980) return SizeClass::medium;
    return SizeClass::wide;
}

DashboardHeader::Metrics DashboardHeader::metricsFor(SizeClass sizeClass)
{
    switch (sizeClass) {
    case SizeClass::compact:
        // The values are matched to the fields of Metrics by position, so the order here has to
        // follow the struct, and a new field needs a value in all three sets.
        return {8, 4, 150, 18, 42, 0, 4, 0, 2};
    case SizeClass::medium:
        return {12, 8, 220, 20, 150, 150, 8, 4, 4};
    case SizeClass::wide:
        break;
    }
    return {12, 8, 360, 20, 210, 200, 8, 4, 4};
}

QString DashboardHeader::loadBusinessName()
{
    const QString stored =
        PreferencesStore::getString(QStringLiteral("business_name")).value_or(QString()).trimmed();
    // A name that is missing, empty or only spaces gives the placeholder.
    return stored.isEmpty() ? QStringLiteral("Business Name") : stored;
}

int DashboardHeader::windowWidth() const
{
    const QWidget *top = window();
    return top ? top->width() : width();
}

void DashboardHeader::watchWindow()
{
    QWidget *top = window();
    // The header can be moved into another window between two shows. The filter then leaves the
    // old window and goes to the new one, so resizes of the old one no longer count.
    if (top == m_watchedWindow) return;
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    // No filter is put on the header itself; resizeEvent() covers that case.
    if (top && top != this) top->installEventFilter(this);
}

void DashboardHeader::showEvent(QShowEvent *event)
{
    // The window is settled first, as a header is often built before it is placed in one, and the
    // width read by relayout() may differ from that at construction.
    watchWindow();
    // The business name is read again whenever the header is shown.
    relayout(true);
    QWidget::showEvent(event);
}

void DashboardHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Inside another window the filter does this work, so the header's own resizes are ignored
    // there.
    if (window() == this) relayout(false);
}

bool DashboardHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) relayout(false);
    return QWidget::eventFilter(watched, event);
}

// Brings the row in line with the window's size class. Without `force` it returns early while the
// class is unchanged: going from 700 to 800 stays medium and rebuilds nothing, while going from
// 700 to 600 does. A rebuild replaces the selector and chip, so pointers to them must not be kept
// across it.
void DashboardHeader::relayout(bool force)
{
    const SizeClass next = sizeClassFor(windowWidth());
    if (!force && m_laidOut && next == m_sizeClass) return;
    m_sizeClass = next;
    m_laidOut = true;
    const Metrics m = metricsFor(next);
    const bool compact = next == SizeClass::compact;

    // All three layouts are emptied before anything is added, or the old spacings would pile up
    // with each rebuild.
    clearLayout(m_row);
    auto *left = static_cast<QHBoxLayout *>(m_leftArea->layout());
    auto *right = static_cast<QHBoxLayout *>(m_rightArea->layout());
    clearLayout(left);
    clearLayout(right);

    m_row->setContentsMargins(m.horizontalPadding, m.verticalPadding, m.horizontalPadding,
                              m.verticalPadding);
    if (m_menuButton) {
        m_row->addWidget(m_menuButton, 0, Qt::AlignVCenter);
        m_row->addSpacing(m.gap);
    }
    m_row->addWidget(m_leftArea, 1);
    m_row->addSpacing(m.gap);
    m_row->addWidget(m_titleWidget, 0, Qt::AlignVCenter);
    m_row->addSpacing(m.gap);
    m_row->addWidget(m_rightArea, 1);

    for (QWidget *action : m_actions) {
        left->addWidget(action, 0, Qt::AlignVCenter);
        if (m.actionSpace > 0) left->addSpacing(m.actionSpace);
    }
    if (!m_actions.isEmpty()) left->addSpacing(m.afterActions);
    if (m_bell) {
        left->addWidget(m_bell, 0, Qt::AlignVCenter);
        left->addSpacing(m.afterActions);
    }
    // The stretch comes last here and first on the right side, so each group keeps to its outer
    // edge and the free space lies next to the title.
    left->addStretch(1);

    // The cast relies on the constructor, which always makes this widget a HeaderTitle.
    static_cast<HeaderTitle *>(m_titleWidget)->setStyle(m.titleFontSize, m.titleMaxWidth);
    m_titleWidget->setMaximumWidth(m.titleMaxWidth);

    // The selector's compact flag and width are fixed when it is made.
    delete m_branchSelector;
    m_branchSelector =
        new TilloraBranchSelector(compact, m.branchSelectorWidth, m_branchLocked, m_rightArea);
    m_branchSelector->setObjectName(QStringLiteral("headerBranchSelector"));
    m_branchSelector->setFixedWidth(m.branchSelectorWidth);
    right->addStretch(1);
    right->addWidget(m_branchSelector, 0, Qt::AlignVCenter);
    delete m_chip;
    if (!compact) {
        right->addSpacing(m.gap);
        // The new chip reads the business name in its constructor, which is how a forced relayout
        // picks up a changed name. The compact class has no chip.
        auto *chip = new BusinessChip(m.chipMaxWidth, m_rightArea);
        chip->setMaximumWidth(m.chipMaxWidth);
        right->addWidget(chip, 0, Qt::AlignVCenter);
        m_chip = chip;
        chip->show();
    }
    // A rebuild can happen while the header is on screen, so new widgets are shown explicitly and
    // do not depend on the parent being shown later.
    m_branchSelector->show();
    update();
}

void DashboardHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, width(), 0);
    background.setColorAt(0.0, QColor::fromRgba(0x11000000));
    background.setColorAt(0.5, QColor::fromRgba(0x22000000));
    background.setColorAt(1.0, QColor::fromRgba(0x11000000));
    p.fillRect(rect(), background);
    // The chip's shadow is painted by the header because a child widget cannot paint outside its
    // own rectangle. The chip sits inside the right area, so its position is mapped to the
    // header's coordinates first.
    if (m_chip && m_chip->isVisible()) {
        const QRect chip(m_chip->mapTo(this, QPoint(0, 0)), m_chip->size());
        paintBoxShadow(p, chip, 16, withAlpha(TilloraKitColors::current().palette.primary, 0.25),
                       QPointF(0, 4), 8);
    }
}

} // namespace mirvanto
