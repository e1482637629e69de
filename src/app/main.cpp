#include "app/launch_options.h"
#include "app/mirvanto_start_window.h"
#include "app/second_copy_notice.h"
#include "core/network/server_address.h"
#include "platform/app_fonts.h"
#include "platform/app_log.h"
#include "platform/loadable_module.h"
#include "platform/single_instance.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <thread>

namespace {

// Another copy runs on the same stored files: it is asked to come forward, and this one ends.
// A copy that is busy or frozen answers late: the notice shows within a second meanwhile.
int handOverToTheRunningCopy(const QStringList &arguments)
{
    using namespace mirvanto;
    const auto *client =
        loadableModule<MirvantoClientApi>(kClientModule, kClientEntry, LoadableModuleScope::Global);
    std::function<bool()> tell = [client, arguments] {
        return client && client->tellRunning && client->tellRunning(arguments);
    };
    bool stillAsking = false;
    const int code = SecondCopyNotice::handOver(std::move(tell), 1000, &stillAsking);
    // Nothing of this copy waits to be saved: a request still travelling is simply dropped.
    if (stillAsking) std::_Exit(code);
    return code;
}

// A server address given to this run that the client must not talk to: said on the terminal
// and in the log, and the program ends as for any argument it cannot use.
bool refuseUnsafeServer(const mirvanto::LaunchOptions &options)
{
    using mirvanto::ServerAddress;
    const auto given = options.server ? options.server : ServerAddress::environmentAddress();
    if (!given) return false;
    const auto refusal = ServerAddress::refusal(*given, options.allowInsecureServer);
    if (!refusal) return false;
    const char *from = options.server ? "--server" : "MIRVANTO_SERVER_URL";
    qCritical("%s: %s", from, qPrintable(*refusal));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // --help and --version are answered before anything starts, display or not.
    const auto early = mirvanto::LaunchOptions::scan(argc, argv);
    if (early.help || early.version) {
        const QString text = early.help ? mirvanto::LaunchOptions::helpText()
                                        : mirvanto::LaunchOptions::versionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    // fontconfig reads its configuration and font cache the first time text is laid out, and the
    // interface's fonts are registered with Qt's font database once the application object is
    // there; the start view needs both before its first frame. Both run on another core while
    // Qt starts and the window opens, and the log takes Qt's messages and opens its file there
    // meanwhile (its filter rules and folders cost the window's thread nothing).
    std::latch applicationMade(1);
    std::thread fonts([&applicationMade, verbose = early.verbose] {
        mirvanto::AppLog::install(verbose);
        FcInit();
        mirvanto::AppLog::open();
        applicationMade.wait();
        mirvanto::AppFonts::ensureLoaded();
    });

    QApplication app(argc, argv);
    applicationMade.count_down();
    QApplication::setOrganizationName(QStringLiteral("Mirvanto"));
    QApplication::setApplicationName(QStringLiteral("mirvanto"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mirvanto"));
    QApplication::setApplicationVersion(mirvanto::LaunchOptions::buildVersion());
    QGuiApplication::setDesktopFileName(mirvanto::LaunchOptions::desktopFileName());

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const auto options = mirvanto::LaunchOptions::parse(arguments);
    if (!options.error.isEmpty() || refuseUnsafeServer(options)) {
        if (!options.error.isEmpty())
            qCritical("%s (mirvanto --help lists the options)", qPrintable(options.error));
        fonts.join();
        return 2;
    }

    // One copy per user's stored files: two would push one offline queue and spend one session.
    std::unique_ptr<mirvanto::ProcessLock> instance;
    const auto claim = mirvanto::SingleInstance::claim(instance);
    if (claim == mirvanto::SingleInstance::Claim::Running) {
        fonts.join();
        return handOverToTheRunningCopy(arguments);
    }

    // Only the start library and Qt Widgets are loaded so far. The window is on screen when
    // show() returns; its start view (the stored theme, the fonts, the texts) is made then,
    // before the first frame, and the client library loads beside that frame.
    using StartView = mirvanto::MirvantoStartWindow::StartView;
    mirvanto::MirvantoStartWindow window(nullptr, StartView::afterShow);
    if (claim == mirvanto::SingleInstance::Claim::First)
        window.setInstanceChannel(mirvanto::SingleInstance::channelName());
    window.show();
    fonts.join();
    window.buildStartView();
    window.startClient(arguments);
    return app.exec();
}
