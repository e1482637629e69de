#include "app/mirvanto_start_window.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <thread>

int main(int argc, char **argv)
{
    // fontconfig reads its configuration and font cache the first time text is laid out, which
    // the start view does before the window shows: begin that on another core while Qt starts.
    std::thread fontconfig([] { FcInit(); });

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Mirvanto"));
    QApplication::setApplicationName(QStringLiteral("mirvanto"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mirvanto"));
    QApplication::setApplicationVersion(QStringLiteral(MIRVANTO_VERSION));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    fontconfig.join();
    // Only the start library and Qt Widgets are loaded so far: the window opens on the start
    // view, and the client library loads beside its first frame.
    mirvanto::MirvantoStartWindow window;
    window.show();
    window.startClient(arguments);
    return app.exec();
}
