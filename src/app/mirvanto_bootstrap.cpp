/*
 * Leaves the start to a boot object parented to this window; boot() runs from a later event-loop
 * turn, so ready() can be connected after construction.
 */
#include "app/mirvanto_bootstrap.h"

#include "app/mirvanto_client_boot.h"

namespace mirvanto {

MirvantoBootstrap::MirvantoBootstrap(QStringList arguments, QWidget *parent)
    : MirvantoStartWindow(parent)
    , m_boot(new MirvantoClientBoot(this, std::move(arguments)))
{
    connect(m_boot, &MirvantoClientBoot::ready, this, &MirvantoBootstrap::ready);
}

bool MirvantoBootstrap::isReady() const
{
    return m_boot->isReady();
}

MirvantoApp *MirvantoBootstrap::app() const
{
    return m_boot->app();
}

} // namespace mirvanto
