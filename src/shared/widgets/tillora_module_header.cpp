/*
 * Shows a module page's title bar in one of two forms and rebuilds it from the stored fields when
 * the form changes. The constructor and setDesktop() both end in build(), which pulls the caller's
 * widgets out of the old content, deletes that content and makes either a dashboard header or a
 * narrow band. The band has no layout: placeNarrow() positions its title, menu button and actions
 * row by hand, and runs after a narrow build, when the header or band is resized, and when a child
 * asks for another size. Parts are held by QPointer, because a rebuild destroys the buttons and
 * containers made here.
 */
#include "shared/widgets/tillora_module_header.h"

#include "core/theme/app_text_styles.h"
#include "shared/ui/tillora_drop_shadow_effect.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/dashboard_header.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Both the band's fixed height and the height placeNarrow() centres in, so the two must stay
// equal. A 38 px menu button lands at y = (64 - 38) / 2 = 13.
constexpr int kBandHeight = 64;

// The narrow title: title and subtitle centred, painted with the brand gradient laid over the
// block's own bounds.
class GradientTitle : public QWidget
{
public:
    // A subtitle of nothing but spaces is stored as empty, so the title is centred alone instead
    // of above a blank line. Any other subtitle keeps its spaces.
    GradientTitle(QString title, QString subtitle, QWidget *parent)
        : QWidget(parent)
        , m_title(std::move(title))
        , m_subtitle(subtitle.trimmed().isEmpty() ? QString() : std::move(subtitle))
    {
        setObjectName(QStringLiteral("moduleHeaderTitle"));
        setAccessibleName(m_title);
        followTheme(this);
    }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    static QFont titleFont() { return AppTextStyles::title().withSize(22).withWeight(700).font(); }
    static QFont subtitleFont() { return AppTextStyles::caption().withWeight(500).font(); }
    int blockHeight() const
    {
        int h = QFontMetrics(titleFont()).height();
        if (!m_subtitle.isEmpty()) h += QFontMetrics(subtitleFont()).height();
        return h;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetrics tfm(titleFont());
        const QFontMetrics sfm(subtitleFont());
        const QString title = tfm.elidedText(m_title, Qt::ElideRight, width());
        const QString subtitle = sfm.elidedText(m_subtitle, Qt::ElideRight, width());
        // The gradient is stretched over the wider of the two elided lines, not over the widget,
        // so a short title still shows all its colours. In a 300 px widget with a 120 px title,
        // the block starts at x = (300 - 120) / 2 = 90.
        const int blockWidth = std::max(tfm.horizontalAdvance(title),
                                        subtitle.isEmpty() ? 0 : sfm.horizontalAdvance(subtitle));
        const int top = (height() - blockHeight()) / 2;
        const QRectF block((width() - blockWidth) / 2.0, top, blockWidth, blockHeight());
        const QBrush brush(
            TilloraKitColors::current().palette.brandGradient.toLinearGradient(block));
        // The brush in the pen colours the glyphs themselves, and both lines use this pen, so the
        // gradient runs through title and subtitle as one.
        p.setPen(QPen(brush, 1));
        p.setFont(titleFont());
        p.drawText(QRect(0, top, width(), tfm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                   title);
        if (!subtitle.isEmpty()) {
            p.setFont(subtitleFont());
            p.drawText(QRect(0, top + tfm.height(), width(), sfm.height()),
                       Qt::AlignHCenter | Qt::AlignVCenter, subtitle);
        }
    }

private:
    QString m_title;
    QString m_subtitle;
};

// A fixed-height strip that leaves the placing of its children to a callback, run after each
// resize and each layout request. An empty callback is allowed.
class Band : public QWidget
{
public:
    Band(std::function<void()> onResize, QWidget *parent)
        : QWidget(parent)
        , m_onResize(std::move(onResize))
    {
        setObjectName(QStringLiteral("moduleHeaderBand"));
        setFixedHeight(kBandHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_onResize) m_onResize();
    }

