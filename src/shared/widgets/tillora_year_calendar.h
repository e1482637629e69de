#pragma once

#include "shared/widgets/tillora_calendar_parts.h"

#include <QWidget>

namespace mirvanto {

// The twelve months of one year as tiles (title, weekday header, day grid), in 4 columns when
// the width reaches 1040 px, else 3; only the tiles in view are painted.
class TilloraYearCalendar : public TilloraDayPicker
{
    Q_OBJECT
public:
    explicit TilloraYearCalendar(QWidget *parent = nullptr);

    // `state.month` is ignored: the year is `year`.
    void setState(int year, const TilloraDayGridState &state);
    int year() const { return m_year; }

    static int columnsFor(int width) { return width >= 1040 ? 4 : 3; }
    static qreal tileHeight(int width);
    // Where `day` of the shown year is drawn.
    QRect dayRect(const QDate &day) const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    std::optional<QDate> dayUnder(const QPointF &pos) const override;

private:
    QRectF tileRect(int monthIndex) const;
    QRectF gridRect(int monthIndex) const;

    int m_year = 0;
};

} // namespace mirvanto
