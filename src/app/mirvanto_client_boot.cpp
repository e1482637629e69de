#include "app/mirvanto_client_boot.h"

#include "app/launch_options.h"
#include "app/mirvanto_app.h"
#include "app/mirvanto_start_window.h"
#include "app/module_seams.h"
#include "core/network/api_client.h"
#include "core/network/server_address.h"
#include "core/theme/theme_controller.h"
#include "features/admin/notifications/tillora_notification_bell.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/documents/receipt_settings.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/auth_service.h"
#include "features/auth/server_switch.h"
#include "platform/instance_channel.h"
#include "platform/loadable_module.h"
#include "platform/pdf/pdf_raster_api.h"
#include "platform/preferences_store.h"
#include "platform/single_instance.h"
#include "platform/sound_output_api.h"
#include "routes/app_routes.h"
#include "routes/initial_route.h"
#include "shared/widgets/tillora_profile_hooks.h"

#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <chrono>

namespace mirvanto {

using namespace std::chrono_literals;

namespace {

// The kit's profile menu and headers reach the session and the routes through these hooks.
void wireProfileHooks()
{
    TilloraProfileHooks::setProfileLoader([]() -> QCoro::Task<std::optional<QJsonObject>> {
        const AuthService service;
        co_return co_await service.currentUserProfile();
    });
    TilloraProfileHooks::setLogout([]() -> QCoro::Task<> { co_await authProvider()->logout(); });
    TilloraProfileHooks::setSettingsRoute([] {
        return AppRoutes::settingsRouteForRole(
            PreferencesStore::getString(QStringLiteral("user_role")));
    });
    // A 401 to the session's token anywhere in the client asks the session whether it lives on.
    ApiClient::setUnauthorizedHandler([] { authProvider()->sessionRefused(); });
    TilloraProfileHooks::setNotificationBellFactory(
        [](QWidget *parent) -> QWidget * { return new TilloraNotificationBell(22, parent); });
}

} // namespace

void MirvantoClientBoot::chooseServer(const LaunchOptions &options)
{
    const bool insecure = options.allowInsecureServer;
    // A chosen address this run may not use (chosen with --allow-insecure-server) is passed over.
    auto chosen = PreferencesStore::getString(ServerAddress::kChosenKey);
    if (chosen && ServerAddress::refusal(*chosen, insecure)) chosen.reset();
    const auto choice = ServerAddress::resolve(options.server, ServerAddress::environmentAddress(),
                                               chosen, ServerAddress::buildAddress());
    ApiClient::setServerAddress(ServerAddress::normalize(choice.address).value_or(choice.address));
    ServerAddress::setRunOptions(choice.source, insecure);
}

MirvantoClientBoot::MirvantoClientBoot(MirvantoStartWindow *window, QStringList arguments,
                                       Start start)
    : QObject(window)
    , m_window(window)
    , m_arguments(std::move(arguments))
    , m_start(start)
{
    ServerSwitch::registerKeptKeys();
    wireProfileHooks();
    installModuleSeams();
    // Before the session restores, so the first sign-in already starts the offline sync.
    SalesOfflineSync::installSessionHooks();
    // The till's receipt printer is the device's: a sign-out does not forget it.
    AuthService::registerKeptPrefix(ReceiptSettings::keyPrefix());
    // A copy of the program started later asks this one to come forward, and ends.
    if (!window->instanceChannel().isEmpty()) {
        auto *channel = new InstanceChannel(this);
        QPointer<MirvantoStartWindow> target(window);
        connect(channel, &InstanceChannel::anotherCopyStarted, this, [target] {
            if (target) target->comeForward();
        });
        channel->listen(window->instanceChannel());
    }
    QTimer::singleShot(0, this, [this] { boot(); });
}

QCoro::Task<> MirvantoClientBoot::boot()
{
    QPointer self(this);
    // Before anything is read of the stored session, or sent.
    if (m_start == Start::program) co_await ServerSwitch::adoptAtStart();
    if (!self) co_return;
    // The stored theme is in place already: the start window put it there for its first frame.
    co_await ApiClient::ensureInitialized();
    if (!self) co_return;
    m_ready = true;
    // The start view was shown without the application style sheet; the screens need it.
    ThemeController::applyDeferred();
    m_app = new MirvantoApp(initialRouteFromArguments(LaunchOptions::parse(m_arguments).positional),
                            m_window);
    m_window->showClient(m_app);
    Q_EMIT ready();
    preloadSignedInModules();
}

void MirvantoClientBoot::preloadSignedInModules()
{
    // Only the screens behind the sign-in beep or draw document pictures: two seconds into a
    // session (restored at the start or begun later), the sound and PDF modules load off the
    // GUI thread, so the first beep or picture does not wait for their libraries. The public
    // pages and the sign-in never load them.
    auto preload = [this] {
        disconnect(m_signIn);
        QTimer::singleShot(2s, this, [] {
            QThreadPool::globalInstance()->start([] {
                loadableModuleApi(kSoundOutputModule, kSoundOutputEntry);
                loadableModuleApi(kPdfRasterModule, kPdfRasterEntry);
            });
        });
    };
    if (authProvider()->state().isAuthenticated) {
        preload();
        return;
    }
    m_signIn = connect(authProvider(), &AuthNotifier::stateChanged, this,
                       [this, preload](const AuthState &, const AuthState &next) {
                           if (next.isAuthenticated && m_signIn) preload();
                       });
}

} // namespace mirvanto

// The start window finds the client through this table once it has loaded the library.
extern "C" Q_DECL_EXPORT const void *mirvantoClientApi()
{
    static const mirvanto::MirvantoClientApi api{
        [](mirvanto::MirvantoStartWindow *window, const QStringList &arguments) {
            mirvanto::MirvantoClientBoot::chooseServer(mirvanto::LaunchOptions::parse(arguments));
            new mirvanto::MirvantoClientBoot(window, arguments,
                                             mirvanto::MirvantoClientBoot::Start::program);
        },
        [](const QStringList &arguments) {
            return mirvanto::InstanceChannel::tellRunning(mirvanto::SingleInstance::channelName(),
                                                          arguments);
        }};
    return &api;
}
