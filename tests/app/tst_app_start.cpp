#include "app/mirvanto_bootstrap.h"
#include "support/test_main.h"

#include <QLabel>

using namespace mirvanto;

class TestAppStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window comes up with the start-up message before anything else is ready.
    void showsStartupMessageFirst()
    {
        MirvantoBootstrap window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("Mirvanto"));
        bool found = false;
        for (auto *label : window.findChildren<QLabel *>()) {
            if (label->text() == QLatin1String("Starting Mirvanto...")) found = true;
        }
        QVERIFY(found);
        QTRY_VERIFY(window.isReady());
    }
};

MIRVANTO_TEST_MAIN(TestAppStart)
#include "tst_app_start.moc"