    // A placed child asks for another size (a selector of the actions row learned its text
    // after the band was laid out): place the children again, so none is cut or covered.
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest && m_onResize) m_onResize();
        return handled;
    }

private:
    std::function<void()> m_onResize;
};

// Serves both forms, which differ only in box size (40 on desktop, 42 in the narrow row). The
// parent owns the button.
TilloraIconButton *makeRefreshButton(const std::function<void()> &onRefresh, int size,
                                     QWidget *parent)
{
    auto *button = new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"),
                                         onRefresh, parent);
    button->setObjectName(QStringLiteral("moduleHeaderRefresh"));
    button->setBoxSize(size);
    button->setGlyphSize(20);
    return button;
}

} // namespace

// ---- TilloraModuleMenuButton ----------------------------------------------------------------

TilloraModuleMenuButton::TilloraModuleMenuButton(std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("moduleMenuButton"));
    setToolTip(QStringLiteral("Menu"));
    setAccessibleName(QStringLiteral("Menu"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(38, 38);
    auto *shadow = new TilloraDropShadowEffect(this);
    // The alpha is truncated to a whole number: 0.12 * 255 = 30.6 gives 30.
    shadow->setColor(QColor(0, 0, 0, int(0.12 * 255)));
    shadow->setOffset(0, 3);
    shadow->setBlurRadius(7);
    setGraphicsEffect(shadow);
    // Calling an empty std::function throws, so a button made without an action has to test it
    // first.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) m_onTap();
    });
    followTheme(this);
}

QColor TilloraModuleMenuButton::borderColor(bool dark)
{
    return dark ? QColor(0xFF303B49) : QColor(0xFFE2E8F0);
}

void TilloraModuleMenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TilloraKitColors colors = TilloraKitColors::current();
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole stroke inside the
    // widget: in 38 px the ellipse runs from 0.5 to 37.5.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(borderColor(colors.dark), 1));
    p.setBrush(colors.surface);
    p.drawEllipse(circle);
    // The tint goes over the surface colour and under the glyph. Pressed wins over hovered, giving
    // 0.14 rather than 0.07.
    if (isDown() || m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(colors.palette.primary, isDown() ? 0.14 : 0.07));
        p.drawEllipse(circle);
    }
    paintGlyph(p, QRectF(rect()), QStringLiteral("menu"), colors.palette.primary, 20);
}

void TilloraModuleMenuButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TilloraModuleMenuButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- TilloraModuleHeader --------------------------------------------------------------------

