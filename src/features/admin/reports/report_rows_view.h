#pragma once

#include <QTableView>

#include <climits>
#include <optional>

namespace mirvanto {

class ReportRowsModel;

// The table of a report section's rows (a ReportRowsModel): a QTableView that looks and sizes
// its columns as a plain one with the section table's style sheet, at a cost that does not
// grow with the rows' text.
//
// - Column widths: like QTableView, the widest delegate size hint of the first
//   resizeContentsPrecision() rows while the table is hidden; a cell is measured only when its
//   text could be the widest, the texts being ranked first by their characters' own advances
//   (kerning moves a shaped line by a pixel or two from that sum, and the ranking leaves room
//   for much more).
// - Cells: painted as the style paints them, with the text laid out once instead of five times;
//   a line of plain characters (printable ASCII whose glyphs depend on no more than their
//   neighbours, learnt from those pairs shaped once for the font) is elided and drawn from its
//   glyphs and advances, without being shaped at all.
// - Header: its size hint is kept between layouts (its height is fixed anyway).
// - Geometry: the headers and scroll bars are placed when the table is shown, not on each of
//   the many changes while it is built hidden, and not again while nothing they are placed
//   from has changed (QTableView adds up every row's height each time its rows fit its height).
class ReportRowsView : public QTableView
{
    Q_OBJECT
public:
    // Every row is `rowHeight` high.
    ReportRowsView(ReportRowsModel *model, int rowHeight, QWidget *parent = nullptr);

    // Column hints at or below `floor` count as `floor`, at or above `cap` as `cap`: the table
    // clamps its widths to that range, so cells beyond it need no exact measure.
    void setHintRange(int floor, int cap);

    int sizeHintForColumn(int column) const override;

protected:
    void updateGeometries() override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // What the headers and scroll bars are placed from and where they are, or nothing when
    // their placing walks only the rows shown.
    QList<int> placement() const;

    ReportRowsModel *m_model = nullptr;
    int m_floor = 0;
    int m_cap = INT_MAX;
    bool m_geometriesPending = false;
    // What the headers and scroll bars were last placed from, and where they were put.
    QList<int> m_placed;
    // What the delegate adds to a one-line text's shaped width, once measured.
    mutable std::optional<int> m_extra;
};

} // namespace mirvanto
