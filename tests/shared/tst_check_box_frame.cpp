// Check boxes and radio buttons keep a visible frame on the rows they sit on, ticked or not, in
// the light and the dark theme.

#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_kit_style.h"

#include "support/appearance.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// Grabs a row holding one control and looks for the strongest contrast between the indicator's
// pixels and the row's surface colour.
class TestCheckBoxFrame : public TestCase
{
    Q_OBJECT

private slots:
    void frameStandsOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("radio");
        QTest::addColumn<bool>("checked");
        for (const bool dark : {false, true})
            for (const bool radio : {false, true})
                for (const bool checked : {false, true})
                    QTest::addRow("%s %s %s", dark ? "dark" : "light", radio ? "radio" : "check",
                                  checked ? "ticked" : "clear")
                        << dark << radio << checked;
    }
    void frameStandsOut()
    {
        QFETCH(bool, dark);
        QFETCH(bool, radio);
        QFETCH(bool, checked);
        // Must come before the surface colour is read and the widgets are made, as both should
        // belong to the theme under test.
        useAppearance(dark);
        // A row in the surface colour, as list rows and dialog bodies are painted.
        auto row = std::make_unique<QWidget>();
        // Without this the plain widget would not paint its Window colour, and the contrast would
        // be measured against some other background.
        row->setAutoFillBackground(true);
        QPalette rowPalette = row->palette();
        const QColor surface = TilloraKitColors::current().surface;
        rowPalette.setColor(QPalette::Window, surface);
        row->setPalette(rowPalette);
        auto *layout = new QHBoxLayout(row.get());
        QAbstractButton *box = radio ? static_cast<QAbstractButton *>(new QRadioButton(row.get()))
                                     : new QCheckBox(row.get());
        box->setChecked(checked);
        layout->addWidget(box);
        layout->addStretch(1);
        row->resize(120, 40);
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(row.get()));

        QStyleOptionButton option;
        // Enough for asking where the indicator lies; the ticked state isn't copied here, and the
        // pixels come from the real widget.
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage shot = row->grab().toImage();
        // The style answers in the control's coordinates while the grab covers the row, hence the
        // shift by the control's position.
        const QRect area = indicator.translated(box->pos());
        // Starts at 1, the ratio of a colour against itself, so an indicator that can't be told
        // from the row ends at 1 and fails.
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, contrastRatio(shot.pixelColor(x, y), surface));
        // Saved before the check, so a failing case leaves its picture as well.
        saveScreenshot(row.get(), QStringLiteral("check_box_frame_%1_%2_%3")
                                      .arg(dark ? "dark" : "light", radio ? "radio" : "check",
                                           checked ? "ticked" : "clear"));
        // The highest ratio decides: a single pixel at 3 or more is enough to pass.
        QVERIFY2(best >= 3, qPrintable(QStringLiteral("contrast %1").arg(best)));
    }
};

MIRVANTO_TEST_MAIN(TestCheckBoxFrame)
#include "tst_check_box_frame.moc"
