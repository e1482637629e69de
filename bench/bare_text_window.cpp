// The start-up yardstick with text: the smallest Qt Widgets program that paints one line in the
// app's font. It registers the font the app's start view writes with (fontconfig starts, one
// font file is loaded) and shows a label in it; scripts/bench times it from exec to its first
// painted frame beside the app's.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(QStringLiteral(MIRVANTO_BENCH_FONT));
    QLabel window(QStringLiteral("Starting Mirvanto..."));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    window.setFont(font);
    window.setAlignment(Qt::AlignCenter);
    window.setWindowTitle(QStringLiteral("Bare Qt text"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
