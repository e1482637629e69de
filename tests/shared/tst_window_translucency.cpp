/*
 * Checks how dialog and popup cards look with and without a window system that shows transparency.
 * Each row forces the answer through WindowTranslucency, builds a dialog shell and a popup panel,
 * and then compares their attributes, card geometry and grabbed pixels with it. The forced answer
 * is shared state and has to be set before the widgets are built, and tearDown takes it back.
 */
#include "platform/window_translucency.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_popup_panel.h"

#include "support/test_main.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace mirvanto;

namespace {

// The corner pixel of a window as it would reach the screen: where the window is not
// see-through, whatever it leaves transparent shows black.
QColor shownCorner(QWidget *window)
{
    const QImage image = window->grab().toImage();
    const QColor corner = image.pixelColor(1, 1);
    if (window->testAttribute(Qt::WA_TranslucentBackground)) return corner;
    // In an opaque window even a partly transparent corner counts as black, so a rounded card that
    // leaves its corners unpainted is caught.
    return corner.alpha() == 255 ? corner : QColor(Qt::black);
}

} // namespace

// Popups and dialogs draw their soft shadow only where the window system shows transparency;
// elsewhere they are flat cards filling their window, with a thin border and no black frame.
class TestWindowTranslucency : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    QWidget *m_window = nullptr;

protected:
    void setUp() override
    {
        m_window = new QWidget;
        m_window->resize(900, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void tearDown() override
    {
        WindowTranslucency::setForTests(std::nullopt);
        delete m_window;
        m_window = nullptr;
    }

private Q_SLOTS:
    void cardsFollowTheWindowSystem_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::newRow("compositor") << true;
        QTest::newRow("plain X server") << false;
    }
    void cardsFollowTheWindowSystem()
    {
        QFETCH(bool, translucent);
        // Comes before either widget is created, so that both are built under the forced answer.
        WindowTranslucency::setForTests(translucent);
        const QColor surface = TilloraKitColors::current().surface;

        auto *dialog = new TilloraDialogShell(m_window);
        auto *column = new QVBoxLayout(dialog->card());
        column->addWidget(new QLabel(QStringLiteral("Sign out?"), dialog->card()));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->testAttribute(Qt::WA_TranslucentBackground), translucent);
        // Equal rectangles mean that the card fills the dialog with no margin for a shadow. In the
        // translucent row they must differ.
        QCOMPARE(dialog->card()->geometry() == dialog->rect(), !translucent);
        const QColor dialogCorner = shownCorner(dialog);
        QVERIFY2(dialogCorner != QColor(Qt::black), qPrintable(dialogCorner.name()));
        delete dialog;

        auto *panel = new TilloraPopupPanel(m_window);
        auto *rows = new QVBoxLayout(panel->card());
        rows->addWidget(new QLabel(QStringLiteral("Profile"), panel->card()));
        panel->popupAt(m_window->mapToGlobal(QPoint(40, 40)), 220);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QCOMPARE(panel->shadowMargin(), translucent ? TilloraPopupPanel::kShadowMargin : 0);
        QCOMPARE(panel->testAttribute(Qt::WA_TranslucentBackground), translucent);
        const QColor panelCorner = shownCorner(panel);
        QVERIFY2(panelCorner != QColor(Qt::black), qPrintable(panelCorner.name()));
        // With no shadow margin the card starts at the window's edge, so a pixel this close to the
        // corner must already show the card's fill.
        if (!translucent) QCOMPARE(panel->grab().toImage().pixelColor(4, 4), surface);
        panel->close();
    }
};

MIRVANTO_TEST_MAIN(TestWindowTranslucency)
#include "tst_window_translucency.moc"
