#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLayout>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

class TilloraLabel;

// The building blocks of the public pages: fixed colours, painted frames and buttons, and the
// tile grid. Nothing here follows the app's theme palette; only the type family does.

// The icon font's name for a glyph named in the Material style ("home_rounded", "shelves"): the
// font has one form of each glyph, so the style suffix goes, and the few it lacks get a neighbour.
QString landingIconName(const QString &name);

// A wrapping text in the theme's type family at a fixed size, weight and colour.
TilloraLabel *landingText(const QString &text, double size, int weight, const QColor &color,
                          QWidget *parent, double lineHeight = 0,
                          Qt::Alignment alignment = Qt::AlignLeft);

struct LandingShadow
{
    QColor color;
    int dy = 0;
    int blur = 0;
};

// A painted box: fill, border and rounded corners, with an optional soft shadow; its children
// are laid out by the layout the caller gives it. The shadow falls outside the box, so the
// parent paints it, under all of its children.
class LandingFrame : public QWidget
{
public:
    struct Look
    {
        QColor fill = Qt::white;
        QColor border;
        qreal borderWidth = 0;
        qreal radius = 8;
        std::optional<LandingShadow> shadow;
    };
    explicit LandingFrame(const Look &look, QWidget *parent = nullptr);
    const Look &look() const { return m_look; }
    void setLook(const Look &look);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void findShadowHost();

    Look m_look;
    QPointer<QWidget> m_shadowHost;
};

// The introductory card of the pricing and contact pages: white, 30 px corners, and two faint
// brand circles behind its text, the second set `lowCircle` beyond the left edge and below.
class LandingHeroCard : public LandingFrame
{
public:
    LandingHeroCard(bool compact, QPoint lowCircle, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_compact;
    QPoint m_lowCircle;
};

// A full-width band in one colour; its content is centred and at most `maxWidth` wide.
QWidget *landingBand(const QColor &color, QWidget *content, const QMargins &insets, int maxWidth,
                     QWidget *parent = nullptr);
// `content` centred horizontally, at most `maxWidth` wide (0: no limit).
QWidget *landingCentred(QWidget *content, int maxWidth, QWidget *parent = nullptr);
// A column layout on `owner` with no margins and `spacing` between its items.
QVBoxLayout *landingColumn(QWidget *owner, int spacing);
// A column (when `column`) or else a row layout on `owner`, with no margins.
QBoxLayout *landingFlow(QWidget *owner, bool column);

// A square tile holding one icon of the icon font.
class LandingIconBox : public QWidget
{
public:
    LandingIconBox(const QString &icon, int box, int iconSize, const QColor &fill,
                   const QColor &iconColor, qreal radius, QWidget *parent = nullptr,
                   const QColor &border = QColor());
    QString iconName() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    int m_iconSize;
    QColor m_fill, m_iconColor, m_border;
    qreal m_radius;
};

// The public site's buttons: a painted pill with a caption and an icon before or after it.
class LandingButton : public QAbstractButton
{
public:
    struct Look
    {
        QColor fill;
        QColor border;
        qreal borderWidth = 0;
        QColor foreground = Qt::white;
        qreal radius = 8;
        double textSize = 15;
        int weight = 800;
        QString icon;
        int iconSize = 18;
        bool iconAfter = false;
        int gap = 10;
        QMargins padding{18, 14, 18, 14};
        bool fullWidth = false;
        std::optional<LandingShadow> shadow;
    };
    LandingButton(const QString &label, const Look &look, std::function<void()> onPressed,
                  QWidget *parent = nullptr);
    const Look &look() const { return m_look; }

    // The public site's two home-page actions: brand-purple fill, or white with an outline.
    static Look primary(const QString &icon, bool iconAfter = true);
    static Look secondary(const QString &icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont captionFont() const;
    Look m_look;
    bool m_hover = false;
};

// A pill with an icon and a short text, both in one colour, on that colour faintly.
QWidget *landingPill(const QString &icon, const QString &text, QWidget *parent = nullptr);

// Columns of a tile grid of `width` with tiles at least `minTile` wide: at least 1, at most 3.
int landingGridColumns(int width, int minTile);

// Tiles left to right in rows, 18 px apart both ways; a row that is not full stays at the left
// and tiles of a row keep their own heights. Either a minimum tile width (columns from
// landingGridColumns, tiles share the width) or a fixed tile width (as many as fit).
class LandingGridLayout : public QLayout
{
public:
    enum class Mode { MinimumWidth, FixedWidth };
    LandingGridLayout(Mode mode, int tileWidth, QWidget *parent = nullptr, int spacing = 18);
    ~LandingGridLayout() override;

    // Columns and tile width at `width` (what setGeometry uses).
    int columnsAt(int width) const;
    int tileWidthAt(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int arrange(const QRect &rect, bool apply) const;
    Mode m_mode;
    int m_tileWidth;
    int m_gap;
    QList<QLayoutItem *> m_items;
};

// A frameless vertical scroll view over `content`, transparent, content as wide as the view.
QScrollArea *landingScroll(QWidget *content, QWidget *parent = nullptr);

// A tile that opens to show its answer below its question, and closes again on a second tap.
class LandingFaqTile : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QColor questionColor;
        double questionSize = 16;
        int questionWeight = 900;
        QColor answerColor;
        double answerSize = 14.5;
        double answerLineHeight = 1.55;
        bool answerCentred = false;
        QColor arrowColor;
        QMargins questionPadding{18, 6, 18, 6};
        QMargins answerPadding{18, 0, 18, 18};
    };
    LandingFaqTile(const QString &question, const QString &answer, const Look &look,
                   QWidget *parent = nullptr);
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    void toggle() { setOpen(!m_open); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Look m_look;
    bool m_open = false;
    QWidget *m_answer = nullptr;
    QWidget *m_arrow = nullptr;
};

} // namespace mirvanto
