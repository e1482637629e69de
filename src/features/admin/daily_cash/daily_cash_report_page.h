#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QScrollArea;
class QTableWidget;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;

namespace daily_cash_ui {
class TitledCard;
}

// What the daily cash report pages (the cash count list and the session history) share: one
// content at a time in a column (loading, an error, an empty list, or the report), a wide and a
// narrow form switched at `kNarrowWidth`, and the pieces the two forms are built from.
class DailyCashReportPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 600;

    explicit DailyCashReportPage(QWidget *parent = nullptr);

    bool isNarrow() const { return m_narrow; }

protected:
    // Builds the content that fits the page's state and shows it (showContent).
    virtual void rebuild() = 0;
    // Puts `content` in place of the one shown.
    void showContent(QWidget *content);
    void resizeEvent(QResizeEvent *event) override;

    // A scrolled report body: a transparent column in a scroll area that never scrolls sideways.
    struct ScrolledBody
    {
        QScrollArea *scroll = nullptr;
        QWidget *body = nullptr;
        QVBoxLayout *column = nullptr;
        // Closes the column with a stretch and hands the scroll area back.
        QWidget *finish();
    };
    ScrolledBody scrolledBody(const QString &name, const QMargins &margins, int spacing);

    // A message in the middle of the page (an error, nothing to show); `topSpacing` above it, or
    // a stretch when 0. addUnderMessage puts a button between the message and the space below.
    QWidget *centredMessage(const QString &text, const QColor &color, const QString &name,
                            int topSpacing = 0);
    static void addUnderMessage(QWidget *message, QWidget *button);
    // A muted "nothing here" message with a "Refresh" button under it.
    QWidget *emptyMessage(const QString &text, const QString &name, int topSpacing,
                          const QString &refreshName, std::function<void()> refresh);

    // The head of a summary card: the day range, and the count of rows on the right.
    static QVBoxLayout *summaryHead(QWidget *card, const QString &range, const QString &rangeName,
                                    qsizetype rows, const QString &rowsName);

    // A figure: a muted caption over its value.
    struct Figure
    {
        QString caption;
        QString value;
        QColor color;
        QString name; // the value label's object name
    };
    // Figures side by side in a row when `side`, else stacked.
    static QGridLayout *figureGrid(QWidget *parent, const QList<Figure> &figures, bool side,
                                   int valuePx);
    // A figure on a card of its own (the narrow form's summary).
    static QWidget *figureCard(QWidget *parent, const QString &cardName, const Figure &figure);

    // "Show Detail" / "Hide Detail" for the narrow form's table.
    TilloraButton *detailToggle(QWidget *parent, bool shown, const QString &name,
                                std::function<void()> toggled);
    // A click on row r of `table` calls `open(r)` while the page lives.
    void openRowsOnClick(QTableWidget *table, std::function<void(int)> open);

    // A filter dialog's choice under its caption: `all` (no filter) first, then `choices`;
    // `current` chosen, else `all`.
    static QComboBox *addFilterChoice(daily_cash_ui::TitledCard *dialog, const QString &caption,
                                      const QString &all, const QStringList &choices,
                                      const QString &current, const QString &name);
    // A filter dialog's last row: "Cancel", then `reset` and "Apply" on the right.
    static void addFilterActions(daily_cash_ui::TitledCard *dialog, TilloraButton *reset,
                                 const QString &applyName);
    // A details dialog's last row, "Close" on the right; shows the dialog until it is closed.
    static QCoro::Task<> showDetails(daily_cash_ui::TitledCard *dialog);

private:
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_content;
    bool m_narrow = false;
};

} // namespace mirvanto
