/*
 * Builds a dialog docked to the bottom of its host window that shows the side sections in a
 * scrolling rail. The constructor stacks a header, a divider and the scroll area in the shell's
 * card, and ties the body's height to the host at construction and on hostResized. Placement is
 * separate: showing the sheet or resizing the host moves it against the host's bottom edge. The
 * coroutine at the end notes each control's parent before the sheet is built and hands the
 * controls back when the dialog finishes.
 */
#include "shared/widgets/document_editor/document_details_sheet.h"

#include "platform/dialogs.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/document_editor/document_text.h"
#include "shared/widgets/document_editor/document_theme.h"
#include "shared/widgets/document_editor/tillora_document_side_rail.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace mirvanto {

namespace {

constexpr int kTopRadius = 12;

// The colour is looked up at each paint and not stored, so a repaint is enough to pick up another
// theme.
class SheetDivider : public QWidget
{
public:
    explicit SheetDivider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), DocumentTheme::current().border);
    }
};

} // namespace

DocumentDetailsSheet::DocumentDetailsSheet(QWidget *context,
                                           const QList<TilloraDocumentSideSection> &sections)
    : TilloraDialogShell(context)
{
    setObjectName(QStringLiteral("documentDetailsSheet"));
    setWindowTitle(QStringLiteral("Invoice Details"));
    setFillWidth(true);
    // Given as a function, so the limit can be worked out for whatever window size the shell
    // passes in.
    setMaximumCardSize([](const QSize &window) { return cardSizeFor(window); });
    setCardShadow(QColor(Qt::transparent), QPointF(), 0);

    auto *cardLayout = new QVBoxLayout(card());
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    m_body = new QWidget(card());
    cardLayout->addWidget(m_body);

    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 8, 8);
    header->setSpacing(0);
    auto *title = new DocumentText(
        QStringLiteral("Invoice Details"), AppTextStyles::subtitle().withWeight(700),
        [] { return DocumentTheme::current().text; }, m_body);
    title->setObjectName(QStringLiteral("documentDetailsTitle"));
    header->addWidget(title, 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, m_body);
    close->setObjectName(QStringLiteral("documentDetailsClose"));
    close->setBoxSize(40);
    close->setGlyphSize(20);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new SheetDivider(m_body));

    // Has no parent here because QScrollArea::setWidget() takes ownership of it below.
    auto *content = new QWidget;
    auto *padded = new QVBoxLayout(content);
    padded->setContentsMargins(12, 12, 12, 12);
    padded->setSpacing(0);
    m_rail = new TilloraDocumentSideRail(sections, content);
    padded->addWidget(m_rail);
    // Takes up the spare height when the sections are shorter than the viewport, so the rail stays
    // at the top.
    padded->addStretch(1);
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("documentDetailsScroll"));
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns this property on for its widget, so switching it off has to come later; a
    // filled content would cover the surface drawn in paintEvent().
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    connect(this, &TilloraDialogShell::hostResized, this,
            [this](const QSize &window) { fitToHost(window); });
    // The connection covers later sizes only, so the size the host has now is applied by hand.
    fitToHost(hostSize());
    followTheme(this);
}

// The width is capped and the height is rounded down: a window of 1000 x 701 gives 620 x 644, as
// 701 * 0.92 is 644.92.
QSize DocumentDetailsSheet::cardSizeFor(const QSize &window)
{
    return QSize(std::min(kMaxWidth, window.width()),
                 int(std::floor(window.height() * kHeightShare)));
}

void DocumentDetailsSheet::fitToHost(const QSize &window)
{
    // The card is exactly its share of the window, whatever its content asks for.
    m_body->setMinimumHeight(cardSizeFor(window).height());
}

// The bottom margin lies outside the card, so it is pushed past the host's edge. With the host's
// bottom at 900, a height of 700 and a margin of 20, the sheet goes to y = 220 and ends at 920,
// and the area inside the margin ends at 900.
void DocumentDetailsSheet::placeAtBottom()
{
    QWidget *host = hostWindow();
    if (!host) return;
    const QMargins margins = contentsMargins();
    const QPoint bottomCentre = host->mapToGlobal(QPoint(host->width() / 2, host->height()));
    move(bottomCentre.x() - width() / 2, bottomCentre.y() - height() + margins.bottom());
}

// Placed after the base class has done its own show handling, so this position is the one that
// stands.
void DocumentDetailsSheet::showEvent(QShowEvent *event)
{
    TilloraDialogShell::showEvent(event);
    placeAtBottom();
}

// Only observes: the base class's result is passed on unchanged. A hidden sheet is skipped, as
// showEvent() places it.
bool DocumentDetailsSheet::eventFilter(QObject *watched, QEvent *event)
{
    const bool result = TilloraDialogShell::eventFilter(watched, event);
    if (watched == hostWindow() && event->type() == QEvent::Resize && isVisible()) placeAtBottom();
    return result;
}

void DocumentDetailsSheet::paintEvent(QPaintEvent *)
{
    // The surface with rounded top corners and square bottom ones.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(card()->geometry());
    QPainterPath path;
    path.moveTo(box.left(), box.bottom() + 1);
    path.lineTo(box.left(), box.top() + kTopRadius);
    // arcTo() counts angles counter-clockwise from three o'clock, so 180 with a sweep of -90 runs
    // from the left side up to the top.
    path.arcTo(QRectF(box.left(), box.top(), kTopRadius * 2, kTopRadius * 2), 180, -90);
    path.lineTo(box.right() + 1 - kTopRadius, box.top());
    path.arcTo(QRectF(box.right() + 1 - kTopRadius * 2, box.top(), kTopRadius * 2, kTopRadius * 2),
               90, -90);
    path.lineTo(box.right() + 1, box.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, DocumentTheme::current().background);
}

QCoro::Task<> showDocumentSideRail(QWidget *context, QList<TilloraDocumentSideSection> sections)
{
    // Read before the sheet exists, because its rail takes the controls over and parentWidget()
    // would then no longer name the old home.
    QList<QPair<QPointer<QWidget>, QPointer<QWidget>>> homes;
    for (const TilloraDocumentSideSection &section : std::as_const(sections))
        if (section.child)
            homes.append(qMakePair(QPointer<QWidget>(section.child),
                                   QPointer<QWidget>(section.child->parentWidget())));
    auto *sheet = new DocumentDetailsSheet(context, sections);
    // A named hook: a capturing lambda made inside the co_await expression would not live long
    // enough (GCC 12).
    const DialogFinishedHook sendHome = [homes](QDialog *, int) {
        for (const auto &[child, home] : homes) {
            // The QPointer is null when the control was destroyed while the sheet was open.
            if (!child) continue;
            // The explicit hide outlasts the change of parent: the control does not reappear with
            // its old parent until something shows it.
            child->hide();
            child->setParent(home);
        }
    };
    co_await awaitDialog(sheet, sendHome);
}

} // namespace mirvanto
