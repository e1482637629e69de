/*
 * Checks contrastRatio() against known colour pairs, then contrastProblems() against small windows
 * that are really shown. Qt Test pairs each test with the `_data` slot of the same name and runs
 * it once per row, so a new case is usually just a new row. The window test builds one probe
 * widget per row, styles it, shows it, and compares the reported problems with the row's expected
 * text. An empty expectation means that nothing may be reported.
 */
#include "support/contrast_check.h"
#include "support/test_main.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace mirvanto::test;

// The contrast check is a test tool: it names the text a person cannot read, and only that.
class TestContrastCheck : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void ratios_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(0x1d2530) << QColor(0x1d2530) << 1.0;
        // By the WCAG formula, white has luminance 1 and this grey about 0.184: 1.05 / 0.234 is
        // about 4.48, just under the 4.5 that body text needs.
        QTest::newRow("#777 just under body text") << QColor(0x777777) << QColor(Qt::white) << 4.48;
        QTest::newRow("dark primary on the dark card")
            << QColor(0x6a5ae0) << QColor(0x1d2530) << 3.05;
    }
    void ratios()
    {
        // QFETCH looks a column up by the variable's name and type, so both must match the
        // addColumn calls.
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // Compared in whole hundredths, since the table gives two decimals: 4.478 and 4.48 both
        // become 448.
        QCOMPARE(qRound(contrastRatio(a, b) * 100), qRound(ratio * 100));
        // Swapping text and background must not change the ratio.
        QCOMPARE(qRound(contrastRatio(b, a) * 100), qRound(ratio * 100));
    }

    void findsFaintText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sheet"); // the text's own style sheet
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("expected"); // part of the problem line; empty: none
        QTest::newRow("dark text on white") << "label"
                                            << "color: #1f2937;" << 13 << false << "";
        QTest::newRow("grey body text") << "label"
                                        << "color: #aaaaaa;" << 13 << false
                                        << "QLabel#probe \"Total Value\" (13 px): text #aaaaaa on "
                                           "#ffffff is 2.32:1, needs 4.5:1";
        // 3.54:1 passes here only because of the size; the next row fails with the same grey at 13
        // px.
        QTest::newRow("large text needs 3") << "label"
                                            << "color: #888888;" << 20 << false << "";
        QTest::newRow("the same grey small")
            << "label"
            << "color: #888888;" << 13 << false << "is 3.54:1, needs 4.5:1";
        QTest::newRow("bold 14 px needs 3") << "label"
                                            << "color: #888888;" << 14 << true << "";
        // On the window's white this colour would reach about 5:1 and pass, so the row proves that
        // the label's own background is the one measured.
        QTest::newRow("on its own dark chip") << "label"
                                              << "color: #6a5ae0; background: #1d2530;" << 13
                                              << false << "text #6a5ae0 on #1d2530 is 3.05:1";
        // The sheet's dark colour is a decoy: the span inside the label sets its own faint one,
        // which shows only in what is drawn.
        QTest::newRow("a rich-text colour")
            << "rich"
            << "color: #1f2937;" << 13 << false << "(as drawn) on #ffffff";
        QTest::newRow("line edit text")
            << "edit"
            << "color: #c0c0c0;" << 13 << false << "QLineEdit#probe \"Total Value\"";
        QTest::newRow("button caption")
            << "button"
            << "color: #d0d0d0;" << 13 << false << "QPushButton#probe \"Total Value\"";
        QTest::newRow("a placeholder is a hint") << "placeholder"
                                                 << "color: #1f2937;" << 13 << false << "";
        QTest::newRow("disabled") << "disabled"
                                  << "color: #dddddd;" << 13 << false << "";
        QTest::newRow("hidden in a clear colour")
            << "label"
            << "color: rgba(0, 0, 0, 0);" << 13 << false << "";
        QTest::newRow("under another widget") << "covered"
                                              << "color: #eeeeee;" << 13 << false << "";
    }
    void findsFaintText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, sheet);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(QString, expected);
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        // The #window selector keeps the white on the window itself; a bare declaration would
        // cascade to the probe too.
        window.setStyleSheet(QStringLiteral("QWidget#window { background: #ffffff; }"));
        window.resize(320, 200);
        auto *column = new QVBoxLayout(&window);
        const QString text = QStringLiteral("Total Value");
        QWidget *probe = nullptr;
        if (kind == QStringLiteral("edit") || kind == QStringLiteral("placeholder")) {
            auto *edit = new QLineEdit(&window);
            if (kind == QStringLiteral("edit"))
                edit->setText(text);
            else {
                edit->setPlaceholderText(text);
                // A faint placeholder is what a hint looks like: not read.
                QPalette palette = edit->palette();
                palette.setColor(QPalette::PlaceholderText, QColor(0xdddddd));
                edit->setPalette(palette);
            }
            probe = edit;
        } else if (kind == QStringLiteral("button")) {
            probe = new QPushButton(text, &window);
        } else if (kind == QStringLiteral("rich")) {
            probe = new QLabel(QStringLiteral("<span style=\"color:#d5d5d5\">%1</span>").arg(text),
                               &window);
        } else {
            // Serves "label", "disabled" and "covered", as well as any misspelt kind.
            probe = new QLabel(text, &window);
            probe->setEnabled(kind != QStringLiteral("disabled"));
        }
        probe->setObjectName(QStringLiteral("probe"));
        // The row's sheet must end in a semicolon, because more declarations follow it: "color:
        // #888888;" at 14 bold gives "color: #888888; font-size: 14px; font-weight: 700; border:
        // none;".
        probe->setStyleSheet(QStringLiteral("%1 font-size: %2px; font-weight: %3; border: none;")
                                 .arg(sheet)
                                 .arg(pixelSize)
                                 .arg(bold ? 700 : 400));
        column->addWidget(probe);
        column->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (kind == QStringLiteral("covered")) {
            // Created after the probe, it stacks above it, and outside the layout it can fill the
            // whole window. A child added to a window already shown stays hidden until its own
            // show().
            auto *sheetOver = new QWidget(&window);
            sheetOver->setObjectName(QStringLiteral("over"));
            sheetOver->setStyleSheet(QStringLiteral("QWidget#over { background: #ffffff; }"));
            sheetOver->setGeometry(window.rect());
            sheetOver->show();
        }
        const QStringList problems = contrastProblems(&window);
        if (expected.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
            return;
        }
        // Exactly one line: the probe must not be reported twice, and first() below needs a
        // non-empty list.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(expected), qPrintable(problems.first()));
    }
};

MIRVANTO_TEST_MAIN(TestContrastCheck)
#include "tst_contrast_check.moc"
