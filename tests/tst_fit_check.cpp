/*
 * Builds small windows, most with one deliberate layout fault or a harmless layout that resembles
 * one, and checks what the fit check says about them. The data table pairs a key with a piece of
 * the expected message; the test builds the window for that key, shows it so that its layout is
 * real, and asks fitProblems() for the list. The list must be empty or hold exactly the one
 * expected line, so a false alarm fails as surely as a missed fault. A separate test lets
 * checkFits() narrow a window whose minimum width depends on its current width.
 */
#include "support/fit_check.h"
#include "support/test_main.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace mirvanto::test;

namespace {

// A window whose wide form (from 700 px) holds it at least 600 px wide; narrower, it takes a
// form that fits in 100.
class FormWindow : public QWidget
{
public:
    FormWindow()
    {
        auto *column = new QVBoxLayout(this);
        m_box = new QLineEdit(this);
        column->addWidget(m_box);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The layout passes this minimum on to the window. Going from 1400 to 420, the first
        // resize is held at 600 plus the margins; that is below 700, so the minimum drops to 100
        // and a further resize can reach 420.
        m_box->setMinimumWidth(event->size().width() >= 700 ? 600 : 100);
    }

private:
    QLineEdit *m_box = nullptr;
};

} // namespace

// The fit check is a test tool: it names what a person would see as not fitting, and only that.
class TestFitCheck : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void findsWhatDoesNotFit_data()
    {
        // The key picks the branch that builds the window. Keys beginning with "scrolled" or
        // "heading" share a branch each, and "none" matches no branch, which leaves the title
        // alone in the window.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected"); // part of the problem line; empty: none
        QTest::newRow("fits") << "none"
                              << "";
        QTest::newRow("outside the window") << "outside"
                                            << "lies outside";
        QTest::newRow("reached by a scroll area") << "scrolled"
                                                  << "";
        QTest::newRow("past a scroll area's fixed side") << "scrolledSideways"
                                                         << "lies outside";
        QTest::newRow("past a scroll area's fixed bottom") << "scrolledFixedBottom"
                                                           << "lies outside";
        QTest::newRow("scrolled by a bar of its own") << "scrolledOverlay"
                                                      << "";
        QTest::newRow("a page scrolled sideways") << "scrolledPage"
                                                  << "lies outside";
        QTest::newRow("a strip scrolled sideways") << "scrolledStrip"
                                                   << "";
        QTest::newRow("a tall band scrolling only sideways") << "scrolledBand"
                                                             << "";
        QTest::newRow("label cut") << "cut"
                                   << "is cut without an ellipsis";
        QTest::newRow("label elided") << "elided"
                                      << "";
        QTest::newRow("label with a tooltip") << "tooltip"
                                              << "";
        QTest::newRow("wrapped label too low") << "wrappedCut"
                                               << "is cut without an ellipsis";
        QTest::newRow("button over a label") << "covered"
                                             << "covers";
        QTest::newRow("button beside a label's text") << "besideText"
                                                      << "";
        QTest::newRow("panel over an inert page") << "overInert"
                                                  << "";
        QTest::newRow("bar over a disabled button") << "overDisabled"
                                                    << "covers";
        QTest::newRow("hidden widget outside") << "hidden"
                                               << "";
        QTest::newRow("box squeezed by its row") << "squeezed"
                                                 << "is squeezed";
        QTest::newRow("box set low on purpose") << "fixedLow"
                                                << "";
        QTest::newRow("table heading cut") << "headingCut"
                                           << "heading \"Posting Date\"";
        QTest::newRow("table heading past the view") << "headingScrolled"
                                                     << "";
    }
    void findsWhatDoesNotFit()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        // The positions set by hand below count on this size of 300 by 400. The window is on the
        // stack and deletes its child widgets when the test ends.
        QWidget window;
        window.resize(300, 400);
        auto *column = new QVBoxLayout(&window);
        auto *title = new QLabel(QStringLiteral("Total Value"), &window);
        column->addWidget(title);
        // Takes up spare height, so the title stays at the top instead of being spread over the
        // window.
        column->addStretch(1);
        const QString longText = QStringLiteral("Customer payments received this month");
        if (fault == QStringLiteral("outside") || fault == QStringLiteral("hidden")) {
            auto *stray = new QPushButton(QStringLiteral("Save"), &window);
            // Reaches from 260 to 360, which is 60 px past the window's right edge. It is not put
            // in the layout, which would move it inside. The hidden case uses the same place, so
            // visibility alone makes the difference.
            stray->setGeometry(260, 20, 100, 30);
            if (fault == QStringLiteral("hidden")) stray->hide();
        } else if (fault.startsWith(QStringLiteral("scrolled"))) {
            auto *area = new QScrollArea(&window);
            // Made without a parent because setWidget() below hands it to the scroll area.
            auto *body = new QWidget;
            const bool tall = fault == QStringLiteral("scrolled") ||
                              fault == QStringLiteral("scrolledFixedBottom") ||
                              fault == QStringLiteral("scrolledOverlay");
            // The window is 300 by 400, so a height of 900 overflows downwards and a width of 600
            // sideways. The page overflows both ways and is expected as a fault although it has
            // both bars; the strip and the band overflow only sideways and are accepted.
            const QSize size = tall                                       ? QSize(200, 900)
                               : fault == QStringLiteral("scrolledStrip") ? QSize(600, 50)
                               : fault == QStringLiteral("scrolledBand")  ? QSize(600, 200)
                               : fault == QStringLiteral("scrolledPage")  ? QSize(600, 900)
                                                                          : QSize(600, 100);
            // The scroll area does not resize its content unless told to, so the body keeps this
            // size and really overflows.
            body->resize(size);
            auto *last = new QLabel(QStringLiteral("Last row"), body);
            // Near the bottom edge: in a body 900 px high the label starts at 870, where only
            // scrolling can bring it into view.
            last->move(10, size.height() - 30);
            area->setWidget(body);
            // Without this bar nothing on screen offers a way to the rest of the 600 px.
            if (fault == QStringLiteral("scrolledSideways"))
                area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The 50 px body leaves 30 px for the horizontal bar and the frame, so nothing has to
            // scroll downwards.
            if (fault == QStringLiteral("scrolledStrip")) area->setFixedHeight(80);
            if (fault == QStringLiteral("scrolledBand")) {
                area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                // The 200 px body fits with 40 px to spare for the horizontal bar and the frame,
                // so switching the vertical bar off hides nothing.
                area->setFixedHeight(240);
            }
            // Both cases lose the area's own vertical bar. Only the second gets another in its
            // place, and that alone turns the fault into a fit.
            if (fault == QStringLiteral("scrolledFixedBottom") ||
                fault == QStringLiteral("scrolledOverlay"))
                area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            if (fault == QStringLiteral("scrolledOverlay")) {
                // The area's own bar is off; one laid over the content follows it.
                auto *overlay = new QScrollBar(Qt::Vertical, area);
                overlay->setGeometry(area->width() - 8, 0, 8, 100);
                // The range changes when showing the window gives the area its real size, and the
                // overlay must take it over. Otherwise it would keep a scroll bar's default of 0
                // to 99, whatever the content's height.
                QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, overlay,
                                 &QScrollBar::setRange);
            }
            column->addWidget(area, 1);
        } else if (fault == QStringLiteral("cut") || fault == QStringLiteral("elided") ||
                   fault == QStringLiteral("tooltip")) {
            auto *label = new QLabel(&window);
            // Far too narrow for the long text. The three cases differ only in what the person
            // still gets: a text cut off, one that ends in an ellipsis, or the whole of it in a
            // tooltip.
            label->setFixedWidth(80);
            // The text is shortened with the label's own font, so that the result fits the 80 px
            // it is given.
            const QFontMetrics metrics(label->font());
            label->setText(fault == QStringLiteral("elided")
                               ? metrics.elidedText(longText, Qt::ElideRight, 80)
                               : longText);
            if (fault == QStringLiteral("tooltip")) label->setToolTip(longText);
            column->addWidget(label);
        } else if (fault == QStringLiteral("wrappedCut")) {
            // The doubled text wraps to many lines at 80 px, while 20 px of height has room for
            // about one. Here the text is cut at the bottom, not at the side.
            auto *label = new QLabel(longText + longText, &window);
            label->setWordWrap(true);
            label->setFixedSize(80, 20);
            column->addWidget(label);
        } else if (fault == QStringLiteral("squeezed") || fault == QStringLiteral("fixedLow")) {
            auto *row = new QWidget(&window);
            auto *line = new QHBoxLayout(row);
            // Without margins the row's height is the box's height, so both cases end with a box
            // of 12 px.
            line->setContentsMargins(0, 0, 0, 0);
            auto *box = new QLineEdit(row);
            line->addWidget(box);
            // A height fixed on the box itself is the box's own limit and counts as meant. Fixed
            // on the row, it makes the layout press the box below the height it asks for.
            if (fault == QStringLiteral("fixedLow"))
                box->setFixedHeight(12);
            else
                row->setFixedHeight(12);
            column->addWidget(row);
        } else if (fault.startsWith(QStringLiteral("heading"))) {
            // Two columns in a 300 px table as wide as their titles, the second past the view;
            // or the first squeezed.
            auto *model = new QStandardItemModel(1, 2, &window);
            model->setHorizontalHeaderLabels({QStringLiteral("Posting Date"), longText});
            auto *table = new QTableView(&window);
            table->setModel(model);
            // Fixed sections keep the widths set below, so the header does not stretch or shrink
            // them.
            table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            const bool cut = fault == QStringLiteral("headingCut");
            // In the cut case the first column gets 40 px, too little for "Posting Date". The
            // other widths are what the header asks for, so the long second title runs past the
            // view uncut, where scrolling reaches it.
            for (int i = 0; i < 2; ++i)
                table->setColumnWidth(
                    i, cut && i == 0 ? 40 : table->horizontalHeader()->sectionSizeHint(i));
            column->addWidget(table, 1);
        } else if (fault == QStringLiteral("overInert") ||
                   fault == QStringLiteral("overDisabled")) {
            // A page made inert under a panel, or one disabled button of a page under a bar.
            auto *page = new QWidget(&window);
            page->setGeometry(0, 100, 300, 300);
            auto *save = new QPushButton(QStringLiteral("Save"), page);
            // Counted from the page, which starts at 100, so in the window the button covers
            // heights 200 to 230.
            save->setGeometry(20, 100, 100, 30);
            // The button is disabled either way. With the whole page disabled, covering it is
            // accepted; with only the button disabled, the rest of the page is still in use and
            // the cover is reported.
            if (fault == QStringLiteral("overInert"))
                page->setEnabled(false);
            else
                save->setEnabled(false);
            auto *panel = new QLabel(QStringLiteral("Workspace access is unavailable"), &window);
            // Spans heights 180 to 260 and so hides the button completely. It was created after
            // the page and therefore lies above it.
            panel->setGeometry(0, 180, 300, 80);
        } else if (fault == QStringLiteral("besideText")) {
            // Over the empty right end of a wide label, clear of its text.
            title->setFixedWidth(280);
            auto *floating = new QPushButton(QStringLiteral("Add"), &window);
            floating->setGeometry(220, 10, 60, 30);
        } else if (fault == QStringLiteral("covered")) {
            auto *floating = new QPushButton(QStringLiteral("Add"), &window);
            // Created after the title, the button is drawn over it; the title is moved underneath
            // once the window is shown.
            floating->setGeometry(title->pos().x(), 10, 60, 30);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Done only after showing, because the layout places the title when it first runs and
        // would undo an earlier move. At (10, 12) the text starts beneath the button, which covers
        // heights 10 to 40.
        if (fault == QStringLiteral("covered")) title->move(10, 12);
        const QStringList problems = fitProblems(&window);
        if (expected.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        } else {
            // Exactly one line is allowed, so a fault reported twice, or blamed on a neighbour as
            // well, fails too. All lines are printed on failure.
            QVERIFY2(problems.size() == 1 && problems.first().contains(expected),
                     qPrintable(problems.join(QLatin1Char('\n'))));
        }
    }

    // A window is checked at the width asked for even when its wide form's minimum first holds
    // it wider, as it would be when dragged narrower.
    void reachesTheWidthPastAWideFormsMinimum()
    {
        FormWindow window;
        // Starts above 700 so that the wide form and its large minimum are in force before the
        // narrowing begins.
        window.resize(1400, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(checkFits(&window, QStringLiteral("fit_check_form_window"), 420, 400, false));
        // Shows that the check did not settle for the width at which the first resize was held.
        QCOMPARE(window.width(), 420);
    }
};

MIRVANTO_TEST_MAIN(TestFitCheck)
#include "tst_fit_check.moc"
