#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace mirvanto {

// The name of the first route for a start address: the fragment up to its first "?" when that
// starts with "/", else the address's path; a leading "/app" is stripped ("/app" alone, or with
// a closing "/", gives "/"); anything empty or not starting with "/" gives "/".
QString resolveInitialRoute(const QUrl &uri);

// The first route of a desktop start: resolveInitialRoute of the first command-line argument
// (program name excluded) when there is one, else "/".
QString initialRouteFromArguments(const QStringList &arguments);

} // namespace mirvanto
