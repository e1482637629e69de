#include "app/mirvanto_bootstrap.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Mirvanto"));
    QApplication::setApplicationName(QStringLiteral("mirvanto"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mirvanto"));
    QApplication::setApplicationVersion(QStringLiteral(MIRVANTO_VERSION));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    mirvanto::MirvantoBootstrap window(arguments);
    window.show();
    return app.exec();
}