TilloraModuleHeader::TilloraModuleHeader(Fields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("moduleHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // From here on the header is the parent of these widgets. The action pointers are used without
    // a null check and again at every rebuild, so each must be non-null and live as long as the
    // header; titleView may be null.
    for (QWidget *action : m_fields.actions) {
        action->setParent(this);
        action->hide();
    }
    if (m_fields.titleView) {
        m_fields.titleView->setParent(this);
        m_fields.titleView->hide();
    }
    build();
}

void TilloraModuleHeader::setDesktop(bool desktop)
{
    // A rebuild replaces the buttons, so it is skipped when the form stays the same. After a real
    // switch, callers must fetch the button and row pointers again.
    if (desktop == m_fields.desktop) return;
    m_fields.desktop = desktop;
    build();
}

int TilloraModuleHeader::titleClearance() const
{
    // Only the caller's actions widen the clearance; an onRefresh alone keeps it at 58. The same
    // amount is taken on both sides, which keeps the title centred in the band.
    return m_fields.actions.isEmpty() ? 58 : 98;
}

void TilloraModuleHeader::build()
{
    // The caller's widgets outlive the form they are shown in.
    for (QWidget *action : m_fields.actions) {
        action->setParent(this);
        action->hide();
    }
    if (m_fields.titleView) {
        m_fields.titleView->setParent(this);
        m_fields.titleView->hide();
    }
    // Deleting a widget deletes its children, so the caller's widgets had to be moved out first.
    // This also nulls m_band and m_actionsRow, which placeNarrow() tests. On the first build
    // m_content is null and nothing happens.
    delete m_content;
    m_content = new QWidget(this);
    m_content->setObjectName(m_fields.desktop ? QStringLiteral("moduleHeaderDesktop")
                                              : QStringLiteral("moduleHeaderNarrow"));
    layout()->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);

    if (m_fields.desktop) {
        column->setContentsMargins(16, 12, 16, 8);
        // The refresh button is added to a copy. In m_fields.actions it would count as a caller's
        // widget, survive the next rebuild and be joined by another one.
        QList<QWidget *> actions = m_fields.actions;
        if (m_fields.onRefresh) {
            auto *refresh = makeRefreshButton(m_fields.onRefresh, 40, m_content);
            m_refresh = refresh;
            actions.push_back(refresh);
        }
        QWidget *menu = nullptr;
        if (m_fields.onMenu) menu = new TilloraModuleMenuButton(m_fields.onMenu, m_content);
        m_menu = menu;
        m_dashboard = new DashboardHeader(m_fields.title, menu, actions,
                                          m_fields.lockBranchToEmployee, m_content);
        // The actions were hidden at the start of build(). A titleView stays hidden in this form,
        // since the dashboard header is given only the plain title.
        for (QWidget *action : m_fields.actions)
            action->show();
        column->addWidget(m_dashboard);
        // A child made under a parent that is already on screen starts hidden, which is the case
        // when the form is switched later.
        m_content->show();
        return;
    }

    column->setContentsMargins(12, 8, 12, 0);
    auto *band = new Band([this] { placeNarrow(); }, m_content);
    m_band = band;
    column->addWidget(band);
    if (m_fields.titleView) {
        m_fields.titleView->setParent(band);
        m_fields.titleView->show();
        m_titleBlock = m_fields.titleView;
    } else {
        m_titleBlock = new GradientTitle(m_fields.title, m_fields.subtitle, band);
    }
    if (m_fields.onMenu) m_menu = new TilloraModuleMenuButton(m_fields.onMenu, band);
    // With neither actions nor a refresh button no row is made, and actionsRow() returns null.
    if (!m_fields.actions.isEmpty() || m_fields.onRefresh) {
        auto *row = new QWidget(band);
        row->setObjectName(QStringLiteral("moduleHeaderActions"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        for (QWidget *action : m_fields.actions) {
            action->setParent(row);
            action->show();
            rowLayout->addWidget(action, 0, Qt::AlignVCenter);
        }
        if (m_fields.onRefresh) {
            auto *refresh = makeRefreshButton(m_fields.onRefresh, 42, row);
            m_refresh = refresh;
            rowLayout->addWidget(refresh, 0, Qt::AlignVCenter);
        }
        m_actionsRow = row;
    }
    m_content->show();
    // The parts exist only now, so they get their first positions here; the band's later resizes
    // correct them once its final width is known.
    placeNarrow();
}

void TilloraModuleHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNarrow();
}

// Places the narrow parts from the band's current width. With actions, a 376 px band and a row
// hint of 84 x 42, the title gets x = 98 and width 376 - 196 = 180, and the row sits at x = 292, y
// = 11. In the desktop form it does nothing.
void TilloraModuleHeader::placeNarrow()
{
    if (m_fields.desktop || !m_band) return;
    const int width = m_band->width();
    const int clear = titleClearance();
    // A band narrower than both clearances would give a negative width, such as 150 - 196 = -46,
    // so it stops at 0.
    if (m_titleBlock)
        m_titleBlock->setGeometry(clear, 0, std::max(0, width - 2 * clear), kBandHeight);
    if (m_menu) m_menu->move(0, (kBandHeight - m_menu->height()) / 2);
    if (m_actionsRow) {
        // The hint is read afresh each time, because an action may have grown since the last
        // placement; the row's right edge stays on the band's.
        const QSize hint = m_actionsRow->sizeHint();
        m_actionsRow->setGeometry(width - hint.width(), (kBandHeight - hint.height()) / 2,
                                  hint.width(), hint.height());
    }
}

} // namespace mirvanto
