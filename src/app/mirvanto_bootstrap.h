#pragma once

#include "app/mirvanto_start_window.h"

namespace mirvanto {

class MirvantoApp;
class MirvantoClientBoot;

// The program's window with the client already linked in (the tests, the walkthroughs): the
// start window that starts its client at once instead of loading the library first.
class MirvantoBootstrap : public MirvantoStartWindow
{
    Q_OBJECT
public:
    explicit MirvantoBootstrap(QStringList arguments = {}, QWidget *parent = nullptr);

    bool isReady() const;
    // The root application once ready, or nullptr.
    MirvantoApp *app() const;

Q_SIGNALS:
    void ready();

private:
    MirvantoClientBoot *m_boot = nullptr;
};

} // namespace mirvanto
