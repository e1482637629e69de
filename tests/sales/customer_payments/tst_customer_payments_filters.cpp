// The history's filter bar: the date range field shows its whole range wherever the window
// leaves it room, whatever the month.

#include "customer_payments_fixture.h"

#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_field.h"
#include "shared/widgets/tillora_picker_field.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QFontMetricsF>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

// The single test runs once per data row: it opens the page at the row's width, compares the room
// the field gives its text with what that text needs, then checks that the field ends inside the
// window.
class TestCustomerPaymentsFilters : public TestCase
{
    Q_OBJECT

    CustomerPaymentsFixture m_f;

protected:
    void setUp() override { QVERIFY(m_f.start()); }
    void tearDown() override { m_f.stop(); }

private Q_SLOTS:
    void dateRangeShowsItsWholeText_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("1400, a short month") << 1400 << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        QTest::newRow("1400, the widest days")
            << 1400 << QDate(2026, 12, 30) << QDate(2026, 12, 31);
        QTest::newRow("800") << 800 << QDate(2026, 9, 1) << QDate(2026, 9, 30);
        QTest::newRow("420, full width") << 420 << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    }
    void dateRangeShowsItsWholeText()
    {
        QFETCH(int, width);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        CostumerPaymentsPage *page = m_f.open({}, SalesAccess::admin(), {width, 800});
        QVERIFY(page);
        waitForTask(page->setHistoryDateRange(from, to));
        QTRY_VERIFY(!page->isLoading());
        // The lookup repeats inside the poll and assigns range each time, so the pointer used
        // below is the one that was visible when the wait ended.
        TilloraDateRangeField *range = nullptr;
        QTRY_VERIFY((range = findByName<TilloraDateRangeField>(page, "historyDateRange")) &&
                    range->isVisible());
        QWidget *text = range->pickerField()->frame()->content();
        // Before layout the content can have no width yet; waiting for a positive one keeps the
        // comparison below from measuring too early.
        QTRY_VERIFY(text->width() > 0);
        const QString shown = tilloraRangeText(TilloraDateRange{from, to});
        // The needed width comes from a font named here, not read from the field, so a change of
        // the field's font has to be repeated here.
        const double needed = QFontMetricsF(tilloraFont(14, 500)).horizontalAdvance(shown);
        QVERIFY2(text->width() >= needed, qPrintable(QStringLiteral("%1 px for %2 px of \"%3\"")
                                                         .arg(text->width())
                                                         .arg(needed)
                                                         .arg(shown)));
        // QRect::right() is left plus width minus one, so in a 420 px window the field's last
        // pixel column may be 419 at most.
        QVERIFY(QRect(range->mapTo(m_f.window.get(), QPoint()), range->size()).right() <
                m_f.window->width());
        saveScreenshot(m_f.window.get(), QStringLiteral("customer_payments_filters_%1").arg(width));
    }
};

MIRVANTO_TEST_MAIN(TestCustomerPaymentsFilters)
#include "tst_customer_payments_filters.moc"
