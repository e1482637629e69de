#include "app/mirvanto_bootstrap.h"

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
    mirvanto::MirvantoBootstrap window(arguments);
    window.show();
    return app.exec();
}
