#include "shared/widgets/document_editor/tillora_document_editor.h"

#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/document_editor/document_details_sheet.h"
#include "shared/widgets/document_editor/document_theme.h"
#include "shared/widgets/document_editor/tillora_document_editor_footer.h"
#include "shared/widgets/document_editor/tillora_document_items_panel.h"
#include "shared/widgets/document_editor/tillora_document_side_rail.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <cmath>

namespace mirvanto {

namespace {

constexpr int kOverlayBarWidth = 10;
constexpr int kOverlayBarMargin = 2;

// The body's bar: its style sheet places the handle and the bar paints the handle alone, as the
// style sheet shows it (the slider's place less the bar's margins all round, a plain bar that is
// too thin for its rounding), from an image made once for each length and colour. Drawn through
// the style, the bar filled its transparent groove again at every new line that moved the range,
// and the raster engine hands a fill of more than about a hundred rows to worker threads and
// waits for them; a copied image is drawn at once.
class OverlayScrollBar : public QScrollBar
{
public:
    OverlayScrollBar(Qt::Orientation orientation, QWidget *parent)
        : QScrollBar(orientation, parent)
    {}
    void setHandleColor(const QColor &color)
    {
        if (color == m_handle) return;
        m_handle = color;
        m_image = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()
                ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this)
                .adjusted(kOverlayBarMargin, kOverlayBarMargin, -kOverlayBarMargin,
                          -kOverlayBarMargin);
        if (handle.isEmpty()) return;
        QPainter p(this);
        p.drawImage(handle.topLeft(), handleImage(handle.size(), devicePixelRatio()));
    }

private:
    const QImage &handleImage(QSize size, qreal ratio)
    {
        if (m_image.isNull() || m_imageSize != size || m_image.devicePixelRatio() != ratio) {
            m_image = QImage((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_image.fill(m_handle);
            m_image.setDevicePixelRatio(ratio);
            m_imageSize = size;
        }
        return m_image;
    }

    QColor m_handle;
    QImage m_image;
    QSize m_imageSize;
};

// The page body: scrolls vertically as one piece. Its scroll bar floats over the right padding,
// so the content is always exactly as wide as the body (the widths the pieces measure do not
// move when the bar comes and goes).
class DocumentBodyScroll : public QScrollArea
{
public:
    explicit DocumentBodyScroll(QWidget *parent)
        : QScrollArea(parent)
        , m_bar(new OverlayScrollBar(Qt::Vertical, this))
    {
        setObjectName(QStringLiteral("documentEditorBody"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        viewport()->setAutoFillBackground(false);
        m_bar->setObjectName(QStringLiteral("documentEditorScrollBar"));
        m_bar->hide();
        QScrollBar *inner = verticalScrollBar();
        connect(inner, &QScrollBar::rangeChanged, m_bar, [this](int min, int max) {
            m_bar->setRange(min, max);
            m_bar->setPageStep(verticalScrollBar()->pageStep());
            m_bar->setVisible(max > min);
            m_bar->raise();
        });
        connect(inner, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
        connect(m_bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
        followTheme(this, [this] { styleBar(); });
        styleBar();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        m_bar->setGeometry(width() - kOverlayBarWidth, 0, kOverlayBarWidth, height());
        m_bar->setPageStep(verticalScrollBar()->pageStep());
    }

private:
    void styleBar()
    {
        const DocumentTheme theme = DocumentTheme::current();
        const QColor handle = withAlpha(theme.muted, 0.40);
        m_bar->setHandleColor(handle);
        m_bar->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px;"
                           " margin: %2px; border: none; }"
                           " QScrollBar::handle:vertical { background: %3; border-radius: 3px;"
                           " min-height: 28px; }"
                           " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {"
                           " height: 0px; border: none; background: none; }"
                           " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
                           " background: none; }")
                .arg(kOverlayBarWidth)
                .arg(kOverlayBarMargin)
                .arg(cssColor(handle)));
    }

    OverlayScrollBar *m_bar;
};

// The box of the side rail: a 1.6 px left border and 12 px of padding on its left.
class SideRailBox : public QWidget
{
public:
    explicit SideRailBox(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("documentSideRailBox"));
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillDocumentLine(p, QRectF(0, 0, 1.6, height()), DocumentTheme::current().border);
    }
};

QWidget *fixedGap(QWidget *parent, int width, int height)
{
    auto *gap = new QWidget(parent);
    gap->setFixedSize(width, height);
    gap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return gap;
}

} // namespace

TilloraDocumentEditor::TilloraDocumentEditor(QWidget *parent)
    : TilloraDocumentEditor(TilloraDocumentEditorInputs{}, parent)
{}

TilloraDocumentEditor::TilloraDocumentEditor(TilloraDocumentEditorInputs inputs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("documentEditor"));
    build();
    setInputs(std::move(inputs));
}

TilloraDocumentEditor::~TilloraDocumentEditor() = default;

void TilloraDocumentEditor::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_body = new DocumentBodyScroll(this);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("documentEditorContent"));
    m_content->setAutoFillBackground(false);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(24, 24, 24, 24);
    contentLayout->setSpacing(0);

