#pragma once

// The building blocks of a PDF page: elements that lay themselves out in points for a given
// width and paint themselves into the rectangle their parent gives them. Texts, rows, columns,
// boxes (padding, background, border, rounded corners, fixed sizes), images, spacers and
// rules; tables and codes live beside these (pdf_table.h, pdf_codes.h) and PdfDocument flows
// them over pages. Elements are cheap, single-use and may be built on any thread.
//
//   auto card = pdf::box(pdf::column({pdf::text("Bill To", label), pdf::spacer(0, 4),
//                                     pdf::text(name, value)}),
//                        PdfBoxStyle{.padding = QMarginsF(14, 14, 14, 14), ...});

#include "platform/pdf/pdf_fonts.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace mirvanto {

// One piece of a block as a page flow places it. `paint` is told whether the piece is the
// first or the last of its block on its page (a table closes its grid there).
struct PdfSlice
{
    double height = 0;
    std::function<void(QPainter &painter, const QRectF &rect, bool firstOnPage, bool lastOnPage)>
        paint;
    // Never left alone at the foot of a page (a table's header row).
    bool keepWithNext = false;
};

// How a block breaks over pages: its pieces, top to bottom, and a piece repeated at the top of
// every page the block continues on (a table header), if any.
struct PdfSlices
{
    QList<PdfSlice> slices;
    std::optional<PdfSlice> repeatedHeader;
};

class PdfElement
{
public:
    virtual ~PdfElement() = default;
    // Lays the element out in at most `maxWidth` points and gives the size it takes. May be
    // called again with another width; painting uses the last layout.
    virtual QSizeF layout(double maxWidth) = 0;
    // Paints into `rect`, whose size is the one the last layout gave, or a larger one when the
    // parent stretches the element.
    virtual void paint(QPainter &painter, const QRectF &rect) const = 0;
    // The pieces a page flow may put on different pages; by default the whole element is one
    // piece. The element must outlive the pieces.
    virtual PdfSlices slices(double width);
};
using PdfElementPtr = std::shared_ptr<PdfElement>;

// A paragraph: wraps at word boundaries (inside a word when one is wider than the line), keeps
// explicit line feeds, and elides the last line it may take. Its width is that of its longest
// line; its lines align inside that width (and inside a wider rect it is painted into).
class PdfText : public PdfElement
{
public:
    PdfText(QString text, PdfTextStyle style);
    QSizeF layout(double maxWidth) override;
    void paint(QPainter &painter, const QRectF &rect) const override;

    const QString &text() const { return m_text; }
    const PdfTextStyle &style() const { return m_style; }
    int lineCount() const { return m_layout ? m_layout->lineCount() : 0; }

private:
    void build(const QString &text, double maxWidth);

    QString m_text;
    PdfTextStyle m_style;
    QFont m_font;
    std::unique_ptr<QTextLayout> m_layout;
    double m_laidOutFor = -1;
    QSizeF m_size;
};

// Where children sit across a row (vertically) or a column (horizontally).
enum class PdfCross { Start, Center, End, Stretch };

// One child of a row: `flex` 0 takes the child's own width; children with flex above 0 share
// what is left in proportion.
struct PdfFlexChild
{
    PdfElementPtr element;
    double flex = 0;
};

class PdfRow : public PdfElement
{
public:
    PdfRow(QList<PdfFlexChild> children, PdfCross cross = PdfCross::Start, double spacing = 0);
    QSizeF layout(double maxWidth) override;
    void paint(QPainter &painter, const QRectF &rect) const override;

private:
    QList<PdfFlexChild> m_children;
    PdfCross m_cross;
    double m_spacing;
    std::vector<QSizeF> m_sizes;
    QSizeF m_size;
};

class PdfColumn : public PdfElement
{
public:
    PdfColumn(QList<PdfElementPtr> children, PdfCross cross = PdfCross::Start, double spacing = 0);
    QSizeF layout(double maxWidth) override;
    void paint(QPainter &painter, const QRectF &rect) const override;

private:
    QList<PdfElementPtr> m_children;
    PdfCross m_cross;
    double m_spacing;
    std::vector<QSizeF> m_sizes;
    QSizeF m_size;
};

struct PdfBoxStyle
{
    QMarginsF padding;
    std::optional<QColor> background;
    std::optional<QColor> borderColor;
    double borderWidth = 0; // drawn inside the box's edge
    double radius = 0;
    std::optional<double> width;  // fixed outer width
    std::optional<double> height; // fixed outer height
    bool expand = false;          // take the whole width given
    Qt::Alignment childAlign = Qt::AlignLeft | Qt::AlignTop;
    bool clip = false; // clip the child to the inner rect
};

class PdfBox : public PdfElement
{
public:
    PdfBox(PdfElementPtr child, PdfBoxStyle style);
    QSizeF layout(double maxWidth) override;
    void paint(QPainter &painter, const QRectF &rect) const override;

private:
    PdfElementPtr m_child;
    PdfBoxStyle m_style;
    QSizeF m_childSize;
    QSizeF m_size;
};

enum class PdfImageFit { Contain, Cover };

// A picture in a box of `size` points, scaled to fit or to cover (clipped) and centred. A null
// image paints nothing and keeps its place.
class PdfImage : public PdfElement
{
public:
    PdfImage(QImage image, QSizeF size, PdfImageFit fit = PdfImageFit::Contain);
    QSizeF layout(double maxWidth) override;
    void paint(QPainter &painter, const QRectF &rect) const override;

private:
    QImage m_image;
    QSizeF m_size;
    PdfImageFit m_fit;
};

// Empty space; a width of -1 takes the whole width given.
class PdfSpacer : public PdfElement
{
public:
    PdfSpacer(double width, double height);
    QSizeF layout(double maxWidth) override;
    void paint(QPainter &, const QRectF &) const override {}

private:
    double m_width;
    double m_height;
};

// A filled bar across the whole width (a rule, a divider, an accent strip).
class PdfRule : public PdfElement
{
public:
    PdfRule(double thickness, QColor color, double radius = 0);
    QSizeF layout(double maxWidth) override;
    void paint(QPainter &painter, const QRectF &rect) const override;

private:
    double m_thickness;
    QColor m_color;
    double m_radius;
};

// Short builders.
namespace pdf {

std::shared_ptr<PdfText> text(const QString &text, const PdfTextStyle &style);
PdfElementPtr row(QList<PdfFlexChild> children, PdfCross cross = PdfCross::Start,
                  double spacing = 0);
PdfElementPtr column(QList<PdfElementPtr> children, PdfCross cross = PdfCross::Start,
                     double spacing = 0);
PdfElementPtr box(PdfElementPtr child, const PdfBoxStyle &style);
PdfElementPtr image(const QImage &image, QSizeF size, PdfImageFit fit = PdfImageFit::Contain);
PdfElementPtr spacer(double width, double height);
PdfElementPtr rule(double thickness, const QColor &color, double radius = 0);
// A child of a row with its own width (flex 0) or a share of the rest.
inline PdfFlexChild fixed(PdfElementPtr element)
{
    return {std::move(element), 0};
}
inline PdfFlexChild expanded(PdfElementPtr element, double flex = 1)
{
    return {std::move(element), flex};
}

} // namespace pdf

} // namespace mirvanto
