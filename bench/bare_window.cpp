// The start-up yardstick: the smallest Qt Widgets program that maps a window. scripts/bench
// times it from exec to its mapped window and reads its memory beside the app's.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
