// A scroll bar that keeps its picture at rest paints what the style paints for a bar in its
// state: the bare style and the app's sheet in both appearances, and after the bar moves, its
// range or its palette changes, or the sheet is set anew (a kept picture of the old state would
// show the handle where it no longer is, or in colours that are gone). A panel opened again, with
// a palette and a style sheet of its own as before, draws the picture its last opening kept.

#include "shared/ui/tillora_scroll_bar.h"

#include "support/appearance.h"
#include "support/test_main.h"

#include <QApplication>
#include <QImage>
#include <QScopeGuard>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

void dress(QScrollBar &bar, int maximum, int value)
{
    bar.setRange(0, maximum);
    bar.setPageStep(200);
    bar.setValue(value);
    bar.resize(12, 400);
}

// Painted twice: the second paint is the one drawn from the kept picture.
QImage picture(QWidget &bar)
{
    bar.grab();
    return bar.grab().toImage();
}

} // namespace

class TestScrollBar : public TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void paintsAsTheStyle_data()
    {
        QTest::addColumn<int>("look");
        QTest::newRow("bare style") << 0;
        QTest::newRow("light sheet") << 1;
        QTest::newRow("dark sheet") << 2;
    }
    void paintsAsTheStyle()
    {
        QFETCH(int, look);
        const QString sheet = qApp->styleSheet();
        const auto restore = qScopeGuard([sheet] {
            qApp->setStyleSheet(sheet);
            useAppearance(false);
        });
        useAppearance(look == 2);
        if (look == 0) qApp->setStyleSheet(QString());

        TilloraScrollBar kept(Qt::Vertical);
        QScrollBar plain(Qt::Vertical);
        const auto same = [&](int maximum, int value) {
            dress(kept, maximum, value);
            dress(plain, maximum, value);
            const QImage shown = picture(kept);
            return shown == picture(plain) ? shown : QImage();
        };
        const QImage top = same(800, 0);
        QVERIFY(!top.isNull());
        const QImage moved = same(800, 400);
        QVERIFY(!moved.isNull());
        QVERIFY(moved != top);
        const QImage longer = same(3000, 400);
        QVERIFY(!longer.isNull());
        QVERIFY(longer != moved);

        QPalette palette = kept.palette();
        palette.setColor(QPalette::Button, Qt::red);
        palette.setColor(QPalette::Window, Qt::red);
        kept.setPalette(palette);
        plain.setPalette(palette);
        QVERIFY(!same(3000, 400).isNull());

        // A sheet of its own for the bar, then another in its place.
        const QString handle = QStringLiteral("QScrollBar:vertical { width: 12px; background: %1; }"
                                              "QScrollBar::handle { background: white; }");
        kept.setStyleSheet(handle.arg(QStringLiteral("green")));
        plain.setStyleSheet(handle.arg(QStringLiteral("green")));
        const QImage green = same(3000, 400);
        QVERIFY(!green.isNull());
        kept.setStyleSheet(handle.arg(QStringLiteral("blue")));
        plain.setStyleSheet(handle.arg(QStringLiteral("blue")));
        const QImage blue = same(3000, 400);
        QVERIFY(!blue.isNull());
        QVERIFY(blue != green);
    }

    void panelOpenedAgainDrawsTheKeptPicture_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void panelOpenedAgainDrawsTheKeptPicture()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        const auto restore = qScopeGuard([] { useAppearance(false); });
        const auto open = [] {
            auto panel = std::make_unique<QWidget>();
            QPalette palette = panel->palette();
            palette.setColor(QPalette::Window, QColor(250, 250, 250));
            panel->setPalette(palette);
            panel->setStyleSheet(QStringLiteral("QLabel { color: gray; }"));
            auto *bar = new TilloraScrollBar(Qt::Vertical, panel.get());
            dress(*bar, 900, 0);
            bar->grab();
            return panel;
        };
        auto first = open();
        const int drawn = TilloraScrollBar::picturesDrawn();
        first.reset();
        open();
        QCOMPARE(TilloraScrollBar::picturesDrawn(), drawn);
    }
};

MIRVANTO_TEST_MAIN(TestScrollBar)
#include "tst_scroll_bar.moc"