    m_column = new QWidget(m_content);
    m_column->setObjectName(QStringLiteral("documentEditorColumn"));
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Centred once it reaches its maximum width: the side spaces only take what it leaves.
    auto *centring = new QHBoxLayout;
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    centring->addStretch(1);
    centring->addWidget(m_column, 1000000);
    centring->addStretch(1);
    contentLayout->addLayout(centring);
    contentLayout->addStretch(1);

    m_detailsRow = new QWidget(m_column);
    auto *detailsLayout = new QHBoxLayout(m_detailsRow);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->addStretch(1);
    m_detailsButton = new TilloraButton(
        QStringLiteral("Invoice Details"), [this] { openDetails(); }, TilloraButtonVariant::outline,
        QStringLiteral("receipt_long"), m_detailsRow);
    m_detailsButton->setObjectName(QStringLiteral("documentDetailsButton"));
    m_detailsButton->setButtonHeight(40);
    m_detailsButton->setExpanded(false);
    detailsLayout->addWidget(m_detailsButton);
    column->addWidget(m_detailsRow);
    m_detailsGap = fixedGap(m_column, 1, 8);
    column->addWidget(m_detailsGap);

    auto *main = new QWidget(m_column);
    auto *row = new QHBoxLayout(main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_panel = new TilloraDocumentItemsPanel(main);
    QSizePolicy ignored(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_panel->setSizePolicy(ignored);
    row->addWidget(m_panel, 5, Qt::AlignTop);
    m_railGap = fixedGap(main, 12, 1);
    row->addWidget(m_railGap, 0, Qt::AlignTop);
    m_railBox = new SideRailBox(main);
    m_railBox->setSizePolicy(ignored);
    auto *railLayout = new QVBoxLayout(m_railBox);
    railLayout->setContentsMargins(12 + 2, 0, 0, 0);
    railLayout->setSpacing(0);
    m_rail = new TilloraDocumentSideRail({}, m_railBox);
    railLayout->addWidget(m_rail);
    railLayout->addStretch(1);
    row->addWidget(m_railBox, 1, Qt::AlignTop);
    column->addWidget(main);

    // The page grows and shrinks at its bottom with its lines: what lies above stays as painted
    // (the pieces that paint anything keep their own borders right).
    for (QWidget *grows : {m_content, m_column, main})
        grows->setAttribute(Qt::WA_StaticContents);
    m_body->setWidget(m_content);
    outer->addWidget(m_body, 1);

    m_footer = new TilloraDocumentEditorFooter(this);
    outer->addWidget(m_footer);
    followTheme(this);
}

void TilloraDocumentEditor::setInputs(TilloraDocumentEditorInputs inputs)
{
    const bool sectionsChanged = !(inputs.sideSections == m_inputs.sideSections) || !m_pageApplied;
    m_inputs = std::move(inputs);
    m_column->setMaximumWidth(int(std::floor(std::max(0.0, m_inputs.maxContentWidth))));
    if (auto *row = qobject_cast<QHBoxLayout *>(m_panel->parentWidget()->layout())) {
        // Setting a stretch invalidates the row even when it stays the same, and the page is
        // laid out again up to the window.
        const auto stretch = [row](QWidget *item, int factor) {
            const int at = row->indexOf(item);
            if (at >= 0 && row->stretch(at) != factor) row->setStretch(at, factor);
        };
        stretch(m_panel, std::max(1, m_inputs.itemsFlex));
        stretch(m_railBox, std::max(1, m_inputs.sideRailFlex));
    }
    if (sectionsChanged) {
        if (m_sheet)
            m_sheet->rail()->setSections(m_inputs.sideSections);
        else
            m_rail->setSections(m_inputs.sideSections);
    }
    m_page = DocumentEditorWidths::page(width(), m_inputs.allowCompactLayout);
    m_panel->setInputs(m_inputs, showsItemsHeader());
    m_footer->setActions(m_inputs.footerActions, m_inputs.compactFooter, m_inputs.invoiceConcept);
    applyPage(true);
}

void TilloraDocumentEditor::setLines(const QList<TilloraDocumentLine> &lines)
{
    TilloraDocumentEditorInputs next = m_inputs;
    next.lines = lines;
    setInputs(std::move(next));
}

void TilloraDocumentEditor::setBusy(bool busy)
{
    TilloraDocumentEditorInputs next = m_inputs;
    next.busy = busy;
    setInputs(std::move(next));
}

void TilloraDocumentEditor::setFooterActions(const QList<TilloraDocumentAction> &actions)
{
    TilloraDocumentEditorInputs next = m_inputs;
    next.footerActions = actions;
    setInputs(std::move(next));
}

void TilloraDocumentEditor::setSideSections(const QList<TilloraDocumentSideSection> &sections)
{
    TilloraDocumentEditorInputs next = m_inputs;
    next.sideSections = sections;
    setInputs(std::move(next));
}

DocumentEditorWidths::Page TilloraDocumentEditor::page() const
{
    return DocumentEditorWidths::page(width(), m_inputs.allowCompactLayout);
}

bool TilloraDocumentEditor::showsSideRail() const
{
    return DocumentEditorWidths::showsSideRail(page(), !m_inputs.sideSections.isEmpty());
}

bool TilloraDocumentEditor::showsDetailsButton() const
{
    return DocumentEditorWidths::showsDetailsButton(page(), !m_inputs.sideSections.isEmpty());
}

bool TilloraDocumentEditor::showsItemsHeader() const
{
    return DocumentEditorWidths::showsItemsHeader(page(), m_inputs.itemsHeaderInfo != nullptr);
}

void TilloraDocumentEditor::applyPage(bool force)
{
    const DocumentEditorWidths::Page next = page();
    if (!force && m_pageApplied && next.narrow == m_page.narrow && next.wide == m_page.wide &&
        next.compact == m_page.compact)
        return;
    m_page = next;
    m_pageApplied = true;
    const int padding = next.padding;
    m_content->layout()->setContentsMargins(padding, padding, padding, padding);
    const bool button = showsDetailsButton();
    m_detailsRow->setVisible(button);
    m_detailsGap->setVisible(button);
    const bool rail = showsSideRail();
    m_railGap->setVisible(rail);
    m_railBox->setVisible(rail);
    m_panel->setHeaderShown(showsItemsHeader());
    // A sheet opened on a narrower page gives its sections back to the rail.
    if (rail && m_sheet) m_sheet->reject();
}

void TilloraDocumentEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyPage(false);
}

QCoro::Task<> TilloraDocumentEditor::openDetails()
{
    if (m_sheet || m_inputs.sideSections.isEmpty()) co_return;
    QPointer<TilloraDocumentEditor> self(this);
    auto *sheet = new DocumentDetailsSheet(this, m_inputs.sideSections);
    m_sheet = sheet;
    // A named hook: a capturing lambda made inside the co_await expression would not live long
    // enough (GCC 12).
    const DialogFinishedHook giveBack = [self](QDialog *, int) {
        if (self) self->reclaimSections();
    };
    co_await awaitDialog(sheet, giveBack);
}

DocumentDetailsSheet *TilloraDocumentEditor::detailsSheet() const
{
    return m_sheet;
}

void TilloraDocumentEditor::reclaimSections()
{
    // Before the sheet goes: its rail holds the controls.
    m_sheet = nullptr;
    m_rail->setSections(m_inputs.sideSections);
}

void TilloraDocumentEditor::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DocumentTheme::current().background);
}

} // namespace mirvanto
