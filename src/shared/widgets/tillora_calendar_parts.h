#pragma once

// The pieces the date dialogs are built from: the weekday header, the day grid, the month view,
// the navigation and preset buttons and the dialog header.

#include <QAbstractButton>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace mirvanto {

class TilloraIconButton;

// What a day grid shows: a month within bounds, and the range on it (a single date is a range
// of one day). While awaiting the end of a new range only its start is marked.
struct TilloraDayGridState
{
    QDate month;
    QDate first;
    QDate last;
    QDate rangeStart;
    QDate rangeEnd;
    bool awaitingEnd = false;

    bool isDisabled(const QDate &day) const { return day < first || day > last; }
    bool isStart(const QDate &day) const { return rangeStart.isValid() && day == rangeStart; }
    bool isEnd(const QDate &day) const
    {
        return !awaitingEnd && rangeEnd.isValid() && day == rangeEnd;
    }
    bool isMarked(const QDate &day) const { return isStart(day) || isEnd(day); }
    bool isBetween(const QDate &day) const
    {
        return !awaitingEnd && rangeStart.isValid() && rangeEnd.isValid() && day > rangeStart &&
               day < rangeEnd;
    }
};

// Seven columns "Su" ... "Sa", 14 px w600, muted.
class TilloraWeekdayHeader : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraWeekdayHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;

    static void paint(QPainter &painter, const QRectF &rect);
    static int preferredHeight();
    // The labels' font for a header this wide: 14 px, smaller where the widest label would
    // otherwise run into the next (a month tile of a year in a narrow dialog).
    static QFont fontFor(qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// What the day calendars share: height for width, the hovered day (repainted as the pointer
// moves), a pointing cursor over enabled days, and `dayTapped` when one is clicked. Subclasses
// paint and say which day lies under a point.
class TilloraDayPicker : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraDayPicker(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }

Q_SIGNALS:
    void dayTapped(const QDate &day);

protected:
    // The day drawn under `pos`, if any.
    virtual std::optional<QDate> dayUnder(const QPointF &pos) const = 0;

    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

    TilloraDayGridState m_state;
    std::optional<QDate> m_hovered;
};

// The days of one month: seven columns, cells 1.24 times as wide as high, 8 px between rows.
// Enabled days can be clicked (`dayTapped`).
class TilloraDayGrid : public TilloraDayPicker
{
    Q_OBJECT
public:
    explicit TilloraDayGrid(QWidget *parent = nullptr);

    void setState(const TilloraDayGridState &state);
    const TilloraDayGridState &state() const { return m_state; }

    // Where `day` is drawn (for tests and hit tests); empty when it is not in the month.
    QRect dayRect(const QDate &day) const;

    static qreal heightFor(qreal width, const QDate &month);
    // The day numbers' font (`weight` 500, or 600 for a marked day) for a grid this wide: 14 px,
    // smaller where two-digit days would otherwise run together.
    static QFont fontFor(qreal width, int weight);
    static QRectF cellRect(const QRectF &grid, const QDate &month, const QDate &day);
    static std::optional<QDate> dayAt(const QRectF &grid, const QDate &month, const QPointF &pos);
    static void paint(QPainter &painter, const QRectF &grid, const TilloraDayGridState &state,
                      const std::optional<QDate> &hovered);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    std::optional<QDate> dayUnder(const QPointF &pos) const override;
};

// A 40 px icon button with a chevron, a 1 px divider-coloured border and radius 8.
class TilloraCalendarNavButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Direction { previous, next };
    explicit TilloraCalendarNavButton(Direction direction, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Direction m_direction;
    bool m_hovered = false;
};

// A preset of the date dialogs: a rounded label, tinted with the primary colour when selected.
class TilloraDatePresetButton : public QAbstractButton
{
    Q_OBJECT
public:
    TilloraDatePresetButton(const QString &label, bool compact, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_compact;
    bool m_selected = false;
    bool m_hovered = false;
};

// The header of the date dialogs: a title, a box that displays the choice, and a close button.
// The box stands beside the title where it has room for the widest text it shows; in a narrower
// header the title and the close button take a row of their own above it.
class TilloraDateDialogHeader : public QWidget
{
    Q_OBJECT
public:
    TilloraDateDialogHeader(const QString &title, QWidget *parent = nullptr);

    void setDisplayText(const QString &text);
    QString displayText() const { return m_text; }
    QString title() const { return m_title; }
    // Whether the box shows a range of two dates (by default one): it keeps room beside the
    // title for the widest such text, its current text included.
    void setShowsRange(bool range);

    // Whether the box stands under the title at this width.
    bool isStackedAt(int width) const;
    // The box, and the part of it its text is drawn in.
    QRectF displayBox() const;
    QRectF textRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF displayBoxAt(int width) const;

    QString m_title;
    QString m_text;
    QString m_widest; // the widest date text (or range text) the box shows
    TilloraIconButton *m_close = nullptr;
};

// One month with its navigation: previous button, "MMMM yyyy" title, next button, the weekday
// header and the day grid. Moving the month never changes the choice.
class TilloraMonthCalendar : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraMonthCalendar(QWidget *parent = nullptr);

    void setState(const TilloraDayGridState &state);
    const TilloraDayGridState &state() const;
    TilloraDayGrid *grid() const { return m_grid; }
    QString title() const;

Q_SIGNALS:
    void dayTapped(const QDate &day);
    // The user moved to another month; the new first day of the month shown.
    void monthChanged(const QDate &month);

private:
    void refresh();

    TilloraCalendarNavButton *m_previous = nullptr;
    TilloraCalendarNavButton *m_next = nullptr;
    QWidget *m_title = nullptr;
    TilloraDayGrid *m_grid = nullptr;
};

} // namespace mirvanto
